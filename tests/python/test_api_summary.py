"""velmora.summarize and velmora.slide_tables: Python objects built straight from the records.

The engine builds dicts and lists from the same member declarations that velmora_native's JSON
writer follows, so on every deck the objects must equal the catalogue's JSON read back, key
order included: that is the one comparison with the module that is right here, since it proves
both surfaces come from one declaration. What the records hold is checked against python-pptx
and the slide list of the package itself.
"""
from __future__ import annotations

import json
import os
import re
import subprocess
import sys
import typing
import zipfile
from pathlib import Path
from typing import Any, Iterator

import pptx
from lxml import etree
import pytest
import velmora_native

import hostile_decks
import velmora
from helpers import CORPUS, package_variant, slide_list
from velmora import _engine, results
from velmora.cli import main

ROOT = Path(__file__).resolve().parents[2]
DECKS = sorted(path for path in CORPUS.iterdir() if path.suffix in {".pptx", ".pptm", ".potx", ".potm"})
READABLE = [deck for deck in DECKS if "BROKEN" not in deck.name]


def ids(decks: list[Path]) -> list[str]:
    return [deck.name for deck in decks]


def catalogue(call: Any, *args: Any) -> Any:
    """The catalogue's JSON result read back, or the failure's text and context."""
    try:
        return json.loads(call(*args))
    except RuntimeError as error:
        return ("error", str(error), getattr(error, "kind", None), getattr(error, "part", None))


def engine(call: Any, *args: Any) -> Any:
    try:
        return call(*args)
    except RuntimeError as error:
        return ("error", str(error), getattr(error, "kind", None), getattr(error, "part", None))


def key_orders(value: Any) -> Iterator[list[str]]:
    """The key list of every dict in `value`, depth first, walked with a stack."""
    pending = [value]
    while pending:
        item = pending.pop()
        if isinstance(item, dict):
            yield list(item)
            pending.extend(reversed(list(item.values())))
        elif isinstance(item, list):
            pending.extend(reversed(item))


# --- one declaration, two surfaces ---------------------------------------------------------------

@pytest.mark.parametrize("deck", DECKS, ids=ids(DECKS))
def test_objects_equal_the_catalogues_json_on_every_corpus_deck(deck: Path) -> None:
    for api, native in [(velmora.summarize, velmora_native.summarize_presentation_json),
                        (velmora.inspect, velmora_native.inspect_package_json)]:
        objects, text = engine(api, deck), catalogue(native, str(deck))
        assert objects == text
        assert list(key_orders(objects)) == list(key_orders(text))


def test_a_slide_by_index_and_by_part_is_the_slide_of_the_whole_summary() -> None:
    deck = CORPUS / "oxs-typical-15slides.pptx"
    whole = velmora.summarize(deck)
    parts = slide_list(deck)  # read from presentation.xml and its relationships, not by velmora
    assert [slide["part"] for slide in whole["slides"]] == parts and whole["slide_count"] == len(parts)
    for index, part in enumerate(parts):
        by_index, by_part = velmora.summarize(deck, index), velmora.summarize(deck, part)
        assert by_index == by_part == whole["slides"][index]
        assert by_index == json.loads(velmora_native.summarize_slide_at_index_json(str(deck), index))
        assert velmora.slide_tables(deck, part) == velmora.slide_tables(deck, index) == by_index["tables"]


@pytest.mark.parametrize("deck", ["pa-NestedTables-merged.pptx", "poi-bug60993-libreoffice-table.pptx",
                                  "mkd-test-chart-table.pptx", "sc-009-table-charts-ole.pptx"])
def test_slide_tables_hold_the_cell_texts_python_pptx_reads(deck: str) -> None:
    path = CORPUS / deck
    presentation = pptx.Presentation(str(path))
    seen = 0
    for index, slide in enumerate(presentation.slides):
        expected = [[[cell.text for cell in row.cells] for row in shape.table.rows]
                    for shape in slide.shapes if shape.has_table]
        found = [table["rows"] for table in velmora.slide_tables(path, index)]
        # python-pptx sees the top-level tables; velmora also those inside groups, in document order.
        assert [rows for rows in found if rows in expected] == expected
        for table in velmora.slide_tables(path, index):
            assert table["row_count"] == len(table["rows"])
            assert table["col_count"] == max((len(row) for row in table["rows"]), default=0)
        seen += len(expected)
    assert seen > 0


def test_a_table_in_nested_groups_is_read_for_its_frame_each_group_and_the_slide(tmp_path: Path) -> None:
    """A table two groups deep, beside a second table in the outer group: each shape that holds a
    table lists it, and so does the slide, with the cell texts lxml reads from the saved XML."""
    from pptx.util import Emu

    deck = pptx.Presentation()
    slide = deck.slides.add_slide(deck.slide_layouts[6])
    frames = []
    for rows, cols, tag in [(2, 3, "inner"), (1, 2, "outer")]:
        frame = slide.shapes.add_table(rows, cols, Emu(0), Emu(0), Emu(3000000), Emu(800000))
        for r, row in enumerate(frame.table.rows):
            for c, cell in enumerate(row.cells):
                cell.text = f"{tag} {r},{c} é"
        frames.append(frame)
    frames[0].table.cell(1, 2).text_frame.add_paragraph().text = "second paragraph"
    outer = slide.shapes.add_group_shape()
    inner = outer.shapes.add_group_shape()
    inner._element.append(frames[0]._element)  # moved: the slide's tree no longer holds it
    outer._element.append(frames[1]._element)
    path = tmp_path / "nested-tables.pptx"
    deck.save(str(path))

    with zipfile.ZipFile(path) as package:
        tree = etree.fromstring(package.read("ppt/slides/slide1.xml"))
    a = "{http://schemas.openxmlformats.org/drawingml/2006/main}"
    expected = [[["\n".join("".join(t.text or "" for t in p.iter(f"{a}t")) for p in cell.iter(f"{a}p"))
                  for cell in row.iter(f"{a}tc")] for row in table.iter(f"{a}tr")]
                for table in tree.iter(f"{a}tbl")]
    assert expected[0][1][2] == "inner 1,2 é\nsecond paragraph" and len(expected) == 2

    summary = velmora.summarize(path, 0)
    [outer_record] = [shape for shape in summary["shapes"] if shape["kind"] == "group"]
    inner_record, outer_frame = outer_record["children"]
    [inner_frame] = inner_record["children"]
    rows_of = lambda record: [table["rows"] for table in record["tables"]]  # noqa: E731
    assert rows_of(summary) == rows_of(outer_record) == expected
    assert rows_of(inner_record) == rows_of(inner_frame) == expected[:1]
    assert rows_of(outer_frame) == expected[1:]
    assert summary == json.loads(velmora_native.summarize_slide_at_index_json(str(path), 0))
    # Each record holds its own lists: changing one leaves the others as read.
    summary["tables"][0]["rows"][0][0] = "changed"
    assert rows_of(inner_frame) == expected[:1]


# --- types ---------------------------------------------------------------------------------------

def type_text(hint: Any) -> str:
    """A typing hint written as the engine describes member types: str, int, bool, Optional[...],
    List[...] or a record's name. A Literal of strings is a str."""
    origin, args = typing.get_origin(hint), typing.get_args(hint)
    if origin is typing.Literal and all(isinstance(arg, str) for arg in args):
        return "str"
    if origin is typing.Union and len(args) == 2 and type(None) in args:
        return f"Optional[{type_text(next(arg for arg in args if arg is not type(None)))}]"
    if origin is list:
        return f"List[{type_text(args[0])}]"
    return hint.__name__


def test_every_record_has_a_typed_dict_with_the_engines_members_and_types() -> None:
    described = _engine._record_types()
    assert len({record["name"] for record in described}) == len(described) >= 26
    for record in described:
        typed = getattr(results, record["name"])
        hints = typing.get_type_hints(typed)
        assert typed.__required_keys__ == frozenset(hints)  # every member always present
        assert [(name, type_text(hint)) for name, hint in hints.items()] == [
            (member["name"], member["type"]) for member in record["members"]], record["name"]


def check_type(value: Any, hint: Any, where: str) -> None:
    """`value` is of type `hint` (a TypedDict's hints, followed with a stack)."""
    pending = [(value, hint, where)]
    while pending:
        value, hint, where = pending.pop()
        origin, args = typing.get_origin(hint), typing.get_args(hint)
        if origin is typing.Union:
            if value is None:
                assert type(None) in args, where
                continue
            hint = next(arg for arg in args if arg is not type(None))
            origin, args = typing.get_origin(hint), typing.get_args(hint)
        if origin is typing.Literal:
            assert value in args, where
        elif origin is list:
            assert type(value) is list, where
            pending.extend((item, args[0], f"{where}[{i}]") for i, item in enumerate(value))
        elif typing.is_typeddict(hint):
            hints = typing.get_type_hints(hint)
            assert type(value) is dict and list(value) == list(hints), where
            pending.extend((value[key], sub, f"{where}.{key}") for key, sub in hints.items())
        else:
            assert type(value) is hint, f"{where}: {type(value).__name__} is not {hint.__name__}"


@pytest.mark.parametrize("deck", ["sample", "poi-Scheinecker-repacked-groups.pptx", "sc-009-table-charts-ole.pptx",
                                  "pd-speaker-notes-output.pptx", "poi-SimpleMacro.pptm"])
def test_results_have_the_types_the_typed_dicts_declare(deck: str, sample_deck: Path) -> None:
    path = sample_deck if deck == "sample" else CORPUS / deck
    summary = velmora.summarize(path)
    check_type(summary, results.PresentationSummary, "summary")
    check_type(velmora.summarize(path, 0), results.SlideSummary, "slide")
    check_type(velmora.inspect(path), results.PackageManifest, "manifest")
    for table in velmora.slide_tables(path, 0):
        check_type(table, results.TableSummary, "table")


def test_slide_text_that_is_not_utf8_reads_with_replacement_characters(tmp_path: Path, sample_deck: Path) -> None:
    slide = zipfile.ZipFile(sample_deck).read("ppt/slides/slide1.xml")
    broken = re.sub(rb"<a:t>[^<]+</a:t>", b"<a:t>caf\xe9 \xff</a:t>", slide, count=1)
    assert broken != slide
    deck = package_variant(sample_deck, tmp_path / "latin1.pptx", {"ppt/slides/slide1.xml": broken})
    slide_summary = velmora.summarize(deck, 0)
    assert slide_summary["shapes"][0]["paragraphs"][0].startswith("caf\ufffd \ufffd: ")
    assert slide_summary == json.loads(velmora_native.summarize_slide_at_index_json(str(deck), 0))


# --- nesting -------------------------------------------------------------------------------------

def deepest(shape: dict[str, Any]) -> tuple[int, str, str | None]:
    depth = 0
    while shape["children"]:
        shape, depth = shape["children"][-1], depth + 1
    return depth, shape["text"], shape["name"]


def test_groups_nested_to_the_limit_are_built_without_recursion(tmp_path: Path) -> None:
    deck = hostile_decks.nested_groups(tmp_path / "limit.pptx", 64)
    summary = velmora.summarize(deck)
    assert deepest(summary["slides"][0]["shapes"][-1]) == (64, "deepest", "Inner")
    assert summary == json.loads(velmora_native.summarize_presentation_json(str(deck)))
    assert list(key_orders(summary)) == list(key_orders(json.loads(
        velmora_native.summarize_presentation_json(str(deck)))))


def test_groups_nested_10000_deep_are_refused_about_the_slide(tmp_path: Path) -> None:
    deck = hostile_decks.nested_groups(tmp_path / "deep.pptx", 10_000)
    for call in (lambda: velmora.summarize(deck), lambda: velmora.summarize(deck, 0)):
        with pytest.raises(RuntimeError, match="nested more than 64 levels deep") as caught:
            call()
        assert caught.value.kind == "invalid_input"  # type: ignore[attr-defined]
        assert caught.value.part == "ppt/slides/slide1.xml"  # type: ignore[attr-defined]


# --- errors --------------------------------------------------------------------------------------

@pytest.mark.parametrize("slide, message", [
    (6, "invalid input: slide index 6 was not found"),
    (-1, "invalid input: slide index -1 is negative; slides count from 0"),
    ("ppt/slides/slide99.xml", "invalid input: slide part ppt/slides/slide99.xml was not found"),
    ("ppt/slideLayouts/slideLayout1.xml", "invalid input: slide part ppt/slideLayouts/slideLayout1.xml was not found"),
    ("/ppt/slides/slide1.xml", "invalid input: slide part /ppt/slides/slide1.xml was not found"),
])
@pytest.mark.parametrize("call", [velmora.summarize, velmora.slide_tables])
def test_a_slide_the_deck_does_not_have_is_refused(sample_deck: Path, call: Any, slide: Any, message: str) -> None:
    assert velmora.summarize(sample_deck)["slide_count"] == 6
    with pytest.raises(RuntimeError) as caught:
        call(sample_deck, slide)
    assert str(caught.value) == message
    assert caught.value.kind == "invalid_input"  # type: ignore[attr-defined]
    assert caught.value.part is None  # type: ignore[attr-defined]


@pytest.mark.parametrize("slide", [True, 1.0, None, [0], b"ppt/slides/slide1.xml"])
def test_a_slide_of_another_type_is_a_type_error(sample_deck: Path, slide: Any) -> None:
    with pytest.raises(TypeError, match="a slide is an int position or a str part name"):
        velmora.slide_tables(sample_deck, slide)
    if slide is not None:  # None asks summarize for every slide
        with pytest.raises(TypeError):
            velmora.summarize(sample_deck, slide)


def test_engine_refuses_a_slide_of_another_type_itself(sample_deck: Path) -> None:
    with pytest.raises(RuntimeError, match=r"a slide is a zero-based index \(int\) or a slide part name \(str\), "
                                           r"not 1\.5"):
        _engine.summarize_slide(str(sample_deck), 1.5)


def test_failures_name_the_file_and_accept_path_objects(tmp_path: Path, sample_deck: Path) -> None:
    missing = tmp_path / "absent.pptx"
    with pytest.raises(RuntimeError) as caught:
        velmora.summarize(missing)
    assert caught.value.kind == "io" and caught.value.path == str(missing)  # type: ignore[attr-defined]
    assert velmora.summarize(os.fspath(sample_deck)) == velmora.summarize(sample_deck)


# --- the command line ----------------------------------------------------------------------------

CLI_DECKS = ["poi-with_japanese-fragment-links.pptx", "sc-009-table-charts-ole.pptx", "pd-speaker-notes-output.pptx",
             "poi-Scheinecker-repacked-groups.pptx"]


@pytest.mark.parametrize("deck", ["sample", *CLI_DECKS])
def test_inspect_and_summarize_print_the_modules_text_byte_for_byte(deck: str, sample_deck: Path,
                                                                  capsysbinary: Any) -> None:
    path = str(sample_deck if deck == "sample" else CORPUS / deck)
    for argv, text in [(["inspect", path], velmora_native.inspect_package_json(path)),
                       (["summarize", path], velmora_native.summarize_presentation_json(path)),
                       (["summarize", "--slide", "0", path], velmora_native.summarize_slide_at_index_json(path, 0))]:
        assert main(argv) == 0
        assert capsysbinary.readouterr().out == (text + "\n").encode("utf-8")


def test_summarize_of_many_files_lists_the_records_and_the_failures(tmp_path: Path, sample_deck: Path,
                                                                    capsys: Any) -> None:
    missing = str(tmp_path / "absent.pptx")
    assert main(["summarize", "--slide", "0", "--no-progress", "-j", "2", str(sample_deck), missing]) == 1
    captured = capsys.readouterr()
    records = json.loads(captured.out)
    assert [record["ok"] for record in records] == [True, False]
    assert records[0]["result"] == json.loads(velmora_native.summarize_slide_at_index_json(str(sample_deck), 0))
    assert records[1]["error"].startswith("io error") and missing in captured.err


# --- static types --------------------------------------------------------------------------------

def test_the_engine_stub_has_every_function_with_its_text_signature() -> None:
    import ast
    import inspect

    tree = ast.parse((ROOT / "python" / "velmora" / "_engine.pyi").read_text(encoding="utf-8"))
    stubs = {node.name: [arg.arg for arg in node.args.args] for node in tree.body if isinstance(node, ast.FunctionDef)}
    functions = {name: list(inspect.signature(value).parameters) for name, value in vars(_engine).items()
                 if inspect.isbuiltin(value)}
    assert stubs == functions


GOOD = """\
from typing import List
import velmora
from velmora.results import PresentationSummary, ShapeSummary, SlideSummary, TableSummary

summary: PresentationSummary = velmora.summarize("deck.pptx")
slide: SlideSummary = velmora.summarize("deck.pptx", 0)
also: SlideSummary = velmora.summarize("deck.pptx", "ppt/slides/slide1.xml")
shape: ShapeSummary = summary["slides"][0]["shapes"][0]
children: List[ShapeSummary] = shape["children"]
size: int | None = shape["paragraph_run_font_size"][0][0]
tables: List[TableSummary] = velmora.slide_tables("deck.pptx", 1)
cells: List[List[str]] = tables[0]["rows"]
"""

BAD = [
    ('velmora.summarize("deck.pptx")["slides"][0]["nope"]', "typeddict-item"),
    ('velmora.summarize("deck.pptx", 0)["slides"]', "typeddict-item"),
    ('x: str = velmora.summarize("deck.pptx")["slide_count"]', "assignment"),
    ('velmora.slide_tables("deck.pptx", 1.5)', "arg-type"),
    ('y: int = velmora.summarize("deck.pptx", 0)["shapes"][0]["transform"]["x"]', "index"),
]


def mypy(tmp_path: Path, source: str) -> subprocess.CompletedProcess[str]:
    example = tmp_path / "example.py"
    example.write_text(source, encoding="utf-8")
    env = {**os.environ, "MYPYPATH": str(ROOT / "python")}
    command = [sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--show-error-codes",
               "--cache-dir", str(tmp_path / "cache"), str(example)]
    return subprocess.run(command, capture_output=True, text=True, env=env, cwd=tmp_path, timeout=300)


def test_a_type_checker_follows_the_records(tmp_path: Path) -> None:
    good = mypy(tmp_path, GOOD)
    assert good.returncode == 0, good.stdout + good.stderr
    bad = mypy(tmp_path, "import velmora\n" + "".join(line + "\n" for line, _ in BAD))
    found = {int(line): code for line, code in re.findall(r"example\.py:(\d+): error: .*\[([\w-]+)\]", bad.stdout)}
    assert found == {number: code for number, (_, code) in enumerate(BAD, start=2)}, bad.stdout
