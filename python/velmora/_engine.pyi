# The engine module of the velmora package. Records are plain dicts and lists;
# velmora.results describes them.
from typing import Any

# --- package ---
def inspect(path: str) -> dict[str, Any]: ...
