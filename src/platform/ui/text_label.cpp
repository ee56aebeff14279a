/*
 * Registers the label component, binding its text, font size and color to field names.
 */
#include "platform/ui/text_label.h"

#include "platform/core/type_registry.h"

namespace cb {

TextLabel::~TextLabel() = default;

CB_REGISTER_COMPONENT(TextLabel, b) {
    b.field("text", &TextLabel::text);
    b.field("fontSize", &TextLabel::fontSize);
    b.field("color", &TextLabel::color);
}

}  // namespace cb
