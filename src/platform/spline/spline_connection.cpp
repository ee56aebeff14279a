/*
 * Turns a list of spline references and control point names into resolved spline and index pairs,
 * and registers the connection with each of those splines. attach() builds the resolved list from
 * points_ and detach() takes the registrations back; enabling, disabling and setPoints() all go
 * through these two. The queries read only the resolved list, so an entry number can differ from
 * the position in points_ once an entry was left out.
 */
#include "platform/spline/spline_connection.h"

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/spline/spline.h"

namespace cb {

namespace {

void checkConnection(const SplineConnection& c, std::vector<std::string>& problems) {
    const auto& points = c.points();
    if (points.size() < 2)
        problems.push_back(
            cat("a connection joins at least 2 control points, this one lists ", points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        const Spline* s = points[i].spline.get();
        if (!s) {
            problems.push_back(cat("points[", i, "] names no spline"));
            continue;
        }
        if (s->findControlPoint(points[i].controlPoint) < 0)
            problems.push_back(cat("points[", i, "]: the spline on \"", s->object().path(),
                                   "\" has no control point \"", points[i].controlPoint, "\""));
        // Only earlier entries are compared and the first match ends the search, so each repeat is
        // reported once: for A, B, A, A, entries 2 and 3 both name entry 0.
        for (size_t j = 0; j < i; ++j) {
            if (points[j].spline.get() == s && points[j].controlPoint == points[i].controlPoint) {
                problems.push_back(cat("points[", i, "] repeats points[", j, "]"));
                break;
            }
        }
    }
}

}  // namespace

CB_REGISTER_RECORD(SplineConnectionPoint, b) {
    b.field("spline", &SplineConnectionPoint::spline);
    b.field("controlPoint", &SplineConnectionPoint::controlPoint);
}

CB_REGISTER_COMPONENT(SplineConnection, b) {
    SplineConnection::registerType(b);
}

void SplineConnection::registerType(TypeBuilder<SplineConnection>& b) {
    b.field("points", &SplineConnection::points_);
    b.check(&checkConnection);
}

void SplineConnection::setPoints(std::vector<SplineConnectionPoint> points) {
    // Read before detach(), which clears the flag; a connection that was not attached only stores
    // the new list.
    const bool wasAttached = attached_;
    detach();
    points_ = std::move(points);
    if (wasAttached)
        attach();
}

Spline* SplineConnection::spline(int entry) const {
    if (entry < 0 || entry >= count())
        return nullptr;
    return resolved_[static_cast<size_t>(entry)].spline.get();
}

int SplineConnection::controlPointIndex(int entry) const {
    if (entry < 0 || entry >= count())
        return -1;
    return resolved_[static_cast<size_t>(entry)].index;
}

int SplineConnection::entryOf(const Spline& spline, int index) const {
    for (size_t i = 0; i < resolved_.size(); ++i) {
        if (resolved_[i].spline.get() == &spline && resolved_[i].index == index)
            return static_cast<int>(i);
    }
    return -1;
}

int SplineConnection::joinedCount(const Spline& spline, int index) const {
    // The point itself is among the resolved entries, so with 3 entries each point has 2 joined
    // ones.
    return entryOf(spline, index) < 0 ? 0 : count() - 1;
}

bool SplineConnection::joined(const Spline& spline, int index, int k, Spline*& outSpline,
                              int& outIndex) const {
    const int self = entryOf(spline, index);
    if (self < 0 || k < 0 || k >= count() - 1)
        return false;
    // Steps over the point's own entry: with 3 entries and self 1, k 0 gives entry 0 and k 1 gives
    // entry 2.
    const int entry = k < self ? k : k + 1;
    // The reference may have emptied since attach(), so a k below joinedCount() can still yield
    // false.
    Spline* s = resolved_[static_cast<size_t>(entry)].spline.get();
    if (!s)
        return false;
    outSpline = s;
    outIndex = resolved_[static_cast<size_t>(entry)].index;
    return true;
}

void SplineConnection::onEnable() {
    attach();
}

void SplineConnection::onDisable() {
    detach();
}

void SplineConnection::attach() {
    // Must come before the clear: detach() needs the old spline and index pairs to take back their
    // registrations.
    detach();
    resolved_.clear();
    resolved_.reserve(points_.size());
    for (size_t i = 0; i < points_.size(); ++i) {
        Spline* s = points_[i].spline.get();
        if (!s) {
            logError("SplineConnection on \"", object().path(), "\": points[", i,
                     "] names no spline; left out");
            continue;
        }
        const int index = s->findControlPoint(points_[i].controlPoint);
        if (index < 0) {
            logError("SplineConnection on \"", object().path(), "\": the spline on \"",
                     s->object().path(), "\" has no control point \"", points_[i].controlPoint,
                     "\"; left out");
            continue;
        }
        if (entryOf(*s, index) >= 0)
            continue;  // listed twice: once is enough
        resolved_.push_back({s, index});
        s->attachConnection(index, this);
    }
    attached_ = true;
}

void SplineConnection::detach() {
    if (!attached_)
        return;
    // Uses the indices stored by attach(), not a new name search, and skips splines that no longer
    // resolve. The list itself stays filled until the next attach().
    for (const auto& r : resolved_) {
        if (Spline* s = r.spline.get())
            s->detachConnection(r.index, this);
    }
    attached_ = false;
}

}  // namespace cb
