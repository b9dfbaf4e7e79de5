#!/usr/bin/env python3
"""Small levels that show what the host's view, lights and ambient sounds do, written with the
independent LightWave writer, and the checks of the host's screenshots through a camera of this
script's own. The world's axes are east, south and up; LightWave's east, up and north.

    scene_check.py view FOLDER
        box.lwo, fquad.lwo, f.png, master.rhu, view.rhu and placed.rhu: a box spanning -4..4
        east and south and 0..8 up, each face its own colour, its faces turned outwards by the
        LightWave rule (each vertex list clockwise seen from outside); a square on the line
        y = -2 from x = 8 to 14, z = 1 to 9, facing north (-y), showing an upright "F". Every
        surface is luminous, so it shows its colour unlit. placed.rhu adds a camera object at
        -20,-22,16 (a camera a level places looks at the world's origin)
    scene_check.py check-view SHOT EYE TARGET FOV
        where a camera at EYE looking at TARGET (X,Y,Z each) with a vertical field of view of FOV
        degrees puts them, east to the right when looking north: the middles of the box's faces
        turned to the eye in their colours, the "F"'s strokes dark and the paper beside them
        white. Prints "name at X,Y: expected RRGGBB got RRGGBB" per point, then "ok" or "wrong"
    scene_check.py light FOLDER
        floor.lwo, master.rhu, and lamp.rhu and dark.rhu: a grey floor of 40 by 40 units facing
        up at the origin, lit by nothing but a point light 3 units above -10,-10; lamp.rhu
        switches the renderer's point lights on (a GRendererConfigurator with Flags = 8),
        dark.rhu does not
    scene_check.py origin FOLDER
        floor.lwo, master.rhu, sun.rhu, switched.rhu, pool.rhu and bright.rhu: a white floor of
        40 by 40 units in 8 by 8 squares facing up, one corner at the origin, lit by a sun
        straight overhead of colour 100; switched.rhu switches the renderer's point lights on,
        pool.rhu adds a white point light 10 units over the floor's middle set as the reference
        says (Intensity 1, Radius 40, the fall-off its radius gives), bright.rhu that light with
        Attenuate (1, 0, 0.01)
    scene_check.py grey SHOT EYE TARGET FOV X,Y,Z [X,Y,Z ...]
        the brightest channel of the pixel each world point is drawn at, one a line
    scene_check.py ambient FOLDER
        hum.wav, master.rhu and ambient.rhu: a level whose only sound is an ambient area over
        x 0..100, y -100..100 playing the hum; it places no camera"""
import math
import os
import struct
import sys
import wave
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "converter", "import3d"))
import make_lwo  # noqa: E402

# name: colour, the LightWave corners (below), the outward normal in world axes
FACES = {
    "Bottom": ((1, 1, 0), [0, 1, 2, 3], (0, 0, -1)),
    "Top": ((1, 0, 0), [4, 7, 6, 5], (0, 0, 1)),
    "South": ((1, 0, 1), [0, 4, 5, 1], (0, 1, 0)),
    "East": ((0, 1, 0), [1, 5, 6, 2], (1, 0, 0)),
    "North": ((0, 0, 1), [2, 6, 7, 3], (0, -1, 0)),
    "West": ((0, 1, 1), [3, 7, 4, 0], (-1, 0, 0)),
}
CORNERS = [[-4, 0, -4], [4, 0, -4], [4, 0, 4], [-4, 0, 4], [-4, 8, -4], [4, 8, -4], [4, 8, 4], [-4, 8, 4]]
SIZE = 64
PLACED_EYE = "-20,-22,16"


def level(path, body):
    with open(path, "w") as out:
        out.write("LayoutParams GameClock CGameTimer\n{\n}\n" + body)


def placed(label, cls, fields):
    return "LayoutParams %s %s\n{\n%s}\n" % (label, cls, "".join("\t%s;\n" % f for f in fields))


# Switches the renderer's point lights on for the level.
SWITCH = placed("PointLightsOn", "GRendererConfigurator", ["DWORD Flags = 8"])


def master(folder):
    with open(os.path.join(folder, "master.rhu"), "w") as out:
        out.write("// Nothing is shared between levels here.\n")


def f_pixel(x, y):
    """The "F", rows from the top: a stem on the left, a long bar at the top, a shorter one in
    the middle."""
    stem = 16 <= x < 24 and 8 <= y < 56
    top = 8 <= y < 16 and 16 <= x < 48
    middle = 28 <= y < 36 and 16 <= x < 40
    return (0, 0, 0) if stem or top or middle else (255, 255, 255)


def png(path, size, pixel):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(size)) for y in range(size))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def view(folder):
    names = list(FACES)
    make_lwo.write(os.path.join(folder, "box.lwo"), {
        "surfaces": names, "colours": {n: FACES[n][0] for n in names}, "luminous": {n: 1.0 for n in names},
        "layers": [{"points": CORNERS, "polys": [FACES[n][1] for n in names], "surf": list(range(6))}]})
    # Seen from the north (LightWave's +z), east is on the left: the square's corners from the
    # bottom left, clockwise, with the image's corners on them (v up the image).
    make_lwo.write(os.path.join(folder, "fquad.lwo"), {
        "surfaces": ["Letter"], "colours": {"Letter": (1, 1, 1)}, "luminous": {"Letter": 1.0},
        "clips": ["f.png"], "images": {"Letter": 1},
        "layers": [{"points": [[14, 1, 2], [14, 9, 2], [8, 9, 2], [8, 1, 2]], "polys": [[0, 1, 2, 3]],
                    "surf": [0], "uv": [[0, 0], [0, 1], [1, 1], [1, 0]]}]})
    png(os.path.join(folder, "f.png"), SIZE, f_pixel)
    master(folder)
    scene = "Mesh Box box.lwo\nMesh Letter fquad.lwo\n"
    for label, mesh in (("TheBox", "Box"), ("TheLetter", "Letter")):
        scene += placed(label, "GPhysical", ["CRendResource *pResource = %s" % mesh, "int Locator.Viewports = 0"])
    level(os.path.join(folder, "view.rhu"), scene)
    eye = PLACED_EYE.split(",")
    level(os.path.join(folder, "placed.rhu"), scene + placed("View", "GmvCamera", [
        "float Locator.Position.%s = %s.0" % (axis, value) for axis, value in zip("XYZ", eye)]))


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def unit(a):
    length = math.sqrt(dot(a, a))
    return [v / length for v in a]


def project(point, eye, target, fov):
    """Pixel of a world point on the 640 by 480 screen. East, south, up is a left-handed frame:
    the viewer's right is the forward direction turned a quarter clockwise seen from above,
    which is (-f.y, f.x) in these axes (north, (0, -1), turns to east, (1, 0))."""
    forward = unit(sub(target, eye))
    right = unit([-forward[1], forward[0], 0.0])
    up = unit(sub([0.0, 0.0, 1.0], [forward[i] * forward[2] for i in range(3)]))
    d = sub(point, eye)
    depth = dot(d, forward)
    scale = 1.0 / math.tan(math.radians(fov) / 2)
    x = 320 + 240 * scale * dot(d, right) / depth
    y = 240 - 240 * scale * dot(d, up) / depth
    return int(round(x)), int(round(y))


def f_point(column, row):
    """The world point of the square where the image's texel (column, row) is painted."""
    u, v = (column + 0.5) / SIZE, 1 - (row + 0.5) / SIZE
    return [14 - 6 * u, -2.0, 1 + 8 * v]


def reader(shot):
    with open(shot, "rb") as f:
        data = f.read()
    width, height = struct.unpack_from("<HH", data, 12)

    def colour(x, y):
        if not (0 <= x < width and 0 <= y < height):
            return (-1, -1, -1)
        b, g, r = data[18 + (y * width + x) * 4: 21 + (y * width + x) * 4]
        return r, g, b
    return colour


def check_view(shot, eye, target, fov):
    colour = reader(shot)
    points = []
    for name, (rgb, corners, normal) in FACES.items():
        # LightWave (x, y, z) is (x, -z, y) in the world.
        middle = [sum(CORNERS[i][0] for i in corners) / 4, -sum(CORNERS[i][2] for i in corners) / 4,
                  sum(CORNERS[i][1] for i in corners) / 4]
        if dot(sub(eye, middle), normal) > 0:
            points.append(("%s face" % name.lower(), middle, tuple(255 * c for c in rgb)))
    points += [
        ("F stem", f_point(20, 48), (0, 0, 0)),
        ("F top bar", f_point(44, 12), (0, 0, 0)),
        ("F middle bar", f_point(36, 32), (0, 0, 0)),
        ("right of the stem", f_point(44, 48), (255, 255, 255)),
        ("under the top bar", f_point(44, 52), (255, 255, 255)),
        ("left of the bars", f_point(8, 12), (255, 255, 255)),
    ]
    good = len(points) == 9  # three faces of the box
    for name, point, want in points:
        x, y = project(point, eye, target, fov)
        got = colour(x, y)
        near = all(abs(got[i] - want[i]) <= 40 for i in range(3))
        good &= near
        print("%s at %d,%d: expected %02X%02X%02X got %02X%02X%02X" % ((name, x, y) + want + got))
    print("ok" if good else "wrong")
    return 0 if good else 1


def floor(path, east, south, size, cells):
    """A white floor facing up, size by size units from (east, south) on the ground, in cells by
    cells squares."""
    n = cells
    # LightWave's north is the world's -y.
    points = [[east + size * i / n, 0, -south - size * j / n] for j in range(n + 1) for i in range(n + 1)]
    # Clockwise seen from above (LightWave's +y) with north (+z) up and east (+x) to the right.
    polys = [[j * (n + 1) + i, j * (n + 1) + i + 1, (j + 1) * (n + 1) + i + 1, (j + 1) * (n + 1) + i]
             for j in range(n) for i in range(n)]
    make_lwo.write(path, {
        "surfaces": ["Floor"], "colours": {"Floor": (1, 1, 1)},
        "layers": [{"points": points, "polys": polys, "surf": [0] * len(polys)}]})


def light(folder):
    floor(os.path.join(folder, "floor.lwo"), -20, -20, 40, 20)
    master(folder)
    scene = "Mesh Floor floor.lwo\n" + placed("TheFloor", "GPhysical", [
        "CRendResource *pResource = Floor", "int Locator.Viewports = 0"])
    scene += placed("Lamp", "GPointLight", [
        "float Locator.Position.X = -10.0", "float Locator.Position.Y = -10.0", "float Locator.Position.Z = 3.0",
        "float Radius = 12.0", "float Intensity = 1.0", "float difC.Red = 255.0", "float difC.Green = 255.0",
        "float difC.Blue = 255.0"])
    level(os.path.join(folder, "dark.rhu"), scene)
    level(os.path.join(folder, "lamp.rhu"), scene + SWITCH)


def origin(folder):
    floor(os.path.join(folder, "floor.lwo"), 0, 0, 40, 8)
    master(folder)
    scene = "Mesh Floor floor.lwo\n" + placed("TheFloor", "GPhysical", [
        "CRendResource *pResource = Floor", "int Locator.Viewports = 0"])
    scene += placed("Sun", "GDirectionalLight", [
        "float Locator.Rotation.X = 0.0", "float Locator.Rotation.Y = 0.0", "float Locator.Rotation.Z = 1.0",
        "float Intensity = 1.0", "float difC.Red = 100.0", "float difC.Green = 100.0", "float difC.Blue = 100.0"])
    lamp = ["float Locator.Position.X = 20.0", "float Locator.Position.Y = 20.0", "float Locator.Position.Z = 10.0",
            "float Radius = 40.0", "float Intensity = 1.0", "float difC.Red = 255.0", "float difC.Green = 255.0",
            "float difC.Blue = 255.0"]
    level(os.path.join(folder, "sun.rhu"), scene)
    level(os.path.join(folder, "switched.rhu"), scene + SWITCH)
    level(os.path.join(folder, "pool.rhu"), scene + SWITCH + placed("Lamp", "GPointLight", lamp))
    level(os.path.join(folder, "bright.rhu"), scene + SWITCH + placed("Lamp", "GPointLight", lamp + [
        "float Attenuate.X = 1.0", "float Attenuate.Y = 0.0", "float Attenuate.Z = 0.01"]))


def grey(shot, eye, target, fov, points):
    colour = reader(shot)
    for point in points:
        print(max(colour(*project(point, eye, target, fov))))


def ambient(folder):
    with wave.open(os.path.join(folder, "hum.wav"), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(22050)
        out.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * 220 * i / 22050)))
                                 for i in range(22050)))
    master(folder)
    level(os.path.join(folder, "ambient.rhu"), "Sound Hum hum.wav\n" + placed("Meadow", "GEnvironmentalSoundVolume", [
        "float MinX = 0.0", "float MaxX = 100.0", "float MinY = -100.0", "float MaxY = 100.0", "id SoundType = Hum",
        "int LimitLeft = 1", "int LimitRight = 1", "int LimitTop = 1", "int LimitBottom = 1"]))


def triple(text):
    return [float(v) for v in text.split(",")]


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    if command == "check-view":
        sys.exit(check_view(args[0], triple(args[1]), triple(args[2]), float(args[3])))
    if command == "grey":
        grey(args[0], triple(args[1]), triple(args[2]), float(args[3]), [triple(a) for a in args[4:]])
    else:
        {"view": view, "light": light, "origin": origin, "ambient": ambient}[command](args[0])
