# bench_text_edit - times text replacement, mixed edit batches and large formatting batches against python-pptx.
"""Usage: python3 bench/bench_text_edit.py [--repeat N] [--warmup N] [--small] [--edits N] [--single-calls N]
                                     [--quick] [--only a|b|c] [--deck PATH ...]

Needs the installed velmora_native module and python-pptx. The decks are generated once and
kept in bench/.cache/ (see common.py): 300 slides that each hold a text box of two paragraphs
of three runs, a group of two text boxes and a 3 x 3 table, once with a noise picture per slide
(about 150 MB) and once without pictures; and one slide holding 10,000 runs. --small uses 10
text slides (and a 1,000-run slide for (c)).

(a) replace_slide_text_json on every slide of the 150 MB deck, against python-pptx replacing
    run by run in every shape, group member and table cell (open, replace, save), and against
    shutil.copyfile of the file.
    With --deck PATH (repeatable), (a) alone on each given deck, once with its most frequent word
    and once with a word found on no slide.
(b) a batch of mixed edits spread over the 300 slides (apply_edit_batch_json), against
    python-pptx making the same edits in one open and save, and against the same edits made by
    one call each (the single-edit function where there is one, else a batch of one edit).
(c) batches of set_text_run_formatting edits on the 10,000-run slide at growing sizes, with
    the time per edit.

Every comparison is timed by the harness of common.py (the same runs of every side, interleaved,
after a warm-up). In (a) the outputs of velmora and python-pptx must read back with python-pptx
to the same texts; in (b) to the same runs (text, bold, italic, underline, size, typeface and
colour, read with lxml), for the batch and for the single calls alike; otherwise the bench stops.
"""
from __future__ import annotations

import json
import re
import zipfile
from collections import Counter
from pathlib import Path

import velmora_native

from common import (BIG_SLIDES, TABLE_SIZE, TEXT_SLIDE_RUNS, TEXT_SLIDE_SHAPES, WORD, Side, compare, copy_side,
                    fresh_output, is_available, load_line, pptx_texts, print_timings, ratio_line, repeat_parser, runs_deck,
                    scratch_folder, text_deck)
from pptx_edits import A, pptx_batch, pptx_replace_everywhere

REPLACEMENT = "edited"
GOAL_VS_PPTX = 20.0  # at least this many times faster than python-pptx
GOAL_VS_COPY = 2.0  # at most this many times slower than copying the file
FORMATTING_SIZES = (1_000, 2_000, 5_000, 10_000)
SMALL_SLIDES = 10


def slide_count(options) -> int:
    return SMALL_SLIDES if options.small else BIG_SLIDES


# --- (a) replace a word everywhere

def velmora_replace_everywhere(source: Path, output: Path, search: str, replacement: str) -> int:
    result = velmora_native.replace_slide_text_json(str(source), str(output), search, replacement)
    return json.loads(result)["replacements"]


def measure_replacement(options, scratch: Path, ready: bool) -> None:
    deck = text_deck(media=True, slides=slide_count(options))
    print(f"(a) replace '{WORD}' by '{REPLACEMENT}' on all {slide_count(options)} slides of {deck.name}, "
          f"{deck.stat().st_size / 1e6:.1f} MB")
    if not ready:
        print("n/a: replace_slide_text_json is not available yet\n")
        return
    counts = {}
    read_back = lambda output, _: pptx_texts(output)  # noqa: E731
    timings = compare([
        Side("velmora replace_slide_text_json", lambda out: counts.__setitem__(
            "velmora", velmora_replace_everywhere(deck, out, WORD, REPLACEMENT)), outcome=read_back),
        Side("python-pptx, run by run", lambda out: counts.__setitem__(
            "python-pptx", pptx_replace_everywhere(deck, out, WORD, REPLACEMENT)), outcome=read_back),
        copy_side(deck)], options.repeat, options.warmup, scratch)
    print_timings(timings)
    print(f"  replacements counted (each side counts its own way): {counts}")
    ours = timings["velmora replace_slide_text_json"]
    print(ratio_line("python-pptx / velmora", timings["python-pptx, run by run"], ours, GOAL_VS_PPTX, at_least=True))
    print(ratio_line("velmora / copyfile", ours, timings["shutil.copyfile"], GOAL_VS_COPY))
    print()


# --- (a) on given decks: a common word and a word found nowhere

NOWHERE = "qzxv-nowhere"


def common_word(deck: Path) -> str:
    """The most frequent word of four letters or more in the deck's texts, read with python-pptx."""
    words = Counter(w for slide in pptx_texts(deck) for text in slide for w in re.findall(r"[^\W\d_]{4,}", text))
    return words.most_common(1)[0][0] if words else NOWHERE


def slide_xml_bytes(deck: Path) -> int:
    with zipfile.ZipFile(deck) as archive:
        return sum(i.file_size for i in archive.infolist() if re.fullmatch(r"ppt/slides/slide\d+\.xml", i.filename))


def measure_replacement_on_decks(options, scratch: Path) -> None:
    for deck in options.deck:
        for word in (common_word(deck), NOWHERE):
            print(f"(a) replace '{word}' by '{REPLACEMENT}' on every slide of {deck.name}, "
                  f"{deck.stat().st_size / 1e6:.1f} MB, {slide_xml_bytes(deck) / 1e6:.1f} MB of slide XML")
            counts = {}
            read_back = lambda output, _: pptx_texts(output)  # noqa: E731
            timings = compare([
                Side("velmora replace_slide_text_json", lambda out, w=word: counts.__setitem__(
                    "velmora", velmora_replace_everywhere(deck, out, w, REPLACEMENT)), outcome=read_back),
                Side("python-pptx, run by run", lambda out, w=word: counts.__setitem__(
                    "python-pptx", pptx_replace_everywhere(deck, out, w, REPLACEMENT)), outcome=read_back),
                copy_side(deck)], options.repeat, options.warmup, scratch)
            print_timings(timings)
            print(f"  replacements counted (each side counts its own way): {counts}")
            ours = timings["velmora replace_slide_text_json"]
            print(ratio_line("python-pptx / velmora", timings["python-pptx, run by run"], ours, GOAL_VS_PPTX,
                             at_least=True))
            print(ratio_line("velmora / copyfile", ours, timings["shutil.copyfile"], GOAL_VS_COPY))
            print()


# --- (b) a batch of mixed edits

def mixed_edits(count: int, slides: int) -> list[dict]:
    """count edits of seven kinds, edit k on slide k mod slides; indices stay within the text slide."""
    kinds = (
        lambda k: {"type": "set_shape_text", "shape_index": k % TEXT_SLIDE_SHAPES, "replacement": f"shape {k}"},
        lambda k: {"type": "set_paragraph_text", "shape_index": 0, "paragraph_index": k % 2,
                   "replacement": f"paragraph {k}"},
        lambda k: {"type": "replace_text_run", "run_index": k % TEXT_SLIDE_RUNS, "replacement": f"run {k}"},
        lambda k: {"type": "replace_table_cell_text", "table_index": 0, "row_index": k % TABLE_SIZE,
                   "col_index": k // TABLE_SIZE % TABLE_SIZE, "replacement": f"cell {k}"},
        lambda k: {"type": "set_text_run_bold", "run_index": k % TEXT_SLIDE_RUNS, "bold": True},
        lambda k: {"type": "set_text_run_font_size", "run_index": k % TEXT_SLIDE_RUNS, "size": 254000},
        lambda k: formatting_edit(k % TEXT_SLIDE_RUNS),
    )
    # Each pass over the slides shifts the indices, so a slide's edits reach different shapes and runs.
    return [{**kinds[k % len(kinds)](k + 5 * (k // slides)), "slide_index": k % slides} for k in range(count)]


def formatting_edit(run_index: int) -> dict:
    """Bold on, italic off, 18 pt, Georgia, dark red; underline unchanged."""
    return {"type": "set_text_run_formatting", "slide_index": 0, "run_index": run_index,
            "set_bold": True, "bold": True, "set_italic": True, "italic": False, "set_underline": False,
            "underline": None, "set_size": True, "size": 228600, "set_name": True, "name": "Georgia",
            "set_color": True, "color": "C00000"}


def velmora_batch(source: Path, output: Path, edits_json: str) -> None:
    velmora_native.apply_edit_batch_json(str(source), str(output), edits_json)


def velmora_single(source: Path, output: Path, edit: dict) -> None:
    """One edit by its own function where the module has one, else by a batch of one edit."""
    s, o, e = str(source), str(output), edit
    kind = e["type"]
    if kind == "set_shape_text":
        velmora_native.set_slide_shape_text_at_index_json(s, o, e["slide_index"], e["shape_index"], e["replacement"])
    elif kind == "set_paragraph_text":
        velmora_native.set_slide_shape_paragraph_text_at_index_json(
            s, o, e["slide_index"], e["shape_index"], e["paragraph_index"], e["replacement"])
    elif kind == "replace_text_run":
        velmora_native.replace_slide_text_run_at_index_json(s, o, e["slide_index"], e["run_index"], e["replacement"])
    elif kind == "replace_table_cell_text":
        velmora_native.replace_table_cell_text_json(
            s, o, e["slide_index"], e["table_index"], e["row_index"], e["col_index"], e["replacement"])
    else:
        velmora_native.apply_edit_batch_json(s, o, json.dumps([e]))


def velmora_single_calls(source: Path, output: Path, edits: list[dict], scratch: Path) -> None:
    """The edits one call each, every call reading the previous call's output; the last writes output."""
    current = source
    for number, edit in enumerate(edits):
        target = output if number == len(edits) - 1 else fresh_output(scratch)
        velmora_single(current, target, edit)
        if current != source:
            current.unlink()
        current = target


def run_description(r) -> tuple:
    """A run's text and its bold, italic, underline, size, typeface and colour."""
    rpr = r.find(A + "rPr")
    rpr = rpr if rpr is not None else r.makeelement(A + "rPr")  # no properties: none set
    latin, colour = rpr.find(A + "latin"), rpr.find(f"{A}solidFill/{A}srgbClr")
    return ("".join(t.text or "" for t in r.iter(A + "t")), *(rpr.get(name) for name in ("b", "i", "u", "sz")),
            None if latin is None else latin.get("typeface"), None if colour is None else colour.get("val"))


def run_descriptions(path: Path) -> list[list[tuple]]:
    """Per slide part in slide number order, every run described, to compare two outputs."""
    from lxml import etree

    slide = re.compile(r"ppt/slides/slide(\d+)\.xml")
    with zipfile.ZipFile(path) as archive:
        names = sorted((n for n in archive.namelist() if slide.fullmatch(n)), key=lambda n: int(slide.fullmatch(n)[1]))
        return [[run_description(r) for r in etree.fromstring(archive.read(n)).iter(A + "r")] for n in names]


def read_runs(output: Path, _) -> list[list[tuple]]:
    return run_descriptions(output)


def measure_batch(options, scratch: Path, ready: bool) -> None:
    if not ready:
        print("(b) n/a: apply_edit_batch_json is not available yet\n")
        return
    slides = slide_count(options)
    for media in (False, True):
        deck = text_deck(media, slides)
        edits = mixed_edits(options.edits, slides)
        edits_json = json.dumps(edits)
        print(f"(b) a batch of {len(edits)} mixed edits (7 kinds) over {slides} slides of {deck.name}, "
              f"{deck.stat().st_size / 1e6:.1f} MB")
        timings = compare([Side("velmora apply_edit_batch_json", lambda out: velmora_batch(deck, out, edits_json),
                                outcome=read_runs),
                           Side("python-pptx, one open and save", lambda out: pptx_batch(deck, out, edits),
                                outcome=read_runs)], options.repeat, options.warmup, scratch)
        print_timings(timings)
        print(ratio_line("python-pptx / velmora batch", timings["python-pptx, one open and save"],
                         timings["velmora apply_edit_batch_json"], GOAL_VS_PPTX, at_least=True))
        if not media:
            # The single calls against a batch of the same edits: the same work, one call each or one call.
            chain = edits[: options.single_calls]
            chain_json = json.dumps(chain)
            print(f"    the first {len(chain)} of these edits, one call each (every call reading the previous "
                  f"output) against one batch of them")
            single = compare([Side(f"velmora, {len(chain)} single calls",
                                   lambda out: velmora_single_calls(deck, out, chain, scratch), outcome=read_runs),
                              Side(f"velmora, a batch of {len(chain)}", lambda out: velmora_batch(deck, out, chain_json),
                                   outcome=read_runs)], options.repeat, options.warmup, scratch)
            print_timings(single)
            print(ratio_line("single calls / batch", *single.values()))
        print()


# --- (c) growing formatting batches on one slide

def measure_formatting(options, scratch: Path, ready: bool) -> None:
    sizes = tuple(size // 10 for size in FORMATTING_SIZES) if options.small else FORMATTING_SIZES
    deck = runs_deck(max(sizes))
    print(f"(c) set_text_run_formatting batches on one slide of {max(sizes)} runs ({deck.name})")
    if not ready:
        print("n/a: apply_edit_batch_json is not available yet\n")
        return
    batches = {0: "[]", **{size: json.dumps([formatting_edit(i) for i in range(size)]) for size in sizes}}
    # Every size runs in the same rounds, so a slower stretch of the machine touches all of them.
    timings = compare([Side(f"{size} edits", lambda out, b=batch: velmora_batch(deck, out, b))
                       for size, batch in batches.items()], options.repeat, options.warmup, scratch, quiet=True)
    empty = timings["0 edits"].median
    print(f"  {'edits':>7} {'median s':>9} {'us/edit':>9} {'us/edit beyond an empty batch':>30}")
    print(f"  {0:>7} {empty:9.4f}")
    first = None
    for size in sizes:
        seconds = timings[f"{size} edits"].median
        marginal = (seconds - empty) / size * 1e6
        first = first or marginal
        print(f"  {size:>7} {seconds:9.4f} {seconds / size * 1e6:9.2f} {marginal:30.2f}"
              f"   ({marginal / first:.2f} of the first)")
    print(f"  ({load_line(timings)})")
    print()


def main() -> None:
    parser = repeat_parser(__doc__.splitlines()[0])
    parser.add_argument("--edits", type=int, default=1000, help="edits in the mixed batch")
    parser.add_argument("--single-calls", type=int, default=None, help="how many of the edits (b) makes one call each")
    parser.add_argument("--quick", action="store_true", help="one timed run each after the warm-up, and 100 single calls")
    parser.add_argument("--only", choices=("a", "b", "c"), action="append", help="run only these parts")
    parser.add_argument("--deck", type=Path, action="append", default=[],
                        help="time (a) on this deck instead, with its most frequent word and a word found nowhere")
    options = parser.parse_args()
    if options.quick:
        options.repeat = 1
        options.single_calls = options.single_calls or 100
    options.single_calls = options.single_calls or options.edits

    parts = options.only or ["a", "b", "c"]
    with scratch_folder() as scratch:
        if options.deck:
            measure_replacement_on_decks(options, scratch)
            return
        probe = text_deck(media=False, slides=slide_count(options))
        replacing = is_available(lambda: velmora_replace_everywhere(probe, fresh_output(scratch), WORD, REPLACEMENT))
        batching = is_available(lambda: velmora_batch(probe, fresh_output(scratch), "[]"))
        measures = {"a": (measure_replacement, replacing), "b": (measure_batch, batching),
                    "c": (measure_formatting, batching)}
        for part in parts:
            measure, ready = measures[part]
            measure(options, scratch, ready)


if __name__ == "__main__":
    main()
