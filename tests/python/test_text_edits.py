# test_text_edits - the text replacement functions end to end: records, text read back, refusals and the rewrite.
from __future__ import annotations

import json
import shutil
import zipfile
import zlib
from pathlib import Path

import pytest
import velmora_native
from pptx import Presentation
from pptx.util import Emu

import zipcraft
from helpers import listing, sha256_file
from shape_package_checks import assert_reencoded_with_changed_parts, part_text, schema_errors, summary_text

SLIDE0 = "ppt/slides/slide1.xml"
SLIDE1 = "ppt/slides/slide2.xml"


def add_box(slide, paragraphs: list[list[str]]):
    """A text box whose paragraphs hold the given runs; the first run of the first paragraph is bold."""
    box = slide.shapes.add_textbox(Emu(0), Emu(0), Emu(914400), Emu(914400))
    frame = box.text_frame
    for index, runs in enumerate(paragraphs):
        paragraph = frame.paragraphs[0] if index == 0 else frame.add_paragraph()
        for text in runs:
            paragraph.add_run().text = text
    frame.paragraphs[0].runs[0].font.bold = True
    return box


@pytest.fixture(scope="module")
def deck(tmp_path_factory) -> Path:
    """Slide 0: a box "catalog cat", a box with paragraphs "zero" and "one|two|three" (three runs).
    Slide 1: a box "cat & mouse <tag>"."""
    presentation = Presentation()
    blank = presentation.slide_layouts[6]
    first = presentation.slides.add_slide(blank)
    add_box(first, [["catalog cat"]])
    add_box(first, [["zero"], ["one", "two", "three"]])
    add_box(presentation.slides.add_slide(blank), [["cat & mouse <tag>"]])
    path = tmp_path_factory.mktemp("deck") / "deck.pptx"
    presentation.save(path)
    return path


def entry_count(path: Path) -> int:
    with zipfile.ZipFile(path) as archive:
        return len(archive.infolist())


def texts(path: Path, slide_index: int) -> list[list[str]]:
    """Each shape's paragraphs' texts as python-pptx reads them."""
    slide = Presentation(str(path)).slides[slide_index]
    return [[p.text for p in shape.text_frame.paragraphs] for shape in slide.shapes]


# (function, arguments after input and output, the record's members after path, the parts changed)
CALLS = {
    "replace_slide_text_json": (("cat", "dog"), {"replacements": 3}, {SLIDE0, SLIDE1}),
    "replace_slide_text_at_index_json": ((1, "cat", "dog"), {"replacements": 1}, {SLIDE1}),
    "set_slide_shape_text_at_index_json": (
        (0, 1, "new\nlines"),
        {"slide_index": 0, "shape_index": 1, "replacements": 2},
        {SLIDE0},
    ),
    "set_slide_shape_paragraph_text_at_index_json": (
        (0, 1, 1, "new"),
        {"slide_index": 0, "shape_index": 1, "paragraph_index": 1, "replacements": 3},
        {SLIDE0},
    ),
    "replace_slide_text_run_at_index_json": ((0, 0, "new"), {"slide_index": 0, "run_index": 0, "replacements": 1}, {SLIDE0}),
}

READ_BACK = {
    "replace_slide_text_json": (0, [["dogalog dog"], ["zero", "onetwothree"]]),
    "replace_slide_text_at_index_json": (1, [["dog & mouse <tag>"]]),
    "set_slide_shape_text_at_index_json": (0, [["catalog cat"], ["new", "lines"]]),
    "set_slide_shape_paragraph_text_at_index_json": (0, [["catalog cat"], ["zero", "new"]]),
    "replace_slide_text_run_at_index_json": (0, [["new"], ["zero", "onetwothree"]]),
}


@pytest.mark.parametrize("function", CALLS)
def test_record_text_read_back_and_reencoded_package(function, deck, tmp_path):
    arguments, members, changed = CALLS[function]
    output = tmp_path / "out" / "result.pptx"
    result = getattr(velmora_native, function)(str(deck), str(output), *arguments)
    assert result == summary_text(path=str(output), **members, part_count=entry_count(deck), has_vba=False)
    slide_index, expected = READ_BACK[function]
    assert texts(output, slide_index) == expected
    assert_reencoded_with_changed_parts(deck, output, changed)
    for part in changed:
        assert schema_errors(output, part) == schema_errors(deck, part)


def test_untouched_text_keeps_its_formatting(deck, tmp_path):
    output = tmp_path / "run.pptx"
    velmora_native.replace_slide_text_run_at_index_json(str(deck), str(output), 0, 0, "bold still")
    run = Presentation(str(output)).slides[0].shapes[0].text_frame.paragraphs[0].runs[0]
    assert (run.text, run.font.bold) == ("bold still", True)


@pytest.mark.parametrize(
    ("function", "arguments"),
    [
        ("replace_slide_text_json", ("cat", "a\vb")),
        ("set_slide_shape_text_at_index_json", (0, 0, "a\vb")),
        ("set_slide_shape_paragraph_text_at_index_json", (0, 0, 0, "a\vb")),
        ("replace_slide_text_run_at_index_json", (0, 0, "a\vb")),
    ],
)
def test_vertical_tab_becomes_a_line_break(function, arguments, deck, tmp_path):
    output = tmp_path / "break.pptx"
    getattr(velmora_native, function)(str(deck), str(output), *arguments)
    paragraph = Presentation(str(output)).slides[0].shapes[0].text_frame.paragraphs[0]
    assert "a\vb" in paragraph.text
    if function != "set_slide_shape_text_at_index_json":  # the new paragraphs are plain
        assert all(run.font.bold for run in paragraph.runs), "the run after the break is formatted like the first"
    assert schema_errors(output, SLIDE0) == schema_errors(deck, SLIDE0)


@pytest.mark.parametrize(
    ("function", "arguments"),
    [
        ("replace_slide_text_at_index_json", (2, "cat", "dog")),
        ("set_slide_shape_text_at_index_json", (2, 0, "x")),
        ("set_slide_shape_paragraph_text_at_index_json", (2, 0, 0, "x")),
        ("replace_slide_text_run_at_index_json", (2**64 - 1, 0, "x")),
    ],
)
def test_missing_slide_fails_before_the_output_exists(function, arguments, deck, tmp_path):
    output = tmp_path / "out" / "result.pptx"
    with pytest.raises(RuntimeError) as caught:
        getattr(velmora_native, function)(str(deck), str(output), *arguments)
    assert str(caught.value) == f"invalid input: slide index {arguments[0]} was not found"
    assert listing(tmp_path / "out") == []


@pytest.mark.parametrize(
    ("function", "arguments"),
    [
        ("set_slide_shape_text_at_index_json", (0, 9, "x")),
        ("set_slide_shape_paragraph_text_at_index_json", (0, 1, 2, "x")),
        ("replace_slide_text_run_at_index_json", (0, 5, "x")),
        ("replace_slide_text_json", ("", "x")),
        # Markup characters in the search never match: text elements hold them as references.
        ("replace_slide_text_json", ("cat & mouse", "x")),
        ("replace_slide_text_json", ("<tag>", "x")),
    ],
)
def test_missing_targets_change_no_content(function, arguments, deck, tmp_path):
    output = tmp_path / "same.pptx"
    record = json.loads(getattr(velmora_native, function)(str(deck), str(output), *arguments))
    assert record["replacements"] == 0
    assert_reencoded_with_changed_parts(deck, output, set())


def test_slide_part_not_listed_is_still_searched(deck, tmp_path):
    source = tmp_path / "extra.pptx"
    shutil.copy(deck, source)
    with zipfile.ZipFile(source, "a") as archive:
        archive.writestr("ppt/slides/slide99.xml", part_text(deck, SLIDE1))
    output = tmp_path / "out.pptx"
    record = json.loads(velmora_native.replace_slide_text_json(str(source), str(output), "mouse", "cat"))
    assert record["replacements"] == 2
    assert part_text(output, "ppt/slides/slide99.xml") == part_text(output, SLIDE1)
    assert "cat &amp; cat" in part_text(output, "ppt/slides/slide99.xml")


def test_ten_megabyte_replacement(deck, tmp_path):
    output = tmp_path / "big.pptx"
    replacement = "0123456789" * 1_000_000
    record = json.loads(velmora_native.set_slide_shape_text_at_index_json(str(deck), str(output), 0, 0, replacement))
    assert record["replacements"] == 1
    assert texts(output, 0)[0] == [replacement]


@pytest.mark.parametrize(
    ("function", "arguments"),
    [
        ("replace_slide_text_json", ("cat", "a\x01")),
        ("replace_slide_text_at_index_json", (0, "cat", "\ufffe")),
        ("set_slide_shape_text_at_index_json", (0, 0, "a\x00b")),
        ("set_slide_shape_paragraph_text_at_index_json", (0, 0, 0, "\x1f")),
        ("replace_slide_text_run_at_index_json", (0, 0, "\x0c")),
    ],
)
def test_characters_xml_cannot_carry_are_refused_before_any_file_is_touched(function, arguments, deck, tmp_path):
    with pytest.raises(RuntimeError) as caught:
        getattr(velmora_native, function)(str(deck), str(tmp_path / "out" / "result.pptx"), *arguments)
    message = str(caught.value)
    assert message.startswith("invalid input: replacement holds U+"), message
    assert message.endswith(", a character XML cannot carry")
    assert listing(tmp_path) == []


def test_lone_surrogate_is_invalid_input(deck, tmp_path):
    with pytest.raises(RuntimeError) as caught:
        velmora_native.set_slide_shape_text_at_index_json(str(deck), str(tmp_path / "o.pptx"), 0, 0, "a\ud800")
    assert str(caught.value).startswith("invalid input: replacement holds a lone surrogate")
    assert listing(tmp_path) == []


@pytest.mark.parametrize(
    ("function", "arguments"),
    [
        ("replace_slide_text_json", ("cat", "dog")),
        ("set_slide_shape_text_at_index_json", (0, 0, "x")),
        ("set_slide_shape_paragraph_text_at_index_json", (0, 0, 0, "x")),
        ("replace_slide_text_run_at_index_json", (0, 0, "x")),
    ],
)
def test_malformed_target_slide_leaves_no_output(function, arguments, deck, tmp_path):
    source = tmp_path / "broken.pptx"
    with zipfile.ZipFile(deck) as original, zipfile.ZipFile(source, "w", zipfile.ZIP_DEFLATED) as broken:
        for info in original.infolist():
            data = original.read(info)
            broken.writestr(info, data.replace(b"</p:spTree>", b"</p:spTre>") if info.filename == SLIDE0 else data)
    digest = sha256_file(source)
    output = tmp_path / "out" / "result.pptx"
    with pytest.raises(RuntimeError) as caught:
        getattr(velmora_native, function)(str(source), str(output), *arguments)
    assert str(caught.value).startswith("xml error: "), caught.value
    assert listing(tmp_path / "out") == []
    assert sha256_file(source) == digest


def test_malformed_slide_that_is_not_the_target_is_copied(deck, tmp_path):
    source = tmp_path / "broken.pptx"
    with zipfile.ZipFile(deck) as original, zipfile.ZipFile(source, "w", zipfile.ZIP_DEFLATED) as broken:
        for info in original.infolist():
            data = original.read(info)
            broken.writestr(info, data[:-20] if info.filename == SLIDE0 else data)
    output = tmp_path / "out.pptx"
    record = json.loads(velmora_native.replace_slide_text_at_index_json(str(source), str(output), 1, "cat", "dog"))
    assert record["replacements"] == 1
    with zipfile.ZipFile(source) as before, zipfile.ZipFile(output) as after:
        assert after.read(SLIDE0) == before.read(SLIDE0)


def test_corrupt_entry_fails_and_leaves_no_output(deck, tmp_path):
    # A CRC that does not match an untouched entry's content fails the call: its bytes are
    # never passed on unchecked.
    source = tmp_path / "corrupt.pptx"
    data = bytearray(deck.read_bytes())
    with zipfile.ZipFile(deck) as archive:
        info = archive.getinfo("ppt/presentation.xml")
    central = next(
        offset
        for offset in range(len(data) - 4)
        if data[offset : offset + 4] == b"PK\x01\x02"
        and data[offset + 46 : offset + 46 + len(info.filename)] == info.filename.encode()
    )
    data[central + 16] ^= 0x01
    source.write_bytes(bytes(data))
    output = tmp_path / "out" / "result.pptx"
    with pytest.raises(RuntimeError) as caught:
        velmora_native.replace_slide_text_json(str(source), str(output), "cat", "dog")
    assert (str(caught.value), caught.value.part) == ("io error: invalid checksum", "ppt/presentation.xml")
    assert listing(tmp_path / "out") == []


@pytest.mark.parametrize(("first", "message", "part"), [
    ("corrupt", "io error: invalid checksum", "ppt/presentation.xml"),
    ("malformed", "xml error: ", SLIDE1),
])
def test_the_first_faulty_entry_fails_the_replacement(deck, tmp_path, first, message, part):
    # A small package's slides are edited on two threads before the entries ahead of them are
    # written (when they hold enough XML to be worth a second thread: a comment pads the
    # first): of an entry with a wrong CRC and a malformed slide, the one that comes first in
    # the archive still fails the call, and no output is left.
    with zipfile.ZipFile(deck) as archive:
        entries = {name: archive.read(name) for name in archive.namelist()}
    entries[SLIDE0] = entries[SLIDE0].replace(b"<p:cSld>", b"<!--" + b"padding " * 10000 + b"--><p:cSld>", 1)
    corrupt = zipcraft.Entry("ppt/presentation.xml", entries.pop("ppt/presentation.xml"), zipcraft.DEFLATED)
    corrupt.crc = zlib.crc32(corrupt.content) ^ 1
    malformed = zipcraft.Entry(SLIDE1, entries.pop(SLIDE1)[:-20], zipcraft.DEFLATED)
    faulty = [corrupt, malformed] if first == "corrupt" else [malformed, corrupt]
    source = tmp_path / "faulty.pptx"
    zipcraft.write(source, [zipcraft.Entry(name, data, zipcraft.DEFLATED) for name, data in entries.items()] + faulty)
    output = tmp_path / "out" / "result.pptx"
    with pytest.raises(RuntimeError) as caught:
        velmora_native.replace_slide_text_json(str(source), str(output), "cat", "dog")
    assert str(caught.value).startswith(message) and caught.value.part == part, caught.value
    assert listing(tmp_path / "out") == []
