# bench_slides - times slide deletion on a large deck against python-pptx's usual recipe and a plain copy.
"""Usage: python3 bench/bench_slides.py [--repeat N]

Needs the installed velmora_native module and python-pptx. The deck (300 slides, about 150 MB
of media) is generated once and kept in bench/.cache/ (see common.py). Every run writes a fresh
output, removed once the run is timed.

Rows:
- delete one slide: delete_slide_json (re-encoding rewrite, the slide's parts removed) against
  python-pptx's usual recipe (drop the slide id and its relationship, save) and against
  shutil.copyfile. Output sizes and entry counts are reported too: python-pptx writes only the
  parts its relationship walk reaches, so it drops the slide's own parts, but it leaves custom
  shows, sections and slide-jump links naming the deleted slide;
- delete 100 of 300 slides in one delete_slides_json call, against shutil.copyfile.
"""
from __future__ import annotations

import shutil
import zipfile
from pathlib import Path

import velmora_native

from common import best_of, deck_and_repeat, goal_line, scratch_folder

GOAL_VS_COPY = 2.0  # deleting one slide: at most this many times slower than copying the file
ONE = "ppt/slides/slide2.xml"
HUNDRED = [f"ppt/slides/slide{n}.xml" for n in range(2, 302, 3)][:100]


def with_velmora_one(source: Path, output: Path) -> None:
    velmora_native.delete_slide_json(str(source), str(output), ONE)


def with_velmora_hundred(source: Path, output: Path) -> None:
    velmora_native.delete_slides_json(str(source), str(output), HUNDRED)


def with_python_pptx_recipe(source: Path, output: Path) -> None:
    """The recipe users pass around: drop the sldId entry and the presentation's relationship."""
    from pptx import Presentation

    deck = Presentation(str(source))
    id_list = deck.slides._sldIdLst  # noqa: SLF001 - the recipe works on the private list
    entry = id_list[1]
    deck.part.drop_rel(entry.rId)
    id_list.remove(entry)
    deck.save(str(output))


def main() -> None:
    deck, repeat = deck_and_repeat(__doc__.splitlines()[0])
    sizes: dict[str, tuple[int, int]] = {}
    with scratch_folder() as scratch:

        def timed(label: str, action) -> float:
            def look(output: Path) -> None:
                with zipfile.ZipFile(output) as archive:
                    sizes[label] = (output.stat().st_size, len(archive.infolist()))

            return best_of(repeat, lambda output: action(deck, output), scratch, look)

        rows = [
            ("delete one: velmora", timed("velmora-one", with_velmora_one)),
            ("delete one: python-pptx recipe", timed("pptx-one", with_python_pptx_recipe)),
            ("delete 100: velmora", timed("velmora-hundred", with_velmora_hundred)),
            ("shutil.copyfile", timed("copy", lambda s, o: shutil.copyfile(s, o))),
        ]

    copy = rows[-1][1]
    print(f"{'':<32} {'seconds':>9} {'x copy':>8} {'output MB':>10} {'entries':>8}")
    for (label, seconds), (size, entries) in zip(rows, sizes.values()):
        print(f"{label:<32} {seconds:9.4f} {seconds / copy:8.2f} {size / 1e6:10.1f} {entries:8d}")
    print()
    print(goal_line("delete one, velmora / copyfile", rows[0][1] / copy, GOAL_VS_COPY, at_least=False))
    print(f"{'python-pptx recipe / velmora':<32} {rows[1][1] / rows[0][1]:8.2f}x")
    print(f"{'delete 100 / delete one':<32} {rows[2][1] / rows[0][1]:8.2f}x")


if __name__ == "__main__":
    main()
