#!/usr/bin/env python3
"""native_stubs.py - writes python/velmora_native.pyi, the typed signatures of the extension module.

Parameter names, order and defaults come from the module's own text signatures. Each parameter's type is
found by asking the module: an argument of a type no parameter takes is refused with a TypeError saying what
the parameter takes ("int", "str or None", "a sequence of str", ...), and an int parameter that also takes None
is one whose None passes conversion. The one-line documentation is kept here.

Run it against a fresh build after changing a function table, and commit the result:

    PYTHONPATH=build/dev python3 scripts/native_stubs.py            # rewrite the stub file
    PYTHONPATH=build/dev python3 scripts/native_stubs.py --check    # exit 1 when the stub file is stale
"""
from __future__ import annotations

import argparse
import inspect
import re
import sys
import tempfile
from pathlib import Path
from types import ModuleType
from typing import Any, Callable

STUB_PATH = Path(__file__).resolve().parent.parent / "python" / "velmora_native.pyi"
LINE_LIMIT = 120

# What a parameter takes, by the frame's refusal text, as an annotation and a value that converts.
ACCEPTS = {
    "str": ("str", "x"),
    "int": ("SupportsIndex", 0),
    "str or None": ("str | None", None),
    "a sequence of int": ("Sequence[SupportsIndex]", []),
    "a sequence of str": ("Sequence[str]", []),
    "a sequence of str or None": ("Sequence[str] | None", None),
    "bytes": ("bytes", b""),
}
OPTIONAL_INT = ("SupportsIndex | None", None)

# The one function that returns bytes (the rewritten workbook); every other returns JSON text.
BYTES_RESULTS = {"update_workbook_cells"}

_IN_GROUP = "into the top-level group at group_index"
_IN_NESTED = "into the group nested_group_child_index inside group group_index"
_IN_DEEPER = "into a group nested two levels deep"
_IN_NEW = "into a new group created inside group group_index"

DOCS = {
    "build_info_json": "The build's package name, version, profile and debug flag as a JSON object.",
    "inspect_package_json": "Every entry of the package at path: name, sizes, compression and part kind.",
    "summarize_presentation_json": "A summary of the presentation: slide size, slides, shapes and their text.",
    "summarize_slide_at_index_json": "The summary of the one slide at slide_index (zero-based, presentation order).",
    "roundtrip_package_json": "Copy the package entry by entry (raw, unchanged) to output.",
    "add_blank_slide_json": "Append an empty slide bound to the slide layout of the first slide that has one.",
    "add_blank_slide_with_layout_json": "Append an empty slide using the slide layout at layout_index.",
    "duplicate_slide_json": "Insert a copy of the slide part source_slide_part right after it.",
    "delete_slide_json": "Delete the slide part target_slide_part and what only it uses.",
    "delete_slides_json": "Delete several slide parts; ordered_survivor_parts optionally gives the remaining order.",
    "replace_slide_text_json": "Replace every occurrence of search by replacement in the text of every slide.",
    "replace_slide_text_at_index_json": "Replace every occurrence of search by replacement on one slide.",
    "replace_slide_text_run_at_index_json":
        "Set the text of the run at run_index (counted over the slide) to replacement.",
    "set_slide_shape_text_at_index_json": "Replace the whole text of the shape at shape_index by replacement.",
    "set_slide_shape_paragraph_text_at_index_json": "Replace the text of one paragraph of one shape by replacement.",
    "replace_table_cell_text_json": "Replace the text of one table cell by replacement.",
    "add_slide_table_json": "Add a table of rows x cols empty cells at the given position and size (EMU).",
    "add_slide_table_with_cell_texts_json": "Add a table filled from cell_texts_json ([[row, col, text], ...]).",
    "update_workbook_cells":
        "Write [reference, kind, value] cells into a sheet of an XLSX package; returns the new bytes.",
    "replace_slide_image_json":
        "Replace the image behind relationship_id (on every slide) with the file at image_path.",
    "replace_slide_image_at_index_json":
        "Replace the image behind relationship_id on one slide with the file at image_path.",
    "add_slide_image_json": "Add a picture from the file at image_path at the given position and size (EMU).",
    "add_slide_group_image_json": f"Add a picture from image_path {_IN_GROUP}.",
    "add_slide_nested_group_image_json": f"Add a picture from image_path {_IN_NESTED}.",
    "add_slide_deeper_nested_group_image_json": f"Add a picture from image_path {_IN_DEEPER}.",
    "add_slide_nested_group_image_in_new_group_json": f"Add a picture from image_path {_IN_NEW}.",
    "add_slide_movie_json": "Add a movie from movie_path with the poster frame image poster_frame_path.",
    "add_slide_ole_object_json": "Embed the file at object_path as an OLE object of prog_id, with an optional icon.",
    "add_slide_group_ole_object_json": f"Embed an OLE object {_IN_GROUP}.",
    "add_slide_nested_group_ole_object_json": f"Embed an OLE object {_IN_NESTED}.",
    "add_slide_deeper_nested_group_ole_object_json": f"Embed an OLE object {_IN_DEEPER}.",
    "add_slide_nested_group_ole_object_in_new_group_json": f"Embed an OLE object {_IN_NEW}.",
    "add_slide_placeholder_shape_json": "Add a placeholder shape of the given type, orientation, size and idx.",
    "add_slide_placeholder_shapes_json": "Add the placeholder shapes described by placeholders_json.",
    "add_slide_layout_placeholders_json": "Add to the slide the placeholders of the slide layout at layout_index.",
    "add_slide_auto_shape_json": "Add an auto shape of preset_geometry at the given position and size (EMU).",
    "add_slide_auto_shape_with_text_json": "Add an auto shape of preset_geometry holding text.",
    "add_slide_auto_shape_with_options_json":
        "Add an auto shape with optional text and adjustment guides ([[name, value], ...]).",
    "add_slide_connector_json": "Add a connector of preset_geometry from the begin point to the end point (EMU).",
    "add_slide_connected_connector_json": "Add a connector, optionally glued to shapes by id and connection point.",
    "add_slide_connected_connector_with_auto_shapes_json": "Add two auto shapes and a connector glued to both.",
    "add_slide_text_box_json": "Add an empty text box at the given position and size (EMU).",
    "add_slide_text_box_with_text_json": "Add a text box holding text.",
    "add_slide_group_text_box_with_text_json": f"Add a text box holding text {_IN_GROUP}.",
    "add_slide_nested_group_text_box_with_text_json": f"Add a text box holding text {_IN_NESTED}.",
    "add_slide_deeper_nested_group_text_box_with_text_json": f"Add a text box holding text {_IN_DEEPER}.",
    "add_slide_nested_group_text_box_in_new_group_with_text_json": f"Add a text box holding text {_IN_NEW}.",
    "add_slide_group_auto_shape_with_text_json": f"Add an auto shape holding text {_IN_GROUP}.",
    "add_slide_nested_group_auto_shape_with_text_json": f"Add an auto shape holding text {_IN_NESTED}.",
    "add_slide_deeper_nested_group_auto_shape_with_text_json": f"Add an auto shape holding text {_IN_DEEPER}.",
    "add_slide_nested_group_auto_shape_in_new_group_with_text_json": f"Add an auto shape holding text {_IN_NEW}.",
    "add_slide_group_connector_json": f"Add a connector {_IN_GROUP}.",
    "add_slide_connected_group_connector_json": f"Add a connector {_IN_GROUP}, optionally glued to shapes.",
    "add_slide_connected_group_connector_with_auto_shapes_json":
        f"Add two auto shapes and a connector glued to both {_IN_GROUP}.",
    "add_slide_nested_group_connector_json": f"Add a connector {_IN_NESTED}.",
    "add_slide_deeper_nested_group_connector_json": f"Add a connector {_IN_DEEPER}.",
    "add_slide_nested_group_connector_in_new_group_json": f"Add a connector {_IN_NEW}.",
    "add_slide_group_shape_json": "Add an empty group shape at the top level of the slide.",
    "add_slide_nested_group_shape_json": "Add an empty group shape inside the group at group_index.",
    "add_slide_group_shape_to_nested_group_json": "Add an empty group shape inside a nested group.",
    "add_slide_group_shape_to_deeper_nested_group_json":
        "Add an empty group shape inside a group nested two levels deep.",
    "group_slide_existing_group_children_json":
        "Move the children child_indices of a group into a new group inside it.",
    "group_slide_existing_nested_group_children_json": "Move children of a nested group into a new group inside it.",
    "group_slide_existing_deeper_nested_group_children_json":
        "Move children of a group nested two levels deep into a new group.",
    "add_slide_freeform_shape_json": "Add a freeform shape drawn by operations_json (move_to, line_to, close).",
    "add_slide_freeform_shape_with_text_json": "Add a freeform shape drawn by operations_json, holding text.",
    "add_slide_group_freeform_shape_with_text_json": f"Add a freeform shape holding text {_IN_GROUP}.",
    "add_slide_nested_group_freeform_shape_with_text_json": f"Add a freeform shape holding text {_IN_NESTED}.",
    "add_slide_deeper_nested_group_freeform_shape_with_text_json": f"Add a freeform shape holding text {_IN_DEEPER}.",
    "add_slide_nested_group_freeform_shape_in_new_group_with_text_json":
        f"Add a freeform shape holding text {_IN_NEW}.",
    "apply_edit_batch_json":
        "Apply a batch of edits (a JSON array; see velmora.edits_schema) in one pass over the package.",
}

HEADER = '''\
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
'''


def module_functions(module: ModuleType) -> dict[str, Callable[..., Any]]:
    """The module's functions in registration order."""
    return {name: value for name, value in vars(module).items() if inspect.isbuiltin(value)}


def _type_error_about(function: Callable[..., Any], arguments: dict[str, object], name: str) -> str | None:
    """What `function` says `name` must be, when the call is refused for that argument's type."""
    try:
        function(**arguments)
    except TypeError as error:
        found = re.fullmatch(rf"\w+\(\) argument '{name}' must be (.+), not \w+", str(error))
        return found.group(1) if found else None
    except (RuntimeError, OverflowError):
        return None
    return None


def parameter_types(function: Callable[..., Any], scratch: Path) -> dict[str, str]:
    """Each parameter's annotation, found by calling `function` with arguments of the wrong type. Paths name
    files in `scratch` that do not exist, so no call gets as far as writing anything."""
    missing = str(scratch / "missing.pptx")
    converted: dict[str, object] = {}
    types: dict[str, str] = {}
    params = list(inspect.signature(function).parameters)
    for index, name in enumerate(params):
        later = {other: object() for other in params[index + 1:]}
        expected = _type_error_about(function, {**converted, name: object(), **later}, name)
        if expected not in ACCEPTS:
            raise RuntimeError(f"{function.__name__}({name}): no known refusal ({expected!r})")
        annotation, value = ACCEPTS[expected]
        if expected == "int" and _type_error_about(function, {**converted, name: None, **later}, name) is None:
            annotation, value = OPTIONAL_INT
        types[name] = annotation
        converted[name] = missing if value == "x" else value
    return types


def stub_function(function: Callable[..., Any], types: dict[str, str]) -> str:
    name = function.__name__
    params = []
    for param in inspect.signature(function).parameters.values():
        default = "" if param.default is inspect.Parameter.empty else f" = {param.default!r}"
        params.append(f"{param.name}: {types[param.name]}{default}")
    result = "bytes" if name in BYTES_RESULTS else "str"
    line = f"def {name}({', '.join(params)}) -> {result}:"
    if len(line) > LINE_LIMIT:
        line = f"def {name}(\n" + "".join(f"    {param},\n" for param in params) + f") -> {result}:"
    return f'{line}\n    """{DOCS[name]}"""\n'


def stub_text(module: ModuleType) -> str:
    functions = module_functions(module)
    missing_docs = set(functions) ^ set(DOCS)
    if missing_docs:
        raise RuntimeError(f"functions and documentation lines differ: {sorted(missing_docs)}")
    with tempfile.TemporaryDirectory() as scratch:
        parts = [stub_function(function, parameter_types(function, Path(scratch))) for function in functions.values()]
    return HEADER + "".join("\n\n" + part for part in parts)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--check", action="store_true", help="only report whether the stub file is up to date")
    args = parser.parse_args()
    import velmora_native

    text = stub_text(velmora_native)
    if args.check:
        stale = STUB_PATH.read_text(encoding="utf-8") != text
        print(f"{STUB_PATH} is {'stale' if stale else 'up to date'}")
        return 1 if stale else 0
    STUB_PATH.write_text(text, encoding="utf-8")
    print(f"wrote {STUB_PATH} ({len(module_functions(velmora_native))} functions)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
