# bench_limits - time and peak memory of reading large slide parts and deep group nesting, up to the limits and past them.
"""Usage: python3 bench/bench_limits.py [--repeat N] [--largest MIB]

Item by item, against input size, up to the limits the module enforces and one step past them:
- a slide part of 16 to 256 MiB (a comment of random letters, inflating about 1.7:1 as text
  does): the slide's summary and adding a text box to it, then a 1 GiB part, which is refused;
- groups nested 8 to 64 levels deep: the slide's summary and its JSON size, then 10,000
  levels, which are refused.
Times are the median of the harness's runs (common.py) in this process; peak memory is the resident peak of a fresh
interpreter running the call once. Decks are generated with tests/python/hostile_decks.py and
kept in bench/.cache/.
"""
from __future__ import annotations

import sys
from pathlib import Path

import velmora_native

from common import HERE, Side, cached, compare, load_line, peak_rss_mib, repeat_parser, scratch_folder

sys.path.insert(0, str(HERE.parent / "tests" / "python"))
import hostile_decks  # noqa: E402  (the tests' generator of hostile decks)

MIB = 1 << 20
CHILD_CODE = """
import sys, velmora_native
operation, source, output = sys.argv[1:]
try:
    if operation == "summary":
        velmora_native.summarize_slide_at_index_json(source, 0)
    else:
        velmora_native.add_slide_text_box_json(source, output, 0, 0, 0, 914400, 914400)
except RuntimeError:
    pass  # a refused deck: its peak is what is measured
"""


def call(operation: str, source: Path, output: Path) -> str:
    """The operation's JSON, or the refusal's text."""
    try:
        if operation == "summary":
            return velmora_native.summarize_slide_at_index_json(str(source), 0)
        return velmora_native.add_slide_text_box_json(str(source), str(output), 0, 0, 0, 914400, 914400)
    except RuntimeError as error:
        return str(error)


MEASURED: list = []


def measure(label: str, deck: Path, operation: str, options, scratch: Path) -> None:
    timings = compare([Side(operation, lambda output: call(operation, deck, output))], options.repeat, options.warmup,
                      scratch, quiet=True)[operation]
    MEASURED.append(timings)
    seconds = timings.median
    peak = peak_rss_mib(CHILD_CODE, operation, str(deck), str(scratch / "child.pptx"))
    outcome = call(operation, deck, scratch / "last.pptx")
    shown = f"{len(outcome) / 1e6:8.2f}" if not outcome.startswith(("zip error", "invalid input", "io error")) else (
        "refused")
    print(f"{label:<22} {operation:<9} {deck.stat().st_size / 1e6:9.2f} {seconds:9.3f} {peak:9.1f} {shown:>9}")


def main() -> None:
    parser = repeat_parser(__doc__.splitlines()[0])
    parser.add_argument("--largest", type=int, default=256, help="largest slide part in MiB (default 256, the limit)")
    arguments = parser.parse_args()
    largest = 16 if arguments.small else arguments.largest
    sizes = [size for size in (16, 32, 64, 128, 256) if size <= largest]
    print(f"median of {arguments.repeat} after {arguments.warmup} warm-up; peak RSS of a fresh interpreter "
          f"(about 20 MiB of it the interpreter)")
    print(f"{'input':<22} {'operation':<9} {'deck MB':>9} {'seconds':>9} {'peak MiB':>9} {'JSON MB':>9}")
    with scratch_folder() as scratch:
        for size in sizes:
            deck = cached(f"limits-slide-{size}MiB.pptx", lambda p, s=size: hostile_decks.padded_slide(p, s * MIB))
            for operation in ("summary", "text box"):
                measure(f"slide part {size} MiB", deck, operation, arguments, scratch)
        refused = cached("limits-slide-1GiB.pptx", lambda p: hostile_decks.huge_slide(p, 1 << 30))
        for operation in ("summary", "text box"):
            measure("slide part 1 GiB", refused, operation, arguments, scratch)
        for depth in (8, 16, 32, 64, 10_000):
            deck = cached(f"limits-nested-{depth}.pptx", lambda p, d=depth: hostile_decks.nested_groups(p, d))
            measure(f"groups {depth} deep", deck, "summary", arguments, scratch)
    print(f"({load_line(MEASURED)})")


if __name__ == "__main__":
    main()
