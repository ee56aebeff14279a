// The star rating: three stars at the start of a level, one lost as each quarter of the
// level's time limit passes. The completion screen's animation shows the stars one by one.
#pragma once

#include <cstdint>

#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace cb {

class SceneObject;

class StarController : public Component {
  public:
    // The running level's number minus 1.
    int32_t levelNumber = 0;
    // The level's time limit in seconds.
    float levelBestTime = 0;
    // Children 0..2: one per star position; the first child of each is the star image.
    Ref<SceneObject> LevelCompleteStarUI;
    // Never rises.
    int32_t StarCount = 3;
    // When set, PlayStar1..3 light only the stars earned (positions up to StarCount), so
    // the completion screen shows the rating; otherwise every one they are asked for.
    bool earnedOnly = false;

    void onStart() override;
    void onUpdate() override;

    void PlayStar1() { playStar(1); }
    void PlayStar2() { playStar(2); }
    void PlayStar3() { playStar(3); }
    // The count is not kept between runs.
    void SaveStars() {}

  private:
    // The star image of position `position` (from 1), or nullptr.
    SceneObject* starImage(int position) const;
    void playStar(int position);
};

}  // namespace cb
