# test_adversarial_text - every function that writes caller text, given hostile text: each changed part stays
# well-formed XML and the text read back by an independent reader (lxml, openpyxl) is the text asked for.
from __future__ import annotations

import csv
import io
import json
import shutil
import subprocess
import zipfile
from pathlib import Path

import openpyxl
import pytest
import velmora_native
from lxml import etree

from helpers import soffice
from shape_package_checks import CORPUS

A = "http://schemas.openxmlformats.org/drawingml/2006/main"
P = "http://schemas.openxmlformats.org/presentationml/2006/main"
NS = {"a": A, "p": P}
SLIDE = "ppt/slides/slide1.xml"
SEARCH = "zebra"  # in the fixture slide only, inside text that reads `]]zebra>`

# Text every writer must carry. U+000B (line break) and U+000A (new paragraph in the shape builders) mean
# something in DrawingML text and are given to the DrawingML writers only; attribute values refuse U+000B.
TEXTS = {
    "cdata-close": "]]>",
    "cdata-close-parts": "]]",
    "cr": "a\rb\r",
    "crlf": "a\r\nb",
    "tabs": "\ta\tb\t",
    "line-feed": "a\nb",
    "replacement-char": "\ufffd",
    "combining": "e\u0301 a\u0308 \u0915\u094d\u0937",
    "astral": "\U0001F600 \U0001D11E \U00020000",
    "entities-literally": "&amp; &lt; &#13; &#x41; &unknown;",
    "quotes-and-markup": "it's \"q\" <b>x</b> a>b",
    "blanks-at-the-ends": "  both ends \u00a0",
    "empty": "",
    "one-megabyte": ("]]>\r\n&\t\U0001F600\"'<" * 70000)[: 1 << 20],
}
DRAWINGML_TEXTS = {**TEXTS, "breaks": "one\vtwo\nthree\n", "break-only": "\v"}

# The fixture slide: shape numbering of the text edits (every p:sp in document order) in the comments.
FIXTURE_SHAPES = (
    # sp 0: the replace target; `]]zebra>` and the quotes read raw, a raw CR LF, and a search text between
    # references
    '<p:sp><p:nvSpPr><p:cNvPr id="2" name="Replace"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>'
    '<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US" b="1"/><a:t>]]zebra></a:t></a:r>'
    "<a:r><a:t>it's a \"zebra\" > dog\r\n</a:t></a:r><a:r><a:t>&lt;zebra&amp;</a:t></a:r></a:p></p:txBody></p:sp>"
    # sp 1: paragraph and run targets (runs 3, 4, 5 of the slide)
    '<p:sp><p:nvSpPr><p:cNvPr id="3" name="Runs"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>'
    '<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>zero</a:t></a:r></a:p>'
    '<a:p><a:pPr algn="l"/><a:r><a:rPr lang="en-US" i="1"><a:latin typeface="Arial"/></a:rPr><a:t>one</a:t></a:r>'
    "<a:r><a:t>two</a:t></a:r></a:p></p:txBody></p:sp>"
    # sp 2: the whole-text target
    '<p:sp><p:nvSpPr><p:cNvPr id="4" name="Whole"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>'
    '<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>first</a:t></a:r></a:p>'
    "<a:p><a:r><a:t>second</a:t></a:r></a:p></p:txBody></p:sp>"
    # group 0 holding sp 3, a nested group (child 1) holding sp 4 and a deeper group (child 1) holding sp 5
    '<p:grpSp><p:nvGrpSpPr><p:cNvPr id="5" name="Outer"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
    '<p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="10" cy="10"/><a:chOff x="0" y="0"/><a:chExt cx="10" cy="10"/>'
    "</a:xfrm></p:grpSpPr>"
    '<p:sp><p:nvSpPr><p:cNvPr id="6" name="Child"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>'
    '<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US"/><a:t>child</a:t></a:r></a:p></p:txBody></p:sp>'
    '<p:grpSp><p:nvGrpSpPr><p:cNvPr id="7" name="Nested"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr></p:grpSpPr>'
    '<p:sp><p:nvSpPr><p:cNvPr id="8" name="NestedChild"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>'
    '<p:txBody><a:bodyPr/><a:p><a:r><a:t>n</a:t></a:r></a:p></p:txBody></p:sp>'
    '<p:grpSp><p:nvGrpSpPr><p:cNvPr id="9" name="Deeper"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr></p:grpSpPr>'
    '<p:sp><p:nvSpPr><p:cNvPr id="10" name="DeeperChild"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>'
    '<p:txBody><a:bodyPr/><a:p><a:r><a:t>d</a:t></a:r></a:p></p:txBody></p:sp>'
    "</p:grpSp></p:grpSp></p:grpSp>"
    # table 0, two by two
    '<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="11" name="Table"/><p:cNvGraphicFramePr/><p:nvPr/>'
    '</p:nvGraphicFramePr><p:xfrm><a:off x="0" y="0"/><a:ext cx="200" cy="200"/></p:xfrm><a:graphic>'
    '<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table"><a:tbl><a:tblPr/><a:tblGrid>'
    '<a:gridCol w="100"/><a:gridCol w="100"/></a:tblGrid>'
    + "".join('<a:tr h="100">' + "".join(f'<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US"/>'
                                         f"<a:t>c{row}{col}</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc>"
                                         for col in range(2)) + "</a:tr>" for row in range(2))
    + "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>"
)
FIXTURE_SLIDE = (
    f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<p:sld xmlns:a="{A}" xmlns:p="{P}" '
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><p:cSld><p:spTree>'
    '<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>'
    + FIXTURE_SHAPES + "</p:spTree></p:cSld></p:sld>"
)


@pytest.fixture(scope="module")
def deck(tmp_path_factory) -> Path:
    """A real deck whose first slide is the fixture slide; every other entry copied as it was."""
    source = CORPUS / "mkd-test-chart-table.pptx"
    path = tmp_path_factory.mktemp("adversarial") / "fixture.pptx"
    with zipfile.ZipFile(source) as old, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as new:
        for info in old.infolist():
            new.writestr(info, FIXTURE_SLIDE.encode() if info.filename == SLIDE else old.read(info))
    return path


@pytest.fixture(scope="module")
def media(tmp_path_factory) -> dict[str, Path]:
    folder = tmp_path_factory.mktemp("media")
    files = {"movie": folder / "clip.mp4", "poster": folder / "poster.png", "object": folder / "book.bin"}
    files["movie"].write_bytes(b"\x00\x00\x00\x18ftypmp42" + bytes(64))
    files["poster"].write_bytes(small_png())
    files["object"].write_bytes(b"an embedded object" * 16)
    return files


def small_png() -> bytes:
    import struct
    import zlib

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"\x00\x10\x20\x30")) + chunk(b"IEND", b""))


# ---- reading back, independently of the module ------------------------------------------------------------

def paragraph_text(paragraph) -> str:
    """A paragraph's text as DrawingML means it: runs' and fields' text, a line break as U+000B."""
    pieces = []
    for child in paragraph:
        name = etree.QName(child).localname
        if name in ("r", "fld"):
            pieces.extend(t.text or "" for t in child.findall("a:t", NS))
        elif name == "br":
            pieces.append("\v")
    return "".join(pieces)


def body_text(holder) -> str:
    """The text of a shape or cell: its paragraphs joined with line feeds."""
    body = holder.find("p:txBody", NS)
    body = holder.find("a:txBody", NS) if body is None else body
    return "\n".join(paragraph_text(p) for p in body.findall("a:p", NS))


def parsed(package: Path, part: str = SLIDE):
    with zipfile.ZipFile(package) as archive:
        return etree.fromstring(archive.read(part))


def changed_parts_are_well_formed(before: Path, after: Path) -> list[str]:
    """Parses every XML entry of `after` that differs from `before` (new ones included) with lxml, which
    refuses malformed XML; returns the names parsed."""
    with zipfile.ZipFile(before) as old, zipfile.ZipFile(after) as new:
        old_entries = {i.filename: old.read(i) for i in old.infolist()}
        checked = []
        for info in new.infolist():
            data = new.read(info)
            if info.filename.endswith((".xml", ".rels")) and old_entries.get(info.filename) != data:
                etree.fromstring(data)  # raises XMLSyntaxError on malformed output
                checked.append(info.filename)
    return checked


def sps(slide) -> list:
    return slide.findall(".//p:sp", NS)


def shape_with_id(slide, shape_id: int):
    """The p:sp holding the new shape's text; for a shape placed in a new group, the shape inside."""
    [props] = slide.xpath(f".//p:cNvPr[@id='{shape_id}']", namespaces=NS)
    shape = props.getparent().getparent()
    return shape if etree.QName(shape).localname == "sp" else shape.find(".//p:sp", NS)


def table_cell(slide, table: int, row: int, col: int):
    return slide.findall(".//a:tbl", NS)[table].findall("a:tr", NS)[row].findall("a:tc", NS)[col]


# ---- the writers -------------------------------------------------------------------------------------------

FREEFORM = json.dumps([{"type": "move_to", "x": 0, "y": 0}, {"type": "line_to", "x": 10, "y": 10}, {"type": "close"}])
GROUP_TARGETS = {"group": [0], "nested-group": [0, 1], "deeper-group": [0, 1, 1], "new-group": [0]}
GROUP_FUNCTIONS = {"group": "add_slide_group_{}_json", "nested-group": "add_slide_nested_group_{}_json",
                   "deeper-group": "add_slide_deeper_nested_group_{}_json",
                   "new-group": "add_slide_nested_group_{}_in_new_group_with_text_json"}


def added_shape(function: str, *before_text, after_text=()):
    """A writer that adds a shape to slide 0 and reads back the text of the shape it reports."""
    def write(deck, output, text, media):
        result = json.loads(getattr(velmora_native, function)(str(deck), str(output), 0, *before_text, text,
                                                              *after_text))
        return body_text(shape_with_id(parsed(output), result["shape_id"]))
    return write


def shape_adders() -> dict:
    writers = {
        "text-box": added_shape("add_slide_text_box_with_text_json", 1, 2, 3, 4),
        "auto-shape": added_shape("add_slide_auto_shape_with_text_json", "rect", 1, 2, 3, 4),
        "auto-shape-options": added_shape("add_slide_auto_shape_with_options_json", "rect", 1, 2, 3, 4,
                                          after_text=('[["adj", 1]]',)),
        "freeform": added_shape("add_slide_freeform_shape_with_text_json", 1, 2, 3, 4, 10, 10, FREEFORM),
    }
    for target, indices in GROUP_TARGETS.items():
        def function(kind, target=target):
            name = GROUP_FUNCTIONS[target].format(kind)
            return name if target == "new-group" else name.replace("_json", "_with_text_json")
        writers[f"{target}-text-box"] = added_shape(function("text_box"), *indices, 1, 2, 3, 4)
        writers[f"{target}-auto-shape"] = added_shape(function("auto_shape"), *indices, "rect", 1, 2, 3, 4)
        writers[f"{target}-freeform"] = added_shape(function("freeform_shape"), *indices, 1, 2, 3, 4, 10, 10,
                                                    FREEFORM)
    return writers


def edited(call, read):
    """A writer that edits the fixture slide with `call(deck, output, text)` and reads back with `read(slide)`."""
    def write(deck, output, text, media):
        call(deck, output, text)
        return read(parsed(output))
    return write


def batch(*edits):
    """Calls apply_edit_batch_json with the edits, the text put where each has None."""
    def call(deck, output, text):
        filled = [{k: (text if v is None else [text] if v == [None] else v) for k, v in e.items()} for e in edits]
        velmora_native.apply_edit_batch_json(str(deck), str(output), json.dumps(filled))
    return call


def native(function, *args):
    """Calls a module function on slide 0 of the deck with the text as its last argument."""
    def call(deck, output, text):
        getattr(velmora_native, function)(str(deck), str(output), *args, text)
    return call


def second_paragraph(slide):
    return paragraph_text(sps(slide)[1].findall(".//a:p", NS)[1])


def with_replaced(text: str) -> str:
    return f"]]{text}>it's a \"{text}\" > dog\n<{text}&"


# Writers of DrawingML text: (write, expected text read back for the text asked for).
DRAWINGML_WRITERS = {
    **{name: (write, lambda text: text) for name, write in shape_adders().items()},
    "set-shape-text": (edited(native("set_slide_shape_text_at_index_json", 0, 2), lambda s: body_text(sps(s)[2])),
                       lambda text: text),
    "set-paragraph-text": (edited(native("set_slide_shape_paragraph_text_at_index_json", 0, 1, 1), second_paragraph),
                           lambda text: text),
    "replace-run-text": (edited(native("replace_slide_text_run_at_index_json", 0, 4), second_paragraph),
                         lambda text: text + "two"),
    # The search text sits between "]]" and ">" as read, so an empty replacement builds "]]>" from both.
    "replace-text": (edited(lambda d, o, t: velmora_native.replace_slide_text_json(str(d), str(o), SEARCH, t),
                            lambda s: paragraph_text(sps(s)[0].find(".//a:p", NS))), with_replaced),
    "replace-text-at-index": (edited(native("replace_slide_text_at_index_json", 0, SEARCH),
                                     lambda s: paragraph_text(sps(s)[0].find(".//a:p", NS))), with_replaced),
    "table-cell": (edited(native("replace_table_cell_text_json", 0, 0, 0, 1), lambda s: body_text(table_cell(s, 0, 0, 1))),
                   lambda text: text),
    "new-table-cell-texts": (
        lambda deck, output, text, media: body_text(table_cell(parsed(output), -1, 1, 0)) if velmora_native.
        add_slide_table_with_cell_texts_json(str(deck), str(output), 0, 2, 2, 1, 2, 3, 4,
                                             json.dumps([[1, 0, text], [0, 0, "other"]])) else None,
        lambda text: text),
    "batch-set-shape-text": (edited(batch({"type": "set_shape_text", "slide_index": 0, "shape_index": 2,
                                           "replacement": None}), lambda s: body_text(sps(s)[2])), lambda text: text),
    "batch-set-paragraph-text": (edited(batch({"type": "set_paragraph_text", "slide_index": 0, "shape_index": 1,
                                               "paragraph_index": 1, "replacement": None}), second_paragraph),
                                 lambda text: text),
    "batch-replace-text-run": (edited(batch({"type": "replace_text_run", "slide_index": 0, "run_index": 4,
                                             "replacement": None}), second_paragraph), lambda text: text + "two"),
    "batch-append-paragraph-text": (edited(batch({"type": "append_paragraph_text", "slide_index": 0, "shape_index": 2,
                                                  "text": None}),
                                           lambda s: paragraph_text(sps(s)[2].findall(".//a:p", NS)[-1])),
                                    lambda text: text),
    "batch-append-text-run": (edited(batch({"type": "append_text_run", "slide_index": 0, "shape_index": 1,
                                            "paragraph_index": 0, "text": None}),
                                     lambda s: paragraph_text(sps(s)[1].find(".//a:p", NS))),
                              lambda text: "zero" + text),
    "batch-group-child-text": (edited(batch({"type": "set_group_shape_child_text", "slide_index": 0, "group_index": 0,
                                             "child_index": 0, "replacement": None}), lambda s: body_text(sps(s)[3])),
                               lambda text: text),
    "batch-group-child-paragraph-text": (
        edited(batch({"type": "set_group_shape_child_paragraph_text", "slide_index": 0, "group_index": 1,
                      "child_index": 0, "paragraph_index": 0, "replacement": None}), lambda s: body_text(sps(s)[4])),
        lambda text: text),
    "batch-group-child-run-text": (
        edited(batch({"type": "set_group_shape_child_run_text", "slide_index": 0, "group_index": 2, "child_index": 0,
                      "paragraph_index": 0, "run_index": 0, "replacement": None}), lambda s: body_text(sps(s)[5])),
        lambda text: text),
    "batch-table-cell": (edited(batch({"type": "replace_table_cell_text", "slide_index": 0, "table_index": 0,
                                       "row_index": 1, "col_index": 1, "replacement": None}),
                                lambda s: body_text(table_cell(s, 0, 1, 1))), lambda text: text),
    "batch-table-merge": (edited(batch({"type": "set_table_cell_merge", "slide_index": 0, "table_index": 0,
                                        "row_min": 0, "row_max": 1, "col_min": 0, "col_max": 0, "kind": "merge",
                                        "paragraphs": [None]}), lambda s: body_text(table_cell(s, 0, 0, 0))),
                          lambda text: text),
}


def attribute_of(path: str, attribute: str, part: str = SLIDE):
    def read(output):
        [value] = parsed(output, part).xpath(f"{path}/@{attribute}", namespaces=NS)
        return value
    return read


def attribute_writer(call, read):
    def write(deck, output, text, media):
        call(deck, output, text, media)
        return read(output)
    return write


CONTENT_TYPES = "{http://schemas.openxmlformats.org/package/2006/content-types}"

UNCHANGED_FONT = {"set_bold": False, "set_italic": False, "set_underline": False, "set_size": False}

# Writers of attribute values; the value read back is the text asked for.
ATTRIBUTE_WRITERS = {
    "guide-name": attribute_writer(
        lambda d, o, t, m: velmora_native.add_slide_auto_shape_with_options_json(
            str(d), str(o), 0, "rect", 1, 2, 3, 4, None, json.dumps([[t, 5]])),
        attribute_of("//a:gd[@fmla='val 5']", "name")),
    "ole-prog-id": attribute_writer(
        lambda d, o, t, m: velmora_native.add_slide_ole_object_json(str(d), str(o), 0, str(m["object"]), t,
                                                                    1, 2, 3, 4, None, 5, 6),
        attribute_of("//p:oleObj", "progId")),
    "group-ole-prog-id": attribute_writer(
        lambda d, o, t, m: velmora_native.add_slide_deeper_nested_group_ole_object_json(
            str(d), str(o), 0, 0, 1, 1, str(m["object"]), t, 1, 2, 3, 4, None, 5, 6),
        attribute_of("//p:oleObj", "progId")),
    "batch-run-font-name": attribute_writer(
        lambda d, o, t, m: batch({"type": "set_text_run_font_name", "slide_index": 0, "run_index": 2,
                                  "name": None})(d, o, t),
        attribute_of("(//a:r)[3]/a:rPr/a:latin", "typeface")),
    "batch-run-formatting-name": attribute_writer(
        lambda d, o, t, m: batch({"type": "set_text_run_formatting", "slide_index": 0, "run_index": 3,
                                  **UNCHANGED_FONT, "set_name": True, "name": None})(d, o, t),
        attribute_of("(//a:r)[4]/a:rPr/a:latin", "typeface")),
    "batch-paragraph-font-name": attribute_writer(
        lambda d, o, t, m: batch({"type": "set_paragraph_font_properties", "slide_index": 0, "shape_index": 1,
                                  "paragraph_index": 1, **UNCHANGED_FONT, "set_name": True, "name": None})(d, o, t),
        attribute_of("(//p:sp)[2]//a:p[2]/a:pPr/a:defRPr/a:latin", "typeface")),
}
# Texts an attribute writer cannot take: the empty text means "absent" (or is refused) there.
ATTRIBUTE_TEXTS = {name: text for name, text in TEXTS.items() if text}


def assert_same_text(read_back: str, expected: str) -> None:
    """Equality, reported by the first difference (a diff of megabyte texts would swamp the report)."""
    if read_back == expected:
        return
    at = next((i for i, (a, b) in enumerate(zip(read_back, expected)) if a != b), min(len(read_back), len(expected)))
    raise AssertionError(f"read back {len(read_back)} characters for {len(expected)}; first difference at {at}: "
                         f"{read_back[max(0, at - 10):at + 10]!r} for {expected[max(0, at - 10):at + 10]!r}")


def check(deck: Path, write, text: str, expected: str, tmp_path: Path, media) -> None:
    output = tmp_path / "out.pptx"
    read_back = write(deck, output, text, media)
    assert changed_parts_are_well_formed(deck, output)
    assert_same_text(read_back, expected)


@pytest.mark.parametrize("text", DRAWINGML_TEXTS.values(), ids=DRAWINGML_TEXTS.keys())
@pytest.mark.parametrize("writer", DRAWINGML_WRITERS.values(), ids=DRAWINGML_WRITERS.keys())
def test_drawingml_text_reads_back_as_asked(deck, media, writer, text, tmp_path):
    write, expected = writer
    check(deck, write, text, expected(text), tmp_path, media)


@pytest.mark.parametrize("text", ATTRIBUTE_TEXTS.values(), ids=ATTRIBUTE_TEXTS.keys())
@pytest.mark.parametrize("writer", ATTRIBUTE_WRITERS.values(), ids=ATTRIBUTE_WRITERS.keys())
def test_attribute_values_read_back_as_asked(deck, media, writer, text, tmp_path):
    check(deck, writer, text, text, tmp_path, media)


# Placeholder values are schema enumerations (and idx a number): hostile text is refused before any file is
# touched, never written.
PLACEHOLDER_CALLS = {
    "placeholder-type": lambda d, o, t: velmora_native.add_slide_placeholder_shape_json(str(d), str(o), 0, t, None,
                                                                                         None, "7"),
    "placeholder-orient": lambda d, o, t: velmora_native.add_slide_placeholder_shape_json(str(d), str(o), 0, "body",
                                                                                           t, None, None),
    "placeholder-idx": lambda d, o, t: velmora_native.add_slide_placeholder_shape_json(str(d), str(o), 0, "body", None,
                                                                                        None, t),
    "placeholders-json-size": lambda d, o, t: velmora_native.add_slide_placeholder_shapes_json(
        str(d), str(o), 0, json.dumps([{"placeholder_type": "body", "placeholder_size": t}])),
}


@pytest.mark.parametrize("call", PLACEHOLDER_CALLS.values(), ids=PLACEHOLDER_CALLS.keys())
def test_placeholder_values_refuse_hostile_text(deck, call, tmp_path):
    for name, text in ATTRIBUTE_TEXTS.items():
        output = tmp_path / "out" / "deck.pptx"
        with pytest.raises(RuntimeError) as caught:
            call(deck, output, text)
        assert str(caught.value).startswith("invalid input: "), name
        assert not output.parent.exists(), name


# A content type is refused unless it is one, so the hostile text goes into a quoted parameter; the movie's
# file name becomes the shape's name.
MIME_TYPES = ['video/mp4; codecs="a&b<c>\'\\"d"', 'video/mp4;x="\U0001F600\ufffd"', "video/mp4"]
FILE_NAMES = ["a&b<c>'\"d.mp4", "tab\there.mp4", "cr\rlf\n.mp4", "\U0001F600e\u0301.mp4"]


@pytest.mark.parametrize("mime_type", MIME_TYPES)
def test_movie_mime_type_reads_back_as_asked(deck, media, mime_type, tmp_path):
    output = tmp_path / "out.pptx"
    velmora_native.add_slide_movie_json(str(deck), str(output), 0, str(media["movie"]), str(media["poster"]),
                                        1, 2, 3, 4, mime_type)
    assert "[Content_Types].xml" in changed_parts_are_well_formed(deck, output)
    types = parsed(output, "[Content_Types].xml")
    assert [d.get("ContentType") for d in types.iter(f"{CONTENT_TYPES}Default") if d.get("Extension") == "mp4"] \
        == [mime_type]


@pytest.mark.parametrize("file_name", FILE_NAMES)
def test_movie_file_name_is_the_shape_name_read_back(deck, media, file_name, tmp_path):
    movie = tmp_path / file_name
    shutil.copyfile(media["movie"], movie)
    output = tmp_path / "out.pptx"
    result = json.loads(velmora_native.add_slide_movie_json(str(deck), str(output), 0, str(movie),
                                                            str(media["poster"]), 1, 2, 3, 4, "video/mp4"))
    changed_parts_are_well_formed(deck, output)
    [name] = parsed(output).xpath(f"//p:cNvPr[@id='{result['shape_id']}']/@name", namespaces=NS)
    assert name == file_name


def test_replacing_inside_raw_text_escapes_the_whole_segment(deck, tmp_path):
    """The text kept around a match is escaped with the replacement: `]]zebra>` with an empty replacement
    is `]]&gt;`, not the CDATA close; the raw CR LF is written as the line feed it reads as; references
    stay as they were, not escaped twice."""
    output = tmp_path / "out.pptx"
    velmora_native.replace_slide_text_at_index_json(str(deck), str(output), 0, SEARCH, "")
    with zipfile.ZipFile(output) as archive:
        slide = archive.read(SLIDE).decode()
    assert "<a:t>]]&gt;</a:t>" in slide
    assert "<a:t>it&apos;s a &quot;&quot; &gt; dog\n</a:t>" in slide
    assert "<a:t>&lt;&amp;</a:t>" in slide


# ---- the workbook ------------------------------------------------------------------------------------------

def workbook(shared_strings: bool) -> bytes:
    from test_workbook_cells import small_workbook
    return small_workbook() if shared_strings else small_workbook(strings=None)


@pytest.mark.parametrize("text", ATTRIBUTE_TEXTS.values(), ids=ATTRIBUTE_TEXTS.keys())
@pytest.mark.parametrize("shared_strings", [True, False], ids=["shared-string", "inline-string"])
def test_workbook_strings_read_back_as_asked(shared_strings, text):
    before = workbook(shared_strings)
    after = velmora_native.update_workbook_cells(before, "Sheet1", json.dumps([["C3", "s", text], ["A2", "s", text]]))
    old, new = zipfile.ZipFile(io.BytesIO(before)), zipfile.ZipFile(io.BytesIO(after))
    changed = [i.filename for i in new.infolist() if new.read(i) != old.read(i.filename)]
    assert changed
    for name in changed:
        etree.fromstring(new.read(name))
    sheet = openpyxl.load_workbook(io.BytesIO(after))["Sheet1"]
    assert_same_text(sheet["C3"].value, text)
    assert_same_text(sheet["A2"].value, text)


ESCAPE_LOOKALIKES = ["_x000D_", "a_x0041_b_xABCD", "_x005f_x0041_", "x\ry"]


def test_workbook_text_that_looks_like_a_character_escape_reads_back_as_asked(tmp_path):
    """Spreadsheet readers decode "_xHHHH_" in cell text (LibreOffice reads "_x000D_" as a carriage return;
    openpyxl only undoes the escaped underscore), so the text is written with its underscore escaped."""
    program = soffice()
    if program is None:
        raise RuntimeError("LibreOffice (soffice) was not found; scripts/setup.sh installs it (libreoffice-impress)")
    cells = [[f"{column}1", "s", text] for column, text in zip("ABCD", ESCAPE_LOOKALIKES)]
    books = {name: tmp_path / f"{name}.xlsx" for name in ("shared", "inline")}
    for name, path in books.items():
        path.write_bytes(velmora_native.update_workbook_cells(workbook(name == "shared"), "Sheet1", json.dumps(cells)))
    subprocess.run([program, f"-env:UserInstallation={(tmp_path / 'profile').as_uri()}", "--headless", "--norestore",
                    "--convert-to", "csv", "--outdir", str(tmp_path / "csv"), *map(str, books.values())],
                   check=True, capture_output=True, timeout=600)
    for name in books:
        with open(tmp_path / "csv" / f"{name}.csv", newline="", encoding="utf-8") as converted:
            assert next(csv.reader(converted))[:4] == ESCAPE_LOOKALIKES, name


# ---- characters no XML part can carry ----------------------------------------------------------------------

UNWRITABLE = {"nul": "\x00", "soh": "\x01", "unit-separator": "\x1f", "fffe": "\ufffe", "ffff": "\uffff"}
ALL_WRITERS = {**{name: write for name, (write, _) in DRAWINGML_WRITERS.items()}, **ATTRIBUTE_WRITERS}


@pytest.mark.parametrize("writer", ALL_WRITERS.values(), ids=ALL_WRITERS.keys())
def test_characters_xml_cannot_carry_are_refused_before_any_file(deck, media, writer, tmp_path):
    """Neither dropped nor written: refused as invalid input before the output's folder is made. Attribute
    values refuse U+000B too, which DrawingML text writes as a line break."""
    refused = dict(UNWRITABLE, **({"vertical-tab": "\v"} if writer in ATTRIBUTE_WRITERS.values() else {}))
    for name, character in refused.items():
        output = tmp_path / "out" / "deck.pptx"
        with pytest.raises(RuntimeError) as caught:
            writer(deck, output, f"a{character}b", media)
        message = str(caught.value)
        assert message.startswith("invalid input: "), name
        assert f"holds U+{ord(character):04X}, a character XML cannot carry" in message, name
        assert not output.parent.exists(), name
