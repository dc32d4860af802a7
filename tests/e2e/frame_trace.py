#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Compares the GL calls that the real clouds binary made, as `apitrace dump -v`
prints them, with the calls the program is meant to make: the start-up set-up
(3D set-up, culling, light 0, four BMP textures, three cloud textures) and one
whole frame (clear, 2D and 3D set-up, camera, light, the scene's floor, 24
boxes and teapot, the 60 cloud layers and the state restored after them).

Usage: frame_trace.py DUMP TEAPOT_DATA [FRAME...]
  DUMP         output of `apitrace dump -v --color=never --multiline=false`
  TEAPOT_DATA  tests/data/teapot.txt (the teapot's patches and control points)
  FRAME        which frames to compare, counted from 1 (default 2: the first
               frame whose clear colour is the sky set by the frame before);
               -1 is the trace's last frame, -2 the one before it

The run it expects: `clouds --windowed` (800 x 600), no key or mouse input.
Exit status 0 when every call matches, 1 with the first differences otherwise.
"""
import math
import re
import struct
import sys

WIDTH, HEIGHT = 800, 600


def f32(x):
    """x rounded to the nearest 32-bit float."""
    return struct.unpack("f", struct.pack("f", x))[0]


class Any:
    """An argument whose value is not checked (pixel blobs, returned names)."""

    def __repr__(self):
        return "*"


ANY = Any()


class Flags(frozenset):
    """A bit mask printed as NAME | NAME: compared as a set of names."""

    def __repr__(self):
        return " | ".join(sorted(self))


def flags(*names):
    return Flags(names)


class Double(float):
    """A 64-bit argument: printed with 16 or 17 digits, compared closely."""


# ---------------------------------------------------------------- the dump

CALL_RE = re.compile(r"^(\d+) (\w+)\((.*)\)(?: = (.*))?$")


def split_top(text):
    """Splits 'a = 1, b = {1, 2}, c = "x, y"' at the commas outside braces and quotes."""
    parts, depth, quoted, start = [], 0, False, 0
    for i, ch in enumerate(text):
        if quoted:
            if ch == '"' and text[i - 1] != "\\":
                quoted = False
        elif ch == '"':
            quoted = True
        elif ch == "{":
            depth += 1
        elif ch == "}":
            depth -= 1
        elif ch == "," and depth == 0:
            parts.append(text[start:i].strip())
            start = i + 1
    if text[start:].strip():
        parts.append(text[start:].strip())
    return parts


def parse_value(text):
    text = text.strip()
    if text.startswith("{") and text.endswith("}"):
        return [parse_value(t) for t in split_top(text[1:-1])]
    if text.startswith("&"):
        return parse_value(text[1:])
    if " | " in text:
        return Flags(t.strip() for t in text.split("|"))
    try:
        return float(text)
    except ValueError:
        return text


def parse_dump(path):
    """The dump's calls as (number, name, [argument values], returned text)."""
    calls = []
    with open(path, encoding="utf-8", errors="replace") as dump:
        for line in dump:
            line = line.rstrip("\n")
            if line.endswith("// fake"):  # state apitrace makes up, not a call of ours
                continue
            m = CALL_RE.match(line)
            if not m:
                continue
            number, name, args, ret = m.groups()
            values = []
            for arg in split_top(args):
                _, _, value = arg.partition(" = ")
                values.append(parse_value(value))
            calls.append((int(number), name, values, ret))
    return calls


# ------------------------------------------------------- expected calls

class Expect:
    def __init__(self):
        self.calls = []

    def __getattr__(self, name):
        if not name.startswith("gl"):
            raise AttributeError(name)
        return lambda *args: self.calls.append((name, list(args), ""))


def opengl_init(e, depth, a, r, g, b):
    e.glClearColor(f32(r), f32(g), f32(b), f32(a))
    e.glViewport(0, 0, WIDTH, HEIGHT)
    e.glMatrixMode("GL_PROJECTION")
    e.glLoadIdentity()
    # gluPerspective(45, WIDTH / HEIGHT, 0.1, depth) as the matrix GLU multiplies on.
    aspect, near, far = WIDTH / HEIGHT, 0.1, depth
    cot = 1 / math.tan(math.radians(45.0) / 2)
    e.glMultMatrixd([Double(v) for v in (cot / aspect, 0, 0, 0, 0, cot, 0, 0, 0, 0,
                                          -(far + near) / (far - near), -1, 0, 0,
                                          -2 * near * far / (far - near), 0)])
    e.glMatrixMode("GL_MODELVIEW")
    e.glLoadIdentity()
    e.glClearDepth(Double(depth))
    e.glEnable("GL_DEPTH_TEST")
    e.glDepthFunc("GL_LEQUAL")
    e.glColor4f(1, 1, 1, 0.5)
    e.glBlendFunc("GL_SRC_ALPHA", "GL_ONE")
    e.glLightModeli("GL_LIGHT_MODEL_LOCAL_VIEWER", 1)
    e.glHint("GL_LINE_SMOOTH_HINT", "GL_NICEST")
    e.glHint("GL_POLYGON_SMOOTH_HINT", "GL_NICEST")
    e.glHint("GL_PERSPECTIVE_CORRECTION_HINT", "GL_NICEST")
    e.glEnable("GL_AUTO_NORMAL")
    e.glEnable("GL_NORMALIZE")


def opengl_i2d(e, a, r, g, b):
    e.glClearColor(f32(r), f32(g), f32(b), f32(a))
    e.glViewport(0, 0, WIDTH, HEIGHT)
    e.glMatrixMode("GL_PROJECTION")
    e.glLoadIdentity()
    e.glOrtho(Double(-2), Double(2), Double(-2 * HEIGHT / WIDTH), Double(2 * HEIGHT / WIDTH), Double(-2),
              Double(2))
    e.glMatrixMode("GL_MODELVIEW")
    e.glLoadIdentity()
    e.glEnable("GL_DEPTH_TEST")
    e.glDepthFunc("GL_LEQUAL")
    e.glEnable("GL_NORMALIZE")


def findnormal(v1, v2, v3):
    t1 = [a - b for a, b in zip(v1, v2)]
    t2 = [a - b for a, b in zip(v2, v3)]
    n = [t1[1] * t2[2] - t1[2] * t2[1], t1[2] * t2[0] - t1[0] * t2[2], t1[0] * t2[1] - t1[1] * t2[0]]
    length = f32(math.sqrt(sum(c * c for c in n))) or 1.0
    return [f32(c / length) for c in n]


def linefree(e, tx1, ty1, tx2, ty2, p1, p2):
    e.glTexCoord2f(tx1, ty1)
    e.glVertex3f(*p1)
    e.glTexCoord2f(tx2, ty2)
    e.glVertex3f(*p2)


def quad(e, extent, p1, p2, p3, p4):
    """The two-sided textured quad of the floor (extent 3) and of a cloud layer (1)."""
    e.glLightModeli("GL_LIGHT_MODEL_TWO_SIDE", 1)
    e.glDisable("GL_CULL_FACE")
    e.glBegin("GL_QUADS")
    e.glNormal3f(*findnormal(p2, p1, p3))
    linefree(e, extent, extent, 0, extent, p2, p1)
    linefree(e, 0, 0, extent, 0, p3, p4)
    e.glEnd()
    e.glEnable("GL_CULL_FACE")
    e.glLightModeli("GL_LIGHT_MODEL_TWO_SIDE", 0)


def cubo2(e, x, y, z, x1, y1, z1, x2, y2, z2, tsize):
    x, y, z, x1, y1, z1, x2, y2, z2, tsize = map(f32, (x, y, z, x1, y1, z1, x2, y2, z2, tsize))
    dx, dy, dz = f32((x2 - x1) * tsize), f32((y2 - y1) * tsize), f32((z2 - z1) * tsize)
    faces = [
        [((x1, y1, z2), (0, 0)), ((x2, y1, z2), (dx, 0)), ((x2, y2, z2), (dx, dy)), ((x1, y2, z2), (0, dy))],
        [((x1, y1, z1), (dx, 0)), ((x1, y2, z1), (dx, dy)), ((x2, y2, z1), (0, dy)), ((x2, y1, z1), (0, 0))],
        [((x1, y2, z1), (0, dz)), ((x1, y2, z2), (0, 0)), ((x2, y2, z2), (dx, 0)), ((x2, y2, z1), (dx, dz))],
        [((x1, y1, z1), (dx, dz)), ((x2, y1, z1), (0, dz)), ((x2, y1, z2), (0, 0)), ((x1, y1, z2), (dx, 0))],
        [((x2, y1, z1), (dz, 0)), ((x2, y2, z1), (dz, dy)), ((x2, y2, z2), (0, dy)), ((x2, y1, z2), (0, 0))],
        [((x1, y1, z1), (0, 0)), ((x1, y1, z2), (dz, 0)), ((x1, y2, z2), (dz, dy)), ((x1, y2, z1), (0, dy))],
    ]
    e.glPushMatrix()
    e.glTranslatef(x, y, z)
    e.glBegin("GL_QUADS")
    for face in faces:
        e.glNormal3f(*findnormal(face[0][0], face[1][0], face[2][0]))
        for position, (s, t) in face:
            e.glTexCoord2f(s, t)
            e.glVertex3f(*position)
    e.glEnd()
    e.glPopMatrix()


def read_teapot(path):
    numbers, section = {"patches": [], "points": []}, None
    with open(path, encoding="utf-8") as data:
        for line in data:
            line = line.split("#")[0].split()
            if not line:
                continue
            if line[0] in numbers:
                section = line[0]
                continue
            numbers[section].append([float(v) for v in line])
    return [[int(i) for i in row] for row in numbers["patches"]], numbers["points"]


def putglteapot(e, teapot, x, y, z, scale, res):
    patches, points = teapot
    grid = max(res, 2)
    e.glPushMatrix()
    e.glTranslatef(x, y, z)
    e.glScalef(scale, scale, scale)
    e.glPushAttrib(flags("GL_EVAL_BIT", "GL_ENABLE_BIT", "GL_POLYGON_BIT"))
    e.glCullFace("GL_FRONT")
    e.glEnable("GL_AUTO_NORMAL")
    e.glEnable("GL_MAP2_VERTEX_3")
    e.glEnable("GL_MAP2_TEXTURE_COORD_2")
    for i, patch in enumerate(patches):
        def net(reverse, negate):
            return [(-1 if l in negate else 1) * f32(points[patch[4 * j + (3 - k if reverse else k)]][l])
                    for j in range(4) for k in range(4) for l in range(3)]

        nets = [net(False, ()), net(True, (1,))]
        if i < 6:
            nets += [net(True, (0,)), net(False, (0, 1))]
        e.glMapGrid2f(grid, 0, 1, grid, 0, 1)
        e.glMap2f("GL_MAP2_TEXTURE_COORD_2", 0, 1, 2, 2, 0, 1, 4, 2, [0, 0, 1, 0, 0, 1, 1, 1])
        for points_of_net in nets:
            e.glMap2f("GL_MAP2_VERTEX_3", 0, 1, 3, 4, 0, 1, 12, 4, points_of_net)
            e.glEvalMesh2("GL_FILL", 0, grid, 0, grid)
    e.glCullFace("GL_BACK")
    e.glPopAttrib()
    e.glPopMatrix()


# The scene's boxes: slot, translation, corner 1, corner 2 (texture scale 0.5).
BATTLEMENT = ((-0.1, 0, -0.1), (0.1, 0.25, 0.1))
BOXES = [
    (1, (0, 0, 0), (-3, 0, -3), (3, 0.5, 3)),
    (1, (0, 0.5, 0), (-2.5, 0, -2.5), (2.5, 0.5, 2.5)),
    (1, (0, 1, 0), (-2, 0, -2), (2, 0.5, 2)),
    (1, (0, 1.5, 0), (-1.5, 0, -1.5), (1.5, 0.5, 1.5)),
    (1, (0, 2, 0), (-1, 0, -1), (1, 0.5, 1)),
    (1, (0, 2.5, 0), (-0.5, 0, -0.5), (0.5, 0.5, 0.5)),
    (1, (-6, 0, -2), (-0.25, 0, -0.25), (0.25, 3, 0.25)),
    (1, (-6, 0, 0), (-0.25, 0, -0.25), (0.25, 3, 0.25)),
    (1, (-6, 0, 2), (-0.25, 0, -0.25), (0.25, 3, 0.25)),
    (1, (0, 0, -5), (-6.5, 0, -0.25), (3, 1.6, 0.25)),
    (2, (6, 0, 0), (-0.7, 0, -0.7), (0.7, 4.5, 0.7)),
    (2, (6, 4.5, 0), (-1, 0, -1), (1, 0.5, 1)),
] + [(2, t) + BATTLEMENT for t in [
    (5.1, 5, -0.9), (5.1, 5, -0.3), (5.1, 5, 0.3), (5.1, 5, 0.9),
    (6.9, 5, -0.9), (6.9, 5, -0.3), (6.9, 5, 0.3), (6.9, 5, 0.9),
    (5.7, 5, -0.9), (6.3, 5, -0.9), (5.7, 5, 0.9), (6.3, 5, 0.9)]]


def scena(e, teapot, textures, size):
    e.glPushMatrix()
    e.glScalef(size, size, size)
    e.glBindTexture("GL_TEXTURE_2D", textures[0])
    quad(e, 3, (-10, 0, -10), (10, 0, -10), (-10, 0, 10), (10, 0, 10))
    slot = None
    for box_slot, t, c1, c2 in BOXES:
        if box_slot != slot:
            slot = box_slot
            e.glBindTexture("GL_TEXTURE_2D", textures[slot])
        cubo2(e, *t, *c1, *c2, 0.5)
    e.glBindTexture("GL_TEXTURE_2D", textures[3])
    e.glPushMatrix()
    e.glTranslatef(0, 0, 7.5)
    e.glRotatef(90, -1, 0, 0)
    putglteapot(e, teapot, 0, 0, 0, 1, 32)
    e.glPopMatrix()
    e.glPopMatrix()


def genclouds3d(e, x, y, z, h, size, quality, time, kind, texture):
    e.glBindTexture("GL_TEXTURE_2D", texture)
    e.glEnable("GL_BLEND")  # SETGLSPRITE(false)
    e.glDepthMask("GL_FALSE")
    e.glEnable("GL_ALPHA_TEST")
    first = {0: ("GL_ONE", "GL_ONE_MINUS_SRC_COLOR"), 1: ("GL_ONE", "GL_ONE_MINUS_SRC_ALPHA"),
             2: ("GL_SRC_ALPHA_SATURATE", "GL_ONE_MINUS_SRC_ALPHA")}
    if kind in first:
        e.glBlendFunc(*first[kind])
    e.glGetString("GL_VERSION")  # the version check, asked whatever the kind
    second = {3: ("GL_CONSTANT_COLOR", "GL_SRC_ALPHA_SATURATE"),
              4: ("GL_ONE_MINUS_CONSTANT_ALPHA", "GL_ONE_MINUS_SRC_COLOR")}
    if kind in second:
        e.glBlendFunc(*second[kind])
    e.glPushMatrix()
    e.glTranslatef(x, y, z)
    e.glScalef(size, 1, size)
    layers = round(quality / 2 * 10)  # Python rounds halves to even
    for half in (h / 2, -h / 2):
        for i in range(1, layers + 1):
            e.glAlphaFunc("GL_GREATER", f32(0.1 / (quality / 2) * i))
            e.glPushMatrix()
            e.glTranslatef(0, f32(half / 10 / (quality / 2) * i), 0)
            e.glMatrixMode("GL_TEXTURE")
            e.glPushMatrix()
            e.glTranslatef(0, time, 0)
            quad(e, 1, (-0.5, 0, -0.5), (0.5, 0, -0.5), (-0.5, 0, 0.5), (0.5, 0, 0.5))
            e.glPopMatrix()
            e.glMatrixMode("GL_MODELVIEW")
            e.glPopMatrix()
    e.glPopMatrix()
    e.glBlendFunc("GL_SRC_ALPHA", "GL_ONE")
    e.glDisable("GL_ALPHA_TEST")
    e.glDepthMask("GL_TRUE")  # SETGLSPRITEOFF
    e.glDisable("GL_BLEND")
    e.glDisable("GL_ALPHA_TEST")


def texture_load(e, name, depth):
    e.glEnable("GL_TEXTURE_2D")
    e.glGenTextures(1, name)
    e.glBindTexture("GL_TEXTURE_2D", name)
    for pname in ("GL_UNPACK_ALIGNMENT", "GL_UNPACK_ROW_LENGTH", "GL_UNPACK_SKIP_ROWS", "GL_UNPACK_SKIP_PIXELS"):
        e.glPixelStorei(pname, 4 if pname == "GL_UNPACK_ALIGNMENT" else 0)
    for pname, value in (("GL_TEXTURE_MIN_FILTER", "GL_LINEAR"), ("GL_TEXTURE_MAG_FILTER", "GL_LINEAR"),
                         ("GL_TEXTURE_WRAP_S", "GL_REPEAT"), ("GL_TEXTURE_WRAP_T", "GL_REPEAT")):
        e.glTexParameteri("GL_TEXTURE_2D", pname, value)
    if depth == 24:
        e.glTexImage2D("GL_TEXTURE_2D", 0, 3, ANY, ANY, 0, "GL_RGB", "GL_UNSIGNED_BYTE", ANY)
    elif depth == 32:
        e.glTexImage2D("GL_TEXTURE_2D", 0, "GL_RGBA", ANY, ANY, 0, "GL_BGRA", "GL_UNSIGNED_BYTE", ANY)


def cloud_texture(e, name):
    e.glEnable("GL_TEXTURE_2D")
    e.glGenTextures(1, name)
    e.glBindTexture("GL_TEXTURE_2D", name)
    for pname, value in (("GL_TEXTURE_MIN_FILTER", "GL_LINEAR"), ("GL_TEXTURE_MAG_FILTER", "GL_LINEAR"),
                         ("GL_TEXTURE_WRAP_S", "GL_REPEAT"), ("GL_TEXTURE_WRAP_T", "GL_REPEAT")):
        e.glTexParameteri("GL_TEXTURE_2D", pname, value)
    e.glTexImage2D("GL_TEXTURE_2D", 0, 4, 256, 256, 0, "GL_RGBA", "GL_UNSIGNED_BYTE", ANY)
    e.glBindTexture("GL_TEXTURE_2D", name)


def expected_start_up(picture_depths):
    e = Expect()
    opengl_init(e, 100.0, 0.0, 0.4666666666666667, 0.7333333333333333, 1.0)
    e.glEnable("GL_CULL_FACE")  # SETGLREFRACTIVE
    e.glCullFace("GL_BACK")
    e.glFrontFace("GL_CCW")
    e.glEnable("GL_LIGHTING")  # SETGLLIGHT(GL_LIGHT0, 0, 0, 0, 0.1)
    e.glLightfv("GL_LIGHT0", "GL_AMBIENT", [0.5, 0.5, 0.5, 1])
    e.glLightfv("GL_LIGHT0", "GL_DIFFUSE", [1, 1, 1, 1])
    e.glLightfv("GL_LIGHT0", "GL_SPECULAR", [1, 1, 1, 1])
    e.glEnable("GL_LIGHT0")
    e.glLightfv("GL_LIGHT0", "GL_POSITION", [0, 0, 0, f32(0.1)])
    for slot, depth in enumerate(picture_depths):
        texture_load(e, slot + 1, depth)
    for mode in range(3):
        cloud_texture(e, 5 + mode)
    return e.calls


def expected_frame(teapot, frame):
    e = Expect()
    time = 0.0
    for _ in range(frame):
        time = f32(time - 0.0025)
    e.glClear("GL_COLOR_BUFFER_BIT")  # the frame loop's own clear
    e.glClear(flags("GL_COLOR_BUFFER_BIT", "GL_DEPTH_BUFFER_BIT"))
    e.glLoadIdentity()
    opengl_i2d(e, 0, 0, 0, 0)
    opengl_init(e, 100.0, 0.0, 0.4666666666666667, 0.7333333333333333, 0.9411764705882353)
    e.glTranslatef(0, -7, -30)
    e.glTranslatef(0, 0, 0)  # SETGLMOUSEMOVE(GL_M0, 2), mouse untouched
    e.glRotatef(0, 1, 0, 0)
    e.glRotatef(0, 0, 1, 0)
    e.glRotatef(45, 0, -1, 0)
    e.glLightfv("GL_LIGHT0", "GL_POSITION", [0, 10, 0, f32(0.1)])  # PUTGLPOINTLIGHT, no marker
    scena(e, teapot, {0: 1, 1: 2, 2: 3, 3: 4}, 1.5)
    genclouds3d(e, 0, 14, 0, 2.5, 30, 6, time, 0, 6)  # TEXCLOUD[1]: SELMODE starts at 1
    e.glXSwapBuffers()
    return e.calls


# -------------------------------------------------------------- compare

def same(actual, expected):
    if expected is ANY:
        return True
    if isinstance(expected, Flags):
        return isinstance(actual, Flags) and actual == expected or (
            len(expected) == 1 and actual == next(iter(expected)))
    if isinstance(expected, list):
        return isinstance(actual, list) and len(actual) == len(expected) and all(
            same(a, x) for a, x in zip(actual, expected))
    if isinstance(expected, (int, float)) and not isinstance(expected, bool):
        if not isinstance(actual, float):
            return False
        # 32-bit values are printed with about 7 digits, 64-bit ones with 16 or 17.
        tolerance = 1e-14 if isinstance(expected, Double) else 6e-7
        return abs(actual - expected) <= tolerance * abs(expected)
    if isinstance(expected, str) and expected == "GL_BGRA":
        return actual in ("GL_BGRA", "GL_BGRA_EXT")
    return actual == expected


def compare(label, actual, expected):
    """Reports the first differences between two call lists; True when equal."""
    problems = []
    for k in range(max(len(actual), len(expected))):
        a = actual[k] if k < len(actual) else None
        x = expected[k] if k < len(expected) else None
        if a is not None and x is not None and a[1] == x[0] and (
                x[0] == "glXSwapBuffers" or (len(a[2]) == len(x[1]) and all(map(same, a[2], x[1])))):
            continue
        got = f"call {a[0]} {a[1]}{tuple(a[2])}" if a else "(no more calls)"
        want = f"{x[0]}{tuple(x[1])}" if x else "(no more calls)"
        problems.append(f"  #{k}: got {got}\n       want {want}")
        if len(problems) == 5:
            break
    if problems:
        print(f"FAIL: {label}: {len(actual)} calls, {len(expected)} expected; first differences:")
        print("\n".join(problems))
        return False
    print(f"ok: {label}: all {len(expected)} calls as expected")
    return True


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    calls = parse_dump(sys.argv[1])
    teapot = read_teapot(sys.argv[2])
    frames = [int(a) for a in sys.argv[3:]] or [2]
    swaps = [k for k, c in enumerate(calls) if c[1] == "glXSwapBuffers"]
    frames = [len(swaps) + 1 + f if f < 0 else f for f in frames]
    if min(frames) < 1:
        print(f"FAIL: the trace holds {len(swaps)} frames, fewer than asked for")
        return 1
    if len(swaps) < max(frames):
        print(f"FAIL: the trace holds {len(swaps)} frames, frame {max(frames)} was asked for")
        return 1

    # Start-up: after the window's context is made current for good, up to the first frame.
    first_clear = next((k for k, c in enumerate(calls) if c[1] == "glClear"), None)
    context_calls = [k for k, c in enumerate(calls[:first_clear]) if c[1].startswith("glX")]
    if first_clear is None or not context_calls:
        print("FAIL: no GLX context set-up or no glClear in the trace")
        return 1
    start = context_calls[-1] + 1
    start_up = calls[start:first_clear]
    # Which of the four pictures gave an image (and of which depth) is the pictures' matter.
    depths, names = [], 0
    for c in start_up:
        names += c[1] == "glGenTextures"
        if c[1] == "glGenTextures" and names <= 4:
            depths.append(0)
        if c[1] == "glTexImage2D" and names <= 4:
            depths[-1] = 24 if c[2][6] == "GL_RGB" else 32
    ok = compare("start-up", start_up, expected_start_up(depths))

    for frame in frames:
        begin = swaps[frame - 2] + 1 if frame > 1 else first_clear
        ok &= compare(f"frame {frame}", calls[begin:swaps[frame - 1] + 1], expected_frame(teapot, frame))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
