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


# --- slides ---


class PartCopy(TypedDict):
    """One part copied for a duplicated slide."""

    source: str
    copy: str


class SlideDuplicateSummary(TypedDict):
    """What duplicating a slide did."""

    path: str  # the output path
    source_slide_part: str
    slide_part: str  # the new slide's part
    slide_index: int  # the copy's index in the new slide order
    slide_id: int  # its p:sldId id
    relationship_id: str  # its id in ppt/_rels/presentation.xml.rels
    slide_count: int  # slides after the copy
    section: Optional[str]  # the section the copy joined; None when the deck has no sections
    copied_parts: List[PartCopy]  # the new slide part first, then every part copied with it
    shared_parts: List[str]  # parts the copy links to as its source does
    dropped_relationships: List[str]  # types of the source's links the copy leaves out (comments)
    part_count: int  # entries written (by the whole call, for duplicate_slides)
    has_vba: bool
