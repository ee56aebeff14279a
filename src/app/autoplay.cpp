/*
 * Turns the play command's options into autopilot options, runs the autopilot and prints its
 * report. A bad level range ends with status 2 before anything runs and an exception gives 1;
 * otherwise the report's own verdict decides between 0 and 1.
 */
#include "app/autoplay.h"

#include <charconv>
#include <exception>
#include <iostream>
#include <string>

#include "app/autopilot.h"

namespace cb::app {
namespace {

constexpr int kLevels = 12;

// "A-B" or "A": whole numbers within 1..kLevels, A not above B.
bool parseLevels(const std::string& text, int& first, int& last) {
    // Only the first dash splits the text: "2-5-7" gives "2" and "5-7", and the second half then
    // fails as a number. Without a dash both halves are the same text, so "4" means 4 to 4.
    const size_t dash = text.find('-');
    const std::string a = text.substr(0, dash);
    const std::string b = dash == std::string::npos ? a : text.substr(dash + 1);
    auto whole = [](const std::string& s, int& out) {
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        // from_chars stops at the first character that is not part of the number, so the end test
        // is what rejects "3x".
        return ec == std::errc() && end == s.data() + s.size() && !s.empty();
    };
    return whole(a, first) && whole(b, last) && first >= 1 && last <= kLevels && first <= last;
}

}  // namespace

int runAutoplay(const PlayOptions& options) {
    AutopilotOptions o;
    o.dataDir = options.dataDir;
    o.storePath = options.storePath;
    o.seed = options.seed.value_or(1);
    o.allowUnsaved = options.unsaved;
    if (options.levels && !parseLevels(*options.levels, o.firstLevel, o.lastLevel)) {
        std::cerr << "citybus play: --levels takes A-B with 1 <= A <= B <= " << kLevels
                  << ", not \"" << *options.levels << "\"\n";
        return 2;
    }
    o.progress = &std::cout;
    o.recordFile = options.recordFile.value_or("");
    AutopilotReport report;
    try {
        report = runAutopilot(o);
    } catch (const std::exception& e) {
        std::cerr << "citybus play: " << e.what() << '\n';
        return 1;
    }
    printTable(report, std::cout);
    for (const std::string& e : report.firstErrors)
        std::cerr << "error: " << e << '\n';
    return report.allCompleted() ? 0 : 1;
}

}  // namespace cb::app
