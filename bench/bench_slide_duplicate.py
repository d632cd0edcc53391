# bench_slide_duplicate - times duplicating a slide with a chart and notes in a large deck against copying the file.
"""Usage: python3 bench/bench_slide_duplicate.py [--repeat N]

Needs the installed velmora_native module and python-pptx (with XlsxWriter, which it installs,
for the chart's workbook). The deck (300 slides, about 150 MB of media) is generated once and
kept in bench/.cache/ (see common.py); a copy whose first slide also holds a chart (with its
embedded workbook) and a notes slide is derived from it once and kept there too. Every run
writes a fresh output, removed once the run is timed.
"""
from __future__ import annotations

import shutil
import subprocess
from pathlib import Path

import velmora_native

from common import BIG_SLIDES, best_of, big_deck, cached, deck_and_repeat, goal_line, save_atomically, scratch_folder

GOAL_VS_COPY = 1.5  # at most this many times slower than copying the file
SOURCE = "ppt/slides/slide1.xml"


def add_chart_and_notes(path: Path) -> None:
    """The big deck with a clustered column chart and a notes slide on its first slide."""
    from pptx import Presentation
    from pptx.chart.data import CategoryChartData
    from pptx.enum.chart import XL_CHART_TYPE
    from pptx.util import Emu

    deck = Presentation(str(big_deck()))
    slide = deck.slides[0]
    data = CategoryChartData()
    data.categories = ["North", "South", "East", "West"]
    data.add_series("Sales", (12.5, 7.25, 9.0, 14.75))
    slide.shapes.add_chart(XL_CHART_TYPE.COLUMN_CLUSTERED, Emu(914400), Emu(1828800), Emu(4572000), Emu(2743200), data)
    slide.notes_slide.notes_text_frame.text = "Speaker notes for the chart slide."
    save_atomically(deck, path)


def chart_and_notes_deck() -> Path:
    return cached(f"big-{BIG_SLIDES}-slides-chart-notes.pptx", add_chart_and_notes)


def main() -> None:
    deck, repeat = deck_and_repeat(__doc__.splitlines()[0], chart_and_notes_deck)
    sizes: list[int] = []
    with scratch_folder() as scratch:
        ours = best_of(repeat, lambda output: velmora_native.duplicate_slide_json(str(deck), str(output), SOURCE),
                       scratch, lambda output: sizes.append(output.stat().st_size))
        copyfile = best_of(repeat, lambda output: shutil.copyfile(deck, output), scratch)
        cp = best_of(repeat, lambda output: subprocess.run(["cp", str(deck), str(output)], check=True), scratch)

    print(f"{'duplicate slide 1 with':<24} {'seconds':>9}")
    for label, seconds in (("velmora", ours), ("shutil.copyfile", copyfile), ("cp", cp)):
        print(f"{label:<24} {seconds:9.4f}")
    print(f"output {sizes[-1] / 1e6:.1f} MB (input {deck.stat().st_size / 1e6:.1f} MB)")
    print()
    print(goal_line("velmora / cp", ours / cp, GOAL_VS_COPY, at_least=False))
    print(f"{'velmora / copyfile':<32} {ours / copyfile:8.2f}x")


if __name__ == "__main__":
    main()
