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
