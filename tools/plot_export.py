#!/usr/bin/env python3
"""Plots exported measurement files on their own: reads every ".frd" file of a
folder with Python's csv module (comment lines start with "*"; columns
frequency in Hz, level in dB, and maybe a phase) and draws the levels over a
logarithmic frequency axis with matplotlib, next to a picture of the response
view.

    plot_export.py EXPORT_FOLDER VIEW_PNG OUT_PNG
"""
import csv
import pathlib
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.image as mpimg  # noqa: E402
import matplotlib.pyplot as plt  # noqa: E402

# The colours the response view draws its curves in.
CURVES = [("point1", "#555555"), ("point2", "#808080"), ("point3", "#778899"),
          ("point4", "#D3D3D3"), ("point5", "#FFFFFF"), ("left", "#008000"), ("right", "#ADFF2F")]


def read_frd(path):
    frequencies, levels = [], []
    with path.open(newline="") as f:
        for row in csv.reader(f, delimiter=" ", skipinitialspace=True):
            if not row or row[0].startswith("*"):
                continue
            frequencies.append(float(row[0]))
            levels.append(float(row[1]))
    return frequencies, levels


def main():
    folder, view_png, out_png = pathlib.Path(sys.argv[1]), sys.argv[2], sys.argv[3]
    view = mpimg.imread(view_png)

    fig, (left, right) = plt.subplots(1, 2, figsize=(2 * view.shape[1] / 100, view.shape[0] / 100 + 0.5), dpi=100)
    left.imshow(view)
    left.set_axis_off()
    left.set_title("The response view", fontsize=10)

    right.set_facecolor("#172B3F")
    plotted = 0
    for stem, colour in CURVES:
        path = folder / (stem + ".frd")
        if not path.exists():
            continue
        frequencies, levels = read_frd(path)
        right.plot(frequencies, levels, color=colour, linewidth=1, label=stem)
        plotted += 1
    if plotted == 0:
        sys.exit("plot_export: no .frd files in %s" % folder)

    right.set_xscale("log")
    right.set_xlim(20, 20000)
    right.set_ylim(-20, 100)
    right.set_yticks(range(-20, 101, 10))
    right.set_xticks([20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000])
    right.set_xticklabels(["20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k"])
    right.grid(True, color="grey", alpha=0.4)
    right.set_xlabel("Hz", fontsize=8)
    right.set_ylabel("dB", fontsize=8)
    right.tick_params(labelsize=8)
    right.legend(fontsize=7, facecolor="#53585F", labelcolor="white", ncol=2, loc="lower center")
    right.set_title("The exported .frd files, read with Python's csv module and plotted with matplotlib", fontsize=10)

    fig.tight_layout()
    fig.savefig(out_png)


if __name__ == "__main__":
    main()
