"""The city's geometry: streets as polylines made into route splines, positions along them
by arc length, the turns at their corners, and the route a vehicle takes across
connections. Pure computation, no scene data."""

import math

CORNER = 8.0  # how far before and after a corner the street starts to bend
FOLLOWER_GAP = 25.0  # the leading follower runs this far ahead of the trailing one


def right_of(dx, dz):
    """The right-hand side of heading (dx, dz) on the ground, y up."""
    return dz, -dx


def yaw_of(dx, dz):
    return math.degrees(math.atan2(dx, dz))


class Street:
    """A route spline: straight pieces between control points CP0000, CP0001, ..."""

    def __init__(self, name, corners, closed=False):
        self.name = name
        self.closed = closed
        self.points, bends = self._bend(corners, closed)
        n = len(self.points)
        self.arc = [0.0]
        for i in range(1, n + (1 if closed else 0)):
            a, b = self.points[i - 1], self.points[i % n]
            self.arc.append(self.arc[-1] + math.dist(a, b))
        self.length = self.arc[-1]
        # (arc position of the bend's middle, "Left" or "Right"), in the growing sense.
        self.turns = [((self.arc[i] + self.arc[i + 1]) / 2, side) for i, side in bends]

    @staticmethod
    def _bend(corners, closed):
        pts = [tuple(map(float, p)) for p in corners]
        out, bends = [], []
        n = len(pts)
        for i, p in enumerate(pts):
            if not closed and (i == 0 or i == n - 1):
                out.append(p)
                continue
            a, c = pts[(i - 1) % n], pts[(i + 1) % n]
            d1 = _unit(a, p)
            d2 = _unit(p, c)
            if abs(d1[0] * d2[1] - d1[1] * d2[0]) < 1e-6:
                out.append(p)
                continue
            r = min(CORNER, math.dist(a, p) / 2.5, math.dist(p, c) / 2.5)
            right = right_of(*d1)
            bends.append((len(out), "Right" if d2[0] * right[0] + d2[1] * right[1] > 0
                          else "Left"))
            out.append((p[0] - d1[0] * r, p[1] - d1[1] * r))
            out.append((p[0] + d2[0] * r, p[1] + d2[1] * r))
        if closed:
            a, p, c = pts[-1], pts[0], pts[1]
            d1, d2 = _unit(a, p), _unit(p, c)
            if abs(d1[0] * d2[1] - d1[1] * d2[0]) > 1e-6:
                raise ValueError("a closed street must start on a straight piece")
        return out, bends

    def cp_name(self, i):
        return "CP%04d" % i

    def end_index(self):
        return len(self.points) - 1

    def at(self, s):
        """Position (x, z) and unit heading at arc length s."""
        if self.closed:
            s %= self.length
        s = max(0.0, min(self.length, s))
        n = len(self.points)
        for i in range(1, len(self.arc)):
            if s <= self.arc[i] or i == len(self.arc) - 1:
                a, b = self.points[i - 1], self.points[i % n]
                seg = self.arc[i] - self.arc[i - 1]
                t = 0.0 if seg == 0 else (s - self.arc[i - 1]) / seg
                d = _unit(a, b)
                return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t), d
        raise AssertionError

    def offset(self, s, side, along=0.0):
        """The point `side` units to the right of arc position s, `along` further on."""
        (x, z), d = self.at(s)
        r = right_of(*d)
        return (x + r[0] * side + d[0] * along, z + r[1] * side + d[1] * along), d

    def straight_around(self, s, half):
        """Whether the street runs straight from s - half to s + half."""
        _, d0 = self.at(s - half)
        _, d1 = self.at(s + half)
        _, dm = self.at(s)
        return all(abs(a[0] - b[0]) + abs(a[1] - b[1]) < 1e-6 for a, b in ((d0, dm), (d1, dm)))

    def segments(self):
        n = len(self.points)
        count = n if self.closed else n - 1
        for i in range(count):
            yield self.points[i], self.points[(i + 1) % n]


def _unit(a, b):
    dx, dz = b[0] - a[0], b[1] - a[1]
    length = math.hypot(dx, dz)
    if length == 0:
        raise ValueError("two control points at the same place: %r" % (a,))
    return dx / length, dz / length


class Connection:
    def __init__(self, name, points):
        self.name = name
        self.points = points  # [(street, control point index)] in list order


def choose_joined(level, follow_direction, reached_name, joined_names):
    """Index of the joined point taken: the second one only where the game's two special
    levels ask for it."""
    if follow_direction and (level == 10 or (level == 11 and reached_name == "CP0000"
                                              and joined_names[0] == "CP0000")):
        return 1
    return 0


def drive(streets, connections, level, follow_direction, street, s, sense, target):
    """Carries one follower from (street, s) in `sense` (+1 or -1) until it stands at
    `target` = (street name, arc position). Returns (distance, path) where path lists
    (street, from, to) pieces and the connections crossed, or raises ValueError."""
    by_point = {}
    for c in connections:
        for st, idx in c.points:
            by_point[(st, idx)] = c
    travelled = 0.0
    pieces, crossed = [], []
    arrived_on = None
    for _ in range(50):
        st = streets[street]
        if street == target[0]:
            # Does the target lie ahead before the next connected point?
            stop_at = target[1]
        else:
            stop_at = None
        # The connected points ahead, in travel order.
        best = None
        for (name, idx), conn in by_point.items():
            if name != street or (street, idx) == arrived_on:
                continue
            p = st.arc[idx] if idx < len(st.arc) else st.length
            ahead = _ahead(st, s, p, sense)
            if ahead is not None and ahead > 1e-6 and (best is None or ahead < best[0]):
                best = (ahead, idx, conn)
        if stop_at is not None:
            ahead = _ahead(st, s, stop_at, sense)
            if ahead is not None and (best is None or ahead <= best[0]):
                pieces.append((street, s, stop_at))
                return travelled + ahead, pieces, crossed
        if best is None:
            raise ValueError("level %d: from %s at %.1f no way leads to %s at %.1f"
                             % (level, street, s, target[0], target[1]))
        ahead, idx, conn = best
        p = s + sense * ahead
        pieces.append((street, s, p))
        travelled += ahead
        others = [pt for pt in conn.points if pt != (street, idx)]
        k = choose_joined(level, follow_direction, st.cp_name(idx),
                          [streets[o[0]].cp_name(o[1]) for o in others])
        nxt = others[k]
        crossed.append((conn, k))
        street = nxt[0]
        s = streets[street].arc[nxt[1]]
        arrived_on = nxt
    raise ValueError("level %d: the route does not end" % level)


def _ahead(st, s, p, sense):
    """Distance from s to p travelling in `sense`, or None when p is behind (open street)."""
    if st.closed:
        d = (p - s) * sense % st.length
        return d
    d = (p - s) * sense
    return d if d >= -1e-6 else None
