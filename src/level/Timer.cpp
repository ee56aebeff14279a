/*
 * Turns the scene clock into a countdown label, a time-up call and a stored best time. Each
 * interface pass computes the remaining time afresh from LevelTime, so raising LevelTime lengthens
 * the countdown. The end-screen operations share one store key, built from the current level, and
 * recording a time ends with a refresh of the labels.
 */
#include "level/Timer.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "level/LevelsController.h"
#include "level/LevelsUIManager.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "platform/store/settings_store.h"
#include "platform/ui/text_label.h"
#include "progress/GameController.h"
#include "progress/StoreKeys.h"
#include "shell/SceneController.h"

namespace cb {

CB_REGISTER_COMPONENT(Timer, b) {
    b.field("LevelCompletelevelTime", &Timer::LevelCompletelevelTime);
    b.field("LevelTime", &Timer::LevelTime);
    b.field("TimesUp", &Timer::TimesUp);
    b.op("SetLevelCompleteTime", &Timer::SetLevelCompleteTime);
    b.op("RefreshLevelCompleteTime", &Timer::RefreshLevelCompleteTime);
}

int32_t wholeSeconds(double seconds) {
    // Converting a value outside the int range is undefined; hold it at the ends.
    if (std::isnan(seconds))
        return 0;
    // Both int32 limits are exact as doubles, and these comparisons catch the infinities as well.
    if (seconds >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (seconds <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(seconds);
}

void Timer::onStart() {
    if (object().childCount() > 0) {
        countdownLabel_ = object().children()[0]->getComponent<TextLabel>();
    }
    if (!countdownLabel_) {
        logError("Timer on \"", object().path(), "\": no text label on its first child");
    }
    const LevelsController* levels =
        GameController::instance ? GameController::instance->m_levelController.get() : nullptr;
    const int32_t level = SceneController::instance ? SceneController::instance->currentLevel : 0;
    const std::optional<float> limit = levels ? levels->timeLimitOf(level) : std::nullopt;
    if (limit) {
        LevelTime = *limit;
    } else {
        logError("Timer: no time limit for level ", level, "; the deadline stays at ", LevelTime);
    }
}

void Timer::onGui() {
    // Dropping the fraction makes this 0 as soon as less than a second is left: 0.9 becomes 0.
    const int32_t remaining = wholeSeconds(LevelTime - world().clock().timeSinceSceneLoad());
    if (countdownLabel_)
        SetTime(*countdownLabel_, remaining);
    if (remaining <= 0 && !TimesUp) {
        // Set before the call so that later passes do not repeat the offer, even when there was no
        // manager to show it.
        TimesUp = true;
        if (LevelsUIManager::instance) {
            LevelsUIManager::instance->ShowTimeRewardedVideoScreen();
        } else {
            logError("Timer: time is up but there is no LevelsUIManager to offer more time");
        }
    }
}

void Timer::SetTime(TextLabel& timeText, int32_t _time) {
    // Remainder and division both truncate toward zero, so the two parts of a negative time carry
    // the same sign. The fields hold the last time written to whichever label, end screens
    // included.
    _timeSeconds = _time % 60;
    _timeMinutes = _time / 60;
    // Formatted in place: the countdown runs every interface pass and must not allocate.
    char buffer[32];
    // The last byte stays free for the ':' whatever the first number writes.
    char* end = std::to_chars(buffer, buffer + sizeof buffer - 1, _timeMinutes).ptr;
    *end++ = ':';
    // The longest text needs 13 of the 32 bytes: nine for minutes down to -35791394, the colon,
    // and three for "-59".
    end = std::to_chars(end, buffer + sizeof buffer, _timeSeconds).ptr;
    timeText.text.assign(buffer, end);
}

int32_t Timer::elapsedSeconds() const {
    return wholeSeconds(world().clock().timeSinceSceneLoad());
}

std::string Timer::bestTimeKey() const {
    if (!SceneController::instance) {
        logError("Timer: no SceneController, so no level to keep a best time for");
        // Both callers test for the empty key before they read or write the store.
        return {};
    }
    return StoreKeys::levelTimeValue(SceneController::instance->currentLevel);
}

void Timer::SetLevelCompleteTime() {
    const int32_t elapsed = elapsedSeconds();
    const std::string key = bestTimeKey();
    if (key.empty())
        return;
    SettingsStore& store = world().store();
    // The key is checked first so that a missing entry is not compared as if it were a time. A
    // stored 90 gives way to 80, but not to another 90.
    if (!store.hasKey(key) || store.getInt(key) > elapsed)
        store.setInt(key, elapsed);
    RefreshLevelCompleteTime();
}

void Timer::RefreshLevelCompleteTime() {
    const std::string key = bestTimeKey();
    SettingsStore& store = world().store();
    if (key.empty() || !store.hasKey(key))
        return;
    const int32_t best = store.getInt(key);
    for (const Ref<SceneObject>& holder : LevelCompletelevelTime) {
        TextLabel* label = holder ? holder->getComponentInChildren<TextLabel>(true) : nullptr;
        if (label) {
            SetTime(*label, best);
        } else {
            logError("Timer: an entry of LevelCompletelevelTime has no text label");
        }
    }
}

}  // namespace cb
