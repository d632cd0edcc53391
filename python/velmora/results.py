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


# --- edits by shape id or name (session) ---


class AddressedEditsSummary(TypedDict):
    """What applying edits addressed by slide and shape reports."""

    path: str
    edits: int  # edits given, a reorder included
    changes: int  # elements changed, shapes deleted, relationships removed
    slides: List[str]  # slide parts rewritten, by name
    part_count: int
    has_vba: bool


ShapeKind = Literal["sp", "pic", "cxnSp", "grpSp", "graphicFrame"]


class ShapeOutline(TypedDict):
    """A shape as the API addresses it (copies in alternate content shown once)."""

    id: Optional[int]
    name: Optional[str]
    kind: ShapeKind
    parent_id: Optional[int]  # the enclosing group's id
    depth: int  # enclosing groups
    alternate_content: bool
    paragraph_runs: Optional[List[int]]  # runs per paragraph of its text body; None without one
    table_rows: int
    table_columns: int  # cells of the first row
    has_image: bool


class SlideOutline(TypedDict):
    """One slide's shapes in document order, group members after their group."""

    part: str
    shapes: List[ShapeOutline]


class PictureReplacement(TypedDict):
    """What replacing one picture's image reports."""

    path: str
    slide_part: str
    shape_id: Optional[int]
    relationship_id: str  # the relationship the picture names now
    image_part: str  # the media part holding the new image
    content_type: str  # read from the image's bytes
    previous_part: str
    in_place: bool  # the new bytes went into the previous part
    removed_parts: List[str]  # parts nothing referred to any more
    part_count: int
    has_vba: bool
