/*
 * Lets the player browse, buy and choose vehicles, with ownership and cash kept in the settings
 * store. A choice goes through select, which checks the index against the parallel lists, fills
 * the panel and records the vehicle and the panel's target; onUpdate then moves camera and panel
 * there over several frames. unlockVehicle sells the shown vehicle in list order, writes the
 * store, and has settingPlayerCash and lockingUnlocking redraw from it. The play button saves the
 * shown vehicle and hands it to SceneController before moving on.
 */
#include "progress/VehicleSelection.h"

#include <algorithm>
#include <limits>
#include <string>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "platform/store/settings_store.h"
#include "platform/ui/image.h"
#include "platform/ui/text_label.h"
#include "platform/ui/ui_focus.h"
#include "progress/StoreKeys.h"
#include "progress/progress_texts.h"
#include "progress/screen_parts.h"
#include "shell/AdController.h"
#include "shell/SceneController.h"
#include "shell/ShellTexts.h"

namespace cb {

namespace texts = progress_texts;
namespace parts = screen_parts;

namespace {

// Children of `slider`.
constexpr size_t kPanelPrice = 0;
// detectVehiclePurchased shows one of these two groups and hides the other.
constexpr size_t kLockedControls = 1;
constexpr size_t kUnlockedControls = 2;
// Children of each `vehicles_images` entry.
constexpr size_t kAlwaysHidden = 0;
constexpr size_t kLockIcon = 1;

// One step along the straight line, without overshoot: from 0 to 10 with step 4 the results are 4,
// 8, 10. The early return lands exactly on the target and keeps a zero distance out of the
// division.
Vec3 moveTowards(Vec3 from, Vec3 to, float maxStep) {
    const Vec3 d = to - from;
    const float dist = length(d);
    if (dist <= maxStep || dist == 0.0f)
        return to;
    return from + d * (maxStep / dist);
}

// Reports setup mistakes as text. The length of vehicles_images is taken as the number of
// vehicles, and the other lists are measured against it because one index reads them all.
void checkVehicleShop(const VehicleSelection& s, std::vector<std::string>& problems) {
    using parts::checkSet;
    checkSet(s.your_cash, "your_cash", problems);
    checkSet(s.vehicle_cash, "vehicle_cash", problems);
    checkSet(s.acceleration, "acceleration", problems);
    checkSet(s.power, "power", problems);
    checkSet(s.braking, "braking", problems);
    checkSet(s.suspension, "suspension", problems);
    checkSet(s.slider, "slider", problems);
    checkSet(s.main_camera, "main_camera", problems);
    checkSet(s.unlock_previous_panel, "unlock_previous_panel", problems);
    checkSet(s.VideoNotAvailableScreen, "VideoNotAvailableScreen", problems);
    checkSet(s.NotEnoughCashScreen, "NotEnoughCashScreen", problems);
    checkSet(s.msgText, "msgText", problems);
    if (const SceneObject* panel = s.slider.get()) {
        // The children are addressed by index 0 to 2, so two are too few. The price label is
        // looked up only once the count is known to suffice.
        if (panel->childCount() <= kUnlockedControls) {
            problems.push_back(cat("slider has ", panel->childCount(),
                                   " children; it needs 3 (price, locked controls, unlocked "
                                   "controls)"));
        } else if (!panel->children()[kPanelPrice]->getComponentInChildren<TextLabel>(true)) {
            problems.push_back("slider's child 0 has no text label for the price");
        }
    }

    const size_t count = s.vehicles_images.size();
    if (count == 0)
        problems.push_back("vehicles_images is empty: the shop has no vehicle 0 to show");
    parts::checkCovers(s.set_vehicle_cash.size(), "set_vehicle_cash", count, "vehicles", problems);
    parts::checkCovers(s.slider_position.size(), "slider_position", count, "vehicles", problems);
    parts::checkCovers(s.vehicle_specification.size(), "vehicle_specification", count, "vehicles",
                       problems);
    parts::checkCovers(s.vehicles3d.size(), "vehicles3d", count, "vehicles", problems);
    for (size_t i = 0; i < count; ++i) {
        const SceneObject* image = s.vehicles_images[i].get();
        if (!image) {
            problems.push_back(cat("vehicles_images[", i, "] is not set"));
        } else if (image->childCount() <= kLockIcon) {
            problems.push_back(cat("vehicles_images[", i, "] has ", image->childCount(),
                                   " children; it needs 2 (hidden part, lock icon)"));
        }
        // The size tests come first because a list may be shorter than vehicles_images; that
        // shortage is handled by the coverage checks above.
        if (i < s.vehicles3d.size() && !s.vehicles3d[i])
            problems.push_back(cat("vehicles3d[", i, "] is not set"));
        // A negative price would pass the cash test in unlockVehicle even with an empty balance,
        // and subtracting it would add money.
        if (i < s.set_vehicle_cash.size() && s.set_vehicle_cash[i] < 0)
            problems.push_back(cat("set_vehicle_cash[", i, "] is negative"));
    }
    parts::checkIndexArgs(s, "vehicleBtnAction", count, "vehicles", problems);
    parts::checkIndexArgs(s, "watchVideoToUnlockVehicle", count, "vehicles", problems);
}

}  // namespace

// "RemoveMsg" is also the string given to invoke in unlockVehicle and GetCashReward, so the
// operation and those calls must keep the same name.
CB_REGISTER_COMPONENT(VehicleSelection, b) {
    using S = VehicleSelection;
    b.check(&checkVehicleShop);
    b.field("your_cash", &S::your_cash);
    b.field("vehicle_cash", &S::vehicle_cash);
    b.field("acceleration", &S::acceleration);
    b.field("power", &S::power);
    b.field("braking", &S::braking);
    b.field("suspension", &S::suspension);
    b.field("slider", &S::slider);
    b.field("main_camera", &S::main_camera);
    b.field("unlock_previous_panel", &S::unlock_previous_panel);
    b.field("set_vehicle_cash", &S::set_vehicle_cash);
    b.field("slider_position", &S::slider_position);
    b.field("vehicle_specification", &S::vehicle_specification);
    b.field("vehicles_images", &S::vehicles_images);
    b.field("vehicles3d", &S::vehicles3d);
    b.field("VideoNotAvailableScreen", &S::VideoNotAvailableScreen);
    b.field("NotEnoughCashScreen", &S::NotEnoughCashScreen);
    b.field("msgText", &S::msgText);

    b.op("vehicleBtnAction", &S::vehicleBtnAction);
    b.op("watchVideoToUnlockVehicle", &S::watchVideoToUnlockVehicle);
    b.op("btnEvents", &S::btnEvents);
    b.op("VideoGetCoins", &S::VideoGetCoins);
    b.op("CloseVideoNotAvailableScreen", &S::CloseVideoNotAvailableScreen);
    b.op("CloseNotEnoughCashScreen", &S::CloseNotEnoughCashScreen);
    b.op("lockingUnlocking", &S::lockingUnlocking);
    b.op("settingPlayerCash", &S::settingPlayerCash);
    b.op("settingVehicleProperties", &S::settingVehicleProperties);
    b.op("detectVehiclePurchased", &S::detectVehiclePurchased);
    b.op("unlockVehicle", &S::unlockVehicle);
    b.op("RemoveMsg", &S::RemoveMsg);
    b.op("GetCashReward", &S::GetCashReward);
    b.op("NoCashRewardForUser", &S::NoCashRewardForUser);
    b.op("GetVehicleReward", &S::GetVehicleReward);
    b.op("NoVehicleRewardForUser", &S::NoVehicleRewardForUser);
    b.op("onRewardedVideoCompleted", &S::onRewardedVideoCompleted);
    b.op("RegisterRewardCallBack", &S::RegisterRewardCallBack);
    b.op("UnRegisterRewardCallBack", &S::UnRegisterRewardCallBack);
}

void VehicleSelection::onStart() {
    SettingsStore& store = world().store();
    current_vehicle = store.getInt(StoreKeys::kCurrentVehicle);
    // The stored index may not fit the present list. Vehicle 0 is the fallback because it is
    // unlocked a few lines below.
    if (current_vehicle < 0 || current_vehicle >= vehicleCount()) {
        logWarning("VehicleSelection: stored ", StoreKeys::kCurrentVehicle, " ", current_vehicle,
                   " is not one of the ", vehicleCount(), " vehicles; showing vehicle 0");
        current_vehicle = 0;
    }
    // Tests for the key and not for a zero balance, so a player who has spent everything is not
    // given the starting cash again.
    if (!store.hasKey(StoreKeys::kPlayerCash))
        store.setInt(StoreKeys::kPlayerCash, kStartingCash);
    // Gives the purchase chain its first link: vehicle 1 can be bought only while vehicle 0 reads
    // as unlocked.
    store.setInt(StoreKeys::vehicle(0), 1);
    // Has to happen before lockingUnlocking, which writes to this label. The search takes in
    // inactive children too.
    if (SceneObject* panel = slider.get(); panel && panel->childCount() > kPanelPrice)
        panelPrice_ = panel->children()[kPanelPrice]->getComponentInChildren<TextLabel>(true);
    // Must run before the selection below: it sets the prices of owned vehicles to 0, and
    // selecting prints the price. It also switches the shared slider controls, which the selection
    // then sets for the vehicle actually shown.
    lockingUnlocking();
    settingPlayerCash();
    vehicleBtnAction(current_vehicle);
    parts::show(*this, VideoNotAvailableScreen, false, "VideoNotAvailableScreen");
    parts::show(*this, NotEnoughCashScreen, false, "NotEnoughCashScreen");
}

void VehicleSelection::onUpdate() {
    // Indices are checked where the selection is made; here only silently skipped, as a
    // frame must not log.
    const auto current = static_cast<size_t>(current_selected_vehicle);
    // The sign is tested on the int itself, since a negative value is already a huge number after
    // the cast.
    if (current_selected_vehicle >= 0 && current < vehicles3d.size()) {
        SceneObject* camera = main_camera.get();
        SceneObject* point = vehicles3d[current].get();
        if (camera && point) {
            Transform& t = camera->transform();
            // Moves the camera by at most kCameraStep in a frame and changes its position alone,
            // not its rotation.
            t.setPosition(moveTowards(t.position(), point->transform().position(), kCameraStep));
        }
    }
    if (SceneObject* panel = slider.get()) {
        Transform& t = panel->transform();
        // The share of the remaining way covered in this frame. After a long frame the product
        // could be 2.5, and the cap at 1 puts the panel on its target instead of past it.
        const float factor = std::min(kPanelEase * world().clock().deltaTime(), 1.0f);
        t.setLocalPosition(lerp(t.localPosition(), target_position, factor));
    }
}

// Just the value 1 counts as unlocked. A missing key reads 0, and a negative index gives a key
// that reads as missing, so both come out locked.
bool VehicleSelection::isUnlocked(int index) const {
    return world().store().getInt(StoreKeys::vehicle(index)) == 1;
}

// Gives nullptr after logging when the label is missing, so callers must test the result.
TextLabel* VehicleSelection::panelPriceText() const {
    TextLabel* label = panelPrice_.get();
    if (!label)
        logError("VehicleSelection: the slider has no price text in its child 0");
    return label;
}

// Brings lock icons, prices and slider controls in line with the stored flags. It can be repeated:
// a second run with the same flags gives the same picture.
void VehicleSelection::lockingUnlocking() {
    for (int i = 0; i < vehicleCount(); ++i) {
        const bool unlocked = isUnlocked(i);
        SceneObject* image = vehicles_images[static_cast<size_t>(i)].get();
        parts::showChild(*this, image, kAlwaysHidden, false, "vehicles_images");
        if (unlocked) {
            parts::showChild(*this, image, kLockIcon, false, "vehicles_images");
            // Changes the in-memory price list, not the store. An owned vehicle therefore shows
            // price 0 when selected, and buying it again takes no cash.
            if (int32_t* price = parts::entry(*this, set_vehicle_cash, i, "set_vehicle_cash"))
                *price = 0;
            if (TextLabel* label = panelPriceText())
                label->text = "0";
            // The slider is one panel for the whole list, so a single unlocked vehicle switches it
            // to the unlocked controls. onStart corrects that by selecting afterwards; after a
            // purchase the vehicle shown is itself unlocked.
            parts::showChild(*this, slider.get(), kLockedControls, false, "slider");
            parts::showChild(*this, slider.get(), kUnlockedControls, true, "slider");
        } else {
            parts::showChild(*this, image, kLockIcon, true, "vehicles_images");
        }
    }
}

// Reads the balance back from the store, so it must be called after the new balance has been
// written.
void VehicleSelection::settingPlayerCash() {
    parts::setText(*this, your_cash, std::to_string(world().store().getInt(StoreKeys::kPlayerCash)),
                   "your_cash");
}

void VehicleSelection::settingVehicleProperties(int selectedVehicle) {
    const VehicleSpecification* ratings =
        parts::entry(*this, vehicle_specification, selectedVehicle, "vehicle_specification");
    if (!ratings)
        return;
    // Pairs each bar with its rating so that one loop fills the four. The pairs point at the
    // members instead of copying the handles.
    const std::pair<const Ref<Image>*, float> bars[] = {{&acceleration, ratings->acceleration},
                                                        {&power, ratings->power},
                                                        {&braking, ratings->braking},
                                                        {&suspension, ratings->suspension}};
    // A missing bar is logged and the remaining ones are still filled.
    for (const auto& [bar, fill] : bars) {
        if (Image* image = bar->get()) {
            image->setFillAmount(fill);
        } else {
            logError("VehicleSelection: a rating bar is not set");
        }
    }
}

void VehicleSelection::detectVehiclePurchased(int val) {
    const bool unlocked = isUnlocked(val);
    parts::showChild(*this, slider.get(), kLockedControls, !unlocked, "slider");
    parts::showChild(*this, slider.get(), kUnlockedControls, unlocked, "slider");
}

// Makes vehicle `val` the shown one. The index and list checks come before the first change, so a
// refused call returns false with target, texts and selection as they were.
bool VehicleSelection::select(int val, bool videoPanel) {
    if (val < 0 || val >= vehicleCount()) {
        logError("VehicleSelection: vehicle ", val, " is not one of the ", vehicleCount(),
                 " vehicles; the selection stays");
        return false;
    }
    const float* x = parts::entry(*this, slider_position, val, "slider_position");
    const int32_t* price = parts::entry(*this, set_vehicle_cash, val, "set_vehicle_cash");
    // The last two lists are looked up just to prove that the entry exists;
    // settingVehicleProperties and onUpdate read them by the same index later.
    if (!x || !price || !parts::entry(*this, vehicle_specification, val, "vehicle_specification") ||
        !parts::entry(*this, vehicles3d, val, "vehicles3d"))
        return false;
    // The video variant sends the panel to a fixed height. The normal one keeps the y and z the
    // panel has at this moment, so it slides sideways only; without a slider the old target stays.
    if (videoPanel) {
        target_position = {*x, kVideoPanelY, 0};
    } else if (SceneObject* panel = slider.get()) {
        const Vec3 p = panel->transform().localPosition();
        target_position = {*x, p.y, p.z};
    }
    parts::setText(*this, vehicle_cash, std::to_string(*price), "vehicle_cash");
    // From here onUpdate steers the camera to this vehicle, and the buy and play buttons act on
    // it.
    current_selected_vehicle = val;
    settingVehicleProperties(val);
    detectVehiclePurchased(val);
    return true;
}

// The result can be dropped because a refusal leaves the earlier selection in place.
void VehicleSelection::vehicleBtnAction(int val) {
    select(val, false);
}

// Selects the vehicle with the panel at its video height; it does not itself ask for a video.
void VehicleSelection::watchVideoToUnlockVehicle(int val) {
    logInfo(texts::kLogWatchVideoVehicle, val);
    select(val, true);
}

// One handler for several buttons, told apart by the name the binding passes. A name that matches
// none of the branches changes nothing.
void VehicleSelection::btnEvents(std::string name) {
    if (const SceneObject* focused = UiFocus::current())
        logInfo(focused->name());
    if (name == texts::kBtnBack) {
        if (SceneController* scenes = SceneController::instance.get()) {
            scenes->PreviousScene();
        } else {
            logError("VehicleSelection: no SceneController to go back with");
        }
    } else if (name == texts::kBtnVideoCash || name == texts::kBtnVideoVehicle) {
        // Bound in the data; these videos are asked for elsewhere.
    } else if (name == texts::kBtnBuy) {
        unlockVehicle(current_selected_vehicle);
    } else if (name == texts::kBtnCross) {
        parts::show(*this, unlock_previous_panel, false, "unlock_previous_panel");
    } else if (name == texts::kBtnPlay) {
        // Saved so that the shop opens on this vehicle next time.
        world().store().setInt(StoreKeys::kCurrentVehicle, current_selected_vehicle);
        if (SceneController* scenes = SceneController::instance.get()) {
            // Must be set before NextScene, because PlayerController reads it once, at its start,
            // to pick the texture.
            scenes->vehicleNumber = current_selected_vehicle;
            scenes->NextScene();
        } else {
            logError("VehicleSelection: no SceneController to play vehicle ",
                     current_selected_vehicle, " with");
        }
    }
}

// Sells a vehicle after three tests in order: the index, the cash, then the vehicle before it. The
// price comes from the current selection, so `val` has to be that same vehicle, as it is in both
// calls made here.
void VehicleSelection::unlockVehicle(int val) {
    if (val < 0 || val >= vehicleCount()) {
        logError("VehicleSelection: cannot unlock vehicle ", val, "; there are ", vehicleCount(),
                 " vehicles");
        return;
    }
    const int32_t* price =
        parts::entry(*this, set_vehicle_cash, current_selected_vehicle, "set_vehicle_cash");
    if (!price)
        return;
    SettingsStore& store = world().store();
    const int32_t cash = store.getInt(StoreKeys::kPlayerCash);
    // Cash equal to the price is enough. This test precedes the order test, so a player who fails
    // both sees the cash screen.
    if (cash < *price) {
        parts::show(*this, NotEnoughCashScreen, true, "NotEnoughCashScreen");
        return;
    }
    // Vehicle 3 can be bought only if vehicle 2 reads as unlocked, so the shop is worked through
    // in list order.
    if (val >= 1 && isUnlocked(val - 1)) {
        store.setInt(StoreKeys::vehicle(val), 1);
        // Cash 5000 and price 3000 leave 2000. The subtraction must precede lockingUnlocking,
        // because `price` points into the list where that call sets the new vehicle's entry to 0.
        store.setInt(StoreKeys::kPlayerCash, parts::subtractCapped(cash, *price));
        settingPlayerCash();
        lockingUnlocking();
    } else {
        logWarning(texts::kLogUnlockInOrder);
        parts::setText(*this, msgText, std::string(texts::kMsgUnlockInOrder), "msgText");
        // The text goes away by itself after the delay, whereas the panel shown next stays until
        // the cross button hides it.
        invoke("RemoveMsg", kMessageSeconds);
        parts::show(*this, unlock_previous_panel, true, "unlock_previous_panel");
    }
    // Unlocking runs in list order, so the last vehicle's flag stands for the full set: with 5
    // vehicles it is the flag of vehicle 4. It is tested after a refused purchase too.
    if (vehicleCount() > 0 && isUnlocked(vehicleCount() - 1))
        store.setInt(StoreKeys::kUnlockVehicles, 1);
}

void VehicleSelection::VideoGetCoins() {
    if (AdController* ads = AdController::_AdController.get()) {
        ads->showVideo(shell_texts::kVideoCoin);
    } else {
        logError("VehicleSelection: no AdController to ask for a video");
    }
}

// Adds to the stored balance, not to the number on screen, and a balance near the int limit stops
// there. The text is refreshed after the write because settingPlayerCash reads the store.
void VehicleSelection::GetCashReward() {
    logWarning(texts::kLogCashReward);
    addCappedToKey(world().store(), StoreKeys::kPlayerCash, kCoinReward);
    settingPlayerCash();
    parts::setText(*this, msgText, std::string(texts::kMsgCashReward), "msgText");
    invoke("RemoveMsg", kMessageSeconds);
}

void VehicleSelection::NoCashRewardForUser() {
    parts::show(*this, VideoNotAvailableScreen, true, "VideoNotAvailableScreen");
}

void VehicleSelection::GetVehicleReward() {
    unlockVehicle(current_selected_vehicle);
}

void VehicleSelection::NoVehicleRewardForUser() {
    parts::show(*this, VideoNotAvailableScreen, true, "VideoNotAvailableScreen");
}

void VehicleSelection::CloseVideoNotAvailableScreen() {
    parts::show(*this, VideoNotAvailableScreen, false, "VideoNotAvailableScreen");
}

void VehicleSelection::CloseNotEnoughCashScreen() {
    parts::show(*this, NotEnoughCashScreen, false, "NotEnoughCashScreen");
}

// Shared by the cash reward and the unlock-order message, which both schedule it by name.
void VehicleSelection::RemoveMsg() {
    parts::setText(*this, msgText, std::string(), "msgText");
}

}  // namespace cb
