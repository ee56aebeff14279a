// A follower carries its scene object along a spline.
//
//   {"type": "SplineFollower", "spline": "Roads/Main", "position": 0, "speed": 5,
//    "dampingDirection": 0.5, "playOnStart": true}
//
// State:
// - spline: the route spline. Setting another one unbinds the follower: it reads not
//   initialized until its next frame update (or apply()) finds the spline valid, then
//   binds to it, clamps its position into it and puts the object there (position and
//   facing at once). Setting the spline it already has changes nothing.
// - position: arc length along the spline in world units; relative position is
//   position / length (0..1). Writes move no object by themselves (apply() does, and so
//   does the next frame while playing) and raise no events.
// - speed: signed, units per second; negative moves toward smaller positions. Game time
//   (frozen at time scale 0).
// - dampingDirection: seconds with which the object's forward turns toward the spline's
//   tangent (exponential smoothing); 0 or less turns it at once. The object always faces
//   the spline's own sense (toward growing positions), whichever way it moves.
// - playing: set from "playOnStart" (default true); play() and pause() switch it. A
//   paused follower keeps its speed value and stands; play() resumes where it stands.
//
// Each frame update while playing and initialized, the follower moves speed * deltaTime
// along the spline and puts its object at the new place: position exactly, facing damped.
//
// Control points. Every control point passed on the way raises the control-point-reached
// event, in travel order, several in one frame if need be; a point the step ends on
// exactly counts as passed, the point a step starts on does not. During the event the
// follower stands on the point (position() reads its position). A listener may call
// ControlPointReached::follow to continue onto a joined point of the point's connection:
// the follower switches to that point's spline at once, on that point, and goes on with
// the rest of the frame's distance in the same sense of travel (the heading is not
// turned; connect splines that run the same way). The point it arrives on is not raised.
//
// Ends. On an open spline the follower stops at either end: the end point's event is
// raised when it gets there (a listener may still follow on), then the position stays
// clamped; speed and the play state are kept, so a reverse speed drives it back. On a
// closed spline it wraps around, passing control point 0 on the way.
//
// Listeners subscribe from C++ and are owned by a component; a listener whose owner is
// destroyed is dropped. Dispatch allocates nothing. An exception escaping a listener is
// logged as a failure of the owning component and the frame goes on.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/core/type_registry.h"
#include "platform/spline/spline.h"

namespace cb {

class SplineConnection;
class SplineFollower;
struct SplineControlPoint;

// What a listener gets when its follower reaches a control point.
class ControlPointReached {
  public:
    SplineFollower& follower() const { return follower_; }
    // The spline and position of the follower: the reached point's, or after follow()
    // the joined point's. A listener may destroy the spline; later ones then get a
    // NullReference from spline(), which the engine logs against their owner.
    Spline& spline() const { return *spline_; }
    float position() const { return position_; }
    float relativePosition() const;
    // The point reached (or after follow(), the point arrived on). controlPoint() throws
    // std::out_of_range when an earlier listener took the point away (new points).
    int controlPointIndex() const { return index_; }
    const SplineControlPoint& controlPoint() const;
    // The connection of the reached point, or nullptr (also once destroyed).
    SplineConnection* connection() const { return connection_.get(); }
    // Number of points the connection joins to the reached point (0 without connection).
    int joinedCount() const;
    // Distance still to travel in this frame.
    float remainingDistance() const { return remaining_; }

    // Continues onto joined point k (0-based, connection order, the reached point left
    // out). False, with an error logged, when there is no such point; nothing changes.
    bool follow(int k);
    // Continues onto control point `index` of `spline`; false (error logged) when the
    // spline is not valid or has no such point.
    bool follow(Spline& spline, int index);
    bool followed() const { return followed_; }

  private:
    friend class SplineFollower;
    ControlPointReached(SplineFollower& follower, Spline& spline, int index, float position,
                        float remaining);
    SplineFollower& follower_;
    // Listeners run in between, so these are checked references.
    Ref<Spline> spline_;
    Ref<SplineConnection> connection_;
    int index_;
    float position_;
    float remaining_;
    bool followed_ = false;
};

class SplineFollower : public Component {
  public:
    using ListenerId = uint32_t;

    Spline* spline() const;
    // nullptr unbinds the follower.
    void setSpline(Spline* spline);
    // True once bound to a valid spline: set by the frame update or apply().
    bool initialized() const { return initialized_; }

    float position() const { return position_; }
    // Clamped (open) or wrapped (closed) once bound; NaN is refused with an error.
    void setPosition(float position);
    // 0 while not bound or on a spline of length 0.
    float relativePosition() const;
    // Needs a valid spline, bound or set (ignored with a warning otherwise); NaN refused.
    void setRelativePosition(float relative);

    float speed() const { return speed_; }
    void setSpeed(float speed);  // NaN / infinity refused with an error
    float dampingDirection() const { return dampingDirection_; }
    void setDampingDirection(float seconds);

    bool isPlaying() const { return playSet_ ? playing_ : playOnStart_; }
    void play();
    void pause();
    // Binds if need be and puts the object at the current position now, facing the
    // spline's tangent without damping. Does nothing while the spline is unset or invalid.
    void apply();
    // True while at either end of an open spline (where a step clamps it).
    bool atEnd() const;

    // Subscribes `fn`, owned by `owner`, to the control-point-reached event; returns its
    // id (never 0). Allocates here, not per event.
    ListenerId addControlPointListener(Component& owner,
                                       std::function<void(ControlPointReached&)> fn);
    // Subscribes member `Handler` of `owner`; a second subscription of the same owner and
    // handler returns the first one's id and adds nothing.
    template <auto Handler, class C>
    ListenerId addControlPointListener(C& owner);
    void removeControlPointListener(ListenerId id);
    int listenerCount() const;

    void onUpdate() override;

    static void registerType(TypeBuilder<SplineFollower>& b);

  private:
    friend class ControlPointReached;
    struct Listener {
        ListenerId id = 0;
        Ref<Component> owner;
        const void* key = nullptr;  // identifies a member handler, for de-duplication
        std::function<void(ControlPointReached&)> fn;
    };
    template <auto Handler>
    static inline const char handlerKey_ = 0;

    ListenerId addListener(Component& owner, const void* key,
                           std::function<void(ControlPointReached&)> fn);
    Spline* bind();                // the spline bound to, or nullptr when there is no valid one
    Spline* bindAgain(Spline* s);  // bind() for all but the bound and valid spline
    void setBound(Spline* s) {
        bound_ = s;
        boundId_ = s ? s->id() : ObjectId{};
        dropGlide();
    }
    // Ends the glide, the sample hint brought up to where it went.
    void dropGlide() {
        if (glide_.key)
            leaveGlide();
    }
    void leaveGlide();
    void syncHint();  // the sample hint learns the glide's sub-step
    // The common frame from what the last full one left (see Glide), or the full frame
    // when it does not apply (nothing changed then that the full frame would not find
    // the same).
    void glide();
    [[gnu::noinline]] void glideChecked();  // glide() past a pose looked at in full
    void glideOnward();                       // glide() past the spline's checks
    bool glideOn(float to);  // the glide into the next sub-step
    void glideWrite(Vec3 p, float to, float dt);
    [[gnu::noinline]] void fullFrame();  // leaves the glide and takes the full frame
    void update();                       // the full frame
    // The rest of a glide frame whose direction came out in other bits.
    [[gnu::noinline]] void glideTurn(Vec3 p, float to, float dt);
    // Keeps the glide for the frames after this one, or drops it: after a frame that moved
    // (forwards or not) on a spline of straight segments.
    void keepGlide(const Spline& s, bool forward);
    // Moves `distance` along `s` (the bound spline); true when it raised events, after
    // which the bound spline may be another one or none.
    bool step(Spline* s, float distance);
    // The common step that passes no control point, from `ahead_`; false when it does not
    // apply (nothing changed then).
    bool quickStep(Spline& s, float distance);
    void measureAhead(const Spline& s, float here, bool forward);
    // Whether Ahead holds for `here` in that sense, measured again if need be.
    bool takeAhead(const Spline& s, float here, bool forward);
    void place(Spline& s, float dt, bool snap);
    // Puts the object at `p` facing `tangent`, turned with the damping unless `snap`.
    // `still`: the follower's position did not change this frame, so the write may find
    // the object where it would put it.
    void put(Vec3 p, Vec3 tangent, float dt, bool snap, bool still);
    void turn(Vec3 p, Vec3 tangent, float dt, bool still);  // put() with the damping
    void write(Vec3 p, Quat q, bool still);                 // setPositionAndRotation
    // Quat::facing(tangent), remembered for the last tangent: along a straight segment
    // the tangent comes out the same, bit for bit, frame after frame.
    Quat facing(Vec3 tangent);
    void raise(ControlPointReached& event);
    void tidyListeners();
    void switchTo(Spline& spline, int index);

    // The fields a glide frame reads come first, together (132 bytes from the component's
    // last four on, so they touch few cache lines): position_ fills the component's tail
    // padding. The damped turn's state follows; everything after it is read by full
    // frames only. (Aligning the class to a line saves a line here but costs more
    // elsewhere: the aligned allocation parts the follower from its object.)
    float position_ = 0;     // scene data
    Ref<Spline> splineRef_;  // scene data
    float speed_ = 0;        // scene data
    float dampingDirection_ = 0;  // scene data
    // What a frame needs on a straight segment short of the next control point, taken
    // from the last full frame: the step is one addition, the sample the segment's start
    // and slope at the new place, the facing the one written last. Every frame checks
    // by value what it was taken from: the spline (the same measurement, point count and
    // flags, and the same reference to it), its object's identity pose, the position
    // inside the stretch between the points and the move in the same sense and short of
    // the next point, the new place within the sub-step (or the next one in the
    // segment); a direction in other bits is normalised and faced as the full frame
    // does, and a damped heading turns as there. Pausing drops it; an arrival point is
    // only set within a full frame, which takes the glide anew or drops it. Any other
    // case takes the full frame, which gives the same bits.
    struct Glide {
        // The spline's key (nullptr: no glide) and the measurement it was taken from.
        const Spline::Key* key = nullptr;
        uint64_t revision = 0;
        float sign = 1;  // of the moves Ahead was taken for
        // Where the position may start: as Ahead's stretch, from <= here < to.
        float lo = 0, hi = 0;
        float target = 0;  // as Ahead::target
        // The sub-step of the arc table holding the position, a <= position < b.
        float a = 0, b = 0;
        // The bits of the sample's direction before normalising, in four lanes (the last
        // one zero), and the facing of that direction normalised.
        uint32_t dir[4] = {};
        Quat rotation;
        const Spline::SegmentLanes* lanes = nullptr;  // the segment's, as measured
        // The sub-step's index in the arc table, the segment's first one, and the first
        // one's distance from it; the sample hint learns them when the glide ends.
        uint32_t stretch = 0, first = 0;
        float subStep = 0;
    };
    Glide glide_;
    bool wrote_ = false;  // written_ and stored_ hold (see write())
    bool haveGoal_ = false;
    bool initialized_ = false;
    bool playing_ = true;
    bool playSet_ = false;  // play state taken from playOnStart
    bool playOnStart_ = true;  // scene data
    // The damped turn: the glide's unit tangent, the facing cache (goal_ faces
    // goalTangent_), and turn()'s last share of the way with the frame time and damping
    // it is for (NaN: none).
    Vec3 glideTangent_;
    Vec3 goalTangent_;
    Quat goal_;
    float turnTime_ = std::numeric_limits<float>::quiet_NaN();
    float turnDamping_ = 0;
    float turnShare_ = 0;

    // Full frames only, what every one reads first.
    Ref<Spline> bound_;  // written through setBound only
    ObjectId boundId_;
    int arrivedAt_ = -1;  // control point arrived on by a follow, not raised again at once
    int pointHint_ = -1;  // the control point a step last looked for
    // Where the next control point in one sense of travel lies, for every `here` in the
    // stretch between two points: forward it holds for from <= here < to, backward for
    // from < here <= to. `target` is the arc length a step reaches it at (the end of a
    // closed spline for point 0 forward; infinite when none lies that way).
    struct Ahead {
        uint64_t revision = 0;  // of the spline's measurement; 0: none
        bool forward = true;
        bool closed = false;  // the spline's flag it was taken with
        float from = 0, to = 0, target = 0;
    };
    Ahead ahead_;
    Spline::SampleHint sampleHint_;  // where the last placement sampled the spline
    // The last rotation written while standing, and what the transform stored of it.
    Quat written_;
    Quat stored_;
    std::shared_ptr<const Spline::Key> glideKey_;  // keeps glide_.key alive
    int dispatchDepth_ = 0;
    bool listenersDirty_ = false;
    bool loopWarned_ = false;
    ListenerId nextListenerId_ = 1;
    std::vector<Listener> listeners_;
    std::vector<Listener> addedDuringDispatch_;  // joined to listeners_ once it ends
};

template <auto Handler, class C>
SplineFollower::ListenerId SplineFollower::addControlPointListener(C& owner) {
    static_assert(std::is_base_of_v<Component, C>);
    return addListener(owner, &handlerKey_<Handler>,
                       [&owner](ControlPointReached& e) { (owner.*Handler)(e); });
}

}  // namespace cb
