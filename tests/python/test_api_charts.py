# test_api_charts - velmora.set_chart_data: a chart's caches, formulas and embedded workbook take new
# categories and series; read back by python-pptx, openpyxl, lxml and LibreOffice.
from __future__ import annotations

import io
import sys
import zipfile
from collections import Counter
from pathlib import Path

import openpyxl
import pytest
from lxml import etree
from pptx import Presentation
from pptx.chart.data import CategoryChartData, XyChartData
from pptx.chart.plot import XyPlot
from pptx.enum.chart import XL_CHART_TYPE
from pptx.util import Inches

import velmora
from helpers import CORPUS, SHARED, convert_with_libreoffice, soffice
from package_integrity import integrity_problems

C = "http://schemas.openxmlformats.org/drawingml/2006/chart"
NS = {"c": C}

CATEGORY_TYPES = {
    "column": XL_CHART_TYPE.COLUMN_CLUSTERED,
    "bar": XL_CHART_TYPE.BAR_STACKED,
    "line": XL_CHART_TYPE.LINE_MARKERS,
    "pie": XL_CHART_TYPE.PIE,
    "doughnut": XL_CHART_TYPE.DOUGHNUT,
    "area": XL_CHART_TYPE.AREA,
    "radar": XL_CHART_TYPE.RADAR,
}


def chart_deck(path: Path, kind: str = "column", series: int = 2, categories: int = 3) -> Path:
    """A one-slide deck whose chart "Sales" python-pptx made, with its embedded workbook, beside a
    text box "Note"."""
    prs = Presentation()
    slide = prs.slides.add_slide(prs.slide_layouts[6])
    if kind == "scatter":
        data = XyChartData()
        for s in range(series):
            points = data.add_series(f"S{s}")
            for c in range(categories):
                points.add_data_point(c + 1, (s + 1) * (c + 1))
        chart_type = XL_CHART_TYPE.XY_SCATTER
    else:
        data = CategoryChartData()
        data.categories = [f"C{c}" for c in range(categories)]
        for s in range(series if kind not in ("pie", "doughnut") else 1):
            data.add_series(f"S{s}", [(s + 1) * (c + 1) for c in range(categories)])
        chart_type = CATEGORY_TYPES[kind]
    frame = slide.shapes.add_chart(chart_type, Inches(1), Inches(1), Inches(6), Inches(4), data)
    frame.name = "Sales"
    slide.shapes.add_textbox(Inches(1), Inches(6), Inches(2), Inches(1)).name = "Note"
    prs.save(path)
    return path


def read_chart(path: Path, slide: int = 0, shape: str = "Sales"):
    """(categories, {series name: values}) as python-pptx reads the chart's caches."""
    prs = Presentation(path)
    frame = next(s for s in prs.slides[slide].shapes if s.name == shape)
    plot = frame.chart.plots[0]
    series = {}
    for p in frame.chart.plots:
        for s in p.series:
            series[s.name] = list(s.values)
    return list(plot.categories), series


def embedded_workbook(path: Path, chart_part: str) -> openpyxl.Workbook:
    with zipfile.ZipFile(path) as archive:
        rels = etree.fromstring(archive.read(chart_part.replace("charts/", "charts/_rels/") + ".rels"))
        target = next(r.get("Target") for r in rels if r.get("Type").endswith("/package"))
        name = str(Path(chart_part).parent / target).replace("charts/../", "")
        return openpyxl.load_workbook(io.BytesIO(archive.read(name)))


def part(path: Path, name: str) -> bytes:
    with zipfile.ZipFile(path) as archive:
        return archive.read(name)


def chart_schema_faults(xml: bytes) -> Counter:
    """The faults the ECMA-376 schemas find in a chart part (known quirks forgiven)."""
    schemas = str(SHARED / "schemas")
    if schemas not in sys.path:
        sys.path.insert(0, schemas)
    import validate

    status, detail = validate.check_part(xml, validate.PML, f"{{{C}}}chartSpace", True, lenient=True)
    if status == "OK" or not detail.startswith("line "):
        return Counter([detail] if status != "OK" else [])
    return Counter(e.message for e in validate.PML.schema.error_log if not validate._is_known_quirk(e.message))


def assert_sound(source: Path, output: Path, chart_part: str) -> None:
    assert integrity_problems(output) == integrity_problems(source)
    # A copied series repeats its source's faults (python-pptx writes c:smooth into radar series):
    # the kinds of fault are compared, not their counts.
    assert set(chart_schema_faults(part(output, chart_part))) <= set(chart_schema_faults(part(source, chart_part)))


# --- the chart and its workbook take the data ---------------------------------------------------


@pytest.mark.parametrize("kind", [*CATEGORY_TYPES, "scatter"])
def test_more_categories_and_series(tmp_path, kind):
    source = chart_deck(tmp_path / "in.pptx", kind)
    out = tmp_path / "out.pptx"
    single = kind in ("pie", "doughnut")
    numeric = kind == "scatter"
    categories = [1, 2, 3, 4, 5] if numeric else ["North", "East", "South", "West", "Centre"]
    series = {"Revenue": [10, 12.5, 9, None, 14]} if single else {
        "Revenue": [10, 12.5, 9, None, 14], "Cost": [7, 8, 6, 5, 4], "Margin": [3, 4.5, 3, 2, 10]}
    summary = velmora.set_chart_data(source, out, 0, "Sales", categories=categories, series=series)
    assert summary["workbook_updated"] and summary["formulas_written"]
    assert summary["series_count"] == len(series) and summary["category_count"] == 5
    assert summary["sheet_name"] == "Sheet1"

    read_categories, read_series = read_chart(out)
    if numeric:
        assert list(read_series) == list(series)
        for values, expected in zip(read_series.values(), series.values()):
            assert values == tuple(float(v) if v is not None else None for v in expected) or \
                list(values) == [float(v) if v is not None else None for v in expected]
    else:
        assert read_categories == categories
        assert read_series == {name: [float(v) if v is not None else None for v in values]
                               for name, values in series.items()}

    sheet = embedded_workbook(out, summary["chart_part"])["Sheet1"]
    header = [sheet.cell(1, c + 2).value for c in range(len(series))]
    assert header == list(series)
    assert [sheet.cell(r + 2, 1).value for r in range(5)] == categories
    assert [sheet.cell(r + 2, 2).value for r in range(5)] == series["Revenue"]
    assert_sound(source, out, summary["chart_part"])


def test_fewer_categories_and_series_clear_the_old_cells(tmp_path):
    source = chart_deck(tmp_path / "in.pptx", "line", series=3, categories=4)
    out = tmp_path / "out.pptx"
    summary = velmora.set_chart_data(source, out, 0, {"name": "Sales"}, categories=["Only", "Two"],
                                     series={"Alone": [1, 2]})
    assert (summary["series_removed"], summary["series_count"]) == (2, 1)
    assert read_chart(out) == (["Only", "Two"], {"Alone": [1.0, 2.0]})
    sheet = embedded_workbook(out, summary["chart_part"])["Sheet1"]
    values = [[cell.value for cell in row] for row in sheet.iter_rows(min_row=1, max_row=5, max_col=4)]
    assert values == [[None, "Alone", None, None], ["Only", 1, None, None], ["Two", 2, None, None],
                      [None, None, None, None], [None, None, None, None]]
    xml = etree.fromstring(part(out, summary["chart_part"]))
    assert [f.text for f in xml.iterfind(".//c:ser/c:val//c:f", NS)] == ["Sheet1!$B$2:$B$3"]
    assert_sound(source, out, summary["chart_part"])


def test_added_series_copy_the_last_series_formatting(tmp_path):
    source = chart_deck(tmp_path / "in.pptx", "line", series=2)
    # The last series gets a colour of its own: its copies show it too.
    prs = Presentation(source)
    chart = prs.slides[0].shapes[0].chart
    chart.plots[0].series[1].format.line.color.rgb = __import__("pptx.dml.color", fromlist=["RGBColor"]).RGBColor(
        0x12, 0x34, 0x56)
    prs.save(source)
    out = tmp_path / "out.pptx"
    velmora.set_chart_data(source, out, 0, "Sales", categories=["a", "b", "c"],
                           series={"x": [1, 2, 3], "y": [2, 3, 4], "z": [3, 4, 5], "w": [4, 5, 6]})
    xml = etree.fromstring(part(out, "ppt/charts/chart1.xml"))
    sers = xml.findall(".//c:lineChart/c:ser", NS)
    assert [s.find("c:idx", NS).get("val") for s in sers] == ["0", "1", "2", "3"]
    assert [s.find("c:order", NS).get("val") for s in sers] == ["0", "1", "2", "3"]
    colours = [s.find(".//c:spPr//a:srgbClr", {**NS, "a": "http://schemas.openxmlformats.org/drawingml/2006/main"})
               for s in sers]
    assert [c.get("val") if c is not None else None for c in colours][1:] == ["123456"] * 3


def test_a_rewritten_chart_takes_new_data_again(tmp_path):
    """The formulas, caches and copied series written once are read as the chart's own the next time."""
    source = chart_deck(tmp_path / "in.pptx", "bar")
    first, second, third = (tmp_path / f"{n}.pptx" for n in ("first", "second", "third"))
    velmora.set_chart_data(source, first, 0, "Sales", categories=list("abcdef"),
                           series={f"s{i}": list(range(6)) for i in range(5)})
    velmora.set_chart_data(first, second, 0, "Sales", categories=["x"], series={"only": [9]})
    summary = velmora.set_chart_data(second, third, 0, "Sales", categories=["p", "q"], series={"u": [1, 2], "v": [3, 4]})
    assert (summary["series_before"], summary["series_added"]) == (1, 1)
    assert read_chart(third) == (["p", "q"], {"u": [1.0, 2.0], "v": [3.0, 4.0]})
    sheet = embedded_workbook(third, summary["chart_part"])["Sheet1"]
    assert [[c.value for c in row] for row in sheet.iter_rows(min_row=1, max_row=7, max_col=6)] == [
        [None, "u", "v", None, None, None], ["p", 1, 3, None, None, None], ["q", 2, 4, None, None, None],
        *[[None] * 6 for _ in range(4)]]
    assert_sound(source, third, summary["chart_part"])


@pytest.mark.parametrize("slide", [0, "ppt/slides/slide1.xml"])
def test_chart_inside_a_group_by_id(tmp_path, slide):
    source = chart_deck(tmp_path / "in.pptx")
    prs = Presentation(source)
    shapes = prs.slides[0].shapes
    chart = next(s for s in shapes if s.name == "Sales")
    group = shapes.add_group_shape([chart])
    prs.save(source)
    out = tmp_path / "out.pptx"
    summary = velmora.set_chart_data(source, out, slide, chart.shape_id, categories=["g"], series={"grouped": [5]})
    assert summary["shape_id"] == chart.shape_id
    grouped = next(s for s in Presentation(out).slides[0].shapes if s.shape_id == group.shape_id)
    frame = next(iter(grouped.shapes))
    assert list(frame.chart.plots[0].categories) == ["g"]
    assert [list(s.values) for s in frame.chart.plots[0].series] == [[5.0]]


# --- corpus decks -------------------------------------------------------------------------------

CORPUS_CHARTS = ["pyx-shp-common-props.pptx", "pyx-ph-populated-placeholders.pptx", "poi-aascu-leadershipsummit-charts-tables.pptx",
                 "sc-025-chart-8charts.pptx", "sc-009-table-charts-ole.pptx", "pyx-cht-series-11charts.pptx",
                 "mkd-test-chart-table.pptx", "php-ChartBar-libreoffice.pptx",
                 "pa-ChartWithExternalData.pptx", "sc-charts-002-dir-entries.pptx", "sc-charts-004-chart-tags.pptx",
                 "pa-automizer-output-13slides.pptx", "poi-stress021-41slides-charts.pptx"]


def chart_frames(path: Path):
    """(slide index, shape id) of every chart graphic frame at the top of a slide's tree, per python-pptx."""
    prs = Presentation(path)
    for index, slide in enumerate(prs.slides):
        for shape in slide.shapes:
            if shape.has_chart:
                yield index, shape.shape_id


@pytest.mark.parametrize("name", CORPUS_CHARTS)
def test_corpus_charts(tmp_path, name):
    source = CORPUS / name
    frames = list(chart_frames(source))
    assert frames, "the deck holds charts python-pptx sees"
    done = 0
    refused: set[str] = set()
    for n, (slide, shape_id) in enumerate(frames):
        out = tmp_path / f"out{n}.pptx"
        try:
            summary = velmora.set_chart_data(source, out, slide, shape_id, categories=["Alpha", "Beta", "Gamma"],
                                             series={"One": [1, 2, 3], "Two": [4, None, 6]})
        except RuntimeError as error:
            # a bubble chart (sc-charts-004), a doughnut without series (sc-025 chart1)
            assert ("is not supported" in str(error) or "has no series" in str(error)) and not out.exists(), str(error)
            refused.add(str(error))
            continue
        done += 1
        prs = Presentation(out)
        chart = next(s for s in prs.slides[slide].shapes if s.shape_id == shape_id).chart
        if isinstance(chart.plots[0], XyPlot):  # the categories are the x values
            xs = etree.fromstring(part(out, summary["chart_part"])).find(".//c:ser/c:xVal", NS)
            assert [v.text for v in xs.iterfind(".//c:pt/c:v", NS)] == ["Alpha", "Beta", "Gamma"]
        else:
            assert list(chart.plots[0].categories) == ["Alpha", "Beta", "Gamma"]
        values = [list(s.values) for p in chart.plots for s in p.series]
        assert values == [[1.0, 2.0, 3.0], [4.0, None, 6.0]]
        if summary["workbook_updated"]:
            sheet = embedded_workbook(out, summary["chart_part"])[summary["sheet_name"]]
            cells = {c.value for row in sheet.iter_rows() for c in row}
            assert {4, 6} <= cells
            # Names and categories go to the cells the chart read them from, when it did.
            ser = etree.fromstring(part(out, summary["chart_part"])).find(".//c:ser", NS)
            if ser.find("c:tx/c:strRef", NS) is not None:
                assert {"One", "Two"} <= cells
            if ser.find("c:cat/c:strRef", NS) is not None:
                assert {"Alpha", "Beta", "Gamma"} <= cells
        else:
            assert summary["workbook_part"] is None
        assert_sound(source, out, summary["chart_part"])
    assert done or refused == {"invalid input: chart type bubbleChart is not supported"}


def test_chart_without_embedded_workbook_gets_its_caches(tmp_path):
    out = tmp_path / "out.pptx"
    slide, shape = next(chart_frames(CORPUS / "mkd-test-chart-table.pptx"))
    before = part(CORPUS / "mkd-test-chart-table.pptx", "ppt/charts/_rels/chart1.xml.rels")
    summary = velmora.set_chart_data(CORPUS / "mkd-test-chart-table.pptx", out, slide, shape,
                                     categories=["X"], series={"Only": [42]})
    assert summary["workbook_part"] is None and not summary["workbook_updated"]
    assert part(out, "ppt/charts/_rels/chart1.xml.rels") == before
    categories, series = read_chart(out, slide, next(s.name for s in Presentation(out).slides[slide].shapes
                                                     if s.shape_id == shape))
    assert (categories, series) == (["X"], {"Only": [42.0]})


# --- LibreOffice shows the new data --------------------------------------------------------------


@pytest.mark.skipif(soffice() is None, reason="LibreOffice is not installed")
def test_libreoffice_reads_the_new_data(tmp_path):
    source = chart_deck(tmp_path / "in.pptx", "column")
    out = tmp_path / "charted.pptx"
    velmora.set_chart_data(source, out, 0, "Sales", categories=["Zanzibar", "Quito", "Oslo", "Lima"],
                           series={"Rainfall": [11, 22, 33, 44], "Sunshine": [5, 6, 7, 8], "Wind": [1, 2, 3, 4]})
    converted = convert_with_libreoffice([out], tmp_path, "odp")
    with zipfile.ZipFile(converted / "charted.odp") as odp:
        objects = [n for n in odp.namelist() if n.startswith("Object") and n.endswith("content.xml")]
        text = b"".join(odp.read(n) for n in objects).decode()
    for word in ("Zanzibar", "Quito", "Oslo", "Lima", "Rainfall", "Sunshine", "Wind", ">44<"):
        assert word in text
    # The embedded workbook, as LibreOffice Calc reads it.
    with zipfile.ZipFile(out) as archive:
        name = next(n for n in archive.namelist() if n.startswith("ppt/embeddings/") and n.endswith(".xlsx"))
        (tmp_path / "data.xlsx").write_bytes(archive.read(name))
    csv_folder = convert_with_libreoffice([tmp_path / "data.xlsx"], tmp_path / "calc", "csv")
    rows = [line.split(",") for line in (csv_folder / "data.csv").read_text().splitlines()]
    assert rows == [["", "Rainfall", "Sunshine", "Wind"], ["Zanzibar", "11", "5", "1"], ["Quito", "22", "6", "2"],
                    ["Oslo", "33", "7", "3"], ["Lima", "44", "8", "4"]]


# --- errors write nothing ------------------------------------------------------------------------


@pytest.mark.parametrize("shape, categories, series, message", [
    ("Sales", ["a", "b"], {"s": [1, 2], "t": [1]}, "unequal length"),
    ("Sales", ["a", "b", "c"], {"s": [1, 2]}, "2 values for 3 categories"),
    ("Sales", ["a"], {"s": [float("nan")]}, "not a finite number"),
    ("Sales", ["a"], {"s": [float("inf")]}, "not a finite number"),
    ("Sales", [], {"s": []}, "no categories"),
    ("Sales", ["a"], {}, "no series"),
    ("Sales", ["a"], {"s": ["1"]}, "must be a number or null"),
    ("Note", ["a"], {"s": [1]}, "shows no chart"),
    ("Missing", ["a"], {"s": [1]}, 'no shape with name "Missing"'),
])
def test_bad_data_writes_nothing(tmp_path, shape, categories, series, message):
    source = chart_deck(tmp_path / "in.pptx")
    out = tmp_path / "out.pptx"
    with pytest.raises(RuntimeError, match=message):
        velmora.set_chart_data(source, out, 0, shape, categories=categories, series=series)
    assert not out.exists()


@pytest.mark.parametrize("name", ["oxs-Of16-01-chartex.pptx", "pa-ChartWaterfall-chartex.pptx"])
def test_chartex_is_refused(tmp_path, name):
    from lxml import etree as et

    with zipfile.ZipFile(CORPUS / name) as archive:
        slide = et.fromstring(archive.read("ppt/slides/slide1.xml"))
    frame = next(e for e in slide.iter("{*}graphicFrame"))
    shape_id = int(next(frame.iter("{*}cNvPr")).get("id"))
    out = tmp_path / "out.pptx"
    with pytest.raises(RuntimeError, match="chartEx is not supported|shows no chart"):
        velmora.set_chart_data(CORPUS / name, out, 0, shape_id, categories=["a"], series={"s": [1]})
    assert not out.exists()


# --- a table over the data follows it ------------------------------------------------------------


@pytest.mark.parametrize("series, ref", [
    ({"One": [1, 2, 3], "Two": [4, 5, 6]}, "A1:C4"),
    ({f"S{i}": [i, i + 1, i + 2] for i in range(5)}, "A1:F4"),
])
def test_workbook_table_covers_the_new_data(tmp_path, series, ref):
    source = CORPUS / "pyx-shp-common-props.pptx"
    slide, shape = next(chart_frames(source))
    out = tmp_path / "out.pptx"
    summary = velmora.set_chart_data(source, out, slide, shape, categories=["a", "b", "c"], series=series)
    assert summary["tables_resized"] == 1
    sheet = embedded_workbook(out, summary["chart_part"])[summary["sheet_name"]]
    table = sheet.tables["Table1"]
    assert table.ref == ref
    names = [c.name for c in table.tableColumns]
    assert names == [" ", *series]
    # Each column's name is its header cell's text, as spreadsheet applications require.
    assert [sheet.cell(1, c + 1).value for c in range(1, len(names))] == names[1:]
    ids = [c.id for c in table.tableColumns]
    assert len(set(ids)) == len(ids)


@pytest.mark.parametrize("series", [[("Sales", [1, 2, 3]), ("sales", [4, 5, 6])], [("Q", [1, 2, 3]), ("Q", [4, 5, 6])]])
def test_repeated_names_over_a_workbook_table_are_refused(tmp_path, series):
    # A table whose column names repeat (letter case aside) is a damaged workbook to Excel.
    source = CORPUS / "pyx-shp-common-props.pptx"
    slide, shape = next(chart_frames(source))
    out = tmp_path / "out.pptx"
    with pytest.raises(RuntimeError, match="column names must differ"):
        velmora.set_chart_data(source, out, slide, shape, categories=["a", "b", "c"], series=series)
    assert not out.exists()
