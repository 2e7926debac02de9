"""The native headless runner, whose screens the page's must equal, and the reading of the
palette PNGs it writes as shots."""

import os
import shutil
import subprocess
import tempfile
import zlib

CLOCK = "21:30:00.00"


def run_headless(runner, data, keys, shots, extra=(), cwd=None, clock=CLOCK):
    """Runs the headless runner; returns {moment + ending: bytes of the shot file}."""
    folder = tempfile.mkdtemp(prefix="velvetreel-page-test-")
    try:
        args = [runner, "--headless", "--data", data, "--clock", clock, "--keys", keys]
        for moment, ending in shots:
            args += ["--shot", "%s=%s/%s%s" % (moment, folder, moment, ending)]
        args += list(extra)  # last: it may end with the command tail
        subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60,
                       cwd=cwd)
        files = {}
        for moment, ending in shots:
            path = os.path.join(folder, moment + ending)
            with open(path, "rb") as f:
                files[moment + ending] = f.read()
        return files
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def run_replay(runner, data, session, shots):
    """Replays a session file's text headless; returns {moment + ending: bytes}, as
    run_headless does."""
    folder = tempfile.mkdtemp(prefix="velvetreel-page-replay-")
    try:
        path = os.path.join(folder, "session.keys")
        with open(path, "w") as f:
            f.write(session)
        args = [runner, "--headless", "--data", data, "--replay", path]
        for moment, ending in shots:
            args += ["--shot", "%s=%s/%s%s" % (moment, folder, moment, ending)]
        answer = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                timeout=60)
        files = {}
        for moment, ending in shots:
            shot = os.path.join(folder, moment + ending)
            if not os.path.exists(shot):
                raise AssertionError("the replay wrote no %s shot: %s" % (
                    moment, answer.stderr.decode(errors="replace")))
            with open(shot, "rb") as f:
                files[moment + ending] = f.read()
        return files
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def palette_png_colours(png):
    """The RGB bytes of an 8-bit palette PNG (as the runner writes its shots), row by row."""
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, palette, width, height = 8, b"", None, 0, 0
    while pos < len(png):
        length = int.from_bytes(png[pos:pos + 4], "big")
        kind, body = png[pos + 4:pos + 8], png[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height = int.from_bytes(body[:4], "big"), int.from_bytes(body[4:8], "big")
            assert body[8] == 8 and body[9] == 3, "not an 8-bit palette PNG"
        elif kind == b"PLTE":
            palette = [body[i:i + 3] for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(width)
    for y in range(height):
        line = raw[y * (width + 1):(y + 1) * (width + 1)]
        kind, row = line[0], bytearray(line[1:])
        for x in range(width):
            left = row[x - 1] if x else 0
            up = previous[x]
            corner = previous[x - 1] if x else 0
            if kind == 1:
                row[x] = (row[x] + left) & 255
            elif kind == 2:
                row[x] = (row[x] + up) & 255
            elif kind == 3:
                row[x] = (row[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[x] = (row[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else
                                    corner)) & 255
        rows.append(bytes(row))
        previous = row
    return width, height, b"".join(palette[i] for row in rows for i in row)


def rgb_of(rgba):
    return bytes(b for i, b in enumerate(rgba) if i % 4 != 3)
