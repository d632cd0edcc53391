# test_table_cells - replacing the text of one table cell in a package, read back by lxml and python-pptx.
from __future__ import annotations

import json
import zipfile
from pathlib import Path

import pytest
import velmora_native
from lxml import etree
from pptx import Presentation
from pptx.util import Emu

from helpers import sha256_file
from shape_package_checks import CORPUS, schema_errors, slide_of, summary_text

A = "{http://schemas.openxmlformats.org/drawingml/2006/main}"


def replace(deck: Path, output: Path, slide: int, table: int, row: int, col: int, text: str) -> dict:
    return json.loads(velmora_native.replace_table_cell_text_json(str(deck), str(output), slide, table, row, col, text))


def cell_texts(path: Path, part: str) -> list[list[list[str]]]:
    """Per table (tbl elements in document order), per row, per cell: the cell's text elements joined."""
    with zipfile.ZipFile(path) as archive:
        root = etree.fromstring(archive.read(part))
    return [
        [["".join(t.text or "" for t in tc.iter(f"{A}t")) for tc in tr.findall(f"{A}tc")] for tr in tbl.findall(f"{A}tr")]
        for tbl in root.iter(f"{A}tbl")
    ]


def contents(path: Path) -> list[tuple[str, bytes]]:
    with zipfile.ZipFile(path) as archive:
        return [(info.filename, archive.read(info)) for info in archive.infolist()]


def assert_only_cell_changed(deck: Path, output: Path, part: str, address: tuple[int, int, int], text: str):
    """Every entry but `part` holds the same bytes in the same order; in `part` only the cell's text differs."""
    before, after = contents(deck), contents(output)
    assert [name for name, _ in before] == [name for name, _ in after]
    assert [entry for entry in before if entry[0] != part] == [entry for entry in after if entry[0] != part]
    expected = cell_texts(deck, part)
    table, row, col = address
    expected[table][row][col] = text
    assert cell_texts(output, part) == expected


@pytest.fixture
def table_deck(tmp_path: Path) -> Path:
    """The first slide of a real deck with a 3x3 table added by the module."""
    deck = tmp_path / "table.pptx"
    texts = [[r, c, f"r{r}c{c}"] for r in range(3) for c in range(3)]
    velmora_native.add_slide_table_with_cell_texts_json(str(CORPUS / "oo-new-en-US.pptx"), str(deck), 0, 3, 3,
                                                        0, 0, 3000000, 900000, json.dumps(texts))
    return deck


def test_replaces_one_cell_and_reports_it(table_deck, tmp_path):
    output = tmp_path / "out" / "edited.pptx"
    result = velmora_native.replace_table_cell_text_json(str(table_deck), str(output), 0, 0, 1, 2, "new <&> text")
    with zipfile.ZipFile(table_deck) as archive:
        entries = len(archive.infolist())
    assert result == summary_text(path=str(output), slide_index=0, table_index=0, row_index=1, col_index=2,
                                  replacements=1, part_count=entries, has_vba=False)
    table = next(shape for shape in slide_of(output, 0).shapes if shape.has_table).table
    assert [[cell.text for cell in row.cells] for row in table.rows] == [
        ["r0c0", "r0c1", "r0c2"], ["r1c0", "r1c1", "new <&> text"], ["r2c0", "r2c1", "r2c2"]]
    assert_only_cell_changed(table_deck, output, "ppt/slides/slide1.xml", (0, 1, 2), "new <&> text")
    assert schema_errors(output, "ppt/slides/slide1.xml") == schema_errors(table_deck, "ppt/slides/slide1.xml")


def test_line_break_reads_back_as_a_break(table_deck, tmp_path):
    output = tmp_path / "edited.pptx"
    assert replace(table_deck, output, 0, 0, 0, 0, "first\vsecond")["replacements"] == 1
    cell = next(shape for shape in slide_of(output, 0).shapes if shape.has_table).table.cell(0, 0)
    assert cell.text == "first\vsecond"
    assert schema_errors(output, "ppt/slides/slide1.xml") == ""


@pytest.mark.parametrize(
    ("slide", "table", "row", "col"),
    [(1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 3, 0), (0, 0, 0, 3), (2**64 - 1, 0, 0, 0)],
    ids=["slide past the last", "table past the last", "row past the last", "column past the last", "largest index"],
)
def test_missing_target_copies_the_package(table_deck, tmp_path, slide, table, row, col):
    output = tmp_path / "copy.pptx"
    result = replace(table_deck, output, slide, table, row, col, "x")
    assert result["replacements"] == 0
    assert (result["slide_index"], result["table_index"], result["row_index"], result["col_index"]) == (
        slide, table, row, col)
    assert contents(output) == contents(table_deck)


def test_merged_cells_are_addressed_by_grid_position(tmp_path):
    # A table made and merged by python-pptx: row 0 holds a cell spanning columns 0-1.
    deck = tmp_path / "merged.pptx"
    presentation = Presentation()
    slide = presentation.slides.add_slide(presentation.slide_layouts[6])
    table = slide.shapes.add_table(2, 3, Emu(0), Emu(0), Emu(3000000), Emu(600000)).table
    for r in range(2):
        for c in range(3):
            table.cell(r, c).text = f"{r}{c}"
    table.cell(0, 0).merge(table.cell(0, 1))
    presentation.save(deck)

    output = tmp_path / "edited.pptx"
    assert replace(deck, output, 0, 0, 0, 2, "after the span")["replacements"] == 1
    edited = next(shape for shape in slide_of(output, 0).shapes if shape.has_table).table
    assert edited.cell(0, 2).text == "after the span"
    assert edited.cell(0, 0).is_merge_origin and edited.cell(0, 0).span_width == 2
    # python-pptx moved the covered cell's text into the origin: no text element is left to receive text.
    assert replace(deck, output, 0, 0, 0, 1, "covered")["replacements"] == 0
    assert contents(output) == contents(deck)


@pytest.mark.parametrize(
    ("deck", "slide", "part", "address", "replacements"),
    [
        ("pa-NestedTables-merged.pptx", 0, "ppt/slides/slide1.xml", (1, 2, 3), 1),
        ("pa-NestedTables-merged.pptx", 3, "ppt/slides/slide4.xml", (0, 1, 2), 1),
        ("pa-NestedTables-merged.pptx", 3, "ppt/slides/slide4.xml", (0, 1, 0), 0),  # covered, no run
        ("poi-table_test-repacked.pptx", 0, "ppt/slides/slide1.xml", (0, 5, 2), 0),  # end-of-paragraph only
    ],
)
def test_corpus_tables(deck, slide, part, address, replacements, tmp_path):
    source = CORPUS / deck
    output = tmp_path / "edited.pptx"
    before = sha256_file(source)
    result = replace(source, output, slide, *address, "Velmora")
    assert result["replacements"] == replacements
    if replacements:
        assert_only_cell_changed(source, output, part, address, "Velmora")
    else:
        assert contents(output) == contents(source)
    assert schema_errors(output, part) == schema_errors(source, part)
    assert sha256_file(source) == before
    Presentation(str(output))  # python-pptx opens the result


def test_malformed_slide_fails_without_output(table_deck, tmp_path):
    broken = tmp_path / "broken.pptx"
    with zipfile.ZipFile(table_deck) as source, zipfile.ZipFile(broken, "w", zipfile.ZIP_DEFLATED) as target:
        for info in source.infolist():
            data = source.read(info)
            if info.filename == "ppt/slides/slide1.xml":
                data = data.replace(b"</a:tbl>", b"</a:tr>", 1)
            target.writestr(info, data)
    before = sha256_file(broken)
    output = tmp_path / "out" / "edited.pptx"
    with pytest.raises(RuntimeError) as caught:
        replace(broken, output, 0, 0, 0, 0, "x")
    assert str(caught.value).startswith("xml error: ")
    assert list((tmp_path / "out").iterdir()) == []
    assert sha256_file(broken) == before


def test_text_xml_cannot_carry_is_refused_before_any_file(table_deck, tmp_path):
    with pytest.raises(RuntimeError) as caught:
        replace(table_deck, tmp_path / "out" / "edited.pptx", 0, 0, 0, 0, "bad\x00")
    assert str(caught.value) == "invalid input: replacement holds U+0000, a character XML cannot carry"
    assert not (tmp_path / "out").exists()
