/*
 * Gives a value's kind a name and its content a text form.
 */
#include "platform/core/value.h"

#include <sstream>

namespace cb {

std::string_view valueKindName(ValueKind kind) {
    switch (kind) {
        case ValueKind::None:
            return "none";
        case ValueKind::Bool:
            return "bool";
        case ValueKind::Int:
            return "int";
        case ValueKind::Float:
            return "float";
        case ValueKind::String:
            return "string";
    }
    // Reached when the kind is none of the enumerators above.
    return "none";
}

std::string Value::toString() const {
    switch (kind()) {
        case ValueKind::None:
            return "";
        case ValueKind::Bool:
            return asBool() ? "true" : "false";
        case ValueKind::Int:
            return std::to_string(asInt());
        case ValueKind::Float: {
            // Streams print up to six significant digits and drop trailing zeros, so 2.0f gives
            // "2" and 0.5f gives "0.5", where std::to_string would give "2.000000".
            std::ostringstream out;
            out << asFloat();
            return out.str();
        }
        case ValueKind::String:
            return asString();
    }
    return "";
}

}  // namespace cb
