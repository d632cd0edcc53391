# bench_add_shape - times adding one text box to slide 1 of a large deck against python-pptx and a plain copy.
"""Usage: python3 bench/bench_add_shape.py [--repeat N]

Needs the installed velmora_native module and python-pptx. The deck (300 slides, about 150 MB
of media; --small: 3 slides) is generated once and kept in bench/.cache/ (see common.py). The
sides are timed by the harness of common.py; both outputs must read back with python-pptx to
the same texts on every slide.
"""
from __future__ import annotations

from pathlib import Path

import velmora_native

from common import Side, compare, copy_side, deck_and_options, pptx_texts, print_timings, ratio_line, scratch_folder

BOX = (914400, 914400, 1828800, 457200)  # x, y, cx, cy in EMU
TEXT = "Added text box"
GOAL_VS_PPTX = 20.0  # at least this many times faster than python-pptx
GOAL_VS_COPY = 1.5  # at most this many times slower than copying the file


def with_velmora(source: Path, output: Path) -> None:
    velmora_native.add_slide_text_box_with_text_json(str(source), str(output), 0, *BOX, TEXT)


def with_python_pptx(source: Path, output: Path) -> None:
    from pptx import Presentation
    from pptx.util import Emu

    deck = Presentation(str(source))
    box = deck.slides[0].shapes.add_textbox(*(Emu(v) for v in BOX))
    box.text_frame.text = TEXT
    deck.save(str(output))


def main() -> None:
    deck, options = deck_and_options(__doc__.splitlines()[0])
    read_back = lambda output, _: pptx_texts(output)  # noqa: E731
    with scratch_folder() as scratch:
        timings = compare([Side("velmora", lambda output: with_velmora(deck, output), outcome=read_back),
                           Side("python-pptx", lambda output: with_python_pptx(deck, output), outcome=read_back),
                           copy_side(deck)], options.repeat, options.warmup, scratch)
    print_timings(timings)
    print(ratio_line("python-pptx / velmora", timings["python-pptx"], timings["velmora"], GOAL_VS_PPTX, at_least=True))
    print(ratio_line("velmora / copyfile", timings["velmora"], timings["shutil.copyfile"], GOAL_VS_COPY))


if __name__ == "__main__":
    main()
