"""The records velmora's functions return, as typed dictionaries.

Each record is a plain ``dict`` built by the engine; these classes only
describe its keys for type checkers and readers.
"""
from __future__ import annotations

from typing import List, Literal, TypedDict

# --- package ---

PartKind = Literal["xml", "relationships", "media", "embedding", "vba", "binary"]


class PartRecord(TypedDict):
    """One entry of a package."""

    name: str
    size: int  # uncompressed bytes
    sha256: str  # lower-case hex of the uncompressed content
    kind: PartKind


class PackageManifest(TypedDict):
    """Every entry of a package, sorted by name."""

    path: str
    parts: List[PartRecord]


# --- workbook ---


class WorkbookUpdateSummary(TypedDict):
    """What velmora.update_workbook wrote."""

    path: str  # the workbook written
    sheet_name: str
    sheet_part: str  # such as "xl/worksheets/sheet1.xml"
    cells_written: int  # cells given a value (each once; the last value of a cell wins)
    cells_cleared: int
    formulas_written: int
    formulas_removed: int  # updated or cleared cells whose formula went
    strings_appended: int  # new items of the shared-string table
    calculate_on_load: bool  # the workbook now says calcPr fullCalcOnLoad="1"
    calc_chain_removed: bool  # xl/calcChain.xml went: it listed a cell that lost its formula
