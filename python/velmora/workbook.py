"""Writing cell values into a sheet of an XLSX workbook."""
from __future__ import annotations

import datetime
import decimal
import math
import os
from typing import Any, Dict, Iterable, List, Mapping, Optional, Tuple, Union, cast

from velmora import _engine
from velmora.results import WorkbookUpdateSummary

PathLike = Union[str, "os.PathLike[str]"]


class Formula(str):
    """A cell formula such as ``Formula("=SUM(B2:B3)")`` (the leading "=" is optional).

    The cell gets the formula and no cached value; the workbook is set to calculate
    on load, so spreadsheet applications compute it when they open the file."""

    __slots__ = ()


class InlineString(str):
    """A string written in the cell itself (``t="inlineStr"``) rather than in the
    workbook's shared-string table. A plain ``str`` goes to the shared-string table
    when the workbook has one."""

    __slots__ = ()


CellValue = Union[None, bool, int, float, decimal.Decimal, str, Formula, InlineString]


def _cell(reference: str, value: CellValue) -> Tuple[Any, ...]:
    """One cell of the engine's list: (reference, kind, value)."""
    kind = type(value)
    if kind is str:  # the common kinds first, by exact type
        return reference, "string", value
    if kind is int:
        return reference, "number", str(value)
    if kind is float:
        return reference, "number", value
    if not isinstance(reference, str):
        raise TypeError(f"cell references are str such as 'B2', not {type(reference).__name__}")
    if value is None:
        return reference, "clear"
    if isinstance(value, bool):  # before int: bool is an int
        return reference, "boolean", value
    if isinstance(value, Formula):
        return reference, "formula", str(value)
    if isinstance(value, InlineString):
        return reference, "inline_string", str(value)
    if isinstance(value, str):
        return reference, "string", str(value)
    if isinstance(value, int):
        return reference, "number", str(int(value))
    if isinstance(value, float):
        return reference, "number", float(value)
    if isinstance(value, decimal.Decimal):
        if not value.is_finite():
            return reference, "number", math.inf  # refused as not finite
        return reference, "number", format(value, "f") if value == value.to_integral() else str(value)
    if isinstance(value, (datetime.date, datetime.datetime)):
        raise TypeError(f"cell {reference}: dates are numbers with a date format in a workbook; "
                        "write the serial number and keep the cell's style")
    raise TypeError(f"cell {reference}: a value must be None, bool, int, float, Decimal, str, "
                    f"Formula or InlineString, not {type(value).__name__}")


Cells = Union[Mapping[str, CellValue], Iterable[Tuple[str, CellValue]]]


def _cells(cells: Cells) -> List[Tuple[Any, ...]]:
    pairs = cells.items() if isinstance(cells, Mapping) else cells
    if isinstance(pairs, (str, bytes)):
        raise TypeError("cells must be a mapping such as {'B2': 42, 'C2': 'total'} or (reference, value) pairs")
    result = []
    for pair in pairs:
        if not (isinstance(pair, tuple) and len(pair) == 2):
            raise TypeError("cells must be a mapping such as {'B2': 42, 'C2': 'total'} or (reference, value) pairs")
        result.append(_cell(*pair))
    return result


_BOOLEANS = {"1": True, "true": True, "0": False, "false": False}


def cell_from_kind(reference: str, kind: str, text: str) -> Tuple[str, CellValue]:
    """A (reference, value) pair from the command line's REF KIND VALUE: "n" number, "s" string,
    "i" inline string, "b" boolean (1, 0, true, false), "f" formula, "e" clear (VALUE ignored)."""
    if kind == "n":
        try:
            number = decimal.Decimal(text)
        except decimal.InvalidOperation:
            raise ValueError(f"cell {reference} value is not a number: {text}") from None
        return reference, number
    if kind == "b":
        if text.lower() not in _BOOLEANS:
            raise ValueError(f"cell {reference} boolean is not 1, 0, true or false: {text}")
        return reference, _BOOLEANS[text.lower()]
    values = {"s": str, "i": InlineString, "f": Formula}
    if kind == "e":
        return reference, None
    if kind not in values:
        raise ValueError(f"unsupported workbook cell kind: {kind} (n, s, i, b, f or e)")
    return reference, values[kind](text)


def _options(recalculate: Optional[bool]) -> Optional[Dict[str, Any]]:
    return None if recalculate is None else {"recalculate": bool(recalculate)}


def update_workbook(input: PathLike, output: PathLike, sheet: str, cells: Cells, *,
                    recalculate: Optional[bool] = None) -> WorkbookUpdateSummary:
    """Writes `cells` into the sheet named `sheet` of the workbook at `input`, as a new
    workbook at `output` (written atomically: on any error nothing is written).

    `cells` maps references ("B2", "$B$2" and "b2" are one cell) to values (or is a
    sequence of (reference, value) pairs; the last value of a cell wins):
    ``int``/``float``/``Decimal`` a number (finite), ``str`` a shared string,
    ``InlineString`` an inline string, ``bool`` a boolean, ``Formula`` a formula
    and ``None`` a cleared cell (its style kept). A cell that held a formula may be
    overwritten or cleared: the formula goes. Rows and cells that the sheet stores
    without a reference are found by their order. Everything else in the package is
    kept byte for byte.

    Writing a formula sets the workbook to calculate on load (``calcPr
    fullCalcOnLoad="1"``); ``recalculate=True`` sets it for any update.
    """
    return cast(WorkbookUpdateSummary, _engine.update_workbook(
        os.fspath(input), os.fspath(output), sheet, _cells(cells), _options(recalculate)))


def update_workbook_bytes(xlsx: bytes, sheet: str, cells: Cells, *,
                          recalculate: Optional[bool] = None) -> bytes:
    """As `update_workbook`, for a workbook held in memory: returns the new package's bytes."""
    return _engine.update_workbook_bytes(bytes(xlsx), sheet, _cells(cells), _options(recalculate))
