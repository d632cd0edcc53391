# test_demo - the README's main job runs on the bundled deck, and every package it writes opens and checks clean.
from __future__ import annotations

import importlib.util
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pptx
import velmora_native

from velmora.check import check_package

ROOT = Path(__file__).resolve().parents[2]


def test_demo_edits_the_sample_deck_and_every_step_checks_clean(tmp_path: Path) -> None:
    run = subprocess.run([sys.executable, str(ROOT / "scripts" / "demo.py"), str(ROOT / "samples" / "sample.pptx"),
                          str(tmp_path)], capture_output=True, text=True, check=False)
    assert run.returncode == 0, run.stderr + run.stdout
    # "AutoGen: Enabling" is split over runs in the sample; it is found all the same.
    assert "5 replacements (1 of 'AutoGen: Enabling', 4 of 'AutoGen')" in run.stdout
    steps = sorted(tmp_path.glob("*.pptx"))
    assert [step.name for step in steps] == ["1-replaced.pptx", "2-session.pptx", "3-duplicated.pptx",
                                             "4-deleted.pptx"]
    for step in steps:
        assert check_package(str(step))["ok"], step.name
    source = pptx.Presentation(str(ROOT / "samples" / "sample.pptx"))
    final = pptx.Presentation(str(steps[-1]))
    assert len(final.slides) == 6
    title = final.slides[0].shapes[0].text_frame
    assert title.text == source.slides[0].shapes[0].text_frame.text.replace("AutoGen", "Velmora")
    assert title.paragraphs[0].runs[0].font.bold is True
    assert any(shape.has_text_frame and shape.text_frame.text == "Edited by velmora\vwithout touching anything else"
               for shape in final.slides[0].shapes)
    assert final.slides[2].shapes[1].table.cell(0, 0).text == "First column"
    assert "A paragraph added in a session." in final.slides[1].shapes[1].text_frame.text
    # The duplicated chart slide sits right after its source, with a chart of its own.
    charts = [shape.chart_part.partname for slide in (final.slides[3], final.slides[4]) for shape in slide.shapes
              if shape.has_chart]
    assert len(charts) == 2 and charts[0] != charts[1]
    # Its last step draws the final deck's contact sheet where LibreOffice and pypdfium2 are at hand.
    sheet = tmp_path / "contact-sheet.png"
    if shutil.which("soffice") is None or importlib.util.find_spec("pypdfium2") is None:
        assert "contact sheet" in run.stdout and "skipped" in run.stdout and not sheet.exists()
        return
    from PIL import Image

    with Image.open(sheet) as picture:
        # Six slides in rows of three: two rows of pages a third of the width wide, with their numbers.
        row = 1200 / 3 * final.slide_height / final.slide_width
        assert picture.format == "PNG" and picture.width == 1200
        assert 2 * row * 0.9 < picture.height < 2 * row + 200


def test_readme_documents_every_function() -> None:


    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    section = readme[readme.index("## The 71 functions"):readme.index("## Errors")]
    documented = set(re.findall(r"`([a-z_0-9]+)\(", section))
    functions = {name for name in dir(velmora_native) if callable(getattr(velmora_native, name))
                 and not name.startswith("_")}
    assert documented == functions


def test_readme_first_example_runs_as_written(tmp_path: Path, monkeypatch) -> None:
    import shutil

    import openpyxl

    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    section = readme[readme.index("## Using it"):]
    code = section[section.index("```python\n") + len("```python\n"):section.index("```\n", section.index("```python"))]
    shutil.copy(ROOT / "samples" / "sample.pptx", tmp_path / "deck.pptx")
    book = openpyxl.Workbook()
    book.active.title = "Sheet1"
    book.save(tmp_path / "book.xlsx")
    monkeypatch.chdir(tmp_path)
    exec(compile(code, "README.md", "exec"), {})
    final = pptx.Presentation(str(tmp_path / "final.pptx"))
    assert final.slides[0].shapes[0].text_frame.text == "Q4 report"
    assert final.slides[2].shapes[1].table.cell(1, 2).text == "42"
    assert len(final.slides) == 7
    cells = openpyxl.load_workbook(tmp_path / "new.xlsx")["Sheet1"]
    assert cells["B2"].value == 42 and cells["C2"].value == "=B2*2"
