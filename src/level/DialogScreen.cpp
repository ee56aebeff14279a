/*
 * Binds the three members of a screen table entry to their data field names.
 */
#include "level/DialogScreen.h"

#include "platform/core/field_codec.h"

namespace cb {

CB_REGISTER_RECORD(DialogScreen, b) {
    b.field("_ScreenName", &DialogScreen::_ScreenName);
    b.field("ScreenObject", &DialogScreen::ScreenObject);
    b.field("shouldShowAd", &DialogScreen::shouldShowAd);
}

}  // namespace cb
