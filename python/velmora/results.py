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


# --- records: summaries, and the results of velmora_native's catalogue ---
# Each class lists the record's keys in the order the engine sets them;
# tests/python/test_api_summary.py checks them against the engine's own
# description of its records (velmora._engine._record_types).


class RelationshipSummary(TypedDict):
    """One relationship of a part's relationship part."""

    id: str
    relationship_type: str  # the full Type URI
    target: str  # as written: relative, absolute ("/...") or external
    target_mode: Optional[str]  # "External", or None when absent


class TransformSummary(TypedDict):
    """A position and size in EMU."""

    x: int
    y: int
    cx: int
    cy: int


class ParagraphFieldSummary(TypedDict):
    """A field of a paragraph, placed among its runs and line breaks."""

    run_slot: int  # runs before the field in its paragraph
    line_breaks_before: int
    text: str


class TableSummary(TypedDict):
    """A table's cell texts row by row (a cell's paragraphs joined by a line feed)."""

    rows: List[List[str]]
    row_count: int
    col_count: int  # the longest row


class ShapeSummary(TypedDict):
    """One shape of a shape tree; a group holds its members in `children`."""

    id: Optional[str]
    name: Optional[str]
    kind: str  # shape, picture, movie, graphic_frame, ole_object, group, connector or unknown
    is_placeholder: bool
    placeholder_type: Optional[str]
    placeholder_idx: Optional[str]
    text: str  # the paragraphs joined by a line feed
    paragraphs: List[str]
    paragraph_runs: List[List[str]]
    paragraph_line_breaks: List[List[int]]
    paragraph_fields: List[List[ParagraphFieldSummary]]
    paragraph_run_bold: List[List[Optional[bool]]]
    paragraph_run_italic: List[List[Optional[bool]]]
    paragraph_run_underline: List[List[Optional[bool]]]
    paragraph_run_font_size: List[List[Optional[int]]]  # hundredths of a point
    paragraph_run_font_name: List[List[Optional[str]]]
    tables: List[TableSummary]
    relationship_ids: List[str]
    has_chart: bool
    has_picture: bool
    has_group: bool
    transform: Optional[TransformSummary]
    effective_transform: Optional[TransformSummary]  # after the enclosing groups' scaling
    children: List[ShapeSummary]


class SlideSummary(TypedDict):
    """One slide: texts, top-level shapes, tables, notes and relationships."""

    part: str
    texts: List[str]
    shapes: List[ShapeSummary]
    tables: List[TableSummary]
    notes: List[str]
    relationships: List[RelationshipSummary]
    image_relationships: List[RelationshipSummary]
    chart_relationships: List[RelationshipSummary]
    comment_relationships: List[RelationshipSummary]
    media_relationships: List[RelationshipSummary]
    ole_relationships: List[RelationshipSummary]
    has_transition: bool
    has_timing: bool


class PresentationSummary(TypedDict):
    """Every slide of a presentation, in presentation order."""

    path: str
    slide_count: int
    slides: List[SlideSummary]
    has_vba: bool


class EditBatchSummary(TypedDict):
    path: str
    edits: int
    replacements: int
    part_count: int
    has_vba: bool


class MovieAddSummary(TypedDict):
    path: str
    slide_index: int
    slide_part: str
    media_relationship_id: str
    video_relationship_id: str
    poster_relationship_id: str
    media_part: str
    poster_part: str
    shape_id: int
    part_count: int
    has_vba: bool


class OleObjectAddSummary(TypedDict):
    path: str
    slide_index: int
    slide_part: str
    ole_relationship_id: str
    icon_relationship_id: str
    ole_part: str
    icon_part: str
    shape_id: int
    part_count: int
    has_vba: bool


class ImageAddSummary(TypedDict):
    path: str
    slide_index: int
    slide_part: str
    relationship_id: str
    image_part: str
    shape_id: int
    part_count: int
    has_vba: bool


class ImageReplacementSummary(TypedDict):
    path: str
    relationship_id: str
    replacements: int
    replaced_parts: List[str]
    part_count: int
    has_vba: bool


class PlaceholderShapeAddSummary(TypedDict):
    path: str
    slide_index: int
    slide_part: str
    placeholder_type: Optional[str]
    placeholder_idx: Optional[str]
    shape_id: int
    part_count: int
    has_vba: bool


class PlaceholderShapeBatchAddSummary(TypedDict):
    path: str
    slide_index: int
    slide_part: str
    shape_ids: List[int]
    part_count: int
    has_vba: bool


class ShapeAddSummary(TypedDict):
    """A text box, freeform or group shape added."""

    path: str
    slide_index: int
    slide_part: str
    shape_id: int
    part_count: int
    has_vba: bool


class PresetShapeAddSummary(TypedDict):
    """An auto shape or connector added, with its preset geometry."""

    path: str
    slide_index: int
    slide_part: str
    preset_geometry: str
    shape_id: int
    part_count: int
    has_vba: bool


class SlideAddSummary(TypedDict):
    """A slide added or duplicated."""

    path: str
    slide_part: str
    relationship_id: str
    layout_target: str
    slide_id: int
    slide_count: int
    part_count: int
    has_vba: bool


class SlideDeleteSummary(TypedDict):
    path: str
    deleted_slide_parts: List[str]
    deleted_relationship_ids: List[str]
    survivor_count: int
    part_count: int
    has_vba: bool


class TableCellReplacementSummary(TypedDict):
    path: str
    slide_index: int
    table_index: int
    row_index: int
    col_index: int
    replacements: int
    part_count: int
    has_vba: bool


class TableAddSummary(TypedDict):
    path: str
    slide_index: int
    slide_part: str
    table_index: int
    shape_id: int
    rows: int
    cols: int
    part_count: int
    has_vba: bool


class TextReplacementSummary(TypedDict):
    path: str
    replacements: int
    part_count: int
    has_vba: bool


class ShapeTextSetSummary(TypedDict):
    path: str
    slide_index: int
    shape_index: int
    replacements: int
    part_count: int
    has_vba: bool


class ParagraphTextSetSummary(TypedDict):
    path: str
    slide_index: int
    shape_index: int
    paragraph_index: int
    replacements: int
    part_count: int
    has_vba: bool


class TextRunReplacementSummary(TypedDict):
    path: str
    slide_index: int
    run_index: int
    replacements: int
    part_count: int
    has_vba: bool


# --- end of records ---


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


class PictureReplacementSummary(TypedDict):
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
# --- charts ---


class ChartDataSummary(TypedDict):
    """What writing new data into a chart did."""

    path: str  # the output path
    slide_part: str
    shape_id: Optional[int]  # the graphic frame's cNvPr id
    chart_part: str  # ppt/charts/chartN.xml
    workbook_part: Optional[str]  # the embedded workbook; None when the chart has none in the package
    chart_type: str  # the first plot's element: barChart, lineChart, pieChart...
    series_before: int  # series the chart had
    series_count: int  # series it has now
    category_count: int
    series_added: int  # copies of the last series, its formatting kept
    series_removed: int  # series removed from the end
    formulas_written: bool  # series point at workbook cells; False when they hold literal data
    sheet_name: Optional[str]  # the sheet the formulas name
    workbook_updated: bool  # the embedded workbook's cells were rewritten (False: the caches alone)
    cells_written: int
    cells_cleared: int  # cells of the old data outside the new
    tables_resized: int  # workbook tables over the data made to cover the new data


# --- fill: a deck from a template and data ---


class TokenPlace(TypedDict):
    """A token left in the output (keep_unknown), and where it stands."""

    token: str  # "{{name}}"
    slide_index: int  # the slide's position in the output
    part: str  # the slide or notes part
    shape: str  # the name of the shape holding it


class FilledSlide(TypedDict):
    """One slide of a filled deck."""

    slide_index: int
    template_slide: str  # the template's slide part it was made from
    slide_part: str  # its part in the output
    tokens: int  # tokens replaced on the slide and its notes
    table_rows: int  # table rows written from the data
    pictures: int  # pictures given a new image
    charts: int  # charts given new data (caches and embedded workbook)


class FillReport(TypedDict):
    """What velmora.fill reports."""

    path: str
    slide_count: int
    slides: List[FilledSlide]
    media_parts: int  # distinct images stored
    unknown_tokens: List[TokenPlace]
    part_count: int
    has_vba: bool
# --- end of fill ---
