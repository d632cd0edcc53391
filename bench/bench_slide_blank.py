# bench_slide_blank - times appending a blank slide to a large deck against a plain copy of the file.
"""Usage: python bench/bench_slide_blank.py [--repeat N]

Needs the installed velmora_native module, python-pptx, Pillow and numpy. The deck (300 slides,
about 150 MB of media) is generated once by bench_package.py's generator and kept in bench/.cache/.
"""
from __future__ import annotations

import shutil
import sys
import tempfile
from pathlib import Path

import velmora_native

sys.path.insert(0, str(Path(__file__).resolve().parent))
from bench_package import CACHE, best_of, big_deck_and_repeat  # noqa: E402

GOAL_VS_COPY = 1.5  # at most this many times slower than copying the file


def main() -> None:
    deck, repeat = big_deck_and_repeat(__doc__.splitlines()[0])
    with tempfile.TemporaryDirectory(dir=CACHE) as scratch_name:
        # Every row replaces its own output from its second run on, as the copy does.
        outputs = [str(Path(scratch_name) / f"out{k}.pptx") for k in range(3)]
        default = best_of(repeat, lambda: velmora_native.add_blank_slide_json(str(deck), outputs[0]))
        chosen = best_of(repeat,
                         lambda: velmora_native.add_blank_slide_with_layout_json(str(deck), outputs[1], 1))
        copy = best_of(repeat, lambda: shutil.copyfile(deck, outputs[2]))

    print(f"{'add a blank slide':<34} {'seconds':>9} {'/ copy':>8}")
    for label, seconds in (("velmora, layout of the first slide", default), ("velmora, layout index 1", chosen),
                           ("shutil.copyfile", copy)):
        print(f"{label:<34} {seconds:9.4f} {seconds / copy:7.2f}x")
    slower = max(default, chosen) / copy
    print(f"\nvelmora / copyfile: {slower:.2f}x  (goal <= {GOAL_VS_COPY:g}x: {'met' if slower <= GOAL_VS_COPY else 'missed'})")


if __name__ == "__main__":
    main()
