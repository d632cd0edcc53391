# bench_render - slides to pictures for many decks: one LibreOffice run per batch against one per deck.
"""Usage: python3 bench/bench_render.py [--repeat N] [--warmup N] [--small] [--decks N] [--deck PATH] [--jobs N]

Draws N copies (default 24; --small: 4) of a corpus deck (default pa-SlideDimensions1-libreoffice.pptx,
two slides) as PNG pictures at 48 dpi, four ways:

  render per deck          velmora.render on each deck in turn: one LibreOffice start per deck, as a
                           script calling `soffice --convert-to pdf` per file does
  render_many              velmora.render_many: one LibreOffice run for every deck
  velmora render -j 1      the command line (its own process), batches of up to 16 decks per run
  velmora render -j JOBS   the same on JOBS threads (default: the number of CPUs), a batch each

Every side's pictures are read back with Pillow (file names and sizes of the first and last deck) and
must agree. The goal is judged on render_many against render per deck: starting LibreOffice costs
more than converting a small deck, so batching should win by a wide margin. Needs LibreOffice,
pypdfium2 and Pillow (scripts/setup.sh installs them).
"""
from __future__ import annotations

import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

from common import DEFAULT_CORPUS, Side, compare, print_timings, ratio_line, repeat_parser, scratch_folder

GOAL_BATCH = 3.0  # render_many at least this many times faster than one LibreOffice run per deck
REPOSITORY = Path(__file__).resolve().parents[1]
DPI = 48


def pictures_of(folders: list[Path]) -> list[list[tuple[str, tuple[int, int]]]]:
    from PIL import Image

    seen = []
    for folder in (folders[0], folders[-1]):
        pictures = []
        for path in sorted(folder.glob("slide-*.png")):
            with Image.open(path) as picture:
                pictures.append((path.name, picture.size))
        seen.append(pictures)
    return seen


def main() -> int:
    parser = repeat_parser(__doc__.splitlines()[0])
    parser.add_argument("--decks", type=int, default=None, help="copies of the deck (default 24, --small 4)")
    parser.add_argument("--deck", type=Path, default=DEFAULT_CORPUS / "pa-SlideDimensions1-libreoffice.pptx")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    options = parser.parse_args()
    if shutil.which("soffice") is None and shutil.which("libreoffice") is None:
        print("bench_render: LibreOffice is not installed; nothing to time")
        return 0
    sys.path.insert(0, str(REPOSITORY / "python"))
    import velmora

    count = options.decks or (4 if options.small else 24)
    with scratch_folder() as scratch:
        decks = []
        for index in range(count):
            copy = scratch / "decks" / f"deck{index:04d}.pptx"
            copy.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(options.deck, copy)
            decks.append(copy)
        print(f"{count} copies of {options.deck.name}, {DPI} dpi")

        def folders(output: Path) -> list[Path]:
            return [output / deck.stem for deck in decks]

        def per_deck(output: Path) -> list[Path]:
            for deck, folder in zip(decks, folders(output)):
                velmora.render(deck, folder, dpi=DPI)
            return folders(output)

        def batched(output: Path) -> list[Path]:
            for result in velmora.render_many(decks, folders(output), dpi=DPI):
                if isinstance(result, Exception):
                    raise result
            return folders(output)

        def command(jobs: int):
            def run(output: Path) -> list[Path]:
                done = subprocess.run([sys.executable, "-m", "velmora", "render", "--dpi", str(DPI), "-j", str(jobs),
                                       "--no-progress", "--list", *map(str, decks), "-o", str(output)],
                                      env={**os.environ, "PYTHONPATH": str(REPOSITORY / "python")},
                                      capture_output=True, text=True, check=True)
                assert all(record["ok"] for record in json.loads(done.stdout))
                return folders(output)
            return run

        def outcome(_output: Path | None, returned: list[Path]):
            return pictures_of(returned)

        sides = [Side("render per deck", per_deck, outcome=outcome, suffix=""),
                 Side("render_many", batched, outcome=outcome, suffix=""),
                 Side("velmora render -j 1", command(1), outcome=outcome, suffix="")]
        if options.jobs > 1:
            sides.append(Side(f"velmora render -j {options.jobs}", command(options.jobs), outcome=outcome, suffix=""))
        timings = compare(sides, options.repeat, options.warmup, scratch)
    print_timings(timings)
    print(ratio_line("render_many vs per deck", timings["render per deck"], timings["render_many"], GOAL_BATCH,
                     at_least=True))
    for side in sides[2:]:
        print(ratio_line(f"{side.label} vs per deck", timings["render per deck"], timings[side.label]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
