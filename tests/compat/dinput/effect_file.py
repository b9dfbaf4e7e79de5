#!/usr/bin/env python3
"""Writes force-feedback effect files on its own, chunk by chunk, for the effect tests:
effect_file.py OUT good|known|every|cut|overlong|nodata

good: a RIFF form "FORC" with three effects: "Bump", a constant force of 5000 for 0.25 s at
polar direction 9000 on two axes with gain 8000 and an envelope (attack 2000 over 50 ms, fade
1000 over 100 ms); "Spring", a spring with one condition per axis (offsets 100 and -200,
coefficients 3000/4000 and 5000/6000, saturations 7000/8000 and 9000/10000, dead bands 500 and
600), lasting for ever; and "Odd", an effect of a type nobody knows. known: "Bump" and
"Spring" alone. every: one effect of each
standard type, named after it, for half a second on one axis at full gain: "Constant" 2500,
"Ramp" -5000 to 5000, the periodic shapes ("Square", "Sine", "Triangle", "SawtoothUp",
"SawtoothDown") of magnitude 10000, offset 1000, phase 9000 and period 50 ms, and the
conditions ("Spring", "Damper", "Inertia", "Friction") with coefficients 5000 and -2500,
saturations 10000 and 5000 and a dead band of 1000. The damaged variants: cut
(the file ends inside the second effect), overlong (a chunk states more bytes than its list
holds), nodata (the first effect lacks its "data" chunk)."""
import struct
import sys
import uuid

CONSTANT = "13541C20-8E33-11D0-9AD0-00A0C9A06E35"
SPRING = "13541C27-8E33-11D0-9AD0-00A0C9A06E35"
ODD = "01234567-89AB-CDEF-0123-456789ABCDEF"
# The standard types by the last byte of their first group (13541C20 to 13541C2A).
TYPES = ["Constant", "Ramp", "Square", "Sine", "Triangle", "SawtoothUp", "SawtoothDown", "Spring", "Damper",
         "Inertia", "Friction"]
POLAR, OBJECTOFFSETS = 0x20, 0x02
INFINITE = 0xFFFFFFFF


def chunk(tag, body):
    pad = b"\0" if len(body) % 2 else b""
    return tag + struct.pack("<I", len(body)) + body + pad


def data(flags, duration, gain, axes, args, delay=0):
    # dwSize, dwFlags, dwDuration, dwSamplePeriod, dwGain, dwTriggerButton,
    # dwTriggerRepeatInterval, cAxes, rgdwAxes, rglDirection, lpEnvelope,
    # cbTypeSpecificParams, lpvTypeSpecificParams, dwStartDelay
    return struct.pack("<14I", 56, flags, duration, 0, gain, INFINITE, 0, axes, 0, 0, 0, args, 0, delay)


def effect(name, guid, parts):
    body = chunk(b"name", name.encode() + b"\0") + chunk(b"id  ", uuid.UUID(guid).bytes_le) + b"".join(parts)
    return chunk(b"LIST", b"efct" + body)


def good_effects(skip_data=False):
    bump = [
        chunk(b"ver ", struct.pack("<I", 1)),
        chunk(b"data", data(POLAR | OBJECTOFFSETS, 250000, 8000, 2, 4, 10000)),
        chunk(b"axes", struct.pack("<2I", 0, 4)),
        chunk(b"dirn", struct.pack("<2i", 9000, 0)),
        chunk(b"envl", struct.pack("<5I", 20, 2000, 50000, 1000, 100000)),
        chunk(b"args", struct.pack("<i", 5000)),
    ]
    if skip_data:
        bump = [part for part in bump if not part.startswith(b"data")]
    spring_args = struct.pack("<3i2Ii", 100, 3000, 4000, 7000, 8000, 500) + struct.pack(
        "<3i2Ii", -200, 5000, 6000, 9000, 10000, 600)
    spring = [
        chunk(b"data", data(OBJECTOFFSETS | 0x10, INFINITE, 10000, 2, len(spring_args))),
        chunk(b"axes", struct.pack("<2I", 0, 4)),
        chunk(b"dirn", struct.pack("<2i", 1, 0)),
        chunk(b"args", spring_args),
    ]
    odd = [chunk(b"data", data(0, 1000, 10000, 0, 0))]
    return [effect("Bump", CONSTANT, bump), effect("Spring", SPRING, spring), effect("Odd", ODD, odd)]


def every_effect():
    made = []
    for number, name in enumerate(TYPES):
        guid = "13541C%02X-8E33-11D0-9AD0-00A0C9A06E35" % (0x20 + number)
        if name == "Constant":
            args = struct.pack("<i", 2500)
        elif name == "Ramp":
            args = struct.pack("<2i", -5000, 5000)
        elif number < 7:
            # DIPERIODIC: magnitude, offset, phase, period
            args = struct.pack("<IiII", 10000, 1000, 9000, 50000)
        else:
            # DICONDITION: offset, positive and negative coefficient and saturation, dead band
            args = struct.pack("<3i2Ii", 0, 5000, -2500, 10000, 5000, 1000)
        parts = [
            chunk(b"data", data(OBJECTOFFSETS | 0x10, 500000, 10000, 1, len(args))),
            chunk(b"axes", struct.pack("<I", 0)),
            chunk(b"dirn", struct.pack("<i", 1)),
            chunk(b"args", args),
        ]
        made.append(effect(name, guid, parts))
    return made


def form(effects):
    body = b"FORC" + b"".join(effects)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def main(out, kind):
    if kind == "good":
        blob = form(good_effects())
    elif kind == "known":
        blob = form(good_effects()[:2])
    elif kind == "every":
        blob = form(every_effect())
    elif kind == "nodata":
        blob = form(good_effects(skip_data=True))
    elif kind == "cut":
        whole = form(good_effects())
        blob = whole[: len(form(good_effects()[:1])) + 30]
    elif kind == "overlong":
        effects = good_effects()
        first = bytearray(effects[0])
        at = first.index(b"args")
        struct.pack_into("<I", first, at + 4, 400)
        blob = form([bytes(first)] + effects[1:])
    else:
        sys.exit(f"unknown kind {kind}")
    open(out, "wb").write(blob)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
