# test_cli_records - the list of records of `inspect` and `summarize`: the results the engine writes for the
# list are the module's texts indented, whatever the thread count, the stream or the text in the deck.
from __future__ import annotations

import io
import json
import os
import subprocess
import sys
from pathlib import Path

import pytest
import velmora_native
from pptx import Presentation
from pptx.util import Inches

from helpers import CORPUS
from velmora import _engine
from velmora.cli import Outcome, RecordList
from velmora.tasks import Task

DECKS = sorted(CORPUS.glob("*.pptx"))
BROKEN = CORPUS / "poi-BROKEN-fuzz-6254434927378432.pptx"
WORKBOOK = CORPUS / "cal-table-multiple.xlsx"
NON_ASCII = "Grüße aus Köln — 東京 ✓ \"quoted\" back\\slash\ttab 𝄞"


def _environment() -> dict:
    return {**os.environ, "PYTHONPATH": os.pathsep.join(sys.path), "PYTHONIOENCODING": "utf-8"}


def run_cli(*argv: object, cwd: Path | None = None) -> subprocess.CompletedProcess:
    """`python -m velmora` with its real stdout (a pipe): the bytes it prints."""
    return subprocess.run([sys.executable, "-m", "velmora", *map(str, argv)], env=_environment(),
                          capture_output=True, timeout=300, check=False, cwd=cwd)


def native_text(call, *args) -> str | tuple[str, str]:
    try:
        return call(*args)
    except RuntimeError as error:
        return ("error", str(error))


@pytest.mark.parametrize("native_call, engine_call", [
    (velmora_native.summarize_presentation_json, _engine._summary_text),
    (velmora_native.inspect_package_json, _engine._inspect_text),
])
def test_engine_text_is_the_native_text_indented(native_call, engine_call):
    """Over the corpus: the engine's bytes at depth d are velmora_native's text with every line after the
    first indented 2*d spaces more, and the same error where velmora_native fails."""
    for deck in DECKS + [WORKBOOK]:
        expected = native_text(native_call, str(deck))
        for depth in (0, 2, 5):
            got = native_text(engine_call, str(deck), depth)
            if isinstance(expected, tuple):
                assert got == expected, deck
            else:
                assert isinstance(got, bytes)
                assert got == expected.replace("\n", "\n" + "  " * depth).encode("utf-8"), (deck, depth)


def test_engine_slide_text_and_refused_depth():
    deck = str(CORPUS / "mkd-test-chart-table.pptx")
    for index in (0, 5):
        assert _engine._slide_summary_text(deck, index, 2) == \
            velmora_native.summarize_slide_at_index_json(deck, index).replace("\n", "\n    ").encode()
    with pytest.raises(RuntimeError) as missing:
        _engine._slide_summary_text(deck, 6, 2)
    with pytest.raises(RuntimeError) as native_missing:
        velmora_native.summarize_slide_at_index_json(deck, 6)
    assert str(missing.value) == str(native_missing.value)
    with pytest.raises(RuntimeError, match="depth 65"):
        _engine._summary_text(deck, 65)


def expected_list(decks: list[Path], native_call) -> bytes:
    """The list as it reads with each velmora_native text indented two levels in Python."""
    records = []
    for deck in decks:
        text = native_text(native_call, str(deck))
        failed = isinstance(text, tuple)
        result = "null" if failed else text.replace("\n", "\n    ")
        error = json.dumps(text[1], ensure_ascii=False) if failed else "null"
        records.append(f'{{\n    "input": {json.dumps(str(deck), ensure_ascii=False)},\n    "output": null,\n'
                       f'    "ok": {"false" if failed else "true"},\n    "result": {result},\n'
                       f'    "error": {error}\n  }}')
    return ("[\n  " + ",\n  ".join(records) + "\n]\n").encode("utf-8")


@pytest.mark.parametrize("command", ["summarize", "inspect"])
def test_list_bytes_the_same_on_one_and_two_threads(command):
    """Every corpus deck twice (broken ones included): -j 1 and -j 2 print the same bytes, the list of
    velmora_native's texts indented, a JSON list whose records hold what velmora_native returns for each deck, and whose summaries count the slides
    python-pptx counts."""
    decks = DECKS * 2
    one, two = (run_cli(command, "-j", jobs, "--no-progress", *decks) for jobs in (1, 2))
    assert one.returncode == two.returncode == 1  # the corpus holds broken decks
    assert one.stdout == two.stdout
    records = json.loads(one.stdout.decode("utf-8"))
    assert [record["input"] for record in records] == [str(deck) for deck in decks]
    native_call = (velmora_native.summarize_presentation_json if command == "summarize"
                   else velmora_native.inspect_package_json)
    for record, deck in zip(records, decks):
        expected = native_text(native_call, str(deck))
        if isinstance(expected, tuple):
            assert (record["ok"], record["result"], record["error"]) == (False, None, expected[1])
            continue
        assert (record["ok"], record["output"], record["error"]) == (True, None, None)
        assert record["result"] == json.loads(expected)
    assert one.stdout == expected_list(decks, native_call)
    if command == "summarize":
        for deck in (CORPUS / "mkd-test-chart-table.pptx", CORPUS / "oxs-typical-15slides.pptx"):
            record = records[decks.index(deck)]
            assert record["result"]["slide_count"] == len(Presentation(str(deck)).slides)


def test_list_of_slides_and_not_a_presentation():
    """--slide and the workbook refusal go through the same list, in input order."""
    deck = CORPUS / "mkd-test-chart-table.pptx"
    done = run_cli("summarize", "--slide", 2, "--no-progress", "-j", 2, deck, WORKBOOK, BROKEN, deck)
    records = json.loads(done.stdout)
    expected = json.loads(velmora_native.summarize_slide_at_index_json(str(deck), 2))
    assert [record["result"] for record in records] == [expected, None, None, expected]
    done = run_cli("summarize", "--list", "--no-progress", WORKBOOK)
    (record,) = json.loads(done.stdout)
    assert done.returncode == 1 and not record["ok"] and "not a presentation" in record["error"]


@pytest.fixture(scope="module")
def non_ascii_deck(tmp_path_factory) -> Path:
    presentation = Presentation()
    slide = presentation.slides.add_slide(presentation.slide_layouts[6])
    slide.shapes.add_textbox(Inches(1), Inches(1), Inches(6), Inches(1)).text_frame.text = NON_ASCII
    path = tmp_path_factory.mktemp("decks") / "Präsentation-東京.pptx"
    presentation.save(path)
    return path


def test_non_ascii_text_passes_through(non_ascii_deck):
    """A summary holding non-ASCII text, quotes, a backslash and a tab, of a deck with a non-ASCII name:
    the record holds the text as the slide has it, its bytes are UTF-8 (not escaped), and one file with
    --list prints the record of the list of two."""
    texts_read = [shape.text_frame.text for shape in Presentation(str(non_ascii_deck)).slides[0].shapes]
    assert texts_read == [NON_ASCII]
    both = run_cli("summarize", "--no-progress", "-j", 2, non_ascii_deck, non_ascii_deck)
    assert both.returncode == 0
    assert "Grüße aus Köln — 東京 ✓".encode("utf-8") in both.stdout
    records = json.loads(both.stdout.decode("utf-8"))
    assert records[0] == records[1]
    assert records[0]["input"] == str(non_ascii_deck)
    assert records[0]["result"]["slides"][0]["texts"] == [NON_ASCII]
    assert records[0]["result"] == json.loads(velmora_native.summarize_presentation_json(str(non_ascii_deck)))
    alone = run_cli("summarize", "--no-progress", "--list", non_ascii_deck)
    assert json.loads(alone.stdout.decode("utf-8")) == records[:1]
    single = run_cli("summarize", non_ascii_deck)
    assert single.stdout.decode("utf-8") == velmora_native.summarize_presentation_json(str(non_ascii_deck)) + "\n"


def _written(stream_factory, tasks, outcomes) -> str:
    stream = stream_factory()
    records = RecordList("summarize", tasks, outcomes(), stream)
    records.advance()
    records.finish()
    if isinstance(stream, io.TextIOWrapper):
        return stream.buffer.getvalue().decode("utf-8")
    return stream.getvalue()


def test_text_and_byte_streams_get_the_same_list(non_ascii_deck):
    """A UTF-8 stream takes the bytes, any other the same text: results written for the list, results
    indented here and errors give one list either way."""
    deck = str(non_ascii_deck)
    tasks = [Task("summarize", deck), Task("summarize", deck), Task("summarize", "missing ü.pptx")]
    text = velmora_native.summarize_presentation_json(deck)
    def outcomes() -> list[Outcome]:  # the list lets go of a result once written: fresh ones each time
        return [Outcome(nested=_engine._summary_text(deck, 2)), Outcome(text=text), Outcome(error="no such file: ü")]

    as_bytes = _written(lambda: io.TextIOWrapper(io.BytesIO(), encoding="utf-8"), tasks, outcomes)
    as_text = _written(io.StringIO, tasks, outcomes)
    assert as_bytes == as_text
    records = json.loads(as_text)
    assert records[0] == records[1] and records[0]["result"] == json.loads(text)
    assert records[2] == {"input": "missing ü.pptx", "output": None, "ok": False, "result": None,
                          "error": "no such file: ü"}


@pytest.mark.parametrize("jobs", [1, 2, 3])
def test_pool_reports_every_call_it_ran(jobs):
    """Stopped after the fifth report: every call that started is reported once, in this thread, and no
    call starts after the stop; a call's exception reaches the caller after the threads are done."""
    import threading
    import time

    from velmora.cli import run_pool

    started: list[int] = []
    reported: list[tuple[int, int]] = []
    threads_before = threading.active_count()

    def work(index: int) -> int:
        started.append(index)
        time.sleep(0.002)
        return index * 10

    def report(index: int, result: int) -> None:
        assert threading.current_thread() is threading.main_thread()
        reported.append((index, result))

    run_pool(50, jobs, work, report, lambda: len(reported) >= 5)
    assert 5 <= len(reported) < 50
    assert sorted(reported) == [(index, index * 10) for index in sorted(started)]
    run_pool(50, jobs, work, report, lambda: False)
    assert sorted(reported[-50:]) == [(index, index * 10) for index in range(50)]

    def failing(index: int) -> int:
        if index == 7:
            raise KeyError("seven")
        return work(index)

    with pytest.raises(KeyError, match="seven"):
        run_pool(50, jobs, failing, lambda index, result: None, lambda: False)
    assert threading.active_count() == threads_before
