// Reading JSON text from files that anyone may have written: the scene files, the build
// list and scripts. The text becomes the same JSON value the library's own parser makes,
// but every failure is a message, never an exception or a crash:
// - a syntax error says where ("line 3, column 7") and what was expected;
// - a number too large for a double ("1e400") names the line, column and the JSON
//   pointer of the value;
// - nesting deeper than kMaxJsonNesting is refused before it is built, so nothing that
//   walks the value later (copies, comparisons, dumps) can run out of stack.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace cb {

// Arrays and objects inside one another; the game's data needs a few dozen levels.
inline constexpr std::size_t kMaxJsonNesting = 512;

// Parses `text` into `out`; on failure returns false with `why` set, `out` null and
// `pointer` (when given) the JSON pointer of the value at fault ("" for the text itself).
bool parseJsonText(std::string_view text, nlohmann::json& out, std::string& why,
                   std::string* pointer = nullptr);

}  // namespace cb
