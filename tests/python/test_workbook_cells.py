# test_workbook_cells - update_workbook_cells: cell values written into a sheet of an XLSX package in memory.
from __future__ import annotations

import io
import json
import re
import struct
import subprocess
import time
import zipfile
from pathlib import Path

import openpyxl
import pytest
from lxml import etree
import velmora_native
from openpyxl.worksheet.worksheet import Worksheet

import zipcraft
from helpers import CORPUS, soffice

SHEET = "xl/worksheets/sheet1.xml"
STRINGS = "xl/sharedStrings.xml"
MAIN = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
SHEET_DATA = '<sheetData><row r="2" spans="1:2"><c r="A2" t="s"><v>0</v></c><c r="B2"><v>7</v></c></row></sheetData>'


def worksheet(sheet_data: str = SHEET_DATA, dimension: str = '<dimension ref="A2:B2"/>') -> str:
    return f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet {MAIN}>{dimension}{sheet_data}</worksheet>'


def workbook_entries(sheet: str | None = None, strings: str | None = '<sst {} count="1" uniqueCount="1"><si><t>old</t></si></sst>',
                     sheet_id: str = 'r:id="rId1"', sheet_target: str = "worksheets/sheet1.xml",
                     office_rel: bool = True) -> list[zipcraft.Entry]:
    """A minimal workbook: one sheet named Sheet1, a shared-string part unless `strings` is None."""
    overrides = '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>' \
                '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
    if strings is not None:
        overrides += '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
    content_types = ('<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                     '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                     f'<Default Extension="xml" ContentType="application/xml"/>{overrides}</Types>')
    package_rels = ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                    + (f'<Relationship Id="rId1" Type="{REL}/officeDocument" Target="xl/workbook.xml"/>' if office_rel else "")
                    + "</Relationships>")
    workbook = f'<workbook {MAIN} xmlns:r="{REL}"><sheets><sheet name="Sheet1" sheetId="1" {sheet_id}/></sheets></workbook>'
    workbook_rels = ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                     f'<Relationship Id="rId1" Type="{REL}/worksheet" Target="{sheet_target}"/>'
                     + (f'<Relationship Id="rId2" Type="{REL}/sharedStrings" Target="sharedStrings.xml"/>' if strings is not None else "")
                     + "</Relationships>")
    entries = [
        zipcraft.Entry("[Content_Types].xml", content_types.encode(), zipcraft.DEFLATED),
        zipcraft.Entry("_rels/.rels", package_rels.encode(), zipcraft.DEFLATED),
        zipcraft.Entry("xl/workbook.xml", workbook.encode(), zipcraft.DEFLATED),
        zipcraft.Entry("xl/_rels/workbook.xml.rels", workbook_rels.encode(), zipcraft.DEFLATED),
        zipcraft.Entry(SHEET, (sheet or worksheet()).encode(), zipcraft.DEFLATED),
    ]
    if strings is not None:
        entries.append(zipcraft.Entry(STRINGS, strings.format(MAIN).encode(), zipcraft.STORED))
    return entries


def small_workbook(**options) -> bytes:
    return zipcraft.build(workbook_entries(**options))


def update(xlsx: bytes, cells: list, sheet: str = "Sheet1") -> bytes:
    return velmora_native.update_workbook_cells(xlsx, sheet, json.dumps(cells))


def part(xlsx: bytes, name: str) -> str:
    return zipfile.ZipFile(io.BytesIO(xlsx)).read(name).decode()


def raw_record(xlsx: bytes, info: zipfile.ZipInfo) -> bytes:
    """An entry's local header, name, extra and stored bytes, as they lie in the archive."""
    name_length, extra_length = struct.unpack_from("<HH", xlsx, info.header_offset + 26)
    return xlsx[info.header_offset:info.header_offset + 30 + name_length + extra_length + info.compress_size]


def assert_other_entries_identical(before: bytes, after: bytes, rewritten: set[str]) -> None:
    old, new = zipfile.ZipFile(io.BytesIO(before)), zipfile.ZipFile(io.BytesIO(after))
    assert [i.filename for i in old.infolist()] == [i.filename for i in new.infolist()]
    for info_old, info_new in zip(old.infolist(), new.infolist()):
        assert info_new.date_time == info_old.date_time, info_old.filename
        assert info_new.compress_type == info_old.compress_type, info_old.filename
        if info_old.filename not in rewritten:
            assert raw_record(after, info_new) == raw_record(before, info_old), info_old.filename
    assert new.testzip() is None


# --- the Python surface -------------------------------------------------------------------------------------

def test_returns_bytes_and_documents_the_kinds():
    out = update(small_workbook(), [["C2", "n", "1"]])
    assert isinstance(out, bytes)
    function = velmora_native.update_workbook_cells
    assert function.__text_signature__ == "(xlsx, sheet_name, cells_json)"
    assert function.__doc__ == ("Write `[reference, kind, value]` cells into the named sheet of an XLSX\n"
                                "package in place. `kind` is `\"n\"` for a number, `\"s\"` for a string, or\n"
                                "`\"e\"` to clear an existing cell (its value is ignored).")


@pytest.mark.parametrize("kind", ["N", "num", "", "ss", "S"])
def test_kinds_other_than_the_three_letters_are_refused_before_anything(kind):
    with pytest.raises(RuntimeError) as error:
        update(b"not even a zip", [["A1", kind, "1"]])
    assert str(error.value) == f"unsupported workbook cell kind: {kind}"


def test_arguments_of_the_wrong_type_are_type_errors():
    with pytest.raises(TypeError):
        velmora_native.update_workbook_cells(bytearray(small_workbook()), "Sheet1", "[]")


# --- every refusal --------------------------------------------------------------------------------------------

ROWS_WITHOUT_INDEX = worksheet('<sheetData><row><c r="A1"/></row></sheetData>')
REFUSALS = [
    ("reference", {}, [["A0", "n", "1"]], "invalid input: invalid cell reference: A0"),
    ("reference-after-good-ones", {}, [["A1", "n", "1"], ["1A", "s", "x"]], "invalid input: invalid cell reference: 1A"),
    ("beyond-column-xfd", {}, [["XFE1", "n", "1"]], "invalid input: invalid cell reference: XFE1"),
    ("beyond-row-1048576", {}, [["A1048577", "s", "x"]], "invalid input: invalid cell reference: A1048577"),
    ("number-nan", {}, [["$b$2", "n", "NaN"]], "invalid input: cell $b$2 value is not a finite number: NaN"),
    ("number-overflow", {}, [["B2", "n", "1e400"]], "invalid input: cell B2 value is not a finite number: 1e400"),
    ("number-words", {}, [["B2", "n", "12 apples"]], "invalid input: cell B2 value is not a finite number: 12 apples"),
    ("text-control-char", {}, [["B2", "s", "a\x00b"]], "invalid input: cell B2 text holds U+0000, a character XML cannot carry"),
    ("text-vertical-tab", {}, [["B2", "s", "a\vb"]], "invalid input: cell B2 text holds U+000B, a character XML cannot carry"),
    ("no-office-document", {"office_rel": False}, [], "invalid input: workbook part is missing"),
    ("sheet-without-id", {"sheet_id": ""}, [], "invalid input: sheet Sheet1 was not found"),
    ("sheet-relationship", {"sheet_id": 'r:id="rId9"'}, [], "invalid input: sheet Sheet1 relationship is missing"),
    ("sheet-part", {"sheet_target": "worksheets/gone.xml"}, [], "invalid input: sheet part xl/worksheets/gone.xml is missing"),
    ("row-index", {"sheet": ROWS_WITHOUT_INDEX}, [], "invalid input: worksheet row has no index"),
    ("cell-reference", {"sheet": worksheet('<sheetData><row r="1"><c r="1"/></row></sheetData>')}, [],
     "invalid input: worksheet cell has no reference"),
    ("cell-outside-row", {"sheet": worksheet('<sheetData><row r="1"><c r="A2"/></row></sheetData>')}, [],
     "invalid input: worksheet cell reference is outside its row"),
    ("formula", {"sheet": worksheet('<sheetData><row r="1"><c r="A1"><f>1+1</f><v>2</v></c></row></sheetData>')},
     [["a1", "e", ""]], "invalid input: worksheet cell to update holds a formula"),
    ("no-sheet-data", {"sheet": f"<worksheet {MAIN}/>"}, [["A1", "n", "1"]], "invalid input: worksheet has no sheetData"),
    ("rows-out-of-order", {"sheet": worksheet('<sheetData><row r="4"/><row r="2"/></sheetData>')}, [["A3", "n", "1"]],
     "invalid input: worksheet rows are out of order"),
    ("cells-out-of-order", {"sheet": worksheet('<sheetData><row r="1"><c r="C1"/><c r="A1"/></row></sheetData>')},
     [["B1", "n", "1"]], "invalid input: worksheet cells are out of order"),
    # Rows are written into the worksheet's one sheetData: a second one, or one nested deeper, is refused.
    ("second-sheet-data", {"sheet": worksheet(SHEET_DATA + '<sheetData/>')}, [["A1", "n", "1"]],
     "invalid input: worksheet has more than one sheetData"),
    ("nested-sheet-data", {"sheet": worksheet('<sheetData><sheetData><row r="1"/></sheetData></sheetData>')},
     [["A1", "n", "1"]], "invalid input: worksheet sheetData is not a child of its worksheet"),
    ("sheet-data-in-a-row", {"sheet": worksheet('<sheetData><row r="1"><sheetData/></row></sheetData>')}, [],
     "invalid input: worksheet sheetData is not a child of its worksheet"),
    ("malformed-sheet", {"sheet": worksheet('<sheetData><row r="1"></sheetData>')}, [], None),
    ("malformed-strings", {"strings": "<sst {}><si><t>a</si></sst>"}, [["A1", "s", "x"]], None),
]


@pytest.mark.parametrize("options, cells, message", [r[1:] for r in REFUSALS], ids=[r[0] for r in REFUSALS])
def test_refusals_name_the_fault(options, cells, message):
    with pytest.raises(RuntimeError) as error:
        update(small_workbook(**options), cells)
    if message is None:
        assert str(error.value).startswith("xml error: ")
    else:
        assert str(error.value) == message


def test_sheet_names_match_exactly():
    with pytest.raises(RuntimeError, match=r"^invalid input: sheet sheet1 was not found$"):
        update(small_workbook(), [], sheet="sheet1")


def test_bytes_that_are_not_a_zip_are_a_zip_error():
    for data in (b"", b"PK\x03\x04 truncated", small_workbook()[:-10]):
        with pytest.raises(RuntimeError, match=r"^zip error: "):
            update(data, [["A1", "n", "1"]])


def test_duplicate_entry_names_are_a_zip_error():
    entries = workbook_entries()
    entries.append(zipcraft.Entry(SHEET, worksheet().encode(), zipcraft.DEFLATED))
    with pytest.raises(RuntimeError, match=r"^zip error: .*duplicate entry name xl/worksheets/sheet1.xml"):
        update(zipcraft.build(entries), [["A1", "n", "1"]])


# --- what is written ---------------------------------------------------------------------------------------

def test_each_kind_is_read_back_and_other_entries_are_untouched():
    before = small_workbook()
    after = update(before, [["B2", "n", "1e3"], ["a2", "s", "new"], ["D5", "s", "old"], ["$B$2", "n", "-2.5"],
                            ["C2", "e", "ignored"]])
    sheet = openpyxl.load_workbook(io.BytesIO(after))["Sheet1"]
    assert (sheet["A2"].value, sheet["A2"].data_type) == ("new", "s")
    assert (sheet["B2"].value, sheet["B2"].data_type) == (-2.5, "n")
    assert sheet["D5"].value == "old"
    assert sheet["C2"].value is None
    assert 'ref="A2:D5"' in part(after, SHEET)
    # "old" reused (count: one removed, two added), "new" appended.
    assert part(after, STRINGS).endswith('count="2" uniqueCount="2"><si><t>old</t></si><si><t>new</t></si></sst>')
    assert_other_entries_identical(before, after, {SHEET, STRINGS})


def test_rewritten_entries_keep_their_dates():
    after = update(small_workbook(), [["A2", "s", "new"]])
    for info in zipfile.ZipFile(io.BytesIO(after)).infolist():
        assert info.date_time == (2024, 5, 17, 12, 30, 0), info.filename


def test_an_empty_update_list_re_encodes_the_sheet_only():
    before = small_workbook(sheet=worksheet(dimension='<dimension ref="$a$2:b2"/>'))
    after = update(before, [])
    assert part(after, SHEET) == worksheet(dimension='<dimension ref="A2:B2"/>')
    assert_other_entries_identical(before, after, {SHEET})


def test_a_text_already_in_the_table_leaves_the_table_alone():
    before = small_workbook()
    after = update(before, [["A2", "s", "old"]])
    assert_other_entries_identical(before, after, {SHEET})
    assert part(after, STRINGS) == part(before, STRINGS)


def test_inline_strings_without_a_table():
    after = update(small_workbook(strings=None, sheet=worksheet('<sheetData/>', "")), [["C3", "s", " <spaced> "]])
    sheet = openpyxl.load_workbook(io.BytesIO(after))["Sheet1"]
    assert sheet["C3"].value == " <spaced> "
    assert '<c r="C3" t="inlineStr"><is><t xml:space="preserve"> &lt;spaced&gt; </t></is></c>' in part(after, SHEET)


def test_a_shared_string_relationship_naming_a_missing_part_means_no_table():
    # The workbook's relationships name xl/sharedStrings.xml, which the package lacks: texts are written
    # inline and no table is made up.
    entries = [e for e in workbook_entries(sheet=worksheet('<sheetData/>', "")) if e.name != STRINGS]
    before = zipcraft.build(entries)
    assert f'Target="{STRINGS.removeprefix("xl/")}"' in part(before, "xl/_rels/workbook.xml.rels")
    after = update(before, [["B1", "s", "text"], ["A1", "n", "7"]])
    assert zipfile.ZipFile(io.BytesIO(after)).namelist() == zipfile.ZipFile(io.BytesIO(before)).namelist()
    cells = etree.fromstring(part(after, SHEET).encode()).findall(".//{*}c")
    assert [(c.get("r"), c.get("t"), "".join(c.itertext())) for c in cells] == [("A1", None, "7"),
                                                                                ("B1", "inlineStr", "text")]
    assert_other_entries_identical(before, after, {SHEET})


def bomb_sheet(levels: int) -> str:
    """A sheet whose two cells refer to an entity that would expand to 50 * 10**levels characters."""
    doctype = '<!DOCTYPE worksheet [<!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">' + "".join(
        f'<!ENTITY {chr(98 + i)} "{("&" + chr(97 + i) + ";") * 10}">' for i in range(levels)) + "]>"
    top = chr(97 + levels)
    return (f'<?xml version="1.0"?>{doctype}<worksheet {MAIN}><sheetData>'
            f'<row r="1"><c r="A1" t="inlineStr"><is><t>&{top};</t></is></c>'
            f'<c r="B1" t="inlineStr"><is><t>&{top};</t></is></c></row></sheetData></worksheet>')


def best_time(call, runs: int = 3) -> float:
    times = []
    for _ in range(runs):
        started = time.perf_counter()
        call()
        times.append(time.perf_counter() - started)
    return min(times)


def test_an_xml_bomb_is_never_expanded():
    sheet = bomb_sheet(9)
    after = update(small_workbook(sheet=sheet), [["A1", "s", "safe"]])
    written = part(after, SHEET)
    assert len(written) < len(sheet) + 100
    assert '<c r="B1" t="inlineStr"><is><t>&j;</t></is></c>' in written
    assert '<c r="A1" t="s"><v>1</v></c>' in written
    # Nor expanded and dropped: one level more (50 MB against 500 MB expanded) costs no more time.
    shallow, deep = (small_workbook(sheet=bomb_sheet(levels)) for levels in (6, 7))
    fast, slow = (best_time(lambda deck=deck: update(deck, [["A1", "s", "safe"]])) for deck in (shallow, deep))
    assert slow < 3 * fast + 0.02, (fast, slow)


def sheet_of_rows(rows: int) -> bytes:
    body = "".join(f'<row r="{r}"><c r="A{r}"><v>{r}</v></c></row>' for r in range(1, rows + 1))
    return small_workbook(sheet=worksheet(f"<sheetData>{body}</sheetData>", f'<dimension ref="A1:A{rows}"/>'))


def rows_update(rows: int) -> list:
    middle = rows // 2
    return [[f"A{middle}", "n", "0.5"], [f"B{middle}", "s", "beside"], [f"A{rows + 1}", "e", ""],
            [f"C{rows + 2}", "n", "9"]]


def test_a_sheet_of_a_million_rows():
    rows = 1_000_000
    before = sheet_of_rows(rows)
    after = update(before, rows_update(rows))
    written = part(after, SHEET)
    assert '<row r="500000"><c r="A500000"><v>0.5</v></c><c r="B500000" t="s"><v>1</v></c></row>' in written
    assert written.endswith(f'<row r="{rows}"><c r="A{rows}"><v>{rows}</v></c></row>'
                            f'<row r="{rows + 2}"><c r="C{rows + 2}"><v>9</v></c></row></sheetData></worksheet>')
    assert f'<dimension ref="A1:C{rows + 2}"/>' in written
    assert written.count("<row ") == rows + 1
    # Speed is measured in bench/; here the time grows with the sheet: a quarter of the rows takes about a
    # quarter of the time, and work per row that grows with the sheet would take sixteen times as long.
    quarter = sheet_of_rows(rows // 4)
    small = best_time(lambda: update(quarter, rows_update(rows // 4)), runs=2)
    large = best_time(lambda: update(before, rows_update(rows)), runs=2)
    assert large < 10 * small + 0.5, (small, large)


# --- real workbooks ---------------------------------------------------------------------------------------

# Corpus workbooks the operation refuses, with the reason.
REFUSED = {"poi-59746-no-row-numbers.xlsx": "invalid input: worksheet row has no index"}
NUMBER, TEXT = "4242.5", "velmora wrote this"


def corpus_workbooks() -> list[Path]:
    return sorted(p for p in CORPUS.glob("*.xls[xm]") if "BROKEN" not in p.name)


def first_worksheet(data: bytes):
    try:
        book = openpyxl.load_workbook(io.BytesIO(data))
    except Exception:  # openpyxl cannot open it: not a workbook this check applies to
        return None
    return next((sheet for sheet in book.worksheets if isinstance(sheet, Worksheet)), None)


def plan_for(sheet) -> tuple[list, str | None]:
    """A number and a text in a new row below the last cell present (in free cells of the first rows
    when the cells reach the last row), and the first plain value of the sheet cleared."""
    from openpyxl.utils import get_column_letter

    cleared = next((c.coordinate for r in sheet.iter_rows() for c in r
                    if c.value is not None and c.data_type != "f"), None)
    last_row = max((r for r, _ in sheet._cells), default=0)  # max_row follows the dimension, which may overstate it
    if last_row < 1048576:
        targets = [f"A{last_row + 1}", f"B{last_row + 1}"]
    else:
        free = ((r, c) for r in range(1, 100) for c in range(1, 100) if (r, c) not in sheet._cells)
        targets = [f"{get_column_letter(c)}{r}" for (r, c), _ in zip(free, range(2))]
    cells = [[targets[0], "n", NUMBER], [targets[1], "s", TEXT]]
    if cleared:
        cells.append([cleared, "e", ""])
    return cells, cleared


@pytest.fixture(scope="module")
def corpus_edits(tmp_path_factory) -> dict[str, tuple]:
    """For each corpus workbook openpyxl opens: (input, output, sheet title, cells, cleared)."""
    edits = {}
    for path in corpus_workbooks():
        data = path.read_bytes()
        sheet = first_worksheet(data)
        if sheet is None or path.name in REFUSED:
            continue
        cells, cleared = plan_for(sheet)
        edits[path.name] = (data, update(data, cells, sheet.title), sheet.title, cells, cleared)
    return edits


def test_corpus_workbooks_covered(corpus_edits):
    assert len(corpus_edits) >= 10, sorted(corpus_edits)


@pytest.mark.parametrize("name", sorted(REFUSED))
def test_corpus_workbooks_refused_with_reason(name):
    data = (CORPUS / name).read_bytes()
    sheet = first_worksheet(data)
    with pytest.raises(RuntimeError) as error:
        update(data, plan_for(sheet)[0], sheet.title)
    assert str(error.value) == REFUSED[name]


def test_corpus_workbooks_read_back_by_openpyxl(corpus_edits):
    for name, (before, after, title, cells, cleared) in corpus_edits.items():
        sheet = openpyxl.load_workbook(io.BytesIO(after))[title]
        number, text = cells[0][0], cells[1][0]
        assert (sheet[number].value, sheet[number].data_type) == (float(NUMBER), "n"), name
        assert (sheet[text].value, sheet[text].data_type) == (TEXT, "s"), name
        if cleared:
            assert sheet[cleared].value is None, name
        old = zipfile.ZipFile(io.BytesIO(before))
        changed = {i.filename for i in old.infolist()
                   if old.read(i.filename) != zipfile.ZipFile(io.BytesIO(after)).read(i.filename)}
        assert len(changed) <= 2 and all(n.startswith("xl/") for n in changed), (name, changed)
        assert_other_entries_identical(before, after, changed)


@pytest.mark.skipif(soffice() is None, reason="LibreOffice is not installed")
def test_corpus_workbooks_convert_with_libreoffice(corpus_edits, tmp_path):
    files = []
    for name, (_, after, *_rest) in corpus_edits.items():
        files.append(tmp_path / name)
        files[-1].write_bytes(after)
    # Every sheet to its own CSV ("{stem}-{sheet}.csv"): the last token -1 of the filter options.
    csv_filter = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"
    subprocess.run([soffice(), f"-env:UserInstallation={(tmp_path / 'profile').as_uri()}", "--headless", "--norestore",
                    "--convert-to", csv_filter, "--outdir", str(tmp_path / "csv"), *map(str, files)],
                   check=True, capture_output=True, timeout=900)
    for name, (_, _, title, _, _) in corpus_edits.items():
        csv = tmp_path / "csv" / f"{Path(name).stem}-{title}.csv"
        assert csv.exists(), (name, sorted(p.name for p in (tmp_path / "csv").iterdir()))
        text = csv.read_text(encoding="utf-8", errors="replace")
        assert re.search(r"(^|,)4242\.5,", text, re.M) and TEXT in text, name


def test_a_chart_workbook_put_back_keeps_the_deck_valid(tmp_path):
    from pptx import Presentation

    deck = CORPUS / "pyx-cht-series-11charts.pptx"
    source = zipfile.ZipFile(deck)
    embedded = next(n for n in source.namelist() if re.fullmatch(r"ppt/embeddings/.*\.xlsx", n))
    data = source.read(embedded)
    sheet = first_worksheet(data)
    after = update(data, [["B2", "n", "77"], ["A2", "s", "updated category"], ["F40", "s", "note"]], sheet.title)
    edited = tmp_path / "edited.pptx"
    with zipfile.ZipFile(edited, "w") as out:
        for info in source.infolist():
            out.writestr(info, after if info.filename == embedded else source.read(info.filename))
    charts = [shape.chart for slide in Presentation(str(edited)).slides for shape in slide.shapes if shape.has_chart]
    blobs = {c.part.chart_workbook.xlsx_part.partname: c.part.chart_workbook.xlsx_part.blob for c in charts
             if c.part.chart_workbook.xlsx_part is not None}
    assert blobs["/" + embedded] == after
    reread = openpyxl.load_workbook(io.BytesIO(after))[sheet.title]
    assert (reread["B2"].value, reread["A2"].value, reread["F40"].value) == (77, "updated category", "note")
