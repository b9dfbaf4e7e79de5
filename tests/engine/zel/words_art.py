#!/usr/bin/env python3
"""Writes the art of the records' words fixture (wexlorn/words.rhu) into a folder: "logo.png",
"step0.png" and "step1.png", a logo picture and two sprite frames with their control marks (the
converter tests' own), "swatch.tga", an image of four colours for a texture of palette indices,
"tower.lwo", the tower of the mesh collision test with a ball (a surface named Sphere_...) added
to its collision layer; and "chain.rhu", a script of particle definitions: a ring of two stages
and a chain of 200, each stage leading to the next, with a particle system whose emitter leads to
the chain.

usage: words_art.py FOLDER"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "converter", "import3d"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "converter", "import2d"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "scripts"))
import asset_oracle  # noqa: E402
import make_lwo  # noqa: E402
from demo_art import tga  # noqa: E402

CHAIN = 200


def image(size, colours):
    return tga(size, size, [colours[(x // 2 + y // 2) % len(colours)] for y in range(size) for x in range(size)])


def tower_with_ball():
    with open(os.path.join(HERE, "..", "world", "tower.json")) as spec_file:
        spec = json.load(spec_file)
    spec["surfaces"].append("Sphere_Ball")
    collision = next(layer for layer in spec["layers"] if layer["name"] == "COLLISION")
    first = len(collision["points"])
    corners = [[4, 0, 4], [5, 0, 4], [5, 1, 4], [4, 1, 4], [4, 0, 5], [5, 0, 5], [5, 1, 5], [4, 1, 5]]
    collision["points"] += corners
    for face in ([0, 1, 2, 3], [5, 4, 7, 6], [4, 0, 3, 7], [1, 5, 6, 2], [3, 2, 6, 7], [4, 5, 1, 0]):
        collision["polys"].append([first + i for i in face])
        collision["surf"].append(len(spec["surfaces"]) - 1)
    return spec


def chain_script():
    stages = ["// A ring of two stages, and a chain of %d: each stage leads to the next." % CHAIN]
    stage = "Particle %s\n{\n\tMinColor 255, 255, 255, 255\n\tLifespan 0.1, 0.1\n\tParticle %s\n}"
    stages += [stage % ("RingA", "RingB"), stage % ("RingB", "RingA")]
    for n in range(CHAIN):
        last = "Particle Chain%03d\n{\n\tMinColor 255, 255, 255, 255\n\tLifespan 0.1, 0.1\n}" % n
        stages.append(stage % ("Chain%03d" % n, "Chain%03d" % (n + 1)) if n + 1 < CHAIN else last)
    stages.append("Emitter RingJet\n{\n\tPeriod 0.1\n\tCount 1, 1\n\tParticle RingA\n}")
    stages.append("Emitter ChainJet\n{\n\tPeriod 0.1\n\tCount 1, 1\n\tParticle Chain000\n\tEmitter RingJet\n}")
    stages.append("Emitter LineJet\n{\n\tPeriod 0.1\n\tCount 1, 1\n\tParticle Chain000\n}")
    stages.append("LayoutParams Line GParticleSystem\n{\n\tEmitterDef *pEmitter = LineJet;\n}")
    return "NoCompression\n" + "\n".join(stages) + "\n"


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: words_art.py FOLDER")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    asset_oracle.make_logo(os.path.join(out, "logo.png"))
    asset_oracle.make_frames(out)
    files = {
        "swatch.tga": image(8, [(255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255), (255, 255, 255, 255)]),
        "chain.rhu": chain_script().encode(),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    make_lwo.write(os.path.join(out, "tower.lwo"), tower_with_ball())


if __name__ == "__main__":
    main()
