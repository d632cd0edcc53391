# bench_text_edit - times text replacement, mixed edit batches and large formatting batches against python-pptx.
"""Usage: python3 bench/bench_text_edit.py [--repeat N] [--pptx-repeat N] [--edits N] [--single-calls N]
                                     [--quick] [--only a|b|c]

Needs the installed velmora_native module and python-pptx. The decks are generated once and
kept in bench/.cache/ (see common.py): 300 slides that each hold a text box of two paragraphs
of three runs, a group of two text boxes and a 3 x 3 table, once with a noise picture per slide
(about 150 MB) and once without pictures; and one slide holding 10,000 runs.

(a) replace_slide_text_json on every slide of the 150 MB deck, against python-pptx replacing
    run by run in every shape, group member and table cell (open, replace, save), and against
    shutil.copyfile of the file.
(b) a batch of mixed edits spread over the 300 slides (apply_edit_batch_json), against
    python-pptx making the same edits in one open and save, and against the same edits made by
    one call each (the single-edit function where there is one, else a batch of one edit).
(c) batches of set_text_run_formatting edits on the 10,000-run slide at growing sizes, with
    the time per edit.

Every run writes a fresh output, removed once the run is timed. Times are best of N, wall
clock; nothing is asserted.
"""
from __future__ import annotations

import argparse
import json
import re
import shutil
import zipfile
from pathlib import Path

import velmora_native

from common import (BIG_SLIDES, TABLE_SIZE, TEXT_SLIDE_RUNS, TEXT_SLIDE_SHAPES, WORD, best_of, fresh_output,
                    goal_line, is_available, runs_deck, scratch_folder, text_deck)
from pptx_edits import A, pptx_batch, pptx_replace_everywhere

REPLACEMENT = "edited"
GOAL_VS_PPTX = 20.0  # at least this many times faster than python-pptx
GOAL_VS_COPY = 2.0  # at most this many times slower than copying the file
FORMATTING_SIZES = (1_000, 2_000, 5_000, 10_000)


# --- (a) replace a word everywhere

def velmora_replace_everywhere(source: Path, output: Path, search: str, replacement: str) -> int:
    result = velmora_native.replace_slide_text_json(str(source), str(output), search, replacement)
    return json.loads(result)["replacements"]


def measure_replacement(options, scratch: Path, ready: bool) -> None:
    deck = text_deck(media=True)
    print(f"(a) replace '{WORD}' by '{REPLACEMENT}' on all {BIG_SLIDES} slides of {deck.name}, "
          f"{deck.stat().st_size / 1e6:.1f} MB")
    counts = {}
    pptx = best_of(options.pptx_repeat, lambda out: counts.__setitem__(
        "python-pptx", pptx_replace_everywhere(deck, out, WORD, REPLACEMENT)), scratch)
    copy = best_of(options.repeat, lambda out: shutil.copyfile(deck, out), scratch)
    ours = None
    if ready:
        ours = best_of(options.repeat, lambda out: counts.__setitem__(
            "velmora", velmora_replace_everywhere(deck, out, WORD, REPLACEMENT)), scratch)
    print_times([("velmora replace_slide_text_json", ours), ("python-pptx, run by run", pptx),
                 ("shutil.copyfile", copy)])
    print(f"replacements: {counts}")
    if ours is not None:
        print(goal_line("python-pptx / velmora", pptx / ours, GOAL_VS_PPTX, at_least=True))
        print(goal_line("velmora / copyfile", ours / copy, GOAL_VS_COPY, at_least=False))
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


def outputs_agree(deck: Path, edits: list[dict], scratch: Path) -> str:
    ours, theirs = fresh_output(scratch), fresh_output(scratch)
    velmora_batch(deck, ours, json.dumps(edits))
    pptx_batch(deck, theirs, edits)
    mine, other = run_descriptions(ours), run_descriptions(theirs)
    ours.unlink()
    theirs.unlink()
    if mine == other:
        return "yes"
    first = next(i for i, (a, b) in enumerate(zip(mine, other)) if a != b) if len(mine) == len(other) else None
    return f"NO (first difference on slide {first})"


def measure_batch(options, scratch: Path, ready: bool) -> None:
    for media in (False, True):
        deck = text_deck(media)
        edits = mixed_edits(options.edits, BIG_SLIDES)
        edits_json = json.dumps(edits)
        print(f"(b) a batch of {len(edits)} mixed edits (7 kinds) over {BIG_SLIDES} slides of {deck.name}, "
              f"{deck.stat().st_size / 1e6:.1f} MB")
        pptx = best_of(options.pptx_repeat, lambda out: pptx_batch(deck, out, edits), scratch)
        rows = [("velmora apply_edit_batch_json", None), ("python-pptx, one open and save", pptx)]
        ours = single = None
        if ready:
            ours = best_of(options.repeat, lambda out: velmora_batch(deck, out, edits_json), scratch)
            rows[0] = (rows[0][0], ours)
        if ready and not media:
            chain = edits[: options.single_calls]
            single = best_of(options.pptx_repeat, lambda out: velmora_single_calls(deck, out, chain, scratch), scratch)
            rows.append((f"velmora, {len(chain)} single calls", single))
        print_times(rows)
        if ours is not None:
            print(goal_line("python-pptx / velmora batch", pptx / ours, GOAL_VS_PPTX, at_least=True))
            if single is not None:
                per_call = single / len(edits[: options.single_calls])
                print(f"{'single calls / batch':<32} {per_call * len(edits) / ours:8.2f}x  "
                      f"({per_call * 1e3:.2f} ms per single call, scaled to {len(edits)} edits)")
            if not media:
                print(f"batch output agrees with python-pptx's (run texts and formatting): "
                      f"{outputs_agree(deck, edits, scratch)}")
        print()


# --- (c) growing formatting batches on one slide

def measure_formatting(options, scratch: Path, ready: bool) -> None:
    deck = runs_deck(max(FORMATTING_SIZES))
    print(f"(c) set_text_run_formatting batches on one slide of {max(FORMATTING_SIZES)} runs ({deck.name})")
    if not ready:
        print("n/a: apply_edit_batch_json is not available yet\n")
        return
    empty = best_of(options.repeat, lambda out: velmora_batch(deck, out, "[]"), scratch)
    print(f"{'edits':>7} {'seconds':>9} {'us/edit':>9} {'us/edit beyond an empty batch':>30}")
    print(f"{0:>7} {empty:9.4f}")
    first = None
    for size in FORMATTING_SIZES:
        edits_json = json.dumps([formatting_edit(i) for i in range(size)])
        seconds = best_of(options.repeat, lambda out: velmora_batch(deck, out, edits_json), scratch)
        marginal = (seconds - empty) / size * 1e6
        first = first or marginal
        print(f"{size:>7} {seconds:9.4f} {seconds / size * 1e6:9.2f} {marginal:30.2f}"
              f"   ({marginal / first:.2f} of the first)")
    print()


def print_times(rows: list[tuple[str, float | None]]) -> None:
    for label, seconds in rows:
        print(f"  {label:<38} {'n/a (not available yet)' if seconds is None else f'{seconds:9.4f} s'}")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=3,
                        help="runs per velmora and copy measurement; the best is reported")
    parser.add_argument("--pptx-repeat", type=int, default=1, help="runs per python-pptx and single-call measurement")
    parser.add_argument("--edits", type=int, default=1000, help="edits in the mixed batch")
    parser.add_argument("--single-calls", type=int, default=None, help="how many of the edits (b) makes one call each")
    parser.add_argument("--quick", action="store_true", help="one run each, and 100 single calls")
    parser.add_argument("--only", choices=("a", "b", "c"), action="append", help="run only these parts")
    options = parser.parse_args()
    if options.quick:
        options.repeat = options.pptx_repeat = 1
        options.single_calls = options.single_calls or 100
    options.single_calls = options.single_calls or options.edits

    parts = options.only or ["a", "b", "c"]
    print(f"best of {options.repeat} (velmora, copy) and {options.pptx_repeat} (python-pptx, single calls), seconds\n")
    with scratch_folder() as scratch:
        probe = text_deck(media=False)
        replacing = is_available(lambda: velmora_replace_everywhere(probe, fresh_output(scratch), WORD, REPLACEMENT))
        batching = is_available(lambda: velmora_batch(probe, fresh_output(scratch), "[]"))
        measures = {"a": (measure_replacement, replacing), "b": (measure_batch, batching),
                    "c": (measure_formatting, batching)}
        for part in parts:
            measure, ready = measures[part]
            measure(options, scratch, ready)


if __name__ == "__main__":
    main()
