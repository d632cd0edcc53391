# bench_replace_across_runs - velmora.replace_text (10 tokens, matches across runs) against python-pptx replacing run by run.
"""Usage: python3 bench/bench_replace_across_runs.py [--repeat N] [--warmup N] [--small] [--corpus DIR] [--decks N]

velmora replaces 10 tokens in one call: a match may span the runs of a paragraph. python-pptx does
what its users do: open the deck, for every run of every text frame (group members and table cells
included) apply str.replace for each token in turn, save. The decks:

- the 150 MB generated text deck of common.py (300 slides, each a text box of two paragraphs of
  three runs, a group of two text boxes, a 3 x 3 table and a noise picture; --small: 3 slides),
  with 10 tokens, two of which span runs ("measured title", "a measured second");
- every corpus deck python-pptx reads (--decks N: the N largest), with its 10 most frequent words of
  four letters or more (none holding another).

The harness of common.py times both sides (interleaved, fresh output per run). velmora's output is
checked once: python-pptx must read every paragraph as the input's paragraph with the tokens
replaced in each stretch of runs between breaks and fields (leftmost, then longest), computed from
python-pptx's and lxml's reading of the input. The matches each side found are printed (velmora's
count is its result's; python-pptx's the occurrences it replaced), then the time ratio
python-pptx / velmora as min / median / max over the rounds; the goal is 20x on the median.
"""
from __future__ import annotations

import re
import zipfile
from collections import Counter
from pathlib import Path

import velmora
from common import (DEFAULT_CORPUS, Side, compare, print_timings, ratio_line, ratios, repeat_parser,
                    scratch_folder, text_deck)
from pptx_edits import text_frames

GOAL = 20.0
A = "{http://schemas.openxmlformats.org/drawingml/2006/main}"
# Two tokens of the text deck span runs: python-pptx's run-by-run loop never finds them.
TEXT_DECK_TOKENS = ["measured title", "a measured second", "grouped", "line", "Slide", "0,0", "1,1", "2,2", "0,2",
                    "2,0"]
WORD = re.compile(r"[^\W\d_]{4,}")


def pairs_for(tokens: list[str]) -> dict[str, str]:
    return {token: f"<{token.upper()}>" for token in tokens}


def pptx_paragraphs(deck):
    for slide in deck.slides:
        for frame in text_frames(slide.shapes):
            yield from frame.paragraphs


def corpus_tokens(deck) -> list[str]:
    """The 10 most frequent words of four letters or more, none holding another."""
    words = Counter(w for paragraph in pptx_paragraphs(deck) for w in WORD.findall(paragraph.text))
    chosen: list[str] = []
    for word, _ in words.most_common():
        if not any(word in other or other in word for other in chosen):
            chosen.append(word)
        if len(chosen) == 10:
            break
    return chosen


def pptx_run_by_run(source: Path, output: Path, pairs: dict[str, str]) -> int:
    """The usual python-pptx recipe: str.replace of every token in every run; returns the occurrences replaced."""
    from pptx import Presentation

    deck = Presentation(str(source))
    found = 0
    for paragraph in pptx_paragraphs(deck):
        for run in paragraph.runs:
            text = run.text
            for search, replacement in pairs.items():
                if search in text:
                    found += text.count(search)
                    text = text.replace(search, replacement)
            if text != run.text:
                run.text = text
    deck.save(str(output))
    return found


def expected_paragraph(paragraph, pattern: re.Pattern, pairs: dict[str, str]) -> str:
    """The paragraph's text with the pairs replaced in each stretch of runs, field text kept."""
    pieces: list[str] = []
    segment: list[str] = []

    def flush() -> None:
        pieces.append(pattern.sub(lambda m: pairs[m.group()], "".join(segment)))
        segment.clear()

    for child in paragraph._p:
        if not isinstance(child.tag, str):
            continue
        if child.tag == f"{A}r":
            segment.append("".join(t.text or "" for t in child.iterfind(f"{A}t")))
            continue
        flush()
        if child.tag == f"{A}br":
            pieces.append("\v")
        elif child.tag == f"{A}fld":
            pieces.append("".join(t.text or "" for t in child.iterfind(f"{A}t")))
    flush()
    return "".join(pieces)


def velmora_outcome(source: Path, pairs: dict[str, str]):
    """Checks an output of velmora against the replacement computed from python-pptx's reading of the input."""
    from pptx import Presentation

    pattern = re.compile("|".join(re.escape(s) for s in sorted(pairs, key=len, reverse=True)))
    expected = [expected_paragraph(p, pattern, pairs) for p in pptx_paragraphs(Presentation(str(source)))]

    def outcome(output: Path, result) -> str:
        got = [p.text for p in pptx_paragraphs(Presentation(str(output)))]
        if got != expected:
            at = next(i for i, (a, b) in enumerate(zip(got, expected)) if a != b)
            raise SystemExit(f"{source.name}: paragraph {at} reads {got[at]!r}, expected {expected[at]!r}")
        return f"{len(expected)} paragraphs as expected, {result['matches']} matches"

    return outcome


def measure(source: Path, tokens: list[str], options, scratch: Path) -> tuple[float, int, int]:
    pairs = pairs_for(tokens)
    ours = velmora.replace_text(source, scratch / "count.pptx", pairs)["matches"]
    theirs = pptx_run_by_run(source, scratch / "count-pptx.pptx", pairs)
    print(f"{source.name} ({source.stat().st_size / 1e6:.1f} MB), tokens {tokens}")
    print(f"  matches found: velmora {ours}, python-pptx run by run {theirs}")
    timings = compare([
        Side("velmora.replace_text", lambda output: velmora.replace_text(source, output, pairs),
             outcome=velmora_outcome(source, pairs)),
        Side("python-pptx run by run", lambda output: pptx_run_by_run(source, output, pairs)),
    ], options.repeat, options.warmup, scratch)
    print_timings(timings)
    print(ratio_line("python-pptx / velmora", timings["python-pptx run by run"], timings["velmora.replace_text"],
                     GOAL, at_least=True))
    return ratios(timings["python-pptx run by run"], timings["velmora.replace_text"])[1], ours, theirs


def readable_by_pptx(path: Path) -> bool:
    from pptx import Presentation

    try:
        with zipfile.ZipFile(path) as archive:
            if "purl.oclc.org/ooxml" in archive.read("ppt/presentation.xml").decode(errors="replace"):
                return False
        return len(Presentation(str(path)).slides) > 0
    except Exception:  # noqa: BLE001 - python-pptx refuses templates, broken decks and more
        return False


def main() -> None:
    parser = repeat_parser(__doc__.splitlines()[0])
    parser.add_argument("--corpus", type=Path, default=DEFAULT_CORPUS, help="folder of real decks")
    parser.add_argument("--decks", type=int, default=0, help="only the N largest corpus decks (default: all)")
    options = parser.parse_args()
    medians = {}
    with scratch_folder() as scratch:
        big = text_deck(media=True, slides=3 if options.small else 300)
        medians[big.name] = measure(big, TEXT_DECK_TOKENS, options, scratch)
        decks = sorted((p for p in options.corpus.glob("*.pptx") if "BROKEN" not in p.name and "HOSTILE" not in p.name
                        and readable_by_pptx(p)), key=lambda p: -p.stat().st_size)
        if options.small:
            decks = decks[:2]
        elif options.decks:
            decks = decks[:options.decks]
        from pptx import Presentation

        for deck in decks:
            tokens = corpus_tokens(Presentation(str(deck)))
            if tokens:
                medians[deck.name] = measure(deck, tokens, options, scratch)
    print("\nsummary: median ratio python-pptx / velmora, matches velmora vs python-pptx")
    for name, (ratio, ours, theirs) in medians.items():
        print(f"  {name:<48} {ratio:8.1f}x  {ours:6} vs {theirs:6}{'' if ratio >= GOAL else '  (goal missed)'}")
    ratios_only = sorted(r for r, _, _ in medians.values())
    print(f"  over {len(ratios_only)} decks: min {ratios_only[0]:.1f}x, median {ratios_only[len(ratios_only) // 2]:.1f}x,"
          f" max {ratios_only[-1]:.1f}x; found more or as many: "
          f"{sum(ours >= theirs for _, ours, theirs in medians.values())} of {len(medians)}")


if __name__ == "__main__":
    main()
