/*
 * Draws the level row from one stored number. onStart seeds and reads that number, gathers the
 * cards from Content, then draws in a fixed order: resetCards gives the cards their plain look,
 * scrollToSelected moves the row, and LockView adds marker, badge and play button. SelectLevel
 * changes `selected` and runs LockView alone, while GetReward may write a new count and then
 * repeats the whole drawing. The store is the lasting record and `levelsUnlocked` a copy made by
 * takeStoredLevels, so a new count must reach the store before that call.
 */
#include "progress/LevelMenuController.h"

#include <algorithm>
#include <string>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "platform/store/settings_store.h"
#include "platform/ui/binding.h"
#include "platform/ui/text_label.h"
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

constexpr int kCardParts = 4;  // select button, selected marker, lock, badge

// Adds a line of text per setup mistake and carries on where it can, so one run can report
// several. Without Content there are no cards to count, hence the early return.
void checkLevelMenu(const LevelMenuController& m, std::vector<std::string>& problems) {
    parts::checkSet(m.Content, "Content", problems);
    parts::checkSet(m.SelectLevelButton, "SelectLevelButton", problems);
    parts::checkSet(m.VideoNotAvailableScreen, "VideoNotAvailableScreen", problems);
    parts::checkSet(m.msgText, "msgText", problems);
    const SceneObject* content = m.Content.get();
    if (!content)
        return;
    const size_t cards = content->childCount();
    // Exactly 12 cards pass; a 13th would stand for a level that GetReward does not unlock.
    if (cards > static_cast<size_t>(LevelMenuController::kMaxVideoLevels)) {
        problems.push_back(
            cat("Content holds ", cards, " level cards; a video unlocks up to level ",
                LevelMenuController::kMaxVideoLevels, ", so the row should hold no more"));
    }
    for (size_t k = 0; k < cards; ++k) {
        const SceneObject& card = *content->children()[k];
        // resetCard and LockView address the children by index 0 to 3, so a card with three
        // children would make showPart log an error on every redraw.
        if (card.childCount() < kCardParts) {
            problems.push_back(cat("level card \"", card.path(), "\" has ", card.childCount(),
                                   " children; it needs ", kCardParts,
                                   " (select button, selected marker, lock, video badge)"));
        }
    }
    // Card k's select button must select level k + 1.
    parts::forEachBindingTo(m, "SelectLevel", [&](const SceneObject& button, const Binding& b) {
        const SceneObject* card = button.parent();
        // The button must be a direct child of the card, and the card a direct child of Content,
        // for its place to count; a button elsewhere gets just the range test.
        const bool onCard = card && card->parent() == content;
        if (b.arg.kind() != ValueKind::Int) {
            problems.push_back(cat("the button \"", button.path(),
                                   "\" calls SelectLevel without a "
                                   "level number"));
            return;
        }
        const int32_t level = b.arg.asInt();
        // The button on the card at index 2 must pass 3. The lower half of the range test is
        // needed for 0, which the comparison with the card count would let through.
        if (onCard && static_cast<int64_t>(card->siblingIndex()) + 1 != level) {
            problems.push_back(cat("the button \"", button.path(), "\" selects level ", level,
                                   " but sits on the card of level ", card->siblingIndex() + 1));
        } else if (level < 1 || static_cast<size_t>(level) > cards) {
            problems.push_back(cat("the button \"", button.path(), "\" selects level ", level,
                                   ", but there are ", cards, " level cards"));
        }
    });
}

}  // namespace

// The operation names are also used as plain strings: checkLevelMenu looks for "SelectLevel" and
// GetReward schedules "RemoveMsg", so a rename has to reach those places too.
CB_REGISTER_COMPONENT(LevelMenuController, b) {
    using M = LevelMenuController;
    b.check(&checkLevelMenu);
    b.field("Content", &M::Content);
    b.field("SelectLevelButton", &M::SelectLevelButton);
    b.field("VideoNotAvailableScreen", &M::VideoNotAvailableScreen);
    b.field("msgText", &M::msgText);

    b.op("SelectLevel", &M::SelectLevel);
    b.op("NextScene", &M::NextScene);
    b.op("PreviousScene", &M::PreviousScene);
    b.op("WatchVideo", &M::WatchVideo);
    b.op("CloseVideoNotAvailableScreen", &M::CloseVideoNotAvailableScreen);
    b.op("LockView", &M::LockView);
    b.op("RemoveMsg", &M::RemoveMsg);
    b.op("GetReward", &M::GetReward);
    b.op("NoRewardForUser", &M::NoRewardForUser);
    b.op("OnHostRewardedVideoComplete", &M::OnHostRewardedVideoComplete);
    b.op("OnHostRewardedVideoFailedToShow", &M::OnHostRewardedVideoFailedToShow);
    b.op("onRewardedVideoCompleted", &M::onRewardedVideoCompleted);
    b.op("RegisterRewardCallBack", &M::RegisterRewardCallBack);
    b.op("UnRegisterRewardCallBack", &M::UnRegisterRewardCallBack);
}

void LevelMenuController::onStart() {
    CloseVideoNotAvailableScreen();
    SettingsStore& store = world().store();
    // Tests for the key and not for the value: a missing key reads 0, which would leave level 1
    // locked on a first run.
    if (!store.hasKey(StoreKeys::kLevelsUnlocked))
        store.setInt(StoreKeys::kLevelsUnlocked, 1);
    logInfo(texts::kLogLevelsUnlocked, store.getInt(StoreKeys::kLevelsUnlocked));
    takeStoredLevels();

    // Rebuilt from nothing so that entry k stays child k of Content; the level arithmetic below
    // depends on that match.
    Levels.clear();
    if (SceneObject* content = Content.get()) {
        Levels.reserve(content->childCount());
        for (const auto& card : content->children())
            Levels.emplace_back(card.get());
    } else {
        logError("LevelMenuController: Content is not set; the row has no level cards");
    }
    // resetCards must come before LockView. It puts the lock back on the first locked card and
    // hides its badge, which would undo what LockView does to that card.
    resetCards();
    scrollToSelected();
    LockView();
}

// The highest unlocked level becomes the selection: a stored 5 selects level 5, the card at index
// 4. This drops whatever was selected before.
void LevelMenuController::takeStoredLevels() {
    levelsUnlocked = world().store().getInt(StoreKeys::kLevelsUnlocked);
    selected = levelsUnlocked;
}

// Both lookups are checked before use, so a destroyed card or a short one costs a log line and the
// rest of the row is still drawn.
void LevelMenuController::showPart(size_t k, int index, bool active) {
    SceneObject* card = k < Levels.size() ? Levels[k].get() : nullptr;
    if (!card) {
        logError("LevelMenuController: level card ", k, " is gone");
        return;
    }
    if (index < 0 || static_cast<size_t>(index) >= card->childCount()) {
        logError("LevelMenuController: level card \"", card->path(), "\" has no child ", index);
        return;
    }
    card->children()[static_cast<size_t>(index)]->setActive(active);
}

void LevelMenuController::resetCard(size_t k) {
    showPart(k, selected_index, false);
    showPart(k, button_index, true);
    // With 3 levels unlocked, cards 0 to 2 lose the lock and card 3 onwards show it.
    showPart(k, locks_index, static_cast<int64_t>(k) >= levelsUnlocked);
    showPart(k, rewardedVideo_index, false);
}

void LevelMenuController::resetCards() {
    for (size_t k = 0; k < Levels.size(); ++k)
        resetCard(k);
}

// The row moves left by one card spacing per level after the first: level 4 gives x = (4 - 1) *
// -450 = -1350, level 1 gives 0. The other two coordinates keep their values.
void LevelMenuController::scrollToSelected() {
    SceneObject* content = Content.get();
    if (!content)
        return;
    Transform& t = content->transform();
    Vec3 p = t.localPosition();
    // In double: `selected` comes from the store unchecked and may be any int.
    p.x = static_cast<float>((static_cast<double>(selected) - 1.0) * -kCardSpacing);
    t.setLocalPosition(p);
}

// Redraws what depends on the selection, plus the badge. It leaves the other locks alone, so a
// changed unlock count also needs resetCards first.
void LevelMenuController::LockView() {
    for (size_t k = 0; k < Levels.size(); ++k) {
        const bool isSelected = static_cast<int64_t>(k) + 1 == selected;
        showPart(k, rewardedVideo_index, false);
        showPart(k, selected_index, isSelected);
        showPart(k, button_index, !isSelected);
    }
    // The level is handed over here, on each redraw, because NextScene passes no level number of
    // its own.
    if (SceneController* scenes = SceneController::instance.get()) {
        scenes->currentLevel = selected;
    } else {
        logError("LevelMenuController: no SceneController to hand level ", selected, " to");
    }
    parts::show(*this, SelectLevelButton, false, "SelectLevelButton");
    // Level numbers start at 1, so equality counts as unlocked: with 3 unlocked, level 3 shows the
    // play button and level 4 leaves it hidden.
    if (selected <= levelsUnlocked)
        parts::show(*this, SelectLevelButton, true, "SelectLevelButton");
    // The badge offers a video only where a video can still unlock the level.
    const int64_t badgeLimit =
        std::min<int64_t>(static_cast<int64_t>(Levels.size()), kMaxVideoLevels);
    // The unlocked count doubles as the index of the first locked card: 3 unlocked puts the badge
    // on card 3, which is level 4. The limit keeps the index inside the row, and a negative stored
    // count must not reach the cast.
    if (levelsUnlocked >= 0 && levelsUnlocked < badgeLimit) {
        const auto k = static_cast<size_t>(levelsUnlocked);
        showPart(k, locks_index, false);
        showPart(k, rewardedVideo_index, true);
    }
}

// Takes the number unchecked. One without a card marks nothing, and one above the unlocked count
// hides the play button through LockView.
void LevelMenuController::SelectLevel(int levelNo) {
    logInfo(texts::kLogSelectLevel, levelNo);
    selected = levelNo;
    LockView();
}

void LevelMenuController::NextScene() {
    if (SceneController* scenes = SceneController::instance.get()) {
        scenes->NextScene();
    } else {
        logError("LevelMenuController: no SceneController to move on with");
    }
}

void LevelMenuController::PreviousScene() {
    if (SceneController* scenes = SceneController::instance.get()) {
        scenes->GotoMainMenu();
    } else {
        logError("LevelMenuController: no SceneController to go back with");
    }
}

// Just asks for the video; the unlocked count changes in GetReward.
void LevelMenuController::WatchVideo() {
    if (AdController* ads = AdController::_AdController.get()) {
        ads->showVideo(shell_texts::kVideoUnlockLevel);
    } else {
        logError("LevelMenuController: no AdController to ask for a video");
    }
}

// Unlocks one level if the store does not already hold it. With 5 in both places, 5 < 6 holds and
// 6 is written; if the store already says 6, the test fails and the count stays.
void LevelMenuController::GetReward() {
    SettingsStore& store = world().store();
    const int32_t stored = store.getInt(StoreKeys::kLevelsUnlocked);
    // The level named is the stored count's next, as the log line says, even when the
    // store was cleared under the open screen and differs from its own count.
    const int32_t named = addCapped(stored, 1);
    logWarning(texts::kLogUnlockLevel, named, texts::kLevelSuffix);
    // levelsUnlocked is at most 11 where it is raised, so the sum cannot overflow.
    const bool unlocks = levelsUnlocked < kMaxVideoLevels &&
                         static_cast<int64_t>(stored) < static_cast<int64_t>(levelsUnlocked) + 1;
    if (unlocks) {
        const int unlocked = levelsUnlocked + 1;
        parts::setText(*this, msgText, cat(texts::kMsgLevelUnlocked, named, texts::kLevelSuffix),
                       "msgText");
        // Clears the message by operation name after kMessageSeconds, so the text stands for 2
        // seconds.
        invoke("RemoveMsg", kMessageSeconds);
        store.setInt(StoreKeys::kLevelsUnlocked, unlocked);
    } else if (levelsUnlocked >= kMaxVideoLevels) {
        logWarning("LevelMenuController: a video unlocks levels up to ", kMaxVideoLevels,
                   "; nothing unlocked with ", levelsUnlocked, " levels unlocked");
    } else {
        logWarning("LevelMenuController: LevelsUnlocked already holds ", stored,
                   "; nothing unlocked");
    }
    // Runs in the refused cases as well, which brings the screen level with the store. After an
    // unlock the new level is thereby selected and scrolled to.
    takeStoredLevels();
    resetCards();
    scrollToSelected();
    LockView();
}

// Leaves the count and the selection as they are; the panel stays until its close operation runs.
void LevelMenuController::NoRewardForUser() {
    parts::show(*this, VideoNotAvailableScreen, true, "VideoNotAvailableScreen");
}

void LevelMenuController::CloseVideoNotAvailableScreen() {
    parts::show(*this, VideoNotAvailableScreen, false, "VideoNotAvailableScreen");
}

void LevelMenuController::RemoveMsg() {
    parts::setText(*this, msgText, std::string(), "msgText");
}

// Neither part is padded and hours are not split off: 3600 gives "60 : 0".
void LevelMenuController::SetTime(TextLabel& timeText, int _time) {
    timeText.text = cat(_time / 60, " : ", _time % 60);
}

}  // namespace cb
