#include "app/autoplay.h"

#include <iostream>

namespace cb::app {

int runAutoplay(const PlayOptions&) {
    std::cerr << "citybus play: --autoplay is not available in this build\n";
    return 2;
}

}  // namespace cb::app
