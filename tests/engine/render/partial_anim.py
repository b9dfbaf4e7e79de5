#!/usr/bin/env python3
"""Writes a skeleton animated in part: the demo's figure (a torso with two arms, "figure.lws"
and its box "limb.lwo") and "wave.lws", a scene of the same figure that turns the torso and the
second arm only; the first arm is unseen there, so the animation leaves its channel alone.
Beside them, for an animated object: "stride.lws", a move animation (its root's slide becomes
root movement) that holds the first arm raised, and "rest.lws", the figure standing still,
faded in over its first half second.

Usage: partial_anim.py OUTDIR
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts"))
import demo_art  # noqa: E402


def wave():
    """Ten frames at ten a second: the root slides, the torso turns about its heading, the
    second arm about its bank; linear spans, so every sampled key is easy to reckon."""
    objects = [
        ("AddNullObject root_0_10", None, {0: [(0.0, 0, 3), (0.5, 1, 3)]}, False),
        ("LoadObjectLayer 1 limb.lwo", 0, {3: [(0.0, 0, 3), (0.8, 1, 3)]}, False),
        ("LoadObjectLayer 1 limb.lwo", 1, {0: [(-0.6, 0, 0)], 1: [(1.2, 0, 0)], 4: [(1.0, 0, 3)]}, True),
        ("LoadObjectLayer 1 limb.lwo", 1, {0: [(0.6, 0, 0)], 1: [(1.2, 0, 0)], 5: [(0.0, 0, 3), (-1.2, 1, 3)]},
         False),
    ]
    text = "LWSC\n3\n\nFirstFrame 0\nLastFrame 10\nFrameStep 1\nFramesPerSecond 10\n\n"
    for line, parent, channels, unseen in objects:
        text += line + "\n"
        if parent is not None:
            text += "ParentItem %08X\n" % (0x10000000 | parent)
        if unseen:
            text += "UnseenByCamera 1\n"
        text += demo_art.motion(channels) + "ShadowOptions 7\n\n"
    return text


def scene(root, arms, extra=()):
    """Ten frames at ten a second of the figure under a root null of that name: arms holds the
    first and the second arm's pitch, the root slides when extra names a move trigger."""
    objects = [
        ("AddNullObject " + root, None, {0: [(0.0, 0, 3), (1.0, 1, 3)]} if extra else {}),
        ("LoadObjectLayer 1 limb.lwo", 0, {}),
        ("LoadObjectLayer 1 limb.lwo", 1, {0: [(-0.6, 0, 0)], 1: [(1.2, 0, 0)], 4: [(arms[0], 0, 0)]}),
        ("LoadObjectLayer 1 limb.lwo", 1, {0: [(0.6, 0, 0)], 1: [(1.2, 0, 0)], 4: [(arms[1], 0, 0)]}),
    ] + [("AddNullObject " + name, 1, {}) for name in extra]
    text = "LWSC\n3\n\nFirstFrame 0\nLastFrame 10\nFrameStep 1\nFramesPerSecond 10\n\n"
    for line, parent, channels in objects:
        text += line + "\n"
        if parent is not None:
            text += "ParentItem %08X\n" % (0x10000000 | parent)
        text += demo_art.motion(channels) + "ShadowOptions 7\n\n"
    return text


def main(folder):
    demo_art.make_lwo.write(os.path.join(folder, "limb.lwo"), demo_art.limb_box(0.2, 1.0))
    with open(os.path.join(folder, "figure.lws"), "w") as out:
        out.write(demo_art.figure())
    with open(os.path.join(folder, "wave.lws"), "w") as out:
        out.write(wave())
    with open(os.path.join(folder, "stride.lws"), "w") as out:
        out.write(scene("root_0_10", (0.5, 0.0), ["movetrigger_0"]))
    with open(os.path.join(folder, "rest.lws"), "w") as out:
        out.write(scene("root_5_10", (0.0, 0.0)))


if __name__ == "__main__":
    main(sys.argv[1])
