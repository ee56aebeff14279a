/*
 * Latches the first quit request with its reason and logs it once, or only logs a warning when the
 * world has no AppQuit.
 */
#include "platform/host/app_quit.h"

#include "platform/core/log.h"
#include "platform/core/world.h"

namespace cb {

void AppQuit::request(std::string_view why) {
    if (requested_)
        return;
    requested_ = true;
    reason_ = std::string(why);
    logInfo("quit: ", why);
}

void quitApp(World& world, std::string_view why) {
    if (AppQuit* quit = world.services().quit) {
        quit->request(why);
        return;
    }
    logWarning("quit: ", why, " (nothing to quit)");
}

}  // namespace cb
