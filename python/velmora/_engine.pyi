# The engine module of the velmora package. Records are plain dicts and lists;
# velmora.results describes them.
from typing import Any

# --- package ---
def inspect(path: str) -> dict[str, Any]: ...

# --- slides ---
def duplicate_slide(input: str, output: str, slide_data: int | str | dict[str, Any],
                    options_data: dict[str, Any] | None) -> dict[str, Any]: ...
def duplicate_slides(input: str, output: str, slides_data: list[Any]) -> list[dict[str, Any]]: ...
