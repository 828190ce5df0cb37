"""The example draws its PNG."""
import pathlib
import subprocess
import sys

from PIL import Image

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "python" / "panorama.py"


def test_panorama_example_writes_a_png(tmp_path):
    out = tmp_path / "panorama.png"
    subprocess.run([sys.executable, str(EXAMPLE), "--lines", "20", "--out", str(out)], check=True,
                   stdout=subprocess.DEVNULL)
    with Image.open(out) as image:
        assert image.format == "PNG" and image.size == (1400, 600)
