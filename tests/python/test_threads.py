# test_threads - calls of every family from eight threads at once give the outputs, results and errors of a sequential run; a running call lets other Python threads run.
"""Each call of the table runs once in order, then every call twice more from eight threads in a
shuffled order, all writing into one folder that does not exist yet. Each threaded output must be
the sequential output byte for byte, each result the same record (output paths aside) and each
failure the same exception with the same text; no temporary file may be left behind."""
from __future__ import annotations

import array
import bisect
import concurrent.futures
import json
import os
import random
import sys
import threading
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Callable

import openpyxl
import pytest
import velmora_native

from helpers import CORPUS, MISSING_FILE, listing
from test_movies_ole import velmora_poster_png

THREADS = 8
REPEATS = 2
DECKS = ["mkd-test-chart-table.pptx", "oxs-Bug571679-Brownbag.pptx", "poi-Scheinecker-repacked-groups.pptx",
         "oxs-Pitchbook-template.potx"]
WORKBOOKS = ["cal-table-multiple.xlsx", "poi-InlineStrings.xlsx", "uns-excel-online-5sheets.xlsx"]
BOX = (457200, 457200, 1828800, 914400)
OUTPUT = "<output>"


@dataclass(frozen=True)
class Call:
    """One module call; `arguments` builds its arguments from its output path (None for a
    function without one)."""
    label: str
    function: str
    arguments: Callable[[Path], tuple]
    writes: bool = True

    def run(self, output: Path):
        """("ok", result, output bytes) or ("error", exception type, text), output paths made neutral."""
        try:
            result = getattr(velmora_native, self.function)(*self.arguments(output))
        except Exception as error:  # noqa: BLE001 (the failure itself is compared)
            return "error", type(error).__name__, str(error).replace(str(output), OUTPUT)
        if isinstance(result, bytes):
            return "ok", result, None
        record = json.loads(result.replace(json.dumps(str(output))[1:-1], OUTPUT))
        return "ok", record, output.read_bytes() if self.writes else None


def deck_calls(deck: Path, media: dict[str, str]) -> list[Call]:
    """Calls of every family on one deck: inspection, text, shapes, tables, a batch, slides, media, failures."""
    summary = json.loads(velmora_native.summarize_presentation_json(str(deck)))
    parts = [slide["part"] for slide in summary["slides"]]
    last = len(parts) - 1
    table_slide = next((i for i, slide in enumerate(summary["slides"]) if slide["tables"]), 0)
    batch = [{"type": "set_shape_text", "slide_index": 0, "shape_index": 0, "replacement": "batch\vtext"},
             {"type": "replace_text_run", "slide_index": last, "run_index": 0, "replacement": "run"},
             {"type": "reorder_slides", "slide_indices": list(range(last, -1, -1))}]
    d = str(deck)

    def call(label, function, *arguments, writes=True):
        if not writes:
            return Call(f"{deck.name} {label}", function, lambda _: arguments, writes=False)
        return Call(f"{deck.name} {label}", function, lambda out: (d, str(out), *arguments))

    return [
        call("inspect", "inspect_package_json", d, writes=False),
        call("summary", "summarize_presentation_json", d, writes=False),
        call("slide summary", "summarize_slide_at_index_json", d, last, writes=False),
        call("roundtrip", "roundtrip_package_json"),
        call("replace everywhere", "replace_slide_text_json", "e", "\u00e9 & <e>"),
        call("replace on a slide", "replace_slide_text_at_index_json", last, "a", "A"),
        call("shape text", "set_slide_shape_text_at_index_json", 0, 0, "threaded\vtext"),
        call("paragraph text", "set_slide_shape_paragraph_text_at_index_json", 0, 0, 0, "paragraph"),
        call("run text", "replace_slide_text_run_at_index_json", 0, 0, "run"),
        call("text box", "add_slide_text_box_with_text_json", 0, *BOX, "box"),
        call("auto shape", "add_slide_auto_shape_with_text_json", last, "star5", *BOX, "star"),
        call("connector", "add_slide_connector_json", 0, "line", 0, 0, 100000, 100000),
        call("group", "add_slide_group_shape_json", 0),
        call("new table", "add_slide_table_with_cell_texts_json", 0, 2, 2, *BOX, '[[0, 0, "a"], [1, 1, "d"]]'),
        call("table cell", "replace_table_cell_text_json", table_slide, 0, 0, 0, "cell"),
        call("batch", "apply_edit_batch_json", json.dumps(batch)),
        call("blank slide", "add_blank_slide_json"),
        call("duplicate", "duplicate_slide_json", parts[0]),
        call("delete", "delete_slide_json", parts[-1]),
        call("delete and reorder", "delete_slides_json", [parts[0]], parts[:0:-1]),
        call("picture", "add_slide_image_json", 0, media["picture"], *BOX),
        call("movie", "add_slide_movie_json", last, media["movie"], media["poster"], *BOX, "video/mp4"),
        call("ole object", "add_slide_ole_object_json", 0, media["object"], "Package", *BOX, None, 0, 0),
        call("slide out of range", "add_slide_text_box_json", len(parts), *BOX),
        call("bad batch", "apply_edit_batch_json", '[{"type": "set_shape_text"}]'),
    ]


def workbook_call(path: Path) -> Call:
    sheet = openpyxl.load_workbook(path, read_only=True).sheetnames[0]
    cells = json.dumps([["A1", "n", "42"], ["B2", "s", "threaded & <s>"], ["C3", "e", ""]])
    return Call(f"{path.name} cells", "update_workbook_cells", lambda _: (path.read_bytes(), sheet, cells), False)


@pytest.fixture(scope="module")
def media(tmp_path_factory) -> dict[str, str]:
    folder = tmp_path_factory.mktemp("media")
    files = {"picture": ("picture.png", velmora_poster_png()), "poster": ("poster.png", velmora_poster_png()),
             "movie": ("movie.mp4", b"\x00\x00\x00\x18ftypmp42" + os.urandom(4096)),
             "object": ("book.xlsx", b"PK\x03\x04 an embedded workbook " + os.urandom(2048))}
    for name, content in files.values():
        (folder / name).write_bytes(content)
    return {key: str(folder / name) for key, (name, _) in files.items()}


@pytest.fixture(scope="module")
def calls(media) -> list[Call]:
    table = [c for deck in DECKS for c in deck_calls(CORPUS / deck, media)]
    table += [workbook_call(CORPUS / book) for book in WORKBOOKS]
    missing = CORPUS / "no-such-deck.pptx"
    table.append(Call("missing deck", "summarize_presentation_json", lambda _: (str(missing),), writes=False))
    return table


def test_every_family_from_eight_threads_matches_a_sequential_run(calls, tmp_path):
    sequential = [c.run(tmp_path / "sequential" / f"{i}.pptx") for i, c in enumerate(calls)]
    outcomes = {kind for kind, *_ in sequential}
    assert outcomes == {"ok", "error"}, "the table holds successes and failures"
    assert ("error", "RuntimeError", MISSING_FILE) in sequential

    shared = tmp_path / "threaded" / "new" / "folder"  # made by the first calls, all at once
    jobs = [(i, r) for i in range(len(calls)) for r in range(REPEATS)]
    random.Random(12).shuffle(jobs)
    with concurrent.futures.ThreadPoolExecutor(THREADS) as pool:
        futures = {pool.submit(calls[i].run, shared / f"{i}-{r}.pptx"): (i, r) for i, r in jobs}
        threaded = {futures[f]: f.result() for f in concurrent.futures.as_completed(futures)}

    for (i, r), outcome in sorted(threaded.items()):
        assert outcome == sequential[i], f"{calls[i].label}, repeat {r}"
    written = sorted(f"{i}-{r}.pptx" for i, r in jobs if sequential[i][0] == "ok" and calls[i].writes)
    assert listing(shared) == written, "every output is whole and no temporary file is left"


def test_threads_writing_one_output_leave_one_whole_file(calls, tmp_path):
    # The same output name for every thread: each writes its own temporary file beside it and
    # the last rename wins, so the file is one whole output whichever thread finished last.
    box = next(c for c in calls if c.label.endswith("text box"))
    expected = box.run(tmp_path / "sequential.pptx")
    output = tmp_path / "shared" / "out.pptx"
    with concurrent.futures.ThreadPoolExecutor(THREADS) as pool:
        outcomes = list(pool.map(lambda _: box.run(output), range(4 * THREADS)))
    assert all(outcome == expected for outcome in outcomes)
    assert listing(output.parent) == ["out.pptx"]


def test_a_running_call_lets_other_threads_run():
    # The main thread notes the time of every turn of a loop while a worker makes calls of
    # several milliseconds each. A call that held the interpreter lock throughout would let the
    # main thread run only around it: before it enters the module, and after it returns for at
    # most one short switch interval before the worker notes its end. So the first half of a
    # call's span would hold no turn of the loop; with the lock released, nearly every one does.
    previous = sys.getswitchinterval()
    sys.setswitchinterval(0.0002)
    deck = str(max((p for p in CORPUS.glob("*.pptx") if "BROKEN" not in p.name), key=lambda p: p.stat().st_size))
    calls = 20
    spans: list[tuple[int, int]] = []
    turns = array.array("q")

    def work() -> None:
        for _ in range(calls):
            began = time.perf_counter_ns()
            velmora_native.inspect_package_json(deck)
            spans.append((began, time.perf_counter_ns()))

    try:
        worker = threading.Thread(target=work)
        worker.start()
        while worker.is_alive():
            turns.append(time.perf_counter_ns())
        worker.join()
    finally:
        sys.setswitchinterval(previous)
    ordered = sorted(turns)
    in_first_half = [bisect.bisect_left(ordered, began) < bisect.bisect_left(ordered, (began + ended) // 2)
                     for began, ended in spans]
    assert sum(in_first_half) >= calls // 2, f"other threads ran early in {sum(in_first_half)} of {calls} calls"
