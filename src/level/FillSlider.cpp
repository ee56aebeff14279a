/*
 * Copies a slider's position into the fill amount of the image on the same object.
 */
#include "level/FillSlider.h"

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/ui/image.h"
#include "platform/ui/slider.h"

namespace cb {

CB_REGISTER_COMPONENT(FillSlider, b) {
    b.op("setFillValue", &FillSlider::setFillValue);
}

void FillSlider::setFillValue() {
    const Slider* slider = object().getComponentInParent<Slider>(true);
    Image* image = object().getComponent<Image>();
    if (!slider || !image) {
        logError("FillSlider on \"", object().path(),
                 "\": needs a slider above it and an image on it");
        return;
    }
    // A zero maximum would make the division below meaningless, so the fill stays unchanged.
    if (slider->maxValue() == 0) {
        logError("FillSlider on \"", object().path(), "\": the slider's maximum is 0");
        return;
    }
    // A value of 30 with a maximum of 120 fills 0.25.
    image->setFillAmount(slider->value() / slider->maxValue());
}

}  // namespace cb
