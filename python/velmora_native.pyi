# velmora_native.pyi - typed signatures of the extension module's functions.
# Written by scripts/native_stubs.py from the built module; edit that script, not this file.
"""Exact, fast inspection and editing of PowerPoint packages.

Every function but update_workbook_cells takes file paths as str and returns its result as JSON text; a
failure raises RuntimeError whose message starts with the failure kind ("invalid input: ", "io error: ", ...).
The message is the failure's text alone; what it was about travels on the exception: `kind` ("io",
"zip", "xml", "xml_text_decode" or "invalid_input"; None for the call frame's own refusals: a JSON
argument that does not parse, an unsupported workbook cell kind, a path with no UTF-8 form), `path` (the
file concerned: the input, the output or a media file) and `part` (the package entry concerned), each
None when unknown, and, when either is known, a note in `__notes__` ("while processing
ppt/slides/slide1.xml of deck.pptx") that tracebacks print.
TypeError and OverflowError for arguments of the wrong type or range carry none of these.
"""
from collections.abc import Sequence
from typing import SupportsIndex


def build_info_json() -> str:
    """The build's package name, version, profile and debug flag as a JSON object."""


def inspect_package_json(path: str) -> str:
    """Every entry of the package at path: name, sizes, compression and part kind."""


def summarize_presentation_json(path: str) -> str:
    """A summary of the presentation: slide size, slides, shapes and their text."""


def summarize_slide_at_index_json(path: str, slide_index: SupportsIndex) -> str:
    """The summary of the one slide at slide_index (zero-based, presentation order)."""


def roundtrip_package_json(input: str, output: str) -> str:
    """Copy the package entry by entry (raw, unchanged) to output."""


def add_blank_slide_json(input: str, output: str) -> str:
    """Append an empty slide bound to the slide layout of the first slide that has one."""


def add_blank_slide_with_layout_json(input: str, output: str, layout_index: SupportsIndex) -> str:
    """Append an empty slide using the slide layout at layout_index."""


def duplicate_slide_json(input: str, output: str, source_slide_part: str) -> str:
    """Insert a copy of the slide part source_slide_part right after it."""


def delete_slide_json(input: str, output: str, target_slide_part: str) -> str:
    """Delete the slide part target_slide_part and what only it uses."""


def delete_slides_json(
    input: str,
    output: str,
    target_slide_parts: Sequence[str],
    ordered_survivor_parts: Sequence[str] | None = None,
) -> str:
    """Delete several slide parts; ordered_survivor_parts optionally gives the remaining order."""


def replace_slide_text_json(input: str, output: str, search: str, replacement: str) -> str:
    """Replace every occurrence of search by replacement in the text of every slide."""


def replace_slide_text_at_index_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    search: str,
    replacement: str,
) -> str:
    """Replace every occurrence of search by replacement on one slide."""


def replace_slide_text_run_at_index_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    run_index: SupportsIndex,
    replacement: str,
) -> str:
    """Set the text of the run at run_index (counted over the slide) to replacement."""


def set_slide_shape_text_at_index_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    shape_index: SupportsIndex,
    replacement: str,
) -> str:
    """Replace the whole text of the shape at shape_index by replacement."""


def set_slide_shape_paragraph_text_at_index_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    shape_index: SupportsIndex,
    paragraph_index: SupportsIndex,
    replacement: str,
) -> str:
    """Replace the text of one paragraph of one shape by replacement."""


def replace_table_cell_text_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    table_index: SupportsIndex,
    row_index: SupportsIndex,
    col_index: SupportsIndex,
    replacement: str,
) -> str:
    """Replace the text of one table cell by replacement."""


def add_slide_table_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    rows: SupportsIndex,
    cols: SupportsIndex,
    x_emu: SupportsIndex,
    y_emu: SupportsIndex,
    cx_emu: SupportsIndex,
    cy_emu: SupportsIndex,
) -> str:
    """Add a table of rows x cols empty cells at the given position and size (EMU)."""


def add_slide_table_with_cell_texts_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    rows: SupportsIndex,
    cols: SupportsIndex,
    x_emu: SupportsIndex,
    y_emu: SupportsIndex,
    cx_emu: SupportsIndex,
    cy_emu: SupportsIndex,
    cell_texts_json: str,
) -> str:
    """Add a table filled from cell_texts_json ([[row, col, text], ...])."""


def update_workbook_cells(xlsx: bytes, sheet_name: str, cells_json: str) -> bytes:
    """Write [reference, kind, value] cells into a sheet of an XLSX package; returns the new bytes."""


def replace_slide_image_json(input: str, output: str, relationship_id: str, image_path: str) -> str:
    """Replace the image behind relationship_id (on every slide) with the file at image_path."""


def replace_slide_image_at_index_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    relationship_id: str,
    image_path: str,
) -> str:
    """Replace the image behind relationship_id on one slide with the file at image_path."""


def add_slide_image_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    image_path: str,
    x_emu: SupportsIndex,
    y_emu: SupportsIndex,
    cx_emu: SupportsIndex,
    cy_emu: SupportsIndex,
) -> str:
    """Add a picture from the file at image_path at the given position and size (EMU)."""


def add_slide_group_image_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    group_index: SupportsIndex,
    image_path: str,
    x_emu: SupportsIndex,
    y_emu: SupportsIndex,
    cx_emu: SupportsIndex,
    cy_emu: SupportsIndex,
) -> str:
    """Add a picture from image_path into the top-level group at group_index."""


def add_slide_nested_group_image_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    group_index: SupportsIndex,
    nested_group_child_index: SupportsIndex,
    image_path: str,
    x_emu: SupportsIndex,
    y_emu: SupportsIndex,
    cx_emu: SupportsIndex,
    cy_emu: SupportsIndex,
) -> str:
    """Add a picture from image_path into the group nested_group_child_index inside group group_index."""


def add_slide_deeper_nested_group_image_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    group_index: SupportsIndex,
    nested_group_child_index: SupportsIndex,
    deeper_group_child_index: SupportsIndex,
    image_path: str,
    x_emu: SupportsIndex,
    y_emu: SupportsIndex,
    cx_emu: SupportsIndex,
    cy_emu: SupportsIndex,
) -> str:
    """Add a picture from image_path into a group nested two levels deep."""


def add_slide_nested_group_image_in_new_group_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    group_index: SupportsIndex,
    image_path: str,
    x_emu: SupportsIndex,
    y_emu: SupportsIndex,
    cx_emu: SupportsIndex,
    cy_emu: SupportsIndex,
) -> str:
    """Add a picture from image_path into a new group created inside group group_index."""


def add_slide_movie_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    movie_path: str,
    poster_frame_path: str,
    x_emu: SupportsIndex,
    y_emu: SupportsIndex,
    cx_emu: SupportsIndex,
    cy_emu: SupportsIndex,
    mime_type: str,
) -> str:
    """Add a movie from movie_path with the poster frame image poster_frame_path."""


def add_slide_ole_object_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    object_path: str,
    prog_id: str,
    x_emu: SupportsIndex,
    y_emu: SupportsIndex,
    cx_emu: SupportsIndex,
    cy_emu: SupportsIndex,
    icon_path: str | None,
    icon_cx_emu: SupportsIndex,
    icon_cy_emu: SupportsIndex,
) -> str:
    """Embed the file at object_path as an OLE object of prog_id, with an optional icon."""


def add_slide_group_ole_object_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    group_index: SupportsIndex,
    object_path: str,
    prog_id: str,
    x_emu: SupportsIndex,
    y_emu: SupportsIndex,
    cx_emu: SupportsIndex,
    cy_emu: SupportsIndex,
    icon_path: str | None,
    icon_cx_emu: SupportsIndex,
    icon_cy_emu: SupportsIndex,
) -> str:
    """Embed an OLE object into the top-level group at group_index."""


def add_slide_nested_group_ole_object_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    group_index: SupportsIndex,
    nested_group_child_index: SupportsIndex,
    object_path: str,
    prog_id: str,
    x_emu: SupportsIndex,
    y_emu: SupportsIndex,
    cx_emu: SupportsIndex,
    cy_emu: SupportsIndex,
    icon_path: str | None,
    icon_cx_emu: SupportsIndex,
    icon_cy_emu: SupportsIndex,
) -> str:
    """Embed an OLE object into the group nested_group_child_index inside group group_index."""


def add_slide_deeper_nested_group_ole_object_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    group_index: SupportsIndex,
    nested_group_child_index: SupportsIndex,
    deeper_group_child_index: SupportsIndex,
    object_path: str,
    prog_id: str,
    x_emu: SupportsIndex,
    y_emu: SupportsIndex,
    cx_emu: SupportsIndex,
    cy_emu: SupportsIndex,
    icon_path: str | None,
    icon_cx_emu: SupportsIndex,
    icon_cy_emu: SupportsIndex,
) -> str:
    """Embed an OLE object into a group nested two levels deep."""


def add_slide_nested_group_ole_object_in_new_group_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    group_index: SupportsIndex,
    object_path: str,
    prog_id: str,
    x_emu: SupportsIndex,
    y_emu: SupportsIndex,
    cx_emu: SupportsIndex,
    cy_emu: SupportsIndex,
    icon_path: str | None,
    icon_cx_emu: SupportsIndex,
    icon_cy_emu: SupportsIndex,
) -> str:
    """Embed an OLE object into a new group created inside group group_index."""


def add_slide_placeholder_shape_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    placeholder_type: str | None,
    placeholder_orient: str | None,
    placeholder_size: str | None,
    placeholder_idx: str | None,
) -> str:
    """Add a placeholder shape of the given type, orientation, size and idx."""


def add_slide_placeholder_shapes_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    placeholders_json: str,
) -> str:
    """Add the placeholder shapes described by placeholders_json."""


def add_slide_layout_placeholders_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    layout_index: SupportsIndex,
) -> str:
    """Add to the slide the placeholders of the slide layout at layout_index."""


def add_slide_auto_shape_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    preset_geometry: str,
    x_emu: SupportsIndex,
    y_emu: SupportsIndex,
    cx_emu: SupportsIndex,
    cy_emu: SupportsIndex,
) -> str:
    """Add an auto shape of preset_geometry at the given position and size (EMU)."""


def add_slide_auto_shape_with_text_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    preset_geometry: str,
    x_emu: SupportsIndex,
    y_emu: SupportsIndex,
    cx_emu: SupportsIndex,
    cy_emu: SupportsIndex,
    text: str,
) -> str:
    """Add an auto shape of preset_geometry holding text."""


def add_slide_auto_shape_with_options_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    preset_geometry: str,
    x_emu: SupportsIndex,
    y_emu: SupportsIndex,
    cx_emu: SupportsIndex,
    cy_emu: SupportsIndex,
    text: str | None,
    adjustment_guides_json: str,
) -> str:
    """Add an auto shape with optional text and adjustment guides ([[name, value], ...])."""


def add_slide_connector_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    preset_geometry: str,
    begin_x_emu: SupportsIndex,
    begin_y_emu: SupportsIndex,
    end_x_emu: SupportsIndex,
    end_y_emu: SupportsIndex,
) -> str:
    """Add a connector of preset_geometry from the begin point to the end point (EMU)."""


def add_slide_connected_connector_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    preset_geometry: str,
    begin_x_emu: SupportsIndex,
    begin_y_emu: SupportsIndex,
    end_x_emu: SupportsIndex,
    end_y_emu: SupportsIndex,
    begin_shape_id: SupportsIndex | None,
    begin_cxn_pt_idx: SupportsIndex | None,
    end_shape_id: SupportsIndex | None,
    end_cxn_pt_idx: SupportsIndex | None,
) -> str:
    """Add a connector, optionally glued to shapes by id and connection point."""


def add_slide_connected_connector_with_auto_shapes_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    begin_preset_geometry: str,
    begin_x_emu: SupportsIndex,
    begin_y_emu: SupportsIndex,
    begin_cx_emu: SupportsIndex,
    begin_cy_emu: SupportsIndex,
    end_preset_geometry: str,
    end_x_emu: SupportsIndex,
    end_y_emu: SupportsIndex,
    end_cx_emu: SupportsIndex,
    end_cy_emu: SupportsIndex,
    connector_preset_geometry: str,
    connector_begin_x_emu: SupportsIndex,
    connector_begin_y_emu: SupportsIndex,
    connector_end_x_emu: SupportsIndex,
    connector_end_y_emu: SupportsIndex,
    begin_cxn_pt_idx: SupportsIndex,
    end_cxn_pt_idx: SupportsIndex,
) -> str:
    """Add two auto shapes and a connector glued to both."""


def add_slide_text_box_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    x_emu: SupportsIndex,
    y_emu: SupportsIndex,
    cx_emu: SupportsIndex,
    cy_emu: SupportsIndex,
) -> str:
    """Add an empty text box at the given position and size (EMU)."""


def add_slide_text_box_with_text_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    x_emu: SupportsIndex,
    y_emu: SupportsIndex,
    cx_emu: SupportsIndex,
    cy_emu: SupportsIndex,
    text: str,
) -> str:
    """Add a text box holding text."""


def add_slide_group_text_box_with_text_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    group_index: SupportsIndex,
    x_emu: SupportsIndex,
    y_emu: SupportsIndex,
    cx_emu: SupportsIndex,
    cy_emu: SupportsIndex,
    text: str,
) -> str:
    """Add a text box holding text into the top-level group at group_index."""


def add_slide_nested_group_text_box_with_text_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    group_index: SupportsIndex,
    nested_group_child_index: SupportsIndex,
    x_emu: SupportsIndex,
    y_emu: SupportsIndex,
    cx_emu: SupportsIndex,
    cy_emu: SupportsIndex,
    text: str,
) -> str:
    """Add a text box holding text into the group nested_group_child_index inside group group_index."""


def add_slide_deeper_nested_group_text_box_with_text_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    group_index: SupportsIndex,
    nested_group_child_index: SupportsIndex,
    deeper_group_child_index: SupportsIndex,
    x_emu: SupportsIndex,
    y_emu: SupportsIndex,
    cx_emu: SupportsIndex,
    cy_emu: SupportsIndex,
    text: str,
) -> str:
    """Add a text box holding text into a group nested two levels deep."""


def add_slide_nested_group_text_box_in_new_group_with_text_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    group_index: SupportsIndex,
    x_emu: SupportsIndex,
    y_emu: SupportsIndex,
    cx_emu: SupportsIndex,
    cy_emu: SupportsIndex,
    text: str,
) -> str:
    """Add a text box holding text into a new group created inside group group_index."""


def add_slide_group_auto_shape_with_text_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    group_index: SupportsIndex,
    preset_geometry: str,
    x_emu: SupportsIndex,
    y_emu: SupportsIndex,
    cx_emu: SupportsIndex,
    cy_emu: SupportsIndex,
    text: str,
) -> str:
    """Add an auto shape holding text into the top-level group at group_index."""


def add_slide_nested_group_auto_shape_with_text_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    group_index: SupportsIndex,
    nested_group_child_index: SupportsIndex,
    preset_geometry: str,
    x_emu: SupportsIndex,
    y_emu: SupportsIndex,
    cx_emu: SupportsIndex,
    cy_emu: SupportsIndex,
    text: str,
) -> str:
    """Add an auto shape holding text into the group nested_group_child_index inside group group_index."""


def add_slide_deeper_nested_group_auto_shape_with_text_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    group_index: SupportsIndex,
    nested_group_child_index: SupportsIndex,
    deeper_group_child_index: SupportsIndex,
    preset_geometry: str,
    x_emu: SupportsIndex,
    y_emu: SupportsIndex,
    cx_emu: SupportsIndex,
    cy_emu: SupportsIndex,
    text: str,
) -> str:
    """Add an auto shape holding text into a group nested two levels deep."""


def add_slide_nested_group_auto_shape_in_new_group_with_text_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    group_index: SupportsIndex,
    preset_geometry: str,
    x_emu: SupportsIndex,
    y_emu: SupportsIndex,
    cx_emu: SupportsIndex,
    cy_emu: SupportsIndex,
    text: str,
) -> str:
    """Add an auto shape holding text into a new group created inside group group_index."""


def add_slide_group_connector_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    group_index: SupportsIndex,
    preset_geometry: str,
    begin_x_emu: SupportsIndex,
    begin_y_emu: SupportsIndex,
    end_x_emu: SupportsIndex,
    end_y_emu: SupportsIndex,
) -> str:
    """Add a connector into the top-level group at group_index."""


def add_slide_connected_group_connector_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    group_index: SupportsIndex,
    preset_geometry: str,
    begin_x_emu: SupportsIndex,
    begin_y_emu: SupportsIndex,
    end_x_emu: SupportsIndex,
    end_y_emu: SupportsIndex,
    begin_shape_id: SupportsIndex | None,
    begin_cxn_pt_idx: SupportsIndex | None,
    end_shape_id: SupportsIndex | None,
    end_cxn_pt_idx: SupportsIndex | None,
) -> str:
    """Add a connector into the top-level group at group_index, optionally glued to shapes."""


def add_slide_connected_group_connector_with_auto_shapes_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    group_index: SupportsIndex,
    begin_preset_geometry: str,
    begin_x_emu: SupportsIndex,
    begin_y_emu: SupportsIndex,
    begin_cx_emu: SupportsIndex,
    begin_cy_emu: SupportsIndex,
    end_preset_geometry: str,
    end_x_emu: SupportsIndex,
    end_y_emu: SupportsIndex,
    end_cx_emu: SupportsIndex,
    end_cy_emu: SupportsIndex,
    connector_preset_geometry: str,
    connector_begin_x_emu: SupportsIndex,
    connector_begin_y_emu: SupportsIndex,
    connector_end_x_emu: SupportsIndex,
    connector_end_y_emu: SupportsIndex,
    begin_cxn_pt_idx: SupportsIndex,
    end_cxn_pt_idx: SupportsIndex,
) -> str:
    """Add two auto shapes and a connector glued to both into the top-level group at group_index."""


def add_slide_nested_group_connector_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    group_index: SupportsIndex,
    nested_group_child_index: SupportsIndex,
    preset_geometry: str,
    begin_x_emu: SupportsIndex,
    begin_y_emu: SupportsIndex,
    end_x_emu: SupportsIndex,
    end_y_emu: SupportsIndex,
) -> str:
    """Add a connector into the group nested_group_child_index inside group group_index."""


def add_slide_deeper_nested_group_connector_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    group_index: SupportsIndex,
    nested_group_child_index: SupportsIndex,
    deeper_group_child_index: SupportsIndex,
    preset_geometry: str,
    begin_x_emu: SupportsIndex,
    begin_y_emu: SupportsIndex,
    end_x_emu: SupportsIndex,
    end_y_emu: SupportsIndex,
) -> str:
    """Add a connector into a group nested two levels deep."""


def add_slide_nested_group_connector_in_new_group_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    group_index: SupportsIndex,
    preset_geometry: str,
    begin_x_emu: SupportsIndex,
    begin_y_emu: SupportsIndex,
    end_x_emu: SupportsIndex,
    end_y_emu: SupportsIndex,
) -> str:
    """Add a connector into a new group created inside group group_index."""


def add_slide_group_shape_json(input: str, output: str, slide_index: SupportsIndex) -> str:
    """Add an empty group shape at the top level of the slide."""


def add_slide_nested_group_shape_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    group_index: SupportsIndex,
) -> str:
    """Add an empty group shape inside the group at group_index."""


def add_slide_group_shape_to_nested_group_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    group_index: SupportsIndex,
    nested_group_child_index: SupportsIndex,
) -> str:
    """Add an empty group shape inside a nested group."""


def add_slide_group_shape_to_deeper_nested_group_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    group_index: SupportsIndex,
    nested_group_child_index: SupportsIndex,
    deeper_group_child_index: SupportsIndex,
) -> str:
    """Add an empty group shape inside a group nested two levels deep."""


def group_slide_existing_group_children_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    group_index: SupportsIndex,
    child_indices: Sequence[SupportsIndex],
) -> str:
    """Move the children child_indices of a group into a new group inside it."""


def group_slide_existing_nested_group_children_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    group_index: SupportsIndex,
    nested_group_child_index: SupportsIndex,
    child_indices: Sequence[SupportsIndex],
) -> str:
    """Move children of a nested group into a new group inside it."""


def group_slide_existing_deeper_nested_group_children_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    group_index: SupportsIndex,
    nested_group_child_index: SupportsIndex,
    deeper_group_child_index: SupportsIndex,
    child_indices: Sequence[SupportsIndex],
) -> str:
    """Move children of a group nested two levels deep into a new group."""


def add_slide_freeform_shape_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    x_emu: SupportsIndex,
    y_emu: SupportsIndex,
    cx_emu: SupportsIndex,
    cy_emu: SupportsIndex,
    path_w: SupportsIndex,
    path_h: SupportsIndex,
    operations_json: str,
) -> str:
    """Add a freeform shape drawn by operations_json (move_to, line_to, close)."""


def add_slide_freeform_shape_with_text_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    x_emu: SupportsIndex,
    y_emu: SupportsIndex,
    cx_emu: SupportsIndex,
    cy_emu: SupportsIndex,
    path_w: SupportsIndex,
    path_h: SupportsIndex,
    operations_json: str,
    text: str,
) -> str:
    """Add a freeform shape drawn by operations_json, holding text."""


def add_slide_group_freeform_shape_with_text_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    group_index: SupportsIndex,
    x_emu: SupportsIndex,
    y_emu: SupportsIndex,
    cx_emu: SupportsIndex,
    cy_emu: SupportsIndex,
    path_w: SupportsIndex,
    path_h: SupportsIndex,
    operations_json: str,
    text: str,
) -> str:
    """Add a freeform shape holding text into the top-level group at group_index."""


def add_slide_nested_group_freeform_shape_with_text_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    group_index: SupportsIndex,
    nested_group_child_index: SupportsIndex,
    x_emu: SupportsIndex,
    y_emu: SupportsIndex,
    cx_emu: SupportsIndex,
    cy_emu: SupportsIndex,
    path_w: SupportsIndex,
    path_h: SupportsIndex,
    operations_json: str,
    text: str,
) -> str:
    """Add a freeform shape holding text into the group nested_group_child_index inside group group_index."""


def add_slide_deeper_nested_group_freeform_shape_with_text_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    group_index: SupportsIndex,
    nested_group_child_index: SupportsIndex,
    deeper_group_child_index: SupportsIndex,
    x_emu: SupportsIndex,
    y_emu: SupportsIndex,
    cx_emu: SupportsIndex,
    cy_emu: SupportsIndex,
    path_w: SupportsIndex,
    path_h: SupportsIndex,
    operations_json: str,
    text: str,
) -> str:
    """Add a freeform shape holding text into a group nested two levels deep."""


def add_slide_nested_group_freeform_shape_in_new_group_with_text_json(
    input: str,
    output: str,
    slide_index: SupportsIndex,
    group_index: SupportsIndex,
    x_emu: SupportsIndex,
    y_emu: SupportsIndex,
    cx_emu: SupportsIndex,
    cy_emu: SupportsIndex,
    path_w: SupportsIndex,
    path_h: SupportsIndex,
    operations_json: str,
    text: str,
) -> str:
    """Add a freeform shape holding text into a new group created inside group group_index."""


def apply_edit_batch_json(input: str, output: str, edits_json: str) -> str:
    """Apply a batch of edits (a JSON array; see velmora.edits_schema) in one pass over the package."""
