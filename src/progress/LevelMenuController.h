// The level select screen: a row of level cards under `Content`, 450 units apart, card k
// for level k + 1. Unlocked levels can be selected; the first locked level carries a
// rewarded-video badge whose video unlocks it; the play button moves on with the chosen
// level, which every LockView() writes to SceneController's `currentLevel`.
//
// A card's children by index: 0 its select button (calls SelectLevel with its level
// number), 1 the selected marker, 2 the lock, 3 the rewarded-video badge (calls
// WatchVideo). "LevelsUnlocked" holds the number of unlocked levels; a video raises it
// by one, up to kMaxVideoLevels. At that cap no badge is shown and a late reward says
// nothing, so the screen never announces a level that it did not unlock.
#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace cb {

class SceneObject;
class TextLabel;

class LevelMenuController : public Component {
  public:
    // The row's scroll per level, in Content's local x.
    static constexpr float kCardSpacing = 450.0f;
    // Levels a rewarded video can unlock up to; the row holds at most this many cards.
    static constexpr int kMaxVideoLevels = 12;
    static constexpr double kMessageSeconds = 2.0;

    Ref<SceneObject> Content;
    Ref<SceneObject> SelectLevelButton;
    Ref<SceneObject> VideoNotAvailableScreen;
    // Runtime: the cards, collected from Content when the screen starts.
    std::vector<Ref<SceneObject>> Levels;
    int button_index = 0;
    int selected_index = 1;
    int locks_index = 2;
    int rewardedVideo_index = 3;
    // Runtime: the screen's copy of "LevelsUnlocked".
    int levelsUnlocked = 0;
    // Runtime: the selected level, from 1.
    int selected = 1;
    Ref<TextLabel> msgText;

    void onStart() override;

    void SelectLevel(int levelNo);
    void NextScene();
    void PreviousScene();
    void WatchVideo();
    void CloseVideoNotAvailableScreen();
    void LockView();
    void RemoveMsg();
    // `timeText` := minutes " : " seconds of `_time` seconds, e.g. 125 -> "2 : 5".
    void SetTime(TextLabel& timeText, int _time);

    // Rewarded-video outcomes.
    void GetReward();
    void NoRewardForUser();
    void OnHostRewardedVideoComplete() { GetReward(); }
    void OnHostRewardedVideoFailedToShow() { NoRewardForUser(); }
    void onRewardedVideoCompleted() {}
    void RegisterRewardCallBack() {}
    void UnRegisterRewardCallBack() {}

  private:
    // Hides the marker, shows the select button, shows the lock of a locked level and
    // hides the badge.
    void resetCard(size_t k);
    void resetCards();
    // Brings the selected card to the first card's place.
    void scrollToSelected();
    // Reads "LevelsUnlocked" into levelsUnlocked and selected.
    void takeStoredLevels();
    // Child `index` of card `k` shown or hidden; a card without it is logged.
    void showPart(size_t k, int index, bool active);
};

}  // namespace cb
