#!/usr/bin/env python3
"""Writes the fuzz targets' seed inputs into OUT/<target>/, made from the game's data/,
the tests' data and scripts, and small pictures, sounds and stores made here.

    fuzz/make_seeds.py OUT
"""
import hashlib
import json
import pathlib
import sqlite3
import struct
import sys
import tempfile
import wave
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent


def put(out, target, data):
    folder = out / target
    folder.mkdir(parents=True, exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    (folder / hashlib.sha1(data).hexdigest()).write_bytes(data)


def scene_seeds(out):
    # scene.json \0 lib.json \0 build.json
    files = sorted(ROOT.glob("data/**/*.json")) + sorted(ROOT.glob("tests/**/data/**/*.json"))
    for f in files:
        text = f.read_text()
        try:
            doc = json.loads(text)
        except ValueError:
            continue
        if isinstance(doc, list):
            # A build list: with a scene that it does not name, and one that it does.
            put(out, "scene", b'{"objects": []}\0\0' + text.encode())
        elif isinstance(doc, dict) and "objects" not in doc:
            # Templates: imported by a scene that instances each of them.
            names = list(doc.get("templates", {}))[:8]
            scene = {"imports": ["lib.json"], "objects": [{"template": n} for n in names]}
            put(out, "scene", json.dumps(scene).encode() + b"\0" + text.encode() + b"\0")
        else:
            put(out, "scene", text.encode() + b"\0\0")
    # The shapes of faults once found: a number out of range, templates that multiply,
    # an import of itself, deep nesting.
    put(out, "scene", b'{"objects": [{"name": "A", "position": [0, 1e400, 0]}]}\0\0')
    doubling = {"T0": {"name": "x", "components": [{"type": "Spinner"}]}}
    for i in range(1, 12):
        doubling["T%d" % i] = {"name": "x", "children": [{"template": "T%d" % (i - 1)}] * 2}
    put(out, "scene", json.dumps({"templates": doubling, "objects": [{"template": "T11"}]})
        .encode() + b"\0\0")
    put(out, "scene", b'{"imports": ["lib.json"], "objects": []}\0{"imports": ["lib.json"]}\0')
    put(out, "scene", b'{"objects": [' + b'{"name": "n", "children": [' * 40 + b'{"name": "leaf"}' +
        b']}' * 40 + b']}\0\0')
    put(out, "scene", b'{"objects": [{"name": "A", "children": [{"template": "T", "set": '
        b'{"Probe.count": 1, ".position": [1, 2, 3]}}]}], "templates": {"T": {"name": "T"}}}'
        b"\0\0")


def script_seeds(out):
    for f in sorted(ROOT.glob("tests/**/scripts/*.json")):
        put(out, "script", f.read_bytes())
    put(out, "script", json.dumps([
        {"frames": 2}, {"seconds": 0.5}, {"click": "Canvas/Play"}, {"press": "Canvas/Brake"},
        {"release": "Canvas/Brake"}, {"slider": "Canvas/Throttle", "value": 0.7},
        {"key": "Escape"}, {"message": {"object": "Ads", "op": "GetReward", "arg": 3}},
        {"until": {"active": "Canvas/Pause"}, "timeout": 2},
        {"until": {"text": "Canvas/Time", "equals": "0:59"}, "timeout": 1},
        {"dump": ["store", "scene", "timeScale", "active:A", "text:B", "slider:C"]},
        {"host": {"fail": True}}]))


def png(width, height, color_type, depth, rows, interlace=0):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff))
    header = struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, interlace)
    raw = b"".join(b"\0" + r for r in rows)
    extra = b""
    if color_type == 3:
        extra = chunk(b"PLTE", bytes([255, 0, 0, 0, 255, 0, 0, 0, 255])) + \
            chunk(b"tRNS", bytes([128]))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def png_seeds(out):
    put(out, "png", png(1, 1, 6, 8, [bytes([10, 20, 30, 255])]))
    put(out, "png", png(3, 2, 2, 8, [bytes(range(9)), bytes(range(9, 18))]))
    put(out, "png", png(2, 2, 0, 16, [bytes(4), bytes([255] * 4)]))
    put(out, "png", png(4, 1, 3, 2, [bytes([0b00011011])]))
    put(out, "png", png(2, 2, 4, 8, [bytes([1, 2, 3, 4]), bytes([5, 6, 7, 8])], interlace=1))


def wav_bytes(rate, channels, width, frames):
    with tempfile.TemporaryFile() as f:
        with wave.open(f, "wb") as w:
            w.setnchannels(channels)
            w.setsampwidth(width)
            w.setframerate(rate)
            w.writeframes(bytes((i * 37) & 0xff for i in range(frames * channels * width)))
        f.seek(0)
        return f.read()


def wav_seeds(out):
    put(out, "wav", wav_bytes(8000, 1, 1, 64))
    put(out, "wav", wav_bytes(22050, 2, 2, 64))
    put(out, "wav", wav_bytes(44100, 1, 2, 32))
    put(out, "wav", wav_bytes(11025, 2, 3, 16))


def store_seeds(out):
    put(out, "store", b"")
    put(out, "store", b"SQLite format 3\0" + bytes(84))
    for journal, version in (("DELETE", 1), ("WAL", 1), ("DELETE", 2), ("DELETE", -1)):
        with tempfile.TemporaryDirectory() as d:
            path = pathlib.Path(d) / "s.db"
            db = sqlite3.connect(path)
            db.execute("PRAGMA journal_mode=" + journal)
            db.execute("CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT "
                       "NULL, ival INTEGER, rval REAL) WITHOUT ROWID")
            db.executemany("INSERT INTO settings VALUES(?, ?, ?, ?)", [
                ("LevelsUnlocked", 1, 4, None), ("SoundVolume", 2, None, 0.5),
                ("Vehicle0", 1, 1, None), ("odd", 7, "x", None)])
            db.execute("PRAGMA user_version=%d" % version)
            db.commit()
            db.close()  # a WAL store keeps its WAL header once the log is folded in
            put(out, "store", path.read_bytes())


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = pathlib.Path(sys.argv[1])
    for make in (scene_seeds, script_seeds, png_seeds, wav_seeds, store_seeds):
        make(out)


if __name__ == "__main__":
    main()
