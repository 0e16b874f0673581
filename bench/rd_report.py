#!/usr/bin/python3
"""Bytes at equal look, from bench/rd.sh's scores: for each set of pictures
(photographs, graphics), geometric means of the ratios at equal butteraugli
distance and at equal luma SSIM, the speed table, and the plot.

    rd_report.py RESULTS.tsv SPEED.tsv PLOT.png DATE MACHINE
"""
import csv
import math
import sys
from collections import defaultdict

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from PIL import Image  # noqa: E402
from skimage.metrics import structural_similarity  # noqa: E402

# The means are taken over these distances; 1.0, near-transparent, is
# printed beside them for the high-quality comparison with jpegli.
DISTANCES = (1.5, 2.0, 3.0)
HIGH_QUALITY_DISTANCE = 1.0
SSIM_QUALITIES = (50, 70, 85)  # of plain libjpeg (cjpeg), per picture
YARDSTICKS = ("mozjpeg", "mozjpeg-baseline", "cjpeg", "jpegli", "guetzli")
ORDER = ("velmora", "velmora-fast", "velmora-progressive", "mozjpeg", "mozjpeg-baseline", "cjpeg",
         "jpegli", "guetzli")
SETS = ("photographs", "graphics")


def luma(path):
    rgb = np.asarray(Image.open(path).convert("RGB"), dtype=np.float64)
    return rgb @ np.array([0.299, 0.587, 0.114])


def read_scores(path):
    rows = list(csv.DictReader(open(path), delimiter="\t"))
    references = {}
    for row in rows:
        photo = row["photo"]
        if photo not in references:
            references[photo] = luma(row["reference"])
        width, height = map(int, row["pixels"].split("x"))
        row["bpp"] = 8 * int(row["bytes"]) / (width * height)
        row["butteraugli"] = float(row["butteraugli"])
        row["ssim"] = structural_similarity(references[photo], luma(row["file"]), data_range=255)
        row["quality"] = int(row["quality"])
    return rows


def curves(rows):
    """(photo, encoder) -> points (quality, bpp, butteraugli, ssim) by quality."""
    found = defaultdict(list)
    for row in rows:
        found[row["photo"], row["encoder"]].append(
            (row["quality"], row["bpp"], row["butteraugli"], row["ssim"]))
    return {key: sorted(points) for key, points in found.items()}


def bpp_at(points, metric, target):
    """Bits per pixel where the curve reaches `target` of metric 2
    (butteraugli) or 3 (SSIM), log-linear between the two qualities that
    bracket it; None when no pair does."""
    for low, high in zip(points, points[1:]):
        a, b = low[metric], high[metric]
        if a != b and min(a, b) <= target <= max(a, b):
            share = (target - a) / (b - a)
            return math.exp(math.log(low[1]) + share * (math.log(high[1]) - math.log(low[1])))
    return None


def geometric_mean(values):
    return math.exp(sum(math.log(v) for v in values) / len(values)) if values else float("nan")


def main():
    results, speed, plot, date, machine = sys.argv[1:6]
    rows = read_scores(results)
    if len(sys.argv) > 6:
        # Kept for a later look: every score with its SSIM.
        with open(sys.argv[6], "w") as out:
            for row in rows:
                print(row["set"], row["photo"], row["encoder"], row["quality"], f"{row['bpp']:.4f}",
                      row["butteraugli"], f"{row['ssim']:.5f}", sep="\t", file=out)
    by_curve = curves(rows)
    set_of = {row["photo"]: row["set"] for row in rows}
    yardsticks = [y for y in YARDSTICKS if any(key[1] == y for key in by_curve)]
    for name in SETS:
        pictures = sorted(p for p, s in set_of.items() if s == name)
        if pictures:
            print_ratios(name, pictures, by_curve, "velmora", yardsticks)
            # Progressive against progressive: the format's own share of
            # MozJPEG's lead left out.
            if "mozjpeg" in yardsticks and any(key[1] == "velmora-progressive" for key in by_curve):
                print_ratios(name, pictures, by_curve, "velmora-progressive", ["mozjpeg"])

    if speed == "-":
        return
    print("\nSpeed (one run each)")
    print(f"{'encoder':<18}{'MP':>6}{'wall s':>9}{'CPU s':>9}{'CPU s/MP':>10}")
    for row in csv.DictReader(open(speed), delimiter="\t"):
        mp = float(row["megapixels"])
        print(f"{row['encoder']:<18}{mp:>6.1f}{float(row['wall']):>9.2f}{float(row['cpu']):>9.2f}"
              f"{float(row['cpu']) / mp:>10.3f}")

    sets = [name for name in SETS if name in set_of.values()]
    encoders = [e for e in ORDER if any(key[1] == e for key in by_curve)]
    figure, axes = plt.subplots(len(sets), 2, figsize=(12, 5 * len(sets)), squeeze=False)
    grids = ((2, np.linspace(1.0, 6.0, 41), "butteraugli distance (lower is better)"),
             (3, np.linspace(0.90, 0.995, 39), "SSIM, luma (higher is better)"))
    colours = {encoder: f"C{i}" for i, encoder in enumerate(ORDER)}
    for row_axes, name in zip(axes, sets):
        in_set = sorted(p for p, s in set_of.items() if s == name)
        for axis, (metric, grid, title) in zip(row_axes, grids):
            # A mean over different pictures at different targets would
            # jump; the lines are drawn over the pictures whose curves cover
            # at least half the grid for every encoder (guetzli, with its
            # four qualities, aside). On the graphics, the 4:2:0 encoders
            # never come near the butteraugli distances of the pictures with
            # pure red lines, and the gradient's SSIM stays above 0.99.
            pictures = [p for p in in_set
                        if all(2 * sum(bool(bpp_at(by_curve.get((p, e), []), metric, t)) for t in grid)
                               >= len(grid) for e in encoders if e != "guetzli")]
            for encoder in encoders:
                xs, ys = [], []
                for target in grid:
                    values = [bpp_at(by_curve.get((p, encoder), []), metric, target) for p in pictures]
                    if all(values):
                        xs.append(target)
                        ys.append(geometric_mean(values))
                if xs:
                    axis.plot(xs, ys, marker="." if encoder == "guetzli" else None, label=encoder,
                              color=colours[encoder])
            axis.set_title(f"{len(pictures)} of the {len(in_set)} {name}")
            axis.set_xlabel(title)
            axis.set_ylabel("bits per pixel (geometric mean)")
            axis.set_yscale("log")
            axis.grid(True, which="both", alpha=0.3)
            axis.legend()
    figure.suptitle(f"{date}, {machine}")
    figure.tight_layout()
    figure.savefig(plot, dpi=80)


def print_ratios(name, pictures, by_curve, ours, yardsticks):
    """The bytes of `ours` over each yardstick's at each target, for one set."""
    targets = []  # (label, metric, picture -> target, counted in the means)
    for distance in (HIGH_QUALITY_DISTANCE,) + DISTANCES:
        targets.append((f"butteraugli {distance}", 2, {p: distance for p in pictures},
                        distance in DISTANCES))
    for quality in SSIM_QUALITIES:
        ssim = {p: next(pt[3] for pt in by_curve[p, "cjpeg"] if pt[0] == quality) for p in pictures}
        targets.append((f"SSIM of q{quality}", 3, ssim, True))

    print(f"\n{name}: bytes of {ours} / bytes of each, at equal look ({len(pictures)} pictures; "
          "geometric means over the pictures where both reach the target)")
    print(f"{'target':<22}" + "".join(f"{'/ ' + y:>20}" for y in yardsticks))
    means = defaultdict(list)
    for label, metric, goal, counted in targets:
        line = f"{label:<22}"
        for yardstick in yardsticks:
            ratios = []
            for picture in pictures:
                mine = bpp_at(by_curve[picture, ours], metric, goal[picture])
                theirs = bpp_at(by_curve.get((picture, yardstick), []), metric, goal[picture])
                if mine and theirs:
                    ratios.append(mine / theirs)
            if counted:
                means["butteraugli" if metric == 2 else "ssim", yardstick].extend(ratios)
            line += f"{geometric_mean(ratios):>14.3f} ({len(ratios)})"
        print(line)
    for kind, over in (("butteraugli", "1.5-3"), ("ssim", "")):
        line = f"{'mean, ' + kind + ' ' + over:<22}"
        for yardstick in yardsticks:
            line += f"{geometric_mean(means[kind, yardstick]):>14.3f} ({len(means[kind, yardstick])})"
        print(line)

if __name__ == "__main__":
    main()
