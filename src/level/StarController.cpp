/*
 * Lowers the star count as the scene clock runs down and lights star images on request. onStart
 * fixes the time limit that onUpdate measures against, and hides the images so that playStar can
 * reveal them one by one. playStar reads the count at the moment it is called.
 */
#include "level/StarController.h"

#include "level/LevelsController.h"
#include "level/level_texts.h"
#include "platform/anim/animator.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "progress/GameController.h"
#include "shell/SceneController.h"

namespace cb {

CB_REGISTER_COMPONENT(StarController, b) {
    b.field("LevelCompleteStarUI", &StarController::LevelCompleteStarUI);
    b.field("StarCount", &StarController::StarCount);
    b.field("earnedOnly", &StarController::earnedOnly);
    b.op("PlayStar1", &StarController::PlayStar1);
    b.op("PlayStar2", &StarController::PlayStar2);
    b.op("PlayStar3", &StarController::PlayStar3);
    b.op("SaveStars", &StarController::SaveStars);
}

// Positions count from 1, children from 0. Too few slots, or a slot without children, gives
// nullptr, which both callers log.
SceneObject* StarController::starImage(int position) const {
    SceneObject* positions = LevelCompleteStarUI.get();
    if (!positions || positions->childCount() < static_cast<size_t>(position))
        return nullptr;
    SceneObject& slot = *positions->children()[static_cast<size_t>(position - 1)];
    return slot.childCount() > 0 ? slot.children()[0].get() : nullptr;
}

void StarController::onStart() {
    levelNumber = SceneController::instance ? SceneController::instance->currentLevel - 1 : -1;
    for (int position = 1; position <= 3; ++position) {
        if (SceneObject* star = starImage(position)) {
            star->setActive(false);
        } else {
            logError("StarController: no star image at position ", position);
        }
    }
    const LevelsController* levels =
        GameController::instance
            ? GameController::instance->object().getComponentInChildren<LevelsController>()
            : nullptr;
    const std::optional<float> limit = levels ? levels->timeLimitOf(levelNumber + 1) : std::nullopt;
    if (limit) {
        levelBestTime = *limit;
    } else {
        logError("StarController: no time limit for level ", levelNumber + 1);
    }
}

void StarController::onUpdate() {
    const double left = levelBestTime - world().clock().timeSinceSceneLoad();
    const double limit = levelBestTime;
    // With a limit of 100 the stars go at 75, 50 and 25 seconds left. The tests run from high to
    // low, so one late frame can take several: at 40 left the count falls from 3 to 2, then to 1.
    if (limit * 3 * 0.25 >= left && StarCount == 3)
        StarCount = 2;
    if (limit * 2 * 0.25 >= left && StarCount == 2)
        StarCount = 1;
    if (limit * 0.25 >= left && StarCount == 1)
        StarCount = 0;
}

void StarController::playStar(int position) {
    if (earnedOnly && position > StarCount)
        return;  // not earned: its position stays unlit
    SceneObject* star = starImage(position);
    if (!star) {
        logError("StarController: no star image at position ", position);
        return;
    }
    // Switched on before playing: an Animator that was disabled restarts in its default state when
    // enabled, which would undo an earlier play().
    star->setActive(true);
    if (Animator* animator = star->getComponent<Animator>()) {
        animator->play(level_texts::kStarAnimState);
    } else {
        logError("StarController: the star image at position ", position, " has no animator");
    }
}

}  // namespace cb
