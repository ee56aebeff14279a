/*
 * Passes the game's requests to the host or, in review mode, settles them inside the game. The
 * first instance created stores itself in the shared static reference, through which other
 * components such as the main menu reach it. The public operations log, test `pingce` and then
 * make the host call. In review mode showVideo turns to grantReward instead, which looks up the
 * screen and its operation by name at run time.
 */
#include "shell/AdController.h"

#include <optional>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "platform/host/app_quit.h"
#include "platform/host/host_bridge.h"
#include "platform/input/input.h"
#include "platform/store/settings_store.h"
#include "shell/ShellTexts.h"

namespace cb {

namespace texts = shell_texts;

namespace {
// The screens that take a review-mode reward, and their reward operations.
constexpr const char* kCoinScreen = "VehicleSelection";
// This has to equal the operation name the screen registers. A mismatch still compiles and shows
// up only as grantReward's error log.
constexpr const char* kCoinReward = "GetCashReward";
constexpr const char* kLevelScreen = "LevelMenuController";
constexpr const char* kLevelReward = "GetReward";
}  // namespace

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
    // A second bridge returns here before it can be kept across loads or replace the shared
    // reference. The comparison with `this` lets the bridge already in force pass.
    if (_AdController && _AdController.get() != this) {
        world().destroy(object());
        return;
    }
    world().keepAcrossLoads(object());
    _AdController = this;
    // Applied last, so the override wins over the scene's `pingce`; when it is empty, the scene's
    // value stands.
    if (reviewModeOverride)
        pingce = *reviewModeOverride;
}

void AdController::onUpdate() {
    const Input* input = world().services().input;
    if (!input)
        return;
    if (input->getKeyDown(Key::Escape))
        exit();
    if (input->getKeyDown(Key::D)) {
        logWarning(texts::kClearStore);
        world().store().deleteAll();
    }
}

void AdController::callHost(const char* method) {
    world().host().call(method, std::nullopt);
}

// Unlike the page and advertisement operations, which do nothing more in review mode, this one
// still acts there by quitting through the platform.
void AdController::exit() {
    logWarning(texts::kExit);
    if (pingce) {
        quitApp(world(), texts::kExit);
        return;
    }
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
    if (pingce) {
        // The types are compared exactly; any other type is ignored.
        if (type == texts::kVideoCoin)
            grantReward(kCoinScreen, kCoinReward);
        else if (type == texts::kVideoUnlockLevel)
            grantReward(kLevelScreen, kLevelReward);
        return;
    }
    // The type goes to the host unchecked; the comparisons above apply to review mode alone.
    world().host().call(texts::kShowVideo, type);
}

void AdController::grantReward(const char* screen, const char* op) {
    // Only the screen itself asks for its video, so it is there; a missing one is a data
    // fault, reported rather than ignored.
    Component* target = findActiveComponent(world(), screen);
    if (!target) {
        logError("showVideo: no active ", screen, " to grant ", op);
        return;
    }
    // Going through the registered operation avoids a compile-time dependency on the screen's
    // class.
    const OpInfo* info = target->type()->op(op);
    if (!info) {
        logError("showVideo: ", screen, " has no operation ", op);
        return;
    }
    // The argument list is empty, so an operation named as a reward must work without arguments.
    info->invoke(*target, {});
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
