// The level timer: counts the remaining time down on the label of its first child,
// raises the time-up offer when less than one second is left, and keeps the level's
// best time (whole seconds of a completed run) for the end screens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace cb {

class SceneObject;
class TextLabel;

class Timer : public Component {
  public:
    // One per end screen: holds, in itself or below, the label of the best time.
    std::vector<Ref<SceneObject>> LevelCompletelevelTime;
    int32_t _timeMinutes = 0;
    int32_t _timeSeconds = 0;
    // The deadline, in game seconds since the scene loaded.
    float LevelTime = 100;
    bool TimesUp = false;

    void onStart() override;
    // The countdown step; the interface pass also runs while the game is paused.
    void onGui() override;

    // Writes `_time` whole seconds as minutes ":" seconds, e.g. 125 -> "2:5", -65 -> "-1:-5".
    void SetTime(TextLabel& timeText, int32_t _time);
    // Records the elapsed whole seconds as the level's best time when none is stored or it
    // is lower, then refreshes the end-screen labels. For completed runs only.
    void SetLevelCompleteTime();
    // Refreshes the end-screen labels from the stored best time without recording
    // anything: a failed run is never a best time. Labels stay as they are while the
    // level has no best time yet.
    void RefreshLevelCompleteTime();

  private:
    int32_t elapsedSeconds() const;
    // "levelTimeValue" + the running level; empty when there is no level to name.
    std::string bestTimeKey() const;
    Ref<TextLabel> countdownLabel_;
};

// `seconds` with the fraction dropped (toward zero), held at the int32 range.
int32_t wholeSeconds(double seconds);

}  // namespace cb
