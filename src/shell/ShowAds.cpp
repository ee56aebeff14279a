/*
 * Registers the ShowAds placeholder with its slot number and TestingAd operation.
 */
#include "shell/ShowAds.h"

#include "platform/core/type_registry.h"

namespace cb {

CB_REGISTER_COMPONENT(ShowAds, b) {
    b.field("index", &ShowAds::index);
    b.op("TestingAd", &ShowAds::TestingAd);
}

}  // namespace cb
