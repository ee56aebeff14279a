/*
 * Sorts command-line words into named values and flags, then hands the values out as text, whole
 * numbers or decimals. The constructor rejects options outside its two sets, but a number's form
 * and range are checked only when integer or number asks for it. An option that was not given
 * yields nullopt; a malformed one throws UsageError.
 */
#include "app/args.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace cb::app {

namespace {

// The C readers skip leading blanks and take "+", hex and "inf"; an option takes only a
// plain decimal number, written as it is meant.
bool plainDecimal(const std::string& text, bool fraction) {
    // "--name=" stores an empty text, which the C readers would leave with end on the terminator,
    // just like a fully read number.
    if (text.empty())
        return false;
    const char first = text.front();
    if (!(std::isdigit(static_cast<unsigned char>(first)) || first == '-' ||
          (fraction && first == '.'))) {
        return false;
    }
    // Only the characters are checked, not their order: "1-2" passes here and is caught by the
    // callers' end test.
    const std::string_view allowed = fraction ? "0123456789.-+eE" : "0123456789-";
    return text.find_first_not_of(allowed) == std::string::npos;
}

}  // namespace

// Every word must start with "--" or be taken as a value, so argv must not include the program
// name.
Args::Args(const std::vector<std::string>& argv, const std::set<std::string>& valued,
           const std::set<std::string>& flags) {
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (a.rfind("--", 0) != 0)
            throw UsageError("unexpected argument \"" + a + "\"");
        std::string name = a.substr(2);
        std::optional<std::string> inline_value;
        // Splits at the first "=", so the value may contain more of them.
        if (auto eq = name.find('='); eq != std::string::npos) {
            inline_value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        if (valued.count(name)) {
            if (inline_value) {
                values_[name] = *inline_value;
            } else {
                if (i + 1 >= argv.size())
                    throw UsageError("--" + name + " needs a value");
                // Takes the next word whatever it looks like, so "-5" works as a value; a repeated
                // option keeps its last one.
                values_[name] = argv[++i];
            }
        } else if (flags.count(name) && !inline_value) {
            flags_.insert(name);
        } else {
            throw UsageError("unknown option \"" + a + "\"");
        }
    }
}

std::optional<std::string> Args::value(const std::string& name) const {
    auto it = values_.find(name);
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

std::optional<long long> Args::integer(const std::string& name, long long min,
                                       long long max) const {
    auto v = value(name);
    if (!v)
        return std::nullopt;
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would reject a good
    // number.
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(v->c_str(), &end, 10);
    if (!plainDecimal(*v, false) || *end != '\0' || errno == ERANGE || n < min || n > max) {
        throw UsageError("--" + name + " takes a whole number from " + std::to_string(min) +
                         " to " + std::to_string(max) + ", not \"" + *v + "\"");
    }
    return n;
}

std::optional<double> Args::number(const std::string& name, double min, double max) const {
    auto v = value(name);
    if (!v)
        return std::nullopt;
    char* end = nullptr;
    const double n = std::strtod(v->c_str(), &end);
    // An overflow such as "1e999" becomes infinity, which isfinite catches without errno.
    if (!plainDecimal(*v, true) || *end != '\0' || !std::isfinite(n) || n < min || n > max) {
        throw UsageError("--" + name + " takes a number from " + std::to_string(min) + " to " +
                         std::to_string(max) + ", not \"" + *v + "\"");
    }
    return n;
}

}  // namespace cb::app
