# bench_slide_duplicate - times duplicating a slide with a chart and notes in a large deck against copying the file.
"""Usage: python bench/bench_slide_duplicate.py [--repeat N]

Needs the installed velmora_native module, python-pptx (with XlsxWriter), Pillow and numpy. The deck (300 slides,
about 150 MB of media) is generated once by bench_package.py's generator and kept in bench/.cache/; a copy whose
first slide also holds a chart (with its embedded workbook) and a notes slide is derived from it once and kept
there too.
"""
from __future__ import annotations

import argparse
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import velmora_native

sys.path.insert(0, str(Path(__file__).resolve().parent))
from bench_package import BIG_IMAGE_BYTES, BIG_SLIDES, CACHE, best_of, cached_deck  # noqa: E402

GOAL_VS_COPY = 1.5  # at most this many times slower than copying the file


def chart_and_notes_deck(big: Path) -> Path:
    """The big deck with a clustered column chart and a notes slide on its first slide."""
    path = CACHE / f"big-{BIG_SLIDES}-slides-chart-notes.pptx"
    if path.exists():
        return path
    from pptx import Presentation
    from pptx.chart.data import CategoryChartData
    from pptx.enum.chart import XL_CHART_TYPE
    from pptx.util import Emu

    deck = Presentation(str(big))
    slide = deck.slides[0]
    data = CategoryChartData()
    data.categories = ["North", "South", "East", "West"]
    data.add_series("Sales", (12.5, 7.25, 9.0, 14.75))
    slide.shapes.add_chart(XL_CHART_TYPE.COLUMN_CLUSTERED, Emu(914400), Emu(1828800), Emu(4572000), Emu(2743200), data)
    slide.notes_slide.notes_text_frame.text = "Speaker notes for the chart slide."
    deck.save(str(path))
    return path


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=3, help="runs per measurement; the best is reported")
    options = parser.parse_args()

    big = cached_deck(f"big-{BIG_SLIDES}-slides.pptx", BIG_SLIDES, BIG_IMAGE_BYTES, (1024, 768))
    deck = chart_and_notes_deck(big)
    print(f"deck: {deck.name}, {deck.stat().st_size / 1e6:.1f} MB; best of {options.repeat}")
    with tempfile.TemporaryDirectory(dir=CACHE) as scratch_name:
        output = Path(scratch_name) / "out.pptx"
        ours = best_of(options.repeat, lambda: velmora_native.duplicate_slide_json(
            str(deck), str(output), "ppt/slides/slide1.xml"))
        size = output.stat().st_size
        copyfile = best_of(options.repeat, lambda: shutil.copyfile(deck, output))
        cp = best_of(options.repeat, lambda: subprocess.run(["cp", str(deck), str(output)], check=True))

    print(f"{'duplicate slide 1 with':<24} {'seconds':>9}")
    for label, seconds in (("velmora", ours), ("shutil.copyfile", copyfile), ("cp", cp)):
        print(f"{label:<24} {seconds:9.4f}")
    print(f"output {size / 1e6:.1f} MB")
    print()
    slower = ours / cp
    print(f"velmora / cp:           {slower:7.2f}x  (goal <= {GOAL_VS_COPY:g}x: {'met' if slower <= GOAL_VS_COPY else 'missed'})")
    print(f"velmora / copyfile:     {ours / copyfile:7.2f}x")


if __name__ == "__main__":
    main()
