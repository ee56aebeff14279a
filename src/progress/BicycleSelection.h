// The bicycle selection screen: browse bicycles, buy locked ones, take one into play. It
// keeps its own lower-case keys: "unlockBike" + i, "currentPlayer", "playerCash" (not the
// vehicle shop's "PlayerCash"), "sound" and "music". A purchase needs a balance strictly
// greater than the price. It leaves by loading scenes by name.
//
// Per-bicycle arrays are parallel, indexed from 0; the number of bicycles is the length
// of `bikes`. A stored "currentPlayer" outside them (after a data change) counts as
// bicycle 0, with a warning.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace cb {

class AudioClip;
class AudioSource;
class Button;
class Image;
class SceneObject;
class TextLabel;
class Texture;

class BicycleSelection : public Component {
  public:
    // Indices of `btns` and `texts`.
    static constexpr size_t kPlayButton = 0;
    static constexpr size_t kBuyButton = 1;
    static constexpr size_t kBalanceText = 0;
    static constexpr size_t kPriceText = 1;
    // Browsing reaches the first bicycles only; each has its bar fill.
    static constexpr int kBrowsable = 4;
    static constexpr float kBarStep = 0.03f;

    std::vector<Ref<SceneObject>> bikes;
    std::vector<Ref<SceneObject>> bike_properties;
    std::vector<Ref<SceneObject>> lock_bikes;
    std::vector<Ref<SceneObject>> btns;
    std::vector<Ref<Image>> vehicle_image;
    std::vector<std::shared_ptr<Texture>> pressed_sprite;
    std::vector<std::shared_ptr<Texture>> unpressed_sprite;
    Ref<SceneObject> cash_not_enough;
    std::vector<Ref<TextLabel>> texts;
    std::vector<int32_t> bike_prices;
    std::vector<Ref<Button>> bike_selection_btns;
    int current_player = 0;
    Ref<AudioSource> music_source;
    Ref<AudioSource> sound_source;
    std::shared_ptr<AudioClip> button;
    // Runtime.
    float fill_amount_value = 0;
    int active_index = 0;

    void onStart() override;

    int bikeCount() const { return static_cast<int>(bikes.size()); }

    // Buttons.
    void bikeSelectionEvents(int val);
    void unlockBikeEvents(int val);
    void btnEvent(std::string name);

    // Used by the screen itself.
    void vehicleSetting();
    void selectedBikeSprite(int val);
    void cashSetting();
    void soundSetting();
    void musicSetting();
    void lockBikeFunction(int val);
    void unlockBikeFunction(int val);
    void activatingBike(int val);
    void bikeProperties(int val);

    // The first bar's fill for bicycle `val`, or a negative number when it has none.
    static float firstBarFill(int val);

  private:
    // "currentPlayer", or 0 (warned once per screen) when it names no bicycle.
    int storedPlayer();
    // The last bicycle of `bikes` that is shown, or -1.
    int shownBike() const;
    void playClick();
    void setText(size_t entry, std::string text);
    void showButton(size_t entry, bool active);
    void highlight(int val);

    bool warnedPlayer_ = false;
};

}  // namespace cb
