"""velmora.fill with charts: each filled slide's chart shows its own data (caches and embedded
workbook), series in the order the data gives them. Read back with python-pptx and openpyxl."""
from __future__ import annotations

import io
import shutil
import subprocess
import sys
from pathlib import Path

import openpyxl
import pptx
import pytest

import velmora
from helpers import CORPUS, soffice
from package_integrity import integrity_problems

CHART_DECK = CORPUS / "poi-aascu-leadershipsummit-charts-tables.pptx"  # slide 6 "Chart 8": embedded workbook


def charts_of(path: Path) -> list:
    return [shape for slide in pptx.Presentation(str(path)).slides for shape in slide.shapes if shape.has_chart]


def test_each_use_of_a_chart_slide_shows_its_own_data(sample_deck: Path, tmp_path: Path) -> None:
    output = tmp_path / "out.pptx"
    data = {"slides": [
        {"template": 3, "charts": {"グラフ 3": {"categories": ["A", "B", "C"],
                                              "series": {"Zeta": [1, 2, 3], "Alpha": [4, 5, None]}}}},
        {"template": 3, "charts": {"グラフ 3": {"categories": ["Q1", "Q2"], "series": {"Revenue": [10, 12.5]}}}},
    ]}
    report = velmora.fill(sample_deck, data, output)
    assert [slide["charts"] for slide in report["slides"]] == [1, 1]
    first, second = charts_of(output)
    assert first.chart_part.partname != second.chart_part.partname
    plot = first.chart.plots[0]
    assert list(plot.categories) == ["A", "B", "C"]
    # The data's order, not the names' order.
    assert [(s.name, list(s.values)) for s in plot.series] == [("Zeta", [1, 2, 3]), ("Alpha", [4, 5, None])]
    plot = second.chart.plots[0]
    assert list(plot.categories) == ["Q1", "Q2"]
    assert [(s.name, list(s.values)) for s in plot.series] == [("Revenue", [10, 12.5])]
    assert integrity_problems(output) == []


@pytest.mark.skipif(not CHART_DECK.exists(), reason="corpus deck with an embedded chart workbook not present")
def test_the_embedded_workbook_holds_the_new_data(tmp_path: Path) -> None:
    output = tmp_path / "out.pptx"
    data = {"slides": [{"template": 6, "charts": {"Chart 8": {
        "categories": ["North", "South", "East"], "series": {"2025": [3, 4, 5], "2026": [6, 7, 8]}}}}]}
    velmora.fill(CHART_DECK, data, output)
    (frame,) = charts_of(output)
    plot = frame.chart.plots[0]
    assert list(plot.categories) == ["North", "South", "East"]
    assert [(s.name, list(s.values)) for s in plot.series] == [("2025", [3, 4, 5]), ("2026", [6, 7, 8])]
    book = openpyxl.load_workbook(io.BytesIO(frame.chart.part.chart_workbook.xlsx_part.blob))
    values = {cell.value for row in book.worksheets[0].iter_rows() for cell in row if cell.value is not None}
    assert {"North", "South", "East", 3, 4, 5, 6, 7, 8} <= values
    assert integrity_problems(output) == []


@pytest.mark.parametrize("chart, message", [
    ({"categories": ["A", "B"], "series": {"S": [1]}}, "series"),
    ({"categories": ["A"], "series": {"S": [1]}, "colour": "red"}, "colour"),
])
def test_bad_chart_data_writes_nothing(sample_deck: Path, tmp_path: Path, chart: dict, message: str) -> None:
    output = tmp_path / "out.pptx"
    with pytest.raises(Exception, match=message):
        velmora.fill(sample_deck, {"slides": [{"template": 3, "charts": {"グラフ 3": chart}}]}, output)
    assert not output.exists()


def test_a_shape_that_is_not_a_chart_is_refused(sample_deck: Path, tmp_path: Path) -> None:
    output = tmp_path / "out.pptx"
    data = {"slides": [{"template": 3, "charts": {"タイトル 1": {"categories": ["A"], "series": {"S": [1]}}}}]}
    with pytest.raises(RuntimeError, match="is not a chart"):
        velmora.fill(sample_deck, data, output)
    assert not output.exists()


@pytest.mark.skipif(soffice() is None, reason="LibreOffice is not installed")
def test_fill_command_renders_a_contact_sheet(sample_deck: Path, tmp_path: Path) -> None:
    pytest.importorskip("pypdfium2")
    from PIL import Image

    data = tmp_path / "north.json"
    data.write_text('{"slides": [{"template": 0}, {"template": 2}]}', encoding="utf-8")
    out = tmp_path / "out"
    run = subprocess.run([sys.executable, "-m", "velmora", "fill", str(sample_deck), str(data), "-o", str(out),
                          "--render"], capture_output=True, text=True, check=False)
    assert run.returncode == 0, run.stderr
    assert len(pptx.Presentation(str(out / "north.pptx")).slides) == 2
    with Image.open(out / "north.png") as sheet:
        assert sheet.width > 0 and sheet.height > 0
    assert shutil.which("velmora") is None or "contact_sheet" in run.stdout
