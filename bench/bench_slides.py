# bench_slides - times slide deletion on a large deck against python-pptx's usual recipe and a plain copy.
"""Usage: python3 bench/bench_slides.py [--repeat N] [--warmup N] [--small]

Needs the installed velmora_native module and python-pptx. The deck (300 slides, about 150 MB
of media; --small: 3 slides) is generated once and kept in bench/.cache/ (see common.py). The
sides are timed by the harness of common.py, and the outputs of velmora and python-pptx must read
back with python-pptx to the same slides with the same texts.

Rows:
- delete one slide: delete_slide_json (re-encoding rewrite, the slide's parts removed) against
  python-pptx's usual recipe (drop the slide id and its relationship, save) and against
  shutil.copyfile. Output sizes and entry counts are reported too: python-pptx writes only the
  parts its relationship walk reaches, so it drops the slide's own parts, but it leaves custom
  shows, sections and slide-jump links naming the deleted slide;
- delete every third slide (100 of 300) in one delete_slides_json call, against the same recipe
  for each of them and against shutil.copyfile.
"""
from __future__ import annotations

import zipfile
from pathlib import Path

import velmora_native

from common import (Side, compare, copy_side, deck_and_options, pptx_texts, print_timings, ratio_line,
                    scratch_folder)

GOAL_VS_COPY = 2.0  # deleting one slide: at most this many times slower than copying the file


def every_third(slides: int) -> list[int]:
    """Positions 1, 4, 7, ... (slides 2, 5, 8, ...): 100 of 300."""
    return list(range(1, slides, 3))


def with_velmora(source: Path, output: Path, positions: list[int]) -> None:
    """The generated decks name slide n ppt/slides/slide{n}.xml."""
    names = [f"ppt/slides/slide{p + 1}.xml" for p in positions]
    if len(names) == 1:
        velmora_native.delete_slide_json(str(source), str(output), names[0])
    else:
        velmora_native.delete_slides_json(str(source), str(output), names)


def with_python_pptx_recipe(source: Path, output: Path, positions: list[int]) -> None:
    """The recipe users pass around: drop the sldId entry and the presentation's relationship."""
    from pptx import Presentation

    deck = Presentation(str(source))
    id_list = deck.slides._sldIdLst  # noqa: SLF001 - the recipe works on the private list
    for entry in [id_list[p] for p in positions]:
        deck.part.drop_rel(entry.rId)
        id_list.remove(entry)
    deck.save(str(output))


def main() -> None:
    deck, options = deck_and_options(__doc__.splitlines()[0])
    slides = len(zipfile.ZipFile(deck).read("ppt/presentation.xml").split(b"<p:sldId ")) - 1
    sizes: dict[str, tuple[int, int]] = {}

    def read_back(label: str):
        def outcome(output: Path, _) -> list[list[str]]:
            with zipfile.ZipFile(output) as archive:
                sizes[label] = (output.stat().st_size, len(archive.infolist()))
            return pptx_texts(output)
        return outcome

    results = {}
    with scratch_folder() as scratch:
        for name, positions in (("one", [1]), (f"{len(every_third(slides))}", every_third(slides))):
            print(f"delete {name} of {slides} slides")
            results[name] = compare(
                [Side("velmora", lambda o, p=positions: with_velmora(deck, o, p), outcome=read_back(f"velmora {name}")),
                 Side("python-pptx recipe", lambda o, p=positions: with_python_pptx_recipe(deck, o, p),
                      outcome=read_back(f"python-pptx {name}")),
                 copy_side(deck)], options.repeat, options.warmup, scratch)
            print_timings(results[name])
            print(ratio_line("python-pptx recipe / velmora", results[name]["python-pptx recipe"], results[name]["velmora"]))
            print(ratio_line("velmora / copyfile", results[name]["velmora"], results[name]["shutil.copyfile"],
                             GOAL_VS_COPY if name == "one" else None))
            print()
    print(f"  {'output':<24} {'MB':>8} {'entries':>8}")
    for label, (size, entries) in sizes.items():
        print(f"  {label:<24} {size / 1e6:8.1f} {entries:8d}")


if __name__ == "__main__":
    main()
