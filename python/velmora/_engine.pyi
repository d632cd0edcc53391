# The engine module of the velmora package. Records are plain dicts and lists;
# velmora.results describes them.
from typing import Any

# --- package ---
def inspect(path: str) -> dict[str, Any]: ...

# --- text ---
def replace_text(input: str, output: str, pairs_data: Any, options_data: Any = None) -> dict[str, Any]: ...
