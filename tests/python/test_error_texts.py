# test_error_texts - every failure reads exactly as documented; the file and the part it was about are on the
# exception (kind, path, part) and in its note, never in the text.
from __future__ import annotations

import re
import zipfile
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable

import pytest
import velmora_native

from helpers import CORPUS, MISSING_FILE, error_context, package_variant

DECK = CORPUS / "oo-new-en-US.pptx"  # one slide
DECK3 = CORPUS / "pyx-tbl-cell-merged.pptx"  # three slides: one may be deleted
BOOK = CORPUS / "cal-table-multiple.xlsx"
SLIDE = "ppt/slides/slide1.xml"
TYPES = "[Content_Types].xml"
PRESENTATION = "ppt/presentation.xml"
PRESENTATION_RELS = "ppt/_rels/presentation.xml.rels"
NOT_FOUND = "specified file not found in archive"
NOT_UTF8 = "stream did not contain valid UTF-8"
TEXT_BODY_END = "xml text decode error: unexpected end of XML while rewriting text body"
PNG = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                    "1f15c4890000000d49444154789c6360000002000154a24f5d0000000049454e44ae426082")


def original(name: str, deck: Path = DECK) -> bytes:
    with zipfile.ZipFile(deck) as deck:
        return deck.read(name)


def prefixed_types() -> bytes:
    """The deck's content types with the root written under a prefix: closed by </ct:Types>, never </Types>."""
    text = original(TYPES).decode()
    text = text.replace("<Types xmlns=", "<ct:Types xmlns:ct=").replace("</Types>", "</ct:Types>")
    return text.encode()


def slide_cut_inside_text_body(within_paragraph: bool) -> bytes:
    """The deck's first slide cut off inside the first text body: inside a paragraph, or right after the
    body's properties."""
    slide = original(SLIDE).decode()
    body = slide.index("<p:txBody>")
    stop = slide.index("<a:p>", body) + len("<a:p>") if within_paragraph else slide.index("<a:p>", body)
    return slide[:stop].encode()


@dataclass
class Case:
    """A call on a variant of DECK, saved as deck.pptx in a fresh folder, and the failure it must raise.
    `path` is the file the failure is about, relative to that folder, or None."""

    changes: dict[str, bytes | None]
    call: Callable[[Path], object]  # (folder) -> result
    text: str
    kind: str | None
    path: str | None
    part: str | None
    files: dict[str, bytes] = field(default_factory=dict)  # files made in the folder (deck.pptx replaces the deck)
    source: Path = DECK


OUTPUT = "out/out.pptx"


def edit(name: str, *args) -> Callable[[Path], object]:
    return lambda folder: getattr(velmora_native, name)(str(folder / "deck.pptx"), str(folder / OUTPUT), *args)


def image_edit(image: str) -> Callable[[Path], object]:
    return lambda folder: velmora_native.add_slide_image_json(str(folder / "deck.pptx"), str(folder / OUTPUT), 0,
                                                              str(folder / image), 0, 0, 10, 10)


def read(name: str, *args) -> Callable[[Path], object]:
    return lambda folder: getattr(velmora_native, name)(str(folder / "deck.pptx"), *args)


FAMILIES: dict[str, dict[str, Case]] = {
    "files": {
        "missing input": Case({}, lambda folder: velmora_native.inspect_package_json(str(folder / "gone.pptx")),
                              MISSING_FILE, "io", "gone.pptx", None),
        "not a ZIP": Case({}, read("inspect_package_json"),
                          "zip error: invalid Zip archive: Could not find central directory end", "zip", "deck.pptx",
                          None, files={"deck.pptx": b"not an archive"}),
        "missing image": Case({}, image_edit("absent.png"), MISSING_FILE, "io", "absent.png", None),
        "empty image": Case({}, image_edit("empty.png"), "invalid input: image file is empty", "invalid_input",
                            "empty.png", None, files={"empty.png": b""}),
        "output folder below a file": Case({}, lambda folder: velmora_native.add_slide_text_box_json(
            str(folder / "deck.pptx"), str(folder / "plain" / "x" / "out.pptx"), 0, 0, 0, 10, 10),
            "io error: Not a directory (os error 20)", "io", "plain/x", None, files={"plain": b"a file"}),
    },
    "required parts": {
        "blank slide, presentation": Case({PRESENTATION: None}, edit("add_blank_slide_json"),
                                          f"zip error: {NOT_FOUND}", "zip", "deck.pptx", PRESENTATION),
        "duplicate, presentation relationships": Case({PRESENTATION_RELS: None}, edit("duplicate_slide_json", SLIDE),
                                                      f"zip error: {NOT_FOUND}", "zip", "deck.pptx", PRESENTATION_RELS),
        "delete, content types": Case({TYPES: None}, edit("delete_slide_json", SLIDE),
                                      f"zip error: {NOT_FOUND}", "zip", "deck.pptx", TYPES, source=DECK3),
    },
    "UTF-8": {
        "summary, presentation": Case({PRESENTATION: b"<p:presentation>\xff</p:presentation>"},
                                      read("summarize_presentation_json"), f"io error: {NOT_UTF8}", "io", "deck.pptx",
                                      PRESENTATION),
        "duplicate, content types": Case({TYPES: original(TYPES) + b"<!-- \xff -->"}, edit("duplicate_slide_json", SLIDE),
                                         f"xml text decode error: {NOT_UTF8}", "xml_text_decode", "deck.pptx", TYPES),
        "delete, presentation relationships": Case(
            {PRESENTATION_RELS: original(PRESENTATION_RELS, DECK3) + b"<!-- \xff -->"}, edit("delete_slide_json", SLIDE),
            f"io error: {NOT_UTF8}", "io", "deck.pptx", PRESENTATION_RELS, source=DECK3),
    },
    "content types": {
        "blank slide, prefixed root": Case({TYPES: prefixed_types()}, edit("add_blank_slide_json"),
                                           "xml text decode error: expected closing marker </Types>",
                                           "xml_text_decode", "deck.pptx", TYPES),
        "image, prefixed root": Case({TYPES: prefixed_types()}, image_edit("image.png"),
                                     "invalid input: [Content_Types].xml is missing </Types>", "invalid_input",
                                     "deck.pptx", TYPES, files={"image.png": PNG}),
    },
    "text rewrite": {
        "shape text, input ends inside a paragraph": Case(
            {SLIDE: slide_cut_inside_text_body(True)}, edit("set_slide_shape_text_at_index_json", 0, 0, "new"),
            TEXT_BODY_END, "xml_text_decode", "deck.pptx", SLIDE),
        "shape text, input ends after the body properties": Case(
            {SLIDE: slide_cut_inside_text_body(False)}, edit("set_slide_shape_text_at_index_json", 0, 0, "new"),
            TEXT_BODY_END, "xml_text_decode", "deck.pptx", SLIDE),
        "replace text, mismatched end tag": Case(
            {SLIDE: b"<p:sld><a:t>cat</a:r></p:sld>"}, edit("replace_slide_text_json", "cat", "dog"),
            "xml error: mismatched end tag: expected </a:t>, found </a:r> at offset 15", "xml", "deck.pptx", SLIDE),
    },
    "slides": {
        "text box, no shape tree end": Case({SLIDE: b"<p:sld><p:cSld><p:spTree></p:cSld></p:sld>"},
                                            edit("add_slide_text_box_json", 0, 0, 0, 10, 10),
                                            "invalid input: slide XML is missing </p:spTree>", "invalid_input",
                                            "deck.pptx", SLIDE),
        "table, no shape tree end": Case({SLIDE: b"<p:sld><p:cSld><p:spTree></p:cSld></p:sld>"},
                                         edit("add_slide_table_json", 0, 2, 2, 0, 0, 10, 10),
                                         "invalid input: slide XML is missing </p:spTree>", "invalid_input",
                                         "deck.pptx", SLIDE),
        "slide index": Case({}, edit("add_slide_text_box_json", 9, 0, 0, 10, 10),
                            "invalid input: slide index 9 was not found", "invalid_input", None, None),
        "delete target": Case({}, edit("delete_slide_json", "ppt/slides/slide9.xml"),
                              "invalid input: target slide part ppt/slides/slide9.xml was not found in the presentation",
                              "invalid_input", None, None),
        "layout index": Case({}, edit("add_blank_slide_with_layout_json", 99),
                             "xml text decode error: slide layout index 99 was not found", "xml_text_decode", None,
                             None),
        "batch, two reorders": Case({}, edit("apply_edit_batch_json", '[{"type": "reorder_slides", "slide_indices": [0]},'
                                                                      '{"type": "reorder_slides", "slide_indices": [0]}]'),
                                    "invalid input: edit batch contains more than one slide reorder", "invalid_input",
                                    None, None),
        "batch, not JSON": Case({}, edit("apply_edit_batch_json", "[1"),
                                "parse error at line 1, column 3: syntax error while parsing array - unexpected end of "
                                "input; expected ']'", None, None, None),
    },
}
CASES = {f"{family}: {name}": case for family, cases in FAMILIES.items() for name, case in cases.items()}


def expected_note(path: str | None, part: str | None) -> list[str] | None:
    if path is not None and part is not None:
        return [f"while processing {part} of {path}"]
    if path is not None:
        return [f"while processing {path}"]
    if part is not None:
        return [f"while processing part {part}"]
    return None


@pytest.mark.parametrize("case", CASES.values(), ids=CASES.keys())
def test_failure_text_and_context(tmp_path, case):
    package_variant(case.source, tmp_path / "deck.pptx", case.changes)
    for name, content in case.files.items():
        (tmp_path / name).write_bytes(content)
    with pytest.raises(RuntimeError) as caught:
        case.call(tmp_path)
    path = None if case.path is None else str(tmp_path / case.path)
    assert error_context(caught.value) == (case.text, case.kind, path, case.part)
    assert getattr(caught.value, "__notes__", None) == expected_note(path, case.part)
    assert not (tmp_path / OUTPUT).exists()


def first_sheet(book: Path) -> tuple[str, str]:
    """(name, part) of the workbook's first sheet, read with zipfile and regular expressions."""
    with zipfile.ZipFile(book) as archive:
        workbook = archive.read("xl/workbook.xml").decode()
        rels = archive.read("xl/_rels/workbook.xml.rels").decode()
    sheet = re.search(r'<sheet [^>]*name="([^"]+)"[^>]*r:id="([^"]+)"', workbook)
    target = re.search(rf'<Relationship [^>]*Id="{sheet.group(2)}"[^>]*Target="([^"]+)"', rels) or \
        re.search(rf'<Relationship [^>]*Target="([^"]+)"[^>]*Id="{sheet.group(2)}"', rels)
    return sheet.group(1), "xl/" + target.group(1).removeprefix("/xl/")


def book_variant(tmp_path: Path, changes: dict[str, bytes | None]) -> bytes:
    return package_variant(BOOK, tmp_path / "book.xlsx", changes).read_bytes()


def test_workbook_failures(tmp_path):
    name, sheet = first_sheet(BOOK)
    cells = '[["A1", "n", "1"]]'
    table = {
        "unknown sheet": (BOOK.read_bytes(), "Nope", cells, ("invalid input: sheet Nope was not found",
                                                             "invalid_input", None, None)),
        "malformed workbook": (book_variant(tmp_path, {"xl/workbook.xml": b"<workbook><sheets></workbook>"}), name,
                               cells, ("xml error: mismatched end tag: expected </sheets>, found </workbook> at "
                                       "offset 18", "xml", None, "xl/workbook.xml")),
        "unknown kind": (BOOK.read_bytes(), name, '[["A1", "x", "1"]]',
                         ("unsupported workbook cell kind: x", None, None, None)),
        "sheet part missing": (book_variant(tmp_path, {sheet: None}), name, cells,
                               (f"invalid input: sheet part {sheet} is missing", "invalid_input", None, None)),
        "malformed sheet": (book_variant(tmp_path, {sheet: b"<worksheet><sheetData></worksheet>"}), name, cells,
                            ("xml error: mismatched end tag: expected </sheetData>, found </worksheet> at offset 22",
                             "xml", None, sheet)),
    }
    for case, (book, sheet_name, updates, expected) in table.items():
        with pytest.raises(RuntimeError) as caught:
            velmora_native.update_workbook_cells(book, sheet_name, updates)
        assert error_context(caught.value) == expected, case
        assert getattr(caught.value, "__notes__", None) == expected_note(None, expected[3]), case


def test_notes_are_printed_under_the_message(tmp_path):
    """The note reaches the traceback a user reads (PEP 678, Python 3.11 and later)."""
    import traceback

    deck = package_variant(DECK, tmp_path / "deck.pptx", {PRESENTATION: None})
    try:
        velmora_native.add_blank_slide_json(str(deck), str(tmp_path / "out.pptx"))
    except RuntimeError as error:
        printed = "".join(traceback.format_exception(error))
    assert printed.endswith(f"RuntimeError: zip error: {NOT_FOUND}\nwhile processing {PRESENTATION} of {deck}\n")
