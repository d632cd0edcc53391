# bench_api_duplicate - velmora.duplicate_slide on corpus decks against python-pptx's usual duplication recipe.
"""Usage: python3 bench/bench_api_duplicate.py [--repeat N] [--warmup N] [--small] [--deck NAME ...] [--big]

Needs the installed velmora package and python-pptx. Two measurements per corpus deck (default: the
decks of DECKS below, all of which python-pptx can open; --small: the two smallest):

  every slide   each slide of the deck duplicated once, each copy put last. velmora calls: one
                duplicate_slide call per slide, every call reading the deck the call before wrote;
                velmora batch: one duplicate_slides call; python-pptx: the deck opened once, each
                slide copied by the recipe, saved once.
  one slide     the middle slide duplicated: one velmora call against python-pptx opening the deck,
                copying the slide and saving it.

python-pptx's recipe is the one its users pass around: a new slide on the source's layout, its
placeholders removed, every element of the source's shape tree deep-copied in, and the source's
relationships (notes excepted) copied under the same ids, so charts, SmartArt, embeddings and tags
end up shared between source and copy rather than copied (velmora copies them) and the notes are
not copied at all. --big adds the generated 300-slide, 150 MB deck of common.py (one slide only). Both
sides' outputs are read back with python-pptx: the texts of every slide, in
order, must agree.
"""
from __future__ import annotations

from pathlib import Path

import velmora
from pptx_edits import pptx_copy_shapes

from common import (DEFAULT_CORPUS, Side, big_deck, compare, pptx_texts, print_timings, ratio_line, repeat_parser,
                    scratch_folder)

DECKS = ["poi-customGeo-48slides.pptx", "poi-aascu-leadershipsummit-charts-tables.pptx",
         "poi-stress021-41slides-charts.pptx", "oxs-typical-15slides.pptx", "pyx-cht-series-11charts.pptx",
         "poi-Vertiefungsvortrag-112pics.pptx", "sc-025-chart-8charts.pptx", "oxs-Bug571679-Brownbag.pptx"]
SMALL_DECKS = ["pd-speaker-notes-output.pptx", "poi-SmartArt.pptx"]


def pptx_duplicate(presentation, source) -> None:
    """python-pptx's usual recipe: deep copy of the shape tree, relationships copied under their ids."""
    from pptx.opc.constants import RELATIONSHIP_TARGET_MODE as RTM
    from pptx.opc.package import _Relationship

    slide = pptx_copy_shapes(presentation, source)
    rels = slide.part.rels
    rels._rels.clear()
    for rid, rel in source.part.rels.items():
        if rel.reltype.endswith("/notesSlide"):
            continue
        external = rel.is_external
        rels._rels[rid] = _Relationship(rels._base_uri, rid, rel.reltype, RTM.EXTERNAL if external else RTM.INTERNAL,
                                        rel.target_ref if external else rel.target_part)


def pptx_side(deck: Path, indices: list[int]) -> Side:
    def run(output: Path) -> None:
        from pptx import Presentation

        presentation = Presentation(str(deck))
        slides = list(presentation.slides)
        for index in indices:
            pptx_duplicate(presentation, slides[index])
        presentation.save(str(output))
    return Side("python-pptx", run, outcome=lambda output, _: pptx_texts(output))


def velmora_side(deck: Path, indices: list[int], count: int) -> Side:
    def run(output: Path) -> None:
        current = deck
        for step, index in enumerate(indices):
            target = output if step == len(indices) - 1 else output.with_suffix(f".{step}.pptx")
            velmora.duplicate_slide(current, target, index, position=count + step)
            if current != deck:
                current.unlink()
            current = target
    return Side("velmora calls" if len(indices) > 1 else "velmora", run, outcome=lambda output, _: pptx_texts(output))


def batch_side(deck: Path, indices: list[int], count: int) -> Side:
    def run(output: Path) -> None:
        velmora.duplicate_slides(deck, output, [(index, count + step) for step, index in enumerate(indices)])
    return Side("velmora batch", run, outcome=lambda output, _: pptx_texts(output))


def main() -> None:
    parser = repeat_parser(__doc__.splitlines()[0])
    parser.add_argument("--deck", action="append", help="a corpus deck's file name (repeatable)")
    parser.add_argument("--big", action="store_true", help="also the generated 150 MB deck, one slide")
    options = parser.parse_args()
    decks = [DEFAULT_CORPUS / name for name in options.deck or (SMALL_DECKS if options.small else DECKS)]
    if options.big:
        decks.append(big_deck())
    summary = []
    with scratch_folder() as scratch:
        for deck in decks:
            name = deck.name
            count = len(pptx_texts(deck))
            plans = [("every slide", list(range(count)))] if deck.parent == DEFAULT_CORPUS else []
            for label, indices in plans + [("one slide", [count // 2])]:
                print(f"{name} ({deck.stat().st_size / 1e6:.2f} MB, {count} slides): {label}")
                sides = [velmora_side(deck, indices, count), pptx_side(deck, indices)]
                if len(indices) > 1:
                    sides.insert(1, batch_side(deck, indices, count))
                timings = compare(sides, options.repeat, options.warmup, scratch)
                print_timings(timings)
                for side in sides:
                    if side.label.startswith("velmora"):
                        line = ratio_line(f"python-pptx / {side.label}", timings["python-pptx"],
                                          timings[side.label], at_least=True)
                        print(line)
                        shown = line.strip().removeprefix(f"python-pptx / {side.label}")
                        summary.append(f"  {name[:44]:<44} {label:<12}{side.label:<14}{shown}")
    print("summary (python-pptx time / velmora time, round by round):")
    print("\n".join(summary))


if __name__ == "__main__":
    main()
