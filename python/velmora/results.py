"""The records velmora's functions return, as typed dictionaries.

Each record is a plain ``dict`` built by the engine; these classes only
describe its keys for type checkers and readers.
"""
from __future__ import annotations

from typing import List, Literal, Optional, TypedDict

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


# --- text: replacement across runs ---


class PairCount(TypedDict):
    """One search text of a replacement, with the matches replaced."""

    search: str
    replacement: str
    matches: int


class PartCount(TypedDict):
    """One part searched by a replacement."""

    part: str
    kind: Literal["slide", "notes"]
    slide_index: Optional[int]  # the slide's (or the notes' slide's) position; None when not listed
    matches: int
    pair_matches: List[int]  # per pair, in the order of the pairs
    runs_removed: int
    changed: bool  # False: the part was copied byte for byte


class TextReplacementReport(TypedDict):
    """What velmora.replace_text did."""

    path: str
    matches: int
    parts_changed: int
    runs_removed: int
    pairs: List[PairCount]
    parts: List[PartCount]
    part_count: int
    has_vba: bool
