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


def rect(x, y, w, h, anchor=None):
    c = comp("RectLayout", rect=[x, y, w, h])
    if anchor is not None:
        c["anchor"] = anchor
    return c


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
    if objects is not None:
        s["objects"] = list(objects)
    return s
