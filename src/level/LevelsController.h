// The level controller: on the object whose children are the level objects, one per
// level in level order. When it starts it shows the level's environment, activates the
// chosen level object and opens its first task; ChangeTask closes the current task and
// opens the next one, or completes the level after the last task.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "level/Level.h"
#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace cb {

class SceneObject;
class Timer;

class LevelsController : public Component {
  public:
    static constexpr int32_t kCompletionCash = 5000;

    // Set from SceneController.currentLevel when the component starts.
    int32_t currentLevel = 2;
    Level m_level;
    // Entry n-1 belongs to level n.
    std::vector<int32_t> EnvNoForEachLevel;
    std::vector<float> levelTime;
    Ref<Timer> _timerScript;

    // The number of levels: the children of this object.
    int32_t totalLevels() const;

    void onStart() override;
    void ActivateLevel();
    void SetTasks(SceneObject& currentLevelObject);
    void ChangeTask();

    // What stops a level start: each problem as one line. `currentLevel` is left out of
    // the checks when not given (a check of scene data alone).
    static std::vector<std::string> validate(int32_t totalLevels,
                                             const std::vector<int32_t>& envNoForEachLevel,
                                             const std::vector<float>& levelTime,
                                             std::optional<int32_t> currentLevel = std::nullopt);
    // The same for this controller's own data.
    std::vector<std::string> validate(std::optional<int32_t> level = std::nullopt) const;

    // The time limit of level `level` (from 1), or nothing when there is no entry.
    std::optional<float> timeLimitOf(int32_t level) const;

  private:
    void completeLevel();
    void unlockNextLevel();
    void payCompletionCash();
    void saveStars();
};

}  // namespace cb
