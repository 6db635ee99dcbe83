#!/usr/bin/env python3
"""Writes every picture of the game as SVG into this folder, and manifest.json beside them.

The art is drawn in code so that one palette, one light direction and one outline rule hold
for every picture (see docs/art.md). Run it after changing a picture:

    python3 game/content/art/make_art.py

Authored at 100 px per world unit. Pictures use plain shapes and gradients only: no filters,
no text, no embedded images, no external references, so librsvg draws them quickly.
"""
import json
import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))

# ---------------------------------------------------------------------------------------------
# Palette (docs/art.md lists the same values)
INK = "#1d1a24"          # every outline
SHADOW = "#000000"       # ground shadows, at low opacity
GRASS_LIGHT = "#86b25e"
GRASS = "#6a9a4c"
GRASS_DARK = "#4f7a3b"
GRASS_EDGE = "#3b5e2f"
GRASS_GAP = "#253b20"
TUFT = "#9cc56f"
STONE_LIGHT = "#7d8494"
STONE = "#5c6273"
STONE_DARK = "#3f4452"
STONE_GAP = "#22242d"
LAVA_GLOW = "#ffe36a"
LAVA_BRIGHT = "#ffa51f"
LAVA = "#f0601a"
LAVA_DEEP = "#b3261e"
CRUST = "#3a1d1a"
CRUST_LIGHT = "#5e302a"
GOLD_LIGHT = "#fff1b8"
GOLD = "#f2c14e"
GOLD_DARK = "#b8862b"
VIABLE = "#6fdcff"
VIABLE_EDGE = "#e9fbff"
THREAT = "#e8283c"
THREAT_EDGE = "#ff5a68"
HAZARD = "#ffc21a"
STEEL_LIGHT = "#eef2f7"
STEEL = "#c3ccd9"
STEEL_DARK = "#8390a6"
HERO_BLUE = "#3f6fd8"
HERO_BLUE_DARK = "#27448f"
SKIN = "#f0c29a"
SKIN_DARK = "#cf9870"
HAIR = "#f5d36b"
LEATHER = "#6b4a2e"
LEATHER_DARK = "#4a321f"
WOOD = "#8a5a32"
WOOD_DARK = "#5e3a1c"
FUR = "#8b5a2b"
FUR_DARK = "#603b1b"
FUR_LIGHT = "#b07a43"
HORN = "#efe3c4"
HORN_DARK = "#c2b088"
IRON = "#8d939c"
IRON_LIGHT = "#d9dde3"
IRON_DARK = "#5d636d"
BONE = "#ece6d2"
BONE_DARK = "#b9ae90"
HOLLOW = "#2a2430"
CLOAK = "#394652"
CLOAK_DARK = "#252e37"
NECRO = "#7dff8a"
NECRO_DARK = "#2fb24c"
DEMON = "#c2264b"
DEMON_DARK = "#861637"
DEMON_LIGHT = "#e0506e"
WING = "#5a1d4a"
WING_DARK = "#3a1030"
DEMON_HORN = "#2a1a2e"
DEMON_EYE = "#ffd23a"
FIRE = "#ff8a1f"
FIRE_LIGHT = "#ffd45a"
ORK = "#93c23f"
ORK_DARK = "#5f8826"
ORK_LIGHT = "#b8dd6a"
BRASS = "#d4a23c"
BOMB = "#2b2b36"
BOMB_LIGHT = "#5a5a6e"
ARCANE = "#9a6bff"
ARCANE_LIGHT = "#d6c4ff"
ICE = "#9fe8ff"
ICE_LIGHT = "#effcff"
HEAL = "#6dff9a"
HEART = "#e5334b"
HEART_DARK = "#a01a30"
MANA = "#3f8cff"
MANA_LIGHT = "#a9d4ff"

OUTLINE = 2.5            # outline width of units and items, in authored pixels
PIXELS_PER_UNIT = 100

# A cell: flat-topped hexagon whose apothem is 0.5 units, so its corners lie 57.7 px out.
CELL_R = 50.0 / math.cos(math.pi / 6)
CELL_W, CELL_H = 116, 100

# Units share one canvas so that their parts (spear, nocked arrow, hand bomb) line up at the
# origin. The feet stand 20 px below the cell's centre.
UNIT_W, UNIT_H = 110, 130
UNIT_FEET_Y = 112
UNIT_CENTRE_Y = UNIT_FEET_Y - 20

manifest = []


def n(v):
    """A number as short text."""
    s = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def pts(points):
    return " ".join(f"{n(x)},{n(y)}" for x, y in points)


def hexagon(r, cx=0.0, cy=0.0):
    return [(cx + r * math.cos(k * math.pi / 3), cy + r * math.sin(k * math.pi / 3)) for k in range(6)]


def svg_doc(w, h, body, defs="", view=None):
    vb = view if view else f"0 0 {n(w)} {n(h)}"
    d = f"<defs>{defs}</defs>" if defs else ""
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{n(w)}" height="{n(h)}" viewBox="{vb}">'
            f"{d}{body}</svg>\n")


def attrs(fill=None, stroke=None, sw=None, op=None, fop=None, sop=None, extra=""):
    a = []
    if fill is not None:
        a.append(f'fill="{fill}"')
    if stroke is not None:
        a.append(f'stroke="{stroke}"')
        a.append(f'stroke-width="{n(sw if sw is not None else OUTLINE)}"')
        a.append('stroke-linejoin="round" stroke-linecap="round"')
    if op is not None:
        a.append(f'opacity="{n(op)}"')
    if fop is not None:
        a.append(f'fill-opacity="{n(fop)}"')
    if sop is not None:
        a.append(f'stroke-opacity="{n(sop)}"')
    if extra:
        a.append(extra)
    return " ".join(a)


def path(d, fill="none", stroke=None, sw=None, **kw):
    return f'<path d="{d}" {attrs(fill, stroke, sw, **kw)}/>'


def poly(points, fill="none", stroke=None, sw=None, **kw):
    return f'<polygon points="{pts(points)}" {attrs(fill, stroke, sw, **kw)}/>'


def line(points, stroke, sw, **kw):
    return f'<polyline points="{pts(points)}" {attrs("none", stroke, sw, **kw)}/>'


def circle(cx, cy, r, fill="none", stroke=None, sw=None, **kw):
    return f'<circle cx="{n(cx)}" cy="{n(cy)}" r="{n(r)}" {attrs(fill, stroke, sw, **kw)}/>'


def ellipse(cx, cy, rx, ry, fill="none", stroke=None, sw=None, **kw):
    return f'<ellipse cx="{n(cx)}" cy="{n(cy)}" rx="{n(rx)}" ry="{n(ry)}" {attrs(fill, stroke, sw, **kw)}/>'


def group(body, transform=None, op=None):
    t = f' transform="{transform}"' if transform else ""
    o = f' opacity="{n(op)}"' if op is not None else ""
    return f"<g{t}{o}>{body}</g>"


def radial(id_, stops, cx=0.5, cy=0.5, r=0.5, fx=None, fy=None):
    f = f' fx="{n(fx)}" fy="{n(fy)}"' if fx is not None else ""
    s = "".join(f'<stop offset="{n(o)}" stop-color="{c}" stop-opacity="{n(a)}"/>' for o, c, a in stops)
    return f'<radialGradient id="{id_}" cx="{n(cx)}" cy="{n(cy)}" r="{n(r)}"{f}>{s}</radialGradient>'


def linear(id_, stops, x1=0, y1=0, x2=0, y2=1):
    s = "".join(f'<stop offset="{n(o)}" stop-color="{c}" stop-opacity="{n(a)}"/>' for o, c, a in stops)
    return f'<linearGradient id="{id_}" x1="{n(x1)}" y1="{n(y1)}" x2="{n(x2)}" y2="{n(y2)}">{s}</linearGradient>'


def star_points(cx, cy, r_out, r_in, count=5, rot=-90):
    out = []
    for k in range(count * 2):
        r = r_out if k % 2 == 0 else r_in
        a = math.radians(rot + k * 180 / count)
        out.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return out


def write(name, text, pivot=None, **entry):
    file = os.path.join(HERE, name + ".svg")
    os.makedirs(os.path.dirname(file), exist_ok=True)
    with open(file, "w", encoding="utf-8") as f:
        f.write(text)
    e = {"name": name}
    if pivot is not None and tuple(pivot) != (0.5, 0.5):
        e["pivot"] = [round(pivot[0], 3), round(pivot[1], 3)]
    e.update(entry)
    manifest.append(e)


def unit_pivot():
    return (0.5, (UNIT_H - UNIT_CENTRE_Y) / UNIT_H)


# ---------------------------------------------------------------------------------------------
# Cells. Light comes from the upper left: each cell is a slightly raised plate whose top face
# sits up and left of its outline, so its lower right rim shows as a darker lip.

def cell_doc(body, defs=""):
    return svg_doc(CELL_W, CELL_H, body, defs, view=f"{n(-CELL_W / 2)} {n(-CELL_H / 2)} {CELL_W} {CELL_H}")


def raised_plate(gap, rim, face_id, highlight, inset=5.0):
    r = CELL_R + 0.6
    body = poly(hexagon(r), fill=gap)
    body += poly(hexagon(r - 2.2), fill=rim)
    face = hexagon(r - inset, -1.2, -2.2)
    body += poly(face, fill=f"url(#{face_id})")
    # the lit upper-left edges of the face
    body += line([face[2], face[3], face[4], face[5]], highlight, 1.8, sop=0.7)
    return body, face


def grass_base():
    defs = linear("face", [(0, GRASS_LIGHT, 1), (0.55, GRASS, 1), (1, GRASS_DARK, 1)], 0.2, 0, 0.8, 1)
    body, face = raised_plate(GRASS_GAP, GRASS_EDGE, "face", "#b4d88a")
    return body, defs


def tuft(x, y, s=1.0, colour=TUFT):
    d = (f"M{n(x - 4 * s)},{n(y)} l{n(-2 * s)},{n(-6 * s)} M{n(x)},{n(y)} l0,{n(-8 * s)} "
         f"M{n(x + 4 * s)},{n(y)} l{n(2 * s)},{n(-6 * s)}")
    return path(d, stroke=colour, sw=2.0 * s)


def pebble(x, y, rx, ry):
    return (ellipse(x + 1, y + 1.5, rx, ry, fill=SHADOW, fop=0.25)
            + ellipse(x, y, rx, ry, fill="#a7a99a", stroke="#5c5f55", sw=1.2)
            + ellipse(x - rx * 0.3, y - ry * 0.35, rx * 0.4, ry * 0.3, fill="#d4d6c8"))


def flower(x, y, petal, centre="#f7d64a"):
    b = "".join(circle(x + 2.6 * math.cos(a), y + 2.6 * math.sin(a), 2.1, fill=petal)
                for a in [k * math.pi * 2 / 5 for k in range(5)])
    return b + circle(x, y, 1.6, fill=centre)


def grass_details(variant):
    rnd = random.Random(1000 + variant)
    b = ""
    # a few tufts on every cell, so the board reads as ground and not as tiles
    for _ in range(3):
        b += tuft(rnd.uniform(-30, 30), rnd.uniform(-22, 26), rnd.uniform(0.8, 1.1))
    if variant == 1:    # flowers
        # no reds or pinks on the ground: they read as blood or as a threat mark
        for x, y, c in [(-22, -14, "#ffffff"), (16, 14, "#ffe07a"), (24, -20, "#ffffff"), (-8, 22, "#b9d0ff")]:
            b += flower(x, y, c)
    elif variant == 2:  # pebbles
        b += pebble(-18, 10, 7, 4.5) + pebble(-8, 16, 4, 3) + pebble(20, -12, 5, 3.5)
    elif variant == 3:  # clover and tall tufts
        for x, y in [(-24, -6), (18, 18), (6, -24)]:
            b += tuft(x, y, 1.5, "#a9d27a")
        for x, y in [(10, 4), (-12, 22)]:
            b += "".join(circle(x + 2.8 * math.cos(a), y + 2.8 * math.sin(a), 2.6, fill="#5f9a3f", stroke="#3f6e2a", sw=0.8)
                         for a in [math.pi * 0.5, math.pi * 1.17, math.pi * 1.83])
    elif variant == 4:  # a worn dirt patch
        b += path("M-26,6 C-20,-6 2,-8 12,0 C22,8 6,20 -8,18 C-20,17 -30,14 -26,6 Z", fill="#8a6a45", fop=0.55)
        b += path("M-20,8 C-14,2 0,0 6,5", stroke="#6d5236", sw=1.4, sop=0.7)
        b += pebble(4, 10, 3, 2.2)
    elif variant == 5:  # mushrooms
        for x, y, s in [(-16, 8, 1.0), (-8, 12, 0.7), (20, -10, 0.85)]:
            b += path(f"M{n(x - 1.5 * s)},{n(y)} l0,{n(-5 * s)} l{n(3 * s)},0 l0,{n(5 * s)} Z", fill="#efe6d0", stroke="#5c4a3a", sw=0.8)
            b += path(f"M{n(x - 6 * s)},{n(y - 4 * s)} Q{n(x)},{n(y - 13 * s)} {n(x + 6 * s)},{n(y - 4 * s)} Z",
                      fill="#b98a52", stroke="#5a3e22", sw=1.0)
            b += circle(x - 1.5 * s, y - 7.5 * s, 1.1 * s, fill="#ffffff")
    elif variant == 6:  # a mossy stone slab
        b += path("M-14,-8 L8,-12 L20,0 L12,12 L-12,10 L-20,0 Z", fill="#8f9488", stroke="#50554c", sw=1.3, fop=0.85)
        b += path("M-6,-6 L2,2 L0,8 M2,2 L12,0", stroke="#5f645a", sw=1.1)
        b += path("M-18,2 C-14,-2 -10,4 -6,8 L-12,10 L-20,0 Z", fill="#5f8f3f", fop=0.8)
    return b


def make_cells():
    for variant in range(7):
        base, defs = grass_base()
        name = "hex/grass" if variant == 0 else f"hex/grass-alt-{variant}"
        write(name, cell_doc(base + grass_details(variant), defs))

    # Lava: a sunken pool, so its shadow falls on the upper-left inside edge; dark crust plates
    # float on a glowing core that is far brighter than any overlay.
    defs = radial("melt", [(0, LAVA_GLOW, 1), (0.35, LAVA_BRIGHT, 1), (0.75, LAVA, 1), (1, LAVA_DEEP, 1)], 0.55, 0.55, 0.6)
    body = poly(hexagon(CELL_R + 0.6), fill=CRUST)
    body += poly(hexagon(CELL_R - 4), fill="url(#melt)")
    rim = hexagon(CELL_R - 4)
    body += path(f"M{n(rim[1][0])},{n(rim[1][1])} L{n(rim[2][0])},{n(rim[2][1])} L{n(rim[3][0])},{n(rim[3][1])} "
                 f"L{n(rim[4][0])},{n(rim[4][1])} L{n(rim[4][0] + 6)},{n(rim[4][1] + 7)} L{n(rim[3][0] + 8)},{n(rim[3][1])} "
                 f"L{n(rim[2][0] + 6)},{n(rim[2][1] - 7)} Z", fill=CRUST, fop=0.55)
    for d in ["M-30,-20 L-14,-26 L-6,-16 L-18,-8 L-32,-10 Z", "M12,-30 L30,-24 L26,-12 L10,-14 Z",
              "M-36,12 L-22,8 L-16,20 L-30,26 Z", "M16,16 L32,10 L38,22 L24,30 L14,26 Z", "M-6,28 L6,24 L10,34 L-4,38 Z"]:
        body += path(d, fill=CRUST, stroke=CRUST_LIGHT, sw=1.4)
    body += path("M-20,-4 C-10,-2 -4,6 4,4 C12,2 18,8 22,4", stroke=LAVA_GLOW, sw=2.2, sop=0.9)
    body += path("M-8,-28 C-2,-22 2,-18 0,-10", stroke=LAVA_GLOW, sw=1.6, sop=0.8)
    write("hex/lava", cell_doc(body, defs))

    # Boiling decoration over lava cells: bubbles swell and burst in turn (looping flip-book).
    frames = 6
    spots = [(-12, 4, 0), (14, -4, 2), (2, 18, 4), (-22, -16, 3)]
    body = ""
    for f in range(frames):
        g = ""
        for x, y, phase in spots:
            p = ((f + phase) % frames) / frames
            if p < 0.66:
                r = 2 + 7 * (p / 0.66)
                g += circle(x, y, r, fill=LAVA_BRIGHT, stroke=LAVA_DEEP, sw=1.2)
                g += circle(x - r * 0.35, y - r * 0.35, r * 0.35, fill=LAVA_GLOW, fop=0.9)
            else:
                q = (p - 0.66) / 0.34
                for k in range(5):
                    a = k * math.pi * 2 / 5 + 0.4
                    d = 6 + 8 * q
                    g += circle(x + d * math.cos(a), y + d * math.sin(a) - 4 * q, 2.2 * (1 - q) + 0.6, fill=LAVA_GLOW)
        body += group(g, f"translate({n(f * CELL_W + CELL_W / 2)},{n(CELL_H / 2)})")
    write("hex/lava-boil", svg_doc(CELL_W * frames, CELL_H, body), columns=frames, rows=1, frames=frames, fps=8, loop=True)

    # Border: raised dark rock, clearly not ground.
    defs = linear("face", [(0, STONE_LIGHT, 1), (0.6, STONE, 1), (1, STONE_DARK, 1)], 0.2, 0, 0.8, 1)
    body, face = raised_plate(STONE_GAP, STONE_DARK, "face", "#9aa1b2", inset=4)
    body += path("M-30,-18 L-10,-30 L10,-24 L4,-8 L-18,-4 Z", fill=STONE_LIGHT, stroke=STONE_GAP, sw=1.4, fop=0.9)
    body += path("M8,0 L30,-10 L38,8 L22,24 L4,18 Z", fill="#6a7181", stroke=STONE_GAP, sw=1.4)
    body += path("M-34,8 L-14,6 L-8,24 L-26,30 Z", fill="#535968", stroke=STONE_GAP, sw=1.4)
    body += path("M-10,-30 L-6,-20 M22,24 L26,14", stroke=STONE_GAP, sw=1.2)
    body += path("M-28,-16 L-12,-27", stroke="#b3b9c6", sw=1.5, sop=0.8)
    write("hex/border", cell_doc(body, defs))

    # The exit: a golden stone dais with a lit doorway. While the goal is locked the game draws it
    # dimmed and shows overlay/exit-lock on it.
    defs = (linear("face", [(0, "#ece3c8", 1), (0.6, "#cbbf9f", 1), (1, "#a89b7a", 1)], 0.2, 0, 0.8, 1)
            + radial("light", [(0, "#ffffff", 1), (0.45, GOLD_LIGHT, 1), (1, GOLD, 1)], 0.5, 0.7, 0.7)
            + radial("halo", [(0, GOLD_LIGHT, 0.9), (1, GOLD, 0)], 0.5, 0.5, 0.5))
    body, face = raised_plate("#4a3b1f", "#8a7550", "face", "#fff6dc")
    body += poly(hexagon(CELL_R - 14, -1, -2), fill="none", stroke=GOLD, sw=3)
    body += ellipse(0, 4, 40, 30, fill="url(#halo)")
    # the doorway: stone arch, light inside, two steps in front
    body += path("M-20,22 L-20,-10 C-20,-30 20,-30 20,-10 L20,22 Z", fill="#8a7550", stroke=INK, sw=2)
    body += path("M-13,20 L-13,-8 C-13,-22 13,-22 13,-8 L13,20 Z", fill="url(#light)")
    body += path("M-26,22 L26,22 L24,28 L-24,28 Z", fill="#bfb293", stroke=INK, sw=1.6)
    body += path("M-22,28 L22,28 L20,33 L-20,33 Z", fill="#a89b7a", stroke=INK, sw=1.6)
    body += circle(0, -24, 3.2, fill=GOLD, stroke=INK, sw=1.2)
    for a in (-60, -30, 0, 30, 60):
        r = math.radians(a - 90)
        body += line([(math.cos(r) * 26, -8 + math.sin(r) * 26), (math.cos(r) * 34, -8 + math.sin(r) * 34)], GOLD_LIGHT, 2.2)
    write("hex/exit", cell_doc(body, defs))


# ---------------------------------------------------------------------------------------------
# Overlays: drawn over the ground and under the figures, untinted (colour white; the game may
# fade them). Every kind differs in hue and in pattern, so they read apart even side by side.

def overlay_doc(body, defs=""):
    return cell_doc(body, defs)


def make_overlays():
    inner = hexagon(CELL_R - 6, -1.2, -2.2)
    clip = f'<clipPath id="c"><polygon points="{pts(inner)}"/></clipPath>'

    # Where the hero may go: a cool light fill, a bright rim and a centre diamond.
    b = poly(inner, fill=VIABLE, fop=0.30, stroke=VIABLE_EDGE, sw=3.2)
    b += poly(hexagon(CELL_R - 12, -1.2, -2.2), stroke=VIABLE, sw=1.6, sop=0.8)
    b += poly([(-1.2, -10), (6.8, -2.2), (-1.2, 5.6), (-9.2, -2.2)], fill=VIABLE_EDGE, fop=0.85)
    write("overlay/viable", overlay_doc(b))

    # Prepared by a first tap: the same family, filled brighter, with a target at its heart.
    b = poly(inner, fill="#ffffff", fop=0.42, stroke="#ffffff", sw=5)
    b += poly(hexagon(CELL_R - 13, -1.2, -2.2), stroke=VIABLE, sw=3)
    b += circle(-1.2, -2.2, 9, stroke="#ffffff", sw=3) + circle(-1.2, -2.2, 3.5, fill="#ffffff")
    write("overlay/prepared", overlay_doc(b))

    # Threatened by a monster's strike: red fill with diagonal hatching and a hard red rim.
    hatch = "".join(line([(x, -50), (x + 60, 50)], THREAT_EDGE, 4, sop=0.7) for x in range(-110, 70, 14))
    b = poly(inner, fill=THREAT, fop=0.42)
    b += f'<g clip-path="url(#c)">{hatch}</g>'
    b += poly(inner, stroke=THREAT_EDGE, sw=3.6)
    b += poly(hexagon(CELL_R - 11, -1.2, -2.2), stroke="#8e0f1f", sw=1.5, sop=0.6)
    write("overlay/threatened", overlay_doc(b, clip))

    # The Ork's bomb will land here: amber fill, black-and-amber dashed rim, crosshair.
    b = poly(inner, fill=HAZARD, fop=0.26)
    b += poly(inner, stroke=INK, sw=4.5)
    b += poly(inner, stroke=HAZARD, sw=4.5, extra='stroke-dasharray="9 7"')
    b += circle(-1.2, -2.2, 19, stroke=INK, sw=5) + circle(-1.2, -2.2, 19, stroke=HAZARD, sw=3)
    for dx, dy in [(1, 0), (-1, 0), (0, 1), (0, -1)]:
        b += line([(-1.2 + dx * 12, -2.2 + dy * 12), (-1.2 + dx * 27, -2.2 + dy * 27)], INK, 5)
        b += line([(-1.2 + dx * 12, -2.2 + dy * 12), (-1.2 + dx * 27, -2.2 + dy * 27)], HAZARD, 2.6)
    b += circle(-1.2, -2.2, 4, fill=HAZARD, stroke=INK, sw=1.6)
    write("overlay/ork-threat", overlay_doc(b))

    # The monster being inspected: a white dashed ring around its cell.
    b = poly(hexagon(CELL_R - 3, -1.2, -2.2), stroke="#ffffff", sw=3.5, extra='stroke-dasharray="12 6"')
    b += poly(hexagon(CELL_R - 3, -1.2, -2.2), stroke=INK, sw=1.2, sop=0.5)
    write("overlay/inspected", overlay_doc(b))

    # A viable cell that is also threatened: the viable rim and diamond alone, drawn over the
    # threat hatch so the cell still reads as reachable. A dark under-stroke keeps it off the red.
    b = poly(inner, stroke=INK, sw=6.5, sop=0.8) + poly(inner, stroke=VIABLE_EDGE, sw=3.6)
    b += poly(hexagon(CELL_R - 12, -1.2, -2.2), stroke=VIABLE, sw=2.4)
    diamond = [(-1.2, -13), (9.8, -2.2), (-1.2, 8.6), (-12.2, -2.2)]
    b += poly(diamond, fill=VIABLE_EDGE, stroke=INK, sw=2.2)
    write("overlay/viable-rim", overlay_doc(b))

    # Threatened lava: no red fill over the glowing pool, only a dark hatch and the red rim, so
    # the cell reads as lava first and threatened second.
    hatch = "".join(line([(x, -50), (x + 60, 50)], INK, 3.2, sop=0.55) for x in range(-110, 70, 16))
    b = f'<g clip-path="url(#c)">{hatch}</g>'
    b += poly(inner, stroke=INK, sw=6.5, sop=0.8) + poly(inner, stroke=THREAT_EDGE, sw=3.6)
    write("overlay/threatened-lava", overlay_doc(b, clip))

    # A cell a lying bomb will blast: a ring of lit fuse marks, amber on black.
    marks = ""
    for k in range(6):
        a = math.radians(k * 60 + 30)
        p0 = (-1.2 + 24 * math.cos(a), -2.2 + 24 * math.sin(a))
        p1 = (-1.2 + 36 * math.cos(a), -2.2 + 36 * math.sin(a))
        marks += line([p0, p1], INK, 9) + line([p0, p1], HAZARD, 5)
        marks += circle(p0[0], p0[1], 4.6, fill=FIRE_LIGHT, stroke=INK, sw=1.8)
    b = circle(-1.2, -2.2, 30, stroke=INK, sw=7, sop=0.8)
    b += circle(-1.2, -2.2, 30, stroke=HAZARD, sw=3.6, extra='stroke-dasharray="7 5"') + marks
    write("overlay/bomb-blast", overlay_doc(b))

    # A padlock shown on the exit while the goal is locked.
    b = ellipse(0, 14, 22, 6, fill=SHADOW, fop=0.3)
    b += path("M-9,-4 L-9,-14 C-9,-26 9,-26 9,-14 L9,-4", stroke=INK, sw=8)
    b += path("M-9,-4 L-9,-14 C-9,-26 9,-26 9,-14 L9,-4", stroke=IRON_LIGHT, sw=4)
    b += path("M-15,-6 L15,-6 L15,14 L-15,14 Z", fill=GOLD, stroke=INK, sw=2.5)
    b += path("M-15,6 L15,6 L15,14 L-15,14 Z", fill=GOLD_DARK)
    b += path("M-15,-6 L15,-6 L15,14 L-15,14 Z", stroke=INK, sw=2.5)
    b += circle(0, 2, 3, fill=INK) + path("M-1.5,3 L1.5,3 L2,9 L-2,9 Z", fill=INK)
    write("overlay/exit-lock", svg_doc(40, 44, b, view="-20 -26 40 44"))

    # Threat pips: the emblem of the monster kind that threatens a cell, for its corner.
    def pip(name, disc, emblem):
        body = circle(0, 0, 13, fill=disc, stroke=INK, sw=2.2) + emblem
        write(name, svg_doc(34, 34, body, view="-15 -15 30 30"))

    pip("overlay/threat-minotaur", FUR,
        path("M-9,-1 C-10,-8 -6,-10 -4,-9 C-5,-6 -4,-3 0,-2 C4,-3 5,-6 4,-9 C6,-10 10,-8 9,-1 C6,3 -6,3 -9,-1 Z",
             fill=HORN, stroke=INK, sw=1.2) + path("M-4,2 L4,2 L3,8 L-3,8 Z", fill=FUR_DARK, stroke=INK, sw=1.0))
    pip("overlay/threat-skeleton", NECRO_DARK,
        path("M-7,-2 C-7,-10 7,-10 7,-2 C7,2 5,3 4,4 L4,8 L-4,8 L-4,4 C-5,3 -7,2 -7,-2 Z", fill=BONE, stroke=INK, sw=1.2)
        + circle(-3, -2, 2.2, fill=HOLLOW) + circle(3, -2, 2.2, fill=HOLLOW))
    pip("overlay/threat-demon", WING,
        path("M0,-10 C6,-4 8,2 4,8 C2,4 0,6 0,9 C-3,7 -6,4 -5,-1 C-3,2 -2,0 0,-10 Z", fill=FIRE, stroke=INK, sw=1.2)
        + path("M0,-2 C2,1 3,4 1,7 C0,5 -1,5 -2,7 C-3,4 -2,1 0,-2 Z", fill=FIRE_LIGHT))


# ---------------------------------------------------------------------------------------------
# Units. One 110 x 130 canvas, feet at y 112, the cell's centre at y 92; facing right.

def unit_doc(body, defs=""):
    return svg_doc(UNIT_W, UNIT_H, body, defs)


def foot_shadow(rx=28):
    return ellipse(55, UNIT_FEET_Y + 1, rx, 7, fill=SHADOW, fop=0.3)


# The hero's drawings, kept for the title figures, which draw him large.
HERO_PARTS = {}


def make_hero():
    b = foot_shadow()
    # cape behind
    b += path("M42,50 C34,66 30,88 26,106 C38,110 52,108 62,104 C58,86 58,66 58,52 Z", fill=HERO_BLUE_DARK, stroke=INK)
    b += path("M36,80 C34,90 32,98 30,104 C36,106 40,106 44,105 C40,96 38,88 36,80 Z", fill="#1c3270")
    # legs and boots
    b += path("M45,90 L44,106 L52,106 L53,90 Z", fill=LEATHER, stroke=INK)
    b += path("M57,90 L58,106 L66,106 L64,90 Z", fill=LEATHER, stroke=INK)
    b += path("M42,104 L54,104 L56,112 L40,112 Z", fill=LEATHER_DARK, stroke=INK)
    b += path("M56,104 L67,104 L72,112 L56,112 Z", fill=LEATHER_DARK, stroke=INK)
    # tunic skirt with a gold hem
    b += path("M39,74 L67,74 L71,94 L35,94 Z", fill=HERO_BLUE, stroke=INK)
    b += path("M36,89 L70,89 L71,94 L35,94 Z", fill=GOLD)
    b += path("M56,76 L67,76 L71,94 L60,94 Z", fill=HERO_BLUE_DARK, fop=0.5)
    # breastplate
    b += path("M40,50 C46,47 58,47 64,50 L67,76 L37,76 Z", fill=STEEL, stroke=INK)
    b += path("M55,50 C60,50 62,50 64,50 L67,76 L57,76 Z", fill=STEEL_DARK, fop=0.7)
    b += path("M44,54 C47,52 52,52 54,53", stroke=STEEL_LIGHT, sw=2.2)
    b += path("M37,72 L67,72 L67,78 L37,78 Z", fill=GOLD, stroke=INK, sw=2)
    b += circle(52, 75, 2.6, fill=GOLD_LIGHT, stroke=INK, sw=1.2)
    # spear arm reaching forward; the fist stays when the spear is gone
    b += path("M60,54 C68,58 74,64 77,70", stroke=INK, sw=10)
    b += path("M60,54 C68,58 74,64 77,70", stroke=STEEL, sw=6)
    b += circle(78, 72, 5.2, fill=SKIN, stroke=INK, sw=2)
    # head: face, braid, winged helmet
    b += path("M44,40 C38,46 36,54 38,62", stroke=INK, sw=7)
    b += path("M44,40 C38,46 36,54 38,62", stroke=HAIR, sw=4)
    b += circle(55, 37, 12.5, fill=SKIN, stroke=INK)
    b += path("M59,45 C63,45 66,42 67,39", stroke=SKIN_DARK, sw=2)
    b += path("M66,36 L70,39 L66,40", fill=SKIN, stroke=INK, sw=1.6)
    b += circle(61.5, 35.5, 2, fill=INK) + path("M58.5,31.5 L64,31", stroke="#8a6a2a", sw=1.6)
    # the helmet covers the crown only, so the face stays readable
    b += path("M42,36 C40,22 52,17 61,20 C66,22 69,26 69,30 L56,30 C52,30 48,32 46,36 Z", fill=STEEL, stroke=INK)
    b += path("M61,21 C65,23 68,26 69,30 L62,30 Z", fill=STEEL_DARK, fop=0.6)
    b += path("M47,24 C50,22 54,21 57,21", stroke=STEEL_LIGHT, sw=2)
    b += path("M45,31 L69,30", stroke=GOLD, sw=2.2)
    b += path("M44,28 C36,22 30,14 30,6 C36,10 40,12 44,12 C42,16 46,18 48,20 C46,22 45,25 44,28 Z", fill=GOLD_LIGHT, stroke=INK, sw=2)
    b += path("M42,22 C37,18 34,14 33,10", stroke=GOLD_DARK, sw=1.4)
    b += path("M40,17 C38,15 37,13 36,11", stroke=GOLD_DARK, sw=1.2)
    # round shield on the near arm: blue field, gold rim and sun boss, lit from the upper left
    b += circle(33, 72, 17.5, fill=GOLD, stroke=INK)
    b += circle(33, 72, 13.5, fill=HERO_BLUE, stroke=GOLD_DARK, sw=1.4)
    b += path("M33,58.5 A13.5,13.5 0 0 1 46.5,72 L33,72 Z", fill=HERO_BLUE_DARK, fop=0.55)
    b += path("M33,85.5 A13.5,13.5 0 0 1 19.5,72 L33,72 Z", fill=HERO_BLUE_DARK, fop=0.55)
    b += poly(star_points(33, 72, 8, 3.5, 4, -90), fill=GOLD_LIGHT, stroke=GOLD_DARK, sw=1)
    b += path("M22,64 C24,60 28,57 32,56", stroke="#ffffff", sw=2, sop=0.7)
    write("units/hero", unit_doc(b), unit_pivot())
    HERO_PARTS["body"] = b

    # The spear in hand, on the hero's canvas: shaft through the fist, leaf head, gold collar.
    s = path("M72,112 L89,14", stroke=INK, sw=6.5) + path("M72,112 L89,14", stroke=WOOD, sw=3.5)
    s += path("M73,106 L88,20", stroke="#b07c4c", sw=1.2, sop=0.8)
    s += path("M89,2 C94,10 94,18 89,26 C85,18 85,10 89,2 Z", fill=STEEL_LIGHT, stroke=INK, sw=2.2)
    s += path("M89,4 L89,24", stroke=STEEL_DARK, sw=1.2)
    s += path("M85.5,25 L92.5,26 L92,30 L85,29 Z", fill=GOLD, stroke=INK, sw=1.6)
    s += path("M86,31 C82,34 80,38 81,42", stroke=HERO_BLUE, sw=2.5)
    # fingers closing over the shaft
    s += path("M74,69 C78,66 83,68 82,73 C81,77 76,77 74,75 Z", fill=SKIN, stroke=INK, sw=2)
    s += path("M76,70 L81,71 M76,73 L81,74", stroke=SKIN_DARK, sw=1.1)
    write("units/hero-spear", unit_doc(s), unit_pivot())
    HERO_PARTS["spear"] = s

    # The raised guard (shown while a shield is up): a translucent dome of light around the hero.
    defs = radial("dome", [(0, "#ffffff", 0), (0.7, VIABLE, 0.12), (0.93, VIABLE, 0.45), (1, VIABLE_EDGE, 0.9)], 0.5, 0.55, 0.55)
    g = ellipse(55, 64, 46, 52, fill="url(#dome)", stroke=VIABLE_EDGE, sw=2.5, sop=0.85)
    g += path("M24,40 C30,28 40,20 52,17", stroke="#ffffff", sw=3, sop=0.8)
    g += poly(hexagon(6, 55, 16), fill=GOLD, stroke=INK, sw=1.4)
    write("units/hero-guard", unit_doc(g, defs), unit_pivot())
    HERO_PARTS["guard"] = (g, defs)


def make_minotaur():
    b = foot_shadow(32)
    # legs with hooves
    b += path("M38,84 C34,94 36,102 40,106 L50,106 C50,98 50,90 50,84 Z", fill=FUR, stroke=INK)
    b += path("M60,84 C60,92 60,100 62,106 L72,106 C76,98 74,90 72,84 Z", fill=FUR_DARK, stroke=INK)
    b += path("M38,104 L51,104 L52,112 L37,112 Z", fill="#2e2622", stroke=INK)
    b += path("M61,104 L73,104 L76,112 L61,112 Z", fill="#2e2622", stroke=INK)
    # loincloth and iron belt
    b += path("M34,76 L76,76 L74,92 L60,88 L54,96 L48,88 L36,92 Z", fill="#6e2f26", stroke=INK)
    b += path("M33,72 L77,72 L77,79 L33,79 Z", fill=IRON, stroke=INK, sw=2)
    for x in (40, 50, 60, 70):
        b += circle(x, 75.5, 1.6, fill=IRON_LIGHT)
    # back arm
    b += path("M34,50 C24,58 22,70 24,82", stroke=INK, sw=15) + path("M34,50 C24,58 22,70 24,82", stroke=FUR_DARK, sw=10)
    b += circle(25, 84, 6.5, fill=FUR_DARK, stroke=INK, sw=2)
    # barrel torso
    b += path("M30,58 C28,44 40,36 56,36 C72,36 80,46 78,60 C77,70 72,76 54,77 C38,77 31,70 30,58 Z", fill=FUR, stroke=INK)
    b += path("M44,48 C50,44 62,44 68,50 C70,58 64,66 56,66 C48,66 42,60 44,48 Z", fill=FUR_LIGHT)
    b += path("M64,40 C74,44 79,52 78,60 C77,68 72,74 62,76 C70,66 70,52 64,40 Z", fill=FUR_DARK, fop=0.6)
    b += path("M50,54 L54,60 M58,52 L62,58", stroke=FUR_DARK, sw=1.6)
    # the great axe, held upright before him, its head clear of his horns
    b += path("M92,110 L96,34", stroke=INK, sw=7) + path("M92,110 L96,34", stroke=WOOD_DARK, sw=4)
    b += path("M95,40 C86,34 80,42 80,50 C80,58 86,64 95,60 Z", fill=IRON, stroke=INK, sw=2.2)
    b += path("M96,40 C104,36 109,44 109,50 C109,56 104,64 96,60 Z", fill=IRON, stroke=INK, sw=2.2)
    b += path("M82,48 C82,44 84,40 88,38", stroke=IRON_LIGHT, sw=2)
    b += path("M107,52 C106,57 103,60 99,59", stroke=IRON_DARK, sw=2)
    b += circle(96, 33, 2.6, fill=IRON, stroke=INK, sw=1.4)
    # axe arm and fist
    b += path("M72,52 C80,58 86,66 90,72", stroke=INK, sw=14) + path("M72,52 C80,58 86,66 90,72", stroke=FUR, sw=9)
    b += circle(92, 73, 6.5, fill=FUR, stroke=INK, sw=2)
    # bull head with horns, red eyes and a gold nose ring
    b += path("M52,22 C44,10 34,6 24,4 C28,12 34,20 46,28 Z", fill=HORN, stroke=INK)
    b += path("M32,10 C38,14 42,18 46,24", stroke=HORN_DARK, sw=1.6)
    b += path("M48,30 C46,20 52,14 62,14 C70,14 76,20 76,28 L84,32 C88,36 86,44 80,46 L64,48 C54,48 48,40 48,30 Z",
              fill=FUR, stroke=INK)
    b += path("M74,30 L84,32 C88,36 86,44 80,46 L70,46 C74,42 76,36 74,30 Z", fill="#c9925a", stroke=INK, sw=1.8)
    b += circle(83, 37, 1.4, fill=INK)
    b += path("M80,42 C80,48 86,48 86,42", stroke=GOLD, sw=2.2)
    b += path("M66,16 C72,8 80,4 90,2 C88,10 82,18 72,22 Z", fill=HORN, stroke=INK)
    b += path("M78,8 C74,12 72,14 70,18", stroke=HORN_DARK, sw=1.6)
    b += path("M52,20 C48,18 44,20 44,24 C48,26 50,24 52,22 Z", fill=FUR_DARK, stroke=INK, sw=1.6)
    b += path("M64,25 L72,27 L70,31 L64,29 Z", fill="#ff3b2f", stroke=INK, sw=1.4)
    b += path("M58,20 L70,24", stroke=INK, sw=2.4)
    write("units/minotaur", unit_doc(b), unit_pivot())


def bone_line(points, w=5.0):
    return line(points, INK, w + 3) + line(points, BONE, w)


def make_skeleton():
    b = foot_shadow(24)
    # tattered cloak behind
    b += path("M40,40 C30,56 30,78 32,100 L38,94 L42,102 L48,94 L52,100 L56,92 L62,98 C64,80 66,60 64,40 Z",
              fill=CLOAK, stroke=INK)
    b += path("M56,44 C60,60 62,80 62,98 L56,92 C58,76 58,60 56,44 Z", fill=CLOAK_DARK)
    # legs
    b += bone_line([(48, 84), (46, 98), (46, 108)]) + bone_line([(58, 84), (60, 98), (62, 108)])
    b += path("M40,106 L50,106 L52,112 L38,112 Z", fill=BONE, stroke=INK, sw=2)
    b += path("M58,106 L68,106 L72,112 L58,112 Z", fill=BONE, stroke=INK, sw=2)
    b += path("M44,80 C48,76 58,76 62,80 L60,88 L46,88 Z", fill=BONE, stroke=INK, sw=2)
    # spine and ribs over a dark chest
    b += path("M42,50 C42,46 62,46 64,50 L62,74 C58,78 46,78 44,74 Z", fill=HOLLOW, stroke=INK, sw=2)
    b += line([(53, 48), (53, 80)], BONE_DARK, 4)
    for y in (54, 61, 68):
        b += path(f"M44,{y} C48,{y - 3} 58,{y - 3} 62,{y}", stroke=INK, sw=5.5)
        b += path(f"M44,{y} C48,{y - 3} 58,{y - 3} 62,{y}", stroke=BONE, sw=3)
    # back arm
    b += bone_line([(42, 50), (34, 64), (36, 78)], 4)
    b += circle(36, 80, 3.5, fill=BONE, stroke=INK, sw=1.6)
    # staff with a green soul-fire orb (the missile leaves from the orb)
    b += path("M78,110 L84,24", stroke=INK, sw=6) + path("M78,110 L84,24", stroke="#5b4a3a", sw=3.2)
    b += path("M80,26 C76,20 78,14 84,12 C90,14 92,20 88,26", stroke=INK, sw=5) + path("M80,26 C76,20 78,14 84,12 C90,14 92,20 88,26", stroke=BONE_DARK, sw=2.6)
    b += circle(84, 18, 13, fill=NECRO, fop=0.22)
    b += circle(84, 18, 7.5, fill=NECRO, stroke=NECRO_DARK, sw=2)
    b += circle(82, 16, 2.8, fill="#eaffee")
    # staff arm
    b += bone_line([(62, 50), (72, 60), (80, 64)], 4)
    b += circle(81, 64, 4, fill=BONE, stroke=INK, sw=1.8)
    # hooded skull with glowing eyes
    b += path("M40,36 C38,18 50,12 58,12 C68,12 74,20 72,34 L70,46 L42,46 Z", fill=CLOAK_DARK, stroke=INK)
    b += path("M46,32 C46,22 52,18 58,18 C66,18 70,24 69,32 C69,37 67,40 65,41 L65,46 L50,46 L50,41 C47,39 46,36 46,32 Z",
              fill=BONE, stroke=INK, sw=2.2)
    b += path("M62,20 C67,22 69,27 69,32 C69,37 67,40 65,41 L65,46 L60,46 C64,38 65,28 62,20 Z", fill=BONE_DARK, fop=0.7)
    b += path("M52,29 C52,26 57,26 57,30 C57,33 52,33 52,29 Z", fill=HOLLOW)
    b += path("M60,29 C60,26 65,26 65,30 C65,33 60,33 60,29 Z", fill=HOLLOW)
    b += circle(55, 30, 1.8, fill=NECRO) + circle(62.5, 30, 1.8, fill=NECRO)
    b += path("M58,34 L56.5,38 L59.5,38 Z", fill=HOLLOW)
    b += path("M52,42 L52,46 M55,42 L55,46 M58,42 L58,46 M61,42 L61,46", stroke=INK, sw=1.2)
    write("units/skeleton", unit_doc(b), unit_pivot())


def make_demon():
    b = foot_shadow(26)
    # bat wings spread behind
    b += path("M44,48 C34,36 18,24 4,22 C8,30 8,36 6,42 C12,42 16,46 16,52 C22,50 26,54 26,60 C32,58 38,60 42,64 Z",
              fill=WING, stroke=INK)
    b += path("M44,48 L10,26 M42,54 L14,44 M42,60 L24,56", stroke=WING_DARK, sw=1.8)
    b += path("M60,46 C70,34 84,26 96,24 C92,32 92,38 94,42 C88,42 84,46 84,50 C78,50 72,54 68,58 Z", fill=WING_DARK, stroke=INK)
    # tail
    b += path("M42,84 C28,88 22,98 30,106 C34,108 38,106 36,102", stroke=INK, sw=6) + path("M42,84 C28,88 22,98 30,106 C34,108 38,106 36,102", stroke=DEMON_DARK, sw=3)
    b += path("M34,100 L40,98 L38,106 Z", fill=DEMON_DARK, stroke=INK, sw=1.6)
    # goat legs and hooves
    b += path("M45,84 C40,92 46,98 44,106 L52,106 C54,98 52,92 52,84 Z", fill=DEMON_DARK, stroke=INK)
    b += path("M56,84 C56,92 62,98 60,106 L68,106 C70,98 66,92 64,84 Z", fill=DEMON, stroke=INK)
    b += path("M42,104 L53,104 L54,112 L41,112 Z", fill=DEMON_HORN, stroke=INK, sw=2)
    b += path("M58,104 L69,104 L72,112 L58,112 Z", fill=DEMON_HORN, stroke=INK, sw=2)
    # lean torso and loincloth
    b += path("M42,48 C46,44 60,44 64,48 L64,76 C58,82 48,82 42,76 Z", fill=DEMON, stroke=INK)
    b += path("M56,48 C60,46 62,46 64,48 L64,76 C62,78 60,79 58,80 C60,68 60,56 56,48 Z", fill=DEMON_DARK, fop=0.7)
    b += path("M46,54 C49,52 53,52 55,54", stroke=DEMON_LIGHT, sw=2)
    b += path("M48,62 L58,62 M49,68 L57,68", stroke=DEMON_DARK, sw=1.5)
    b += path("M40,76 L66,76 L64,90 L53,86 L42,90 Z", fill=DEMON_HORN, stroke=INK)
    # bow held out front; the string is drawn back to the chest
    b += path("M84,34 C96,48 96,88 84,102", stroke=INK, sw=6.5) + path("M84,34 C96,48 96,88 84,102", stroke="#4a2438", sw=3.5)
    b += circle(84, 34, 2.6, fill=GOLD, stroke=INK, sw=1.2) + circle(84, 102, 2.6, fill=GOLD, stroke=INK, sw=1.2)
    b += line([(84, 34), (64, 68), (84, 102)], "#f3e3d3", 1.4)
    b += path("M62,52 C72,58 82,64 90,68", stroke=INK, sw=10) + path("M62,52 C72,58 82,64 90,68", stroke=DEMON, sw=6)
    b += circle(91, 68, 4.8, fill=DEMON, stroke=INK, sw=2)
    b += path("M46,52 C52,60 58,66 64,68", stroke=INK, sw=10) + path("M46,52 C52,60 58,66 64,68", stroke=DEMON_DARK, sw=6)
    b += circle(64, 68, 4.6, fill=DEMON_DARK, stroke=INK, sw=2)
    # head with swept horns, pointed ear and glowing eyes
    b += path("M46,26 C40,18 40,10 44,4 C46,12 50,16 54,20 Z", fill=DEMON_HORN, stroke=INK, sw=2)
    b += path("M58,22 C60,14 66,8 74,6 C70,12 68,18 66,24 Z", fill=DEMON_HORN, stroke=INK, sw=2)
    b += path("M44,32 C44,22 50,18 57,18 C65,18 70,24 70,32 C70,40 64,46 57,46 C50,46 44,40 44,32 Z", fill=DEMON, stroke=INK)
    b += path("M64,22 C68,26 70,30 70,34 C70,40 66,44 60,46 C66,38 66,30 64,22 Z", fill=DEMON_DARK, fop=0.7)
    b += path("M44,30 L34,24 L42,36 Z", fill=DEMON_DARK, stroke=INK, sw=1.8)
    b += path("M58,29 L66,28 L65,32 L59,32 Z", fill=DEMON_EYE, stroke=INK, sw=1.2)
    b += path("M58,39 C61,41 65,41 68,38", stroke=INK, sw=1.8)
    b += path("M61,40 L62,43 L63,40", fill="#ffffff", stroke=INK, sw=0.8)
    write("units/demon", unit_doc(b), unit_pivot())

    # The nocked arrow, on the demon's canvas: from the string hand to a burning head.
    a = path("M60,68 L100,68", stroke=INK, sw=5) + path("M60,68 L100,68", stroke="#3b2030", sw=2.5)
    a += path("M58,64 L66,68 L58,72 L62,68 Z", fill=DEMON_EYE, stroke=INK, sw=1.2)
    a += path("M100,63 C106,64 108,66 109,68 C108,70 106,72 100,73 L102,68 Z", fill=FIRE, stroke=INK, sw=1.6)
    a += path("M97,68 C101,60 104,62 106,58 C108,64 104,66 106,68 C104,70 106,74 102,76 C101,72 98,72 97,68 Z",
              fill=FIRE_LIGHT, fop=0.8)
    write("units/demon-arrow", unit_doc(a), unit_pivot())


def make_ork():
    b = foot_shadow(32)
    # short thick legs
    b += path("M36,86 L34,106 L50,106 L52,86 Z", fill="#5a3b24", stroke=INK)
    b += path("M58,86 L60,106 L74,106 L74,86 Z", fill="#4a3020", stroke=INK)
    b += path("M30,104 L50,104 L52,112 L28,112 Z", fill=LEATHER_DARK, stroke=INK)
    b += path("M58,104 L76,104 L80,112 L58,112 Z", fill=LEATHER_DARK, stroke=INK)
    # back arm with a brass bracer
    b += path("M32,56 C22,64 20,76 24,88", stroke=INK, sw=15) + path("M32,56 C22,64 20,76 24,88", stroke=ORK_DARK, sw=10)
    b += path("M18,74 L30,74 L30,82 L18,82 Z", fill=BRASS, stroke=INK, sw=2)
    b += circle(25, 90, 6.5, fill=ORK_DARK, stroke=INK, sw=2)
    # wide belly, leather harness, belt
    b += path("M28,66 C26,50 38,42 54,42 C72,42 82,52 80,68 C79,82 70,90 54,90 C38,90 29,82 28,66 Z", fill=ORK, stroke=INK)
    b += path("M66,46 C76,52 80,60 79,70 C78,80 72,88 62,90 C70,78 72,60 66,46 Z", fill=ORK_DARK, fop=0.65)
    b += path("M38,52 C42,48 48,46 52,46", stroke=ORK_LIGHT, sw=2.4)
    b += path("M36,46 L72,86", stroke=INK, sw=8) + path("M36,46 L72,86", stroke="#8a4b2a", sw=5)
    b += path("M28,78 C40,84 68,84 80,78 L80,86 C68,92 40,92 28,86 Z", fill="#8a4b2a", stroke=INK, sw=2)
    b += path("M49,80 L59,80 L59,89 L49,89 Z", fill=BRASS, stroke=INK, sw=1.8)
    # throwing arm raised to the hand that holds the bomb
    b += path("M70,54 C80,50 84,42 84,34", stroke=INK, sw=14) + path("M70,54 C80,50 84,42 84,34", stroke=ORK, sw=9)
    b += circle(84, 31, 6.5, fill=ORK, stroke=INK, sw=2)
    # head: heavy jaw, tusks, small red eyes, pointed ears, a black topknot
    b += path("M42,30 L30,24 L38,36 Z", fill=ORK_DARK, stroke=INK, sw=1.8)
    b += path("M50,22 C48,14 52,8 58,8 C56,12 58,16 60,20 Z", fill="#2a2420", stroke=INK, sw=1.8)
    b += path("M40,34 C40,24 48,18 58,18 C68,18 74,24 74,32 C76,40 72,48 62,50 C52,52 42,48 40,34 Z", fill=ORK, stroke=INK)
    b += path("M66,20 C72,24 74,30 74,34 C75,42 70,48 62,50 C68,42 70,30 66,20 Z", fill=ORK_DARK, fop=0.6)
    b += path("M56,28 L66,30", stroke=INK, sw=2.6)
    b += circle(62, 33, 2.2, fill="#ff3b2f", stroke=INK, sw=1)
    b += path("M56,42 C62,44 68,44 72,40", stroke=INK, sw=2)
    b += path("M58,43 L57,36 L61,42 Z", fill="#f4ecd0", stroke=INK, sw=1.2)
    b += path("M67,42 L68,35 L70,41 Z", fill="#f4ecd0", stroke=INK, sw=1.2)
    write("units/ork", unit_doc(b), unit_pivot())

    # The hand bomb, on the ork's canvas, held above the raised fist.
    h = bomb_shape(85, 19, 10.5)
    write("units/ork-bomb", unit_doc(h), unit_pivot())


def bomb_shape(cx, cy, r, spark=True):
    b = circle(cx, cy, r, fill=BOMB, stroke=INK, sw=2.2)
    b += path(f"M{n(cx - r * 0.95)},{n(cy + r * 0.25)} C{n(cx - r * 0.4)},{n(cy + r * 0.55)} {n(cx + r * 0.4)},{n(cy + r * 0.55)} "
              f"{n(cx + r * 0.95)},{n(cy + r * 0.25)}", stroke="#c23a32", sw=r * 0.28)
    b += path(f"M{n(cx - r * 0.55)},{n(cy - r * 0.35)} A{n(r * 0.6)},{n(r * 0.6)} 0 0 1 {n(cx - r * 0.05)},{n(cy - r * 0.7)}",
              stroke=BOMB_LIGHT, sw=r * 0.22)
    b += path(f"M{n(cx + r * 0.35)},{n(cy - r * 0.85)} l{n(r * 0.35)},{n(-r * 0.1)} l{n(r * 0.12)},{n(r * 0.38)} l{n(-r * 0.35)},{n(r * 0.1)} Z",
              fill=BRASS, stroke=INK, sw=1.2)
    fx, fy = cx + r * 0.7, cy - r * 1.0
    b += path(f"M{n(fx)},{n(fy)} C{n(fx + r * 0.3)},{n(fy - r * 0.5)} {n(fx + r * 0.8)},{n(fy - r * 0.3)} {n(fx + r * 0.9)},{n(fy - r * 0.8)}",
              stroke="#d9c39a", sw=max(1.4, r * 0.16))
    if spark:
        sx, sy = fx + r * 0.9, fy - r * 0.8
        b += poly(star_points(sx, sy, r * 0.55, r * 0.2, 6), fill=FIRE)
        b += poly(star_points(sx, sy, r * 0.32, r * 0.12, 6, -60), fill=FIRE_LIGHT)
    return b


def make_stun():
    # Stars circling over a stunned monster's head (looping flip-book).
    frames, w, h = 4, 80, 36
    body = ""
    for f in range(frames):
        g = ellipse(0, 0, 26, 8, stroke=DEMON_EYE, sw=1.6, sop=0.45)
        stars = []
        for k in range(3):
            a = 2 * math.pi * (k / 3 + f / (frames * 3))
            x, y = 26 * math.cos(a), 8 * math.sin(a)
            s = 1.0 + 0.35 * math.sin(a)   # nearer stars look bigger
            stars.append((y, poly(star_points(x, y, 7 * s, 3 * s, 5), fill=DEMON_EYE, stroke=INK, sw=1.3)))
        g += "".join(s for _, s in sorted(stars))
        body += group(g, f"translate({n(f * w + w / 2)},{n(h / 2)})")
    write("units/stun", svg_doc(w * frames, h, body), columns=frames, rows=1, frames=frames, fps=8, loop=True)


# ---------------------------------------------------------------------------------------------
# Field objects: each sits on its cell's centre, with a ground shadow or glow so it reads as
# standing on the board.

def make_items():
    # bomb lying on the board (also the pooled "Bomb" template)
    b = ellipse(50, 66, 22, 6, fill=SHADOW, fop=0.35) + bomb_shape(48, 48, 19)
    write("items/bomb", svg_doc(100, 90, b), (0.5, 0.34), poolTag="Bomb")

    # the spear lying across its cell, with a faint gold glow to say "pick me up"
    defs = radial("glow", [(0, GOLD_LIGHT, 0.55), (1, GOLD, 0)])
    s = ellipse(0, 4, 42, 20, fill="url(#glow)")
    s += path("M-40,24 L36,-16", stroke=SHADOW, sw=5, sop=0.3, extra='transform="translate(2,6)"')
    s += path("M-40,22 L34,-18", stroke=INK, sw=6.5) + path("M-40,22 L34,-18", stroke=WOOD, sw=3.5)
    s += path("M34,-18 C40,-24 46,-26 52,-26 C48,-20 44,-14 38,-12 Z", fill=STEEL_LIGHT, stroke=INK, sw=2)
    s += path("M31,-19 L36,-14 L33,-11 L28,-16 Z", fill=GOLD, stroke=INK, sw=1.4)
    s += path("M26,-13 C22,-8 22,-4 24,0", stroke=HERO_BLUE, sw=2.5)
    s += poly(star_points(45, -24, 6, 1.8, 4, -45), fill="#ffffff")
    write("items/spear", svg_doc(CELL_W, CELL_H, s, defs, view=f"{n(-CELL_W / 2)} {n(-CELL_H / 2)} {CELL_W} {CELL_H}"),
          poolTag="DisplaySpear")

    # power rune: a standing stone with a glowing cyan glyph over a pool of light
    defs = radial("pool", [(0, VIABLE_EDGE, 0.9), (0.6, VIABLE, 0.45), (1, VIABLE, 0)])
    r = ellipse(50, 92, 36, 12, fill="url(#pool)")
    r += path("M34,92 C32,70 36,40 44,24 C50,18 58,20 62,28 C68,44 70,70 66,92 C56,96 44,96 34,92 Z", fill=STONE, stroke=INK)
    r += path("M56,24 C60,26 62,28 62,28 C68,44 70,70 66,92 C62,94 58,95 56,95 C62,72 62,44 56,24 Z", fill=STONE_DARK, fop=0.8)
    r += path("M40,40 C42,32 44,28 48,24", stroke=STONE_LIGHT, sw=2.4)
    r += path("M50,36 L50,76 M50,46 L60,38 M50,56 L40,48 M50,66 L60,60", stroke=VIABLE, sw=5, sop=0.4)
    r += path("M50,36 L50,76 M50,46 L60,38 M50,56 L40,48 M50,66 L60,60", stroke=VIABLE_EDGE, sw=2.4)
    for x, y, s in [(24, 50, 3), (76, 36, 2.4), (80, 70, 2)]:
        r += poly(star_points(x, y, s * 1.8, s * 0.6, 4), fill=VIABLE_EDGE)
    write("items/rune", svg_doc(100, 110, r), (0.5, (110 - 84) / 110), poolTag=None)

    # tome: a floating violet book with gold corners above a glow
    defs = radial("pool", [(0, ARCANE_LIGHT, 0.9), (0.6, ARCANE, 0.4), (1, ARCANE, 0)])
    t = ellipse(50, 90, 34, 11, fill="url(#pool)")
    t += path("M22,48 L62,36 L80,52 L40,66 Z", fill="#f4ead2", stroke=INK, sw=2)
    t += path("M22,48 L40,66 L40,76 L22,58 Z", fill="#e0d3b0", stroke=INK, sw=2)
    t += path("M22,58 L40,76 L80,62 L80,52 L40,66 L22,48 Z", fill="#e9dcbc", stroke=INK, sw=2)
    t += path("M20,44 L62,31 L82,48 L40,62 Z", fill="#6a3fb5", stroke=INK)
    t += path("M20,44 L40,62 L40,67 L20,49 Z", fill="#4a2a86", stroke=INK, sw=2)
    t += path("M40,62 L82,48 L82,53 L40,67 Z", fill="#55319c", stroke=INK, sw=2)
    t += poly(star_points(51, 46, 8, 3.4, 4, -90), fill=GOLD, stroke=INK, sw=1.2)
    for x, y in [(24, 45), (60, 33), (78, 48)]:
        t += circle(x, y, 2.6, fill=GOLD, stroke=INK, sw=1)
    t += path("M28,42 L56,34", stroke="#9b78e0", sw=2)
    write("items/tome", svg_doc(100, 110, t, defs), (0.5, (110 - 84) / 110))

    # portal: an upright stone ring holding a swirl of violet and cyan light
    defs = radial("swirl", [(0, "#ffffff", 1), (0.3, ICE, 1), (0.7, ARCANE, 1), (1, "#3a1d6e", 1)], 0.5, 0.5, 0.5)
    p = ellipse(50, 106, 34, 8, fill=SHADOW, fop=0.3)
    p += ellipse(50, 60, 32, 44, fill=STONE, stroke=INK, sw=3)
    p += ellipse(50, 60, 23, 35, fill="url(#swirl)", stroke=INK, sw=2)
    for k in range(3):
        a = k * 120
        p += path(f"M50,60 C62,52 66,36 54,30", stroke="#ffffff", sw=2.2, sop=0.7,
                  extra=f'transform="rotate({a} 50 60) translate(0,0) scale(1)"')
    for k in range(8):
        a = math.radians(k * 45)
        p += circle(50 + 27.5 * math.cos(a), 60 + 39.5 * math.sin(a), 2.4, fill=ARCANE_LIGHT)
    p += path("M22,44 C24,32 32,22 42,18", stroke=STONE_LIGHT, sw=2.4)
    p += path("M26,104 L34,96 L66,96 L74,104 Z", fill=STONE_DARK, stroke=INK, sw=2)
    write("items/portal", svg_doc(100, 120, p, defs), (0.5, (120 - 98) / 120))


# ---------------------------------------------------------------------------------------------
# Effects: sprite sheets of frames in one row, read left to right. Each frame is drawn by a
# function of progress t (0 at the first frame, 1 at the last) around the frame's centre.

_glows = {}


def glow(cx, cy, rx, ry, colour, a=0.85):
    """A soft light: a radial gradient from the colour at its centre to nothing at its edge.
    Light colours made plainly translucent look muddy over the dark board; glows do not."""
    a = round(max(0.0, min(1.0, a)) * 20) / 20
    if a <= 0 or rx <= 0 or ry <= 0:
        return ""
    id_ = f"glow{colour[1:]}{int(a * 100)}"
    _glows[id_] = radial(id_, [(0, colour, a), (0.45, colour, a * 0.6), (1, colour, 0)])
    return ellipse(cx, cy, rx, ry, fill=f"url(#{id_})")


def sheet(name, frames, w, h, draw, fps, loop=False, tag=None, pivot=(0.5, 0.5), defs=""):
    _glows.clear()
    body = ""
    for f in range(frames):
        t = f / (frames - 1) if frames > 1 else 0.0
        if loop:
            t = f / frames
        body += group(draw(t, f), f"translate({n(f * w + w / 2)},{n(h * (1 - pivot[1]))})")
    entry = dict(columns=frames, rows=1, frames=frames, fps=fps, loop=loop)
    if tag:
        entry["poolTag"] = tag
    write(name, svg_doc(w * frames, h, body, defs + "".join(_glows.values())), pivot, **entry)


def ease_out(t):
    return 1 - (1 - t) ** 2


def burst(r_out, r_in, count, fill, rot=0, **kw):
    return poly(star_points(0, 0, r_out, r_in, count, rot), fill=fill, **kw)


def flame(x, y, w, h, fill, inner=None):
    d = (f"M{n(x)},{n(y)} C{n(x - w)},{n(y - h * 0.2)} {n(x - w * 0.6)},{n(y - h * 0.7)} {n(x)},{n(y - h)} "
         f"C{n(x + w * 0.1)},{n(y - h * 0.6)} {n(x + w * 0.9)},{n(y - h * 0.5)} {n(x + w * 0.7)},{n(y - h * 0.15)} "
         f"C{n(x + w * 0.6)},{n(y)} {n(x + w * 0.2)},{n(y + 1)} {n(x)},{n(y)} Z")
    b = path(d, fill=fill, stroke=INK, sw=1.6)
    if inner:
        b += path(f"M{n(x)},{n(y - 1)} C{n(x - w * 0.4)},{n(y - h * 0.2)} {n(x - w * 0.2)},{n(y - h * 0.5)} {n(x + w * 0.05)},{n(y - h * 0.65)} "
                  f"C{n(x + w * 0.3)},{n(y - h * 0.35)} {n(x + w * 0.4)},{n(y - h * 0.1)} {n(x)},{n(y - 1)} Z", fill=inner)
    return b


def puff_ring(t, count, radius, size, fill, seed, rise=0.0, stroke=None, alpha=None):
    # Fading puffs carry their own opacity: a see-through group would cost librsvg a picture
    # the size of the whole sheet.
    rnd = random.Random(seed)
    b = ""
    for k in range(count):
        a = 2 * math.pi * k / count + rnd.uniform(-0.2, 0.2)
        d = radius * rnd.uniform(0.8, 1.1)
        s = size * rnd.uniform(0.8, 1.2)
        b += circle(d * math.cos(a), d * math.sin(a) * 0.6 - rise, s, fill=fill, stroke=stroke, sw=1.4 if stroke else None,
                    fop=alpha, sop=alpha if stroke else None)
    return b


def make_effects():
    # Effects keep their colours opaque and end by shrinking and thinning; only glows (radial
    # gradients) and smoke are see-through.

    # MeleeHit: a white-hot star that bursts, then breaks into a ring of sparks.
    def melee(t, f):
        s = ease_out(t)
        b = glow(0, 0, 30 + 30 * s, 30 + 30 * s, FIRE_LIGHT, 0.9 * (1 - t))
        if t < 0.55:
            b += burst(18 + 40 * s, 7 + 8 * s, 8, FIRE_LIGHT, rot=f * 8, stroke=FIRE, sw=2)
            b += burst(10 + 24 * s, 4 + 5 * s, 8, "#ffffff", rot=f * 8 + 22)
        for k in range(8):
            a = math.radians(k * 45 + 22)
            d0, d1 = 18 + 36 * s, 26 + 30 * s + 10 * (1 - t)
            b += line([(math.cos(a) * d0, math.sin(a) * d0), (math.cos(a) * d1, math.sin(a) * d1)], "#ffffff", 4 * (1 - t) + 1)
        b += path(f"M{n(-30 * s)},{n(24 * s)} L{n(30 * s)},{n(-24 * s)}", stroke="#ffffff", sw=7 * (1 - t) + 0.5)
        return b
    sheet("fx/melee-hit", 6, 120, 120, melee, 18, tag="MeleeHit")

    # GenericDeathEffect: a pale poof where a unit leaves the board.
    def generic(t, f):
        b = glow(0, 0, 20 + 36 * ease_out(t), 20 + 36 * ease_out(t), "#ffffff", 0.8 * (1 - t))
        b += puff_ring(t, 7, 12 + 30 * ease_out(t), 12 * (1 - t) + 1.5, "#e4e2ea", 7, rise=10 * t, stroke=INK)
        return b
    sheet("fx/generic-death", 7, 120, 120, generic, 16, tag="GenericDeathEffect")

    # FireDeathEffect: flames climb over the Demon, then shrink to embers and smoke.
    def fire_death(t, f):
        rnd = random.Random(40 + f)
        grow = math.sin(math.pi * min(1.0, t * 1.15))
        b = glow(0, 40, 46, 16, FIRE, 0.9 * grow)
        if t > 0.45:
            q = (t - 0.45) / 0.55
            b += circle(-8, 10 - 40 * q, 10 + 8 * q, fill="#4a4450", fop=0.7 * (1 - q))
            b += circle(10, 0 - 40 * q, 8 + 8 * q, fill="#4a4450", fop=0.6 * (1 - q))
        for k in range(7):
            x = -30 + k * 10 + rnd.uniform(-3, 3)
            h = (30 + 40 * rnd.random()) * grow + 3
            b += flame(x, 46, 9 * (0.5 + 0.5 * grow), h, FIRE if k % 2 else LAVA, FIRE_LIGHT)
        for k in range(5):
            b += circle(rnd.uniform(-30, 30), 40 - 60 * t - rnd.uniform(0, 30), 2.2 * (1 - t) + 0.6, fill=FIRE_LIGHT)
        return b
    sheet("fx/fire-death", 10, 140, 140, fire_death, 14, tag="FireDeathEffect", pivot=(0.5, 0.3))

    # LightningLand: a bolt falls on the cell, flashes and leaves a ring of sparks.
    def lightning(t, f):
        b = glow(0, 0, 60 * (1 - t) + 10, 24 * (1 - t) + 4, ICE_LIGHT, 1 - t)
        bolt = [(6, -150), (-8, -110), (6, -104), (-10, -60), (4, -54), (-6, -20), (0, 0)]
        if t < 0.5:
            width = 10 if f in (1, 2) else 6
            b += line(bolt, ICE, width + 6) + line(bolt, "#ffffff", width * 0.6)
        b += ellipse(0, 0, 16 + 34 * ease_out(t), 6 + 12 * ease_out(t), stroke=ICE, sw=4 * (1 - t) + 0.5)
        for k in range(6):
            a = math.radians(k * 60 + 15)
            d = 10 + 36 * ease_out(t)
            b += line([(math.cos(a) * d * 0.6, math.sin(a) * d * 0.3 - 4), (math.cos(a) * d, math.sin(a) * d * 0.5 - 10 * t)],
                      ICE_LIGHT, 3 * (1 - t) + 0.5)
        return b
    sheet("fx/lightning-land", 8, 120, 200, lightning, 18, tag="LightningLand", pivot=(0.5, 0.2))

    # LeapLand: dust thrown up in a ring.
    def leap(t, f):
        a = 1 - t
        return (ellipse(0, 0, 20 + 30 * ease_out(t), 8 + 12 * ease_out(t), stroke="#e8dcc0", sw=5 * a + 0.5)
                + puff_ring(t, 8, 18 + 30 * ease_out(t), 7 * a + 1, "#d8c9a6", 11, rise=8 * t))
    sheet("fx/leap-land", 6, 120, 80, leap, 16, tag="LeapLand")

    # SmokeBurst: a rolling grey cloud.
    def smoke(t, f):
        a = 1 - t if t > 0.3 else 1.0
        b = puff_ring(t, 6, 8 + 26 * ease_out(t), 12 + 6 * t, "#8a8794", 21, rise=12 * t, stroke=INK, alpha=a)
        b += puff_ring(t, 4, 4 + 14 * ease_out(t), 9 + 4 * t, "#b4b1bd", 22, rise=16 * t, alpha=a)
        return b
    sheet("fx/smoke-burst", 7, 120, 120, smoke, 14, tag="SmokeBurst")

    # IceMageRecall: shards of ice swirl in towards the hero.
    def ice(t, f):
        b = glow(0, 0, 20 + 20 * t, 20 + 20 * t, ICE, 0.3 + 0.6 * t)
        b += circle(0, 0, 30 * (1 - t) + 6, stroke=ICE, sw=3)
        for k in range(6):
            a = 2 * math.pi * k / 6 + t * 3
            d = 46 * (1 - t) + 4
            x, y = d * math.cos(a), d * math.sin(a)
            rot = math.degrees(a) + 90
            b += poly([(0, -9), (4, 0), (0, 9), (-4, 0)], fill=ICE_LIGHT, stroke="#4aa8d8", sw=1.4,
                      extra=f'transform="translate({n(x)},{n(y)}) rotate({n(rot)})"')
        b += circle(0, 0, 10 * t + 1, fill="#ffffff")
        return b
    sheet("fx/icemage-recall", 8, 120, 120, ice, 16, tag="IceMageRecall")

    # AvengersShield: the hero's shield spinning in flight, wrapped in holy light (loops).
    def avenger(t, f):
        sx = abs(math.cos(math.pi * t)) * 0.8 + 0.2
        b = glow(0, 0, 30, 28, GOLD_LIGHT, 0.9)
        shield = (circle(0, 0, 18, fill=GOLD, stroke=INK) + circle(0, 0, 13.5, fill=HERO_BLUE, stroke=GOLD_DARK, sw=1.4)
                  + poly(star_points(0, 0, 8, 3.5, 4), fill=GOLD_LIGHT, stroke=GOLD_DARK, sw=1))
        b += group(shield, f"scale({n(sx)},1)")
        b += path("M-36,-4 C-30,-8 -26,-9 -22,-9 M-36,5 C-30,3 -26,3 -23,3", stroke=GOLD_LIGHT, sw=2.6)
        return b
    sheet("fx/avengers-shield", 4, 80, 60, avenger, 12, loop=True, tag="AvengersShield")

    # SkeletonMissile: a green soul-fire skull flying right (loops).
    def missile(t, f):
        wob = math.sin(t * 2 * math.pi) * 2
        b = glow(0, 0, 38, 14, NECRO, 0.7)
        b += path(f"M8,-10 C-10,-12 -24,{n(-6 + wob)} -38,{n(wob)} C-24,{n(6 + wob)} -10,12 8,10 Z", fill=NECRO_DARK)
        b += path(f"M8,-6 C-4,-7 -14,{n(-3 + wob)} -24,{n(wob)} C-14,{n(3 + wob)} -4,7 8,6 Z", fill=NECRO)
        b += circle(8, 0, 11, fill=NECRO, stroke=NECRO_DARK, sw=2)
        b += path("M3,-5 C3,-10 15,-10 15,-3 C15,1 13,2 12,3 L12,6 L5,6 L5,3 C4,2 3,0 3,-5 Z", fill=BONE, stroke=INK, sw=1.4)
        b += circle(7, -3, 1.8, fill=HOLLOW) + circle(12, -3, 1.8, fill=HOLLOW)
        return b
    sheet("fx/skeleton-missile", 4, 80, 40, missile, 12, loop=True, tag="SkeletonMissile")

    # SkeletonMissileExplosion: a green burst with bone splinters.
    def green_burst(t, f):
        s = ease_out(t)
        b = glow(0, 0, 20 + 34 * s, 20 + 34 * s, NECRO, 0.9 * (1 - t))
        b += burst(12 + 34 * s, max(2.0, 10 - 8 * t), 7, NECRO, rot=f * 6, stroke=NECRO_DARK, sw=2 * (1 - t) + 0.5)
        b += circle(0, 0, 12 * (1 - t) + 0.5, fill="#eaffee")
        for k in range(5):
            ang = math.radians(k * 72 + 20)
            d = 10 + 38 * s
            b += line([(math.cos(ang) * d, math.sin(ang) * d), (math.cos(ang) * (d - 8), math.sin(ang) * (d - 8))], INK, 5 * (1 - t) + 1)
            b += line([(math.cos(ang) * d, math.sin(ang) * d), (math.cos(ang) * (d - 8), math.sin(ang) * (d - 8))], BONE, 3 * (1 - t) + 0.5)
        return b
    sheet("fx/skeleton-missile-explosion", 7, 120, 120, green_burst, 16, tag="SkeletonMissileExplosion")

    # DemonVanish: a puff of violet-black smoke with ember sparks.
    def vanish(t, f):
        a = 1 - t if t > 0.4 else 1.0
        b = puff_ring(t, 7, 8 + 26 * ease_out(t), 14 - 4 * t, WING, 31, rise=14 * t, stroke=INK, alpha=a)
        b += puff_ring(t, 5, 4 + 14 * ease_out(t), 10 - 3 * t, "#8a3a7a", 32, rise=18 * t, alpha=a)
        rnd = random.Random(33)
        for k in range(6):
            b += circle(rnd.uniform(-40, 40) * ease_out(t), rnd.uniform(-30, 10) - 30 * t, 2.4 * a + 0.4, fill=FIRE_LIGHT)
        return b
    sheet("fx/demon-vanish", 8, 120, 120, vanish, 16, tag="DemonVanish")

    # BombExplosion: white flash, an orange fireball that gives way to rolling smoke, debris.
    def explosion(t, f):
        b = ""
        if t > 0.3:
            q = (t - 0.3) / 0.7
            b += puff_ring(q, 9, 34 + 34 * q, 16 + 6 * q, "#5a5560", 51, rise=10 * q, stroke=INK, alpha=1 - q * q)
        b += glow(0, 0, 86, 86, FIRE_LIGHT, 1.0 - t)
        grow = ease_out(min(1.0, t / 0.45))
        shrink = 1 - max(0.0, (t - 0.45) / 0.55)
        r = (24 + 44 * grow) * shrink
        if r > 1:
            b += circle(0, 0, r, fill=LAVA, stroke=INK, sw=2)
            b += burst(r * 0.95, r * 0.62, 9, FIRE, rot=f * 10)
            b += circle(0, 0, r * 0.45, fill=FIRE_LIGHT)
        if t < 0.25:
            b += circle(0, 0, 30 + 40 * t / 0.25, fill="#ffffff")
        rnd = random.Random(52)
        for k in range(7):
            ang = rnd.uniform(0, 2 * math.pi)
            d = 20 + 64 * ease_out(t)
            b += poly([(0, -3.5), (3.5, 2.5), (-3.5, 2.5)], fill=INK,
                      extra=f'transform="translate({n(math.cos(ang) * d)},{n(math.sin(ang) * d)}) rotate({n(f * 40 + k * 30)})"')
        return b
    sheet("fx/bomb-explosion", 9, 180, 180, explosion, 16, tag="BombExplosion")

    # WindCircle: a white-cyan gust whirls outward.
    def wind(t, f):
        a = 1 - t
        r = 16 + 54 * ease_out(t)
        b = ellipse(0, 0, r, r * 0.6, stroke=VIABLE, sw=6 * a + 0.5)
        for k in range(6):
            ang = math.radians(k * 60 + t * 120)
            x1, y1 = math.cos(ang) * r, math.sin(ang) * r * 0.6
            x2, y2 = math.cos(ang + 0.8) * r * 0.8, math.sin(ang + 0.8) * r * 0.48
            b += path(f"M{n(x1)},{n(y1)} Q{n((x1 + x2) * 0.7)},{n((y1 + y2) * 0.7)} {n(x2)},{n(y2)}", stroke="#ffffff", sw=5 * a + 0.8)
        return b
    sheet("fx/wind-circle", 8, 160, 120, wind, 16, tag="WindCircle")

    # Heal: a green glow with crosses and sparkles rising.
    def heal(t, f):
        a = math.sin(math.pi * t)
        b = glow(0, 18, 40, 16, HEAL, 0.9 * a)
        b += glow(0, -10, 30, 40, HEAL, 0.4 * a)
        rnd = random.Random(61)
        for k in range(5):
            x = rnd.uniform(-28, 28)
            y = 20 - rnd.uniform(10, 30) - 60 * t
            sz = rnd.uniform(4, 7) * (0.4 + 0.6 * a)
            cross = f"M{n(x - sz)},{n(y)} L{n(x + sz)},{n(y)} M{n(x)},{n(y - sz)} L{n(x)},{n(y + sz)}"
            b += path(cross, stroke=INK, sw=sz * 0.9 + 2.5) + path(cross, stroke=HEAL, sw=sz * 0.9)
        for k in range(4):
            b += poly(star_points(rnd.uniform(-30, 30), 10 - 70 * t - rnd.uniform(0, 20), 4 * a + 0.5, 1.2, 4), fill="#ffffff")
        return b
    sheet("fx/heal", 8, 100, 140, heal, 14, tag="Heal", pivot=(0.5, 0.36))

    # SpearRecall: golden streaks spiral into the hero's hand.
    def recall(t, f):
        b = glow(0, 0, 10 + 20 * t, 10 + 20 * t, GOLD_LIGHT, t)
        for k in range(3):
            a0 = 2 * math.pi * k / 3 + t * 4
            r0, r1 = 50 * (1 - t) + 6, 36 * (1 - t) + 4
            x0, y0 = r0 * math.cos(a0), r0 * math.sin(a0) * 0.7
            x1, y1 = r1 * math.cos(a0 + 0.9), r1 * math.sin(a0 + 0.9) * 0.7
            b += path(f"M{n(x0)},{n(y0)} Q{n(r0 * math.cos(a0 + 0.5))},{n(r0 * math.sin(a0 + 0.5) * 0.7)} {n(x1)},{n(y1)}",
                      stroke=GOLD, sw=5)
            b += circle(x1, y1, 3, fill=GOLD_LIGHT)
        return b
    sheet("fx/spear-recall", 6, 120, 100, recall, 16, tag="SpearRecall")

    # Judgment: the holy beam in flight, pointing right (loops).
    def beam(t, f):
        fl = 1 + 0.15 * math.sin(2 * math.pi * t)
        b = glow(-8, 0, 56, 22, GOLD_LIGHT, 0.8)
        b += path(f"M30,0 C10,{n(-13 * fl)} -30,{n(-9 * fl)} -56,0 C-30,{n(9 * fl)} 10,{n(13 * fl)} 30,0 Z", fill=GOLD)
        b += path(f"M34,0 C16,{n(-8 * fl)} -20,-5 -44,0 C-20,5 16,{n(8 * fl)} 34,0 Z", fill=GOLD_LIGHT)
        b += circle(28, 0, 9 * fl, fill="#ffffff", stroke=GOLD, sw=2)
        b += poly(star_points(28, 0, 16, 4, 4, 45 * t), fill="#ffffff")
        return b
    sheet("fx/judgment", 4, 120, 50, beam, 12, loop=True, tag="Judgment")

    # JudgmentImpact: a golden cross of light bursting on the struck cell.
    def impact(t, f):
        a = 1 - t
        s = ease_out(t)
        b = glow(0, 0, 24 + 36 * s, 24 + 36 * s, GOLD_LIGHT, 0.9 * a)
        cross = f"M0,{n(-50 * s - 8)} L0,{n(50 * s + 8)} M{n(-34 * s - 6)},{n(-8)} L{n(34 * s + 6)},{n(-8)}"
        b += path(cross, stroke=GOLD, sw=12 * a + 1) + path(cross, stroke="#ffffff", sw=5 * a + 0.5)
        b += burst(20 * a + 6 * s, 4, 8, "#ffffff", rot=f * 11)
        return b
    sheet("fx/judgment-impact", 7, 120, 120, impact, 16, tag="JudgmentImpact")

    # LavaFlare: molten drops thrown up from the lava and falling back.
    def flare(t, f):
        b = glow(0, 0, 36 + 10 * t, 14 + 3 * t, LAVA_GLOW, 1 - t)
        rnd = random.Random(71)
        for k in range(7):
            vx = rnd.uniform(-40, 40)
            vy = rnd.uniform(90, 130)
            x = vx * t
            y = -(vy * t - 110 * t * t)
            r = rnd.uniform(3, 6) * (1 - 0.5 * t)
            b += circle(x, y, r, fill=LAVA_BRIGHT if k % 2 else LAVA, stroke=CRUST, sw=1.2)
        b += flame(0, 0, 14, 40 * math.sin(math.pi * min(1.0, t * 1.5)) + 2, LAVA, LAVA_GLOW)
        return b
    sheet("fx/lava-flare", 8, 120, 140, flare, 16, tag="LavaFlare", pivot=(0.5, 0.2))

    # TomeActivator: violet arcane rings rising with motes of light.
    def arcane(t, f):
        a = math.sin(math.pi * t)
        b = glow(0, 28, 44, 15, ARCANE, 0.9 * a)
        for k in range(3):
            q = (t + k / 3) % 1
            b += ellipse(0, 30 - 70 * q, 36 * (1 - 0.4 * q), 11 * (1 - 0.4 * q), stroke=ARCANE_LIGHT, sw=3.5 * a * (1 - q) + 0.3)
        rnd = random.Random(81)
        for k in range(6):
            b += poly(star_points(rnd.uniform(-32, 32), 24 - rnd.uniform(0, 60) - 30 * t, 4.5 * a + 0.5, 1.4, 4), fill=ARCANE_LIGHT)
        return b
    sheet("fx/tome-activator", 8, 100, 140, arcane, 14, tag="TomeActivator", pivot=(0.5, 0.3))

    # AdUnlocked: a gold star bursting out of a sparkle ring (over the interface).
    def unlocked(t, f):
        a = 1 - max(0.0, (t - 0.6) / 0.4)
        s = ease_out(min(1.0, t * 1.6))
        b = glow(0, 0, 44 * s + 6, 44 * s + 6, GOLD_LIGHT, 0.9 * a)
        b += poly(star_points(0, 0, (24 * s + 2) * (0.4 + 0.6 * a), (10 * s + 1) * (0.4 + 0.6 * a), 5), fill=GOLD, stroke=INK, sw=2)
        for k in range(8):
            ang = math.radians(k * 45 + 22)
            d = 20 + 30 * ease_out(t)
            b += poly(star_points(math.cos(ang) * d, math.sin(ang) * d, 5 * a + 1, 1.5, 4), fill="#ffffff")
        return b
    sheet("fx/ad-unlocked", 8, 120, 120, unlocked, 14, tag="AdUnlocked")

    # PortalActivate: the hero is drawn into a spiral of light with a column above it.
    column = linear("column", [(0, ICE_LIGHT, 0), (0.6, ICE_LIGHT, 0.7), (1, "#ffffff", 0.95)])
    def portal(t, f):
        a = math.sin(math.pi * t)
        b = glow(0, 20, 30 + 20 * a, 10 + 8 * a, ARCANE_LIGHT, 0.9 * a)
        if a > 0.05:
            b += path(f"M{n(-14 * a)},24 L{n(14 * a)},24 L{n(6 * a)},-120 L{n(-6 * a)},-120 Z", fill="url(#column)")
        for k in range(4):
            ang = math.radians(k * 90 + t * 300)
            r = 40 * (1 - t) + 6
            x1, y1 = math.cos(ang) * r, math.sin(ang) * r * 0.4 + 20
            x2, y2 = math.cos(ang + 1.2) * r * 0.6, math.sin(ang + 1.2) * r * 0.24 + 20
            b += path(f"M{n(x1)},{n(y1)} Q{n(math.cos(ang + 0.6) * r)},{n(math.sin(ang + 0.6) * r * 0.4 + 20)} {n(x2)},{n(y2)}",
                      stroke=ARCANE if k % 2 else ICE, sw=5 * (1 - t) + 1)
        return b
    sheet("fx/portal-activate", 8, 100, 180, portal, 14, tag="PortalActivate", pivot=(0.5, 0.22), defs=column)

    # Single pictures for projectiles, all pointing right.
    s = path("M-56,0 L40,0", stroke=INK, sw=6) + path("M-56,0 L40,0", stroke=WOOD, sw=3.5)
    s += path("M40,-6 C48,-5 54,-2 58,0 C54,2 48,5 40,6 Z", fill=STEEL_LIGHT, stroke=INK, sw=2)
    s += path("M36,-4 L41,-4 L41,4 L36,4 Z", fill=GOLD, stroke=INK, sw=1.4)
    s += path("M-58,-6 L-40,-3 M-58,6 L-40,3 M-60,0 L-42,0", stroke="#ffffff", sw=2, sop=0.6)
    write("fx/spear-flying", svg_doc(124, 20, s, view="-62 -10 124 20"), poolTag="Spear")

    a = path("M-40,0 L30,0", stroke=INK, sw=5) + path("M-40,0 L30,0", stroke="#3b2030", sw=2.5)
    a += path("M-42,-5 L-34,0 L-42,5 L-38,0 Z", fill=DEMON_EYE, stroke=INK, sw=1.2)
    a += path("M30,-5 C36,-4 38,-2 40,0 C38,2 36,4 30,5 L32,0 Z", fill=FIRE, stroke=INK, sw=1.6)
    a += path("M26,0 C18,-7 6,-5 -8,0 C6,5 18,7 26,0 Z", fill=FIRE, fop=0.55)
    write("fx/demon-arrow", svg_doc(84, 16, a, view="-42 -8 84 16"), poolTag="DemonArrow")


# ---------------------------------------------------------------------------------------------
# Interface icons, 96 x 96, centred.

def icon(name, body, defs=""):
    write("ui/" + name, svg_doc(96, 96, body, defs, view="-48 -48 96 96"))


HEART_D = "M0,34 C-22,18 -40,6 -40,-12 C-40,-28 -26,-36 -14,-34 C-6,-33 -2,-28 0,-22 C2,-28 6,-33 14,-34 C26,-36 40,-28 40,-12 C40,6 22,18 0,34 Z"


FLASK_D = "M-8,-36 L8,-36 L8,-18 C24,-12 32,0 32,12 C32,28 18,38 0,38 C-18,38 -32,28 -32,12 C-32,0 -24,-12 -8,-18 Z"
SKULL_D = ("M-30,-6 C-30,-30 -16,-40 0,-40 C16,-40 30,-30 30,-6 C30,6 24,12 18,14 L18,30 L-18,30 L-18,14 "
           "C-24,12 -30,6 -30,-6 Z")


def flask_body(k=1.0):
    """The full mana flask; k widens its ink lines, for drawing it smaller with the icons' outline."""
    liquid = "M-29,6 C-14,2 14,10 29,6 C30,9 30,11 30,12 C30,26 17,36 0,36 C-17,36 -30,26 -30,12 C-30,10 -30,8 -29,6 Z"
    cork = path("M-11,-44 L11,-44 L10,-34 L-10,-34 Z", fill=WOOD, stroke=INK, sw=3 * k)
    return (path(FLASK_D, fill="#d8ecff", fop=0.5, stroke=INK, sw=4 * k) + path(liquid, fill=MANA)
            + path("M10,20 C16,16 20,12 22,8", stroke=MANA_LIGHT, sw=3 * k) + circle(-10, 20, 4, fill=MANA_LIGHT)
            + path(FLASK_D, stroke=INK, sw=4 * k) + path("M-20,-2 C-16,-8 -12,-11 -8,-13", stroke="#ffffff", sw=4 * k, sop=0.8) + cork)


def skull_features(hollow=HOLLOW):
    return (path("M-20,-6 C-20,-16 -6,-16 -6,-4 C-6,4 -20,4 -20,-6 Z", fill=hollow)
            + path("M6,-4 C6,-16 20,-16 20,-6 C20,4 6,4 6,-4 Z", fill=hollow)
            + path("M0,4 L-5,14 L5,14 Z", fill=hollow)
            + path("M-10,22 L-10,30 M0,22 L0,30 M10,22 L10,30", stroke=INK, sw=3))


def skull_body():
    """The lit kill-streak skull."""
    return (path(SKULL_D, fill=BONE, stroke=INK, sw=4)
            + path("M16,-36 C26,-28 30,-16 30,-6 C30,6 24,12 18,14 L18,30 L10,30 C22,10 24,-16 16,-36 Z", fill=BONE_DARK)
            + skull_features() + path("M-22,-24 C-18,-30 -12,-34 -6,-35", stroke="#ffffff", sw=4, sop=0.8))


def make_icons():
    icon("heart", path(HEART_D, fill=HEART, stroke=INK, sw=4)
         + path("M0,34 C22,18 40,6 40,-12 C40,-20 36,-27 30,-31 C34,-10 22,10 0,34 Z", fill=HEART_DARK)
         + path("M-30,-16 C-30,-24 -24,-28 -18,-28", stroke="#ffffff", sw=5, sop=0.8))
    icon("heart-empty", path(HEART_D, fill="#3a3340", stroke=INK, sw=4) + path(HEART_D, stroke="#7a6f80", sw=2, extra='transform="scale(0.82)"'))

    cork = path("M-11,-44 L11,-44 L10,-34 L-10,-34 Z", fill=WOOD, stroke=INK, sw=3)
    icon("mana-flask", flask_body())
    icon("mana-flask-empty", path(FLASK_D, fill="#3a3d4a", stroke=INK, sw=4) + path("M-20,-2 C-16,-8 -12,-11 -8,-13", stroke="#8a90a0", sw=3) + cork)

    icon("skull", skull_body())
    icon("skull-empty", path(SKULL_D, fill="#3a3340", stroke=INK, sw=4) + skull_features("#1f1b26"))

    st = star_points(0, 2, 44, 19)
    icon("star", poly(st, fill=GOLD, stroke=INK, sw=4) + poly([st[0], st[1], (0, 2), st[9]], fill=GOLD_LIGHT)
         + poly([(0, 2), st[3], st[4], st[5]], fill=GOLD_DARK))
    icon("star-empty", poly(st, fill="#3a3340", stroke=INK, sw=4) + poly(star_points(0, 2, 34, 14.5), stroke="#7a6f80", sw=2))

    icon("feather", path("M30,-40 C-4,-36 -26,-4 -28,30 C-14,20 -2,16 8,8 C2,8 -4,8 -8,6 C6,2 14,-4 20,-12 C14,-12 8,-12 4,-14 "
                         "C18,-18 28,-28 30,-40 Z", fill="#f4f1ea", stroke=INK, sw=4)
         + path("M26,-36 C8,-20 -12,4 -34,40", stroke="#9aa6c0", sw=3.5) + path("M-34,40 L-28,30", stroke=INK, sw=4)
         + path("M16,-30 C8,-24 0,-16 -6,-8", stroke="#ffffff", sw=3, sop=0.9))

    icon("gold", circle(4, 4, 36, fill=GOLD_DARK, stroke=INK, sw=4) + circle(0, 0, 36, fill=GOLD, stroke=INK, sw=4)
         + circle(0, 0, 26, stroke=GOLD_DARK, sw=3) + poly(star_points(0, 0, 14, 6), fill=GOLD_LIGHT, stroke=GOLD_DARK, sw=2)
         + path("M-26,-16 C-20,-26 -10,-32 0,-33", stroke="#ffffff", sw=4, sop=0.8))


# ---------------------------------------------------------------------------------------------
# The HUD's controls: the ability buttons (an icon over a round frame), pause, the panels' close
# button, the skill book, and the settings and skill-screen choices. All 96 x 96, centred, lit
# from the upper left like the board.

UI_LIGHT = "#f4f1ea"      # the interface's text colour, for marks that must read on the dark
UI_LIGHT_DARK = "#b9b2c4"
EMPTY = "#3a3340"         # an empty container or slot
EMPTY_LINE = "#7a6f80"
FACE = "#231f2c"          # the dark centre of an ability button
FACE_DEEP = "#16131c"

# An ability button: a rim out to FRAME_R, the dark face inside FACE_R; icons keep inside the face.
FRAME_R, FACE_R = 43, 34


def crescent(r, dx, dy, cx=0.0, cy=0.0):
    """The part of a circle left uncovered by the same circle moved by (dx, dy): a sliver on the
    side away from the move, for painting one tone of shade or light along a round edge."""
    d = math.hypot(dx, dy)
    mx, my = cx + dx / 2, cy + dy / 2
    h = math.sqrt(r * r - (d / 2) ** 2)
    ux, uy = -dy / d, dx / d
    p1 = (mx + h * ux, my + h * uy)
    p2 = (mx - h * ux, my - h * uy)
    return (f"M{n(p1[0])},{n(p1[1])} A{n(r)},{n(r)} 0 1 1 {n(p2[0])},{n(p2[1])} "
            f"A{n(r)},{n(r)} 0 0 0 {n(p1[0])},{n(p1[1])} Z")


def inked(d, colour, w, extra=""):
    """A stroke with an ink edge of 2 px on each side."""
    return path(d, stroke=INK, sw=w + 4, extra=extra) + path(d, stroke=colour, sw=w, extra=extra)


def rotated(points, deg, cx=0.0, cy=0.0):
    a = math.radians(deg)
    c, s = math.cos(a), math.sin(a)
    return [(cx + x * c - y * s, cy + x * s + y * c) for x, y in points]


def cross_points(arm, half):
    """An X as one outline: a plus of arms `arm` long and `half` wide each side, turned 45 degrees."""
    w, L = half, arm
    plus = [(-w, -L), (w, -L), (w, -w), (L, -w), (L, w), (w, w), (w, L), (-w, L), (-w, w), (-L, w), (-L, -w), (-w, -w)]
    return rotated(plus, 45)


def heart(scale, dx, dy):
    """The heart of ui/heart at another size, its outline kept at the icons' 4 px."""
    k = 1 / scale
    body = (path(HEART_D, fill=HEART, stroke=INK, sw=4 * k)
            + path("M0,34 C22,18 40,6 40,-12 C40,-20 36,-27 30,-31 C34,-10 22,10 0,34 Z", fill=HEART_DARK)
            + path("M-30,-16 C-30,-24 -24,-28 -18,-28", stroke="#ffffff", sw=5 * k, sop=0.8)
            + path(HEART_D, stroke=INK, sw=4 * k))
    return group(body, f"translate({n(dx)},{n(dy)}) scale({n(scale)})")


def spear_shape(x0, x1, shaft=5.0, head=18.0, ribbon=True):
    """A spear along the x axis from its butt at x0 to its point at x1, the point right."""
    hx = x1 - head
    b = inked(f"M{n(x0)},0 L{n(hx + 2)},0", WOOD, shaft)
    b += path(f"M{n(x0 + 3)},{n(-shaft * 0.2)} L{n(hx - 2)},{n(-shaft * 0.2)}", stroke="#b07c4c", sw=1.4, sop=0.8)
    b += path(f"M{n(hx)},-7 C{n(hx + head * 0.45)},-7 {n(x1 - 3)},-3 {n(x1)},0 C{n(x1 - 3)},3 {n(hx + head * 0.45)},7 {n(hx)},7 Z",
              fill=STEEL_LIGHT, stroke=INK, sw=3)
    b += path(f"M{n(hx + 2)},1.5 L{n(x1 - 4)},0.5", stroke=STEEL_DARK, sw=1.6)
    b += path(f"M{n(hx - 6)},-5 L{n(hx)},-5 L{n(hx)},5 L{n(hx - 6)},5 Z", fill=GOLD, stroke=INK, sw=2.5)
    if ribbon:
        b += path(f"M{n(hx - 8)},4 C{n(hx - 12)},10 {n(hx - 18)},12 {n(hx - 22)},10", stroke=INK, sw=6.5)
        b += path(f"M{n(hx - 8)},4 C{n(hx - 12)},10 {n(hx - 18)},12 {n(hx - 22)},10", stroke=HERO_BLUE, sw=3)
    return b


def make_ability_frames():
    # The button face: a steel rim lit from the upper left with its lip on the lower right, and
    # a dark face sunk into it, its shadow inside the upper-left edge.
    def frame(rim, rim_dark, rim_light, stud):
        b = circle(0, 0, FRAME_R, fill=rim, stroke=INK, sw=4)
        b += path(crescent(FRAME_R - 2, -4, -4), fill=rim_dark)
        b += path(crescent(FRAME_R - 3, 2.5, 2.5), fill=rim_light, fop=0.8)
        for a in (45, 135, 225, 315):
            r = math.radians(a)
            x, y = (FRAME_R + FACE_R) / 2 * math.cos(r), (FRAME_R + FACE_R) / 2 * math.sin(r)
            b += circle(x, y, 2.4, fill=stud, stroke=INK, sw=1.2)
        b += circle(0, 0, FACE_R, fill=FACE, stroke=INK, sw=3)
        b += path(crescent(FACE_R - 1.5, 4, 4), fill=FACE_DEEP)
        return b

    write("ui/ability-frame", svg_doc(96, 96, frame(STEEL, STEEL_DARK, STEEL_LIGHT, STEEL_LIGHT), view="-48 -48 96 96"))
    # The active mode: the rim turns gold and glows, and the face takes a gold light at its edge.
    defs = (radial("halo", [(0, GOLD_LIGHT, 0), (0.84, GOLD_LIGHT, 0.95), (1, GOLD, 0)])
            + radial("rim", [(0, GOLD, 0), (0.72, GOLD, 0), (1, GOLD_LIGHT, 0.6)]))
    b = circle(0, 0, 48, fill="url(#halo)")
    b += frame(GOLD, GOLD_DARK, GOLD_LIGHT, "#ffffff")
    b += circle(0, 0, FACE_R - 1.5, fill="url(#rim)")
    write("ui/ability-frame-selected", svg_doc(96, 96, b, defs, view="-48 -48 96 96"))


def leap_motif():
    """Leap: an arc from a puff of take-off dust down onto the gold ring where the hero lands."""
    b = ellipse(12, 20, 16, 6, stroke=INK, sw=9) + ellipse(12, 20, 16, 6, stroke=GOLD, sw=4.5)
    b += ellipse(12, 20, 6.5, 2.4, fill=GOLD_LIGHT, stroke=INK, sw=2)
    for x, y, r in [(-30, 20, 5), (-20, 22, 6.5), (-25, 15, 4)]:
        b += circle(x, y, r, fill="#e8dcc0", stroke=INK, sw=2.5)
    b += circle(-21, 20, 3, fill="#ffffff", fop=0.7)
    arc = "M-24,12 C-24,-16 -8,-30 6,-26 C18,-22 20,-10 15,2"
    b += inked(arc, UI_LIGHT, 7)
    b += path("M-20,2 C-18,-12 -10,-22 0,-24", stroke="#ffffff", sw=2.5)
    b += poly([(13, 16), (3, 0), (23, 2)], fill=UI_LIGHT, stroke=INK, sw=3)
    return b


def round_shield(cx, cy, r):
    """The hero's round shield, face on: gold rim, blue field, a gold sun boss."""
    b = circle(cx, cy, r, fill=GOLD, stroke=INK, sw=4)
    b += path(crescent(r - 1.5, -3, -3, cx, cy), fill=GOLD_DARK)
    b += circle(cx, cy, r - 6, fill=HERO_BLUE, stroke=GOLD_DARK, sw=1.8)
    b += path(f"M{cx},{cy - r + 6} A{r - 6},{r - 6} 0 0 1 {cx + r - 6},{cy} L{cx},{cy} Z", fill=HERO_BLUE_DARK, fop=0.55)
    b += path(f"M{cx},{cy + r - 6} A{r - 6},{r - 6} 0 0 1 {cx - r + 6},{cy} L{cx},{cy} Z", fill=HERO_BLUE_DARK, fop=0.55)
    b += poly(star_points(cx, cy, 12, 4.5, 4), fill=GOLD_LIGHT, stroke=INK, sw=2)
    b += path(f"M{cx - 19},{cy - 9} C{cx - 16},{cy - 16} {cx - 10},{cy - 20} {cx - 3},{cy - 21}", stroke="#ffffff", sw=3.5, sop=0.8)
    return b


def blow_marks(marks, w=5):
    """Short light strokes: where a blow lands."""
    return "".join(inked(f"M{n(x0)},{n(y0)} L{n(x1)},{n(y1)}", UI_LIGHT, w) for (x0, y0), (x1, y1) in marks)


def bash_motif():
    """Bash: the hero's round shield shoved to the right, with the blow's marks ahead of it."""
    return round_shield(-8, 0, 25) + blow_marks([((21, -13), (30, -22)), ((24, 0), (35, 0)), ((21, 13), (30, 22))])


def spear_motif():
    """Spear: the spear held high in the fist, drawn back to throw, a swing mark under it."""
    b = path("M-26,30 C-30,10 -22,-8 -6,-18", stroke="#ffffff", sw=3.5, sop=0.55)
    s = spear_shape(-40, 40)
    s += circle(-10, 0, 7.5, fill=SKIN, stroke=INK, sw=3)
    s += path("M-13,-3 L-7,-3 M-13,1.5 L-7,1.5", stroke=SKIN_DARK, sw=1.6)
    b += group(s, "rotate(-45)")
    return b


def planted_spear(x, y, length=58):
    """The spear standing in a tuft of ground, its foot at (x, y)."""
    b = group(spear_shape(-length, 0, ribbon=False), f"translate({n(x - 12)},{n(y)}) rotate(95)")
    b += path(f"M{n(x - 24)},{n(y + 1)} C{n(x - 22)},{n(y - 5)} {n(x - 2)},{n(y - 6)} {n(x)},{n(y)} Z", fill=GRASS, stroke=INK, sw=3)
    b += path(f"M{n(x - 19)},{n(y - 3)} C{n(x - 15)},{n(y - 4)} {n(x - 10)},{n(y - 4)} {n(x - 6)},{n(y - 3.5)}", stroke=TUFT, sw=2)
    return b


def dashing_hero():
    """The hero dashing to the right, arm reaching out, speed marks behind him."""
    b = ""
    for y, x0, x1 in [(-10, -36, -29), (2, -38, -31), (14, -35, -29)]:
        b += path(f"M{x0},{y} L{x1},{y}", stroke="#ffffff", sw=3.5, sop=0.7)
    hero = path("M-20,-8 C-28,-4 -34,4 -34,10 C-28,10 -22,6 -16,2 Z", fill=HERO_BLUE_DARK, stroke=INK, sw=3)  # cape
    hero += inked("M-14,10 L-24,18 L-28,27", LEATHER, 5.5)           # back leg
    hero += inked("M-8,10 L2,17 L0,27", LEATHER, 5.5)                # front leg
    hero += path("M-31,25 L-22,25 L-22,30 L-33,30 Z", fill=LEATHER_DARK, stroke=INK, sw=2.5)
    hero += path("M-3,25 L6,25 L8,30 L-4,30 Z", fill=LEATHER_DARK, stroke=INK, sw=2.5)
    hero += path("M-20,-10 L-2,-13 L0,6 L-6,14 L-18,14 Z", fill=HERO_BLUE, stroke=INK, sw=3)   # tunic
    hero += path("M-19,-10 L-3,-13 L-1,2 L-17,5 Z", fill=STEEL, stroke=INK, sw=2.5)              # breastplate
    hero += path("M-17,8 L-1,5 L-6,14 L-18,14 Z", fill=GOLD, stroke=INK, sw=2)
    hero += inked("M-4,-9 L6,-6 L14,-8", STEEL, 5)                   # arm reaching for the spear
    hero += circle(15, -8, 4.5, fill=SKIN, stroke=INK, sw=2.5)
    hero += circle(-6, -20, 8, fill=SKIN, stroke=INK, sw=3)         # head
    hero += path("M-15,-20 C-16,-28 -10,-31 -5,-30 C0,-30 3,-26 3,-23 L-5,-23 C-8,-23 -11,-21 -12,-18 Z",
                 fill=STEEL, stroke=INK, sw=2.5)
    hero += path("M-14,-24 C-20,-26 -24,-31 -25,-36 C-21,-33 -17,-32 -13,-32 Z", fill=GOLD_LIGHT, stroke=INK, sw=2)
    hero += circle(-1, -19, 1.4, fill=INK)
    return b + group(hero, "translate(-3,-1) scale(0.88)")


def follow_motif():
    """Follow: the hero dashing, arm out, for the spear standing in the ground ahead of him."""
    return planted_spear(30, 31) + dashing_hero()


def recall_motif():
    """Recall: the spear flying back, point first, and a gold arrow turning home under it."""
    b = inked("M30,4 C32,22 16,30 0,30 C-14,30 -22,24 -26,16", GOLD, 6)
    b += poly([(-33, 20), (-27, 5), (-16, 15)], fill=GOLD, stroke=INK, sw=3)
    b += path("M28,8 C30,20 18,26 6,27", stroke=GOLD_LIGHT, sw=2, sop=0.9)
    b += group(spear_shape(-38, 38), "translate(0,-10) rotate(180)")
    for y, x0, x1 in [(-20, 30, 40), (0, 32, 40)]:
        b += path(f"M{x0},{y} L{x1},{y}", stroke="#ffffff", sw=3, sop=0.7)
    return b


def judgment_motif():
    """Judgment: a beam of golden light struck out to the upper right, a star at its head.
    Returns the drawing and its gradient."""
    defs = radial("judge", [(0, "#ffffff", 1), (0.35, GOLD_LIGHT, 0.9), (1, GOLD, 0)])
    beam = path("M26,0 C10,-14 -24,-8 -46,0 C-24,8 10,14 26,0 Z", fill=GOLD, stroke=INK, sw=4)
    beam += path("M24,0 C10,-7 -18,-4 -36,0 C-18,4 10,7 24,0 Z", fill=GOLD_LIGHT)
    beam += path("M-30,6 C-14,9 6,10 20,4", stroke=GOLD_DARK, sw=2.5)
    b = group(beam, "rotate(-40)")
    hx, hy = 26 * math.cos(math.radians(-40)), 26 * math.sin(math.radians(-40))
    b += circle(hx, hy, 22, fill="url(#judge)")
    for k in range(8):
        a = math.radians(k * 45 + 22.5)
        b += path(f"M{n(hx + 13 * math.cos(a))},{n(hy + 13 * math.sin(a))} L{n(hx + 20 * math.cos(a))},{n(hy + 20 * math.sin(a))}",
                  stroke=GOLD_LIGHT, sw=3)
    b += poly(star_points(hx, hy, 17, 5, 4), fill="#ffffff", stroke=INK, sw=2.5)
    b += circle(hx, hy, 4, fill=GOLD_LIGHT)
    return b, defs


def make_ability_icons():
    icon("ability-leap", leap_motif())
    icon("ability-bash", bash_motif())
    icon("ability-spear", spear_motif())
    icon("ability-follow", follow_motif())
    icon("ability-recall", recall_motif())
    icon("ability-judgment", *judgment_motif())

    # The class ability's slot while none is learnt: a faint crest, like an empty container.
    crest = "M-24,-28 L24,-28 L24,-6 C24,12 12,24 0,32 C-12,24 -24,12 -24,-6 Z"
    b = path(crest, fill=EMPTY, stroke=INK, sw=4)
    b += path(crest, stroke=EMPTY_LINE, sw=2, extra='transform="translate(0,1) scale(0.78)"')
    b += poly(star_points(0, -1, 11, 4.5), stroke=EMPTY_LINE, sw=2)
    icon("ability-class", b)

    # Cancel: a bold red X, for the button while its ability waits for a cell.
    x = cross_points(30, 7.5)
    b = poly(x, fill=HEART_DARK, stroke=INK, sw=4)
    b += group(poly(x, fill=HEART), "translate(-1.5,-1.5) scale(0.86)")
    b += path("M-17,-21 L-10,-14", stroke="#ffffff", sw=3.5, sop=0.8)
    b += poly(x, stroke=INK, sw=4)
    icon("ability-cancel", b)


def make_hud_icons():
    # Pause: two upright bars.
    b = ""
    for x in (-14, 14):
        bar = f"M{x - 8},-26 L{x + 8},-26 L{x + 8},26 L{x - 8},26 Z"
        b += path(bar, fill=UI_LIGHT_DARK, stroke=INK, sw=4)
        b += path(f"M{x - 8},-26 L{x + 3},-26 L{x + 3},21 L{x - 8},21 Z", fill=UI_LIGHT)
        b += path(bar, stroke=INK, sw=4)
    icon("pause", b)

    # Close: a gold button with an ink X, as the panels' buttons are ink on gold.
    b = circle(0, 3, 36, fill=GOLD_DARK, stroke=INK, sw=4)
    b += circle(0, -1, 36, fill=GOLD, stroke=INK, sw=4)
    b += path(crescent(33, 3, 3, 0, -1), fill=GOLD_LIGHT, fop=0.8)
    b += poly(cross_points(21, 5.5), fill=INK, extra='transform="translate(0,-1)"')
    icon("close", b)

    # The skill book: a closed book in the hero's blue with gold corners and a star.
    b = path("M-22,-30 L26,-30 L26,34 L-22,34 Z", fill="#f4ead2", stroke=INK, sw=4)      # the pages
    b += path("M22,-26 L22,30 M18,-26 L18,30", stroke="#c9b98e", sw=1.6)
    cover = "M-28,-36 L20,-36 L20,28 L-28,28 Z"
    b += path(cover, fill=HERO_BLUE, stroke=INK, sw=4)
    b += path("M8,-36 L20,-36 L20,28 L4,28 C10,10 10,-18 8,-36 Z", fill=HERO_BLUE_DARK, fop=0.6)
    b += path("M-28,-36 L-20,-36 L-20,28 L-28,28 Z", fill=HERO_BLUE_DARK, stroke=INK, sw=3)      # spine
    for y in (-26, 18):
        b += path(f"M-28,{y} L-20,{y}", stroke=GOLD, sw=3)
    for x, y, sx, sy in [(20, -36, -1, 1), (20, 28, -1, -1)]:
        b += path(f"M{x},{y} L{x + 10 * sx},{y} L{x},{y + 10 * sy} Z", fill=GOLD, stroke=INK, sw=2.5)
    b += path(cover, stroke=INK, sw=4)
    st = star_points(0, -4, 16, 6.8)
    b += poly(st, fill=GOLD, stroke=INK, sw=3) + poly([st[0], st[1], (0, -4), st[9]], fill=GOLD_LIGHT)
    b += poly([(0, -4), st[3], st[4], st[5]], fill=GOLD_DARK)
    b += path("M-16,-31 L4,-31", stroke="#8fb0ff", sw=2.5, sop=0.9)
    icon("skill-book", b)

    # Toggles: a sunken track with a knob; on, the track is lit green and the knob is gold on the
    # right; off, the track is dark and the knob is iron on the left. A bar or a ring marks the
    # state too, for those who do not tell the colours apart.
    track = "M-22,-20 L22,-20 A20,20 0 0 1 22,20 L-22,20 A20,20 0 0 1 -22,-20 Z"
    def toggle(lit, lit_deep, knob_x, knob, knob_dark, knob_light, mark):
        t = path(track, fill=lit, stroke=INK, sw=4)
        t += path("M-22,-18 L22,-18 A18,18 0 0 1 39,-6 C30,-12 -30,-12 -40,0 A18,18 0 0 1 -22,-18 Z", fill=lit_deep)
        t += mark
        t += path(track, stroke=INK, sw=4)
        t += ellipse(knob_x + 2, 4, 17, 16, fill=SHADOW, fop=0.35)
        t += circle(knob_x, 0, 17, fill=knob, stroke=INK, sw=4)
        t += path(crescent(15.5, -3, -3, knob_x, 0), fill=knob_dark)
        t += path(f"M{knob_x - 10},-6 C{knob_x - 8},-10 {knob_x - 5},-12 {knob_x - 1},-13", stroke="#ffffff", sw=3, sop=0.8)
        return t
    icon("toggle-on", toggle("#49b85e", "#2f8a44", 20, GOLD, GOLD_DARK, GOLD_LIGHT,
                             inked("M-18,-8 L-18,8", UI_LIGHT, 4)))
    icon("toggle-off", toggle("#2a2633", "#17141d", -20, IRON, IRON_DARK, IRON_LIGHT,
                              circle(20, 0, 7, stroke=EMPTY_LINE, sw=3.5)))

    # Sound: a steel speaker with gold waves.
    b = path("M-34,-11 L-20,-11 L0,-28 L0,28 L-20,11 L-34,11 Z", fill=STEEL, stroke=INK, sw=4)
    b += path("M-20,11 L0,28 L0,0 L-34,0 L-34,11 Z", fill=STEEL_DARK)
    b += path("M-34,-11 L-20,-11 L0,-28 L0,28 L-20,11 L-34,11 Z", stroke=INK, sw=4)
    b += path("M-20,-11 L-20,11", stroke=INK, sw=3)
    b += path("M-30,-6 L-23,-6 M-16,-14 L-4,-23", stroke=STEEL_LIGHT, sw=2.5)
    for r in (14, 27):
        a0, a1 = math.radians(-42), math.radians(42)
        d = f"M{n(4 + r * math.cos(a0))},{n(r * math.sin(a0))} A{r},{r} 0 0 1 {n(4 + r * math.cos(a1))},{n(r * math.sin(a1))}"
        b += inked(d, GOLD, 5)
    icon("sound", b)

    # Music: two beamed notes in gold.
    heads = [(-14, 24), (20, 16)]
    notes = ""
    for x, y in heads:
        notes += ellipse(x, y, 11, 8, extra=f'transform="rotate(-20 {x} {y})"', fill=GOLD, stroke=INK, sw=4)
    stems = "M-4,22 L-4,-22 M30,14 L30,-30"
    beam = "M-6,-24 L32,-34 L32,-22 L-6,-12 Z"
    b = path(stems, stroke=INK, sw=9) + path(beam, fill=GOLD, stroke=INK, sw=4) + notes
    b += path(stems, stroke=GOLD, sw=5) + path("M-4,-18 L30,-27", stroke=GOLD, sw=6)
    b += path("M-4,-14 L30,-23", stroke=GOLD_DARK, sw=3)
    for x, y in heads:
        b += path(f"M{x - 7},{y - 1} C{x - 6},{y - 4} {x - 3},{y - 6} {x + 1},{y - 6}", stroke="#ffffff", sw=3, sop=0.8)
    icon("music", b)

    # Vibrate: a phone tilted in a shake, with shake marks on both sides.
    ph = "M-13,-30 L13,-30 C16,-30 17,-29 17,-26 L17,26 C17,29 16,30 13,30 L-13,30 C-16,30 -17,29 -17,26 L-17,-26 C-17,-29 -16,-30 -13,-30 Z"
    p = path(ph, fill=STEEL, stroke=INK, sw=4)
    p += path("M10,-30 L13,-30 C16,-30 17,-29 17,-26 L17,26 C17,29 16,30 13,30 L10,30 Z", fill=STEEL_DARK)
    p += path(ph, stroke=INK, sw=4)
    p += path("M-12,-22 L12,-22 L12,18 L-12,18 Z", fill="#1f2a44", stroke=INK, sw=2.5)
    p += path("M-9,-18 L-2,-18 M-9,-13 L-6,-13", stroke=MANA_LIGHT, sw=2.5, sop=0.8)
    p += circle(0, 24, 2.6, fill=STEEL_DARK, stroke=INK, sw=1.5)
    b = group(p, "rotate(-12)")
    for sx in (-1, 1):
        for k, r in enumerate((27, 36)):
            a = math.radians(28 - 6 * k)
            x0, y0 = sx * r * math.cos(a), -r * math.sin(a)
            x1, y1 = sx * r * math.cos(a), r * math.sin(a)
            d = f"M{n(x0)},{n(y0)} A{r},{r} 0 0 {1 if sx > 0 else 0} {n(x1)},{n(y1)}"
            b += inked(d, GOLD, 4)
    icon("vibrate", b)

    # The larger touch target: a fingertip pressing a big target in the cells' cyan.
    b = circle(-7, 9, 31, fill=VIABLE, stroke=INK, sw=4)
    b += path(crescent(29.5, -3, -3, -7, 9), fill="#3aa0c8")
    b += circle(-7, 9, 20, fill="#1f2a44", stroke=INK, sw=2.5)
    b += circle(-7, 9, 11, fill=VIABLE_EDGE, stroke=INK, sw=2.5)
    b += path("M-33,-5 C-29,-13 -23,-18 -15,-20", stroke="#ffffff", sw=3.5, sop=0.8)
    b += group(fingertip(), "translate(-7,9) rotate(35)")
    icon("fat-finger", b)

    # One more heart container: the heart with a gold plus.
    icon("heart-plus", heart(0.78, -7, -7) + gold_plus(25, 25))

    # Full heal: the heart inside a green arrow that comes round.
    icon("regen", turning_arrow(0, 0, 38, -50, 200, HEAL) + heart(0.62, 0, 2))


def fingertip():
    """A fingertip pressing down at the origin, the hand above it."""
    finger = "M-11,-80 L-11,-10 C-11,4 11,4 11,-10 L11,-80"
    f = path(finger, fill=SKIN, stroke=INK, sw=4)
    f += path("M4,-80 L4,-10 C4,-4 3,-1 0,1 C7,1 11,-4 11,-10 L11,-80 Z", fill=SKIN_DARK)
    f += path("M-6,-14 C-6,-24 6,-24 6,-14 C6,-7 -6,-7 -6,-14 Z", fill="#f8dcc2", stroke=INK, sw=1.8)
    f += path("M-4,-19 C-3,-21 -1,-22 1,-22", stroke="#ffffff", sw=1.6, sop=0.9)
    f += path("M-9,-36 L-2,-36 M-9,-41 L0,-41", stroke=SKIN_DARK, sw=2)
    f += path(finger, stroke=INK, sw=4)
    return f


def gold_plus(cx, cy, w=6.5, L=18):
    """A raised gold plus: one more of something."""
    plus = [(-w, -L), (w, -L), (w, -w), (L, -w), (L, w), (w, w), (w, L), (-w, L), (-w, w), (-L, w), (-L, -w), (-w, -w)]
    b = poly([(x + cx, y + cy) for x, y in plus], fill=GOLD, stroke=INK, sw=4)
    b += poly([(x + cx, y + cy) for x, y in [(w, w), (L, w), (L, w - 4), (w, w - 4), (w - 4, w), (w - 4, L), (w, L)]],
              fill=GOLD_DARK)
    b += path(f"M{cx - w + 2.5},{cy - L + 3} L{cx - w + 2.5},{cy - w} L{cx - L + 3},{cy - w}", stroke=GOLD_LIGHT, sw=2.5)
    b += poly([(x + cx, y + cy) for x, y in plus], stroke=INK, sw=4)
    return b


def turning_arrow(cx, cy, r, deg0, deg1, colour, w=6, head=14):
    """An arrow running clockwise round (cx, cy) from deg0 to deg1: something coming round again."""
    a0, a1 = math.radians(deg0), math.radians(deg1)
    large = 1 if deg1 - deg0 > 180 else 0
    d = (f"M{n(cx + r * math.cos(a0))},{n(cy + r * math.sin(a0))} "
         f"A{n(r)},{n(r)} 0 {large} 1 {n(cx + r * math.cos(a1))},{n(cy + r * math.sin(a1))}")
    b = inked(d, colour, w)
    # the head at the arc's end, along its turn
    ex, ey = cx + r * math.cos(a1), cy + r * math.sin(a1)
    tx, ty = -math.sin(a1), math.cos(a1)
    k = head / 14
    b += poly([(ex + 14 * k * tx, ey + 14 * k * ty), (ex - 11 * k * ty, ey + 11 * k * tx), (ex + 11 * k * ty, ey - 11 * k * tx)],
              fill=colour, stroke=INK, sw=3)
    return b


# ---------------------------------------------------------------------------------------------
# The upgrade skills' icons, 96 x 96, centred: each motif on a raised steel hexagon with a dark
# face, like a cell of the board. A skill that strengthens one before it ("2", "3", "Greater",
# "Superior") keeps the first one's drawing and adds a gold tab on the plate's lower edge with
# one pip per step past the first. Kill-streak skills carry a small skull at the upper left.
# Motifs keep inside the face (about 34 px round) so that they read like the ability icons.

SKILL_R, SKILL_FACE_R = 46, 39


def skill_plate():
    b = poly(hexagon(SKILL_R), fill=STEEL_DARK, stroke=INK, sw=4)
    # lit from the upper left: the face sits up and left, the lip shows lower right
    b += poly(hexagon(SKILL_R - 4, -1.5, -1.5), fill=STEEL)
    b += line([hexagon(SKILL_R - 5, -1.5, -1.5)[k] for k in (3, 4, 5)], STEEL_LIGHT, 2.5)
    b += poly(hexagon(SKILL_FACE_R), fill=FACE_DEEP, stroke=INK, sw=3)
    b += poly(hexagon(SKILL_FACE_R - 3, 2, 2), fill=FACE)
    return b


def rank_badge(pips):
    """The gold tab of a stronger sibling: one pip for the second, two for the third."""
    w = 10 + 11 * pips
    b = path(f"M{-w},32 L{w},32 L{w - 5},46 L{-w + 5},46 Z", fill=GOLD, stroke=INK, sw=3)
    b += path(f"M{-w + 3.5},34.5 L{w - 3.5},34.5", stroke=GOLD_LIGHT, sw=2)
    for k in range(pips):
        x = (k - (pips - 1) / 2) * 18
        b += poly([(x, 32.5), (x + 6.5, 39), (x, 45.5), (x - 6.5, 39)], fill=GOLD_LIGHT, stroke=INK, sw=2.2)
    return b


def skill(name, body, defs="", rank=1, streak=False):
    b = skill_plate() + body
    if streak:
        b += group(skull_body(), "translate(-26,-24) scale(0.3)")
    if rank > 1:
        b += rank_badge(rank - 1)
    write("skills/" + name, svg_doc(96, 96, b, defs, view="-48 -48 96 96"))


def scaled(body, s, dx=0.0, dy=0.0, deg=0.0):
    rot = f" rotate({n(deg)})" if deg else ""
    return group(body, f"translate({n(dx)},{n(dy)}){rot} scale({n(s)})")


def foe(cx, cy, r=10.0):
    """A monster's horned head, face on: what a skill strikes."""
    b = path(f"M{n(cx - r * 0.7)},{n(cy - r * 0.5)} C{n(cx - r * 1.5)},{n(cy - r * 0.6)} {n(cx - r * 1.6)},{n(cy - r * 1.3)} "
             f"{n(cx - r * 1.3)},{n(cy - r * 1.7)} C{n(cx - r * 1.1)},{n(cy - r * 1.2)} {n(cx - r * 0.8)},{n(cy - r * 1.1)} "
             f"{n(cx - r * 0.4)},{n(cy - r * 0.9)} Z", fill=HORN, stroke=INK, sw=2)
    b += path(f"M{n(cx + r * 0.7)},{n(cy - r * 0.5)} C{n(cx + r * 1.5)},{n(cy - r * 0.6)} {n(cx + r * 1.6)},{n(cy - r * 1.3)} "
              f"{n(cx + r * 1.3)},{n(cy - r * 1.7)} C{n(cx + r * 1.1)},{n(cy - r * 1.2)} {n(cx + r * 0.8)},{n(cy - r * 1.1)} "
              f"{n(cx + r * 0.4)},{n(cy - r * 0.9)} Z", fill=HORN, stroke=INK, sw=2)
    b += circle(cx, cy, r, fill=FUR, stroke=INK, sw=3)
    b += path(crescent(r - 1, -r * 0.25, -r * 0.25, cx, cy), fill=FUR_DARK)
    b += ellipse(cx, cy + r * 0.45, r * 0.55, r * 0.38, fill=FUR_LIGHT, stroke=INK, sw=1.5)
    for sx in (-1, 1):
        b += circle(cx + sx * r * 0.42, cy - r * 0.2, r * 0.17, fill="#ff3b2f")
    return b


def stun_star(cx, cy, r=6.0):
    return poly(star_points(cx, cy, r, r * 0.43), fill=DEMON_EYE, stroke=INK, sw=1.6)


def chevrons(x, y, count=2, size=9.0, colour=GOLD):
    """Gold arrow heads pointing right: farther."""
    b = ""
    for k in range(count):
        x0 = x + k * size * 0.9
        b += inked(f"M{n(x0)},{n(y - size)} L{n(x0 + size * 0.8)},{n(y)} L{n(x0)},{n(y + size)}", colour, 3.5)
    return b


def arrow(x0, y0, x1, y1, colour=GOLD, w=5.0, head=9.0):
    """A straight inked arrow from (x0, y0) to (x1, y1)."""
    d = math.hypot(x1 - x0, y1 - y0)
    ux, uy = (x1 - x0) / d, (y1 - y0) / d
    bx, by = x1 - ux * head, y1 - uy * head
    b = inked(f"M{n(x0)},{n(y0)} L{n(bx)},{n(by)}", colour, w)
    b += poly([(x1, y1), (bx - uy * head * 0.75, by + ux * head * 0.75), (bx + uy * head * 0.75, by - ux * head * 0.75)],
              fill=colour, stroke=INK, sw=2.5)
    return b


def impact_ring(cx, cy, rx, ry, colour=GOLD):
    return ellipse(cx, cy, rx, ry, stroke=INK, sw=8) + ellipse(cx, cy, rx, ry, stroke=colour, sw=4)


def guard_dome(id_, cx, cy, rx, ry, colour=VIABLE, edge=VIABLE_EDGE):
    """The raised shield's dome of light, as units/hero-guard draws it. Returns drawing and gradient."""
    defs = radial(id_, [(0, "#ffffff", 0), (0.62, colour, 0.2), (0.9, colour, 0.6), (1, edge, 0.95)])
    b = ellipse(cx, cy, rx, ry, fill=f"url(#{id_})", stroke=INK, sw=5)
    b += ellipse(cx, cy, rx, ry, stroke=edge, sw=2.5)
    b += path(f"M{n(cx - rx * 0.75)},{n(cy - ry * 0.45)} C{n(cx - rx * 0.55)},{n(cy - ry * 0.8)} {n(cx - rx * 0.25)},{n(cy - ry * 0.95)} "
              f"{n(cx + rx * 0.05)},{n(cy - ry * 0.97)}", stroke="#ffffff", sw=3, sop=0.85)
    return b, defs


def fist(cx, cy):
    """A bare fist punching right, a steel cuff at the wrist."""
    b = path(f"M{cx - 30},{cy - 9} L{cx - 12},{cy - 11} L{cx - 12},{cy + 11} L{cx - 30},{cy + 9} Z", fill=STEEL, stroke=INK, sw=3.5)
    b += path(f"M{cx - 30},{cy + 3} L{cx - 12},{cy + 4} L{cx - 12},{cy + 11} L{cx - 30},{cy + 9} Z", fill=STEEL_DARK)
    knuckles = (f"M{cx - 12},{cy - 14} C{cx - 4},{cy - 18} {cx + 8},{cy - 18} {cx + 14},{cy - 13} C{cx + 19},{cy - 8} {cx + 19},{cy + 8} "
                f"{cx + 14},{cy + 13} C{cx + 8},{cy + 17} {cx - 4},{cy + 17} {cx - 12},{cy + 14} Z")
    b += path(knuckles, fill=SKIN, stroke=INK, sw=3.5)
    b += path(f"M{cx + 8},{cy - 16} C{cx + 18},{cy - 10} {cx + 18},{cy + 10} {cx + 8},{cy + 16} C{cx + 14},{cy + 6} {cx + 14},{cy - 6} {cx + 8},{cy - 16} Z",
              fill=SKIN_DARK)
    for y in (-7, 0, 7):
        b += path(f"M{cx + 5},{cy + y} L{cx + 16},{cy + y}", stroke=INK, sw=2)
    b += path(f"M{cx - 10},{cy + 2} C{cx - 4},{cy - 2} {cx + 2},{cy - 1} {cx + 6},{cy + 3}", fill=SKIN, stroke=INK, sw=2.5)  # thumb
    b += path(knuckles, stroke=INK, sw=3.5)
    b += path(f"M{cx - 6},{cy - 12} C{cx},{cy - 15} {cx + 6},{cy - 15} {cx + 10},{cy - 13}", stroke="#ffffff", sw=2.5, sop=0.8)
    return b


def hourglass(cx, cy, s=1.0):
    def p(x, y):
        return f"{n(cx + x * s)},{n(cy + y * s)}"
    b = path(f"M{p(-13, -20)} L{p(13, -20)} C{p(13, -8)} {p(3, -4)} {p(3, 0)} C{p(3, 4)} {p(13, 8)} {p(13, 20)} L{p(-13, 20)} "
             f"C{p(-13, 8)} {p(-3, 4)} {p(-3, 0)} C{p(-3, -4)} {p(-13, -8)} {p(-13, -20)} Z", fill="#d8ecff", fop=0.55, stroke=INK, sw=3)
    b += path(f"M{p(-7, -10)} L{p(7, -10)} C{p(5, -6)} {p(1, -4)} {p(0, -2)} C{p(-1, -4)} {p(-5, -6)} {p(-7, -10)} Z", fill=GOLD)
    b += path(f"M{p(-11, 19)} C{p(-10, 12)} {p(-4, 9)} {p(0, 8)} C{p(4, 9)} {p(10, 12)} {p(11, 19)} Z", fill=GOLD)
    for y in (-22, 22):
        b += path(f"M{p(-17, y - 3)} L{p(17, y - 3)} L{p(17, y + 3)} L{p(-17, y + 3)} Z", fill=WOOD, stroke=INK, sw=3)
    return b


def make_skill_icons():
    # --- the spear's thrust, the lunge
    b = group(spear_shape(-40, 42), "translate(0,8)")
    b += foe(-10, 4, 11.5) + foe(14, 4, 11.5)
    b += blow_marks([((-10, -14), (-10, -22)), ((14, -14), (14, -22))], 3.5)
    skill("piercing-lunge", b)

    b = group(spear_shape(-40, 14), "translate(-2,0)")
    for sy in (-1, 1):
        b += inked(f"M8,{sy * 8} C16,{sy * 12} 18,{sy * 18} 16,{sy * 24}", UI_LIGHT, 4.5)
        b += poly([(15, sy * 28), (10, sy * 19), (21, sy * 21)], fill=UI_LIGHT, stroke=INK, sw=2.5)
    b += foe(28, -15, 9.5) + foe(28, 19, 9.5)
    skill("sweeping-lunge", b)

    b = fist(-2, 0) + blow_marks([((22, -13), (30, -21)), ((24, 0), (34, 0)), ((22, 13), (30, 21))])
    skill("pummel", b)

    # --- the throw
    throw = (path("M-32,26 C-20,6 0,-6 22,-8", stroke=GOLD_LIGHT, sw=2.5, extra='stroke-dasharray="4 5"')
             + group(spear_shape(-34, 30), "translate(-6,-6) rotate(-18)") + chevrons(16, 18, 2, 9))
    for r in (1, 2, 3):
        skill("improved-throw" + ("" if r == 1 else f"-{r}"), throw, rank=r)

    landed = planted_spear(12, 26, 52)
    b = impact_ring(0, 26, 28, 8) + landed + stun_star(-24, 2, 7) + stun_star(24, -4, 7) + stun_star(-12, -20, 5.5)
    skill("crushing-throw", b)

    b = impact_ring(0, 26, 22, 6) + landed
    for x0, y0, x1, y1 in [(-12, 14, -32, 8), (12, 14, 32, 8), (-12, -6, -30, -18), (12, -6, 30, -18)]:
        b += arrow(x0, y0, x1, y1, UI_LIGHT, 4, 8)
    skill("disruptive-throw", b)

    b = recall_motif()
    skill("recall", b)
    skill("follow", follow_motif())
    b, defs = judgment_motif()
    skill("judgment", b, defs)

    # --- the bash
    push = round_shield(-17, 0, 20) + foe(12, 2, 10.5) + chevrons(25, 2, 2, 9)
    push += blow_marks([((2, -12), (5, -17)), ((2, 14), (5, 19))], 3.5)
    for r in (1, 2):
        skill("reinforced-shield" + ("" if r == 1 else f"-{r}"), push, rank=r)

    rapid = turning_arrow(0, 0, 31, -60, 215, GOLD, 5, 12) + round_shield(0, 0, 20)
    for r in (1, 2):
        skill("rapid-bash" + ("" if r == 1 else f"-{r}"), rapid, rank=r)

    b = round_shield(8, 0, 21) + blow_marks([((32, -10), (36, -16)), ((32, 10), (36, 16))], 4)
    b += arrow(-12, 24, -36, 24, GOLD, 5, 9)
    b += arrow(-14, -22, -36, -22, GOLD, 5, 9)
    skill("reaction", b)

    b = round_shield(-14, 0, 21)
    for deg in (-40, 0, 40):
        a = math.radians(deg)
        b += arrow(10 * math.cos(a) + 4, 10 * math.sin(a) * 2.2, 36 * math.cos(a) + 2, 36 * math.sin(a), GOLD, 4.5, 8)
    skill("sweeping-bash", b)

    b = round_shield(0, 0, 18)
    for k in range(6):
        a = math.radians(k * 60 + 30)
        b += turning_arrow(0, 0, 30, k * 60 + 5, k * 60 + 40, UI_LIGHT, 3.5, 8)
    skill("whirlwind-bash", b)

    # the shield thrown edge-on after the bash, striking the foe
    b = ellipse(-12, -6, 24, 26, fill="url(#glow)")
    b += path("M-40,-16 L-30,-16 M-42,-5 L-30,-5 M-40,6 L-31,6", stroke=GOLD_LIGHT, sw=3.5)
    b += group(round_shield(0, 0, 21), "translate(-12,-6) rotate(-20) scale(0.5,1)")
    b += foe(20, 14, 12) + poly(star_points(8, 4, 11, 4.5, 6), fill=GOLD_LIGHT, stroke=INK, sw=2)
    skill("avengers-shield", b, radial("glow", [(0, GOLD_LIGHT, 0.8), (1, GOLD_LIGHT, 0)]))

    # --- the shields that stand up
    dome, defs = guard_dome("guard", 0, 2, 32, 31)
    b = dome + round_shield(0, 4, 18) + blow_marks([((22, -16), (30, -22)), ((24, -2), (34, -2))], 3.5)
    skill("protection", b, defs)

    dome, defs = guard_dome("guard", -8, 6, 26, 25)
    b = dome + round_shield(-8, 8, 14) + group(fingertip(), "translate(8,-2) rotate(35) scale(0.5)")
    skill("defend", b, defs)

    dome, defs = guard_dome("holy", 0, 2, 34, 32, GOLD, GOLD_LIGHT)
    b = dome
    for k in range(8):
        a = math.radians(k * 45 - 90)
        b += path(f"M{n(22 * math.cos(a))},{n(2 + 22 * math.sin(a))} L{n(28 * math.cos(a))},{n(2 + 27 * math.sin(a))}", stroke=GOLD_LIGHT, sw=3)
    b += round_shield(0, 4, 18)
    skill("divine-protection", b, defs)

    # --- hearts
    crack = "M-2,-22 L4,-10 L-4,-2 L4,8 L0,16"
    b = group(spear_shape(-38, 38), "rotate(-40)")
    b += heart(0.62, -4, 4) + path(crack, stroke=INK, sw=3.5, extra='transform="translate(-4,4)"')
    b += gold_plus(22, 22, 4.5, 12).replace(GOLD, HEAL).replace(GOLD_DARK, "#2fb24c")
    skill("vengeance", b)

    # --- kill streaks
    b = scaled(flask_body(1 / 0.62), 0.62, 4, 4)
    b += group(spear_shape(-22, 22, 4, 12, False), "translate(18,-14) rotate(-60)")
    b += round_shield(20, 16, 12)
    skill("efficiency", b, streak=True)

    defs = radial("light", [(0, "#ffffff", 1), (0.4, GOLD_LIGHT, 0.8), (1, GOLD, 0)])
    b = circle(4, 4, 32, fill="url(#light)")
    for k in range(12):
        a = math.radians(k * 30 + 15)
        b += path(f"M{n(4 + 24 * math.cos(a))},{n(4 + 24 * math.sin(a))} L{n(4 + 32 * math.cos(a))},{n(4 + 32 * math.sin(a))}",
                  stroke=GOLD_LIGHT, sw=3)
    b += heart(0.52, 4, 6)
    skill("let-there-be-light", b, defs, streak=True)

    b = flame(4, 30, 44, 58, FIRE, FIRE_LIGHT)
    b += hourglass(4, 6, 0.9)
    skill("burning-resolve", b, streak=True)

    # --- the leap
    far = scaled(leap_motif(), 0.9, -4, -2) + chevrons(24, -20, 2, 7)
    for r in (1, 2, 3):
        skill("improved-leap" + ("" if r == 1 else f"-{r}"), far, rank=r)

    b = scaled(leap_motif(), 0.85, -4, -6)
    for x, y in [(-24, 24), (28, 22)]:
        b += stun_star(x, y, 8)
    b += inked("M-34,6 L-28,0 L-32,-4 L-24,-12", DEMON_EYE, 3.5) + inked("M34,8 L29,2 L33,-2 L27,-10", DEMON_EYE, 3.5)
    skill("thunderclap", b)

    b = ""
    for y, x0, x1 in [(-22, -40, -26), (-10, -42, -26), (2, -40, -28)]:
        b += path(f"M{x0},{y} L{x1},{y}", stroke="#ffffff", sw=3.5, sop=0.75)
    b += scaled(leap_motif(), 0.85, -2, -6)
    # the monster held still: a pause mark over it
    b += foe(26, 18, 8)
    b += group(path("M-3,-6 L-3,6 M3,-6 L3,6", stroke=INK, sw=5.5) + path("M-3,-6 L-3,6 M3,-6 L3,6", stroke=ICE, sw=2.8),
               "translate(26,2)")
    skill("swift-leap", b)

    b = scaled(leap_motif(), 0.8, -10, -12)
    b += poly(star_points(12, 24, 14, 6, 8), fill=GOLD_LIGHT, stroke=INK, sw=2.5)
    b += group(foe(0, 0, 12), "translate(12,27) scale(1.35,0.55)")
    skill("crushing-leap", b)

    # --- mana
    zeal = turning_arrow(0, 0, 33, -60, 215, GOLD, 5, 12) + scaled(flask_body(1 / 0.5), 0.5, 0, 2)
    skill("zealotry", zeal)
    skill("greater-zealotry", zeal, rank=2)
    more = scaled(flask_body(1 / 0.7), 0.7, -8, -4) + gold_plus(20, 20, 5.5, 14)
    skill("greater-mana", more)
    skill("superior-mana", more, rank=2)


# ---------------------------------------------------------------------------------------------
# Interface frames: the mana gauge, the caption plate, the panels' studs and button. Drawn at
# the size the interface shows them, so nothing is stretched.

SLATE = "#2a2633"


def make_interface():
    # The gauge: a dark round glass with a steel rim; the fill is a separate disc that the
    # interface cuts from the bottom up as the turns to the next flask pass.
    write("ui/mana-gauge", svg_doc(96, 96, circle(0, 0, 40, fill="#1f2a44", stroke=INK, sw=4)
                                   + circle(0, 0, 34, stroke=STEEL_DARK, sw=3)
                                   + path("M-26,-18 C-20,-28 -10,-33 0,-34", stroke="#ffffff", sw=3, sop=0.5),
                                   view="-48 -48 96 96"))
    write("ui/mana-gauge-fill", svg_doc(96, 96, circle(0, 0, 32, fill=MANA)
                                        + path("M-32,4 C-16,-2 16,8 32,4 L32,32 L-32,32 Z", fill="#2b66c9", op=0.6),
                                        view="-48 -48 96 96"))
    # Crossed swords: the monsters still to slay before the exit opens.
    blade = "M-4,-40 L4,-40 L4,18 L-4,18 Z"
    sword = (path(blade, fill=STEEL, stroke=INK, sw=3) + path("M-4,-40 L0,-46 L4,-40 Z", fill=STEEL_LIGHT, stroke=INK, sw=3)
             + path("M-16,18 L16,18 L16,25 L-16,25 Z", fill=GOLD, stroke=INK, sw=3)
             + path("M-4,25 L4,25 L4,40 L-4,40 Z", fill=WOOD, stroke=INK, sw=3) + circle(0, 43, 5, fill=GOLD, stroke=INK, sw=3))
    write("ui/kills", svg_doc(96, 96, group(sword, "rotate(40)") + group(sword, "rotate(-40)"), view="-48 -48 96 96"))
    # The level caption's plate: a slate tablet with a gold rim, lit from the upper left.
    plate = "M-142,-34 L142,-34 L160,0 L142,34 L-142,34 L-160,0 Z"
    write("ui/plate", svg_doc(330, 80, path(plate, fill=SLATE, stroke=INK, sw=4)
                              + path("M-136,-27 L136,-27 L151,0 L136,27 L-136,27 L-151,0 Z", stroke=GOLD_DARK, sw=3)
                              + path("M-136,-27 L136,-27", stroke=GOLD_LIGHT, sw=2, sop=0.6),
                              view="-165 -40 330 80"))
    # The studs on the corners of the outcome panels' card (the card itself is plain colour, so
    # that nothing large is rasterised at start-up).
    write("ui/stud", svg_doc(32, 32, circle(0, 0, 12, fill=GOLD, stroke=INK, sw=3) + circle(-3, -3, 4, fill=GOLD_LIGHT),
                             view="-16 -16 32 32"))
    # A firework burst, pale so that the interface tints each one its own colour.
    rays = ""
    for i in range(12):
        a = math.radians(i * 30)
        r0, r1 = 14, (44 if i % 2 == 0 else 34)
        rays += line([(r0 * math.cos(a), r0 * math.sin(a)), (r1 * math.cos(a), r1 * math.sin(a))], "#ffffff", 5)
        rays += circle(r1 * math.cos(a), r1 * math.sin(a), 3.5, fill="#fff6d8")
    write("ui/firework", svg_doc(96, 96, rays + circle(0, 0, 9, fill="#ffffff") + circle(0, 0, 16, stroke="#fff6d8", sw=2, sop=0.7),
                                 view="-48 -48 96 96"))
    # The panels' button: a raised gold bar with a darker lip below.
    write("ui/button", svg_doc(520, 130, path("M-240,-52 L240,-52 L256,-36 L256,44 L240,60 L-240,60 L-256,44 L-256,-36 Z",
                                              fill=GOLD_DARK, stroke=INK, sw=5)
                               + path("M-238,-56 L238,-56 L252,-42 L252,30 L238,44 L-238,44 L-252,30 L-252,-42 Z",
                                      fill=GOLD, stroke=INK, sw=5)
                               + path("M-228,-44 L228,-44", stroke=GOLD_LIGHT, sw=5, sop=0.9),
                               view="-260 -65 520 130"))


# ---------------------------------------------------------------------------------------------
# The front door: the splash emblem and its glint, the title view's platform and figures, the
# menu's round-button icons, the text field's frame, the hint arrow and the curtain's ground.
# Large pictures are authored at the size they show, so they stay sharp.

def emblem_body():
    """The game's emblem: the hero's round shield with the sun boss, the spear behind it and the
    winged helmet's two wings spreading from it, in a soft gold glow."""
    b = circle(0, 0, 270, fill="url(#emglow)")
    # the spear, top right to bottom left, behind everything
    b += path("M-150,210 L160,-200", stroke=INK, sw=22) + path("M-150,210 L160,-200", stroke=WOOD, sw=13)
    b += path("M-146,200 L150,-190", stroke="#b07c4c", sw=4, sop=0.8)
    b += path("M160,-200 C186,-224 208,-252 214,-262 C200,-256 170,-242 148,-214 Z", fill=STEEL_LIGHT, stroke=INK, sw=6)
    b += path("M196,-244 C176,-228 162,-214 152,-206", stroke=STEEL_DARK, sw=3)
    b += path("M150,-196 L168,-214 L178,-204 L160,-186 Z", fill=GOLD, stroke=INK, sw=5)
    # wings: three gold feathers each side, the light on the upper edges
    for side in (-1, 1):
        for k, (reach, lift, width) in enumerate(((250, -40, 44), (236, 10, 40), (214, 56, 36))):
            x0, y0 = side * 110, -40 + k * 34
            tip = (side * reach, lift - 60)
            d = (f"M{n(x0)},{n(y0)} C{n(side * (reach * 0.55))},{n(y0 - width)} {n(side * (reach * 0.85))},{n(lift - 70)} "
                 f"{n(tip[0])},{n(tip[1])} C{n(side * (reach * 0.8))},{n(lift - 20)} {n(side * (reach * 0.5))},{n(y0 + width * 0.4)} "
                 f"{n(x0)},{n(y0 + 24)} Z")
            b += path(d, fill=GOLD_LIGHT if k == 0 else GOLD, stroke=INK, sw=6)
            b += path(f"M{n(x0 + side * 20)},{n(y0 + 6)} C{n(side * reach * 0.5)},{n(y0 - width * 0.6)} "
                      f"{n(side * reach * 0.8)},{n(lift - 58)} {n(tip[0] - side * 20)},{n(tip[1] + 4)}",
                      stroke=GOLD_DARK, sw=3)
    # the shield: gold rim, blue field in quarters of shade, the sun boss, a highlight
    b += circle(8, 10, 150, fill=INK, op=0.35)
    b += circle(0, 0, 150, fill=GOLD, stroke=INK, sw=8)
    b += circle(0, 0, 120, fill=HERO_BLUE, stroke=GOLD_DARK, sw=5)
    b += path("M0,-120 A120,120 0 0 1 120,0 L0,0 Z", fill=HERO_BLUE_DARK, fop=0.55)
    b += path("M0,120 A120,120 0 0 1 -120,0 L0,0 Z", fill=HERO_BLUE_DARK, fop=0.55)
    for k in range(12):
        a = math.radians(k * 30)
        b += circle(135 * math.cos(a), 135 * math.sin(a), 6, fill=GOLD_LIGHT, stroke=INK, sw=2.5)
    b += poly(star_points(0, 0, 78, 30, 8, -90), fill=GOLD, stroke=INK, sw=6)
    b += poly(star_points(0, 0, 46, 20, 8, -67.5), fill=GOLD_LIGHT, stroke=GOLD_DARK, sw=3)
    b += circle(0, 0, 16, fill=GOLD_DARK, stroke=INK, sw=4)
    b += path("M-98,-54 C-86,-84 -62,-104 -34,-114", stroke="#ffffff", sw=9, sop=0.75)
    defs = radial("emglow", [(0, GOLD_LIGHT, 0.5), (0.55, GOLD, 0.18), (1, GOLD, 0)])
    return b, defs


def make_front_door():
    b, defs = emblem_body()
    write("title/emblem", svg_doc(560, 560, b, defs, view="-280 -280 560 560"))
    # A soft upright streak of light, run across the emblem once.
    write("title/glint", svg_doc(160, 560, path("M40,0 L120,0 L120,560 L40,560 Z", fill="url(#gl)"),
                                 linear("gl", [(0, "#ffffff", 0), (0.5, "#fff6d8", 0.85), (1, "#ffffff", 0)], 0, 0, 1, 0)))

    # The title platform: one big raised cell seen from above and in front, grass on stone.
    top = [(x, y * 0.36) for x, y in hexagon(240)]
    side = [(x, y + 42) for x, y in top]
    plat = ellipse(0, 64, 250, 44, fill=SHADOW, op=0.35)
    plat += poly([top[0], top[1], top[2], top[3], side[3], side[2], side[1], side[0]], fill=STONE_DARK, stroke=INK, sw=5)
    plat += poly([top[1], top[2], side[2], side[1]], fill=STONE, stroke=INK, sw=3)
    plat += poly(top, fill=GRASS, stroke=INK, sw=5)
    plat += poly([(x * 0.9, y * 0.9 - 4) for x, y in top], fill=GRASS_LIGHT)
    plat += poly([(x * 0.62, y * 0.62 - 2) for x, y in top], stroke=TUFT, sw=3, sop=0.7)
    for tx, ty in ((-130, -10), (-40, 30), (90, -26), (150, 14), (20, -44)):
        plat += path(f"M{tx},{ty} l-6,-12 M{tx},{ty} l0,-14 M{tx},{ty} l6,-12", stroke=GRASS_DARK, sw=3)
    write("title/platform", svg_doc(520, 200, plat, view="-260 -110 520 200"))

    # The title figures: the hero drawn three times his board size.
    k = 3.0
    body, spear = HERO_PARTS["body"], HERO_PARTS["spear"]
    guard, guard_defs = HERO_PARTS["guard"]
    def figure(content, defs=""):
        return svg_doc(UNIT_W * k, UNIT_H * k, group(content, f"scale({n(k)})"), defs)
    write("title/hero", figure(body + spear))
    write("title/hero-guard", figure(body + spear + guard, guard_defs))
    halo = radial("halo", [(0, GOLD_LIGHT, 0.95), (0.45, GOLD, 0.45), (1, GOLD, 0)])
    rays = ""
    for i in range(10):
        a = math.radians(-90 + (i - 4.5) * 16)
        rays += line([(55 + 22 * math.cos(a), 60 + 22 * math.sin(a)), (55 + 60 * math.cos(a), 60 + 60 * math.sin(a))], GOLD_LIGHT, 3, sop=0.8)
    write("title/hero-glory", figure(ellipse(55, 60, 56, 62, fill="url(#halo)") + rays + body + spear, halo))
    # Hero selection's figure of a class still to buy: his shape in shadow with a gold lock.
    lock = (path("M45,52 L45,44 C45,34 65,34 65,44 L65,52", stroke=INK, sw=6) + path("M45,52 L45,44 C45,34 65,34 65,44 L65,52", stroke=GOLD, sw=3)
            + path("M40,52 L70,52 L70,74 L40,74 Z", fill=GOLD, stroke=INK, sw=2.5) + circle(55, 61, 3.5, fill=INK) + path("M55,62 L55,69", stroke=INK, sw=2.5))
    write("title/hero-locked", figure(group(body + spear, op=0.9).replace(GOLD, "#2a2633").replace(HERO_BLUE, "#2f2a3a")
                                      .replace(STEEL, "#3a3444").replace(SKIN, "#3a3444").replace(HAIR, "#3a3444") + lock))

    # The menu's round-button icons, inside the ability frame's face like the HUD's.
    podium = (path("M-34,8 L-12,8 L-12,32 L-34,32 Z", fill=STEEL, stroke=INK, sw=3.5)
              + path("M-12,-6 L12,-6 L12,32 L-12,32 Z", fill=GOLD, stroke=INK, sw=3.5)
              + path("M12,14 L34,14 L34,32 L12,32 Z", fill="#c98a4a", stroke=INK, sw=3.5)
              + poly(star_points(0, -20, 12, 5), fill=GOLD_LIGHT, stroke=INK, sw=2.5))
    icon("leaderboard", podium)
    icon("account", circle(0, -12, 13, fill=STEEL, stroke=INK, sw=3.5)
         + path("M-26,28 C-26,8 -14,2 0,2 C14,2 26,8 26,28 Z", fill=HERO_BLUE, stroke=INK, sw=3.5)
         + path("M-9,-20 C-6,-24 -2,-25 2,-25", stroke="#ffffff", sw=3, sop=0.8))
    icon("mail", path("M-30,-18 L30,-18 L30,20 L-30,20 Z", fill=UI_LIGHT, stroke=INK, sw=3.5)
         + path("M-30,-18 L0,6 L30,-18", fill="none", stroke=INK, sw=3.5)
         + path("M-30,20 L-8,0 M30,20 L8,0", stroke=UI_LIGHT_DARK, sw=2.5))
    icon("policy", path("M-20,-30 L14,-30 L24,-20 L24,30 L-20,30 Z", fill=UI_LIGHT, stroke=INK, sw=3.5)
         + path("M14,-30 L14,-20 L24,-20", stroke=INK, sw=3)
         + path("M-12,-16 L8,-16 M-12,-6 L14,-6 M-12,4 L6,4", stroke=UI_LIGHT_DARK, sw=3)
         + path("M2,10 L18,10 L18,20 C18,28 10,32 10,32 C10,32 2,28 2,20 Z", fill=HERO_BLUE, stroke=INK, sw=2.5))
    icon("quit", path("M-24,-30 L10,-30 L10,30 L-24,30 Z", fill="#5e3a1c", stroke=INK, sw=3.5)
         + circle(4, 2, 3, fill=GOLD) + path("M4,0 L30,0", stroke=INK, sw=9) + path("M4,0 L30,0", stroke=GOLD, sw=5)
         + path("M20,-10 L32,0 L20,10", fill="none", stroke=INK, sw=9) + path("M20,-10 L32,0 L20,10", fill="none", stroke=GOLD, sw=5))
    icon("hint-arrow", path("M-12,-34 L12,-34 L12,4 L28,4 L0,34 L-28,4 L-12,4 Z", fill=GOLD, stroke=INK, sw=4)
         + path("M-6,-28 L-6,8", stroke=GOLD_LIGHT, sw=3, sop=0.9))

    # The text field: a sunken slate slot with a thin gold rim, lit from the upper left.
    write("ui/text-field", svg_doc(760, 110, path("M-372,-50 L372,-50 L376,-46 L376,46 L372,50 L-372,50 L-376,46 L-376,-46 Z",
                                                  fill="#16131c", stroke=INK, sw=4)
                                   + path("M-368,-44 L368,-44", stroke="#000000", sw=4, sop=0.5)
                                   + path("M-370,46 L370,46", stroke=GOLD_DARK, sw=3, sop=0.9),
                                   view="-380 -55 760 110"))

    # The curtain's ground: a row of the board's cells, seen low, that the hero walks along.
    g = ""
    for i in range(-4, 5):
        cx = i * 100
        plate = [(cx + x, y * 0.4) for x, y in hexagon(56)]
        g += poly([(x, y + 10) for x, y in plate], fill=GRASS_EDGE)
        g += poly(plate, fill=GRASS if i % 2 == 0 else GRASS_DARK, stroke=GRASS_GAP, sw=4)
        g += poly([(cx + x * 0.8, y * 0.32 - 3) for x, y in hexagon(56)], fill=GRASS_LIGHT, op=0.5)
    write("curtain/ground", svg_doc(900, 110, g, view="-450 -45 900 110"))



# ---- achievements --------------------------------------------------------------------------
# A gold medal where the skills have a steel plate: a round gold rim lit from the upper left
# (its lip lower right), the same dark face as the abilities, and one motif of what was done.
# Achievements that count steps carry a gold ribbon under the medal.

MEDAL_R, MEDAL_FACE_R = 45, 35


def medal(name, body, defs="", steps=False):
    b = ""
    if steps:
        for sx in (-1, 1):
            b += poly([(sx * 8, 26), (sx * 26, 46), (sx * 16, 44), (sx * 10, 48), (sx * -2, 30)], fill=HERO_BLUE,
                      stroke=INK, sw=3)
    b += circle(0, 0, MEDAL_R, fill=GOLD_DARK, stroke=INK, sw=4)
    b += circle(-1.5, -1.5, MEDAL_R - 4, fill=GOLD)
    b += path(f"M{n(-(MEDAL_R - 8))},{n(-8)} A{MEDAL_R - 8},{MEDAL_R - 8} 0 0 1 {n(8)},{n(-(MEDAL_R - 8))}", stroke=GOLD_LIGHT, sw=3)
    b += circle(0, 0, MEDAL_FACE_R, fill=FACE_DEEP, stroke=INK, sw=3)
    b += circle(2, 2, MEDAL_FACE_R - 3, fill=FACE)
    b += body
    write("achievements/" + name, svg_doc(96, 96, b, defs, view="-48 -48 96 96"))


def make_achievement_icons():
    medal("lay-on-hands", heart(0.5, -4, 2) + gold_plus(16, -14, 5.5, 14))
    medal("fiery-cleanse", round_shield(-10, 4, 15) + flame(14, 22, 12, 34, FIRE, FIRE_LIGHT))
    medal("gods-work", group(spear_shape(-30, 30), "translate(0,12)") + foe(-8, -2, 9) + foe(14, -2, 9))
    medal("they-will-burn", flame(-10, 24, 13, 38, FIRE, FIRE_LIGHT) + flame(12, 24, 10, 28, LAVA, FIRE_LIGHT)
          + flame(0, 26, 8, 16, FIRE_LIGHT))
    medal("leap-mastery", scaled(leap_motif(), 0.72, 0, 2) + foe(2, 2, 7), steps=True)
    medal("lunge-mastery", group(spear_shape(-30, 12), "translate(-2,4)") + foe(20, 4, 10), steps=True)
    medal("shield-mastery", bomb_shape(-8, 6, 13) + foe(16, -6, 9) + blow_marks([((4, 18), (10, 24))], 3.5), steps=True)
    medal("death-by-fire", scaled(skull_body(), 0.42, 0, -6) + flame(-10, 28, 7, 14, FIRE, FIRE_LIGHT)
          + flame(10, 28, 7, 14, FIRE, FIRE_LIGHT), steps=True)
    medal("templars-verdict", scaled(skull_body(), 0.42, -6, 0) + chevrons(18, 0, 2, 8), steps=True)
    medal("divine-duty", poly(star_points(0, 0, 26, 11), fill=GOLD, stroke=INK, sw=3)
          + poly(star_points(-2, -2, 14, 6), fill=GOLD_LIGHT))
    b, defs = judgment_motif()
    medal("inquisitor", scaled(b, 0.7, 2, 4), defs)
    medal("victory", poly(star_points(0, 2, 28, 12), fill=GOLD_LIGHT, stroke=INK, sw=3.5)
          + poly(star_points(0, 2, 12, 5), fill="#ffffff"))
    dome, defs = guard_dome("flawless", 0, 4, 27, 25)
    medal("flawless-judgment", dome + round_shield(0, 6, 14), defs)
    medal("fleeting-justice", hourglass(0, 0, 1.05))
    medal("withheld-repentance", poly(hexagon(22), fill=FACE_DEEP, stroke=VIABLE, sw=4)
          + poly(cross_points(18, 4), fill=THREAT, stroke=INK, sw=2.5))
    medal("chivalry", round_shield(0, 0, 24))
    medal("zealot", "".join(poly(star_points(x, y, 10, 4.2), fill=GOLD_LIGHT, stroke=INK, sw=2.5)
                            for x, y in [(-16, 8), (0, -12), (16, 8)]))
    medal("reserved-crusade", group(spear_shape(-26, 26), "rotate(-70)") + stun_star(-14, 16, 7))
    medal("relic-hunter", scaled(flask_body(1.8), 0.55, 0, 2), steps=True)
    medal("the-loremaster", scaled(flask_body(2.2), 0.42, -12, 4) + scaled(flask_body(2.2), 0.42, 12, 4)
          + poly(star_points(0, -20, 7, 3), fill=GOLD_LIGHT, stroke=INK, sw=2), steps=True)
    medal("fortitude", heart(0.42, 0, 4) + turning_arrow(0, 2, 27, -40, 220, GOLD, 4.5, 10))
    medal("grand-crusade", round_shield(-14, 8, 11) + round_shield(14, 8, 11) + round_shield(0, -10, 12))
    medal("the-valkyn", scaled(leap_motif(), 0.55, -6, 6) + poly(star_points(14, -14, 11, 4.5), fill=GOLD_LIGHT, stroke=INK, sw=2.5))

def main():
    make_cells()
    make_overlays()
    make_hero()
    make_minotaur()
    make_skeleton()
    make_demon()
    make_ork()
    make_stun()
    make_items()
    make_effects()
    make_icons()
    make_ability_frames()
    make_ability_icons()
    make_hud_icons()
    make_skill_icons()
    make_achievement_icons()
    make_interface()
    make_front_door()
    for e in manifest:
        if e.get("poolTag") is None:
            e.pop("poolTag", None)
    doc = {"pixelsPerUnit": PIXELS_PER_UNIT, "art": sorted(manifest, key=lambda e: e["name"])}
    with open(os.path.join(HERE, "manifest.json"), "w", encoding="utf-8") as f:
        json.dump(doc, f, indent=1)
        f.write("\n")
    print(f"{len(manifest)} pictures written")


if __name__ == "__main__":
    main()
