#!/usr/bin/env python3
"""Draws the application's icon: a loudspeaker on the panels' grey, and a
target response curve with its draggable points, as the curve editor shows
one. Writes icons/org.veld72.veld72.svg next to this script and renders it
with rsvg-convert (Debian package librsvg2-bin) into the sizes desktops use,
icons/<size>/org.veld72.veld72.png, and puts the sizes Windows uses into one
icon file, icons/org.veld72.veld72.ico, with ImageMagick's convert (Debian
package imagemagick). The output is the same on every run."""

import math
import os
import subprocess
import sys

APP_ID = "org.veld72.veld72"
SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)
ICO_SIZES = (16, 24, 32, 48, 64, 256)
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "icons")

BACKGROUND = "#53585F"   # the panels' background
BORDER = "#2E3136"
SPEAKER = "#D9DCE0"
CURVE = "#FF8C00"        # orange, the selected button's text
POINT = "#851001"        # the "on" buttons' red


def response(x):
    """A target response over 0..1: a gentle bass lift, a dip, a treble shelf."""
    return (0.55
            - 0.22 * math.exp(-((x - 0.05) / 0.22) ** 2)
            + 0.16 * math.exp(-((x - 0.55) / 0.16) ** 2)
            - 0.10 * math.tanh((x - 0.8) / 0.08))


def curve_path(left, right, top, bottom, steps=48):
    points = []
    for i in range(steps + 1):
        x = i / steps
        px = left + x * (right - left)
        py = top + (1.0 - response(x)) * (bottom - top)
        points.append((px, py))
    d = "M %.1f %.1f" % points[0] + "".join(" L %.1f %.1f" % p for p in points[1:])
    return d, points


def svg():
    d, points = curve_path(112, 232, 56, 200)
    dots = [points[i] for i in (10, 26, 40)]
    parts = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">',
        '  <rect x="8" y="8" width="240" height="240" rx="44" fill="%s" stroke="%s" stroke-width="6"/>' % (BACKGROUND, BORDER),
        '  <rect x="30" y="100" width="30" height="56" rx="5" fill="%s"/>' % SPEAKER,
        '  <path d="M 60 100 L 104 62 L 104 194 L 60 156 Z" fill="%s" stroke="%s" stroke-width="4" stroke-linejoin="round"/>' % (SPEAKER, SPEAKER),
        '  <path d="%s" fill="none" stroke="%s" stroke-width="14" stroke-linecap="round" stroke-linejoin="round"/>' % (d, CURVE),
    ]
    for x, y in dots:
        parts.append('  <circle cx="%.1f" cy="%.1f" r="13" fill="%s" stroke="#FFFFFF" stroke-width="5"/>' % (x, y, POINT))
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


def main():
    os.makedirs(OUT, exist_ok=True)
    scalable = os.path.join(OUT, APP_ID + ".svg")
    with open(scalable, "w", encoding="utf-8") as f:
        f.write(svg())

    for size in SIZES:
        folder = os.path.join(OUT, str(size))
        os.makedirs(folder, exist_ok=True)
        try:
            subprocess.run(["rsvg-convert", "--width", str(size), "--height", str(size),
                            "--output", os.path.join(folder, APP_ID + ".png"), scalable], check=True)
        except FileNotFoundError:
            sys.exit("rsvg-convert not found: install librsvg2-bin (tools/setup.sh does)")

    pngs = [os.path.join(OUT, str(size), APP_ID + ".png") for size in ICO_SIZES]
    try:
        subprocess.run(["convert"] + pngs + ["-strip", os.path.join(OUT, APP_ID + ".ico")], check=True)
    except FileNotFoundError:
        sys.exit("convert not found: install imagemagick (tools/setup.sh does)")


if __name__ == "__main__":
    main()
