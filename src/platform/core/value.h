// A small tagged value: the optional argument of a bound operation, a delayed call or
// a host message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace cb {

enum class ValueKind { None, Bool, Int, Float, String };

std::string_view valueKindName(ValueKind kind);  // "none", "bool", "int", "float", "string"

class Value {
  public:
    Value() = default;
    Value(bool b) : v_(b) {}
    Value(int32_t i) : v_(i) {}
    Value(float f) : v_(f) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(const char* s) : v_(std::string(s)) {}

    ValueKind kind() const { return static_cast<ValueKind>(v_.index()); }
    bool isNone() const { return kind() == ValueKind::None; }
    bool asBool() const { return std::get<bool>(v_); }
    int32_t asInt() const { return std::get<int32_t>(v_); }
    // Ints widen to float; other kinds are a caller error.
    float asFloat() const {
        return kind() == ValueKind::Int ? static_cast<float>(asInt()) : std::get<float>(v_);
    }
    const std::string& asString() const { return std::get<std::string>(v_); }
    std::string toString() const;
    friend bool operator==(const Value&, const Value&) = default;

  private:
    std::variant<std::monostate, bool, int32_t, float, std::string> v_;
};

}  // namespace cb
