"""The main menu's backdrop: a small block of the old town round one ring road, with a bus
driving round it, cars coming the other way, a stop with people waiting and two people
walking, seen from a camera that rides slowly behind the bus. Everything moves on
splines, so the menu can stay open for as long as the player likes."""

import math

from city import Street, yaw_of
from gameplay import FIGURE_NAMES, PARTS, ROAD_WIDTH, _rng, r1
from scenegen import comp, obj

ROOT = "Env1"  # the window draws what lies under "Env1" in the old town's look
RING = [(0, -40), (60, -40), (60, 40), (-60, 40), (-60, -40)]  # starts on a straight piece
SIDEWALK = ROAD_WIDTH / 2 + 1.7  # the middle of the pavement, out from the road's middle
LANE = 2.5  # a lane's middle, out from the road's middle
BUS_AHEAD = 17  # the bus runs this far ahead of the camera
SPEED = 3.5
START = 335  # the camera's start along the ring: the long straight ahead of it


def _dist_to_ring(ring, xz):
    best = 1e9
    for a, b in ring.segments():
        ax, az = b[0] - a[0], b[1] - a[1]
        t = ((xz[0] - a[0]) * ax + (xz[1] - a[1]) * az) / (ax * ax + az * az)
        t = max(0.0, min(1.0, t))
        best = min(best, math.dist(xz, (a[0] + ax * t, a[1] + az * t)))
    return best


def _spline(street):
    cps = [{"name": street.cp_name(i), "position": [r1(x), 0, r1(z)]}
           for i, (x, z) in enumerate(street.points)]
    return comp("Spline", smooth=False, closed=True, controlPoints=cps)


def _buildings(ring):
    rnd = _rng(77)
    out, placed = [], []
    s = 6.0
    while s < ring.length:
        for side in (-1, 1):
            (x, z), d = ring.offset(s, side * 17)
            if _dist_to_ring(ring, (x, z)) < 14 or any(math.dist((x, z), p) < 13 for p in placed):
                continue
            placed.append((x, z))
            h = 7 + int(rnd() * 16)
            out.append(obj("B%d" % len(out), [comp(
                "Renderer", material="Building%d" % int(rnd() * 5), mesh="box",
                size=[11, h, 11])], position=[r1(x), h / 2, r1(z)],
                rotation=[0, r1(yaw_of(*d)), 0]))
        s += 13.0
    return out


def _stop(ring, at):
    """A stop as the game's are laid out (the street along +z, the pavement at +x): the
    shelter, the name board on its pole and three people waiting, facing the road."""
    (x, z), d = ring.at(at)
    people = [obj(FIGURE_NAMES[(i + 1) % len(FIGURE_NAMES)], [comp(
        "Renderer", material="FigureCoat", mesh="cylinder", size=[0.6, 1.8, 0.6])],
        position=[7.2, 0, r1(1.4 * i - 1.4)], rotation=[0, -90, 0]) for i in range(3)]
    return obj("Stop", children=[
        obj("Shelter", [comp("Renderer", material="Shelter", mesh="box", size=[2, 3, 6])],
            position=[9, 1.5, 0]),
        obj("NameBoard", [comp("Renderer", material="StopNameMenu", mesh="box",
                               size=[2.4, 0.62, 0.08])], position=[7.4, 3.35, -3.6]),
        obj("Waiting", children=people)], position=[r1(x), 0, r1(z)],
        rotation=[0, r1(yaw_of(*d)), 0])


def backdrop():
    """The objects of the backdrop, and the camera that shows it (tagged main camera)."""
    ring = Street("Ring", RING, closed=True)
    walk = Street("Walk", [(0, -40 - SIDEWALK), (60 + SIDEWALK, -40 - SIDEWALK),
                           (60 + SIDEWALK, 40 + SIDEWALK), (-60 - SIDEWALK, 40 + SIDEWALK),
                           (-60 - SIDEWALK, -40 - SIDEWALK)], closed=True)
    ring_path = ROOT + "/Streets/Ring"
    walk_path = ROOT + "/Streets/Walk"

    def follower(at, speed, spline=ring_path, damping=0.4):
        return comp("SplineFollower", spline=spline, position=r1(at % ring.length), speed=speed,
                    dampingDirection=damping)

    walking = {"type": "Animator", "parameters": [
        {"name": "Forward", "type": "float", "default": 0.3}],
        "states": [{"name": "Walk", "loop": True, "length": 1.0}]}
    movers = [
        obj("Bus", [follower(START + BUS_AHEAD, SPEED)], [
            obj("Body", [comp("Renderer", material="BusBody", mesh="box", size=[3, 3.2, 12])],
                position=[LANE, 1.6, 0])]),
        # The camera rides behind the bus, a little to its left and above, looking over
        # the bus along the street; it turns late at the corners, for a slow sweep. A
        # portrait window sees as far to the sides as a landscape one, so the bus stays in.
        obj("CameraRig", [follower(START, SPEED, damping=1.2)], [
            obj("MainCamera", [comp("Camera", fieldOfView=55, far=600, fitAspect=1.75)],
                position=[-1.5, 6.5, 0], rotation=[13, -8, 0], tag="MainCamera")]),
    ]
    for i, at in enumerate((150, 260)):
        # Oncoming cars: they run back along the ring in the other lane, turned about.
        movers.append(obj("Car%d" % (i + 1), [follower(at, -6)], [
            obj("Body", [comp("Renderer", material="Car", mesh="box", size=[2, 1.5, 4])],
                position=[-LANE, 0.75, 0], rotation=[0, 180, 0])]))
    for i, at in enumerate((70, 95)):
        movers.append(obj("Walker%d" % (i + 1), [follower(at, 1.3, walk_path, 0.2)], [
            obj(FIGURE_NAMES[(i + 3) % len(FIGURE_NAMES)], [walking, comp(
                "Renderer", material="FigureCoat", mesh="cylinder", size=[0.6, 1.8, 0.6])])]))
    return [obj(ROOT, children=[
        obj("Ground", [comp("Renderer", material="MenuGround", mesh="plane",
                            size=[400, 1, 400])], position=[0, -0.1, 0]),
        obj("Streets", children=[
            obj("Ring", [_spline(ring), comp("Renderer", material="Road", mesh="road",
                                              size=[ROAD_WIDTH, 0.1, 1])]),
            obj("Walk", [_spline(walk)])]),
        obj("Buildings", children=_buildings(ring)),
        _stop(ring, 150),
    ] + movers)]


ASSETS = [
    {"name": "MenuGround", "kind": "Material", "color": "#7DA860"},
    {"name": "StopSignMenu", "kind": "Texture", "width": 256, "height": 64, "color": "#1F5FB0",
     "pattern": "sign", "text": "人民广场"},
    {"name": "StopNameMenu", "kind": "Material", "mainTexture": "StopSignMenu"},
]
