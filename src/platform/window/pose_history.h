// Where the window draws what moves between two logic frames. The logic runs fixed frames
// (see platform/core/frame_accumulator.h) and the display draws in between: each drawn
// object at `alpha` of the way from its pose before the last logic frame to its pose
// after it, so motion is smooth on any display rate.
//
// track() takes the objects of a drawn frame (by generation-checked reference: they may
// be destroyed before the next logic frame); remember() keeps their poses just before a
// logic frame runs; pose() blends. An object not remembered (new in view) or that jumped
// further than kSnapDistance in one logic frame (placed on a new route, a scene switch)
// is drawn where it is. Storage is reused: nothing is allocated once it has grown.
#pragma once

#include <vector>

#include "platform/core/handle.h"
#include "platform/core/math.h"

namespace cb {
class Renderer;
class SceneObject;
}  // namespace cb

namespace cb::window {

class PoseHistory {
  public:
    static constexpr float kSnapDistance = 5;

    // The objects drawn: the renderers' and the camera's (may be null).
    void track(const std::vector<Renderer*>& drawn, const SceneObject* camera);
    // Just before a logic frame: the tracked objects' poses, which it moves them from.
    void remember();
    // The pose to draw `object` at.
    void pose(const SceneObject& object, float alpha, Vec3& position, Quat& rotation) const;

    size_t remembered() const { return remembered_.size(); }

  private:
    struct Entry {
        ObjectId id;
        Vec3 position;
        Quat rotation;
    };
    std::vector<Ref<SceneObject>> tracked_;
    std::vector<Entry> remembered_;  // sorted by id
};

}  // namespace cb::window
