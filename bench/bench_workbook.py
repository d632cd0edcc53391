# bench_workbook - writing 10,000 cells into a workbook against openpyxl loading, writing and saving it.
"""Usage: python bench/bench_workbook.py [--repeat N] [--warmup N] [--small] [--corpus DIR]

Two workbooks: the corpus workbook with the most formulas (poi-47813-charts-formulas.xlsx, 1,440
formulas over three sheets, chart and calcChain) and a generated sheet of 1,000,000 cells (100,000
rows of 10 cells, half of them shared strings), kept in bench/.cache/. The same 10,000 cells (numbers
and strings) are written by update_workbook_cells, by velmora.update_workbook_bytes (the velmora
package's engine) and by openpyxl (load_workbook, cell values, save), timed by the harness of
common.py; all outputs must read back with openpyxl to the same values in those cells. Then the
engine and openpyxl write cells of every kind (numbers, shared and inline strings, booleans,
formulas). --small times the corpus workbook only. Peak memory is the peak RSS of a
fresh interpreter per measurement. Needs velmora_native and openpyxl.
"""
from __future__ import annotations

import io
import json
import subprocess
import sys
import zipfile
from pathlib import Path

import velmora_native

from common import (DEFAULT_CORPUS, LAUNCHER_CODE, Side, cached, compare, print_timings, ratio_line, repeat_parser,
                    scratch_folder)

FORMULA_WORKBOOK = "poi-47813-charts-formulas.xlsx"
GENERATED_ROWS, GENERATED_COLUMNS = 100_000, 10
CELLS = 10_000
MAIN = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def make_big_sheet(path: Path) -> None:
    """100,000 rows of 10 cells: numbers in odd columns, shared strings (1,000 distinct) in even ones."""
    letters = "ABCDEFGHIJ"[:GENERATED_COLUMNS]

    def row(r: int) -> str:
        cells = "".join(f'<c r="{c}{r}"><v>{r * 10 + i}</v></c>' if i % 2 == 0 else f'<c r="{c}{r}" t="s"><v>{r % 1000}</v></c>'
                        for i, c in enumerate(letters))
        return f'<row r="{r}" spans="1:{GENERATED_COLUMNS}">{cells}</row>'

    sheet = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet {MAIN}>'
             f'<dimension ref="A1:{letters[-1]}{GENERATED_ROWS}"/><sheetData>'
             + "".join(row(r) for r in range(1, GENERATED_ROWS + 1)) + "</sheetData></worksheet>")
    strings_used = GENERATED_ROWS * GENERATED_COLUMNS // 2
    strings = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<sst {MAIN} count="{strings_used}" uniqueCount="1000">'
               + "".join(f"<si><t>text {i}</t></si>" for i in range(1000)) + "</sst>")
    parts = {
        "[Content_Types].xml": '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
        '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
        '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
        "</Types>",
        "_rels/.rels": '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        f'<Relationship Id="rId1" Type="{REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>',
        "xl/workbook.xml": f'<workbook {MAIN} xmlns:r="{REL}"><sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>',
        "xl/_rels/workbook.xml.rels": '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        f'<Relationship Id="rId1" Type="{REL}/worksheet" Target="worksheets/sheet1.xml"/>'
        f'<Relationship Id="rId2" Type="{REL}/sharedStrings" Target="sharedStrings.xml"/></Relationships>',
        "xl/worksheets/sheet1.xml": sheet,
        "xl/sharedStrings.xml": strings,
    }
    partial = path.with_suffix(".partial")
    path.parent.mkdir(parents=True, exist_ok=True)
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, text in parts.items():
            archive.writestr(name, text)
    partial.replace(path)


def cells_for(first_row: int, rows: int, columns: int) -> list[list[str]]:
    """CELLS cells over `rows` x `columns` starting at first_row: numbers and strings alternating."""
    from openpyxl.utils import get_column_letter

    cells = []
    for k in range(CELLS):
        row, column = first_row + (k // columns) * max(1, rows // (CELLS // columns)), 1 + k % columns
        reference = f"{get_column_letter(column)}{row}"
        cells.append([reference, "n", str(k * 1.5)] if k % 2 == 0 else [reference, "s", f"new text {k % 500}"])
    return cells


def ours(data: bytes, sheet: str, cells_json: str) -> bytes:
    return velmora_native.update_workbook_cells(data, sheet, cells_json)


def python_value(kind: str, value: str) -> object:
    """A cell of the command line's kinds as the velmora package and openpyxl take it."""
    import velmora

    if kind == "n":
        return float(value)
    if kind == "b":
        return value == "1"
    if kind == "f":
        return velmora.Formula(value)
    if kind == "i":
        return velmora.InlineString(value)
    return value


def as_pairs(cells: list) -> list[tuple[str, object]]:
    """The cells as the velmora package takes them, made once (as the module's JSON text is)."""
    return [(reference, python_value(kind, value)) for reference, kind, value in cells]


def engine(data: bytes, sheet: str, pairs: list) -> bytes:
    """velmora.update_workbook_bytes: the velmora package's engine on the same cells."""
    import velmora

    return velmora.update_workbook_bytes(data, sheet, pairs)


def every_kind(cells: list) -> list[list[str]]:
    """The cells with their kinds cycling through number, string, boolean, formula and inline string."""
    kinds = []
    for k, (reference, _, _) in enumerate(cells):
        kind = "nsbfi"[k % 5]
        value = {"n": str(k * 1.5), "s": f"new text {k % 500}", "b": str(k % 2), "f": f"=ROW()*{k}",
                 "i": f"inline {k}"}[kind]
        kinds.append([reference, kind, value])
    return kinds


def theirs(data: bytes, sheet: str, cells: list) -> bytes:
    import openpyxl

    book = openpyxl.load_workbook(io.BytesIO(data))
    target = book[sheet]
    for reference, kind, value in cells:
        target[reference] = python_value(kind, value) if kind != "i" else value  # openpyxl writes shared strings only
    out = io.BytesIO()
    book.save(out)
    return out.getvalue()


def cell_values(sheet: str, cells: list):
    """The outcome of a side: the values of the written cells, read back with openpyxl."""
    def outcome(_, workbook: bytes) -> list:
        import openpyxl

        target = openpyxl.load_workbook(io.BytesIO(workbook))[sheet]
        values = [target[reference].value for reference, _, _ in cells]
        return [float(v) if isinstance(v, (int, float)) else v for v in values]
    return outcome


CHILD_CODE = """
import json, sys
sys.path.insert(0, sys.argv[1])
import bench_workbook
data = open(sys.argv[3], "rb").read()
cells = json.load(open(sys.argv[5]))
if sys.argv[2] == "ours":
    bench_workbook.ours(data, sys.argv[4], json.dumps(cells))
else:
    bench_workbook.theirs(data, sys.argv[4], cells)
"""


def child_peak_rss_mib(who: str, source: Path, sheet: str, cells_file: Path) -> float:
    launched = subprocess.run(
        [sys.executable, "-c", LAUNCHER_CODE, CHILD_CODE, str(Path(__file__).parent), who, str(source), sheet, str(cells_file)],
        check=True, capture_output=True, text=True)
    return int(launched.stdout) / 1024  # kilobytes on Linux


BASELINE_CODE = "import velmora_native, openpyxl, json"


def main() -> None:
    parser = repeat_parser(__doc__.splitlines()[0])
    parser.add_argument("--corpus", type=Path, default=DEFAULT_CORPUS)
    args = parser.parse_args()

    workbooks = [("formula workbook", args.corpus / FORMULA_WORKBOOK, "Numbers", cells_for(800, 100, 100))]
    if not args.small:
        big = cached(f"sheet-{GENERATED_ROWS * GENERATED_COLUMNS}-cells.xlsx", make_big_sheet)
        workbooks.append(("1,000,000 cells", big, "Data", cells_for(1, GENERATED_ROWS, GENERATED_COLUMNS)))
    launched = subprocess.run([sys.executable, "-c", LAUNCHER_CODE, BASELINE_CODE], check=True, capture_output=True, text=True)
    baseline = int(launched.stdout) / 1024
    print(f"interpreter with both modules imported: {baseline:.1f} MiB peak RSS")
    with scratch_folder() as scratch:
        for label, path, sheet, cells in workbooks:
            data = path.read_bytes()
            cells_json = json.dumps(cells)
            (scratch / "cells.json").write_text(cells_json)
            output = ours(data, sheet, cells_json)
            print(f"\n{label}: {path.name}, {len(data) / 2**20:.2f} MiB in, {len(output) / 2**20:.2f} MiB out, "
                  f"{len(cells)} cells")
            read_back = cell_values(sheet, cells)
            pairs = as_pairs(cells)
            timings = compare([Side("ours", lambda: ours(data, sheet, cells_json), writes=False, outcome=read_back),
                               Side("engine", lambda: engine(data, sheet, pairs), writes=False, outcome=read_back),
                               Side("openpyxl", lambda: theirs(data, sheet, cells), writes=False, outcome=read_back)],
                              args.repeat, args.warmup)
            print_timings(timings)
            kinds = every_kind(cells)
            kind_pairs = as_pairs(kinds)
            kind_timings = compare([Side("engine, every kind", lambda: engine(data, sheet, kind_pairs), writes=False,
                                         outcome=cell_values(sheet, kinds)),
                                    Side("openpyxl, every kind", lambda: theirs(data, sheet, kinds), writes=False,
                                         outcome=cell_values(sheet, kinds))],
                                   args.repeat, args.warmup)
            print_timings(kind_timings)
            print(ratio_line("speed-up, openpyxl / engine (every kind)", kind_timings["openpyxl, every kind"],
                             kind_timings["engine, every kind"], 20, at_least=True))
            ours_mib = child_peak_rss_mib("ours", path, sheet, scratch / "cells.json")
            theirs_mib = child_peak_rss_mib("theirs", path, sheet, scratch / "cells.json")
            print(f"  peak RSS: ours {ours_mib:.1f} MiB, openpyxl {theirs_mib:.1f} MiB "
                  f"(above the bare interpreter: ours {ours_mib - baseline:.1f}, openpyxl {theirs_mib - baseline:.1f})")
            print(ratio_line("speed-up, openpyxl / ours", timings["openpyxl"], timings["ours"], 20, at_least=True))
            peak = ours_mib / theirs_mib
            added = (ours_mib - baseline) / max(theirs_mib - baseline, 1e-9)
            print(f"  {'peak memory, ours / openpyxl':<34} {peak:7.2f}x  (goal <= 0.1x: {'met' if peak <= 0.1 else 'missed'})")
            print(f"  {'added memory, ours / openpyxl':<34} {added:7.2f}x  (goal <= 0.1x: {'met' if added <= 0.1 else 'missed'})")


if __name__ == "__main__":
    main()
