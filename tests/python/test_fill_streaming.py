"""The fill writes its output while it makes the slides, and the rewrites' deflate levels."""
from __future__ import annotations

import json
import subprocess
import sys
import zipfile
from pathlib import Path

import pptx
import pytest
from PIL import Image
from pptx.opc.constants import RELATIONSHIP_TYPE as RT
from pptx.util import Inches

import velmora
import velmora_native
from helpers import libdeflate_size
from package_integrity import integrity_problems


@pytest.fixture(scope="module")
def template(tmp_path_factory) -> Path:
    """Three slides: "Text" (a token box, notes with a token), "Table" (a table "Grid" of two columns) and
    "Photo" (a picture "Photo")."""
    folder = tmp_path_factory.mktemp("stream")
    for k in range(3):
        Image.new("RGB", (40 + 10 * k, 30), (60 * k, 90, 200)).save(folder / f"img{k}.png")
    prs = pptx.Presentation()
    for title in ("Text", "Table", "Photo"):
        slide = prs.slides.add_slide(prs.slide_layouts[5])
        slide.shapes.title.text = title
        box = slide.shapes.add_textbox(Inches(1), Inches(2), Inches(5), Inches(1))
        box.name = "Body"
        box.text_frame.text = "{{body}}"
        slide.notes_slide.notes_text_frame.text = "about {{body}}"
    grid = prs.slides[1].shapes.add_table(2, 2, Inches(1), Inches(3), Inches(4), Inches(1))
    grid.name = "Grid"
    for c, text in enumerate(("Key", "Value")):
        grid.table.cell(0, c).text = text
        grid.table.cell(1, c).text = "x"
    photo = prs.slides[2].shapes.add_picture(str(folder / "img0.png"), Inches(6), Inches(3), Inches(2), Inches(1.5))
    photo.name = "Photo"
    path = folder / "template.pptx"
    prs.save(str(path))
    return path


def _data(folder: Path, slides: int, bad_slide: int | None = None) -> dict:
    entries = []
    for n in range(slides):
        entry = {"template": n % 3, "values": {"body": f"body {n}"}}
        if n % 3 == 1:
            cells = 3 if n == bad_slide else 2
            entry["tables"] = {"Grid": [[f"k{n}.{r}", str(r)][:cells] + ["extra"] * (cells - 2) for r in range(4)]}
        if n % 3 == 2:
            entry["pictures"] = {"Photo": str(folder / f"img{n % 3}.png")}
        entries.append(entry)
    return {"slides": entries}


def test_a_long_fill_written_part_by_part_reads_back_whole(template, tmp_path):
    output = tmp_path / "long.pptx"
    report = velmora.fill(template, _data(template.parent, 90), output)
    with zipfile.ZipFile(output) as archive:
        assert archive.testzip() is None
        names = archive.namelist()
    assert len(names) == len(set(names)) == report["part_count"]
    assert integrity_problems(output) == []
    deck = pptx.Presentation(str(output))
    assert len(deck.slides) == 90
    for n, slide in enumerate(deck.slides):
        assert slide.shapes.title.text == ("Text", "Table", "Photo")[n % 3]
        body = next(shape for shape in slide.shapes if shape.name == "Body")
        assert body.text_frame.text == f"body {n}"
        assert slide.notes_slide.notes_text_frame.text == f"about body {n}"
        if n % 3 == 1:
            grid = next(shape for shape in slide.shapes if shape.name == "Grid").table
            assert [[c.text for c in row.cells] for row in grid.rows][1:] == [[f"k{n}.{r}", str(r)] for r in range(4)]
        if n % 3 == 2:
            photo = next(shape for shape in slide.shapes if shape.name == "Photo")
            assert photo.image.blob == (template.parent / "img2.png").read_bytes()
    # Every notes slide is its own, and the copies' notes point back at their slide.
    assert len({slide.notes_slide.part.partname for slide in deck.slides}) == 90
    assert all(slide.notes_slide.part.part_related_by(RT.SLIDE) is slide.part for slide in deck.slides)


@pytest.mark.parametrize("bad_slide", [1, 88])
def test_a_failure_late_in_a_long_fill_leaves_the_existing_output_as_it_was(template, tmp_path, bad_slide):
    output = tmp_path / "report.pptx"
    output.write_bytes(b"the previous report")
    with pytest.raises(RuntimeError, match="row 0 has 3 cells, the table has 2 columns"):
        velmora.fill(template, _data(template.parent, 90, bad_slide=bad_slide), output)
    assert output.read_bytes() == b"the previous report"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["report.pptx"]


FULL_DISK_CODE = """
import json, resource, signal, sys, velmora
signal.signal(signal.SIGXFSZ, signal.SIG_IGN)  # a write past the limit fails with EFBIG instead
resource.setrlimit(resource.RLIMIT_FSIZE, (int(sys.argv[4]), resource.RLIM_INFINITY))
try:
    velmora.fill(sys.argv[1], json.loads(sys.argv[2]), sys.argv[3])
except RuntimeError as error:
    print(error)
"""


def test_a_write_failing_while_slides_stream_out_fails_the_fill_and_leaves_nothing(template, tmp_path):
    # The output outgrows the file size limit after its first 256 KiB buffer has gone out, so the failing
    # write is one of the slides' parts, written on the stream's thread.
    output = tmp_path / "out" / "report.pptx"
    data = json.dumps(_data(template.parent, 600))
    run = subprocess.run([sys.executable, "-c", FULL_DISK_CODE, str(template), data, str(output), str(300_000)],
                         capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    assert "File too large" in run.stdout
    assert list((tmp_path / "out").iterdir()) == []


def test_a_changed_part_is_deflated_at_level_6_by_velmora_native_and_at_level_4_by_velmora(tmp_path):
    prs = pptx.Presentation()
    slide = prs.slides.add_slide(prs.slide_layouts[6])
    for k in range(60):
        box = slide.shapes.add_textbox(Inches(k % 8), Inches(k // 8), Inches(1), Inches(1))
        box.text_frame.text = f"cell {k} of the old text, with words that repeat and words {k * 7919 % 1000}"
    source = tmp_path / "source.pptx"
    prs.save(str(source))
    native, engine = tmp_path / "native.pptx", tmp_path / "engine.pptx"
    velmora_native.replace_slide_text_json(str(source), str(native), "old", "new")
    velmora.replace_text(source, engine, {"old": "new"})
    for output, libdeflate_level in ((native, 7), (engine, 5)):  # the writer runs libdeflate one level up
        with zipfile.ZipFile(output) as archive:
            info = archive.getinfo("ppt/slides/slide1.xml")
            content = archive.read(info)
        assert b"the new text" in content and info.compress_type == zipfile.ZIP_DEFLATED
        assert info.compress_size == libdeflate_size(content, libdeflate_level), output.name
    assert libdeflate_size(content, 7) != libdeflate_size(content, 5)
