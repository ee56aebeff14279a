#include "platform/spline/spline.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/world.h"
#include "platform/spline/spline_connection.h"

namespace cb {

namespace {

// Sub-steps per segment of the arc-length table; enough for road curves to within a few
// millimetres per ten metres.
constexpr int kSteps = Spline::kSubSteps;

// The last measurement's number, over all splines (the engine runs on one thread).
uint64_t lastRevision = 0;

void checkSpline(const Spline& s, std::vector<std::string>& problems) {
    const auto& points = s.controlPoints();
    if (points.size() < 2)
        problems.push_back(
            cat("a spline needs at least 2 control points, this one has ", points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        if (points[i].name.empty())
            problems.push_back(cat("controlPoints[", i, "] has no name"));
        if (i > 0 && points[i].position == points[i - 1].position)
            problems.push_back(cat("controlPoints[", i, "] lies on controlPoints[", i - 1,
                                   "]; a follower would pass both as one"));
        for (size_t j = 0; j < i; ++j) {
            if (!points[i].name.empty() && points[j].name == points[i].name) {
                problems.push_back(cat("controlPoints[", i, "] repeats the name \"", points[i].name,
                                       "\" of controlPoints[", j, "]"));
                break;
            }
        }
    }
}

}  // namespace

CB_REGISTER_RECORD(SplineControlPoint, b) {
    b.field("name", &SplineControlPoint::name);
    b.field("position", &SplineControlPoint::position);
}

CB_REGISTER_COMPONENT(Spline, b) {
    Spline::registerType(b);
}

void Spline::registerType(TypeBuilder<Spline>& b) {
    b.field("controlPoints", &Spline::controlPoints_);
    b.field("smooth", &Spline::smooth_);
    b.field("closed", &Spline::closed_);
    b.check(&checkSpline);
}

namespace {
std::array<uint64_t, 2> refBits(Spline* s) {
    const Ref<Spline> ref(s);
    static_assert(sizeof ref == sizeof(std::array<uint64_t, 2>));
    return std::bit_cast<std::array<uint64_t, 2>>(ref);
}
}  // namespace

Spline::Spline() : key_(std::make_shared<Key>()) {
    key_->spline = this;
    key_->ref = refBits(this);
}

Spline::~Spline() {
    key_->revision = 0;
}

void Spline::setControlPoints(std::vector<SplineControlPoint> points) {
    controlPoints_ = std::move(points);
    connections_.clear();
    unbuild();
}

void Spline::setSmooth(bool smooth) {
    smooth_ = smooth;
    unbuild();
}

void Spline::setClosed(bool closed) {
    closed_ = closed;
    unbuild();
}

void Spline::rebuild() {
    unbuild();
    ensureBuilt();
}

void Spline::unbuild() {
    built_ = false;
    // What was kept against the old measurement no longer holds, even before the next.
    revision_ = ++lastRevision;
    key_->revision = revision_;
}

void Spline::onCreate() {
    ensureBuilt();
}

int Spline::findControlPoint(std::string_view name) const {
    for (size_t i = 0; i < controlPoints_.size(); ++i) {
        if (controlPoints_[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

const SplineControlPoint* Spline::controlPoint(int index) const {
    if (index < 0 || index >= controlPointCount())
        return nullptr;
    return &controlPoints_[static_cast<size_t>(index)];
}

float Spline::missingPoint(int index) const {
    logError("Spline \"", object().path(), "\": no control point ", index);
    return 0;
}

int Spline::controlPointAfter(float distance) const {
    ensureBuilt();
    const auto it = std::upper_bound(pointArc_.begin(), pointArc_.end(), distance);
    return it == pointArc_.end() ? -1 : static_cast<int>(it - pointArc_.begin());
}

int Spline::controlPointBefore(float distance) const {
    ensureBuilt();
    const auto it = std::lower_bound(pointArc_.begin(), pointArc_.end(), distance);
    return it == pointArc_.begin() ? -1 : static_cast<int>(it - pointArc_.begin()) - 1;
}

int Spline::searchPointAfter(float distance, int& hint) const {
    const int n = static_cast<int>(pointArc_.size());
    const auto at = [&](int i) { return pointArc_[static_cast<size_t>(i)]; };
    if (hint == n && n > 0 && !(at(n - 1) > distance))
        return -1;
    const int found = controlPointAfter(distance);
    hint = found < 0 ? n : found;
    return found;
}

int Spline::controlPointBefore(float distance, int& hint) const {
    ensureBuilt();
    const int n = static_cast<int>(pointArc_.size());
    // The last point short of `distance`: the hint when it lies short and the one after
    // it does not (or it is the last).
    const auto at = [&](int i) { return pointArc_[static_cast<size_t>(i)]; };
    if (hint >= 0 && hint < n && at(hint) < distance &&
        (hint == n - 1 || !(at(hint + 1) < distance)))
        return hint;
    const int found = controlPointBefore(distance);
    hint = found;
    return found;
}

float Spline::normalizeOutside(float distance) const {
    if (std::isnan(distance) || length_ <= 0)
        return 0;
    if (!closed_)
        return std::clamp(distance, 0.0f, length_);
    if (std::isinf(distance))
        return 0;
    float d = std::fmod(distance, length_);
    if (d < 0)
        d += length_;
    return d >= length_ ? 0 : d;  // -tiny + length rounds up to length
}

Vec3 Spline::positionAt(float distance) const {
    Vec3 p, t;
    sample(distance, p, t);
    return p;
}

Vec3 Spline::tangentAt(float distance) const {
    Vec3 p, t;
    sample(distance, p, t);
    return t;
}

void Spline::sample(float distance, Vec3& position, Vec3& tangent) const {
    SampleHint hint;
    sample(distance, position, tangent, hint);
}

void Spline::sampleMeasured(float distance, Vec3& position, Vec3& tangent, SampleHint& hint) const {
    const Transform& tf = object().transform();
    if (controlPoints_.empty()) {
        position = tf.position();
        tangent = tf.forward();
        return;
    }
    Vec3 local, direction;
    sampleLocal(normalizeMeasured(distance), local, direction, hint);
    Vec3 dir;
    // A plain pose is an identity world pose; the world pose may still be the identity
    // with poses that are not plain in their bits (a -0, say).
    if (plainPose() || tf.isIdentity()) {
        // World is local: the same sums as below without the transform's terms.
        position = local;
        dir = (local + direction) - local;
    } else {
        position = tf.transformPoint(local);
        // Through the full transform, so scale bends the direction as it bends the curve.
        dir = tf.transformPoint(local + direction) - position;
    }
    if (hint.haveTangent && sameBits(dir, hint.direction)) {
        tangent = hint.tangent;
        return;
    }
    tangent = normalized(dir);
    if (tangent == Vec3{}) {
        tangent = tf.forward();
        hint.haveTangent = false;  // that one depends on the transform
        return;
    }
    hint.haveTangent = true;
    hint.direction = dir;
    hint.tangent = tangent;
}

SplineConnection* Spline::connectionAt(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= connections_.size())
        return nullptr;
    return connections_[static_cast<size_t>(index)].get();
}

void Spline::attachConnection(int index, SplineConnection* connection) {
    if (index < 0 || index >= controlPointCount())
        return;
    if (connections_.size() != controlPoints_.size())
        connections_.resize(controlPoints_.size());
    auto& slot = connections_[static_cast<size_t>(index)];
    if (slot && slot.get() != connection) {
        logError("Spline \"", object().path(), "\": control point \"",
                 controlPoints_[static_cast<size_t>(index)].name,
                 "\" already belongs to the connection on \"", slot->object().path(),
                 "\"; the one on \"", connection->object().path(), "\" is left out");
        return;
    }
    slot = connection;
}

void Spline::detachConnection(int index, const SplineConnection* connection) {
    if (index < 0 || static_cast<size_t>(index) >= connections_.size())
        return;
    auto& slot = connections_[static_cast<size_t>(index)];
    if (slot.get() == connection)
        slot = nullptr;
}

// --- curve ---

const Vec3& Spline::point(int index) const {
    const int n = controlPointCount();
    if (closed_)
        index = ((index % n) + n) % n;
    else
        index = std::clamp(index, 0, n - 1);
    return controlPoints_[static_cast<size_t>(index)].position;
}

void Spline::neighbours(int seg, Vec3& before, Vec3& after) const {
    const int n = controlPointCount();
    const Vec3& p1 = point(seg);
    const Vec3& p2 = point(seg + 1);
    // An open end gets a phantom neighbour continuing the last three points' curve (or
    // the straight line through two), so end segments bend like the ones inside.
    if (!closed_ && seg == 0)
        before = n >= 3 ? p1 * 3.0f - p2 * 3.0f + point(2) : p1 * 2.0f - p2;
    else
        before = point(seg - 1);
    if (!closed_ && seg + 1 >= n - 1)
        after = n >= 3 ? p2 * 3.0f - p1 * 3.0f + point(seg - 1) : p2 * 2.0f - p1;
    else
        after = point(seg + 2);
}

Vec3 Spline::curvePoint(int seg, float t) const {
    const Vec3* k = &coefficients_[static_cast<size_t>(seg) * 4];
    return ((k[0] * t + k[1]) * t + k[2]) * t + k[3];
}

Vec3 Spline::curveDerivative(int seg, float t) const {
    const Vec3* k = &coefficients_[static_cast<size_t>(seg) * 4];
    return (k[0] * (3.0f * t) + k[1] * 2.0f) * t + k[2];
}

void Spline::fitSegments() const {
    const int segs = segmentCount();
    coefficients_.assign(static_cast<size_t>(segs) * 4, Vec3{});
    for (int seg = 0; seg < segs; ++seg) {
        Vec3* k = &coefficients_[static_cast<size_t>(seg) * 4];
        const Vec3& p1 = point(seg);
        const Vec3& p2 = point(seg + 1);
        if (!smooth_) {
            k[2] = p2 - p1;
            k[3] = p1;
            continue;
        }
        // Catmull-Rom through p1 and p2, as a cubic in t.
        Vec3 p0, p3;
        neighbours(seg, p0, p3);
        k[0] = 0.5f * (3.0f * p1 - p0 - 3.0f * p2 + p3);
        k[1] = 0.5f * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3);
        k[2] = 0.5f * (p2 - p0);
        k[3] = p1;
    }
}

void Spline::build() const {
    built_ = true;
    builtClosed_ = closed_;
    builtSmooth_ = smooth_;
    revision_ = ++lastRevision;
    const Transform& tf = object().transform();
    Key& key = *key_;
    key.revision = revision_;
    key.pose = &tf;
    key.clock = &object().world().clock();
    key.pointBytes = pointBytes();
    key.closed = closed_;
    key.smooth = smooth_;
    arc_.clear();
    coefficients_.clear();
    slopes_.clear();
    directions_.clear();
    lanes_.clear();
    pointArc_.assign(controlPoints_.size(), 0.0f);
    length_ = 0;
    const int segs = segmentCount();
    if (segs == 0)
        return;
    fitSegments();
    if (!smooth_) {
        slopes_.resize(static_cast<size_t>(segs));
        directions_.resize(static_cast<size_t>(segs));
        lanes_.resize(static_cast<size_t>(segs));
        for (int seg = 0; seg < segs; ++seg) {
            const size_t k = static_cast<size_t>(seg);
            const Vec3& chord = coefficients_[k * 4 + 2];
            const Vec3 slope = chord + Vec3{};
            slopes_[k] = slope;
            // As sampleLocal does for the cubic: the chord itself where the slope vanishes.
            directions_[k] =
                normalized(dot(slope, slope) < 1e-12f ? point(seg + 1) - point(seg) : slope);
            const auto fill = [](float(&to)[4], Vec3 v) {
                to[0] = v.x;
                to[1] = v.y;
                to[2] = v.z;
                to[3] = 0;
            };
            fill(lanes_[k].slope, slope);
            fill(lanes_[k].start, coefficients_[k * 4 + 3]);
            fill(lanes_[k].direction, directions_[k]);
        }
    }
    arc_.reserve(static_cast<size_t>(segs * kSteps + 1));
    arc_.push_back(0);
    double total = 0;
    Vec3 prev = tf.transformPoint(curvePoint(0, 0));
    for (int s = 0; s < segs; ++s) {
        if (s < controlPointCount())
            pointArc_[static_cast<size_t>(s)] = static_cast<float>(total);
        for (int k = 1; k <= kSteps; ++k) {
            const Vec3 p = tf.transformPoint(curvePoint(s, static_cast<float>(k) / kSteps));
            const float d = distance(prev, p);
            total += std::isfinite(d) ? d : 0.0;
            prev = p;
            arc_.push_back(static_cast<float>(total));
        }
    }
    if (!closed_)
        pointArc_.back() = static_cast<float>(total);
    length_ = static_cast<float>(total);
}

void Spline::sampleLocal(float distance, Vec3& position, Vec3& direction, SampleHint& hint) const {
    const int segs = segmentCount();
    if (segs == 0) {
        position = controlPoints_.front().position;
        direction = normalized(Vec3::forward());
        return;
    }
    // The sub-step holding `distance`, then linear in the parameter within it: entries lo
    // and hi = lo + 1 of the table with arc_[lo] <= distance < arc_[hi], hi the first entry
    // beyond `distance` (the table ascends). A follower moves a little per frame, so the
    // hint's stretch mostly holds it still; near it the stretch is found by stepping,
    // elsewhere by a binary search.
    const size_t n = arc_.size();
    int seg;
    float t;
    const size_t kept = static_cast<size_t>(hint.stretch);
    if (hint.revision == revision_ && arc_[kept] <= distance && distance < arc_[kept + 1]) {
        // Stretches have length there, so span > 0.
        const float span = arc_[kept + 1] - arc_[kept];
        const float frac = std::clamp((distance - arc_[kept]) / span, 0.0f, 1.0f);
        seg = hint.segment;
        t = std::clamp((hint.subStep + frac) / kSteps, 0.0f, 1.0f);
    } else {
        size_t hi = n;  // not found yet
        if (hint.stretch >= 0 && kept < n && arc_[kept] <= distance) {
            // Entries up to the hint are all <= distance.
            for (size_t i = kept + 1; i < n && i <= kept + 4; ++i) {
                if (arc_[i] > distance) {
                    hi = i;
                    break;
                }
            }
        }
        if (hi == n)
            hi = static_cast<size_t>(std::upper_bound(arc_.begin(), arc_.end(), distance) -
                                     arc_.begin());
        hi = std::clamp<size_t>(hi, 1, n - 1);
        const size_t lo = hi - 1;
        const float span = arc_[hi] - arc_[lo];
        const float frac = span > 0 ? std::clamp((distance - arc_[lo]) / span, 0.0f, 1.0f) : 0.0f;
        seg = std::min(static_cast<int>(lo / kSteps), segs - 1);
        const float subStep = static_cast<float>(lo % kSteps);
        t = std::clamp((subStep + frac) / kSteps, 0.0f, 1.0f);
        hint.stretch = static_cast<int>(lo);
        hint.revision = revision_;
        hint.segment = seg;
        hint.subStep = subStep;
    }
    if (!slopes_.empty()) {  // measured straight (the table, not the flag, says so)
        const size_t k = static_cast<size_t>(seg);
        position = slopes_[k] * t + coefficients_[k * 4 + 3];
        direction = directions_[k];
        return;
    }
    position = curvePoint(seg, t);
    Vec3 derivative = curveDerivative(seg, t);
    if (dot(derivative, derivative) < 1e-12f)  // a cusp or doubled point: the chord instead
        derivative = point(seg + 1) - point(seg);
    direction = normalized(derivative);
}

}  // namespace cb
