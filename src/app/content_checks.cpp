/*
 * Looks through loaded scenes for content that would stop the game from working and gathers what
 * it finds in one problem list, without stopping at the first. checkScene walks a single scene,
 * collects facts about it, checks the animation events and runs the Gameplay checks for each
 * GameController. checkFlow works on the facts of the scenes together and tests the order of the
 * build list. The Gameplay checks build on each other: the vehicle gives the place of the stop
 * detector and the environments give the stops, and both feed the route that is followed through
 * each level.
 */
#include "app/content_checks.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/route_math.h"
#include "level/DialogScreen.h"
#include "level/LevelsController.h"
#include "level/LevelsUIManager.h"
#include "level/StarController.h"
#include "level/Task.h"
#include "level/Timer.h"
#include "platform/anim/animator.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "platform/physics/trigger_volume.h"
#include "platform/spline/spline.h"
#include "platform/spline/spline_connection.h"
#include "platform/spline/spline_follower.h"
#include "platform/ui/button.h"
#include "platform/ui/text_label.h"
#include "progress/GameController.h"
#include "progress/PlayerController.h"
#include "shell/SceneController.h"
#include "vehicle/BusStopManager.h"
#include "vehicle/DrivingTaskController.h"
#include "vehicle/JunctionController.h"
#include "vehicle/JunctionType.h"
#include "vehicle/ParkingParentDetection.h"
#include "vehicle/PassengerInsideDetection.h"
#include "vehicle/PassengersController.h"
#include "vehicle/PickingTaskController.h"
#include "vehicle/PlayerConfig.h"
#include "vehicle/SimpleTurnController.h"
#include "vehicle/TrainInputController.h"
#include "vehicle/TriggerController.h"
#include "vehicle/TurnType.h"

namespace cb::app {
namespace {

// The levels whose connection rule can take the second joined control point.
constexpr int kSecondBranchLevel = 10;
// On this level the second point is taken only where the reached point and the first one joined to
// it are both named kFirstControlPoint; on kSecondBranchLevel the names do not matter. Both cases
// also need a leg with followDirection.
constexpr int kSecondBranchAtStartLevel = 11;
constexpr std::string_view kFirstControlPoint = "CP0000";
constexpr std::string_view kParkingTag = "Parking";
constexpr std::string_view kInsideTag = "InsideTrigger";

// Writes problems for one scene. It keeps references to the entry and the list, so both must
// outlive it.
class Report {
  public:
    Report(const BuildEntry& entry, SceneProblems& problems) : entry_(entry), out_(problems) {}
    // Builds "path (what): message". A null object is written as "(scene)", and an empty `what`
    // drops the parentheses.
    void add(const SceneObject* at, std::string_view what, const std::string& message) {
        std::string where = at ? at->path() : std::string("(scene)");
        if (!what.empty())
            where += " (" + std::string(what) + ")";
        out_.push_back({entry_.file, "", where + ": " + message});
    }

  private:
    const BuildEntry& entry_;
    SceneProblems& out_;
};

// Calls f on the object first and then on its children in order, so a caller that keeps its first
// match gets the topmost, earliest one. There is no early exit: f sees the whole subtree.
void visit(SceneObject& o, const std::function<void(SceneObject&)>& f) {
    f(o);
    for (size_t i = 0; i < o.childCount(); ++i)
        visit(*o.child(i), f);
}

template <class T>
std::vector<T*> allBelow(const std::vector<SceneObject*>& roots) {
    // One list is passed for every root, so the result runs in root order, and the lookup has to
    // append to the list, not replace it.
    std::vector<T*> out;
    for (SceneObject* r : roots)
        r->getComponentsInChildren(out, true);
    return out;
}

// Compares the registered type name, so a type can be looked for without including its header. The
// name must match exactly, and components without a type are passed over.
bool hasType(const SceneObject& o, std::string_view name) {
    return std::any_of(o.components().begin(), o.components().end(),
                       [&](const auto& c) { return c->type() && c->type()->name() == name; });
}

// Returns the nearest match, starting with the object itself, or nullptr when the chain of parents
// ends or `o` is null.
template <class T>
T* inSelfOrParents(SceneObject* o) {
    for (; o; o = o->parent()) {
        if (T* t = o->getComponent<T>())
            return t;
    }
    return nullptr;
}

std::string str(int v) {
    return std::to_string(v);
}

// ---- every scene ------------------------------------------------------------------------

void checkAnimationEvents(const std::vector<SceneObject*>& roots, Report& r) {
    for (Animator* a : allBelow<Animator>(roots)) {
        for (const AnimatorState& state : a->states) {
            for (const AnimationEvent& e : state.events) {
                // An event's operation is looked up only on the components beside the Animator.
                // One that a parent or child object offers does not count.
                const bool found =
                    std::any_of(a->object().components().begin(), a->object().components().end(),
                                [&](const auto& c) { return c->type() && c->type()->op(e.op); });
                if (!found) {
                    r.add(&a->object(), "Animator",
                          "state \"" + state.name + "\" calls \"" + e.op +
                              "\", which no component of this object has");
                }
            }
        }
    }
}

// ---- the gameplay scene -----------------------------------------------------------------

// Carries the bus's stop detector along an environment's splines the way the game does:
// straight on along a spline, and at a connected control point onto the joined point that
// the connection rule picks.
class Routes {
  public:
    // Flattens the connections for lookup by point: a connection of A, B and C gives three
    // entries, one at each point, all holding the full list A, B, C. A point whose spline is not
    // set or lacks the named control point is dropped, so the remaining points keep their order
    // but move up.
    explicit Routes(const BusStopManager& m) {
        std::vector<SplineConnection*> list;
        m.object().getComponentsInChildren(list, true);
        for (SplineConnection* c : list) {
            std::vector<Point> points;
            for (const SplineConnectionPoint& p : c->points()) {
                Spline* spline = p.spline.get();
                const int index = spline ? spline->findControlPoint(p.controlPoint) : -1;
                if (index >= 0)
                    points.push_back({spline, index});
            }
            for (const Point& p : points)
                joined_.push_back({p, points});
        }
    }

    // Drives from `pos` (the follower's arc position; the detector rides `offset` ahead)
    // on `spline` in `sense` until the detector stands at the zone at `zone`. On success
    // `spline` and `pos` are where the follower halts.
    bool drive(Spline*& spline, float& pos, float offset, float sense, int level,
               bool followDirection, Vec3 zone) const {
        // The joined point the follower has just landed on. It is skipped in the search below, or
        // the route could go straight back through the connection it came from. No point has been
        // reached at the start, hence the null spline.
        Point arrived{nullptr, -1};
        // The limit ends a route that circles over joined splines without ever meeting the zone;
        // it then counts as unreachable.
        for (int hop = 0; hop < 32; ++hop) {
            const auto [arc, off] = project(*spline, zone);
            // With `off` above 4 the zone does not count as lying on this spline, and NAN marks
            // that there is no arrival to test here. The way to the zone is measured from the
            // detector, at pos + offset, not from the follower.
            const float toZone = off <= 4 ? along(*spline, pos + offset, arc, sense) : NAN;
            float next = INFINITY;
            const Entry* via = nullptr;
            for (const Entry& e : joined_) {
                if (e.at.spline != spline ||
                    (e.at.spline == arrived.spline && e.at.index == arrived.index))
                    continue;
                // Connections are taken by the follower itself, so this distance starts at pos
                // without the offset.
                const float d =
                    along(*spline, pos, spline->controlPointPosition(e.at.index), sense);
                // Leaves out points behind the follower and the one it stands on, and keeps the
                // nearest of the others.
                if (d > 1e-3f && d < next) {
                    next = d;
                    via = &e;
                }
            }
            // The detector moves with its follower: it gets there first if its way is shorter.
            if (!std::isnan(toZone) && toZone >= -0.5f && toZone <= next) {
                // Puts the follower where the detector stands on the zone: with the zone at arc
                // 120 and an offset of 8 it halts at 112, in either driving sense. Coming forward
                // from 100, the detector has 12 to go, so a connection 10 ahead of the follower
                // would have been taken first. The tolerance of 0.5 accepts a detector already
                // slightly past the zone.
                pos = arc - offset;
                return true;
            }
            // Neither the zone nor a connection lies ahead, so the spline leads nowhere further.
            if (!via)
                return false;
            // The choice below is made among the other points in the connection's list order: from
            // B in A, B, C the candidates are A and then C.
            std::vector<Point> others;
            for (const Point& p : via->all) {
                if (p.spline != via->at.spline || p.index != via->at.index)
                    others.push_back(p);
            }
            const std::string& reached = spline->controlPoint(via->at.index)->name;
            const bool second =
                followDirection &&
                (level == kSecondBranchLevel ||
                 (level == kSecondBranchAtStartLevel && reached == kFirstControlPoint &&
                  !others.empty() &&
                  others[0].spline->controlPoint(others[0].index)->name == kFirstControlPoint));
            // Index 0 is the usual way on. Index 1 needs a connection of at least three usable
            // points.
            const size_t k = second ? 1 : 0;
            if (k >= others.size())
                return false;  // the connection check names it
            // Both parameters are references, so the caller's spline and position move with each
            // hop and have already changed if a later hop fails.
            spline = others[k].spline;
            pos = spline->controlPointPosition(others[k].index);
            arrived = others[k];
        }
        return false;
    }

  private:
    struct Point {
        Spline* spline;
        int index;
    };
    // One usable point of a connection, together with all points joined there, itself included.
    struct Entry {
        Point at;
        std::vector<Point> all;  // the connection's points in list order
    };
    std::vector<Entry> joined_;
};

// Runs the gameplay checks for one GameController. It carries results from one step to the next in
// its fields, so an object serves for a single check() call; a second would append to stops_
// again.
class Gameplay {
  public:
    Gameplay(GameController& game, Report& r) : game_(game), r_(r) {}

    // The order is needed: before environments() has run, stops_ is empty and levels() would find
    // no environment for any level, and before vehicle() the routes would be followed with a
    // detector offset of 0.
    void check() {
        vehicle();
        environments();
        levels();
        hud();
    }

  private:
    // Returning early ends only the vehicle checks. The later steps still run, then with the
    // default detector place.
    void vehicle() {
        PlayerController* player = game_.m_playerController.get();
        if (!player) {
            r_.add(&game_.object(), "GameController", "m_playerController names no vehicle");
            return;
        }
        SceneObject& bus = player->object();
        train_ = bus.getComponent<TrainInputController>();
        if (!train_) {
            r_.add(&bus, "", "the vehicle carries no TrainInputController");
            return;
        }
        const auto& followers = train_->m_SplineControllers;
        for (size_t i = 0; i < followers.size(); ++i) {
            SplineFollower* f = followers[i].get();
            const std::string which = "m_SplineControllers[" + str(static_cast<int>(i)) + "]";
            if (!f)
                continue;  // the vehicle's own check reports it
            // The follower may sit on the vehicle object itself or anywhere below it, hence the
            // two tests.
            if (!f->object().isDescendantOf(bus) && &f->object() != &bus)
                r_.add(&f->object(), "SplineFollower",
                       which + " is not below the vehicle, so its turn checks find no vehicle");
            if (!f->object().getComponent<JunctionController>())
                r_.add(&f->object(), "SplineFollower", which + " carries no JunctionController");
            if (!f->object().getComponent<SimpleTurnController>())
                r_.add(&f->object(), "SplineFollower", which + " carries no SimpleTurnController");
            if (!f->object().getComponent<TriggerVolume>())
                r_.add(&f->object(), "SplineFollower",
                       which + " has no trigger volume to meet turn markers");
        }
        if (!train_->platformFPView)
            r_.add(&bus, "TrainInputController", "platformFPView is not set");
        TriggerController* detector = bus.getComponentInChildren<TriggerController>(true);
        if (detector) {
            if (auto* f = detector->object().getComponentInParent<SplineFollower>(true)) {
                const Transform& t = f->object().transform();
                // The detector's distance from its follower, measured along the follower's forward
                // axis: a detector 6 ahead and 2 to the side gives 6, and one behind gives a
                // negative value. drive() adds this to the follower's arc position.
                detectorOffset_ =
                    dot(detector->object().transform().position() - t.position(), t.forward());
                // Tells whether the follower that carries the detector is the first in the list.
                // route() needs it to find the starting position; an empty list counts as yes.
                detectorOnLead_ = followers.empty() || followers[0].get() == f;
            }
        }
        if (!detector)
            r_.add(&bus, "", "the vehicle has no stop detector (TriggerController)");
        else if (!detector->object().getComponent<TriggerVolume>())
            r_.add(&detector->object(), "TriggerController", "has no trigger volume");
        bool inside = false;
        // Tag and volume must be on the same object; a tagged object with the volume on its child
        // does not count.
        visit(bus, [&](SceneObject& o) {
            inside = inside || (o.compareTag(kInsideTag) && o.getComponent<TriggerVolume>());
        });
        if (!inside)
            r_.add(&bus, "", "no volume tagged \"InsideTrigger\" counts boarding passengers");
        // Riding groups: each must send the waiting group in, so it needs passengers.
        std::vector<PassengersController*> riders;
        bus.getComponentsInChildren(riders, true);
        if (riders.empty())
            r_.add(&bus, "", "no riding passenger group: a passenger task could never end");
        for (PassengersController* g : riders) {
            passengerSlots(*g, false);
            if (!g->DoorParent || g->DoorParent->childCount() == 0)
                r_.add(&g->object(), "PassengersController",
                       "a riding group needs DoorParent with at least one waypoint");
        }
    }

    // A group's slots, each with a figure and its animator; boarding ones need the inside
    // detection and a volume too.
    void passengerSlots(const PassengersController& g, bool boarding) {
        // Without slots there is nothing further to look at, so this one problem stands for the
        // whole group.
        SceneObject* slots = g.passengersParent.get();
        if (!slots || slots->childCount() == 0) {
            r_.add(&g.object(), "PassengersController",
                   "passengersParent has no passenger slots: the group never finishes");
            return;
        }
        for (size_t i = 0; i < slots->childCount(); ++i) {
            SceneObject* slot = slots->child(i);
            // The figure is the slot's first child. The animator may sit anywhere the lookup from
            // the slot finds it, but the boarding components are asked for on the figure itself.
            SceneObject* figure = slot->childCount() ? slot->child(0) : nullptr;
            if (!figure || !slot->getComponentInChildren<Animator>(true)) {
                r_.add(slot, "", "a passenger slot needs a figure with an animator");
                continue;
            }
            if (boarding && (!figure->getComponent<PassengerInsideDetection>() ||
                             !figure->getComponent<TriggerVolume>()))
                r_.add(figure, "",
                       "a waiting passenger needs PassengerInsideDetection and a trigger volume "
                       "to be counted in");
        }
    }

    // Checks each environment and fills stops_ on the way, which levels() reads by environment
    // number.
    void environments() {
        for (size_t e = 0; e < game_.GameEnvironments.size(); ++e) {
            SceneObject* env = game_.GameEnvironments[e].get();
            if (!env) {
                r_.add(&game_.object(), "GameController",
                       "GameEnvironments[" + str(static_cast<int>(e)) + "] names no object");
                // A missing environment still takes its place in the list. Without the null entry
                // the following ones would move up, and levels would be checked against the wrong
                // stops.
                stops_.push_back(nullptr);
                continue;
            }
            auto* m = env->getComponent<BusStopManager>();
            stops_.push_back(m);
            if (!m) {
                r_.add(env, "", "an environment root needs a BusStopManager");
                continue;
            }
            for (size_t i = 0; i < m->busStops.size(); ++i)
                stop(*m, i);
            // Only the entries of Turns are junctions; the two simple lists have other needs,
            // which the last argument selects.
            turnEntries(m->Turns, "Turns", true);
            turnEntries(m->SimpleTurnsForward, "SimpleTurnsForward", false);
            turnEntries(m->SimpleTurnsReverse, "SimpleTurnsReverse", false);
        }
    }

    // The missing parts are reported independently, so one stop can give up to three problems here
    // besides those of its passenger slots.
    void stop(const BusStopManager& m, size_t i) {
        const std::string which = "busStops[" + str(static_cast<int>(i)) + "]";
        SceneObject* stop = m.busStops[i].get();
        if (!stop)
            return;  // the stop manager's own check reports it
        auto* parking = stop->getComponentInChildren<ParkingParentDetection>(true);
        if (!parking)
            r_.add(stop, "", which + " has no parking group (ParkingParentDetection)");
        bool zone = false;
        visit(*stop, [&](SceneObject& o) {
            zone = zone || (o.compareTag(kParkingTag) && o.getComponent<TriggerVolume>());
        });
        if (!zone)
            r_.add(stop, "", which + " has no trigger volume tagged \"Parking\"");
        auto* waiting = stop->getComponentInChildren<PassengersController>(true);
        // A waiting group is checked as a boarding one, so its figures need the parts that count
        // them in. The vehicle's riding groups are checked without them.
        if (!waiting)
            r_.add(stop, "", which + " has no waiting passenger group");
        else
            passengerSlots(*waiting, true);
    }

    void turnEntries(const std::vector<Ref<SceneObject>>& list, const char* field, bool junction) {
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string which = std::string(field) + "[" + str(static_cast<int>(i)) + "]";
            SceneObject* t = list[i].get();
            if (!t)
                continue;  // empty entries and missing parents: the manager's own check
            // A junction's type may be set on a parent that several entries share, while a simple
            // turn needs both its components on the entry itself.
            if (junction && !inSelfOrParents<JunctionType>(t))
                r_.add(t, "", which + " has no JunctionType on itself or above");
            if (!junction && (!t->getComponent<TurnType>() || !t->getComponent<TriggerVolume>()))
                r_.add(t, "", which + " needs a TurnType and a trigger volume");
        }
    }

    void levels() {
        LevelsController* levels = game_.object().getComponentInChildren<LevelsController>(true);
        if (!levels) {
            r_.add(&game_.object(), "GameController", "no LevelsController below it");
            return;
        }
        SceneObject& holder = levels->object();
        // Stops at the shorter of the two lists: times beyond the last level are ignored, and a
        // level without a time is not reported here.
        for (size_t i = 0; i < levels->levelTime.size() && i < holder.childCount(); ++i) {
            if (!(levels->levelTime[i] > 0))
                r_.add(&holder, "LevelsController",
                       "levelTime of level " + str(static_cast<int>(i + 1)) + " is not above 0");
        }
        for (size_t i = 0; i < holder.childCount(); ++i) {
            const int number = static_cast<int>(i) + 1;
            // Environment numbers count from 1, so 2 means stops_[1]. A level without an entry
            // gets 0, which selects none. With a null manager the level's tasks are still checked,
            // but no route is followed.
            const int env = i < levels->EnvNoForEachLevel.size() ? levels->EnvNoForEachLevel[i] : 0;
            BusStopManager* m =
                env >= 1 && static_cast<size_t>(env) <= stops_.size() ? stops_[env - 1] : nullptr;
            level(*holder.child(i), number, m);
        }
    }

    // Goes through the tasks in child order, which is taken as the order they are played in, and
    // follows the route from one driving task to the next. The route spline is cleared first so
    // that nothing carries over from the previous level.
    void level(SceneObject& level, int number, BusStopManager* m) {
        bool drivenBefore = false, routeGiven = false, secondBranch = false;
        routeSpline_ = nullptr;
        std::optional<Routes> routes;
        if (m)
            routes.emplace(*m);
        // Points into this call's local variable, so routes_ may be used only by what is called
        // from here. It is set whenever m is, and route() is called only with a manager.
        routes_ = routes ? &*routes : nullptr;
        for (size_t t = 0; t < level.childCount(); ++t) {
            SceneObject& task = *level.child(t);
            // The kind comes from the object's name alone; children whose names give no task are
            // skipped.
            const Task kind = taskKindOf(task.name());
            if (kind == Task::none)
                continue;
            if (kind == Task::DrivingTask) {
                auto* cfg = task.getComponent<PlayerConfig>();
                auto* drive = task.getComponent<DrivingTaskController>();
                if (!cfg || !drive) {
                    r_.add(&task, "",
                           "a driving task needs PlayerConfig and DrivingTaskController");
                    // Skipping here leaves drivenBefore as it was, so the next complete driving
                    // task is judged as the level's first leg.
                    continue;
                }
                if (!drivenBefore) {
                    // Decided once, by the first leg. If that leg gives no spline or no starting
                    // point, no leg of this level is followed, as there is no place to start from.
                    routeGiven = cfg->newSpline && cfg->hasPlayerStartingPoint;
                    if (!routeGiven)
                        r_.add(&task, "PlayerConfig",
                               "the level's first leg must give newSpline and a starting point, "
                               "or the vehicle never moves");
                    else if (m && !cfg->newSpline->object().isDescendantOf(m->object()))
                        r_.add(&task, "PlayerConfig",
                               "newSpline lies outside level " + str(number) + "'s environment");
                }
                // Taken before drivenBefore changes, because route() has to know whether this is
                // the leg that sets the spline.
                const bool first = !drivenBefore;
                drivenBefore = true;
                // One leg with followDirection is enough to have the level's connections checked.
                secondBranch = secondBranch || cfg->followDirection;
                if (m && routeGiven)
                    route(task, *cfg, number, *m, first);
            } else {
                if (!task.getComponent<PickingTaskController>())
                    r_.add(&task, "", "a passenger task needs a PickingTaskController");
                // Only earlier driving tasks count, so a passenger task placed first is reported
                // even if a driving task follows it.
                if (!drivenBefore)
                    r_.add(&task, "",
                           "a passenger task before any driving task has no stop to serve");
            }
        }
        if (secondBranch && m &&
            (number == kSecondBranchLevel || number == kSecondBranchAtStartLevel))
            connections(*m, number);
    }

    // Follows the level's legs from the first one's starting point: every destination
    // must lie ahead of the bus in its leg's sense.
    void route(SceneObject& task, const PlayerConfig& cfg, int level, const BusStopManager& m,
               bool first) {
        // The vehicle takes a route spline once, at the level's start; a later starting
        // point places it on the spline it is on.
        if (first)
            routeSpline_ = cfg.newSpline.get();
        // A trainPosition of 40 starts the route at 65 when the detector rides on the leading
        // follower and at 40 otherwise. A leg without a starting point goes on from where the
        // previous one halted.
        if (cfg.hasPlayerStartingPoint) {
            // Placement puts the leading follower 25 ahead of the trailing one.
            routePos_ =
                cfg.trainPosition + (detectorOnLead_ ? TrainInputController::kFollowerSpacing : 0);
        }
        // A null spline also means that an earlier leg of this level could not be followed. The
        // later legs are then passed over, so one broken leg does not bring a message for each one
        // after it.
        if (!routeSpline_ || !routeSpline_->valid())
            return;
        // Stop numbers count from 1: 3 means busStops[2]. The test against 1 comes before the
        // cast, which would turn a negative number into a huge one. Numbers out of range give no
        // stop and therefore no zone.
        SceneObject* stop = cfg.destBusTopNumber >= 1 &&
                                    static_cast<size_t>(cfg.destBusTopNumber) <= m.busStops.size()
                                ? m.busStops[cfg.destBusTopNumber - 1].get()
                                : nullptr;
        SceneObject* zone = nullptr;
        if (stop) {
            // The walk cannot be stopped early, so the test of `zone` keeps the first match in
            // tree order.
            visit(*stop, [&](SceneObject& o) {
                if (!zone && o.compareTag(kParkingTag) && o.getComponent<TriggerVolume>())
                    zone = &o;
            });
        }
        if (!zone) {
            routeSpline_ = nullptr;  // the stop's own checks name it; the rest is unknown
            return;
        }
        // Reverse legs run against the spline's arc direction, so "ahead" means smaller arc values
        // for them.
        const float sense = cfg.shouldReverse ? -1.0f : 1.0f;
        // drive() changes both fields as it goes, even when it fails. The copies keep the start of
        // the leg for the message.
        Spline* from = routeSpline_;
        const float at = routePos_;
        if (!routes_->drive(routeSpline_, routePos_, detectorOffset_, sense, level,
                            cfg.followDirection, zone->transform().position())) {
            r_.add(&task, "PlayerConfig",
                   "the bus cannot reach stop " + str(cfg.destBusTopNumber) + " driving " +
                       (cfg.shouldReverse ? "in reverse" : "forward") + " from " +
                       from->object().name() + " at " + str(static_cast<int>(at)));
            routeSpline_ = nullptr;  // the rest of the level cannot be followed
        }
    }

    // Where the connection rule takes joined point 1, the connection must have it.
    void connections(const BusStopManager& m, int level) {
        // Works on the points as listed in the data, without looking up their splines, so it can
        // name a connection that has too few points for the rule, where drive() only sees that
        // there is no way on.
        std::vector<SplineConnection*> list;
        m.object().getComponentsInChildren(list, true);
        for (SplineConnection* c : list) {
            const auto& pts = c->points();
            for (size_t p = 0; p < pts.size(); ++p) {
                // The first of the other points, the same one drive() looks at as others[0]: point
                // 1 when coming from point 0, and point 0 from anywhere else.
                const size_t first = p == 0 ? 1 : 0;
                if (first >= pts.size())
                    continue;
                const bool takesSecond =
                    level == kSecondBranchLevel || (pts[p].controlPoint == kFirstControlPoint &&
                                                    pts[first].controlPoint == kFirstControlPoint);
                // Three points are needed: the one reached and two to choose from. On level 10 a
                // connection of two points is reported twice, once for each point it can be
                // entered from.
                if (takesSecond && pts.size() < 3)
                    r_.add(&c->object(), "SplineConnection",
                           "level " + str(level) + " crosses from " + pts[p].controlPoint +
                               " onto the second joined point, but only one is joined");
            }
        }
    }

    // Looks for the HUD managers in the whole world, not just below the GameController, and checks
    // every one it finds.
    void hud() {
        std::vector<LevelsUIManager*> managers;
        game_.object().world().findObjectsOfType(managers, true);
        for (LevelsUIManager* ui : managers) {
            // The names are paired with their state so that the loop can report each unset field
            // by name. A new field that must be set needs a row here.
            const struct {
                const char* name;
                bool set;
            } fields[] = {
                {"speedSlider", bool(ui->speedSlider)},
                {"turnSlider", bool(ui->turnSlider)},
                {"YourSpeedUI", bool(ui->YourSpeedUI)},
                {"PlayerUI", bool(ui->PlayerUI)},
                {"OpenDoorButton", bool(ui->OpenDoorButton)},
                {"CloseDoorButton", bool(ui->CloseDoorButton)},
                {"TurnAheadUI", bool(ui->TurnAheadUI)},
                {"LeftTurnImage", bool(ui->LeftTurnImage)},
                {"RightTurnImage", bool(ui->RightTurnImage)},
                {"SlowDownUI", bool(ui->SlowDownUI)},
                {"GameOverText", bool(ui->GameOverText)},
                {"_timerScript", bool(ui->_timerScript)},
            };
            for (const auto& f : fields) {
                if (!f.set)
                    r_.add(&ui->object(), "LevelsUIManager", std::string(f.name) + " is not set");
            }
            // The label checks run only for references that are set; an unset one has been
            // reported by the loop above and is not reported again.
            if (ui->GameOverText && !ui->GameOverText->getComponentInChildren<TextLabel>(true))
                r_.add(ui->GameOverText.get(), "", "GameOverText has no text label");
            if (ui->YourSpeedUI && !ui->YourSpeedUI->getComponentInChildren<TextLabel>(true))
                r_.add(ui->YourSpeedUI.get(), "", "YourSpeedUI has no text label");
            // The countdown label must be on the first child itself, whereas the two checks above
            // accept a label that a search below the object finds.
            if (Timer* timer = ui->_timerScript.get();
                timer && (timer->object().childCount() == 0 ||
                          !timer->object().child(0)->getComponent<TextLabel>()))
                r_.add(&timer->object(), "Timer", "the countdown label (first child) is missing");
            stars(*ui);
        }
    }

    // The level completion asks the first active star rating below the GameController:
    // one that is always there, or one on each completion screen.
    void stars(const LevelsUIManager& ui) {
        std::vector<StarController*> all;
        game_.object().getComponentsInChildren(all, true);
        const ScreenName screens[] = {ScreenName::LevelCompleteScreen,
                                      ScreenName::LastLevelCompleteScreen};
        std::vector<SceneObject*> objects;
        // Collects the objects of the completion screens. Screens of other kinds and those without
        // an object are left out.
        for (const DialogScreen& d : ui.Screens) {
            if (std::find(std::begin(screens), std::end(screens), d._ScreenName) !=
                    std::end(screens) &&
                d.ScreenObject)
                objects.push_back(d.ScreenObject.get());
        }
        // A rating outside all completion screens does not depend on which one shows, so a single
        // one of these settles the check. With no screen objects collected, any rating counts as
        // such.
        const bool always = std::any_of(all.begin(), all.end(), [&](StarController* s) {
            return std::none_of(objects.begin(), objects.end(), [&](SceneObject* o) {
                return s->object().isDescendantOf(*o) || &s->object() == o;
            });
        });
        if (always)
            return;
        // Otherwise each screen needs a rating on itself or below it: if only the
        // LevelCompleteScreen has one, the LastLevelCompleteScreen is reported.
        for (SceneObject* o : objects) {
            const bool here = std::any_of(all.begin(), all.end(), [&](StarController* s) {
                return &s->object() == o || s->object().isDescendantOf(*o);
            });
            if (!here)
                r_.add(o, "",
                       "no StarController below the GameController is active when this "
                       "completion screen shows");
        }
    }

    GameController& game_;
    Report& r_;
    TrainInputController* train_ = nullptr;
    // The stop detector's place on the bus, and the route being followed.
    bool detectorOnLead_ = true;
    // Stays 0 when the vehicle has no detector or the detector has no follower above it; the route
    // is then measured from the follower itself.
    float detectorOffset_ = 0;
    const Routes* routes_ = nullptr;
    // Null when there is no route to follow: before the level's first leg, or after a leg that
    // failed.
    Spline* routeSpline_ = nullptr;
    // Arc position of the follower that carries the detector, on routeSpline_. It is kept between
    // legs, so each leg starts where the last one ended.
    float routePos_ = 0;
    std::vector<BusStopManager*> stops_;  // per environment, nullptr when missing
};

}  // namespace

// Returns the facts that checkFlow later compares across scenes, and adds this scene's own
// problems to the list on the way.
SceneFacts checkScene(const BuildEntry& entry, const std::vector<SceneObject*>& roots,
                      SceneProblems& problems) {
    Report r(entry, problems);
    SceneFacts facts;
    facts.index = entry.index;
    facts.name = entry.name;
    facts.file = entry.file;
    for (SceneObject* root : roots) {
        // Each flag keeps its value once set, so a single object of the type anywhere in the scene
        // is enough.
        visit(*root, [&](SceneObject& o) {
            facts.sceneController = facts.sceneController || hasType(o, "SceneController");
            facts.adController = facts.adController || hasType(o, "AdController");
            facts.mainMenu = facts.mainMenu || hasType(o, "MainMenuController");
            facts.shop = facts.shop || hasType(o, "VehicleSelection");
            facts.levelSelect = facts.levelSelect || hasType(o, "LevelMenuController");
            facts.loading = facts.loading || hasType(o, "LoadingController");
            facts.gameplay = facts.gameplay || hasType(o, "GameController");
            facts.bicycles = facts.bicycles || hasType(o, "BicycleSelection");
            // Should a scene hold several SceneControllers, the last one visited decides the
            // number.
            if (auto* sc = o.getComponent<SceneController>())
                facts.mainMenuSceneNo = sc->MainMenuSceneNo;
            if (auto* b = o.getComponent<Button>()) {
                for (const Binding& binding : b->onClick) {
                    // Only a fixed whole number can be compared with the size of the build list;
                    // bindings with another kind of argument are not collected.
                    if (binding.component == "SceneController" && binding.op == "GotoScene" &&
                        binding.arg.kind() == ValueKind::Int)
                        facts.gotoScenes.push_back(binding.arg.asInt());
                }
            }
        });
    }
    checkAnimationEvents(roots, r);
    for (GameController* g : allBelow<GameController>(roots)) {
        // A fresh object for each GameController, so that stops and route never mix between two of
        // them.
        Gameplay check(*g, r);
        check.check();
    }
    return facts;
}

// Compares the scenes by build index. Each position is tested against the one before it, so a
// single misplaced scene can bring several messages.
void checkFlow(const std::vector<BuildEntry>& list, const std::vector<SceneFacts>& scenes,
               SceneProblems& problems) {
    auto add = [&](const std::string& file, const std::string& message) {
        problems.push_back({file, "", message});
    };
    // Data without the game's navigation (a demo, a test scene) has no flow to check.
    const bool game = std::any_of(scenes.begin(), scenes.end(), [](const SceneFacts& s) {
        return s.sceneController || s.mainMenu || s.shop || s.levelSelect || s.loading ||
               s.gameplay;
    });
    if (!game || list.empty())
        return;
    // `game` is true only if some scene set a flag, so the list has the element that front()
    // needs.
    const SceneFacts& splash = scenes.front();
    if (!splash.sceneController || !splash.adController)
        add(splash.file,
            "the first scene must hold the SceneController and the AdController, which every "
            "move goes through");
    // Takes the flag as a member pointer so that one search serves all five screens. The first
    // scene with the flag wins, and -1 stands for none, which also appears as such in the
    // messages.
    auto indexOf = [&](bool SceneFacts::*flag) {
        for (const SceneFacts& s : scenes) {
            if (s.*flag)
                return s.index;
        }
        return -1;
    };
    const int menu = indexOf(&SceneFacts::mainMenu);
    const int shop = indexOf(&SceneFacts::shop);
    const int select = indexOf(&SceneFacts::levelSelect);
    const int loading = indexOf(&SceneFacts::loading);
    const int gameplay = indexOf(&SceneFacts::gameplay);
    const std::string listFile(kBuildListFile);
    if (menu != 1)
        add(listFile, "the main menu must follow the splash (build index 1), found at " +
                          std::to_string(menu));
    // The number set in the splash scene must agree with where the menu really is, because the two
    // are kept in different places and can drift apart.
    if (splash.mainMenuSceneNo != menu)
        add(splash.file, "MainMenuSceneNo is " + std::to_string(splash.mainMenuSceneNo) +
                             ", but the main menu is build index " + std::to_string(menu));
    // The smaller index must come right after the menu and the larger one right after that, which
    // allows both orders: with the menu at 1, shop 3 and select 2 pass, but 2 and 4 do not.
    const bool selectionsInPlace = shop >= 0 && select >= 0 && menu >= 0 &&
                                   std::min(shop, select) == menu + 1 &&
                                   std::max(shop, select) == menu + 2;
    if (!selectionsInPlace)
        add(listFile,
            "the vehicle shop and the level select must follow the main menu, in "
            "either order");
    // Counts on from the later selection screen: with the selections at 2 and 3, loading must be 4
    // and gameplay 5.
    if (loading < 0 || loading != std::max(shop, select) + 1)
        add(listFile, "the loading scene must follow the selection screens");
    if (gameplay < 0 || gameplay != loading + 1)
        add(listFile,
            "the gameplay scene must follow the loading scene, which next level "
            "steps back to");
    const bool bicycles =
        std::any_of(scenes.begin(), scenes.end(), [](const SceneFacts& s) { return s.bicycles; });
    // These two scenes are looked up by name, so their place in the list does not matter here,
    // only that an entry has exactly that name. Without a bicycle screen they are not required.
    if (bicycles) {
        for (const char* name : {"ModeSelection", "MainMenu"}) {
            const bool found = std::any_of(list.begin(), list.end(),
                                           [&](const BuildEntry& e) { return e.name == name; });
            if (!found)
                add(listFile, std::string("the bicycle screen loads the scene named \"") + name +
                                  "\", which the build list lacks");
        }
    }
    for (const SceneFacts& s : scenes) {
        for (int target : s.gotoScenes) {
            // Valid targets run from 0 to the list's size minus 1: with six entries, 5 is accepted
            // and 6 is reported. The sign is tested first, as the cast would turn a negative
            // target into a huge number.
            if (target < 0 || static_cast<size_t>(target) >= list.size())
                add(s.file, "a GotoScene button leads to build index " + std::to_string(target) +
                                ", outside the build list");
        }
    }
}

}  // namespace cb::app
