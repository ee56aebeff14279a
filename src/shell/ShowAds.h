// An advertisement placeholder that scenes may carry: it holds a slot number and does
// nothing, neither when enabled nor when TestingAd() is called.
#pragma once

#include <cstdint>

#include "platform/core/component.h"

namespace cb {

class ShowAds : public Component {
  public:
    int32_t index = 0;

    void TestingAd() {}
};

}  // namespace cb
