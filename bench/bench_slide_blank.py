# bench_slide_blank - times appending a blank slide to a large deck against python-pptx and a plain copy of the file.
"""Usage: python3 bench/bench_slide_blank.py [--repeat N] [--warmup N] [--small]

Needs the installed velmora_native module and python-pptx. The deck (300 slides, about 150 MB
of media; --small: 3 slides) is generated once and kept in bench/.cache/ (see common.py).
add_blank_slide_json (the layout of the first slide) and add_blank_slide_with_layout_json
(layout index 1) are each timed by the harness of common.py against python-pptx adding a slide
on the same layout (open, add, save) and against shutil.copyfile; both outputs must read back
with python-pptx to the same slide count, the same layout name for the new slide and the same
texts.
"""
from __future__ import annotations

from pathlib import Path

import velmora_native

from common import Side, compare, copy_side, deck_and_options, pptx_texts, print_timings, ratio_line, scratch_folder

GOAL_VS_COPY = 1.5  # at most this many times slower than copying the file


def with_python_pptx(source: Path, output: Path, layout_index: int | None) -> None:
    from pptx import Presentation

    deck = Presentation(str(source))
    layout = deck.slides[0].slide_layout if layout_index is None else deck.slide_layouts[layout_index]
    deck.slides.add_slide(layout)
    deck.save(str(output))


def read_back(output: Path, _) -> tuple:
    from pptx import Presentation

    slides = Presentation(str(output)).slides
    # python-pptx fills a new slide's placeholders from the layout, the module adds a blank slide:
    # compare the slides that were there, and the new slide's layout.
    return len(slides), slides[len(slides) - 1].slide_layout.name, pptx_texts(output)[:-1]


def main() -> None:
    deck, options = deck_and_options(__doc__.splitlines()[0])
    with scratch_folder() as scratch:
        for label, layout_index, ours in (
                ("layout of the first slide", None, lambda o: velmora_native.add_blank_slide_json(str(deck), str(o))),
                ("layout index 1", 1, lambda o: velmora_native.add_blank_slide_with_layout_json(str(deck), str(o), 1))):
            print(f"add a blank slide, {label}")
            timings = compare([Side("velmora", ours, outcome=read_back),
                               Side("python-pptx", lambda o, i=layout_index: with_python_pptx(deck, o, i),
                                    outcome=read_back),
                               copy_side(deck)], options.repeat, options.warmup, scratch)
            print_timings(timings)
            print(ratio_line("python-pptx / velmora", timings["python-pptx"], timings["velmora"]))
            print(ratio_line("velmora / copyfile", timings["velmora"], timings["shutil.copyfile"], GOAL_VS_COPY))
            print()


if __name__ == "__main__":
    main()
