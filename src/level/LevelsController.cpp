/*
 * Runs one level from start to completion. onStart takes the level number from SceneController,
 * checks it against the scene's tables, locks the environment and calls ActivateLevel, which loads
 * the task list through SetTasks and opens the first task through ChangeTask. Later calls of
 * ChangeTask move m_level.currentTaskNo forward until it reaches the end marker, and completeLevel
 * then unlocks, shows the screen, saves and pays. The order matters: ChangeTask works on the list
 * SetTasks has filled.
 */
#include "level/LevelsController.h"

#include <algorithm>

#include "level/LevelsUIManager.h"
#include "level/ScreenName.h"
#include "level/StarController.h"
#include "level/Timer.h"
#include "level/level_texts.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "platform/store/settings_store.h"
#include "progress/GameController.h"
#include "progress/StoreKeys.h"
#include "shell/SceneController.h"
#include "shell/SoundManager.h"

namespace cb {

CB_REGISTER_COMPONENT(LevelsController, b) {
    b.field("currentLevel", &LevelsController::currentLevel);
    b.field("EnvNoForEachLevel", &LevelsController::EnvNoForEachLevel);
    b.field("levelTime", &LevelsController::levelTime);
    b.field("_timerScript", &LevelsController::_timerScript);
    b.op("ActivateLevel", &LevelsController::ActivateLevel);
    b.op("ChangeTask", &LevelsController::ChangeTask);
    // No level number is passed, so this check judges the children and tables only; currentLevel
    // is replaced in onStart anyway.
    b.check([](const LevelsController& c, std::vector<std::string>& problems) {
        for (std::string& p : c.validate())
            problems.push_back(std::move(p));
    });
}

int32_t LevelsController::totalLevels() const {
    return static_cast<int32_t>(object().childCount());
}

std::vector<std::string> LevelsController::validate(int32_t totalLevels,
                                                    const std::vector<int32_t>& envNoForEachLevel,
                                                    const std::vector<float>& levelTime,
                                                    std::optional<int32_t> currentLevel) {
    std::vector<std::string> problems;
    if (totalLevels < 1)
        problems.push_back("LevelsController has no level objects (children)");
    // The clamp keeps a negative count from turning into a huge unsigned one. A table longer than
    // the number of levels is accepted: 10 entries for 8 levels raise no problem.
    if (envNoForEachLevel.size() < static_cast<size_t>(std::max(totalLevels, 0))) {
        problems.push_back(cat("EnvNoForEachLevel has ", envNoForEachLevel.size(), " entries for ",
                               totalLevels, " levels"));
    }
    if (levelTime.size() < static_cast<size_t>(std::max(totalLevels, 0))) {
        problems.push_back(
            cat("levelTime has ", levelTime.size(), " entries for ", totalLevels, " levels"));
    }
    if (currentLevel && (*currentLevel < 1 || *currentLevel > totalLevels)) {
        problems.push_back(cat("currentLevel ", *currentLevel, " is outside 1..", totalLevels));
    }
    return problems;
}

std::vector<std::string> LevelsController::validate(std::optional<int32_t> level) const {
    return validate(totalLevels(), EnvNoForEachLevel, levelTime, level);
}

std::optional<float> LevelsController::timeLimitOf(int32_t level) const {
    // Levels count from 1 and the table from 0, so level 3 reads entry 2. Level 0 must be refused
    // here, as its index would be -1.
    if (level < 1 || static_cast<size_t>(level) > levelTime.size())
        return std::nullopt;
    return levelTime[static_cast<size_t>(level - 1)];
}

void LevelsController::onStart() {
    // Set before the checks below, so it is stored even when the level does not start.
    world().store().setInt(StoreKeys::kShouldShowAd, 1);
    if (!SceneController::instance) {
        logError("LevelsController: no SceneController; the level does not start");
        return;
    }
    currentLevel = SceneController::instance->currentLevel;
    // A bad level number or short tables would index past the scene's arrays.
    const std::vector<std::string> problems = validate(currentLevel);
    // Every problem is logged before giving up. No level object has been switched on or off by
    // this method at that point.
    if (!problems.empty()) {
        for (const std::string& problem : problems)
            logError("level start stopped: ", problem);
        return;
    }
    if (GameController::instance) {
        GameController::instance->LockEnvironment(
            EnvNoForEachLevel[static_cast<size_t>(currentLevel - 1)]);
    } else {
        logError("LevelsController: no GameController; the environment stays as it is");
    }
    ActivateLevel();
}

void LevelsController::ActivateLevel() {
    const auto& levels = object().children();
    for (size_t i = 0; i < levels.size(); ++i) {
        SceneObject& levelObject = *levels[i];
        // Child 2 is level 3. Every other child is switched off, so a level left active in the
        // scene data does not run beside the chosen one.
        if (static_cast<int64_t>(i) + 1 == currentLevel) {
            logInfo(level_texts::kLogCurrentLevel, currentLevel);
            // The tasks are read (and switched off) before their level is switched on.
            SetTasks(levelObject);
            levelObject.setActive(true);
        } else {
            levelObject.setActive(false);
        }
    }
    // With currentTaskNo at -1 this opens the first task; there is no earlier one to close.
    ChangeTask();
}

void LevelsController::SetTasks(SceneObject& currentLevelObject) {
    const size_t n = currentLevelObject.childCount();
    // Three children give four slots. The extra none at the end is what areAllTasksComplete()
    // looks for, and the two lists must keep the same length because one index serves both.
    m_level.m_Tasks.assign(n + 1, Task::none);
    m_level.m_TaskObjects.assign(n + 1, nullptr);
    for (size_t i = 0; i < n; ++i) {
        SceneObject& taskObject = *currentLevelObject.children()[i];
        m_level.m_TaskObjects[i] = &taskObject;
        // All tasks start switched off; ChangeTask switches them on one at a time.
        taskObject.setActive(false);
        // The kind comes from the object's name alone. A name that gives none makes an entry that
        // ChangeTask skips.
        m_level.m_Tasks[i] = taskKindOf(taskObject.name());
        logInfo(level_texts::kLogTaskKind, taskName(m_level.m_Tasks[i]));
    }
    m_level.m_Tasks[n] = Task::none;
}

void LevelsController::ChangeTask() {
    // The list is empty until SetTasks has run, and the loop below would index into it.
    if (m_level.m_Tasks.empty()) {
        logError("ChangeTask: no level is running on \"", object().path(), "\"");
        return;
    }
    if (m_level.areAllTasksComplete()) {
        // A late caller must not pay or unlock a second time.
        logWarning("ChangeTask: the level is already complete; ignored");
        return;
    }
    // Each non-task entry is passed over by going round once more.
    while (true) {
        if (LevelsUIManager::instance)
            LevelsUIManager::instance->EnableCanvases(true);
        logInfo(level_texts::kLogChangeTask, m_level.currentTaskNo);
        // Nothing is closed and no sound is played before the first task or when leaving a skipped
        // entry.
        if (m_level.currentTaskNo != -1 && !m_level.isACharacter()) {
            if (SoundManager::instance)
                SoundManager::instance->SetAchievementSound();
            if (SceneObject* done =
                    m_level.m_TaskObjects[static_cast<size_t>(m_level.currentTaskNo)].get()) {
                done->setActive(false);
            }
        }
        m_level.currentTaskNo += 1;
        if (!m_level.isACharacter())
            break;
    }
    if (!m_level.areAllTasksComplete()) {
        if (SceneObject* next =
                m_level.m_TaskObjects[static_cast<size_t>(m_level.currentTaskNo)].get()) {
            next->setActive(true);
        } else {
            // The index stays on the lost task, so the next call of ChangeTask moves on from it.
            logError("ChangeTask: task object ", m_level.currentTaskNo, " no longer exists");
        }
        return;
    }
    completeLevel();
}

void LevelsController::completeLevel() {
    // Each step below copes with its own missing partner, so a scene without a UI manager or timer
    // still unlocks, saves and pays.
    unlockNextLevel();
    if (LevelsUIManager* ui = LevelsUIManager::instance.get()) {
        // After the last level the other screens are hidden; after an earlier one they are left as
        // they are.
        if (currentLevel == totalLevels()) {
            ui->LockScreens(ScreenName::LastLevelCompleteScreen, true);
        } else {
            ui->LockScreens(ScreenName::LevelCompleteScreen, false);
        }
    } else {
        logError("level complete: no LevelsUIManager to show the completion screen");
    }
    saveStars();
    payCompletionCash();
    if (_timerScript) {
        // LockScreens also does this through the UI manager's own timer reference; this call does
        // not depend on that manager.
        _timerScript->SetLevelCompleteTime();
    } else {
        logError("level complete: LevelsController has no _timerScript; no best time recorded");
    }
}

void LevelsController::unlockNextLevel() {
    SettingsStore& store = world().store();
    const int32_t unlocked = store.getInt(StoreKeys::kLevelsUnlocked);
    // With 8 levels and 3 unlocked, completing level 3 stores 4. Replaying level 2 with 4 unlocked
    // changes nothing, so progress never goes back, and completing level 8 unlocks no level 9.
    if (unlocked < currentLevel + 1 && currentLevel < totalLevels()) {
        store.setInt(StoreKeys::kLevelsUnlocked, currentLevel + 1);
    }
}

void LevelsController::saveStars() {
    StarController* stars = nullptr;
    if (GameController::instance) {
        stars = GameController::instance->object().getComponentInChildren<StarController>();
    }
    if (stars) {
        stars->SaveStars();
    } else {
        logError("level complete: no active StarController under the GameController");
    }
}

void LevelsController::payCompletionCash() {
    // Nothing here asks whether the level was completed before, so a replayed level goes through
    // the same payment.
    addCappedToKey(world().store(), StoreKeys::kPlayerCash, kCompletionCash);
}

}  // namespace cb
