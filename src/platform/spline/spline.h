// Splines: curves through named control points, measured by arc length.
//
// A spline's control points are scene data, in the spline object's local space:
//
//   {"type": "Spline", "controlPoints": [{"name": "CP0000", "position": [0, 0, 0]}, ...],
//    "smooth": true, "closed": false}
//
// "smooth" (default true) runs a Catmull-Rom curve through every point; false joins them
// with straight segments. "closed" (default false) adds a segment from the last point back
// to the first; the length then includes it and positions wrap around.
//
// Positions along a spline are arc lengths in world units, from 0 at the first control
// point to length() at the last (or back at the first, when closed). Arc lengths are
// measured once, with the spline object's transform of that moment, the first time the
// spline is asked anything (or after setControlPoints / rebuild); later moves of the
// spline object move the curve but keep the measured lengths. Sampling allocates nothing.
// A spline needs at least two control points to be valid; an invalid one has length 0
// and samples as its object's position (or its single point).
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"

namespace cb {

class SplineConnection;

struct SplineControlPoint {
    std::string name;
    Vec3 position;  // local to the spline's object
};

class Spline : public Component {
  public:
    // Sub-steps per segment of the arc-length table.
    static constexpr int kSubSteps = 24;

    Spline();
    ~Spline() override;

    const std::vector<SplineControlPoint>& controlPoints() const { return controlPoints_; }
    // Replaces the points and measures the spline again. Connections attached to the
    // old points are dropped; connections attach again when next enabled.
    void setControlPoints(std::vector<SplineControlPoint> points);
    bool smooth() const { return smooth_; }
    void setSmooth(bool smooth);
    bool closed() const { return closed_; }
    void setClosed(bool closed);
    // Measures the arc lengths again (after the spline object was scaled, say).
    void rebuild();

    bool valid() const { return controlPoints_.size() >= 2; }
    int controlPointCount() const { return static_cast<int>(controlPoints_.size()); }
    // Index of the first control point named `name`, or -1.
    int findControlPoint(std::string_view name) const;
    // nullptr when `index` is out of range.
    const SplineControlPoint* controlPoint(int index) const;
    // Arc-length position of control point `index`; 0 (with an error logged) when out of
    // range. Ascending with the index.
    float controlPointPosition(int index) const {
        ensureBuilt();
        if (index < 0 || static_cast<size_t>(index) >= pointArc_.size())
            return missingPoint(index);
        return pointArc_[static_cast<size_t>(index)];
    }
    // The first control point lying beyond `distance`, or -1; the last one lying short of
    // it, or -1. Binary searches.
    int controlPointAfter(float distance) const;
    int controlPointBefore(float distance) const;
    // The same answers, checked first against `hint` (the last answer, or anything):
    // a follower asks about the same point frame after frame.
    int controlPointAfter(float distance, int& hint) const {
        ensureBuilt();
        // The first point beyond `distance`: the hint when it lies beyond and the one
        // before it does not (or it is the first).
        const size_t n = pointArc_.size();
        const size_t h = static_cast<size_t>(hint);
        if (hint >= 0 && h < n && pointArc_[h] > distance &&
            (h == 0 || !(pointArc_[h - 1] > distance)))
            return hint;
        return searchPointAfter(distance, hint);
    }
    int controlPointBefore(float distance, int& hint) const;
    // Total arc length in world units.
    float length() const {
        ensureBuilt();
        return length_;
    }

    // `distance` brought into the spline: clamped to [0, length] on an open spline,
    // wrapped into [0, length) on a closed one; NaN reads as 0.
    float normalizeDistance(float distance) const {
        ensureBuilt();
        return normalizeMeasured(distance);
    }
    // World position at arc length `distance` (normalized first).
    Vec3 positionAt(float distance) const;
    // World unit tangent at `distance`, pointing toward growing distance; forward of the
    // spline object when the spline has no extent.
    Vec3 tangentAt(float distance) const;
    // Both at once, cheaper than two calls.
    void sample(float distance, Vec3& position, Vec3& tangent) const;
    // What a caller that samples near where it sampled last keeps between calls: the
    // stretch of the arc-length table found last, so the next lookup close by is a step
    // instead of a search, and the last direction with its unit tangent, which along a
    // straight segment comes out the same frame after frame.
    struct SampleHint {
        int stretch = -1;
        // The measurement the stretch was found in, and where in it the stretch lies: its
        // segment and its sub-step within the segment.
        uint64_t revision = 0;
        int segment = 0;
        float subStep = 0;
        bool haveTangent = false;
        Vec3 direction;  // before normalising
        Vec3 tangent;
    };
    // The same, for such a caller. The result is that of the plain form, bit for bit.
    void sample(float distance, Vec3& position, Vec3& tangent, SampleHint& hint) const {
        ensureBuilt();
        sampleMeasured(distance, position, tangent, hint);
    }
    // The common case of that, without calls: `distance` inside the spline and in the
    // hint's stretch of a straight segment, the spline's object plainly placed and the
    // direction the hint's. False otherwise, with nothing written but the hint's stretch.
    bool sampleNear(float distance, Vec3& position, Vec3& tangent, SampleHint& hint) const;

    // The connection that joins control point `index` to others, or nullptr.
    SplineConnection* connectionAt(int index) const;

    void onCreate() override;

    // Registration of the scene-data fields (they are private).
    static void registerType(TypeBuilder<Spline>& b);

  private:
    friend class SplineConnection;
    friend class SplineFollower;  // steps between control points from the table
    void attachConnection(int index, SplineConnection* connection);
    void detachConnection(int index, const SplineConnection* connection);
    void ensureBuilt() const {
        // Fields written as scene data after measuring change the flags or, mostly, the
        // count of the points.
        if (!built_ || closed_ != builtClosed_ || smooth_ != builtSmooth_ ||
            pointArc_.size() != controlPoints_.size())
            build();
    }
    void build() const;
    void unbuild();  // measured again when next asked
    float normalizeOutside(float distance) const;
    float normalizeMeasured(float distance) const {  // normalizeDistance once measured
        if (distance >= 0 && distance < length_)
            return distance;  // already inside: what the clamp and the wrap give
        return normalizeOutside(distance);
    }
    float missingPoint(int index) const;
    int searchPointAfter(float distance, int& hint) const;
    // Curve point and derivative, local space, at segment `seg`, parameter t in [0, 1].
    Vec3 curvePoint(int seg, float t) const;
    Vec3 curveDerivative(int seg, float t) const;
    // The outer neighbours of segment `seg` for the smooth curve.
    void neighbours(int seg, Vec3& before, Vec3& after) const;
    void fitSegments() const;
    const Vec3& point(int index) const;  // wraps on closed splines, clamps on open ones
    // The control points' extent in bytes: the same while their count is (a check by
    // value without the division that size() takes).
    uintptr_t pointBytes() const {
        return reinterpret_cast<uintptr_t>(std::to_address(controlPoints_.end())) -
               reinterpret_cast<uintptr_t>(controlPoints_.data());
    }
    int segmentCount() const {
        const int n = controlPointCount();
        if (n < 2)
            return 0;
        return closed_ ? n : n - 1;
    }
    // Local point and the unit local derivative at `distance`; `hint` learns the stretch.
    void sampleLocal(float distance, Vec3& position, Vec3& direction, SampleHint& hint) const;
    // Whether the object and every level above it have exactly the identity pose, read from
    // the local poses: cheaper than the world pose, which other objects' moves invalidate.
    bool plainPose() const;
    // sample() and sampleNear() once measured (ensureBuilt() done, nothing changed since).
    void sampleMeasured(float distance, Vec3& position, Vec3& tangent, SampleHint& hint) const;
    bool sampleNearMeasured(float distance, Vec3& position, Vec3& tangent, SampleHint& hint) const;

    std::vector<SplineControlPoint> controlPoints_;
    bool smooth_ = true;
    bool closed_ = false;

    // Measured on first use.
    mutable bool built_ = false;
    mutable bool builtClosed_ = false;  // the flags the measurement was made with
    mutable bool builtSmooth_ = true;
    mutable std::vector<float> arc_;          // cumulative length at each sub-step
    mutable std::vector<float> pointArc_;     // arc length of each control point
    mutable std::vector<Vec3> coefficients_;  // cubic per segment: ((a t + b) t + c) t + d
    // Straight segments only, per segment: the slope c + 0 and its unit direction (or
    // the chord's, where the slope vanishes). With a = b = +0 the cubic's sums come to
    // exactly (c + 0) t + d and its derivative to c + 0, so these give the same bits.
    mutable std::vector<Vec3> slopes_;
    mutable std::vector<Vec3> directions_;
    mutable float length_ = 0;
    // Moves on each time the spline is measured or marked for measuring again; no two
    // measurements of any splines share a number, so what was derived from one may be
    // kept against it. 0: not measured yet.
    mutable uint64_t revision_ = 0;
    // What a follower checks of its spline every frame, in one record apart from the
    // spline, shared by all its followers: one read tells whether the spline lives and
    // is measured as before, without the object table.
    struct Key {
        uint64_t revision = 0;  // the measurement number while the spline lives; 0 once gone
        // The spline and the bits of a reference to it (the same bits: the same spline).
        const Spline* spline = nullptr;
        std::array<uint64_t, 2> ref{};
        // Its object's pose and its world's clock, once measured (they never change).
        const Transform* pose = nullptr;
        const Clock* clock = nullptr;
        // A pose version (Transform::readNearRoot) at which a follower found the pose the
        // identity: while the version stays, so does the pose. None at first.
        mutable uint64_t identityVersion = UINT64_MAX;
        // As measured: the control points' extent (see pointBytes) and the flags.
        uintptr_t pointBytes = 0;
        bool closed = false;
        bool smooth = false;
    };
    // Per straight segment as measured, in four lanes with the last one zero: the slope,
    // the start (the cubic's constant) and the unit direction, as slopes_,
    // coefficients_[4 k + 3] and directions_ hold them.
    struct alignas(16) SegmentLanes {
        float slope[4];
        float start[4];
        float direction[4];
    };
    mutable std::vector<SegmentLanes> lanes_;
    std::shared_ptr<Key> key_;
    std::vector<Ref<SplineConnection>> connections_;  // per control point
};

inline bool Spline::plainPose() const {
    const auto zero = [](Vec3 v) {
        return (std::bit_cast<uint32_t>(v.x) | std::bit_cast<uint32_t>(v.y) |
                std::bit_cast<uint32_t>(v.z)) == 0;
    };
    constexpr uint32_t kOne = std::bit_cast<uint32_t>(1.0f);
    for (const SceneObject* o = &object(); o; o = o->parent()) {
        const Transform& t = o->transform();
        const Quat q = t.localRotation();
        const Vec3 s = t.localScale();
        if (!zero(t.localPosition()) || !zero({q.x, q.y, q.z}) ||
            std::bit_cast<uint32_t>(q.w) != kOne || std::bit_cast<uint32_t>(s.x) != kOne ||
            std::bit_cast<uint32_t>(s.y) != kOne || std::bit_cast<uint32_t>(s.z) != kOne)
            return false;
    }
    return true;
}

inline bool Spline::sampleNear(float distance, Vec3& position, Vec3& tangent,
                               SampleHint& hint) const {
    ensureBuilt();
    return sampleNearMeasured(distance, position, tangent, hint);
}

inline bool Spline::sampleNearMeasured(float distance, Vec3& position, Vec3& tangent,
                                       SampleHint& hint) const {
    // What sample() computes on this path, step for step.
    if (hint.revision != revision_ || !hint.haveTangent || slopes_.empty() ||
        !(distance >= 0 && distance < length_))
        return false;
    size_t lo = static_cast<size_t>(hint.stretch);
    float a = arc_[lo], b = arc_[lo + 1];
    if (!(a <= distance && distance < b)) {
        // The stretch next to it, either way: the one the step or search would find.
        if (distance >= b && lo + 2 < arc_.size() && distance < arc_[lo + 2])
            ++lo;
        else if (distance < a && lo > 0 && arc_[lo - 1] <= distance)
            --lo;
        else
            return false;
        a = arc_[lo];
        b = arc_[lo + 1];
        hint.stretch = static_cast<int>(lo);
        hint.segment = static_cast<int>(lo / kSubSteps);
        hint.subStep = static_cast<float>(lo % kSubSteps);
    }
    if (!plainPose())
        return false;
    const float frac = std::clamp((distance - a) / (b - a), 0.0f, 1.0f);
    const float t = std::clamp((hint.subStep + frac) / kSubSteps, 0.0f, 1.0f);
    const size_t k = static_cast<size_t>(hint.segment);
    const Vec3 local = slopes_[k] * t + coefficients_[k * 4 + 3];
    const Vec3 dir = (local + directions_[k]) - local;
    if (!sameBits(dir, hint.direction))
        return false;
    position = local;
    tangent = hint.tangent;
    return true;
}

}  // namespace cb
