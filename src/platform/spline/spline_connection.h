// A connection joins control points of different splines that lie at the same place, in
// an ordered list:
//
//   {"type": "SplineConnection", "points": [
//       {"spline": "Roads/Main", "controlPoint": "CP0003"},
//       {"spline": "Roads/Side", "controlPoint": "CP0000"}]}
//
// The connection can sit on any object. While it is enabled it attaches itself to every
// listed control point, so Spline::connectionAt finds it; a control point belongs to one
// connection at a time (a second one is refused with an error). Seen from one of its
// points, the others are the "joined" points, numbered from 0 in list order with that
// point left out; a follower reaching the point can continue onto one of them (see
// SplineFollower). Names are resolved when the connection is enabled; unknown splines or
// names are logged as errors and left out.
#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/type_registry.h"

namespace cb {

class Spline;

struct SplineConnectionPoint {
    Ref<Spline> spline;
    std::string controlPoint;  // name on that spline
};

class SplineConnection : public Component {
  public:
    const std::vector<SplineConnectionPoint>& points() const { return points_; }
    // Replaces the list; takes effect at once when enabled.
    void setPoints(std::vector<SplineConnectionPoint> points);

    // Entries whose spline and control point were found, in list order.
    int count() const { return static_cast<int>(resolved_.size()); }
    Spline* spline(int entry) const;
    int controlPointIndex(int entry) const;  // -1 out of range
    // The entry of control point `index` of `spline`, or -1.
    int entryOf(const Spline& spline, int index) const;
    // Number of points joined to `spline`'s point `index` (the others of its entry).
    int joinedCount(const Spline& spline, int index) const;
    // The k-th joined point (list order, the given point left out). False when there is
    // no such point; `outSpline` / `outIndex` are then untouched.
    bool joined(const Spline& spline, int index, int k, Spline*& outSpline, int& outIndex) const;

    void onEnable() override;
    void onDisable() override;

    static void registerType(TypeBuilder<SplineConnection>& b);

  private:
    struct Resolved {
        Ref<Spline> spline;
        int index = -1;
    };
    void attach();
    void detach();

    std::vector<SplineConnectionPoint> points_;
    std::vector<Resolved> resolved_;
    bool attached_ = false;
};

}  // namespace cb
