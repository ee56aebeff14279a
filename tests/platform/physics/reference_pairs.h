// The events an all-pairs reference expects of a trigger step, from the pairs that
// overlap now and those that overlapped at the last step.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace cb::test {

using KeyPair = std::pair<uint64_t, uint64_t>;  // the smaller sort key first

struct ReferenceEvents {
    std::vector<std::string> leave, enter, stay;

    // In the space's order: every Leave, then every Enter, then every Stay.
    std::vector<std::string> all() const {
        std::vector<std::string> out = leave;
        out.insert(out.end(), enter.begin(), enter.end());
        out.insert(out.end(), stay.begin(), stay.end());
        return out;
    }
};

// Each group by key pair. `line(phase, pair)` writes one event; `stays(pair)` says whether
// a pair that overlaps now gets its Stay.
template <class Line, class Stays>
ReferenceEvents referenceEvents(const std::set<KeyPair>& before, const std::set<KeyPair>& now,
                                Line line, Stays stays) {
    ReferenceEvents events;
    for (const KeyPair& p : before) {
        if (!now.count(p))
            events.leave.push_back(line("Leave", p));
    }
    for (const KeyPair& p : now) {
        if (!before.count(p))
            events.enter.push_back(line("Enter", p));
        if (stays(p))
            events.stay.push_back(line("Stay", p));
    }
    return events;
}

}  // namespace cb::test
