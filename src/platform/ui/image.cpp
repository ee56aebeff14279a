/*
 * Holds what is needed to draw a picture and keeps its fill amount readable as 0..1.
 */
#include "platform/ui/image.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"

namespace cb {

Image::~Image() = default;

CB_REGISTER_COMPONENT(Image, b) {
    Image::describe(b);
}

void Image::describe(TypeBuilder<Image>& b) {
    // A static member, so it can name the private fillAmount_.
    b.field("sprite", &Image::sprite);
    b.field("color", &Image::color);
    b.field("fillAmount", &Image::fillAmount_);
}

float Image::fillAmount() const {
    // Clamped here too, because the registered field bypasses the setter: a loaded 1.7 reads as 1.
    return std::clamp(fillAmount_, 0.0f, 1.0f);
}

void Image::setFillAmount(float amount) {
    // Tested first because std::clamp would let NaN through.
    if (std::isnan(amount)) {
        logWarning("Image on \"", object().path(), "\": fillAmount must be a number");
        return;
    }
    fillAmount_ = std::clamp(amount, 0.0f, 1.0f);
}

}  // namespace cb
