/*
 * Runs a screen where the player browses bicycles, buys them and picks one to ride, with
 * everything that must last kept as integers in the world's settings store. On start it brings the
 * scene in line with the store: locks, shown bicycle, thumbnails, balance, price and mute states.
 * Browsing then changes just what is on display, while btnEvent buys or plays whichever bicycle is
 * active at that moment, so the active flags of the bicycle objects carry the selection from one
 * press to the next. Array lookups by bicycle number go mostly through parts::entry, whose result
 * is tested before use.
 */
#include "progress/BicycleSelection.h"

#include <algorithm>
#include <limits>
#include <string>

#include "platform/audio/audio_source.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "platform/render/texture.h"
#include "platform/scenes/scene_manager.h"
#include "platform/store/settings_store.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/text_label.h"
#include "platform/ui/ui_focus.h"
#include "progress/StoreKeys.h"
#include "progress/progress_texts.h"
#include "progress/screen_parts.h"

namespace cb {

namespace names = progress_texts;
namespace parts = screen_parts;

namespace {

// Gathers scene data problems into `problems` rather than stopping at the first. The length of
// `bikes` is the yardstick for the parallel arrays, except that the two sprite arrays are measured
// against the thumbnails, because selectedBikeSprite walks those.
void checkBicycles(const BicycleSelection& s, std::vector<std::string>& problems) {
    const size_t count = s.bikes.size();
    if (count == 0)
        problems.push_back("bikes is empty: the screen has no bicycle 0 to show");
    parts::checkCovers(s.lock_bikes.size(), "lock_bikes", count, "bicycles", problems);
    parts::checkCovers(s.vehicle_image.size(), "vehicle_image", count, "bicycles", problems);
    parts::checkCovers(s.pressed_sprite.size(), "pressed_sprite", s.vehicle_image.size(),
                       "thumbnails", problems);
    parts::checkCovers(s.unpressed_sprite.size(), "unpressed_sprite", s.vehicle_image.size(),
                       "thumbnails", problems);
    parts::checkCovers(s.bike_prices.size(), "bike_prices", count, "bicycles", problems);
    parts::checkCovers(s.bike_selection_btns.size(), "bike_selection_btns", count, "bicycles",
                       problems);
    parts::checkCovers(s.btns.size(), "btns", 2, "buttons (play, buy)", problems);
    parts::checkCovers(s.texts.size(), "texts", 2, "labels (balance, price)", problems);
    // Reports each empty slot by field and index. It takes any array whose elements test as true
    // or false, so handles to objects, images, labels and buttons share it.
    const auto unset = [&](const auto& array, const char* field) {
        for (size_t i = 0; i < array.size(); ++i) {
            if (!array[i])
                problems.push_back(cat(field, "[", i, "] is not set"));
        }
    };
    unset(s.bikes, "bikes");
    unset(s.bike_properties, "bike_properties");
    unset(s.lock_bikes, "lock_bikes");
    unset(s.btns, "btns");
    unset(s.vehicle_image, "vehicle_image");
    unset(s.texts, "texts");
    unset(s.bike_selection_btns, "bike_selection_btns");
    for (size_t i = 0; i < s.bike_properties.size(); ++i) {
        if (const SceneObject* bar = s.bike_properties[i].get(); bar && !bar->getComponent<Image>())
            problems.push_back(cat("bike_properties[", i, "] carries no image"));
    }
    for (size_t i = 0; i < s.bike_prices.size(); ++i) {
        if (s.bike_prices[i] < 0)
            problems.push_back(cat("bike_prices[", i, "] is negative"));
    }
    parts::checkSet(s.cash_not_enough, "cash_not_enough", problems);
    parts::checkSet(s.sound_source, "sound_source", problems);
    parts::checkSet(s.music_source, "music_source", problems);
    parts::checkIndexArgs(s, "bikeSelectionEvents", count, "bicycles", problems);
    parts::checkIndexArgs(s, "unlockBikeEvents", count, "bicycles", problems);
}

}  // namespace

CB_REGISTER_COMPONENT(BicycleSelection, b) {
    using S = BicycleSelection;
    b.check(&checkBicycles);
    b.field("bikes", &S::bikes);
    b.field("bike_properties", &S::bike_properties);
    b.field("lock_bikes", &S::lock_bikes);
    b.field("btns", &S::btns);
    b.field("vehicle_image", &S::vehicle_image);
    b.field("pressed_sprite", &S::pressed_sprite);
    b.field("unpressed_sprite", &S::unpressed_sprite);
    b.field("cash_not_enough", &S::cash_not_enough);
    b.field("texts", &S::texts);
    b.field("bike_prices", &S::bike_prices);
    b.field("bike_selection_btns", &S::bike_selection_btns);
    b.field("current_player", &S::current_player);
    b.field("music_source", &S::music_source);
    b.field("sound_source", &S::sound_source);
    b.field("button", &S::button);

    b.op("bikeSelectionEvents", &S::bikeSelectionEvents);
    b.op("unlockBikeEvents", &S::unlockBikeEvents);
    b.op("btnEvent", &S::btnEvent);
    b.op("vehicleSetting", &S::vehicleSetting);
    b.op("selectedBikeSprite", &S::selectedBikeSprite);
    b.op("cashSetting", &S::cashSetting);
    b.op("soundSetting", &S::soundSetting);
    b.op("musicSetting", &S::musicSetting);
    b.op("lockBikeFunction", &S::lockBikeFunction);
    b.op("unlockBikeFunction", &S::unlockBikeFunction);
    b.op("activatingBike", &S::activatingBike);
    b.op("bikeProperties", &S::bikeProperties);
}

// Bicycle 0 is marked as unlocked before vehicleSetting reads the unlock keys, so its lock is
// already gone on the first visit. The reset of current_player touches the field alone; the stored
// choice survives and is what the calls below use.
void BicycleSelection::onStart() {
    current_player = 0;
    world().store().setInt(StoreKeys::unlockBike(0), 1);
    vehicleSetting();
    selectedBikeSprite(storedPlayer());
    cashSetting();
    soundSetting();
    musicSetting();
}

// The bad value is left in the store and replaced on each read. With three bicycles a stored 3
// gives 0, and so does -1. An empty `bikes` gives 0 too, so a caller must still check the index
// before using it.
int BicycleSelection::storedPlayer() {
    const int stored = world().store().getInt(StoreKeys::kCurrentPlayer);
    if (stored >= 0 && stored < bikeCount())
        return stored;
    if (!warnedPlayer_) {
        logWarning("BicycleSelection: stored ", StoreKeys::kCurrentPlayer, " ", stored,
                   " is not one of the ", bikeCount(), " bicycles; using bicycle 0");
        warnedPlayer_ = true;
    }
    return 0;
}

// Scans to the end without stopping, so the highest active index wins: with bicycles 0 and 2 both
// active the answer is 2. Empty handles are passed over.
int BicycleSelection::shownBike() const {
    int shown = -1;
    for (size_t i = 0; i < bikes.size(); ++i) {
        if (const SceneObject* bike = bikes[i].get(); bike && bike->activeSelf())
            shown = static_cast<int>(i);
    }
    return shown;
}

void BicycleSelection::playClick() {
    if (AudioSource* source = sound_source.get()) {
        source->playOneShot(button);
    } else {
        logError("BicycleSelection: sound_source is not set");
    }
}

void BicycleSelection::setText(size_t index, std::string text) {
    if (const Ref<TextLabel>* label =
            parts::entry(*this, texts, static_cast<int64_t>(index), "texts"))
        parts::setText(*this, *label, std::move(text), "texts");
}

void BicycleSelection::showButton(size_t index, bool active) {
    if (const Ref<SceneObject>* b = parts::entry(*this, btns, static_cast<int64_t>(index), "btns"))
        parts::show(*this, *b, active, "btns");
}

// Moves the interface focus to the bicycle's button. The two branches differ: a slot that exists
// but is empty is logged here, while an index without a slot does nothing more in this method.
void BicycleSelection::highlight(int val) {
    const Ref<Button>* b = parts::entry(*this, bike_selection_btns, val, "bike_selection_btns");
    if (b && *b) {
        UiFocus::setCurrent(&(*b)->object());
    } else if (b) {
        logError("BicycleSelection: bike_selection_btns[", val, "] is not set");
    }
}

// Unlocking needs a stored value of exactly 1; for anything else the lock object is left as the
// scene has it, since this loop hides locks and never shows them. The play button appears as soon
// as one bicycle is unlocked. Showing the stored bicycle comes last and also sets the bars and the
// focus.
void BicycleSelection::vehicleSetting() {
    SettingsStore& store = world().store();
    for (int i = 0; i < bikeCount(); ++i) {
        if (store.getInt(StoreKeys::unlockBike(i)) != 1)
            continue;
        if (const Ref<SceneObject>* lock = parts::entry(*this, lock_bikes, i, "lock_bikes"))
            parts::show(*this, *lock, false, "lock_bikes");
        showButton(kPlayButton, true);
    }
    activatingBike(storedPlayer());
}

// Repaints every thumbnail, so the one chosen before needs no remembering. With three thumbnails
// and `val` 1 they become unpressed, pressed, unpressed; a `val` outside them leaves all
// unpressed. A thumbnail lacking its image or its sprite slot keeps its picture.
void BicycleSelection::selectedBikeSprite(int val) {
    for (size_t i = 0; i < vehicle_image.size(); ++i) {
        const bool chosen = static_cast<int64_t>(i) == val;
        const auto* sprite =
            parts::entry(*this, chosen ? pressed_sprite : unpressed_sprite, static_cast<int64_t>(i),
                         chosen ? "pressed_sprite" : "unpressed_sprite");
        Image* image = vehicle_image[i].get();
        if (sprite && image)
            image->sprite = *sprite;
    }
}

// The price shown is that of the stored bicycle, which may differ from the one being browsed.
void BicycleSelection::cashSetting() {
    setText(kBalanceText, std::to_string(world().store().getInt(StoreKeys::kBikePlayerCash)));
    if (const int32_t* price = parts::entry(*this, bike_prices, storedPlayer(), "bike_prices"))
        setText(kPriceText, std::to_string(*price));
}

// The stored number is a mute flag: 0 lets the source play and any other value silences it.
void BicycleSelection::soundSetting() {
    if (AudioSource* source = sound_source.get()) {
        source->setMute(world().store().getInt(StoreKeys::kSound) != 0);
    } else {
        logError("BicycleSelection: sound_source is not set");
    }
}

void BicycleSelection::musicSetting() {
    if (AudioSource* source = music_source.get()) {
        source->setMute(world().store().getInt(StoreKeys::kMusic) != 0);
    } else {
        logError("BicycleSelection: music_source is not set");
    }
}

// Click and thumbnail respond to any number, but the display changes just for 0 to 3. A press for
// bicycle 4 therefore highlights its thumbnail while the bicycle shown before stays, and that one
// is still what btnEvent would act on.
void BicycleSelection::bikeSelectionEvents(int val) {
    playClick();
    selectedBikeSprite(val);
    if (val >= 0 && val < kBrowsable)
        lockBikeFunction(val);
}

void BicycleSelection::unlockBikeEvents(int val) {
    playClick();
    selectedBikeSprite(val);
    if (val >= 0 && val < kBrowsable)
        unlockBikeFunction(val);
}

// The price is looked up first, so a bicycle without one changes nothing on the display. The order
// at the end matters: activatingBike fills the bars for the stored bicycle, and
// bikeProperties(val) must follow to replace them with those of the browsed one. The focus stays
// on the stored bicycle's button.
void BicycleSelection::lockBikeFunction(int val) {
    const int32_t* price = parts::entry(*this, bike_prices, val, "bike_prices");
    if (!price)
        return;
    showButton(kBuyButton, true);
    setText(kPriceText, std::to_string(*price));
    activatingBike(val);
    bikeProperties(val);
}

// Does not read the unlock key itself; the caller decides that the bicycle counts as owned. Both
// bikeProperties and highlight come after activatingBike because that call points the bars and the
// focus at the stored bicycle.
void BicycleSelection::unlockBikeFunction(int val) {
    const int32_t* price = parts::entry(*this, bike_prices, val, "bike_prices");
    if (!price)
        return;
    showButton(kPlayButton, true);
    showButton(kBuyButton, false);
    setText(kPriceText, std::to_string(*price));
    activatingBike(val);
    bikeProperties(val);
    highlight(val);
}

// Leaves one bicycle active, which is what shownBike later relies on. A `val` outside the list
// hides them all and leaves bars and focus untouched.
void BicycleSelection::activatingBike(int val) {
    for (int i = 0; i < bikeCount(); ++i) {
        const Ref<SceneObject>& bike = bikes[static_cast<size_t>(i)];
        if (i == val) {
            parts::show(*this, bike, true, "bikes");
            // The bars and the highlight follow the chosen bicycle, not the one shown.
            const int chosen = storedPlayer();
            bikeProperties(chosen);
            highlight(chosen);
        } else {
            parts::show(*this, bike, false, "bikes");
        }
    }
}

// The negative result is a marker for "no fill", which works because real fills are all above
// zero.
float BicycleSelection::firstBarFill(int val) {
    constexpr float kFills[kBrowsable] = {0.2f, 0.3f, 0.6f, 0.9f};
    return val >= 0 && val < kBrowsable ? kFills[val] : -1.0f;
}

// Each bar is filled one step further than the bar before it: bicycle 1 gives 0.30, 0.33, 0.36 and
// so on. The step is added even after a bar without an image, so the bars behind it keep their own
// values. A bicycle without a fill leaves the bars as they were.
void BicycleSelection::bikeProperties(int val) {
    const float first = firstBarFill(val);
    if (first < 0)
        return;
    fill_amount_value = first;
    for (const Ref<SceneObject>& bar : bike_properties) {
        if (Image* image = bar ? bar->getComponent<Image>() : nullptr) {
            image->setFillAmount(fill_amount_value);
        } else {
            logError("BicycleSelection: a bike_properties bar has no image");
        }
        fill_amount_value += kBarStep;
    }
}

// Tells the buttons apart by name; an unknown name gets the click sound and nothing else.
void BicycleSelection::btnEvent(std::string name) {
    playClick();
    SettingsStore& store = world().store();
    if (name == names::kBtnBuy) {
        const int shown = shownBike();
        if (shown >= 0) {
            active_index = shown;
        } else {
            logWarning("BicycleSelection: no bicycle is shown; buying bicycle ", active_index);
        }
        // Checked before any money moves, so a bicycle without a price can't be charged for or
        // unlocked.
        const int32_t* price = parts::entry(*this, bike_prices, active_index, "bike_prices");
        if (!price)
            return;
        const int32_t cash = store.getInt(StoreKeys::kBikePlayerCash);
        // Strict comparison: at a price of 500 a balance of 500 opens the notice, while 501 buys
        // the bicycle and leaves 1.
        if (cash > *price) {
            const int32_t left = parts::subtractCapped(cash, *price);
            store.setInt(StoreKeys::kBikePlayerCash, left);
            setText(kBalanceText, std::to_string(left));
            store.setInt(StoreKeys::unlockBike(active_index), 1);
            if (const Ref<SceneObject>* lock =
                    parts::entry(*this, lock_bikes, active_index, "lock_bikes"))
                parts::show(*this, *lock, false, "lock_bikes");
            showButton(kBuyButton, false);
            showButton(kPlayButton, true);
        } else {
            parts::show(*this, cash_not_enough, true, "cash_not_enough");
        }
    } else if (name == names::kBtnPlay) {
        // The choice is stored before the scene load, so it outlives this screen. The load happens
        // even when no bicycle is shown, with the earlier choice kept.
        if (const int shown = shownBike(); shown >= 0) {
            current_player = shown;
            store.setInt(StoreKeys::kCurrentPlayer, shown);
        } else {
            logWarning("BicycleSelection: no bicycle is shown; the chosen one stays");
        }
        world().scenes().loadScene(names::kSceneModeSelection);
    } else if (name == names::kBtnBack) {
        world().scenes().loadScene(names::kSceneMainMenu);
    } else if (name == names::kBtnOk) {
        parts::show(*this, cash_not_enough, false, "cash_not_enough");
    }
}

}  // namespace cb
