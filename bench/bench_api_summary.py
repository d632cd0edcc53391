# bench_api_summary - velmora.summarize (Python objects) against python-pptx walking the same deck.
"""Usage: python3 bench/bench_api_summary.py [--repeat N] [--warmup N] [--small] [--corpus DIR]

Needs the installed velmora package and python-pptx. Every corpus deck python-pptx opens is timed
(--small: the five with the most slide XML), then the generated deck of bench_summary.py (300
slides of 30 shapes; --small: 30 slides).

velmora.summarize returns dicts and lists built by the engine, with no JSON text in between.
python-pptx walks the same deck through its object model: for every slide, every shape (group
members included) with its id, name, position and size, text frame, paragraphs, runs and fields,
and the cells of its tables, and the notes. The sides are timed by the harness of common.py
(interleaved, same repetitions) and must agree on every slide's part name and texts. The ratio
is python-pptx's time over velmora's, round by round: median (min to max). Goal: at least 20x
on every deck.
"""
from __future__ import annotations

import math
from pathlib import Path

import velmora

from bench_summary import generated_deck, pptx_collect, slide_xml_bytes, texts_of_ours, texts_of_pptx
from common import DEFAULT_CORPUS, Side, compare, load_line, ratios, repeat_parser

GOAL = 20.0


def opens_in_python_pptx(path: Path) -> bool:
    """python-pptx refuses templates and macro-enabled decks by their main part's content type, and
    some decks for faults of their own: those have nothing to compare with."""
    try:
        pptx_collect(path)
    except Exception:  # noqa: BLE001 - any refusal of the peer leaves the deck out
        return False
    return True


def same_slides(path: Path) -> bool:
    """A deck whose slide parts do not match its slide id list (an orphan slide part) is summarised
    slide part by slide part, while python-pptx follows the list: the two walk different slides."""
    ours = [part for part, _ in texts_of_ours(velmora.summarize(path))]
    return ours == [part for part, _ in texts_of_pptx(pptx_collect(path))]


def main() -> None:
    parser = repeat_parser(__doc__.splitlines()[0])
    parser.add_argument("--corpus", type=Path, default=DEFAULT_CORPUS)
    args = parser.parse_args()

    corpus = sorted(p for p in args.corpus.iterdir() if p.suffix in {".pptx", ".pptm", ".potx", ".potm"}
                    and "BROKEN" not in p.name) if args.corpus.is_dir() else []
    decks = [deck for deck in corpus if opens_in_python_pptx(deck) and same_slides(deck)]
    left_out = [deck.name for deck in corpus if deck not in decks]
    if args.small:
        decks = sorted(decks, key=slide_xml_bytes, reverse=True)[:5]
    decks.append(generated_deck(30 if args.small else 300))

    print(f"{args.repeat} interleaved runs of each side after {args.warmup} warm-up; median seconds; "
          f"ratio = python-pptx time / velmora.summarize time: median (min to max)")
    print(f"{'deck':<46} {'XML MB':>6} {'slides':>6} {'velmora':>9} {'pptx':>9} {'ratio':>24}")
    medians: list[float] = []
    missed: list[str] = []
    every: list = []
    for deck in decks:
        timings = compare([
            Side("velmora", lambda d=deck: velmora.summarize(d), writes=False,
                 outcome=lambda _, returned: texts_of_ours(returned)),
            Side("pptx", lambda d=deck: pptx_collect(d), writes=False,
                 outcome=lambda _, returned: texts_of_pptx(returned))], args.repeat, args.warmup, quiet=True)
        ours, theirs = timings["velmora"], timings["pptx"]
        every += [ours, theirs]
        low, middle, high = ratios(theirs, ours)
        medians.append(middle)
        if middle < GOAL:
            missed.append(deck.name)
        slides = len(velmora.summarize(deck)["slides"])
        print(f"{deck.name:<46} {slide_xml_bytes(deck) / 1e6:>6.2f} {slides:>6} {ours.median:>9.5f} "
              f"{theirs.median:>9.5f} {middle:>8.1f}x ({low:.1f} to {high:.1f})")
    print("(every deck: both sides agreed on each slide's part and texts)")
    print(f"({load_line(every)})")
    print(f"median ratios over {len(medians)} decks: min {min(medians):.1f}x, median "
          f"{sorted(medians)[len(medians) // 2]:.1f}x, max {max(medians):.1f}x, geometric mean "
          f"{math.prod(medians) ** (1 / len(medians)):.1f}x (goal: at least {GOAL:.0f}x on every deck)")
    print(f"below the goal: {', '.join(missed) if missed else 'none'}")
    if left_out:
        print(f"left out (python-pptx does not open them, or lists other slides): {', '.join(left_out)}")


if __name__ == "__main__":
    main()
