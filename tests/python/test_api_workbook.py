# test_api_workbook - velmora.update_workbook: every cell kind SpreadsheetML holds, rows and cells
# without r, formulas overwritten, read back by openpyxl, lxml and LibreOffice.
from __future__ import annotations

import csv
import io
import math
import re
import subprocess
import zipfile
from decimal import Decimal
from functools import lru_cache
from pathlib import Path

import openpyxl
import pytest
import velmora_native
from lxml import etree

import velmora
import zipcraft
from helpers import CORPUS, SHARED, soffice
from test_workbook_cells import MAIN, SHEET, STRINGS, first_worksheet, workbook_entries, worksheet

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
CALC_CHAIN_TYPE = "application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"


def build(tmp_path: Path, name: str = "book.xlsx", **options) -> Path:
    path = tmp_path / name
    path.write_bytes(zipcraft.build(workbook_entries(**options)))
    return path


def part(path: Path, name: str) -> bytes:
    with zipfile.ZipFile(path) as package:
        return package.read(name)


def cell_xml(path: Path, reference: str) -> etree._Element:
    (cell,) = etree.fromstring(part(path, SHEET)).xpath(f"//m:c[@r='{reference}']", namespaces=NS)
    return cell


@lru_cache(maxsize=1)
def sml_schema() -> etree.XMLSchema:
    return etree.XMLSchema(etree.parse(str(SHARED / "schemas" / "ecma376-transitional" / "sml.xsd")))


def schema_faults(xml: bytes) -> list[str]:
    schema = sml_schema()
    schema.validate(etree.fromstring(xml))
    return sorted({re.sub(r"^.*?:\d+:\d+:", "", str(error)) for error in schema.error_log})


def sheet_values(path: Path, title: str = "Sheet1", data_only: bool = False) -> dict[str, object]:
    sheet = openpyxl.load_workbook(path, data_only=data_only)[title]
    return {cell.coordinate: cell.value for row in sheet.iter_rows() for cell in row if cell.value is not None}


def libreoffice_csv(files: list[Path], folder: Path) -> dict[str, list[list[str]]]:
    """Each workbook's first sheet as LibreOffice computes it (formulas recalculated), by file stem."""
    subprocess.run([soffice(), f"-env:UserInstallation={(folder / 'profile').as_uri()}", "--headless", "--norestore",
                    "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1", "--outdir", str(folder / "csv"),
                    *map(str, files)], check=True, capture_output=True, timeout=900)
    return {path.stem: list(csv.reader(io.StringIO(path.read_text(encoding="utf-8", errors="replace"))))
            for path in (folder / "csv").glob("*.csv")}


needs_libreoffice = pytest.mark.skipif(soffice() is None, reason="LibreOffice is not installed")

KINDS = {
    "A2": None,  # the shared string "old" cleared
    "B2": 42,
    "C2": 2.5,
    "D2": "total & <more>",
    "E2": velmora.InlineString("inline text"),
    "F2": True,
    "G2": False,
    "H2": velmora.Formula("=B2*C2"),
    "I2": Decimal("-0.125"),
    "B3": velmora.Formula('IF(F2,D2&"!","no")'),
    "C3": velmora.Formula('="_x0041_ " & D2'),  # formula text as written, "_x0041_" no escape
    "D3": "_x0041_",  # cell text: the underscore escaped so that it reads back as written
}
READ_BACK = {"B2": 42, "C2": 2.5, "D2": "total & <more>", "E2": "inline text", "F2": True, "G2": False,
             "H2": "=B2*C2", "I2": -0.125, "B3": '=IF(F2,D2&"!","no")', "C3": '="_x0041_ " & D2', "D3": "_x0041_"}


@pytest.mark.parametrize("strings", ["shared", "none"])
def test_every_kind_reads_back(tmp_path, strings):
    """Values and types through openpyxl; in the XML: booleans t="b", inline strings t="inlineStr" even
    beside a shared-string table, formulas an f without a cached v, and the workbook set to calculate."""
    source = build(tmp_path, **({} if strings == "shared" else {"strings": None}))
    output = tmp_path / "out" / "book.xlsx"
    summary = velmora.update_workbook(source, output, "Sheet1", KINDS)
    values = sheet_values(output)
    if strings == "none":  # openpyxl leaves "_x005F_" undecoded in inline strings (LibreOffice and Excel decode it)
        assert values.pop("D3") == "_x005F_x0041_"
    assert values == {key: value for key, value in READ_BACK.items() if key in values}
    assert set(READ_BACK) - set(values) == ({"D3"} if strings == "none" else set())
    assert {key: summary[key] for key in ("cells_written", "cells_cleared", "formulas_written", "calculate_on_load",
                                          "calc_chain_removed")} == {"cells_written": 11, "cells_cleared": 1,
                                                                     "formulas_written": 3, "calculate_on_load": True,
                                                                     "calc_chain_removed": False}
    assert summary["strings_appended"] == (2 if strings == "shared" else 0)
    assert (cell_xml(output, "F2").get("t"), cell_xml(output, "F2").findtext("m:v", namespaces=NS)) == ("b", "1")
    assert cell_xml(output, "E2").get("t") == "inlineStr"
    formula = cell_xml(output, "H2")
    assert (formula.findtext("m:f", namespaces=NS), formula.find("m:v", namespaces=NS)) == ("B2*C2", None)
    calc = etree.fromstring(part(output, "xl/workbook.xml")).find("m:calcPr", namespaces=NS)
    assert calc is not None and calc.get("fullCalcOnLoad") == "1"
    for name in (SHEET, "xl/workbook.xml") + ((STRINGS,) if strings == "shared" else ()):
        assert schema_faults(part(output, name)) == schema_faults(part(source, name)), name
    # The same cells in memory give the same package.
    assert velmora.update_workbook_bytes(source.read_bytes(), "Sheet1", KINDS) == output.read_bytes()


@needs_libreoffice
def test_libreoffice_computes_the_formulas(tmp_path):
    """The formulas carry no cached value: LibreOffice computes them on load, and a recalculated copy
    gives openpyxl's data_only reading the values."""
    output = tmp_path / "book.xlsx"
    velmora.update_workbook(build(tmp_path, "source.xlsx"), output, "Sheet1", KINDS)
    rows = libreoffice_csv([output], tmp_path)["book"]
    assert rows[1][1:9] == ["42", "2.5", "total & <more>", "inline text", "TRUE", "FALSE", "105", "-0.125"]
    assert rows[2][1:4] == ["total & <more>!", "_x0041_ total & <more>", "_x0041_"]
    subprocess.run([soffice(), f"-env:UserInstallation={(tmp_path / 'profile').as_uri()}", "--headless",
                    "--norestore", "--convert-to", "xlsx", "--outdir", str(tmp_path / "lo"), str(output)],
                   check=True, capture_output=True, timeout=900)
    computed = sheet_values(tmp_path / "lo" / "book.xlsx", data_only=True)
    assert (computed["H2"], computed["B3"]) == (105, "total & <more>!")


# Rows and cells without r: row 1 has A1 and B1 by order, row 3 comes with its number and holds B3 and
# then C3 by order, and the row after it is row 4.
UNNUMBERED = ('<sheetData><row><c><v>1</v></c><c t="s"><v>0</v></c></row>'
              '<row r="3"><c r="B3"><v>5</v></c><c><v>6</v></c></row>'
              '<row><c><v>8</v></c></row></sheetData>')


def test_rows_and_cells_without_r_follow_their_order(tmp_path):
    source = build(tmp_path, sheet=worksheet(UNNUMBERED, dimension=""))
    assert sheet_values(source) == {"A1": 1, "B1": "old", "B3": 5, "C3": 6, "A4": 8}
    output = tmp_path / "out.xlsx"
    velmora.update_workbook(source, output, "Sheet1", {"A1": 10, "B1": None, "D1": "new", "A2": 7,
                                                       "C3": velmora.Formula("B3*2"), "B4": True})
    assert sheet_values(output) == {"A1": 10, "D1": "new", "A2": 7, "B3": 5, "C3": "=B3*2", "A4": 8, "B4": True}
    sheet = part(output, SHEET).decode()
    # Untouched elements keep their form: the rows and cells found by order still have no r.
    assert sheet.count("<row>") == 2 and '<c><v>8</v></c>' in sheet
    if soffice() is not None:  # LibreOffice places them alike, and computes the formula
        rows = libreoffice_csv([output], tmp_path)["out"]
        assert [row[:4] for row in rows] == [["10", "", "", "new"], ["7", "", "", ""], ["", "5", "10", ""],
                                             ["8", "TRUE", "", ""]]


def test_the_catalogue_still_refuses_rows_without_r(tmp_path):
    source = build(tmp_path, sheet=worksheet(UNNUMBERED, dimension=""))
    with pytest.raises(RuntimeError) as error:
        velmora_native.update_workbook_cells(source.read_bytes(), "Sheet1", '[["A1", "n", "1"]]')
    assert str(error.value) == "invalid input: worksheet row has no index"


FORMULAS = ('<sheetData><row r="2"><c r="A2"><v>2</v></c><c r="B2"><f>A2*2</f><v>4</v></c>'
            '<c r="C2"><f t="shared" ref="C2:C3" si="0">A2+1</f><v>3</v></c></row>'
            '<row r="3"><c r="A3"><v>5</v></c><c r="C3"><f t="shared" si="0"/><v>6</v></c>'
            '<c r="D3"><f t="array" ref="D3:D4">A2:A3*2</f><v>4</v></c></row></sheetData>')
CHAIN = f'<calcChain {MAIN}><c r="B2" i="1"/><c r="C2"/><c r="C3"/><c r="D3"/></calcChain>'


def with_chain(tmp_path: Path) -> Path:
    """The formula sheet with a calculation chain, related from the workbook and declared."""
    entries = workbook_entries(sheet=worksheet(FORMULAS, dimension=""))
    for entry in entries:
        if entry.name == "[Content_Types].xml":
            entry.content = entry.content.replace(b"</Types>", f'<Override PartName="/xl/calcChain.xml" ContentType="{CALC_CHAIN_TYPE}"/></Types>'.encode())
        if entry.name == "xl/_rels/workbook.xml.rels":
            entry.content = entry.content.replace(b"</Relationships>", f'<Relationship Id="rId9" Type="{REL}/calcChain" Target="calcChain.xml"/></Relationships>'.encode())
    entries.append(zipcraft.Entry("xl/calcChain.xml", CHAIN.encode(), zipcraft.DEFLATED))
    path = tmp_path / "formulas.xlsx"
    path.write_bytes(zipcraft.build(entries))
    return path


def test_a_formula_cell_overwritten_by_a_value_loses_its_formula_and_the_chain_goes(tmp_path):
    source, output = with_chain(tmp_path), tmp_path / "out.xlsx"
    summary = velmora.update_workbook(source, output, "Sheet1", {"B2": 9, "C3": "text"})
    assert (summary["formulas_removed"], summary["calc_chain_removed"], summary["calculate_on_load"]) == (2, True, True)
    assert cell_xml(output, "B2").find("m:f", namespaces=NS) is None
    assert sheet_values(output)["B2"] == 9 and sheet_values(output)["C2"] == "=A2+1"
    with zipfile.ZipFile(output) as package:
        assert "xl/calcChain.xml" not in package.namelist()
        assert b"calcChain" not in package.read("[Content_Types].xml")
        assert b"calcChain" not in package.read("xl/_rels/workbook.xml.rels")
    openpyxl.load_workbook(output)


def test_a_formula_replaced_by_a_formula_keeps_the_chain(tmp_path):
    source, output = with_chain(tmp_path), tmp_path / "out.xlsx"
    summary = velmora.update_workbook(source, output, "Sheet1", {"B2": velmora.Formula("A2*3")})
    assert (summary["formulas_removed"], summary["calc_chain_removed"]) == (1, False)
    assert part(output, "xl/calcChain.xml") == CHAIN.encode()
    assert sheet_values(output)["B2"] == "=A2*3"


BAD_CELLS = [
    ({"B2": 1}, "Sheet2", "invalid input: sheet Sheet2 was not found"),
    ({"B0": 1}, "Sheet1", "invalid input: invalid cell reference: B0"),
    ({"B2": math.nan}, "Sheet1", "invalid input: cell B2 value is not a finite number: nan"),
    ({"B2": -math.inf}, "Sheet1", "invalid input: cell B2 value is not a finite number: -inf"),
    ({"B2": Decimal("Infinity")}, "Sheet1", "invalid input: cell B2 value is not a finite number: inf"),
    ({"B2": velmora.Formula("=A1&\x01")}, "Sheet1", "formula"),
    ({"B2": velmora.Formula("=")}, "Sheet1", "invalid input: cell B2 formula is empty"),
    ({"B2": "a\x00b"}, "Sheet1", "cell B2 text"),
    ({"B2": velmora.InlineString("x\ufffe")}, "Sheet1", "cell B2 text"),
    ({"B2": "x" * 32768}, "Sheet1", "invalid input: cell B2 text is longer than 32767 characters"),
    ({"C2": 1}, "Sheet1", "invalid input: cell C2 holds the formula of a shared formula, array or data table over C2:C3"),
    ({"D3": None}, "Sheet1", "invalid input: cell D3 holds the formula of a shared formula, array or data table over D3:D4"),
]


@pytest.mark.parametrize("cells, sheet, message", BAD_CELLS, ids=[m.split(": ")[-1][:40] for _, _, m in BAD_CELLS])
def test_bad_input_is_refused_and_nothing_is_written(tmp_path, cells, sheet, message):
    source = with_chain(tmp_path)
    output = tmp_path / "out" / "book.xlsx"
    output.parent.mkdir()
    output.write_bytes(b"before")
    with pytest.raises(RuntimeError) as error:
        velmora.update_workbook(source, output, sheet, cells)
    assert message in str(error.value)
    assert error.value.kind == "invalid_input"
    assert sorted(p.name for p in output.parent.iterdir()) == ["book.xlsx"] and output.read_bytes() == b"before"


def test_values_of_no_cell_kind_are_refused_before_the_engine_runs(tmp_path):
    with pytest.raises(TypeError, match="not list"):
        velmora.update_workbook(build(tmp_path), tmp_path / "out.xlsx", "Sheet1", {"B2": [1]})
    with pytest.raises(TypeError, match="dates are numbers"):
        import datetime
        velmora.update_workbook(build(tmp_path), tmp_path / "out.xlsx", "Sheet1", {"B2": datetime.date(2026, 1, 1)})
    assert not (tmp_path / "out.xlsx").exists()


@pytest.mark.parametrize("workbook, expected", [
    # calcPr absent: created before the first child that follows it (here extLst), or at the end.
    ('<workbook {m}><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets><extLst/></workbook>',
     '</sheets><calcPr fullCalcOnLoad="1"/><extLst/></workbook>'),
    ('<x:workbook {x}><x:sheets><x:sheet name="Sheet1" sheetId="1" r:id="rId1"/></x:sheets></x:workbook>',
     '</x:sheets><x:calcPr fullCalcOnLoad="1"/></x:workbook>'),
    ('<workbook {m}><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets><calcPr calcId="1" fullCalcOnLoad="0"/></workbook>',
     '<calcPr calcId="1" fullCalcOnLoad="1"/></workbook>'),
])
def test_calculation_on_load_is_set_in_its_place(tmp_path, workbook, expected):
    entries = workbook_entries()
    main = MAIN.split("=", 1)[1]
    for entry in entries:
        if entry.name == "xl/workbook.xml":
            entry.content = workbook.format(m=f'{MAIN} xmlns:r="{REL}"', x=f'xmlns:x={main} xmlns:r="{REL}"').encode()
    source = tmp_path / "book.xlsx"
    source.write_bytes(zipcraft.build(entries))
    output = tmp_path / "out.xlsx"
    velmora.update_workbook(source, output, "Sheet1", {"C2": velmora.Formula("B2+1")})
    written = part(output, "xl/workbook.xml")
    assert written.decode().endswith(expected)
    assert schema_faults(written) == schema_faults(part(source, "xl/workbook.xml"))
    assert openpyxl.load_workbook(output)["Sheet1"]["C2"].value == "=B2+1"


def test_values_alone_leave_the_workbook_part_unless_asked(tmp_path):
    source = build(tmp_path)
    velmora.update_workbook(source, tmp_path / "a.xlsx", "Sheet1", {"C2": 3})
    velmora.update_workbook(source, tmp_path / "b.xlsx", "Sheet1", {"C2": 3}, recalculate=True)
    with zipfile.ZipFile(source) as before, zipfile.ZipFile(tmp_path / "a.xlsx") as after:
        for info in before.infolist():  # every part but the sheet copied byte for byte
            if info.filename != SHEET:
                assert after.read(info.filename) == before.read(info.filename), info.filename
    assert b'fullCalcOnLoad="1"' in part(tmp_path / "b.xlsx", "xl/workbook.xml")


# --- corpus workbooks -------------------------------------------------------------------------

def corpus_cases() -> list[Path]:
    return sorted(p for p in CORPUS.glob("*.xls[xm]") if "BROKEN" not in p.name)


def corpus_plan(sheet) -> dict[str, object]:
    """A cell of every kind and a formula over one of them, in a new row below the last cell present (in
    the first row with A to E free when the cells reach the last row)."""
    row = max((r for r, _ in sheet._cells), default=0) + 1
    if row > 1048576:
        row = next(r for r in range(1, 1048577) if all((r, c) not in sheet._cells for c in range(1, 6)))
    return {f"A{row}": 4242.5, f"B{row}": "velmora wrote this", f"C{row}": velmora.InlineString("inline"),
            f"D{row}": True, f"E{row}": velmora.Formula(f"A{row}*2")}


@pytest.fixture(scope="module")
def corpus_outputs(tmp_path_factory) -> dict[str, tuple[Path, str, dict]]:
    folder = tmp_path_factory.mktemp("corpus")
    outputs = {}
    for path in corpus_cases():
        sheet = first_worksheet(path.read_bytes())
        if sheet is None:
            continue
        cells = corpus_plan(sheet)
        output = folder / path.name
        velmora.update_workbook(path, output, sheet.title, cells)
        outputs[path.name] = (output, sheet.title, cells)
    return outputs


def test_corpus_workbooks_take_every_kind(corpus_outputs):
    assert "poi-59746-no-row-numbers.xlsx" in corpus_outputs  # rows without r: the catalogue refuses it
    assert len(corpus_outputs) >= 10, sorted(corpus_outputs)
    for name, (output, title, cells) in corpus_outputs.items():
        sheet = openpyxl.load_workbook(output)[title]
        a, b, c, d, e = cells
        assert [sheet[ref].value for ref in cells] == [4242.5, "velmora wrote this", "inline", True,
                                                       "=" + cells[e]], name
        original = first_worksheet((CORPUS / name).read_bytes())
        kept = {key: cell.value for key, cell in original._cells.items()}  # not iter_rows: dimensions can span a sheet
        assert {key: sheet._cells[key].value for key in kept} == kept, name


@needs_libreoffice
def test_corpus_workbooks_compute_in_libreoffice(corpus_outputs, tmp_path):
    sheets = libreoffice_csv([output for output, _, _ in corpus_outputs.values()], tmp_path)
    checked = [name for name, (output, _, _) in corpus_outputs.items() if output.stem in sheets]
    assert len(checked) == len(corpus_outputs), sorted(set(corpus_outputs) - set(checked))
    for name, (output, title, cells) in corpus_outputs.items():
        row = next(r for r in sheets[output.stem] if "velmora wrote this" in r)
        a, b, c, d, e = [cell for cell in row if cell][:5]  # numbers as the columns' formats show them
        assert (float(a), b, c, d, float(e)) == (4242.5, "velmora wrote this", "inline", "TRUE", 8485), name


def test_workbook_cells_command_writes_every_kind(tmp_path, capsys):
    from velmora.cli import main

    source = build(tmp_path)
    status = main(["workbook-cells", "--sheet", "Sheet1", "--cell", "B2", "n", "1e3", "--cell", "C2", "b", "true",
                   "--cell", "D2", "f", "=B2+1", "--cell", "E2", "i", "x", "--cell", "A2", "e", "", str(source),
                   "-o", str(tmp_path / "out")])
    assert status == 0, capsys.readouterr().err
    output = tmp_path / "out" / "book.xlsx"
    assert sheet_values(output) == {"B2": 1000, "C2": True, "D2": "=B2+1", "E2": "x"}
    status = main(["workbook-cells", "--sheet", "Sheet1", "--cell", "B2", "b", "maybe", str(source),
                   "-o", str(tmp_path / "bad")])
    assert status == 1 and "boolean is not 1, 0, true or false: maybe" in capsys.readouterr().err
    assert not (tmp_path / "bad" / "book.xlsx").exists()
