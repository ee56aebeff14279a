// The vehicle shop: a 3D showroom of the shop's vehicles. Selecting one sends the camera
// to it, slides the panel with its price and controls into place and fills the four
// rating bars. Vehicles unlock only in index order and cost "PlayerCash" (cash
// equal to the price suffices); an unlocked vehicle's price reads 0. "play" stores the
// choice in "currentVehicle" and hands it to the gameplay scene through
// SceneController's `vehicleNumber`.
//
// Per-vehicle arrays are parallel, indexed from 0; the number of vehicles is the length
// of `vehicles_images`. A stored "currentVehicle" outside them (after a data change)
// shows vehicle 0, with a warning. Cash sums stop at the int range instead of wrapping.
#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "progress/VehicleSpecification.h"

namespace cb {

class Image;
class SceneObject;
class TextLabel;

class VehicleSelection : public Component {
  public:
    static constexpr int32_t kStartingCash = 1000;
    static constexpr int32_t kCoinReward = 20000;
    static constexpr double kMessageSeconds = 2.0;
    // Per-frame camera step toward the vehicle on show, in world units.
    static constexpr float kCameraStep = 1.0f;
    // The panel closes this fraction of its remaining distance per second.
    static constexpr float kPanelEase = 2.5f;
    // The panel's height and depth for watchVideoToUnlockVehicle.
    static constexpr float kVideoPanelY = 17.0f;

    // Runtime: the vehicle on show.
    int current_selected_vehicle = 0;
    // Runtime: "currentVehicle" as read when the screen started.
    int current_vehicle = 0;
    Ref<TextLabel> your_cash;
    Ref<TextLabel> vehicle_cash;
    Ref<Image> acceleration;
    Ref<Image> power;
    Ref<Image> braking;
    Ref<Image> suspension;
    // Children: 0 holds the price text, 1 the locked controls ("buy"), 2 the unlocked
    // controls ("play").
    Ref<SceneObject> slider;
    Ref<SceneObject> main_camera;
    Ref<SceneObject> unlock_previous_panel;
    std::vector<int32_t> set_vehicle_cash;
    std::vector<float> slider_position;
    std::vector<VehicleSpecification> vehicle_specification;
    // One per vehicle: child 0 is always hidden, child 1 is the lock icon.
    std::vector<Ref<SceneObject>> vehicles_images;
    // Where the camera travels for each vehicle.
    std::vector<Ref<SceneObject>> vehicles3d;
    // Runtime: the panel's destination, local.
    Vec3 target_position{};
    Ref<SceneObject> VideoNotAvailableScreen;
    Ref<SceneObject> NotEnoughCashScreen;
    Ref<TextLabel> msgText;

    void onStart() override;
    void onUpdate() override;

    // Number of shop vehicles.
    int vehicleCount() const { return static_cast<int>(vehicles_images.size()); }

    // Buttons.
    void vehicleBtnAction(int val);
    void watchVideoToUnlockVehicle(int val);
    void btnEvents(std::string name);
    void VideoGetCoins();
    void CloseVideoNotAvailableScreen();
    void CloseNotEnoughCashScreen();

    // Used by the screen itself.
    void lockingUnlocking();
    void settingPlayerCash();
    void settingVehicleProperties(int selectedVehicle);
    void detectVehiclePurchased(int val);
    void unlockVehicle(int val);
    void RemoveMsg();

    // Rewarded-video outcomes.
    void GetCashReward();
    void NoCashRewardForUser();
    void GetVehicleReward();
    void NoVehicleRewardForUser();
    void onRewardedVideoCompleted() { GetCashReward(); }
    void RegisterRewardCallBack() {}
    void UnRegisterRewardCallBack() {}

  private:
    // The five selection steps; `videoPanel` puts the panel at the fixed video height.
    // False, with an error, when `val` is not a vehicle of every per-vehicle array.
    bool select(int val, bool videoPanel);
    bool isUnlocked(int index) const;
    TextLabel* panelPriceText() const;

    // Resolved once when the screen starts: the frame update must not search.
    Ref<TextLabel> panelPrice_;
};

}  // namespace cb
