# bench_durable - the cost of syncing an output that replaces a file: in place and over an existing output, against a new output.
"""Usage: python3 bench/bench_durable.py [--repeat N] [--warmup N] [--small]

Needs the installed velmora_native module and python-pptx (with Pillow, which it installs).
An output that replaces an existing file is synced to the disk before it is renamed onto it, and
its folder after; a new output is not. Three sides make the same one-part edit (a text box added
to the first slide) of the same deck, timed by the harness of common.py:

  new output        writes a path no run wrote before (no sync)
  replace output    writes over the previous run's output (synced)
  in place          edits a copy of the deck into itself (synced; the copy gains a box a run)

Both decks by default: the small generated one, then the big one (about 150 MB); --small times the
small one only. The new and replacing outputs must hold the same entries with the same contents.
"""
from __future__ import annotations

import hashlib
import shutil
import zipfile
from pathlib import Path

import velmora_native

from common import Side, big_deck, compare, print_timings, ratio_line, repeat_parser, scratch_folder, small_deck


def edit(source: Path, output: Path) -> None:
    velmora_native.add_slide_text_box_json(str(source), str(output), 0, 914400, 914400, 1828800, 457200)


def entries(output: Path | None, _returned: object) -> list[tuple[str, str]]:
    """Every entry's name and the SHA-256 of its content, read with zipfile."""
    assert output is not None
    with zipfile.ZipFile(output) as archive:
        return [(info.filename, hashlib.sha256(archive.read(info)).hexdigest()) for info in archive.infolist()]


def bench(deck: Path, repeat: int, warmup: int) -> None:
    print(f"deck: {deck.name}, {deck.stat().st_size / 1e6:.1f} MB")
    with scratch_folder() as scratch:
        replaced = scratch / "replaced.pptx"
        in_place = scratch / "in-place.pptx"
        shutil.copyfile(deck, replaced)
        shutil.copyfile(deck, in_place)

        def replace_output() -> Path:
            edit(deck, replaced)
            return replaced

        sides = [
            Side("new output", lambda output: edit(deck, output), outcome=entries),
            Side("replace output", replace_output, writes=False, outcome=lambda _o, path: entries(path, None)),
            Side("in place", lambda: edit(in_place, in_place), writes=False),
        ]
        timings = compare(sides, repeat, warmup, scratch)
    print_timings(timings)
    print(ratio_line("replace output / new output", timings["replace output"], timings["new output"]))
    print(ratio_line("in place / new output", timings["in place"], timings["new output"]))


def main() -> None:
    options = repeat_parser(__doc__.splitlines()[0]).parse_args()
    decks = [small_deck()] if options.small else [small_deck(), big_deck()]
    for deck in decks:
        bench(deck, options.repeat, options.warmup)


if __name__ == "__main__":
    main()
