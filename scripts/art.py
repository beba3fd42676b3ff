#!/usr/bin/env python3
"""Turns the editable pixel maps in resources/art/ into the program's pictures.

Every art file resources/art/NAME.txt becomes one picture, by default
resources/pictures/NAME.bmp (kind bitmap) or resources/pictures/NAME.ico
(kind icon). The generated files are committed; the build uses them as they
are, so Python is needed only when a picture changes. Run

    scripts/art.py            # regenerate every picture
    scripts/art.py FILE...    # regenerate the pictures of these art files
    scripts/art.py --check    # exit 1 when a committed picture is stale

Art file format (plain text, one statement per line, '#' starts a comment
line; blank lines are ignored outside images):

    kind icon | bitmap        required, first statement
    output pictures/x.ico     optional, path relative to resources/
    colour C RRGGBB           palette: one character C, a colour in hex
    colour C RRGGBBAA         ... with alpha (icons only; bitmaps are opaque)
    colour C transparent      fully transparent (icons only)
    image                     starts an image; the rows follow, one line
    <rows>                    per pixel row, top row first, one palette
                              character per pixel; every row equally long

Inside an image every non-empty line up to the next statement is a row,
so '#' cannot be a palette character.

A bitmap file holds exactly one image of any size and becomes a 24-bit
.bmp. An icon file holds one or more square images (16, 32, 48, ... up to
256 pixels) and becomes a 32-bit .ico with alpha, one entry per image. The
space character may be used as a palette character; rows are not trimmed
on the right, so keep every row its full width.
"""

import os
import struct
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
RES = os.path.join(ROOT, "resources")
ART = os.path.join(RES, "art")


class ArtError(Exception):
    pass


def parse(path):
    kind = None
    output = None
    palette = {}
    images = []
    rows = None
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, raw in enumerate(lines, 1):
        line = raw.rstrip("\r")
        where = "%s:%d" % (path, number)
        if rows is not None and line and not line.startswith(("#", "image", "colour", "kind", "output")):
            rows.append(line)
            continue
        stripped = line.strip()
        if not stripped or stripped.startswith("#"):
            continue
        words = stripped.split()
        if words[0] == "kind":
            if len(words) != 2 or words[1] not in ("icon", "bitmap"):
                raise ArtError("%s: kind must be icon or bitmap" % where)
            kind = words[1]
        elif words[0] == "output":
            if len(words) != 2:
                raise ArtError("%s: output takes one path" % where)
            output = words[1]
        elif words[0] == "colour":
            # "colour C value"; C may be a blank, so split by position.
            rest = line[line.index("colour") + len("colour"):]
            if len(rest) < 3 or rest[0] != " ":
                raise ArtError("%s: colour C RRGGBB[AA] | transparent" % where)
            char, value = rest[1], rest[2:].strip()
            if char == "#":
                raise ArtError("%s: '#' starts comments and cannot be a colour" % where)
            palette[char] = parse_colour(value, where)
        elif words[0] == "image":
            rows = []
            images.append(rows)
        else:
            raise ArtError("%s: unknown statement %r" % (where, words[0]))
    if kind is None:
        raise ArtError("%s: no kind statement" % path)
    if not images:
        raise ArtError("%s: no image" % path)
    pictures = []
    for rows in images:
        if not rows:
            raise ArtError("%s: empty image" % path)
        width = len(rows[0])
        if any(len(r) != width for r in rows):
            raise ArtError("%s: rows of an image differ in length" % path)
        pixels = []
        for r in rows:
            for c in r:
                if c not in palette:
                    raise ArtError("%s: character %r is not in the palette" % (path, c))
            pixels.append([palette[c] for c in r])
        pictures.append((width, len(rows), pixels))
    if kind == "bitmap":
        if len(pictures) != 1:
            raise ArtError("%s: a bitmap holds exactly one image" % path)
        if any(p[3] != 255 for row in pictures[0][2] for p in row):
            raise ArtError("%s: bitmaps are opaque; use a key colour instead" % path)
    else:
        for w, h, _ in pictures:
            if w != h or not 1 <= w <= 256:
                raise ArtError("%s: icon images are square, at most 256 pixels" % path)
    if output is None:
        name = os.path.splitext(os.path.basename(path))[0]
        output = "pictures/%s.%s" % (name, "ico" if kind == "icon" else "bmp")
    return kind, os.path.join(RES, output), pictures


def parse_colour(value, where):
    if value == "transparent":
        return (0, 0, 0, 0)
    try:
        if len(value) == 6:
            return (int(value[0:2], 16), int(value[2:4], 16), int(value[4:6], 16), 255)
        if len(value) == 8:
            return (int(value[0:2], 16), int(value[2:4], 16), int(value[4:6], 16), int(value[6:8], 16))
    except ValueError:
        pass
    raise ArtError("%s: bad colour %r" % (where, value))


def bmp_bytes(width, height, pixels):
    stride = (width * 3 + 3) & ~3
    body = bytearray()
    for row in reversed(pixels):  # bottom-up
        line = bytearray()
        for r, g, b, _ in row:
            line += bytes((b, g, r))
        line += b"\0" * (stride - len(line))
        body += line
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(header) + len(body), 0, 0, 14 + len(header))
    return file_header + header + bytes(body)


def icon_image_bytes(size, pixels):
    xor = bytearray()
    for row in reversed(pixels):
        for r, g, b, a in row:
            xor += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(pixels):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return header + bytes(xor) + bytes(mask)


def ico_bytes(pictures):
    pictures = sorted(pictures, key=lambda p: p[0])
    images = [icon_image_bytes(w, px) for w, _, px in pictures]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (w, _, _), data in zip(pictures, images):
        dim = 0 if w == 256 else w
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def render(path):
    kind, output, pictures = parse(path)
    if kind == "bitmap":
        w, h, px = pictures[0]
        return output, bmp_bytes(w, h, px)
    return output, ico_bytes(pictures)


def main(argv):
    check = "--check" in argv
    files = [a for a in argv if a != "--check"]
    if not files:
        files = sorted(os.path.join(ART, n) for n in os.listdir(ART) if n.endswith(".txt"))
    stale = []
    try:
        for path in files:
            output, data = render(path)
            old = None
            if os.path.exists(output):
                with open(output, "rb") as f:
                    old = f.read()
            if old == data:
                continue
            if check:
                stale.append(os.path.relpath(output, ROOT))
                continue
            os.makedirs(os.path.dirname(output), exist_ok=True)
            with open(output, "wb") as f:
                f.write(data)
            print("wrote", os.path.relpath(output, ROOT))
    except (ArtError, OSError) as e:
        print("art.py:", e, file=sys.stderr)
        return 2
    if stale:
        print("stale pictures (run scripts/art.py):", " ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
