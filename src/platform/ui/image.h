// A picture on the screen: "sprite" (a Texture asset; none draws a plain rectangle),
// tinted by "color", drawn filled from the left up to "fillAmount" (0..1, e.g. a bar).
#pragma once

#include <memory>

#include "platform/core/component.h"
#include "platform/core/type_registry.h"
#include "platform/render/color.h"
#include "platform/render/texture.h"

namespace cb {

class Image : public Component {
  public:
    ~Image() override;  // in the .cpp, with the registration
    std::shared_ptr<Texture> sprite;
    Color color = Color::white();

    float fillAmount() const;
    // Clamped to 0..1; not a number: refused with a warning.
    void setFillAmount(float amount);

    static void describe(TypeBuilder<Image>& b);

  private:
    float fillAmount_ = 1;
};

}  // namespace cb
