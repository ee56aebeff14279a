"""The gameplay scene: the city's environments, the bus, the twelve levels and the HUD."""

import math

from city import FOLLOWER_GAP, Connection, Street, choose_joined, drive, yaw_of
from menus import BLUE, DARK, GOLD, GREEN, GREY, RED, sound_manager
from scenegen import (REFERENCE, anchored, bind, button, canvas_scaler, comp, curve, image, inst,
                      label, modal, obj, panel, rect, scene_file, stretch)

PARTS = "templates/gameplay_parts.json"
COMMON = "templates/common.json"

ROAD_WIDTH = 10
ZONE_LENGTH = 16  # the parking zone along the street
ALERT_BEFORE = 26  # the alert zone's centre before the stop
MARKER_RADIUS = 3
INDICATOR_BEFORE = 22  # an indicator zone's centre before its turn
CRUISE = 8.0  # the speed a careful driver keeps, for the time limits
STOP_SECONDS = 14.0  # doors, passengers out and in, with time to spare
MAX_THROTTLE = 15

DETECTOR = FOLLOWER_GAP / 2  # the stop detector, ahead of the trailing follower

FIGURE_NAMES = ["Man", "Granny", "Child", "Woman", "Man2", "Granny2"]


def r1(v):
    return round(v, 2)


def p3(xz, y=0.0):
    return [r1(xz[0]), r1(y), r1(xz[1])]


# ---- the description, checked -----------------------------------------------------------


class Env:
    def __init__(self, number, desc):
        self.number = number
        self.desc = desc
        self.root = "Game/Env%d" % number
        self.streets = {}
        for s in desc["streets"]:
            self.streets[s["name"]] = Street(s["name"], s["points"], s.get("closed", False))
        self.connections = []
        for c in desc.get("connections", []):
            pts = []
            for name, where in c["points"]:
                st = self.streets[name]
                idx = st.end_index() if where == "end" else int(where)
                pts.append((name, idx))
            self.connections.append(Connection(c["name"], pts))
        self.stops = desc["stops"]
        # One junction entry per connection branch, numbered in order.
        self.turns = []
        for c in self.connections:
            incoming = c.points[0]
            for k, joined in enumerate(c.points[1:]):
                self.turns.append((c, k, incoming, joined))

    def stop_target(self, number):
        s = self.stops[number - 1]
        return s["street"], float(s["at"])

    def turn_entry(self, conn, k):
        for i, (c, kk, _, _) in enumerate(self.turns):
            if c is conn and kk == k:
                return i
        raise ValueError("no junction entry for %s branch %d" % (conn.name, k))


def plan_levels(city, envs):
    """Each level's legs with their distances and active turns, checked against the city."""
    plans = []
    for n, level in enumerate(city["levels"], start=1):
        env = envs[level["env"] - 1]
        street, s = level["start"]["street"], float(level["start"]["at"])
        # The stop detector rides in the bus's middle, half the followers' gap ahead of
        # the trailing one; each leg ends with it in the destination's parking zone.
        front = (street, s + DETECTOR)
        if env.streets[street].closed:
            front = (street, (s + DETECTOR) % env.streets[street].length)
        legs, total = [], 0.0
        for leg in level["legs"]:
            sense = -1 if leg.get("reverse") else 1
            fd = bool(leg.get("followDirection", False))
            target = env.stop_target(leg["to"])
            dist, pieces, crossed = drive(env.streets, env.connections, n, fd, front[0],
                                          front[1], sense, target)
            if dist < 30:
                raise ValueError("level %d: stop %d is only %.1f away" % (n, leg["to"], dist))
            turns = sorted({env.turn_entry(c, k) for c, k in crossed})
            legs.append({"to": leg["to"], "reverse": sense < 0, "followDirection": fd,
                         "distance": dist, "turns": turns, "crossed": crossed})
            total += dist
            front = target
        limit = total / CRUISE + STOP_SECONDS * len(legs) + 20
        plans.append({"number": n, "env": level["env"], "start": (street, s), "legs": legs,
                      "time": float(int(math.ceil(limit / 10.0)) * 10)})
        # The trailing follower must stay on its street behind a reverse stop.
        for leg in legs:
            if leg["reverse"]:
                st_name, at = env.stop_target(leg["to"])
                if not env.streets[st_name].closed and at - DETECTOR < 5:
                    raise ValueError("level %d: reverse stop %d too near the street's start"
                                     % (n, leg["to"]))
    return plans


# ---- shared parts -----------------------------------------------------------------------


def parts_file(city):
    vehicles = city["vehicles"]
    assets = []
    for i, v in enumerate(vehicles):
        assets.append({"name": "BusTexture%d" % i, "kind": "Texture", "width": 8, "height": 8,
                       "color": v["color"]})
    assets += [
        {"name": "BusBody", "kind": "Material", "mainTexture": "BusTexture0"},
        {"name": "Road", "kind": "Material", "color": "#3A3D42"},
        {"name": "Kerb", "kind": "Material", "color": "#B8B8B0"},
        {"name": "Shelter", "kind": "Material", "color": "#2F80C0"},
        {"name": "StopName", "kind": "Material", "color": "#1F5FB0"},
        {"name": "ParkingPaint", "kind": "Material", "color": "#F2C12E"},
        {"name": "FigureCoat", "kind": "Material", "color": "#D96C4E"},
        {"name": "Tree", "kind": "Material", "color": "#3E8E41"},
        {"name": "Car", "kind": "Material", "color": "#C94C4C"},
        {"name": "WaterTexture", "kind": "Texture", "width": 64, "height": 64,
         "color": "#2A7FBF", "pattern": "waves"},
        # The turn-ahead sign's arrows, drawn by the window on a clear ground.
        {"name": "TurnArrowLeft", "kind": "Texture", "width": 64, "height": 64,
         "pattern": "arrowLeft"},
        {"name": "TurnArrowRight", "kind": "Texture", "width": 64, "height": 64,
         "pattern": "arrowRight"},
        {"name": "Water", "kind": "Material", "mainTexture": "WaterTexture"},
    ]
    for i, colour in enumerate(["#C9B79C", "#A7B4C2", "#D9A38A", "#9BA7A0", "#E0D3B8"]):
        assets.append({"name": "Building%d" % i, "kind": "Material", "color": colour})
    figure = {"type": "Animator", "motionParameter": "Forward", "motionScale": 5.0,
              "parameters": [{"name": "Forward", "type": "float", "default": 0}],
              "states": [{"name": "Walk", "loop": True, "length": 1.0}]}
    templates = {
        # A waiting passenger: counted in when it walks into the bus.
        "Boarding": obj("Slot", children=[obj("Figure", [
            figure, comp("PassengerInsideDetection"),
            comp("TriggerVolume", shape="sphere", radius=0.4, center=[0, 0.9, 0],
                 moving=True),
            comp("Renderer", material="FigureCoat", mesh="cylinder", size=[0.6, 1.8, 0.6])])]),
        # A riding passenger: walks out along the door path.
        "Riding": obj("Slot", children=[obj("Figure", [
            figure, comp("Renderer", material="FigureCoat", mesh="cylinder",
                         size=[0.6, 1.8, 0.6])])]),
        "Follower": obj("Follower", [
            comp("SplineFollower", playOnStart=True),
            comp("JunctionController"), comp("SimpleTurnController"),
            comp("TriggerVolume", shape="sphere", radius=1.0, moving=True)]),
        # A star position: an unlit star, and over it the lit one that PlayStar shows,
        # landing from large.
        "Star": obj("Star", [rect(0, 0, 80, 80), comp("Image", color="#FFFFFF30")], [obj("Image", [
            stretch(), comp("Image", color=GOLD),
            comp("Animator", states=[
                {"name": "Idle"},
                {"name": "StarAnim", "length": 0.5, "curves": [
                    curve("", "scale", [[0, 1.8], [0.3, 1]]),
                    curve("", "alpha", [[0, 0], [0.3, 1]])]}], unscaledTime=True)])]),
        "EndTime": obj("Time", [rect(540, 250, 200, 50), comp("TextLabel", text="-",
                                                              fontSize=34)]),
        "Stop": stop_template(),
        "TurnMarker": marker_template(),
        "Turn": junction_template(),
    }
    return scene_file(assets=assets, templates=templates)


# ---- an environment ---------------------------------------------------------------------


def environment(env, city):
    desc = env.desc
    st_objs, conn_objs = [], []
    for name, st in env.streets.items():
        cps = [{"name": st.cp_name(i), "position": p3(p)} for i, p in enumerate(st.points)]
        fields = {"smooth": False, "controlPoints": cps}
        if st.closed:
            fields["closed"] = True
        # The window draws a "road" renderer as a strip along the spline of its object.
        st_objs.append(obj(name, [comp("Spline", **fields),
                                  comp("Renderer", material="Road", mesh="road",
                                       size=[ROAD_WIDTH, 0.1, 1])]))
    for c in env.connections:
        conn_objs.append(obj(c.name, [comp("SplineConnection", points=[
            {"spline": "%s/Streets/%s" % (env.root, s), "controlPoint":
             env.streets[s].cp_name(i)} for s, i in c.points])]))

    stops = [stop(env, k + 1, s) for k, s in enumerate(env.stops)]
    forward, reverse = simple_turns(env)
    turn_groups = junction_turns(env)
    children = [
        obj("Ground", [comp("Renderer", material="Ground%d" % env.number, mesh="plane",
                            size=desc["ground"]["size"])],
            position=[desc["ground"]["center"][0], -0.1, desc["ground"]["center"][1]]),
        obj("Streets", children=st_objs),
        obj("Connections", children=conn_objs),
        obj("Stops", children=stops),
        obj("SimpleTurns", children=[obj("Forward", children=forward, active=False),
                                     obj("Reverse", children=reverse, active=False)]),
        obj("TurnGroups", children=turn_groups),
        obj("Buildings", children=buildings(env)),
    ]
    children += scenery(env)
    bsm = comp("BusStopManager",
               busStops=["./Stops/Stop%d" % (k + 1) for k in range(len(env.stops))],
               Turns=["./TurnGroups/Group%d/Turn" % i for i in range(len(env.turns))],
               SimpleTurnsForward=["./SimpleTurns/Forward/" + o["name"] for o in forward],
               SimpleTurnsReverse=["./SimpleTurns/Reverse/" + o["name"] for o in reverse])
    return obj("Env%d" % env.number, [bsm], children, active=False)


WAITING = 3  # passengers at each stop


def stop(env, number, s):
    st = env.streets[s["street"]]
    at = float(s["at"])
    if not st.straight_around(at, ZONE_LENGTH / 2 + 14):
        raise ValueError("stop %s is not on a straight piece of %s" % (s["name"], st.name))
    (x, z), d = st.at(at)
    names = {"Waiting/Slots/Slot%d/Figure/.name" % (i + 1):
             FIGURE_NAMES[(number + i) % len(FIGURE_NAMES)] for i in range(WAITING)}
    names["NameBoard/Renderer.material"] = stop_sign_material(env.number, number)
    return inst("Stop", "Stop%d" % number, position=[r1(x), 0, r1(z)],
                rotation=[0, r1(yaw_of(*d)), 0], set_=names)


def stop_sign_material(env_number, stop_number):
    return "StopName%d_%d" % (env_number, stop_number)


def stop_sign_assets(env):
    """The stops' name boards: one texture a district, its names lettered one a line on
    the stops' blue, and a material a stop that shows its own line (the texture offset
    moves it into the board's faces), so the boards of a district draw together."""
    rows = len(env.stops)
    tex = "StopSigns%d" % env.number
    out = [{"name": tex, "kind": "Texture", "width": 256, "height": 64 * rows,
            "color": "#1F5FB0", "pattern": "sign", "text": "\n".join(s["name"] for s in env.stops)}]
    for k in range(rows):
        out.append({"name": stop_sign_material(env.number, k + 1), "kind": "Material",
                    "mainTexture": tex, "textureOffset": [0, round(1 - (k + 1) / rows, 6)]})
    return out


def stop_template():
    """A stop in its own frame: the street runs along +z through the origin, the
    pavement is on the right (+x). Its parking group and waiting passengers start hidden;
    the leg that drives to the stop shows them."""
    slots = [inst("Boarding", "Slot%d" % (i + 1), position=[6.5, 0, r1(-1.6 + 1.6 * i)])
             for i in range(WAITING)]
    return obj("Stop", children=[
        obj("Shelter", [comp("Renderer", material="Shelter", mesh="box", size=[2, 3, 6])],
            position=[9, 1.5, 0]),
        # The stop's name, on top of the sign's pole by the kerb, facing along the street.
        obj("NameBoard", [comp("Renderer", material="StopName", mesh="box",
                               size=[2.4, 0.62, 0.08])], position=[7.4, 3.35, -3.6]),
        obj("Parking", [comp("ParkingParentDetection")], [
            obj("Zone", [comp("TriggerVolume", size=[5, 4, ZONE_LENGTH], center=[0, 2, 0]),
                         comp("Renderer", material="ParkingPaint", mesh="plane",
                              size=[4, 1, ZONE_LENGTH])], tag="Parking"),
            obj("Alert", [comp("TriggerVolume", size=[6, 4, 12], center=[0, 2, 0])],
                tag="Alert", position=[0, 0, -ALERT_BEFORE]),
        ], active=False),
        obj("Waiting", [comp("PassengersController", passengersParent="./Slots",
                             lookAtDirection="./Look", delayTime=0.5)], [
            obj("Look", position=[0, 0, 0]),
            obj("Slots", children=slots),
        ], active=False),
    ])


def marker_template():
    """A simple-turn marker on the lane, with the indicator zone that warns of it."""
    return obj("TurnMarker", [
        comp("TurnType"), comp("TriggerVolume", shape="sphere", radius=MARKER_RADIUS)], [
        obj("Indicator", [comp("TriggerVolume", shape="sphere", radius=4)], tag="SimpleTurn"),
    ])


def junction_template():
    """A junction trigger where streets join, with its indicator zone."""
    return obj("Turn", [
        comp("JunctionType"), comp("TriggerVolume", shape="sphere", radius=3)], [
        obj("Indicator", [comp("TriggerVolume", shape="sphere", radius=4)],
            tag="TurnIndicator"),
    ])


def _near_other_street(env, own, xz, limit):
    for name, st in env.streets.items():
        if name == own:
            continue
        for a, b in st.segments():
            if _dist_to_segment(xz, a, b) < limit:
                return True
    return False


def _dist_to_segment(p, a, b):
    ax, az = b[0] - a[0], b[1] - a[1]
    t = ((p[0] - a[0]) * ax + (p[1] - a[1]) * az) / (ax * ax + az * az)
    t = max(0.0, min(1.0, t))
    return math.dist(p, (a[0] + ax * t, a[1] + az * t))


def simple_turns(env):
    """A marker at every corner, one set for each driving sense: a corner turned left in
    the growing sense is a right turn when the street is driven back."""
    forward, reverse = [], []
    opposite = {"Left": "Right", "Right": "Left"}
    for name, st in env.streets.items():
        for i, (at, side) in enumerate(st.turns):
            (x, z), _ = st.at(at)
            if _near_other_street(env, name, (x, z), MARKER_RADIUS + 4):
                continue  # the lane of another street passes too close to test it
            for sense, group, direction in ((1, forward, side), (-1, reverse, opposite[side])):
                (ix, iz), _ = st.at(at - sense * INDICATOR_BEFORE)
                group.append(inst("TurnMarker", "%s%s%d" % ("F" if sense > 0 else "R", name,
                                                            i + 1),
                                  position=[r1(x), 0, r1(z)],
                                  set_={"TurnType.m_turnDirection": direction,
                                        "Indicator/.position": [r1(ix - x), 0, r1(iz - z)]}))
    return forward, reverse


def junction_turns(env):
    """One turn group per branch of each connection: the junction trigger where the
    streets join and an indicator zone before it on the way in."""
    groups = []
    for i, (conn, k, incoming, joined) in enumerate(env.turns):
        st_in = env.streets[incoming[0]]
        at = st_in.arc[incoming[1]] if incoming[1] < len(st_in.arc) else st_in.length
        (x, z), d_in = st_in.at(at)
        # Which way the branch leaves, seen from the incoming street.
        st_out = env.streets[joined[0]]
        (ox, oz), _ = st_out.at(st_out.arc[joined[1]] + 30)
        right = (d_in[1], -d_in[0])
        side = "Right" if (ox - x) * right[0] + (oz - z) * right[1] > 0 else "Left"
        (ix, iz), _ = st_in.at(at - 30)
        groups.append(obj("Group%d" % i, children=[inst("Turn", position=[r1(x), 0, r1(z)], set_={
            "JunctionType.m_junctionProperties": {"turn_index": k, "m_turnDirection": side},
            "Indicator/.position": [r1(ix - x), 0, r1(iz - z)]})], active=False))
    return groups


def _rng(seed):
    state = [seed & 0xFFFFFFFF or 1]

    def next_():
        x = state[0]
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        state[0] = x
        return x / 0xFFFFFFFF
    return next_


def buildings(env):
    """Blocks along the streets, kept off every lane."""
    rnd = _rng(1000 + env.number)
    out, placed = [], []
    water = env.desc.get("water")
    for name, st in env.streets.items():
        s = 20.0
        while s < st.length - 20:
            for side in (-1, 1):
                (x, z), d = st.offset(s, side * 22)
                if _near_other_street(env, None, (x, z), 16) or any(
                        math.dist((x, z), p) < 14 for p in placed) or (
                        water and abs(x - water["center"][0]) < water["size"][0] / 2 + 8
                        and abs(z - water["center"][1]) < water["size"][2] / 2 + 8):
                    continue
                placed.append((x, z))
                h = 8 + int(rnd() * 22)
                out.append(obj("B%d" % len(out), [comp(
                    "Renderer", material="Building%d" % int(rnd() * 5), mesh="box",
                    size=[12, h, 12])], position=[r1(x), h / 2, r1(z)],
                    rotation=[0, r1(yaw_of(*d)), 0]))
            s += 34.0
    return out


def scenery(env):
    """What moves around the route: traffic, water and the turned riverside."""
    desc = env.desc
    out = []
    traffic = desc.get("traffic")
    if traffic:
        loop = Street("Loop", traffic["points"], closed=True)
        cps = [{"name": loop.cp_name(i), "position": p3(p)} for i, p in enumerate(loop.points)]
        cars = [obj("Car%d" % (i + 1), [
            comp("SplineFollower", spline="%s/Traffic/Loop" % env.root,
                 position=r1(loop.length * i / traffic["cars"]), speed=traffic["speed"],
                 dampingDirection=0.3),
            comp("Renderer", material="Car", mesh="box", size=[2, 1.5, 4])])
            for i in range(traffic["cars"])]
        out.append(obj("Traffic", children=[
            obj("Loop", [comp("Spline", smooth=False, closed=True, controlPoints=cps),
                         comp("Renderer", material="Road", mesh="road", size=[7, 0.1, 1])])]
            + cars))
    water = desc.get("water")
    if water:
        out.append(obj("River", [
            comp("Renderer", material="Water", mesh="plane", size=water["size"]),
            comp("WaterMovement", scrollSpeed=water.get("scrollSpeed", 0.5))],
            position=[water["center"][0], -0.08, water["center"][1]]))
    turned = desc.get("turned")
    if turned:
        loop = Street("FerryLoop", turned["ferry"], closed=True)
        cps = [{"name": loop.cp_name(i), "position": p3(p)} for i, p in enumerate(loop.points)]
        kids = [obj("Moorings", position=p3(turned["moorings"]))]
        kids.append(obj("FerryLoop", [comp("Spline", smooth=False, closed=True,
                                           controlPoints=cps)]))
        kids.append(obj("Ferry", [
            comp("SplineFollower", spline="%s/Riverside/FerryLoop" % env.root, speed=3,
                 dampingDirection=0.5),
            comp("Renderer", material="Building1", mesh="box", size=[5, 2, 10])]))
        names = []
        for i, (x, z) in enumerate(turned["objects"]):
            names.append("./Boathouse%d" % (i + 1))
            kids.append(obj("Boathouse%d" % (i + 1), [comp(
                "Renderer", material="Building%d" % (i % 5), mesh="box", size=[8, 5, 6])],
                position=[x, 2.5, z], rotation=[0, 30, 0]))
        out.append(obj("Riverside", [comp("RotateObjects", ObjectsToRotate=names)], kids))
    return out


# ---- the bus ----------------------------------------------------------------------------


def bus(city):
    riders = [inst("Riding", "Slot%d" % (i + 1), position=[0.6, 0, r1(-8 - 2.2 * i)],
                   set_={"Figure/.name": FIGURE_NAMES[i]}) for i in range(3)]
    front = inst("Follower", "Front", position=[0, 0, FOLLOWER_GAP], children=[
        # The stop detector sits in the bus's middle: the bus halts alongside the stop.
        obj("Detector", [comp("TriggerController"),
                         comp("TriggerVolume", shape="sphere", radius=1.0, moving=True)],
            position=[0, 0, DETECTOR - FOLLOWER_GAP]),
        obj("Inside", [comp("TriggerVolume", size=[3.2, 3, 24], center=[0, 1.5, 0],
                            moving=True)], tag="InsideTrigger", position=[0, 0, -12.5]),
        obj("Riders", [comp("PassengersController", passengersParent="./Slots",
                            DoorParent="../Door", delayTime=0.5)],
            [obj("Slots", children=riders)], active=False),
        obj("Door", children=[obj("W0", position=[2.4, 0, -10]),
                              obj("W1", position=[6, 0, -10])]),
        obj("Views", children=[
            # In the cab, at the driver's eye (the window's bus model leaves room there),
            # looking out through the windscreen.
            obj("Driver", position=[-0.64, 2.0, 0.7], rotation=[8, 0, 0]),
            obj("Side", position=[14, 7, -12], rotation=[22, -90, 0]),
            obj("Platform", position=[11, 4.5, -3], rotation=[14, -130, 0]),
        ]),
    ])
    rear = inst("Follower", "Rear", children=[
        # High enough behind the bus to see over it to the road ahead (and a stop's bay).
        obj("Views", children=[obj("Chase", position=[0, 15, -15], rotation=[22, 0, 0])])])
    return obj("Bus", [
        comp("PlayerController", m_player=".", TrainMaterial="BusBody",
             TrainTextures=["BusTexture%d" % i for i in range(len(city["vehicles"]))]),
        comp("TrainInputController", m_SplineControllers=["./Front", "./Rear"],
             platformFPView="./Front/Views/Platform"),
        comp("Animator", parameters=[{"name": "ShouldOpen", "type": "bool", "default": False}],
             states=[{"name": "Closed"}, {"name": "Open", "length": 0.5}],
             transitions=[
                 {"from": "Closed", "to": "Open", "conditions": [
                     {"param": "ShouldOpen", "mode": "if"}]},
                 {"from": "Open", "to": "Closed", "conditions": [
                     {"param": "ShouldOpen", "mode": "ifNot"}]}]),
        comp("VehicleViewConfig",
             # The HUD's first view cycle runs after the first leg's: the game opens on
             # view 1, the chase view.
             viewPoints=["./Front/Views/Side", "./Rear/Views/Chase", "./Front/Views/Driver"],
             bodyParts=["./Body/FrontHalf", "./Body/RearHalf"]),
    ], [
        front, rear,
        obj("Body", children=[
            obj("FrontHalf", [comp("Renderer", material="BusBody", mesh="box",
                                   size=[3, 3.2, 15])], position=[0, 1.6, FOLLOWER_GAP - 5.5]),
            obj("RearHalf", [comp("Renderer", material="BusBody", mesh="box",
                                  size=[3, 3.2, 16])], position=[0, 1.6, 5]),
        ]),
    ], position=[0, -60, -2000])


# ---- the levels -------------------------------------------------------------------------


def levels(plans, envs):
    out = []
    for plan in plans:
        env = envs[plan["env"] - 1]
        tasks = []
        for j, leg in enumerate(plan["legs"]):
            cfg = {"destBusTopNumber": leg["to"], "shouldHideOtherBusStops": False}
            if j == 0:
                cfg.update(hasPlayerStartingPoint=True,
                           newSpline="%s/Streets/%s" % (env.root, plan["start"][0]),
                           trainPosition=r1(plan["start"][1]))
            if leg["reverse"]:
                cfg["shouldReverse"] = True
            if leg["followDirection"]:
                cfg["followDirection"] = True
            tasks.append(obj("DrivingTask%d" % (j + 1), [
                comp("PlayerConfig", **cfg),
                comp("DrivingTaskController", turnsActive=leg["turns"])], active=False))
            kind = "DroppingTask" if j == len(plan["legs"]) - 1 else "PickingTask"
            tasks.append(obj("%s%d" % (kind, j + 1), [comp("PickingTaskController")],
                             active=False))
        out.append(obj("Level%d" % plan["number"], children=tasks, active=False))
    return out


# ---- the HUD and the level screens ------------------------------------------------------


def canvas():
    ui = "Game/Canvas"

    def m(op, arg=None):
        return [bind(ui, "LevelsUIManager", op, arg)]

    screens = [
        ("PauseScreen", "Pause"), ("LevelCompleteScreen", "LevelComplete"),
        ("LastLevelCompleteScreen", "LastLevelComplete"), ("TimesUpScreen", "TimesUp"),
        ("GameOverScreen", "GameOver"), ("TimeRewardedVideoScreen", "TimeOffer"),
    ]

    def stars():
        def star(i):
            at = anchored([500 + 100 * i, 320, 80, 80], REFERENCE)
            return inst("Star", "Star%d" % (i + 1), set_={
                "RectLayout." + k: at.get(k, [0, 0])
                for k in ("anchorMin", "anchorMax", "offsetMin", "offsetMax")})
        return obj("Stars", children=[star(i) for i in range(3)])

    def star_screen(name, title, buttons):
        # The stars land one by one; only those earned light up.
        return modal(name, [290, 120, 700, 480], DARK, [
            label("Title", [290, 150, 700, 70], title, 44), inst("EndTime"), stars(),
        ] + buttons, extra=[
            comp("StarController", LevelCompleteStarUI="./Stars", earnedOnly=True)],
            show_state={"name": "Show", "length": 1.6, "events": [
                {"time": 0.4, "op": "PlayStar1"}, {"time": 0.8, "op": "PlayStar2"},
                {"time": 1.2, "op": "PlayStar3"}]}, active=False)

    def end_buttons(x, next_level=False):
        # Main menu and restart from `x`, then next level if there is one, centred by the
        # caller on the screen's box.
        row = [button("Menu", [x, 500, 180, 70], m("GotoMainMenu"), "主菜单", GREY),
               button("Restart", [x + 210, 500, 180, 70], m("Restart"), "重玩", BLUE)]
        if next_level:
            row.append(button("Next", [x + 420, 500, 180, 70], m("GotoNextLevel"), "下一关",
                              GREEN))
        return row
    hud = obj("HUD", children=[
        # The best time goes into the first text label under each entry: the time rows
        # themselves, so that the screens' titles keep their text.
        obj("Timer", [comp("Timer", LevelCompletelevelTime=[
            ui + "/Screens/%s/Time" % s for s in
            ("LevelComplete", "LastLevelComplete", "TimesUp", "GameOver")])],
            [label("TimeText", [570, 16, 140, 50, [0.5, 0]], "0:0", 36)]),
        obj("PlayerUI", children=[
            obj("SpeedSlider", [rect(1160, 260, 90, 380, [1, 1]),
                                comp("Slider", minValue=0, maxValue=MAX_THROTTLE, value=0,
                                     onValueChanged=[bind(ui + "/HUD/PlayerUI/SpeedSlider/Fill",
                                                          "FillSlider", "setFillValue")])],
                [obj("Fill", [rect(1170, 270, 70, 360, ([0, 0], [1, 1])), comp("Image", color=GREEN,
                                                                     fillAmount=0),
                              comp("FillSlider")])]),
            obj("TurnSlider", [rect(40, 600, 320, 80, [0, 1]),
                               comp("Slider", minValue=-1, maxValue=1, value=0,
                                    wholeNumbers=True)]),
            obj("Brake", [rect(1010, 580, 120, 110, [1, 1]), comp("Image", color=RED),
                          comp("TextLabel", text="刹车"),
                          comp("PressControl",
                               onPress=[bind("Game/Bus", "TrainInputController", "ApplyBrake")],
                               onRelease=[bind("Game/Bus", "TrainInputController",
                                               "ApplyBrake")])]),
        ]),
        obj("YourSpeed", [rect(1080, 90, 180, 50, [1, 0])],
            [label("Value", [1080, 90, 180, 50], "0", 34)]),
        button("PauseButton", [20, 16, 90, 60, [0, 0]], m("Pause"), "暂停", GREY),
        button("CameraButton", [1170, 16, 90, 60, [1, 0]], m("ChangeCamera"), "视角", GREY),
        button("OpenDoorButton", [500, 600, 280, 90, [0.5, 1]], m("OpenTrainDoor"), "开门",
               GREEN, active=False),
        button("CloseDoorButton", [500, 600, 280, 90, [0.5, 1]], m("CloseTrainDoor"), "关门",
               BLUE, active=False),
        # The turn-ahead sign: the arrow of the side to hold the turn slider at, and the
        # reminder to keep holding it through the turn.
        panel("TurnAhead", [540, 90, 200, 120, [0.5, 0]], "#00000088", [
            image("Left", [570, 100, 70, 70], GOLD, sprite="TurnArrowLeft"),
            image("Right", [640, 100, 70, 70], GOLD, sprite="TurnArrowRight"),
            label("Hold", [540, 172, 200, 34], "按住转向直到转完", 22),
        ]),
        label("SlowDown", [440, 220, 400, 60, [0.5, 0]], "前方到站, 请减速!", 34, "#FF6B4A",
              active=False),
    ])
    screen_objs = obj("Screens", children=[
        modal("Pause", [390, 160, 500, 400], DARK, [
            label("Title", [390, 180, 500, 70], "暂停", 44),
            button("Resume", [490, 280, 300, 70], m("Resume"), "继续", GREEN),
            button("Restart", [490, 370, 300, 70], m("Restart"), "重玩", BLUE),
            button("Menu", [490, 460, 300, 70], m("GotoMainMenu"), "主菜单", GREY),
        ], active=False),
        star_screen("LevelComplete", "关卡完成!", end_buttons(340, next_level=True)),
        star_screen("LastLevelComplete", "全部关卡完成!", end_buttons(445)),
        modal("TimesUp", [340, 140, 600, 440], DARK, [
            label("Title", [340, 170, 600, 70], "时间到!", 44), inst("EndTime"),
            *end_buttons(445)], active=False),
        modal("GameOver", [340, 140, 600, 440], DARK, [
            label("Title", [340, 170, 600, 70], "游戏结束", 44), inst("EndTime"),
            label("Reason", [340, 330, 600, 60], "", 32, "#FF6B4A"),
            *end_buttons(445)], active=False),
        modal("TimeOffer", [390, 160, 500, 400], DARK, [
            label("Title", [390, 190, 500, 70], "时间不够了", 40),
            label("Offer", [390, 270, 500, 60], "看视频增加75秒?", 30),
            button("Watch", [420, 440, 200, 80], m("GetReward"), "看视频", GOLD),
            button("NoThanks", [660, 440, 200, 80], m("DismissRewardedVideoScreen"), "不用了",
                   GREY),
        ], active=False),
    ])
    fields = {
        "Canvases": ["./HUD"],
        "Screens": [{"_ScreenName": n, "ScreenObject": "./Screens/" + o} for n, o in screens],
        "speedSlider": "./HUD/PlayerUI/SpeedSlider", "turnSlider": "./HUD/PlayerUI/TurnSlider",
        "YourSpeedUI": "./HUD/YourSpeed", "PlayerUI": "./HUD/PlayerUI",
        "OpenDoorButton": "./HUD/OpenDoorButton", "CloseDoorButton": "./HUD/CloseDoorButton",
        "TurnAheadUI": "./HUD/TurnAhead", "LeftTurnImage": "./HUD/TurnAhead/Left",
        "RightTurnImage": "./HUD/TurnAhead/Right", "SlowDownUI": "./HUD/SlowDown",
        "GameOverText": "./Screens/GameOver/Reason", "_timerScript": "./HUD/Timer",
    }
    return obj("Canvas", [canvas_scaler(), comp("LevelsUIManager", **fields)], [hud, screen_objs])


# ---- the scene --------------------------------------------------------------------------


def gameplay_scene(city):
    envs = [Env(i + 1, e) for i, e in enumerate(city["environments"])]
    plans = plan_levels(city, envs)
    assets = []
    for env in envs:
        assets.append({"name": "Sky%d" % env.number, "kind": "Material",
                       "color": env.desc["sky"]})
        assets.append({"name": "Ground%d" % env.number, "kind": "Material",
                       "color": env.desc["ground"]["color"]})
        assets += stop_sign_assets(env)
    game = obj("Game", [comp(
        "GameController",
        GameEnvironments=["./Env%d" % e.number for e in envs],
        GameSkyboxes=["Sky%d" % e.number for e in envs],
        m_playerController="./Bus", m_VehicleCameraController="./MainCamera")],
        [environment(e, city) for e in envs] + [
            bus(city),
            obj("MainCamera", [comp("Camera", fieldOfView=60, far=1500),
                               comp("VehicleCameraController", vehicle="Game/Bus")],
                tag="MainCamera"),
            obj("Levels", [comp("LevelsController",
                                EnvNoForEachLevel=[p["env"] for p in plans],
                                levelTime=[p["time"] for p in plans],
                                _timerScript="Game/Canvas/HUD/Timer")], levels(plans, envs)),
            canvas(),
        ])
    sound = sound_manager(
        [("Effects", "ClickClip", False)], [("Music", "MenuMusicClip")],
        extra={"AchievementSound": "AchievementClip", "LevelCompleteClip": "LevelCompleteClip",
               "LevelFailClip": "LevelFailClip", "TimesUpClip": "TimesUpClip",
               "PressureBrakeClip": "PressureBrakeClip",
               "PressureBrakeAudioSource": "./Brake", "TrainEngineAudioSource": "./Engine",
               "TrafficAmbiance": "./Traffic",
               # The bus has air brakes: their hiss plays as the brake is let go.
               "isPressureBrake": True})
    sound["children"] += [
        obj("Brake", [comp("AudioSource", clip="PressureBrakeClip")]),
        obj("Engine", [comp("AudioSource", clip="EngineClip", loop=True)]),
        obj("Traffic", [comp("AudioSource", clip="TrafficClip", loop=True, playOnAwake=True)]),
    ]
    sound["components"][0]["_AudioSources"] += [
        {"m_AudioSource": "./Brake", "maxVolume": 0.8},
        {"m_AudioSource": "./Engine", "maxVolume": 0.7},
        {"m_AudioSource": "./Traffic", "maxVolume": 0.5}]
    return scene_file("Gameplay", imports=[COMMON, PARTS], assets=assets,
                      objects=[sound, game])


def extra_files(city):
    return {PARTS: parts_file(city)}


def describe(city):
    """A reviewer's summary of the levels: legs, distances and time limits."""
    envs = [Env(i + 1, e) for i, e in enumerate(city["environments"])]
    lines = []
    for env in envs:
        lines.append("environment %d (%s)" % (env.number, env.desc["name"]))
        for name, st in env.streets.items():
            turns = ", ".join("%s at %.0f" % (side, at) for at, side in st.turns)
            lines.append("  street %s: length %.1f%s; turns: %s" % (
                name, st.length, " (closed)" if st.closed else "", turns or "none"))
        for k, s in enumerate(env.stops):
            lines.append("  stop %d %s: %s at %s" % (k + 1, s["name"], s["street"], s["at"]))
    for p in plan_levels(city, envs):
        legs = "; ".join("%s stop %d %.0f%s%s" % (
            "back to" if leg["reverse"] else "to", leg["to"], leg["distance"],
            " turns %s" % leg["turns"] if leg["turns"] else "",
            " second branch" if any(k == 1 for _, k in leg["crossed"]) else "")
            for leg in p["legs"])
        lines.append("level %d (env %d, %.0f s): %s" % (p["number"], p["env"], p["time"], legs))
    return "\n".join(lines)
