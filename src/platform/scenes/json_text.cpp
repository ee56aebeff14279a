// The value is built through the library's event interface rather than its DOM parser:
// that way a number out of range arrives as an event with its position instead of an
// exception from deep inside the parser, the nesting is counted as it opens, and the
// builder always knows the JSON pointer of the value it is at.
#include "platform/scenes/json_text.h"

#include <algorithm>
#include <vector>

#include "platform/scenes/scene_problem.h"

namespace cb {

namespace {

using Json = nlohmann::json;

// "line L, column C" of byte offset `at` (0-based) in `text`.
std::string lineAndColumn(std::string_view text, std::size_t at) {
    at = std::min(at, text.size());
    const std::size_t line =
        1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + at, '\n'));
    const std::size_t lineStart = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
    const std::size_t column = lineStart == std::string_view::npos ? at + 1 : at - lineStart;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

class Builder {
  public:
    Builder(std::string_view text, Json& root) : text_(text), root_(root) {}

    std::string why;
    std::string pointer;

    bool null() { return put(nullptr); }
    bool boolean(bool v) { return put(v); }
    bool number_integer(Json::number_integer_t v) { return put(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return put(v); }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return put(v); }
    bool string(Json::string_t& v) { return put(std::move(v)); }
    bool binary(Json::binary_t& v) { return put(Json::binary(std::move(v))); }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool key(Json::string_t& k) {
        frames_.back().key = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t position, const std::string& token,
                     const nlohmann::detail::exception& e) {
        // The byte where parsing stopped, counted from 1.
        const std::size_t at = position == 0 ? 0 : position - 1;
        if (dynamic_cast<const Json::out_of_range*>(&e) != nullptr) {
            // Reported where the number starts; the parser stops just past it.
            const std::size_t start = position >= token.size() ? position - token.size() : 0;
            pointer = here();
            why = "invalid JSON at " + lineAndColumn(text_, start) + ": the number " + token +
                  " is too large; expected a number within +-1.7e308";
            return false;
        }
        std::string detail = e.what();
        if (std::size_t c = detail.find("column "); c != std::string::npos) {
            if (std::size_t colon = detail.find(": ", c); colon != std::string::npos)
                detail = detail.substr(colon + 2);
        }
        why = "invalid JSON at " + lineAndColumn(text_, at) + ": " + detail;
        return false;
    }

  private:
    struct Frame {
        Json* value;
        std::string key;  // objects: the key of the value that comes next
    };

    // Where the next value goes, made in place. A container keeps its key, which the
    // pointer of a fault inside it needs; a plain value may take it.
    Json* slot(bool container) {
        if (frames_.empty())
            return &root_;
        Frame& top = frames_.back();
        if (top.value->is_array()) {
            top.value->push_back(nullptr);
            return &top.value->back();
        }
        return container ? &(*top.value)[top.key] : &(*top.value)[std::move(top.key)];
    }

    template <class V>
    bool put(V&& v) {
        *slot(false) = Json(std::forward<V>(v));
        return true;
    }

    bool open(Json empty) {
        if (frames_.size() >= kMaxJsonNesting) {
            pointer = here();
            why = "arrays and objects nested more than " + std::to_string(kMaxJsonNesting) +
                  " deep; expected at most " + std::to_string(kMaxJsonNesting);
            return false;
        }
        Json* v = slot(true);
        *v = std::move(empty);
        frames_.push_back({v, {}});
        return true;
    }

    bool close() {
        frames_.pop_back();
        return true;
    }

    // The pointer of the value being read: the open containers and, in each, the
    // element or key being filled.
    std::string here() const {
        std::string p;
        for (const Frame& f : frames_) {
            if (f.value->is_array()) {
                // An open container is already the last element of its parent.
                const bool open = &f != &frames_.back();
                p += '/';
                p += std::to_string(f.value->size() - (open ? 1 : 0));
            } else {
                appendPointerKey(p, f.key);
            }
        }
        return p;
    }

    std::string_view text_;
    Json& root_;
    std::vector<Frame> frames_;
};

}  // namespace

bool parseJsonText(std::string_view text, Json& out, std::string& why, std::string* pointer) {
    Json value;
    Builder builder(text, value);
    bool ok = false;
    try {
        ok = Json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const std::exception& e) {
        // Not expected from the event interface; kept a message all the same.
        builder.why = std::string("invalid JSON: ") + e.what();
    }
    if (!ok) {
        out = nullptr;
        why = builder.why.empty() ? std::string("invalid JSON") : builder.why;
        if (pointer)
            *pointer = builder.pointer;
        return false;
    }
    out = std::move(value);
    if (pointer)
        pointer->clear();
    return true;
}

}  // namespace cb
