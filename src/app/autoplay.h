// `citybus play --autoplay [--levels A-B]`: the autopilot plays the game through the HUD
// like a player would. Returns the exit status; 2 when the autopilot is not available.
#pragma once

#include "app/play.h"

namespace cb::app {

int runAutoplay(const PlayOptions& options);

}  // namespace cb::app
