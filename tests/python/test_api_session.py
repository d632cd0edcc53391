# test_api_session - velmora.edit: calls checked as they are made, one atomic write when the block ends,
# nothing written when it raises; results read back with python-pptx, the package check and LibreOffice.
from __future__ import annotations

import io
import os
import zipfile
from collections import Counter
from pathlib import Path

import pptx
import pytest
from PIL import Image

import velmora
from helpers import odp_slide_texts, sha256_file
from package_integrity import integrity_problems
from shape_package_checks import slide_schema_faults

GROUPS_DECK = Path("/work/shared/corpus/sc-009-table-charts-ole.pptx")


@pytest.fixture
def png(tmp_path: Path) -> Path:
    buffer = io.BytesIO()
    Image.new("RGB", (8, 6), (10, 200, 30)).save(buffer, "PNG")
    path = tmp_path / "green.png"
    path.write_bytes(buffer.getvalue())
    return path


def new_schema_faults(source: Path, output: Path) -> dict[str, object]:
    """Per slide part of the output, the schema faults it has beyond those of the input's part of the same
    name (a new part: beyond none)."""
    with zipfile.ZipFile(source) as before, zipfile.ZipFile(output) as after:
        old = set(before.namelist())
        found = {}
        for name in after.namelist():
            if name.startswith("ppt/slides/slide") and name.endswith(".xml"):
                extra = slide_schema_faults(after.read(name)) - (slide_schema_faults(before.read(name))
                                                                 if name in old else Counter())
                if extra:
                    found[name] = extra
    return found


def shape(slide, shape_id: int):
    return next(s for s in slide.shapes if s.shape_id == shape_id)


def every_kind_of_call(deck: velmora.Deck, png: Path) -> None:
    """One call of each kind the session offers, on the sample deck (6 slides)."""
    title = deck.slides[0].shape(name="Title 1")
    title.text = "Session title"
    subtitle = deck.slides[0].shape(id=3)
    subtitle.paragraphs[0].runs[0].bold = True
    subtitle.paragraphs[0].runs[1].text = "RUN"
    subtitle.paragraphs[0].runs[1].set_font(italic=True, size=20, name="Arial", color="FF0000")
    subtitle.paragraphs[0].set_properties(alignment="ctr")
    subtitle.append_paragraph("appended")
    content = deck.slides[1].shape(name="Content Placeholder 2")
    content.set_geometry(1000, 2000, 3000000, 2000000)
    content.set_text_frame(word_wrap="none", margins={"lIns": 12700})
    deck.slides[1].add_text_box(100000, 100000, 2000000, 500000, "boxed")
    deck.slides[1].add_shape("ellipse", 100000, 700000, 1000000, 500000, "oval")
    deck.slides[1].shape(name="Picture 4").replace_picture(png)
    table = deck.slides[2].shape(name="Table 6")
    table.cell(0, 0).text = "corner"
    table.delete_column(5)
    table.insert_row(4)
    table.merge_cells((3, 0), (3, 1))
    deck.slides[3].shape(id=2).delete()
    added = deck.add_slide()
    copy = deck.duplicate_slide(deck.slides[0])  # right after its source
    deck.delete_slides(deck.slides[5])
    deck.reorder_slides([deck.slides[i] for i in (1, 0, 2, 3, 4, 5, 6)])
    assert (added.index, copy.index) == (6, 0)


def test_every_kind_of_call_reads_back(sample_deck: Path, tmp_path: Path, png: Path) -> None:
    out = tmp_path / "out.pptx"
    before = pptx.Presentation(str(sample_deck)).slides
    with velmora.edit(sample_deck, out) as deck:
        every_kind_of_call(deck, png)
    slides = pptx.Presentation(str(out)).slides
    assert len(slides) == 7
    # The copy of slide 0 comes first, then slide 0 itself: both carry the edits made before the copy.
    for index in (0, 1):
        assert shape(slides[index], 2).text_frame.text == "Session title"
        paragraphs = shape(slides[index], 3).text_frame.paragraphs
        runs = paragraphs[0].runs
        assert runs[0].font.bold is True and runs[1].text == "RUN"
        assert (runs[1].font.italic, runs[1].font.size.pt, runs[1].font.name, str(runs[1].font.color.rgb)) == \
            (True, 20, "Arial", "FF0000")
        assert paragraphs[0].alignment == pptx.enum.text.PP_ALIGN.CENTER and paragraphs[-1].text == "appended"
    content = shape(slides[2], 3)
    assert (content.left, content.top, content.width, content.height) == (1000, 2000, 3000000, 2000000)
    assert content.text_frame.word_wrap is False and content.text_frame.margin_left == 12700
    names = {s.name: s for s in slides[2].shapes}
    assert names["TextBox 5"].text_frame.text == "boxed" and names["Oval 6"].text_frame.text == "oval"
    assert names["Picture 4"].image.blob == png.read_bytes()
    table = next(s for s in slides[3].shapes if s.has_table).table
    assert table.cell(0, 0).text == "corner" and (len(table.rows), len(table.columns)) == (5, 5)
    assert table.cell(3, 0).is_merge_origin and table.cell(3, 0).span_width == 2 and table.cell(3, 1).is_spanned
    assert [s.shape_id for s in slides[4].shapes] == [s.shape_id for s in before[3].shapes if s.shape_id != 2]
    # Slide 4 of the input went, slide 5 follows slide 3; the new blank slide is last.
    assert shape(slides[5], 2).text_frame.text == shape(before[5], 2).text_frame.text
    gone = shape(before[4], 2).text_frame.text
    assert all(s.shapes.title is None or s.shapes.title.text_frame.text != gone for s in slides)
    assert all(not s.has_text_frame or s.text_frame.text == "" for s in slides[6].shapes)
    assert integrity_problems(out) == integrity_problems(sample_deck)
    assert new_schema_faults(sample_deck, out) == {}


def test_libreoffice_shows_the_session_edits(sample_deck: Path, tmp_path: Path) -> None:
    out = tmp_path / "session.pptx"
    with velmora.edit(sample_deck, out) as deck:
        deck.slides[0].shape(name="Title 1").text = "Converted title"
        deck.slides[2].shape(name="Table 6").cell(1, 1).text = "converted cell"
        deck.slides[1].add_text_box(100000, 100000, 2000000, 500000, "converted box")
        deck.duplicate_slide(deck.slides[0], index=3)
    pages = odp_slide_texts([out], tmp_path)["session"]
    assert pages is not None and len(pages) == 7
    assert "Converted title" in pages[0] and "Converted title" in pages[3]
    assert "converted box" in pages[1]
    assert "converted cell" in pages[2]


def test_a_block_that_raises_writes_nothing(sample_deck: Path, tmp_path: Path, png: Path) -> None:
    out = tmp_path / "out.pptx"
    digest = sha256_file(sample_deck)
    with pytest.raises(KeyError):
        with velmora.edit(sample_deck, out) as deck:
            every_kind_of_call(deck, png)  # engine steps have run into the work folder by now
            raise KeyError("stop")
    assert not out.exists() and sha256_file(sample_deck) == digest
    assert os.listdir(tmp_path) == ["green.png"]  # the work folder went too


def test_output_replaced_only_at_the_end(sample_deck: Path, tmp_path: Path) -> None:
    out = tmp_path / "out.pptx"
    out.write_bytes(b"previous")
    with velmora.edit(sample_deck, out) as deck:
        deck.slides[1].add_text_box(0, 0, 100, 100, "x")
        assert out.read_bytes() == b"previous"
    assert len(pptx.Presentation(str(out)).slides) == 6


def test_a_session_without_edits_writes_a_copy(sample_deck: Path, tmp_path: Path) -> None:
    out = tmp_path / "nested" / "out.pptx"
    with velmora.edit(sample_deck, out):
        pass
    with zipfile.ZipFile(sample_deck) as a, zipfile.ZipFile(out) as b:
        assert {n: a.read(n) for n in a.namelist()} == {n: b.read(n) for n in b.namelist()}


BAD_CALLS = [
    (lambda d: d.slides[0].shape(name="Nobody"), 'no shape with name "Nobody" on slide ppt/slides/slide1.xml'),
    (lambda d: d.slides[0].shape(id=99), "no shape with id 99"),
    (lambda d: d.slides[9], "slide index 9 was not found"),
    (lambda d: d.slide("ppt/slides/slide42.xml"), "slide part ppt/slides/slide42.xml was not found"),
    (lambda d: setattr(d.slides[1].shape(id=5), "text", "x"), "which holds no text body"),
    (lambda d: d.slides[0].shape(id=2).paragraphs[0].runs[5], "list index out of range"),
    (lambda d: setattr(d.slides[0].shape(id=3).paragraphs[0].runs[0], "size", -3), "positive number of points"),
    (lambda d: d.slides[0].shape(id=3).paragraphs[0].set_properties(alignment="middle"), "alignment"),
    (lambda d: setattr(d.slides[0].shape(id=3).paragraphs[0].runs[0], "color", "red"), "color"),
    (lambda d: d.slides[2].shape(id=7).cell(4, 0), "outside the 4 x 6 table"),
    (lambda d: d.slides[0].shape(id=2).cell(0, 0), "holds no table"),
    (lambda d: d.slides[0].shape(id=2).replace_picture("/nonexistent.png"), "shows no picture"),
    (lambda d: d.reorder_slides([0, 1]), "names every one of the 6 slides once"),
    (lambda d: setattr(d.slides[0].shape(id=2), "text", "bad \x01 text"), r"U\+0001"),
]


@pytest.mark.parametrize("call, message", BAD_CALLS)
def test_calls_are_checked_when_made(sample_deck: Path, tmp_path: Path, call, message: str) -> None:
    """Each bad call raises at once; the session goes on and writes the good calls only."""
    out = tmp_path / "out.pptx"
    with velmora.edit(sample_deck, out) as deck:
        with pytest.raises((RuntimeError, IndexError, TypeError), match=message):
            call(deck)
        deck.slides[0].shape(id=2).text = "still fine"
    assert shape(pptx.Presentation(str(out)).slides[0], 2).text_frame.text == "still fine"


def test_gone_shapes_and_slides_refuse_later_calls(sample_deck: Path, tmp_path: Path) -> None:
    with velmora.edit(sample_deck, tmp_path / "out.pptx") as deck:
        title = deck.slides[0].shape(id=2)
        title.delete()
        with pytest.raises(RuntimeError, match="no longer on slide"):
            title.text = "x"
        last = deck.slides[5]
        last.delete()
        with pytest.raises(RuntimeError, match="was deleted in this session"):
            last.shape(id=2)
    slides = pptx.Presentation(str(tmp_path / "out.pptx")).slides
    assert len(slides) == 5 and 2 not in [s.shape_id for s in slides[0].shapes]


def test_runs_follow_text_set_earlier_in_the_session(sample_deck: Path, tmp_path: Path) -> None:
    out = tmp_path / "out.pptx"
    with velmora.edit(sample_deck, out) as deck:
        title = deck.slides[0].shape(id=2)
        title.text = "first\nsecond"
        assert len(title.paragraphs) == 2
        title.paragraphs[1].runs[0].bold = True
    paragraphs = shape(pptx.Presentation(str(out)).slides[0], 2).text_frame.paragraphs
    assert [p.text for p in paragraphs] == ["first", "second"]
    assert [p.runs[0].font.bold for p in paragraphs] == [None, True]


def test_group_members_by_name_in_a_session(tmp_path: Path) -> None:
    out = tmp_path / "out.pptx"
    with velmora.edit(GROUPS_DECK, out) as deck:
        slide = deck.slides[1]
        assert [s.id for s in slide.shapes][:3] == [7, 4, 5]
        slide.shape(name="Shape 2").text = "member"
        slide.shape(name="Shape 1").delete()
        slide.shape(id=6).paragraphs[0].runs[0].underline = True
    group = shape(pptx.Presentation(str(out)).slides[1], 7)
    assert [(s.shape_id, s.text_frame.text) for s in group.shapes] == [(5, "member")]
    assert shape(pptx.Presentation(str(out)).slides[1], 6).text_frame.paragraphs[0].runs[0].font.underline is True
    assert integrity_problems(out) == integrity_problems(GROUPS_DECK)
    assert new_schema_faults(GROUPS_DECK, out) == {}
