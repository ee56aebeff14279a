#include "shell/AdController.h"

#include <optional>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "platform/host/host_bridge.h"
#include "shell/ShellTexts.h"

namespace cb {

namespace texts = shell_texts;

CB_REGISTER_COMPONENT(AdController, b) {
    b.field("pingce", &AdController::pingce);
    b.op("exit", &AdController::exit);
    b.op("ShowAD", &AdController::ShowAD);
    b.op("ShowADChangePage", &AdController::ShowADChangePage);
    b.op("showVideo", &AdController::showVideo);
    b.op("moregame", &AdController::moregame);
    b.op("Privacy", &AdController::Privacy);
}

void AdController::onCreate() {
    if (_AdController && _AdController.get() != this) {
        world().destroy(object());
        return;
    }
    world().keepAcrossLoads(object());
    _AdController = this;
    if (reviewModeOverride)
        pingce = *reviewModeOverride;
}

void AdController::callHost(const char* method) {
    world().host().call(method, std::nullopt);
}

void AdController::exit() {
    logWarning(texts::kExit);
    // Review mode quits the app at once; no quit service is wired to the world yet.
    if (pingce)
        return;
    callHost(texts::kExit);
}

void AdController::ShowAD() {
    logWarning(texts::kShowAD);
    if (pingce)
        return;
    callHost(texts::kShowAD);
}

void AdController::ShowADChangePage() {
    logWarning(texts::kShowADChangePage);
    if (pingce)
        return;
    callHost(texts::kShowADChangePage);
}

void AdController::showVideo(std::string type) {
    logWarning(texts::kShowVideoLine, type);
    // Review mode grants the reward at once; the reward screens are not built yet.
    if (pingce)
        return;
    world().host().call(texts::kShowVideo, type);
}

void AdController::moregame() {
    logWarning(texts::kMoregame);
    if (pingce)
        return;
    callHost(texts::kMoregame);
}

void AdController::Privacy() {
    logWarning(texts::kPrivacy);
    if (pingce)
        return;
    callHost(texts::kPrivacy);
}

}  // namespace cb
