# The engine module of the velmora package. Records are plain dicts and lists;
# velmora.results describes them.
from typing import Any

# --- package ---
def inspect(path: str) -> dict[str, Any]: ...

# --- workbook ---
def update_workbook(input: str, output: str, sheet_name: str, cells_data: list[tuple[Any, ...]],
                    options_data: dict[str, Any] | None = None) -> dict[str, Any]: ...
def update_workbook_bytes(xlsx: bytes, sheet_name: str, cells_data: list[tuple[Any, ...]],
                          options_data: dict[str, Any] | None = None) -> bytes: ...
