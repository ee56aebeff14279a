#include "platform/spline/spline_follower.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/world.h"
#include "platform/spline/spline.h"
#include "platform/spline/spline_connection.h"

namespace cb {

namespace {

// Events one step may raise before it gives up: bounds the work of a step that is far
// too long for its spline, or of connections that hand the follower round in a ring.
constexpr int kMaxEventsPerStep = 64;
// A follow lands on a point through float positions; a point this close to where the
// follower arrived is the one it arrived on.
constexpr float kArrivalSlack = 1e-3f;

void checkFollower(const SplineFollower& f, std::vector<std::string>& problems) {
    if (!std::isfinite(f.speed()))
        problems.push_back("speed must be a finite number");
    if (!std::isfinite(f.position()))
        problems.push_back("position must be a finite number");
}

}  // namespace

CB_REGISTER_COMPONENT(SplineFollower, b) {
    SplineFollower::registerType(b);
}

void SplineFollower::registerType(TypeBuilder<SplineFollower>& b) {
    b.field("spline", &SplineFollower::splineRef_);
    b.field("position", &SplineFollower::position_);
    b.field("speed", &SplineFollower::speed_);
    b.field("dampingDirection", &SplineFollower::dampingDirection_);
    b.field("playOnStart", &SplineFollower::playOnStart_);
    b.op("play", &SplineFollower::play);
    b.op("pause", &SplineFollower::pause);
    b.op("apply", &SplineFollower::apply);
    b.check(&checkFollower);
}

// --- event ---

ControlPointReached::ControlPointReached(SplineFollower& follower, Spline& spline, int index,
                                         float position, float remaining)
    : follower_(follower),
      spline_(&spline),
      connection_(spline.connectionAt(index)),
      index_(index),
      position_(position),
      remaining_(remaining) {}

float ControlPointReached::relativePosition() const {
    const float len = spline_->length();
    return len > 0 ? position_ / len : 0.0f;
}

const SplineControlPoint& ControlPointReached::controlPoint() const {
    const SplineControlPoint* point = spline_->controlPoint(index_);
    if (!point)
        throw std::out_of_range(cat("control point ", index_, " of the spline on \"",
                                    spline_->object().path(), "\" is gone"));
    return *point;
}

int ControlPointReached::joinedCount() const {
    SplineConnection* c = connection_.get();
    return c ? c->joinedCount(*spline_, index_) : 0;
}

bool ControlPointReached::follow(int k) {
    Spline* s = nullptr;
    int index = -1;
    SplineConnection* c = connection_.get();
    if (!c || !c->joined(*spline_, index_, k, s, index)) {
        logError("SplineFollower on \"", follower_.object().path(), "\": control point \"",
                 controlPoint().name, "\" has no joined point ", k, " (it has ", joinedCount(),
                 ")");
        return false;
    }
    return follow(*s, index);
}

bool ControlPointReached::follow(Spline& spline, int index) {
    if (!spline.valid() || !spline.controlPoint(index)) {
        logError("SplineFollower on \"", follower_.object().path(), "\": cannot follow onto point ",
                 index, " of the spline on \"", spline.object().path(), "\"");
        return false;
    }
    follower_.switchTo(spline, index);
    spline_ = &spline;
    index_ = index;
    position_ = follower_.position();
    followed_ = true;
    return true;
}

// --- follower ---

Spline* SplineFollower::spline() const {
    return splineRef_.get();
}

void SplineFollower::setSpline(Spline* spline) {
    if (spline == splineRef_.get() && spline == bound_.get())
        return;
    splineRef_ = spline;
    if (bound_.get() != spline) {
        setBound(nullptr);
        initialized_ = false;
        arrivedAt_ = -1;
    }
}

void SplineFollower::setPosition(float position) {
    if (std::isnan(position)) {
        logError("SplineFollower on \"", object().path(), "\": position NaN refused");
        return;
    }
    Spline* s = bound_.get();
    position_ = s ? s->normalizeDistance(position) : position;
    arrivedAt_ = -1;
}

float SplineFollower::relativePosition() const {
    Spline* s = bound_.get();
    if (!s || s->length() <= 0)
        return 0;
    return position_ / s->length();
}

void SplineFollower::setRelativePosition(float relative) {
    // A spline set but not bound yet counts too: it is the one the follower will bind to.
    Spline* s = bound_ ? bound_.get() : splineRef_.get();
    if (!s || !s->valid()) {
        logWarning("SplineFollower on \"", object().path(),
                   "\": relative position set while not on a spline; ignored");
        return;
    }
    if (std::isnan(relative)) {
        logError("SplineFollower on \"", object().path(), "\": relative position NaN refused");
        return;
    }
    const int keep = arrivedAt_;
    setPosition(s->normalizeDistance(relative * s->length()));
    // Writing back the point a follow just landed on keeps it the arrival point.
    if (keep >= 0 && std::fabs(s->controlPointPosition(keep) - position_) < kArrivalSlack)
        arrivedAt_ = keep;
}

void SplineFollower::setSpeed(float speed) {
    if (!std::isfinite(speed)) {
        logError("SplineFollower on \"", object().path(), "\": speed ", speed, " refused");
        return;
    }
    speed_ = speed;
}

void SplineFollower::setDampingDirection(float seconds) {
    if (std::isnan(seconds)) {
        logError("SplineFollower on \"", object().path(), "\": damping NaN refused");
        return;
    }
    dampingDirection_ = seconds;
}

void SplineFollower::play() {
    playing_ = true;
    playSet_ = true;
}

void SplineFollower::pause() {
    playing_ = false;
    playSet_ = true;
    dropGlide();
}

bool SplineFollower::atEnd() const {
    Spline* s = bound_.get();
    if (!s || s->closed())
        return false;
    return position_ <= 0 || position_ >= s->length();
}

namespace {
// A reference's bits: the same bits are the same reference (the same object, by its id).
using RefBits = std::array<uint64_t, 2>;
static_assert(std::has_unique_object_representations_v<Ref<Spline>> &&
              sizeof(Ref<Spline>) == sizeof(RefBits));
bool sameRef(const Ref<Spline>& r, const RefBits& bits) {
    uint64_t w[2];
    std::memcpy(w, &r, sizeof w);
    return ((w[0] ^ bits[0]) | (w[1] ^ bits[1])) == 0;
}
}  // namespace

inline Quat SplineFollower::facing(Vec3 tangent) {
    // Bits, not values: -0 and +0 give different quaternions.
    if (haveGoal_ && sameBits(tangent, goalTangent_))
        return goal_;
    goal_ = Quat::facing(tangent);
    goalTangent_ = tangent;
    haveGoal_ = true;
    return goal_;
}

inline void SplineFollower::put(Vec3 p, Vec3 tangent, float dt, bool snap, bool still) {
    if (snap || dampingDirection_ <= 0)
        write(p, facing(tangent), still);
    else
        turn(p, tangent, dt, still);
}

inline void SplineFollower::write(Vec3 p, Quat q, bool still) {
    Transform& tf = object().transform();
    // A root given the local pose it has already would stay as it is: the same position,
    // and the rotation this follower wrote last, still stored as it came out then.
    if (still && wrote_ && !object().parent() && sameBits(tf.localPosition(), p) &&
        sameBits(q, written_) && sameBits(tf.localRotation(), stored_))
        return;
    tf.setPositionAndRotation(p, q);
    wrote_ = still;  // noted only while standing: a moving follower pays nothing for it
    if (still) {
        written_ = q;
        stored_ = tf.localRotation();
    }
}

inline Spline* SplineFollower::bind() {
    Spline* s = splineRef_.get();
    // The same as bound_.get() == s, without a second look-up: ids of live objects differ.
    if (playSet_ && s && s->id() == boundId_ && s->valid())
        return s;
    return bindAgain(s);
}

Spline* SplineFollower::bindAgain(Spline* s) {
    if (!playSet_) {
        playing_ = playOnStart_;
        playSet_ = true;
    }
    if (!s || !s->valid()) {
        if (bound_.get() || initialized_) {
            setBound(nullptr);
            initialized_ = false;
        }
        return nullptr;
    }
    if (s->id() == boundId_)
        return s;
    setBound(s);
    initialized_ = true;
    arrivedAt_ = -1;
    position_ = s->normalizeDistance(std::isfinite(position_) ? position_ : 0.0f);
    place(*s, 0, true);
    return s;
}

void SplineFollower::apply() {
    if (glide_.key)
        syncHint();  // the glide goes on afterwards, from its own sub-step
    if (Spline* s = bind())
        place(*s, 0, true);
}

void SplineFollower::onUpdate() {
    // Without a glide (a smooth spline, say) straight to the full frame.
    if (glide_.key)
        glide();
    else
        update();
}

void SplineFollower::fullFrame() {
    leaveGlide();
    update();
}

void SplineFollower::syncHint() {
    // The glide's sub-step is the one the hint would have found.
    const Glide& g = glide_;
    Spline::SampleHint& h = sampleHint_;
    h.stretch = static_cast<int>(g.stretch);
    h.revision = g.revision;
    h.segment = static_cast<int>(g.first / Spline::kSubSteps);
    h.subStep = g.subStep;
}

void SplineFollower::leaveGlide() {
    syncHint();
    glide_.key = nullptr;  // glideKey_ stays: mostly the same spline's again next time
}

inline bool SplineFollower::glideOn(float to) {
    // As sampleNearMeasured() steps, kept within the glide's segment (sub-steps first to
    // first + kSubSteps - 1 of the table, so the one after the next is in the table too).
    Glide& g = glide_;
    const float* arc = g.key->spline->arc_.data();  // as measured: the revision holds
    uint32_t lo = g.stretch;
    if (to >= g.b) {
        if (lo + 1 >= g.first + Spline::kSubSteps || !(to < arc[lo + 2]))
            return false;
        ++lo;
    } else {  // to < a
        if (lo <= g.first || !(arc[lo - 1] <= to))
            return false;
        --lo;
    }
    g.stretch = lo;
    g.a = arc[lo];
    g.b = arc[lo + 1];
    g.subStep = static_cast<float>(lo - g.first);
    return true;
}

inline void SplineFollower::glide() {
    Glide& g = glide_;
    // The spline it was taken from, still there and measured as then (an edit moves the
    // number on, and numbers are never shared), still the one set: the same reference,
    // bit for bit; its point count and flags as measured. Then ensureBuilt() would not
    // measure it again, and the tables and the flags the step and the sample read are
    // the same.
    const Spline::Key& k = *g.key;
    if (k.revision != g.revision || !sameRef(splineRef_, k.ref))
        return fullFrame();
    const Spline& s = *k.spline;
    if (s.pointBytes() != k.pointBytes || s.closed_ != k.closed || s.smooth_ != k.smooth)
        return fullFrame();
    // World is local: the pose found the identity, as the number its object's pose (near a
    // root) had then says. Anything else is looked at apart, so that this path calls
    // nothing but the write.
    Transform::NearRootPose at;
    if (!k.pose->readNearRoot(Vec3{}, at) || at.version != k.identityVersion)
        return glideChecked();
    glideOnward();
}

void SplineFollower::glideChecked() {
    const Spline::Key& k = *glide_.key;
    if (!k.pose->isIdentity())
        return fullFrame();
    // The next frames need not look again while this number stays.
    Transform::NearRootPose at;
    if (k.pose->readNearRoot(Vec3{}, at))
        k.identityVersion = at.version;
    glideOnward();
}

inline void SplineFollower::glideOnward() {
    Glide& g = glide_;
    const float dt = g.key->clock->deltaTime();  // the follower's world's (see keepGlide)
    const float delta = speed_ * dt;
    // quickStep(): |delta| in the sense Ahead was taken for, here inside Ahead's stretch,
    // and the next point beyond the move (an infinite move is never short of it).
    const float remaining = delta * g.sign;
    const float here = position_;
    if (!(remaining > 0) || !(g.lo <= here && here < g.hi) ||
        !((g.target - here) * g.sign > remaining))
        return fullFrame();
    const float to = here + delta;
    if (to == here)
        return fullFrame();  // a standing follower's write may be skipped: the full frame sees to it
    // sampleNearMeasured(): the sub-step holding `to`, or the one next to it in the segment.
    if (!(g.a <= to && to < g.b) && !glideOn(to))
        return fullFrame();
    // Its clamps change nothing here: a <= to < b gives 0 <= frac <= 1, and with a whole
    // sub-step below 24 the parameter lies in [0, 1]. Four lanes, the last one zero, so
    // that the three sums go side by side: the same operations in the same order as for
    // each coordinate alone.
    const float frac = (to - g.a) / (g.b - g.a);
    const float t = (g.subStep + frac) / Spline::kSubSteps;
    const Spline::SegmentLanes& lanes = *g.lanes;
#if defined(__SSE2__)
    const __m128 local = _mm_add_ps(_mm_mul_ps(_mm_load_ps(lanes.slope), _mm_set1_ps(t)),
                                    _mm_load_ps(lanes.start));
    const __m128 dir = _mm_sub_ps(_mm_add_ps(local, _mm_load_ps(lanes.direction)), local);
    const __m128i same = _mm_cmpeq_epi32(_mm_castps_si128(dir),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(g.dir)));
    const Vec3 p{_mm_cvtss_f32(local), _mm_cvtss_f32(_mm_shuffle_ps(local, local, 1)),
                 _mm_cvtss_f32(_mm_movehl_ps(local, local))};
    if (_mm_movemask_epi8(same) != 0xFFFF)
        return glideTurn(p, to, dt);
#else
    float local[4];
    uint32_t differ = 0;
    for (int i = 0; i < 4; ++i) {
        local[i] = lanes.slope[i] * t + lanes.start[i];
        const float dir = (local[i] + lanes.direction[i]) - local[i];
        differ |= std::bit_cast<uint32_t>(dir) ^ g.dir[i];
    }
    const Vec3 p{local[0], local[1], local[2]};
    if (differ != 0)
        return glideTurn(p, to, dt);
#endif
    glideWrite(p, to, dt);
}

inline void SplineFollower::glideWrite(Vec3 p, float to, float dt) {
    // put(), moving: the facing of the glide's tangent is its rotation.
    position_ = to;
    if (dampingDirection_ <= 0) {
        wrote_ = false;
        object().transform().setPositionAndRotation(p, glide_.rotation);  // write()
    } else {
        turn(p, glideTangent_, dt, false);
    }
}

void SplineFollower::glideTurn(Vec3 p, float to, float dt) {
    // The sample's direction came out in other bits: as sample() then goes on, with the
    // hint, and then the facing of its tangent as put() takes it.
    Glide& g = glide_;
    Spline::SampleHint& h = sampleHint_;
    const float* d = g.lanes->direction;
    const Vec3 dir{(p.x + d[0]) - p.x, (p.y + d[1]) - p.y, (p.z + d[2]) - p.z};
    Vec3 tangent = h.tangent;
    if (!h.haveTangent || !sameBits(dir, h.direction)) {
        tangent = normalized(dir);
        if (tangent == Vec3{})
            return fullFrame();  // which takes the object's forward instead
        h.haveTangent = true;
        h.direction = dir;
        h.tangent = tangent;
    }
    g.dir[0] = std::bit_cast<uint32_t>(dir.x);
    g.dir[1] = std::bit_cast<uint32_t>(dir.y);
    g.dir[2] = std::bit_cast<uint32_t>(dir.z);
    glideTangent_ = tangent;
    g.rotation = facing(tangent);
    glideWrite(p, to, dt);
}

void SplineFollower::update() {
    // No glide from here on (onUpdate left it) until keepGlide takes one.
    Spline* s = bind();
    if (!s || !playing_)
        return;
    s->ensureBuilt();  // measured from here on, up to the listeners
    const float dt = object().world().clock().deltaTime();
    const float delta = speed_ * dt;
    const float before = position_;
    if (delta != 0 && std::isfinite(delta) && !quickStep(*s, delta) && step(s, delta)) {
        s = bound_.get();  // a listener may have moved it on, or away
        if (!s)
            return;
        s->ensureBuilt();  // or changed it
    }
    // place(), with its common case in line.
    Vec3 p, tangent;
    // (A smooth spline has no near sample: no call for it.)
    if (s->slopes_.empty() || !s->sampleNearMeasured(position_, p, tangent, sampleHint_)) {
        // Apart, so that p and tangent need no place in memory on the way above.
        Vec3 sampled, sampledTangent;
        s->sampleMeasured(position_, sampled, sampledTangent, sampleHint_);
        p = sampled;
        tangent = sampledTangent;
    }
    const bool still = sameBits(position_, before);
    put(p, tangent, dt, false, still);
    if (!still && !s->slopes_.empty())
        keepGlide(*s, delta > 0);
}

void SplineFollower::keepGlide(const Spline& s, bool forward) {
    Glide& g = glide_;
    const Spline::SampleHint& h = sampleHint_;
    const Spline::Key& key = *s.key_;
    g.key = nullptr;  // (none in a full frame; the hint is the newer one)
    // Taken from a frame that moved and sampled a straight segment of the spline as
    // measured now, in world coordinates that are the local ones, and faced the sample.
    if (!playing_ || arrivedAt_ >= 0 || s.slopes_.empty() || !s.built_ ||
        s.closed_ != s.builtClosed_ || s.smooth_ != s.builtSmooth_ ||
        s.pointArc_.size() != s.controlPoints_.size() || h.revision != s.revision_ ||
        key.revision != s.revision_ || key.pointBytes != s.pointBytes() || !h.haveTangent ||
        h.stretch < 0 || !haveGoal_ || !sameBits(goalTangent_, h.tangent))
        return;
    // Ahead as the next quick step takes it (a frame that passed a point did not).
    const bool wrapped = s.closed_ && !forward && position_ <= 0;
    if (!takeAhead(s, wrapped ? s.length_ : position_, forward))
        return;
    // The spline's pose and its clock, the follower's: what the key gives a glide frame.
    const Transform& pose = s.object().transform();
    if (splineRef_.get() != &s || !pose.isIdentity() || key.pose != &pose ||
        key.clock != &object().world().clock())
        return;
    if (Transform::NearRootPose at; pose.readNearRoot(Vec3{}, at))
        key.identityVersion = at.version;
    const size_t stretch = static_cast<size_t>(h.stretch);
    const size_t k = static_cast<size_t>(h.segment);
    // (The sub-steps' indices are kept in 32 bits.)
    if (stretch + 1 >= s.arc_.size() || stretch / Spline::kSubSteps != k ||
        k >= s.lanes_.size() || stretch + Spline::kSubSteps >= UINT32_MAX ||
        !(s.arc_[stretch] <= position_ && position_ < s.arc_[stretch + 1]))
        return;
    // Where Ahead holds, as from <= here < to: backwards it holds for from < here <= to,
    // and on a closed spline only above 0, where here is the position.
    constexpr float inf = std::numeric_limits<float>::infinity();
    float lo = ahead_.from, hi = ahead_.to;
    if (!ahead_.forward) {
        lo = std::nextafter(lo, inf);
        hi = std::nextafter(hi, inf);
        if (s.closed_)
            lo = std::max(lo, std::nextafter(0.0f, inf));
    }
    if (!(lo <= position_ && position_ < hi))
        return;
    if (glideKey_ != s.key_)
        glideKey_ = s.key_;  // the same one mostly: no count to move on
    g.revision = s.revision_;
    g.sign = ahead_.forward ? 1.0f : -1.0f;
    g.lo = lo;
    g.hi = hi;
    g.target = ahead_.target;
    g.a = s.arc_[stretch];
    g.b = s.arc_[stretch + 1];
    g.dir[0] = std::bit_cast<uint32_t>(h.direction.x);
    g.dir[1] = std::bit_cast<uint32_t>(h.direction.y);
    g.dir[2] = std::bit_cast<uint32_t>(h.direction.z);
    g.dir[3] = 0;
    g.rotation = goal_;
    g.lanes = &s.lanes_[k];
    g.stretch = static_cast<uint32_t>(stretch);
    g.first = static_cast<uint32_t>(k * Spline::kSubSteps);
    g.subStep = static_cast<float>(stretch - k * Spline::kSubSteps);  // as the hint has it
    glideTangent_ = h.tangent;
    g.key = glideKey_.get();
}

void SplineFollower::measureAhead(const Spline& s, float here, bool forward) {
    // As controlPointAfter and controlPointBefore find the next point, with the stretch of
    // positions that give the same answer.
    const std::vector<float>& arc = s.pointArc_;
    constexpr float inf = std::numeric_limits<float>::infinity();
    ahead_.revision = s.revision_;
    ahead_.forward = forward;
    ahead_.closed = s.closed_;
    if (forward) {
        const auto it = std::upper_bound(arc.begin(), arc.end(), here);
        ahead_.from = it == arc.begin() ? -inf : *(it - 1);
        ahead_.to = it == arc.end() ? inf : *it;
        ahead_.target = it != arc.end() ? *it : s.closed_ ? s.length_ : inf;
    } else {
        const auto it = std::lower_bound(arc.begin(), arc.end(), here);
        ahead_.from = it == arc.begin() ? -inf : *(it - 1);
        ahead_.to = it == arc.end() ? inf : *it;
        ahead_.target = ahead_.from;
    }
}

inline bool SplineFollower::takeAhead(const Spline& s, float here, bool forward) {
    const auto inside = [&] {
        return forward ? ahead_.from <= here && here < ahead_.to
                       : ahead_.from < here && here <= ahead_.to;
    };
    if (ahead_.revision != s.revision_ || ahead_.forward != forward || ahead_.closed != s.closed_ ||
        !inside()) {
        measureAhead(s, here, forward);
        return inside();
    }
    return true;
}

inline bool SplineFollower::quickStep(Spline& s, float distance) {
    if (arrivedAt_ >= 0)
        return false;  // the point arrived on needs its slack
    const bool forward = distance > 0;
    const float len = s.length_;  // measured: update() saw to it
    const bool closed = s.closed_;
    const float here = (closed && !forward && position_ <= 0) ? len : position_;
    if (!takeAhead(s, here, forward))
        return false;  // NaN, say
    // From here on as step() goes when the next point lies beyond the move.
    const float remaining = std::fabs(distance);
    const float gap = forward ? ahead_.target - here : here - ahead_.target;
    if (!(gap > remaining))
        return false;
    const float to = here + (forward ? remaining : -remaining);
    // As normalizeDistance() and the clamp give, the spline measured already.
    if (!closed)
        position_ = std::clamp(to, 0.0f, len);
    else
        position_ = to >= 0 && to < len ? to : s.normalizeOutside(to);
    return true;
}

bool SplineFollower::step(Spline* s, float distance) {
    const bool forward = distance > 0;
    float remaining = std::fabs(distance);
    int events = 0;
    while (remaining > 0) {
        if (events > 0) {
            s = bound_.get();
            if (!s || !playing_)
                return true;  // unbound or paused by a listener: the rest of the way is dropped
        }
        const float len = s->length();
        // On a closed spline, backwards from point 0 means from the far end.
        const float here = (s->closed() && !forward && position_ <= 0) ? len : position_;
        // The next control point strictly ahead, and the distance to it.
        int next = -1;
        float gap = 0;
        if (forward) {
            next = s->controlPointAfter(here, pointHint_);
            // The point a follow landed on may read a hair ahead of the follower.
            if (next >= 0 && next == arrivedAt_ &&
                s->controlPointPosition(next) - here < kArrivalSlack)
                next = s->controlPointAfter(s->controlPointPosition(next));
            if (next >= 0) {
                gap = s->controlPointPosition(next) - here;
            } else if (s->closed()) {
                next = 0;  // point 0 again, at the far end
                gap = len - here;
            }
        } else {
            next = s->controlPointBefore(here, pointHint_);
            if (next >= 0 && next == arrivedAt_ &&
                here - s->controlPointPosition(next) < kArrivalSlack)
                next = s->controlPointBefore(s->controlPointPosition(next));
            if (next >= 0)
                gap = here - s->controlPointPosition(next);
        }
        if (next < 0 || gap > remaining) {
            float to = here + (forward ? remaining : -remaining);
            position_ = s->closed() ? s->normalizeDistance(to) : std::clamp(to, 0.0f, len);
            arrivedAt_ = -1;
            return events > 0;
        }
        remaining -= gap;
        position_ = s->controlPointPosition(next);
        arrivedAt_ = next;
        ControlPointReached event(*this, *s, next, position_, remaining);
        raise(event);
        if (++events >= kMaxEventsPerStep) {
            if (!loopWarned_) {
                loopWarned_ = true;
                logError("SplineFollower on \"", object().path(), "\": ", kMaxEventsPerStep,
                         " control points in one step; the rest of the step is dropped");
            }
            return true;
        }
    }
    return events > 0;
}

void SplineFollower::switchTo(Spline& spline, int index) {
    splineRef_ = &spline;
    setBound(&spline);
    initialized_ = true;
    position_ = spline.controlPointPosition(index);
    arrivedAt_ = index;
}

void SplineFollower::raise(ControlPointReached& event) {
    ++dispatchDepth_;
    const size_t count = listeners_.size();  // listeners added meanwhile wait for next time
    for (size_t i = 0; i < count; ++i) {
        Listener& l = listeners_[i];
        if (l.id == 0)
            continue;
        Component* owner = l.owner.get();
        if (!owner || owner->isDestroyed()) {
            l.id = 0;
            listenersDirty_ = true;
            continue;
        }
        world().guarded(*owner, "a control-point listener", [&] { l.fn(event); });
    }
    --dispatchDepth_;
    tidyListeners();
}

void SplineFollower::tidyListeners() {
    if (dispatchDepth_ > 0)
        return;
    if (listenersDirty_) {
        std::erase_if(listeners_, [](const Listener& l) { return l.id == 0; });
        listenersDirty_ = false;
    }
    if (!addedDuringDispatch_.empty()) {
        for (auto& l : addedDuringDispatch_) {
            if (l.id != 0)
                listeners_.push_back(std::move(l));
        }
        addedDuringDispatch_.clear();
    }
}

void SplineFollower::place(Spline& s, float dt, bool snap) {
    Vec3 p, tangent;
    if (!s.sampleNear(position_, p, tangent, sampleHint_))
        s.sample(position_, p, tangent, sampleHint_);
    put(p, tangent, dt, snap, false);
}

void SplineFollower::turn(Vec3 p, Vec3 tangent, float dt, bool still) {
    Transform& tf = object().transform();
    // A root moved to where it stands stays as it is.
    const auto move = [&] {
        if (!(still && !object().parent() && sameBits(tf.localPosition(), p)))
            tf.setPosition(p);
    };
    if (dt <= 0) {
        move();
        return;
    }
    // Read before the write: the world rotation does not depend on the local position,
    // and the pose then needs building only once.
    const Quat now = tf.rotation();
    const Quat goal = facing(tangent);
    // Within a twentieth of a degree the heading is reached (a straight road): set, no
    // slerp. Either sign of the quaternion is the same rotation.
    const float d = now.x * goal.x + now.y * goal.y + now.z * goal.z + now.w * goal.w;
    if (std::fabs(d) >= 1.0f - 1e-7f) {
        if (now == goal)
            move();
        else
            write(p, goal, still);
        return;
    }
    // The share of the turn, for the frame's time and the damping of the last turn: the
    // same frame after frame at a steady frame rate.
    if (!sameBits(dt, turnTime_) || !sameBits(dampingDirection_, turnDamping_)) {
        turnTime_ = dt;
        turnDamping_ = dampingDirection_;
        turnShare_ = 1.0f - std::exp(-dt / dampingDirection_);
    }
    const float t = turnShare_;
    write(p, slerp(now, goal, t), still);
}

SplineFollower::ListenerId SplineFollower::addControlPointListener(
    Component& owner, std::function<void(ControlPointReached&)> fn) {
    return addListener(owner, nullptr, std::move(fn));
}

SplineFollower::ListenerId SplineFollower::addListener(
    Component& owner, const void* key, std::function<void(ControlPointReached&)> fn) {
    if (key) {
        for (const auto* list : {&listeners_, &addedDuringDispatch_}) {
            for (const auto& l : *list) {
                if (l.id != 0 && l.key == key && l.owner.get() == &owner)
                    return l.id;
            }
        }
    }
    if (!fn) {
        logError("SplineFollower on \"", object().path(), "\": empty listener refused");
        return 0;
    }
    const ListenerId id = nextListenerId_++;
    // A listener added by a listener must not move the list being walked.
    auto& list = dispatchDepth_ > 0 ? addedDuringDispatch_ : listeners_;
    list.push_back({id, &owner, key, std::move(fn)});
    return id;
}

void SplineFollower::removeControlPointListener(ListenerId id) {
    if (id == 0)
        return;
    for (auto* list : {&listeners_, &addedDuringDispatch_}) {
        for (auto& l : *list) {
            if (l.id == id) {
                l.id = 0;
                listenersDirty_ = true;
            }
        }
    }
    tidyListeners();
}

int SplineFollower::listenerCount() const {
    int n = 0;
    for (const auto* list : {&listeners_, &addedDuringDispatch_}) {
        for (const auto& l : *list) {
            if (l.id != 0 && l.owner.get())
                ++n;
        }
    }
    return n;
}

}  // namespace cb
