"""Helpers of the orxbase tests: the orxscan program the simulate results are
compared with, and readers of its PLY and PNG files."""
import os
import shutil
import subprocess

import numpy as np
import pytest
from PIL import Image


@pytest.fixture(scope="session")
def orxscan():
    """The built orxscan: ORXSCAN as CTest sets it, else one on PATH."""
    path = os.environ.get("ORXSCAN") or shutil.which("orxscan")
    if not path:
        pytest.fail("ORXSCAN names no orxscan program (CTest sets it)")
    return path


PLY_POINT = np.dtype([("x", "<f4"), ("y", "<f4"), ("z", "<f4"), ("intensity", "<f4")])


def read_ply(path):
    """The vertices of a binary little-endian PLY of x, y, z, intensity."""
    data = open(path, "rb").read()
    end = data.index(b"end_header\n") + len(b"end_header\n")
    header = data[:end].decode("ascii").splitlines()
    assert "format binary_little_endian 1.0" in header
    count = int(next(l for l in header if l.startswith("element vertex ")).split()[2])
    properties = [l.split()[2] for l in header if l.startswith("property float ")]
    assert properties == ["x", "y", "z", "intensity"]
    points = np.frombuffer(data, dtype=PLY_POINT, offset=end)
    assert len(points) == count
    return points


def read_png(path):
    """A grey PNG's pixels, rows by columns, by an independent reader."""
    with Image.open(path) as image:
        assert image.mode == "L"
        return np.asarray(image)


def run_orxscan_simulate(orxscan, out, **settings):
    args = [orxscan, "simulate", "--no-progress", "--out", str(out)]
    for name, value in settings.items():
        args += [f"--{name}", str(value)]
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
    return read_ply(out / "scan.ply"), read_png(out / "reflectance.png")
