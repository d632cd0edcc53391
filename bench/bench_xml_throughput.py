# bench_xml_throughput - MB/s of slide XML through the summary and the text replacement, whole calls.
"""Usage: python3 bench/bench_xml_throughput.py [--deck PATH ...] [--repeat N] [--warmup N] [--small]

Rates count the decompressed bytes of the deck's ppt/slides/*.xml (1 MB = 10^6 bytes) over the
median time of a call, so they include opening the package, inflating, and for the replacement
deflating and writing the output: the ceiling the XML passes leave to the whole call. The passes
alone are timed by the C++ bench (bench/cpp/xml_throughput.cpp, built with
-DVELMORA_BUILD_BENCH=ON), which reports the tokenizer, the summary passes and the replacement
pass over slide XML already in memory.

Default decks: the corpus deck with the most slide XML and bench's generated text and summary
decks. The sides of each comparison read their result back: the two summaries must give the same
texts per slide; a replacement of a text found nowhere must leave every slide's XML as it was
(read with zipfile), and a replacement of "e" must leave no "e" in the slide texts python-pptx
reads.
"""
from __future__ import annotations

import re
import zipfile
from pathlib import Path

import velmora
import velmora_native

from common import DEFAULT_CORPUS, Side, compare, repeat_parser, scratch_folder, text_deck

SLIDE_XML = re.compile(r"ppt/slides/[^/]+\.xml")
NOWHERE = "\u2020no such text\u2020"


def slide_xml(path: Path) -> dict[str, bytes]:
    with zipfile.ZipFile(path) as package:
        return {name: package.read(name) for name in package.namelist() if SLIDE_XML.fullmatch(name)}


def largest_corpus_deck(corpus: Path) -> Path | None:
    best, best_size = None, 0
    for path in sorted(corpus.glob("*.pptx")):
        try:
            with zipfile.ZipFile(path) as package:
                size = sum(info.file_size for info in package.infolist() if SLIDE_XML.fullmatch(info.filename))
        except (zipfile.BadZipFile, OSError):
            continue
        if size > best_size:
            best, best_size = path, size
    return best


def summary_texts(summary) -> list[list[str]]:
    return [list(slide["texts"]) for slide in summary["slides"]]


def e_left(output: Path | None, _returned) -> list[str]:
    from pptx import Presentation

    return [shape.text_frame.text for slide in Presentation(str(output)).slides for shape in slide.shapes
            if shape.has_text_frame and "e" in shape.text_frame.text]


def bench(deck: Path, repeat: int, warmup: int) -> None:
    import json

    before = slide_xml(deck)
    megabytes = sum(map(len, before.values())) / 1e6
    print(f"\n{deck.name}: {len(before)} slides, {megabytes:.2f} MB of slide XML")
    with scratch_folder() as scratch:
        summaries = [
            Side("velmora.summarize", lambda: velmora.summarize(deck), writes=False,
                 outcome=lambda _o, result: summary_texts(result)),
            Side("summarize_presentation_json", lambda: velmora_native.summarize_presentation_json(str(deck)),
                 writes=False, outcome=lambda _o, result: summary_texts(json.loads(result))),
        ]
        nowhere = [Side("replace_text, no match", lambda output: velmora.replace_text(deck, output, {NOWHERE: "x"}),
                        outcome=lambda output, _r: slide_xml(output) == before)]
        common = [Side("replace_text \"e\"", lambda output: velmora.replace_text(deck, output, {"e": "E"}),
                       outcome=e_left)]
        for sides in (summaries, nowhere, common):
            timings = compare(sides, repeat, warmup, scratch)
            for timing in timings.values():
                print(f"  {timing.label:<30} {megabytes / timing.median:8.1f} MB/s median "
                      f"({megabytes / timing.best:.1f} best, {megabytes / timing.worst:.1f} worst)")


def main() -> None:
    parser = repeat_parser(__doc__.splitlines()[0])
    parser.add_argument("--deck", action="append", type=Path, help="a deck to time (repeatable)")
    parser.add_argument("--corpus", type=Path, default=DEFAULT_CORPUS)
    args = parser.parse_args()
    decks = args.deck
    if not decks:
        from bench_summary import generated_deck

        largest = largest_corpus_deck(args.corpus) if args.corpus.is_dir() else None
        slides = 10 if args.small else 300
        decks = ([largest] if largest else []) + [text_deck(False, slides), generated_deck(30 if args.small else 300)]
    for deck in decks:
        bench(deck, args.repeat, args.warmup)


if __name__ == "__main__":
    main()
