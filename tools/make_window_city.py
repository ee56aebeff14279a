#!/usr/bin/env python3
"""Writes tests/window/data/scenes/city.json: a city of blocks, roads and people around a
bus, with the driving HUD of hud.json, for measuring the window on a big scene; and
tests/window/data/textures/checker.png, the test scenes' one picture.

usage: tools/make_window_city.py [BLOCKS_PER_SIDE]   (default 16)
"""
import json
import random
import struct
import sys
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DATA = ROOT / "tests/window/data/scenes"


def write_checker(path, size=8):
    """An RGBA checker board of red and blue squares, 2 x 2 pixels each."""
    rows = b""
    for y in range(size):
        rows += b"\x00"
        for x in range(size):
            rows += bytes([220, 40, 40, 255] if (x // 2 + y // 2) % 2 else [40, 60, 220, 255])

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    png = (b"\x89PNG\r\n\x1a\n" +
           chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(png)


def main():
    write_checker(DATA.parent / "textures/checker.png")
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 16
    rng = random.Random(7)
    hud = json.loads((DATA / "hud.json").read_text())
    objects = [o for o in hud["objects"] if o.get("name") not in ("Road", "Ground")]
    block = 30
    half = n * block / 2
    objects.append({"name": "Ground", "components": [
        {"type": "Renderer", "mesh": "plane", "material": "Ground",
         "size": [n * block + 60, 1, n * block + 60]}]})
    streets = {"name": "Streets", "children": []}
    for i in range(n + 1):
        c = -half + i * block
        streets["children"].append({"name": f"NS{i}", "position": [c, 0.02, 0], "components": [
            {"type": "Renderer", "mesh": "box", "material": "Road",
             "size": [8, 0.04, n * block]}]})
        streets["children"].append({"name": f"EW{i}", "position": [0, 0.02, c], "components": [
            {"type": "Renderer", "mesh": "box", "material": "Road",
             "size": [n * block, 0.04, 8]}]})
    objects.append(streets)
    town = {"name": "Town", "children": []}
    for x in range(n):
        for z in range(n):
            cx, cz = -half + (x + 0.5) * block, -half + (z + 0.5) * block
            h = rng.choice([6, 8, 10, 14, 20])
            town["children"].append({"template": "House", "name": f"House{x}_{z}",
                                     "position": [cx, h / 2, cz],
                                     "set": {"Renderer.size": [12, h, 12],
                                             "Roof/.position": [0, h / 2 + 0.5, 0]}})
            for k in range(2):
                town["children"].append({"template": "Person", "name": f"Person{x}_{z}_{k}",
                                         "position": [cx - 9 + 18 * k, 0.9, cz - 9]})
    objects.append(town)
    templates = dict(hud["templates"])
    templates["Person"] = {"name": "Person", "components": [
        {"type": "Renderer", "mesh": "cylinder", "material": "BusPaint",
         "size": [0.6, 1.8, 0.6]}],
        "children": [{"name": "Head", "position": [0, 1.2, 0], "components": [
            {"type": "Renderer", "mesh": "sphere", "material": "Wall",
             "size": [0.5, 0.5, 0.5]}]}]}
    scene = {"name": "City", "imports": hud["imports"], "templates": templates,
             "objects": objects}
    (DATA / "city.json").write_text(json.dumps(scene, ensure_ascii=False, indent=1) + "\n")


if __name__ == "__main__":
    main()
