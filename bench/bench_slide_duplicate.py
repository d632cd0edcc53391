# bench_slide_duplicate - times duplicating a slide with a chart and notes in a large deck against copying the file.
"""Usage: python3 bench/bench_slide_duplicate.py [--repeat N] [--warmup N] [--small]

Needs the installed velmora_native module and python-pptx (with XlsxWriter, which it installs,
for the chart's workbook). The deck (300 slides, about 150 MB of media; --small: 3 slides) is
generated once and kept in bench/.cache/ (see common.py); a copy whose first slide also holds a
chart (with its embedded workbook) and a notes slide is derived from it once and kept there too.
The sides are timed by the harness of common.py. python-pptx cannot duplicate a slide, so there
is no second side doing the same work; the output is checked instead: read with python-pptx it
has one slide more, whose texts, chart and notes are those of slide 1.
"""
from __future__ import annotations

import subprocess
from pathlib import Path

import velmora_native

from common import (BIG_SLIDES, SMALL_SLIDES, DifferentResults, Side, big_deck, cached, compare, copy_side,
                    deck_and_options, pptx_texts, print_timings, ratio_line, save_atomically, scratch_folder,
                    small_deck)

GOAL_VS_COPY = 1.5  # at most this many times slower than copying the file
SOURCE = "ppt/slides/slide1.xml"


def add_chart_and_notes(path: Path, base: Path) -> None:
    """The deck with a clustered column chart and a notes slide on its first slide."""
    from pptx import Presentation
    from pptx.chart.data import CategoryChartData
    from pptx.enum.chart import XL_CHART_TYPE
    from pptx.util import Emu

    deck = Presentation(str(base))
    slide = deck.slides[0]
    data = CategoryChartData()
    data.categories = ["North", "South", "East", "West"]
    data.add_series("Sales", (12.5, 7.25, 9.0, 14.75))
    slide.shapes.add_chart(XL_CHART_TYPE.COLUMN_CLUSTERED, Emu(914400), Emu(1828800), Emu(4572000), Emu(2743200), data)
    slide.notes_slide.notes_text_frame.text = "Speaker notes for the chart slide."
    save_atomically(deck, path)


def chart_and_notes_deck() -> Path:
    return cached(f"big-{BIG_SLIDES}-slides-chart-notes.pptx", lambda p: add_chart_and_notes(p, big_deck()))


def small_chart_and_notes_deck() -> Path:
    return cached(f"small-{SMALL_SLIDES}-slides-chart-notes.pptx", lambda p: add_chart_and_notes(p, small_deck()))


def duplicated(source: Path):
    """The check of an output: one slide more, holding slide 1's texts, chart and notes."""
    from pptx import Presentation

    def describe(slide) -> tuple:
        charts = [shape.chart.chart_type for shape in slide.shapes if getattr(shape, "has_chart", False)]
        notes = slide.notes_slide.notes_text_frame.text if slide.has_notes_slide else None
        return charts, notes

    before = Presentation(str(source)).slides
    first, count, texts = describe(before[0]), len(before), pptx_texts(source)[0]

    def outcome(output: Path, _) -> str:
        after = Presentation(str(output)).slides
        copies = [k for k, slide_texts in enumerate(pptx_texts(output)) if k > 0 and slide_texts == texts
                  and describe(after[k]) == first]
        if len(after) != count + 1 or not copies:
            raise DifferentResults(f"the output of duplicate_slide_json does not hold a copy of slide 1 ({output})")
        return f"slide 1 duplicated as slide {copies[0] + 1} of {len(after)}"
    return outcome


def main() -> None:
    deck, options = deck_and_options(__doc__.splitlines()[0], chart_and_notes_deck, small_chart_and_notes_deck)
    with scratch_folder() as scratch:
        timings = compare([Side("velmora", lambda output: velmora_native.duplicate_slide_json(str(deck), str(output), SOURCE),
                                outcome=duplicated(deck)),
                           copy_side(deck),
                           Side("cp", lambda output: subprocess.run(["cp", str(deck), str(output)], check=True))],
                          options.repeat, options.warmup, scratch)
    print_timings(timings)
    print(ratio_line("velmora / cp", timings["velmora"], timings["cp"], GOAL_VS_COPY))
    print(ratio_line("velmora / copyfile", timings["velmora"], timings["shutil.copyfile"]))


if __name__ == "__main__":
    main()
