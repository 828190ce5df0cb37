#!/usr/bin/env python3
"""Scans the simulated room through orxbase and draws, into one PNG, the
reflectance panorama and a top view of the point cloud coloured by
intensity.

  PYTHONPATH=<prefix>/lib/python3/dist-packages python3 examples/python/panorama.py [--lines N] [--out FILE]
"""
import argparse

import matplotlib

matplotlib.use("Agg")  # files only, no display
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import orxbase  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--lines", type=int, default=500, help="scan lines (default 500)")
    parser.add_argument("--subsample", type=int, default=8, help="trigger subsample (default 8)")
    parser.add_argument("--out", default="panorama.png", help="the PNG to write (default panorama.png)")
    args = parser.parse_args()

    scan = orxbase.simulate(lines=args.lines, subsample=args.subsample)
    x, y, z, intensity = scan["x"], scan["y"], scan["z"], scan["intensity"]

    figure, (top, pano) = plt.subplots(1, 2, figsize=(14, 6), gridspec_kw={"width_ratios": [1, 1.6]})
    # The top view: the points below the ceiling, every few of them.
    keep = np.flatnonzero(z < 2.0)[::7]
    top.scatter(x[keep], y[keep], c=intensity[keep], s=0.2, cmap="gray", vmin=0, vmax=1)
    top.set_aspect("equal")
    top.set_title(f"top view, {len(x):,} points")
    top.set_xlabel("x (m)")
    top.set_ylabel("y (m)")
    pano.imshow(scan["panorama"], cmap="gray", vmin=0, vmax=255, aspect="auto", interpolation="nearest")
    pano.set_title("reflectance panorama (rows x columns)")
    pano.set_xlabel("column")
    pano.set_ylabel("row")
    figure.suptitle(f"orxbase {orxbase.__version__}: the simulated room, {args.lines} lines")
    figure.tight_layout()
    figure.savefig(args.out, dpi=100)
    print(args.out)


if __name__ == "__main__":
    main()
