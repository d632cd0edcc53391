# bench_add_shape - times adding one text box to slide 1 of a large deck against python-pptx and a plain copy.
"""Usage: python3 bench/bench_add_shape.py [--repeat N]

Needs the installed velmora_native module and python-pptx. The deck (300 slides, about 150 MB
of media) is generated once and kept in bench/.cache/ (see common.py). Every run writes a
fresh output, removed once the run is timed.
"""
from __future__ import annotations

import shutil
from pathlib import Path

import velmora_native

from common import best_of, deck_and_repeat, goal_line, scratch_folder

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
    deck, repeat = deck_and_repeat(__doc__.splitlines()[0])
    with scratch_folder() as scratch:
        ours = best_of(repeat, lambda output: with_velmora(deck, output), scratch)
        pptx = best_of(repeat, lambda output: with_python_pptx(deck, output), scratch)
        copy = best_of(repeat, lambda output: shutil.copyfile(deck, output), scratch)

    print(f"{'add one text box with':<24} {'seconds':>9}")
    for label, seconds in (("velmora", ours), ("python-pptx", pptx), ("shutil.copyfile", copy)):
        print(f"{label:<24} {seconds:9.4f}")
    print()
    print(goal_line("python-pptx / velmora", pptx / ours, GOAL_VS_PPTX, at_least=True))
    print(goal_line("velmora / copyfile", ours / copy, GOAL_VS_COPY, at_least=False))


if __name__ == "__main__":
    main()
