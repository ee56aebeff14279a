/*
 * Holds a number within a range whose ends may be given in either order. The registered fields
 * bind straight to the raw members, so readers go through value(), which constrains on every read.
 * Apart from the silent setter, the setters raise the bindings on a real change, and drag() puts
 * the widget checks in front of setValue().
 */
#include "platform/ui/slider.h"

#include <algorithm>
#include <cmath>

#include "platform/core/input_listener.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/world.h"
#include "platform/ui/ui_focus.h"

namespace cb {

Slider::~Slider() = default;

CB_REGISTER_COMPONENT(Slider, b) {
    Slider::describe(b);
}

void Slider::describe(TypeBuilder<Slider>& b) {
    b.field("minValue", &Slider::min_);
    b.field("maxValue", &Slider::max_);
    b.field("value", &Slider::value_);
    b.field("wholeNumbers", &Slider::whole_);
    b.field("interactable", &Slider::interactable);
    b.field("onValueChanged", &Slider::onValueChanged);
}

float Slider::constrain(float v) const {
    const float lo = std::min(min_, max_), hi = std::max(min_, max_);
    v = std::clamp(v, lo, hi);
    // Rounding can leave the range, hence the second clamp: with a maximum of 2.5, 2.5 rounds to 3
    // and comes back as 2.5.
    if (whole_)
        v = std::clamp(std::round(v), lo, hi);
    return v;
}

bool Slider::finite(float v, const char* what) const {
    if (std::isfinite(v))
        return true;
    logWarning("Slider on \"", object().path(), "\": ", what, " must be a finite number");
    return false;
}

void Slider::setValue(float v) {
    if (!finite(v, "the value"))
        return;
    const float before = value();
    value_ = constrain(v);
    if (value_ != before)
        raiseBindings(*this, onValueChanged, Value(value_), "onValueChanged");
}

void Slider::setValueWithoutNotify(float v) {
    if (finite(v, "the value"))
        value_ = constrain(v);
}

void Slider::reapply() {
    // The range changed under the old value; the value as it was shown is the one before.
    const float shown = value_;
    value_ = constrain(value_);
    if (value_ != shown)
        raiseBindings(*this, onValueChanged, Value(value_), "onValueChanged");
}

void Slider::setMinValue(float min) {
    if (!finite(min, "minValue"))
        return;
    // Settles the value under the old range first, so reapply() compares with what was visible: 10
    // in 0..30 becomes 20 when the minimum rises to 20.
    value_ = value();
    min_ = min;
    reapply();
}

void Slider::setMaxValue(float max) {
    if (!finite(max, "maxValue"))
        return;
    value_ = value();
    max_ = max;
    reapply();
}

void Slider::setWholeNumbers(bool whole) {
    value_ = value();
    whole_ = whole;
    reapply();
}

float Slider::normalizedValue() const {
    // An empty range would divide by zero.
    if (max_ == min_)
        return 0;
    return (value() - min_) / (max_ - min_);
}

bool Slider::drag(float v) {
    // The listener hears of a drag before the checks, so refused drags reach it too.
    if (InputListener* l = world().services().inputListener)
        l->dragged(*this, v);
    if (!widgetAccepts(*this, interactable, "a drag"))
        return false;
    UiFocus::setCurrent(&object());
    setValue(v);
    return true;
}

}  // namespace cb
