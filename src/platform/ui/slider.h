// A slider: a value between "minValue" and "maxValue", optionally whole numbers only.
//
// Every way of changing the value (setValue, drag, and the range and whole-number setters,
// which re-clamp) clamps it into the range, rounds it when "wholeNumbers" is set, and calls
// the "onValueChanged" bindings only when the result differs from the value before: also
// when the change comes from code. Bindings without "arg" to a float operation receive the
// new value. setValueWithoutNotify changes the value silently. drag() is what the player's
// finger does: it takes the button checks (active, enabled, "interactable") and the focus.
// A range given with min above max is taken as the range between the two.
//     {"type": "Slider", "minValue": 0, "maxValue": 30, "value": 0, "wholeNumbers": true,
//      "onValueChanged": [{"target": "...", "component": "SoundManager", "op":
//      "OnSoundValueChanged"}]}
#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/type_registry.h"
#include "platform/ui/binding.h"

namespace cb {

class Slider : public Component {
  public:
    ~Slider() override;  // in the .cpp, with the registration
    bool interactable = true;
    std::vector<Binding> onValueChanged;

    float value() const { return constrain(value_); }
    void setValue(float value);
    void setValueWithoutNotify(float value);
    float minValue() const { return min_; }
    void setMinValue(float min);
    float maxValue() const { return max_; }
    void setMaxValue(float max);
    bool wholeNumbers() const { return whole_; }
    void setWholeNumbers(bool whole);
    // Where the value sits in the range, 0 at minValue to 1 at maxValue.
    float normalizedValue() const;

    // True when the drag was taken.
    bool drag(float value);

    static void describe(TypeBuilder<Slider>& b);

  private:
    float constrain(float value) const;
    bool finite(float value, const char* what) const;
    void reapply();

    float min_ = 0;
    float max_ = 1;
    float value_ = 0;
    bool whole_ = false;
};

}  // namespace cb
