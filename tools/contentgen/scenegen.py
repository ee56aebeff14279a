"""Small builders for scene data and the writer that keeps the files reviewable.

Objects and components are plain dicts in the key order of docs/scene-format.md; the
writer puts every value that fits on one line of 100 columns on one line, so a scene
reads top-down like its tree, and the same input always gives the same bytes.
"""

import json

WIDTH = 100


def obj(name, components=None, children=None, **props):
    """A scene object. props: tag, active, position, rotation, scale, keepAcrossLoads."""
    o = {"name": name}
    for key in ("tag", "active", "position", "rotation", "scale", "keepAcrossLoads"):
        if key in props:
            o[key] = props.pop(key)
    if props:
        raise ValueError("unknown object keys: " + ", ".join(sorted(props)))
    if components:
        o["components"] = list(components)
    if children:
        o["children"] = list(children)
    return o


def inst(template, name=None, set_=None, components=None, children=None, **props):
    """An instance of a template."""
    o = {"template": template}
    if name is not None:
        o["name"] = name
    for key in ("tag", "active", "position", "rotation", "scale"):
        if key in props:
            o[key] = props.pop(key)
    if props:
        raise ValueError("unknown instance keys: " + ", ".join(sorted(props)))
    if components:
        o["components"] = list(components)
    if children:
        o["children"] = list(children)
    if set_:
        o["set"] = dict(set_)
    return o


def comp(type_, **fields):
    c = {"type": type_}
    c.update(fields)
    return c


def bind(target, component, op, arg=None):
    b = {"target": target, "component": component, "op": op}
    if arg is not None:
        b["arg"] = arg
    return b


REFERENCE = [0, 0, 1280, 720]
STRETCH = "stretch"


def rect(x, y, w, h, anchor=None, blocking=False, mask=False):
    """A layout drawn at [x, y, w, h] on the 1280 x 720 reference screen. `anchor` is the
    point of the parent's rectangle it keeps its distance to ([0.5, 0.5], the middle, when
    not given), or (min, max) to stretch with it. scene_file() turns it into the anchored
    form, relative to the nearest laid-out ancestor, so a panel's children move with it."""
    c = comp("RectLayout")
    c["_draw"] = [x, y, w, h]
    c["_anchor"] = anchor
    if blocking:
        c["blocking"] = True
    if mask:
        c["mask"] = True
    return c


def stretch(blocking=False, mask=False):
    """A layout that fills its parent's rectangle."""
    return rect(0, 0, 1280, 720, STRETCH, blocking, mask)


def anchored(draw, parent, anchor=None):
    """The anchored fields of a rectangle drawn at `draw` inside one drawn at `parent`."""
    if anchor is None:
        amin = amax = [0.5, 0.5]
    elif anchor == STRETCH:
        amin, amax = [0, 0], [1, 1]
    elif isinstance(anchor, tuple):
        amin, amax = anchor
    else:
        amin = amax = anchor
    px, py, pw, ph = parent
    x, y, w, h = draw
    fields = {}
    if amin != [0, 0]:
        fields["anchorMin"] = list(amin)
    if amax != [0, 0]:
        fields["anchorMax"] = list(amax)
    omin = [_num(x - (px + amin[0] * pw)), _num(y - (py + amin[1] * ph))]
    omax = [_num(x + w - (px + amax[0] * pw)), _num(y + h - (py + amax[1] * ph))]
    if omin != [0, 0]:
        fields["offsetMin"] = omin
    if omax != [0, 0]:
        fields["offsetMax"] = omax
    return fields


def _num(v):
    return int(v) if float(v).is_integer() else v


def _lay_out(o, parent):
    """Turns the drawn rectangles of `o` and its children into anchored layouts."""
    own = parent
    for c in o.get("components", []):
        if c.get("type") == "RectLayout" and "_draw" in c:
            draw, anchor = c.pop("_draw"), c.pop("_anchor")
            if anchor == STRETCH:
                draw = list(parent)
            extra = {k: c.pop(k) for k in ("blocking", "mask") if k in c}
            c.update(anchored(draw, parent, anchor))
            c.update(extra)
            own = draw
    for child in o.get("children", []):
        _lay_out(child, own)


def canvas_scaler():
    """The canvas's scaler: the 1280 x 720 reference screen always fits whole."""
    return comp("CanvasScaler", referenceResolution=[1280, 720], screenMatchMode="expand")


# ---- widgets -------------------------------------------------------------------------


def label(name, r, text="", size=None, color=None, **props):
    fields = {"text": text}
    if size is not None:
        fields["fontSize"] = size
    if color is not None:
        fields["color"] = color
    return obj(name, [rect(*r), comp("TextLabel", **fields)], **props)


def image(name, r, color, children=None, sprite=None, fill=None, **props):
    fields = {"color": color}
    if sprite is not None:
        fields["sprite"] = sprite
    if fill is not None:
        fields["fillAmount"] = fill
    return obj(name, [rect(*r), comp("Image", **fields)], children, **props)


def button(name, r, on_click, text=None, color="#3C6FB4", children=None, **props):
    comps = [rect(*r), comp("Image", color=color), comp("Button", onClick=list(on_click))]
    if text is not None:
        comps.append(comp("TextLabel", text=text))
    return obj(name, comps, children, **props)


def panel(name, r, color, children=None, **props):
    return image(name, r, color, children, **props)


SHADE = "#0000008C"


# Each time a modal panel is shown: the shade fades in and the box opens from its middle.
OPEN_CURVES = [
    {"path": "", "property": "alpha", "keys": [[0, 0], [0.2, 0.55]]},
    {"path": "Box", "property": "scale.y", "keys": [[0, 0.4], [0.15, 1]]},
]


def curve(path, prop, keys):
    return {"path": path, "property": prop, "keys": keys}


def modal(name, r, color, children=None, extra=None, show_state=None, **props):
    """A modal panel: a shade over the whole screen that takes every click and key of what
    lies behind, with the panel's box drawn at `r` first and `children` over it. Its
    animator opens it each time it is shown, on real time, since many open with the game
    paused; `show_state` replaces that animator's state (it gets the opening curves too)."""
    state = dict(show_state or {"name": "Open", "length": 0.2})
    state["curves"] = list(state.get("curves", [])) + OPEN_CURVES
    comps = ([stretch(blocking=True), comp("Image", color=SHADE)] + list(extra or []) +
             [comp("Animator", states=[state], unscaledTime=True)])
    box = obj("Box", [rect(*r), comp("Image", color=color)])
    return obj(name, comps, [box] + list(children or []), **props)


# ---- writing -------------------------------------------------------------------------


def _one_line(value):
    return json.dumps(value, ensure_ascii=False, separators=(", ", ": "))


def dumps(value, indent=0, lead=0):
    """JSON text: one line where it fits, else one member per line. `lead` is the width
    of what stands before the value on its first line (the indent and a key)."""
    flat = _one_line(value)
    if lead + len(flat) + 1 <= WIDTH or not isinstance(value, (dict, list)) or not value:
        return flat
    pad = " " * (indent + 2)
    if isinstance(value, list):
        items = [pad + dumps(v, indent + 2, indent + 2) for v in value]
        return "[\n" + ",\n".join(items) + "\n" + " " * indent + "]"
    items = []
    for k, v in value.items():
        key = json.dumps(k, ensure_ascii=False) + ": "
        items.append(pad + key + dumps(v, indent + 2, indent + 2 + len(key)))
    return "{\n" + ",\n".join(items) + "\n" + " " * indent + "}"


def scene_file(name=None, imports=None, assets=None, templates=None, objects=None):
    s = {}
    if name is not None:
        s["name"] = name
    if imports:
        s["imports"] = list(imports)
    if assets:
        s["assets"] = list(assets)
    if templates:
        s["templates"] = dict(templates)
        for t in s["templates"].values():
            _lay_out(t, REFERENCE)
    if objects is not None:
        s["objects"] = list(objects)
        for o in s["objects"]:
            _lay_out(o, REFERENCE)
    return s
