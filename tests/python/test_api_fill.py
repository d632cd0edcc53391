# test_api_fill - velmora.fill and `velmora fill`: a template made with python-pptx, filled, read back with
# python-pptx, lxml, the package check and LibreOffice; every bad input refused with nothing written.
from __future__ import annotations

import copy
import hashlib
import json
import subprocess
import sys
import zipfile
from pathlib import Path

import pptx
import pytest
from lxml import etree
from PIL import Image
from pptx.util import Inches, Pt

import velmora
from helpers import odp_slide_texts, soffice
from package_integrity import integrity_problems

A = "{http://schemas.openxmlformats.org/drawingml/2006/main}"


def _textbox(slide, name, paragraphs, left=1, top=2):
    """A text box named `name`; each paragraph a list of (text, bold, italic) runs, or a text."""
    shape = slide.shapes.add_textbox(Inches(left), Inches(top), Inches(6), Inches(1))
    shape.name = name
    frame = shape.text_frame
    for k, runs in enumerate(paragraphs):
        paragraph = frame.paragraphs[0] if k == 0 else frame.add_paragraph()
        if isinstance(runs, str):
            runs = [(runs, None, None)]
        for text, bold, italic in runs:
            run = paragraph.add_run()
            run.text = text
            run.font.bold, run.font.italic = bold, italic
    return shape


def _titled(prs, title):
    slide = prs.slides.add_slide(prs.slide_layouts[5])
    slide.shapes.title.text = title
    return slide


@pytest.fixture(scope="module")
def template(tmp_path_factory) -> Path:
    """Slides: 0 Cover (a token split over two runs), 1 Region (tokens, a list token, table "Sales" of four
    rows whose last is bold, picture "Logo" 2:1, notes with a token), 2 Unused, 3 Closing, 4 and 5 Twin, 6 Broken
    (a token cut by a line break)."""
    folder = tmp_path_factory.mktemp("fill")
    Image.new("RGB", (200, 100), "red").save(folder / "wide.png")
    Image.new("RGB", (100, 100), "blue").save(folder / "square.png")
    prs = pptx.Presentation()
    cover = prs.slides.add_slide(prs.slide_layouts[0])
    cover.shapes.title.text = "Cover"
    subtitle = cover.placeholders[1].text_frame.paragraphs[0]
    for text, bold in (("{{comp", True), ("any}} - ", False), ("{{title}}", None)):
        run = subtitle.add_run()
        run.text, run.font.bold = text, bold

    region = _titled(prs, "Region")
    heading = _textbox(region, "Heading", [[("{{title}}", True, None)]], top=1.2)
    heading.text_frame.paragraphs[0].runs[0].font.size = Pt(28)
    bullets = _textbox(region, "Bullets", ["Highlights:", [("{{bullets}}", None, True)]], top=2)
    bullets.text_frame.paragraphs[1].level = 1
    table = region.shapes.add_table(4, 2, Inches(1), Inches(3.2), Inches(4), Inches(1.6))
    table.name = "Sales"
    for r, row in enumerate([["Quarter", "Revenue"], ["a", "1"], ["b", "2"], ["z", "9"]]):
        for c, text in enumerate(row):
            table.table.cell(r, c).text = text
    for cell in table.table.rows[3].cells:
        cell.text_frame.paragraphs[0].runs[0].font.bold = True
    logo = region.shapes.add_picture(str(folder / "wide.png"), Inches(6), Inches(3.2), Inches(2), Inches(1))
    logo.name = "Logo"
    region.notes_slide.notes_text_frame.text = "Notes for {{title}}"

    _titled(prs, "Unused")
    closing = _titled(prs, "Closing")
    _textbox(closing, "Thanks", ["Thank you, {{company}}"])
    _titled(prs, "Twin")
    _titled(prs, "Twin")
    broken = _titled(prs, "Broken")
    cut = _textbox(broken, "Cut", [[("{{na", None, None)]]).text_frame.paragraphs[0]
    cut.add_line_break()
    cut.add_run().text = "me}}"
    path = folder / "template.pptx"
    prs.save(str(path))
    return path


def _region(title, rows, picture, **extra):
    entry = {"template": "Region", "values": {"title": title, "bullets": [f"{title} up", f"{title} steady"]},
             "tables": {"Sales": rows}, "pictures": {"Logo": picture}}
    entry.update(extra)
    return entry


def _report_data(folder: Path) -> dict:
    return {"values": {"company": "Acme"},
            "slides": [{"template": 0, "values": {"title": "Q3"}},
                       _region("North", [["Q1", "10"], ["Q2", "12"], ["Q3", "15"]], str(folder / "square.png")),
                       _region("South", [["Q1", "7"]], {"path": str(folder / "square.png"), "mode": "crop"}),
                       {"template": "Closing"}]}


def _texts(shape):
    return [p.text for p in shape.text_frame.paragraphs]


def _shape(slide, name):
    return next(shape for shape in slide.shapes if shape.name == name)


def test_report_reads_back_in_order_with_values_tables_pictures_and_notes(template, tmp_path):
    output = tmp_path / "report.pptx"
    report = velmora.fill(template, _report_data(template.parent), output)
    deck = pptx.Presentation(str(output))
    slides = list(deck.slides)
    assert [slide.shapes.title.text for slide in slides] == ["Cover", "Region", "Region", "Closing"]
    assert report["slide_count"] == 4 and [s["slide_index"] for s in report["slides"]] == [0, 1, 2, 3]
    # Template slides no entry names are gone, with their parts.
    names = zipfile.ZipFile(output).namelist()
    assert len([n for n in names if n.startswith("ppt/slides/slide") and n.endswith(".xml")]) == 4
    assert integrity_problems(output) == []

    # A token split over runs takes the formatting of the run where it starts.
    subtitle = slides[0].placeholders[1].text_frame.paragraphs[0]
    assert subtitle.text == "Acme - Q3"
    assert subtitle.runs[0].text == "Acme" and subtitle.runs[0].font.bold is True

    for slide, title, rows in ((slides[1], "North", [["Q1", "10"], ["Q2", "12"], ["Q3", "15"]]),
                               (slides[2], "South", [["Q1", "7"]])):
        heading = _shape(slide, "Heading").text_frame.paragraphs[0]
        assert heading.text == title and heading.runs[0].font.bold and heading.runs[0].font.size == Pt(28)
        bullets = _shape(slide, "Bullets").text_frame.paragraphs
        assert [p.text for p in bullets] == ["Highlights:", f"{title} up", f"{title} steady"]
        assert [p.level for p in bullets] == [0, 1, 1] and all(p.runs[0].font.italic for p in bullets[1:])
        table = _shape(slide, "Sales").table
        read = [[cell.text for cell in row.cells] for row in table.rows]
        assert read == [["Quarter", "Revenue"], *rows]
        assert all(cell.text_frame.paragraphs[0].runs[0].font.bold for row in list(table.rows)[1:] for cell in row.cells)
        assert table.rows[0].cells[0].text_frame.paragraphs[0].runs[0].font.bold is not True
        assert slide.notes_slide.notes_text_frame.text == f"Notes for {title}"
        logo = _shape(slide, "Logo")
        assert (logo.left, logo.top, logo.width, logo.height) == (Inches(6), Inches(3.2), Inches(2), Inches(1))
        assert logo.image.blob == (template.parent / "square.png").read_bytes()
    # A square image in a 2:1 frame: fitted, it is letterboxed left and right; cropped, it loses top and bottom.
    north, south = _shape(slides[1], "Logo"), _shape(slides[2], "Logo")
    assert (north.crop_left, north.crop_right, north.crop_top, north.crop_bottom) == (-0.5, -0.5, 0, 0)
    assert (south.crop_left, south.crop_right, south.crop_top, south.crop_bottom) == (0, 0, 0.25, 0.25)
    # The copy owns its notes; both name the same stored image.
    assert slides[1].notes_slide.part.partname != slides[2].notes_slide.part.partname
    assert report["media_parts"] == 1
    assert _texts(_shape(slides[3], "Thanks")) == ["Thank you, Acme"]


def test_table_frame_height_follows_rows_and_other_template_rows_go(template, tmp_path):
    output = tmp_path / "rows.pptx"
    rows = [[str(k), str(k * k)] for k in range(10)]
    velmora.fill(template, {"values": {"title": "T", "bullets": []},
                            "slides": [{"template": 1, "tables": {"Sales": rows}}]}, output)
    frame = _shape(pptx.Presentation(str(output)).slides[0], "Sales")
    heights = [row.height for row in frame.table.rows]
    assert len(heights) == 11 and frame.height == sum(heights)
    # An empty list leaves the token's paragraph empty rather than removing the text body's last paragraph.
    assert _texts(_shape(pptx.Presentation(str(output)).slides[0], "Bullets")) == ["Highlights:", ""]


def test_one_image_used_five_times_is_stored_once(template, tmp_path):
    output = tmp_path / "five.pptx"
    twin = template.parent / "wide_copy.png"
    twin.write_bytes((template.parent / "wide.png").read_bytes())  # same bytes, another name
    slides = [_region(f"R{k}", [], str(template.parent / ("wide.png" if k % 2 else "wide_copy.png")))
              for k in range(5)]
    velmora.fill(template, {"slides": slides}, output)
    with zipfile.ZipFile(output) as archive:
        wanted = hashlib.sha256((template.parent / "wide.png").read_bytes()).hexdigest()
        media = [n for n in archive.namelist() if n.startswith("ppt/media/")]
        assert sum(hashlib.sha256(archive.read(n)).hexdigest() == wanted for n in media) == 1
    assert integrity_problems(output) == []


def test_data_file_paths_are_relative_to_it_and_names_may_come_from_tags(template, tmp_path):
    # A tag "name" names a slide as well as its title does.
    tagged = tmp_path / "tagged.pptx"
    with zipfile.ZipFile(template) as source, zipfile.ZipFile(tagged, "w", zipfile.ZIP_DEFLATED) as out:
        for info in source.infolist():
            data = source.read(info)
            if info.filename == "ppt/slides/_rels/slide4.xml.rels":
                data = data.replace(b"</Relationships>", b'<Relationship Id="rId99" Type="http://schemas.openxml'
                                    b'formats.org/officeDocument/2006/relationships/tags" Target="../tags/tag1.xml"/>'
                                    b"</Relationships>")
            if info.filename == "[Content_Types].xml":
                data = data.replace(b"</Types>", b'<Override PartName="/ppt/tags/tag1.xml" ContentType="applicati'
                                    b'on/vnd.openxmlformats-officedocument.presentationml.tags+xml"/></Types>')
            out.writestr(info, data)
        out.writestr("ppt/tags/tag1.xml", '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                     '<p:tagLst xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main">'
                     '<p:tag name="name" val="Thanks page"/></p:tagLst>')
    (tmp_path / "img").mkdir()
    (tmp_path / "img" / "logo.png").write_bytes((template.parent / "square.png").read_bytes())
    data = tmp_path / "north.json"
    data.write_text(json.dumps({"values": {"company": "Acme"},
                                "slides": [_region("North", [], "img/logo.png"), {"template": "Thanks page"}]}))
    output = tmp_path / "out.pptx"
    velmora.fill(tagged, data, output)
    slides = list(pptx.Presentation(str(output)).slides)
    assert [s.shapes.title.text for s in slides] == ["Region", "Closing"]
    assert _shape(slides[0], "Logo").image.blob == (template.parent / "square.png").read_bytes()


def test_unknown_tokens_are_listed_or_kept(template, tmp_path):
    output = tmp_path / "unknown.pptx"
    data = {"slides": [{"template": 1}, {"template": "Closing"}]}
    with pytest.raises(RuntimeError) as caught:
        velmora.fill(template, data, output)
    message = str(caught.value)
    for token, shape in (("{{title}}", "Heading"), ("{{bullets}}", "Bullets"), ("{{company}}", "Thanks")):
        assert f'{token} on slide' in message and f'shape "{shape}"' in message
    assert "(notes)" in message and not output.exists()
    report = velmora.fill(template, data, output, keep_unknown=True)
    kept = {(t["token"], t["slide_index"], t["shape"]) for t in report["unknown_tokens"]}
    assert ("{{company}}", 1, "Thanks") in kept and ("{{title}}", 0, "Heading") in kept
    assert _texts(_shape(pptx.Presentation(str(output)).slides[1], "Thanks")) == ["Thank you, {{company}}"]


def _bad_inputs(folder: Path):
    not_image = folder / "fake.png"
    not_image.write_text("not an image")
    return [
        ("schema", {"slides": [{"template": -1}]}, velmora.FillDataError, "$.slides[0].template"),
        ("schema member", {"slides": [{"template": 0, "colour": "red"}]}, velmora.FillDataError, "colour"),
        ("no such name", {"slides": [{"template": "Nowhere"}]}, RuntimeError, 'no template slide is named "Nowhere"'),
        ("index", {"slides": [{"template": 40}]}, RuntimeError, "the template has no slide 40"),
        ("ambiguous", {"slides": [{"template": "Twin"}]}, RuntimeError, '"Twin" names several slides (4, 5)'),
        ("split", {"slides": [{"template": "Broken", "values": {"name": "x"}}]}, RuntimeError,
         "token {{name}} on slide 0 (template slide ppt/slides/slide7.xml) (shape \"Cut\") is split"),
        ("too many cells", {"values": {"title": "t", "bullets": []},
                            "slides": [{"template": 1, "tables": {"Sales": [["a", "b", "c"]]}}]},
         RuntimeError, "row 0 has 3 cells, the table has 2 columns"),
        ("not a table", {"values": {"title": "t", "bullets": []},
                         "slides": [{"template": 1, "tables": {"Logo": [["a"]]}}]}, RuntimeError, "is not a table"),
        ("not an image", {"values": {"title": "t", "bullets": []},
                          "slides": [{"template": 1, "pictures": {"Logo": str(not_image)}}]},
         RuntimeError, "is not an image"),
        ("list in a shared paragraph", {"values": {"company": ["a", "b"]}, "slides": [{"template": "Closing"}]},
         RuntimeError, "must stand alone in its paragraph"),
        ("chart shape missing", {"slides": [{"template": 0, "charts": {"C": {"categories": ["a"], "series": {"s": [1]}}}}]},
         RuntimeError, 'no shape named "C"'),
    ]


@pytest.mark.parametrize("case", range(11))
def test_bad_input_is_refused_and_nothing_is_written(template, tmp_path, case):
    name, data, error, text = _bad_inputs(tmp_path)[case]
    output = tmp_path / "out.pptx"
    with pytest.raises(error) as caught:
        velmora.fill(template, copy.deepcopy(data), output)
    assert text in str(caught.value), name
    assert not output.exists() and list(tmp_path.glob(".*")) == []


def test_command_line_fills_each_data_file(template, tmp_path):
    (tmp_path / "img").mkdir()
    (tmp_path / "img" / "a.png").write_bytes((template.parent / "wide.png").read_bytes())
    for name in ("north", "south"):
        (tmp_path / f"{name}.json").write_text(json.dumps(
            {"values": {"company": "Acme"}, "slides": [_region(name, [["Q1", name]], "img/a.png")]}))
    (tmp_path / "bad.json").write_text(json.dumps({"slides": [{"template": 1}]}))
    run = subprocess.run([sys.executable, "-m", "velmora", "fill", str(template), str(tmp_path / "north.json"),
                          str(tmp_path / "south.json"), str(tmp_path / "bad.json"), "-o", str(tmp_path / "out"),
                          "-j", "2"], capture_output=True, text=True)
    assert run.returncode == 1, run.stderr
    records = json.loads(run.stdout)
    assert [r["ok"] for r in records] == [True, True, False] and "no value for" in records[2]["error"]
    assert not (tmp_path / "out" / "bad.pptx").exists()
    for name in ("north", "south"):
        deck = pptx.Presentation(str(tmp_path / "out" / f"{name}.pptx"))
        assert _texts(_shape(deck.slides[0], "Heading")) == [name]
    kept = subprocess.run([sys.executable, "-m", "velmora", "fill", "--keep-unknown", str(template),
                           str(tmp_path / "bad.json"), "-o", str(tmp_path / "out")], capture_output=True, text=True)
    assert kept.returncode == 0 and json.loads(kept.stdout)["unknown_tokens"]


@pytest.mark.skipif(soffice() is None, reason="LibreOffice is not installed")
def test_libreoffice_opens_a_fill_with_its_values(template, tmp_path):
    output = tmp_path / "report.pptx"
    velmora.fill(template, _report_data(template.parent), output)
    pages = odp_slide_texts([output], tmp_path)["report"]
    assert pages is not None and len(pages) == 4
    assert "Acme - Q3" in pages[0]
    assert {"North", "North up", "North steady", "Q3", "15"} <= set(pages[1])
    assert {"South", "Q1", "7"} <= set(pages[2]) and "Thank you, Acme" in pages[3]


@pytest.mark.parametrize("bad", [{"slides": [{"template": True}]},
                                 {"values": {"a{": "x"}, "slides": [{"template": 0}]},
                                 {"values": {"a": "\x01"}, "slides": [{"template": 0}]},
                                 {"slides": [{"template": 0, "pictures": {"P": {"path": "a.png", "mode": "zoom"}}}]},
                                 {"slides": [{"template": 0, "tables": {"T": [["a", 1]]}}]},
                                 {"slides": [{"template": 0, "tables": {"T": [["a"], "b"]}}]},
                                 {"slides": [{"template": 0, "values": {"a": ["x", 2]}}]},
                                 {"slides": [{"template": 0}, {"template": 1, "values": {"": "x"}}]},
                                 {"slides": [{"template": 0, "values": {"a": "x"}}, {"template": 1, "values": {"b}": "x"}}]}])
def test_the_plain_data_shortcut_accepts_only_what_the_schema_accepts(template, bad):
    from velmora import filling

    data = _report_data(template.parent)
    assert filling._plain(data) and not list(filling._validator().iter_errors(data))
    assert not filling._plain(bad)
    with pytest.raises(velmora.FillDataError):
        filling.validate_fill_data(bad)


def test_tables_of_the_same_name_on_several_template_slides_keep_their_own_layout(tmp_path):
    # Many copies of two slides whose tables share a name but not their columns or formatting: each
    # copy's table follows its own template slide's pattern row.
    deck = pptx.Presentation()
    for columns, bold in ((2, True), (4, False)):
        slide = deck.slides.add_slide(deck.slide_layouts[6])
        frame = slide.shapes.add_table(2, columns, Inches(0.5), Inches(0.5), Inches(8), Inches(1))
        frame.name = "Data"
        for c in range(columns):
            frame.table.cell(0, c).text = f"head {c}"
            pattern = frame.table.cell(1, c).text_frame.paragraphs[0].add_run()
            pattern.text, pattern.font.bold = "x", bold
    template = tmp_path / "two_tables.pptx"
    deck.save(str(template))
    entries = [{"template": n % 2, "tables": {"Data": [[f"{n}.{r}.{c}" for c in range(2 + 2 * (n % 2))]
                                                       for r in range(1 + n % 3)]}} for n in range(12)]
    output = tmp_path / "out.pptx"
    velmora.fill(template, {"slides": entries}, output)
    for n, slide in enumerate(pptx.Presentation(str(output)).slides):
        table = next(shape for shape in slide.shapes if shape.name == "Data").table
        assert [[cell.text for cell in row.cells] for row in table.rows] == \
            [[f"head {c}" for c in range(2 + 2 * (n % 2))]] + entries[n]["tables"]["Data"]
        runs = [p.runs[0] for row in list(table.rows)[1:] for cell in row.cells for p in cell.text_frame.paragraphs]
        assert {run.font.bold for run in runs} == {n % 2 == 0}
    assert not integrity_problems(output)
