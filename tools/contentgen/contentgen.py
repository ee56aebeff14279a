#!/usr/bin/env python3
"""Writes the game's shipped scene data from tools/contentgen/city.json.

    tools/contentgen/contentgen.py [--out DIR]

DIR (default: the repository's data/ folder) receives build.json, scenes/*.json and
templates/*.json. Files the generator does not write are left alone; the output depends
on city.json only, so running it twice gives the same bytes.
"""

import argparse
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # keep the source folder clean

import gameplay  # noqa: E402
import menus  # noqa: E402
from scenegen import dumps  # noqa: E402


def load_city(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def build(city):
    """Every file to write, as {relative path: JSON value}, in a stable order."""
    scenes = city["scenes"]
    idx = {s["name"]: i for i, s in enumerate(scenes)}
    levels = city["levels"]
    files = {
        "build.json": [{"index": i, "name": s["name"], "file": s["file"]}
                       for i, s in enumerate(scenes)],
        menus.COMMON: menus.common_file(),
    }
    makers = {
        "Splash": lambda: menus.splash(city, idx),
        "MainMenu": lambda: menus.main_menu(city, idx),
        "VehicleShop": lambda: menus.vehicle_shop(city),
        "LevelSelect": lambda: menus.level_select(city, levels),
        "Loading": lambda: menus.loading(city, levels),
        "Gameplay": lambda: gameplay.gameplay_scene(city),
        "BicycleSelection": lambda: menus.bicycle_selection(city),
        "ModeSelection": lambda: menus.mode_selection(city, idx),
    }
    for s in scenes:
        files[s["file"]] = makers[s["name"]]()
    files.update(gameplay.extra_files(city))
    return files


def write(files, out):
    for rel, value in files.items():
        path = os.path.join(out, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        text = dumps(value) + "\n"
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(HERE, "..", "..", "data"),
                        help="the data folder to write (default: the repository's data/)")
    parser.add_argument("--city", default=os.path.join(HERE, "city.json"),
                        help="the description to read (default: city.json beside this tool)")
    parser.add_argument("--describe", action="store_true",
                        help="print the districts, stops and levels instead of writing")
    args = parser.parse_args(argv)
    try:
        city = load_city(args.city)
        if args.describe:
            print(gameplay.describe(city))
            return 0
        files = build(city)
    except (OSError, ValueError, KeyError) as e:
        # A description that does not make a playable city: say why, write nothing.
        print("contentgen: %s: %s" % (args.city, e), file=sys.stderr)
        return 1
    write(files, os.path.normpath(args.out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
