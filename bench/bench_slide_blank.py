# bench_slide_blank - times appending a blank slide to a large deck against a plain copy of the file.
"""Usage: python3 bench/bench_slide_blank.py [--repeat N]

Needs the installed velmora_native module and python-pptx. The deck (300 slides, about 150 MB
of media) is generated once and kept in bench/.cache/ (see common.py). Every run writes a fresh
output, removed once the run is timed.
"""
from __future__ import annotations

import shutil

import velmora_native

from common import best_of, deck_and_repeat, goal_line, scratch_folder

GOAL_VS_COPY = 1.5  # at most this many times slower than copying the file


def main() -> None:
    deck, repeat = deck_and_repeat(__doc__.splitlines()[0])
    with scratch_folder() as scratch:
        default = best_of(repeat, lambda output: velmora_native.add_blank_slide_json(str(deck), str(output)), scratch)
        chosen = best_of(repeat, lambda output: velmora_native.add_blank_slide_with_layout_json(
            str(deck), str(output), 1), scratch)
        copy = best_of(repeat, lambda output: shutil.copyfile(deck, output), scratch)

    print(f"{'add a blank slide with':<34} {'seconds':>9} {'x copy':>8}")
    for label, seconds in (("velmora, layout of the first slide", default), ("velmora, layout index 1", chosen),
                           ("shutil.copyfile", copy)):
        print(f"{label:<34} {seconds:9.4f} {seconds / copy:8.2f}")
    print()
    print(goal_line("velmora (slower of both) / copy", max(default, chosen) / copy, GOAL_VS_COPY, at_least=False))


if __name__ == "__main__":
    main()
