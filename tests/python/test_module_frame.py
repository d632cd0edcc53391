# test_module_frame - the module's function table, signatures and argument conversion.
from __future__ import annotations

import inspect
import json
import types
from pathlib import Path

import pytest
import velmora_native

import zipcraft
from helpers import ERROR_PREFIXES, NOT_AVAILABLE, listing

# Every function in registration order with its full parameter list.
CATALOGUE = [
    # registered by native_core
    ("build_info_json", ""),
    ("inspect_package_json", "path"),
    ("summarize_presentation_json", "path"),
    ("summarize_slide_at_index_json", "path, slide_index"),
    ("roundtrip_package_json", "input, output"),
    ("add_blank_slide_json", "input, output"),
    ("add_blank_slide_with_layout_json", "input, output, layout_index"),
    ("duplicate_slide_json", "input, output, source_slide_part"),
    ("delete_slide_json", "input, output, target_slide_part"),
    ("delete_slides_json", "input, output, target_slide_parts, ordered_survivor_parts=None"),
    ("replace_slide_text_json", "input, output, search, replacement"),
    ("replace_slide_text_at_index_json", "input, output, slide_index, search, replacement"),
    ("replace_slide_text_run_at_index_json", "input, output, slide_index, run_index, replacement"),
    ("set_slide_shape_text_at_index_json", "input, output, slide_index, shape_index, replacement"),
    (
        "set_slide_shape_paragraph_text_at_index_json",
        "input, output, slide_index, shape_index, paragraph_index, replacement",
    ),
    (
        "replace_table_cell_text_json",
        "input, output, slide_index, table_index, row_index, col_index, replacement",
    ),
    ("add_slide_table_json", "input, output, slide_index, rows, cols, x_emu, y_emu, cx_emu, cy_emu"),
    (
        "add_slide_table_with_cell_texts_json",
        "input, output, slide_index, rows, cols, x_emu, y_emu, cx_emu, cy_emu, cell_texts_json",
    ),
    ("update_workbook_cells", "xlsx, sheet_name, cells_json"),
    # registered by native_media
    ("replace_slide_image_json", "input, output, relationship_id, image_path"),
    ("replace_slide_image_at_index_json", "input, output, slide_index, relationship_id, image_path"),
    ("add_slide_image_json", "input, output, slide_index, image_path, x_emu, y_emu, cx_emu, cy_emu"),
    (
        "add_slide_group_image_json",
        "input, output, slide_index, group_index, image_path, x_emu, y_emu, cx_emu, cy_emu",
    ),
    (
        "add_slide_nested_group_image_json",
        "input, output, slide_index, group_index, nested_group_child_index, image_path, x_emu, "
        "y_emu, cx_emu, cy_emu",
    ),
    (
        "add_slide_deeper_nested_group_image_json",
        "input, output, slide_index, group_index, nested_group_child_index, "
        "deeper_group_child_index, image_path, x_emu, y_emu, cx_emu, cy_emu",
    ),
    (
        "add_slide_nested_group_image_in_new_group_json",
        "input, output, slide_index, group_index, image_path, x_emu, y_emu, cx_emu, cy_emu",
    ),
    (
        "add_slide_movie_json",
        "input, output, slide_index, movie_path, poster_frame_path, x_emu, y_emu, cx_emu, cy_emu, "
        "mime_type",
    ),
    (
        "add_slide_ole_object_json",
        "input, output, slide_index, object_path, prog_id, x_emu, y_emu, cx_emu, cy_emu, icon_path, "
        "icon_cx_emu, icon_cy_emu",
    ),
    (
        "add_slide_group_ole_object_json",
        "input, output, slide_index, group_index, object_path, prog_id, x_emu, y_emu, cx_emu, "
        "cy_emu, icon_path, icon_cx_emu, icon_cy_emu",
    ),
    (
        "add_slide_nested_group_ole_object_json",
        "input, output, slide_index, group_index, nested_group_child_index, object_path, prog_id, "
        "x_emu, y_emu, cx_emu, cy_emu, icon_path, icon_cx_emu, icon_cy_emu",
    ),
    (
        "add_slide_deeper_nested_group_ole_object_json",
        "input, output, slide_index, group_index, nested_group_child_index, "
        "deeper_group_child_index, object_path, prog_id, x_emu, y_emu, cx_emu, cy_emu, icon_path, "
        "icon_cx_emu, icon_cy_emu",
    ),
    (
        "add_slide_nested_group_ole_object_in_new_group_json",
        "input, output, slide_index, group_index, object_path, prog_id, x_emu, y_emu, cx_emu, "
        "cy_emu, icon_path, icon_cx_emu, icon_cy_emu",
    ),
    # registered by native_shapes
    (
        "add_slide_placeholder_shape_json",
        "input, output, slide_index, placeholder_type, placeholder_orient, placeholder_size, "
        "placeholder_idx",
    ),
    ("add_slide_placeholder_shapes_json", "input, output, slide_index, placeholders_json"),
    ("add_slide_layout_placeholders_json", "input, output, slide_index, layout_index"),
    (
        "add_slide_auto_shape_json",
        "input, output, slide_index, preset_geometry, x_emu, y_emu, cx_emu, cy_emu",
    ),
    (
        "add_slide_auto_shape_with_text_json",
        "input, output, slide_index, preset_geometry, x_emu, y_emu, cx_emu, cy_emu, text",
    ),
    (
        "add_slide_auto_shape_with_options_json",
        "input, output, slide_index, preset_geometry, x_emu, y_emu, cx_emu, cy_emu, text, "
        "adjustment_guides_json",
    ),
    (
        "add_slide_connector_json",
        "input, output, slide_index, preset_geometry, begin_x_emu, begin_y_emu, end_x_emu, end_y_emu",
    ),
    (
        "add_slide_connected_connector_json",
        "input, output, slide_index, preset_geometry, begin_x_emu, begin_y_emu, end_x_emu, "
        "end_y_emu, begin_shape_id, begin_cxn_pt_idx, end_shape_id, end_cxn_pt_idx",
    ),
    (
        "add_slide_connected_connector_with_auto_shapes_json",
        "input, output, slide_index, begin_preset_geometry, begin_x_emu, begin_y_emu, begin_cx_emu, "
        "begin_cy_emu, end_preset_geometry, end_x_emu, end_y_emu, end_cx_emu, end_cy_emu, "
        "connector_preset_geometry, connector_begin_x_emu, connector_begin_y_emu, "
        "connector_end_x_emu, connector_end_y_emu, begin_cxn_pt_idx, end_cxn_pt_idx",
    ),
    # registered by native_text_boxes
    ("add_slide_text_box_json", "input, output, slide_index, x_emu, y_emu, cx_emu, cy_emu"),
    ("add_slide_text_box_with_text_json", "input, output, slide_index, x_emu, y_emu, cx_emu, cy_emu, text"),
    (
        "add_slide_group_text_box_with_text_json",
        "input, output, slide_index, group_index, x_emu, y_emu, cx_emu, cy_emu, text",
    ),
    (
        "add_slide_nested_group_text_box_with_text_json",
        "input, output, slide_index, group_index, nested_group_child_index, x_emu, y_emu, cx_emu, "
        "cy_emu, text",
    ),
    (
        "add_slide_deeper_nested_group_text_box_with_text_json",
        "input, output, slide_index, group_index, nested_group_child_index, "
        "deeper_group_child_index, x_emu, y_emu, cx_emu, cy_emu, text",
    ),
    (
        "add_slide_nested_group_text_box_in_new_group_with_text_json",
        "input, output, slide_index, group_index, x_emu, y_emu, cx_emu, cy_emu, text",
    ),
    # defined with the module itself
    (
        "add_slide_group_auto_shape_with_text_json",
        "input, output, slide_index, group_index, preset_geometry, x_emu, y_emu, cx_emu, cy_emu, "
        "text",
    ),
    (
        "add_slide_nested_group_auto_shape_with_text_json",
        "input, output, slide_index, group_index, nested_group_child_index, preset_geometry, x_emu, "
        "y_emu, cx_emu, cy_emu, text",
    ),
    (
        "add_slide_deeper_nested_group_auto_shape_with_text_json",
        "input, output, slide_index, group_index, nested_group_child_index, "
        "deeper_group_child_index, preset_geometry, x_emu, y_emu, cx_emu, cy_emu, text",
    ),
    (
        "add_slide_nested_group_auto_shape_in_new_group_with_text_json",
        "input, output, slide_index, group_index, preset_geometry, x_emu, y_emu, cx_emu, cy_emu, "
        "text",
    ),
    (
        "add_slide_group_connector_json",
        "input, output, slide_index, group_index, preset_geometry, begin_x_emu, begin_y_emu, "
        "end_x_emu, end_y_emu",
    ),
    (
        "add_slide_connected_group_connector_json",
        "input, output, slide_index, group_index, preset_geometry, begin_x_emu, begin_y_emu, "
        "end_x_emu, end_y_emu, begin_shape_id, begin_cxn_pt_idx, end_shape_id, end_cxn_pt_idx",
    ),
    (
        "add_slide_connected_group_connector_with_auto_shapes_json",
        "input, output, slide_index, group_index, begin_preset_geometry, begin_x_emu, begin_y_emu, "
        "begin_cx_emu, begin_cy_emu, end_preset_geometry, end_x_emu, end_y_emu, end_cx_emu, "
        "end_cy_emu, connector_preset_geometry, connector_begin_x_emu, connector_begin_y_emu, "
        "connector_end_x_emu, connector_end_y_emu, begin_cxn_pt_idx, end_cxn_pt_idx",
    ),
    (
        "add_slide_nested_group_connector_json",
        "input, output, slide_index, group_index, nested_group_child_index, preset_geometry, "
        "begin_x_emu, begin_y_emu, end_x_emu, end_y_emu",
    ),
    (
        "add_slide_deeper_nested_group_connector_json",
        "input, output, slide_index, group_index, nested_group_child_index, "
        "deeper_group_child_index, preset_geometry, begin_x_emu, begin_y_emu, end_x_emu, end_y_emu",
    ),
    (
        "add_slide_nested_group_connector_in_new_group_json",
        "input, output, slide_index, group_index, preset_geometry, begin_x_emu, begin_y_emu, "
        "end_x_emu, end_y_emu",
    ),
    ("add_slide_group_shape_json", "input, output, slide_index"),
    ("add_slide_nested_group_shape_json", "input, output, slide_index, group_index"),
    (
        "add_slide_group_shape_to_nested_group_json",
        "input, output, slide_index, group_index, nested_group_child_index",
    ),
    (
        "add_slide_group_shape_to_deeper_nested_group_json",
        "input, output, slide_index, group_index, nested_group_child_index, deeper_group_child_index",
    ),
    ("group_slide_existing_group_children_json", "input, output, slide_index, group_index, child_indices"),
    (
        "group_slide_existing_nested_group_children_json",
        "input, output, slide_index, group_index, nested_group_child_index, child_indices",
    ),
    (
        "group_slide_existing_deeper_nested_group_children_json",
        "input, output, slide_index, group_index, nested_group_child_index, "
        "deeper_group_child_index, child_indices",
    ),
    (
        "add_slide_freeform_shape_json",
        "input, output, slide_index, x_emu, y_emu, cx_emu, cy_emu, path_w, path_h, operations_json",
    ),
    (
        "add_slide_freeform_shape_with_text_json",
        "input, output, slide_index, x_emu, y_emu, cx_emu, cy_emu, path_w, path_h, operations_json, "
        "text",
    ),
    (
        "add_slide_group_freeform_shape_with_text_json",
        "input, output, slide_index, group_index, x_emu, y_emu, cx_emu, cy_emu, path_w, path_h, "
        "operations_json, text",
    ),
    (
        "add_slide_nested_group_freeform_shape_with_text_json",
        "input, output, slide_index, group_index, nested_group_child_index, x_emu, y_emu, cx_emu, "
        "cy_emu, path_w, path_h, operations_json, text",
    ),
    (
        "add_slide_deeper_nested_group_freeform_shape_with_text_json",
        "input, output, slide_index, group_index, nested_group_child_index, "
        "deeper_group_child_index, x_emu, y_emu, cx_emu, cy_emu, path_w, path_h, operations_json, "
        "text",
    ),
    (
        "add_slide_nested_group_freeform_shape_in_new_group_with_text_json",
        "input, output, slide_index, group_index, x_emu, y_emu, cx_emu, cy_emu, path_w, path_h, "
        "operations_json, text",
    ),
    ("apply_edit_batch_json", "input, output, edits_json"),
]
FUNCTIONS = [name for name, _ in CATALOGUE]
PARAMETERS = {name: [p.split("=")[0] for p in params.split(", ") if p] for name, params in CATALOGUE}
TAKING_ARGUMENTS = [name for name in FUNCTIONS if PARAMETERS[name]]

UNSIGNED = {
    "slide_index", "group_index", "nested_group_child_index", "deeper_group_child_index", "shape_index",
    "paragraph_index", "run_index", "table_index", "row_index", "col_index", "layout_index", "rows", "cols",
    "x_emu", "y_emu", "cx_emu", "cy_emu", "begin_x_emu", "begin_y_emu", "end_x_emu", "end_y_emu",
    "begin_cx_emu", "begin_cy_emu", "end_cx_emu", "end_cy_emu", "connector_begin_x_emu",
    "connector_begin_y_emu", "connector_end_x_emu", "connector_end_y_emu", "icon_cx_emu", "icon_cy_emu",
}
SIGNED_IN_FREEFORM = {"x_emu", "y_emu", "cx_emu", "cy_emu", "path_w", "path_h"}
CONNECTIONS = {"begin_shape_id", "begin_cxn_pt_idx", "end_shape_id", "end_cxn_pt_idx"}
OPTIONAL_CONNECTIONS_IN = {"add_slide_connected_connector_json", "add_slide_connected_group_connector_json"}
OPTIONAL_TEXT = {"icon_path", "placeholder_type", "placeholder_orient", "placeholder_size", "placeholder_idx"}
TEXT = {
    "input", "output", "path", "text", "preset_geometry", "begin_preset_geometry", "end_preset_geometry",
    "connector_preset_geometry", "search", "replacement", "relationship_id", "image_path", "movie_path",
    "poster_frame_path", "mime_type", "object_path", "prog_id", "target_slide_part", "source_slide_part",
    "sheet_name",
}
JSON_TEXT = {
    "edits_json", "operations_json", "adjustment_guides_json", "cell_texts_json", "placeholders_json", "cells_json",
}


def kind_of(function: str, param: str) -> str:
    """The Python-side type of one parameter of one function."""
    if "freeform_shape" in function and param in SIGNED_IN_FREEFORM:
        return "int"
    if param in UNSIGNED:
        return "uint"
    if param in CONNECTIONS:
        return "opt_uint" if function in OPTIONAL_CONNECTIONS_IN else "uint"
    if param == "text" and function == "add_slide_auto_shape_with_options_json":
        return "opt_str"
    if param in OPTIONAL_TEXT:
        return "opt_str"
    fixed = {
        "child_indices": "uint_list",
        "target_slide_parts": "str_list",
        "ordered_survivor_parts": "opt_str_list",
        "xlsx": "bytes",
    }
    if param in fixed:
        return fixed[param]
    if param in JSON_TEXT:
        return "json"
    assert param in TEXT, f"{param} has no type"
    return "str"


# A value of each type that converts, and one of the wrong Python type.
VALID = {
    "uint": 0,
    "int": -5,
    "opt_uint": 1,
    "str": "x",
    "opt_str": None,
    "uint_list": [0, 1],
    "str_list": ["ppt/slides/slide1.xml"],
    "opt_str_list": None,
    "bytes": b"",
    "json": "[]",
}
WRONG_TYPE = {
    "uint": "1",
    "int": "1",
    "opt_uint": "1",
    "str": 1,
    "opt_str": 1,
    "uint_list": 1,
    "str_list": 1,
    "opt_str_list": 1,
    "bytes": "x",
    "json": 1,
}
OUT_OF_RANGE = {
    "uint": [-1, 2**64],
    "opt_uint": [-1, 2**64],
    "int": [-(2**63) - 1, 2**63],
    "uint_list": [[-1], [0, 2**64]],
}


def arguments(function: str, tmp_path: Path, **overrides) -> list:
    """Well-typed positional arguments; the input (or path) names a file that does not exist."""
    values = {
        "input": str(tmp_path / "missing.pptx"),
        "path": str(tmp_path / "missing.pptx"),
        "output": str(tmp_path / "out" / "result.pptx"),
    }
    # Values that operations check before opening the input must be acceptable,
    # so the call gets as far as the missing input file.
    connector = "connector" in function and "auto_shapes" not in function
    values.update(
        preset_geometry="line" if connector else "rect",
        begin_preset_geometry="rect",
        end_preset_geometry="rect",
        connector_preset_geometry="line",
        rows=1,
        cols=1,
        # Extents are never negative (the freeform takes signed numbers).
        cx_emu=1,
        cy_emu=1,
        path_w=1,
        path_h=1,
        placeholders_json='[{"placeholder_type": "body"}]',
    )
    args = []
    for param in PARAMETERS[function]:
        if param in overrides:
            args.append(overrides[param])
        elif param in values:
            args.append(values[param])
        else:
            args.append(VALID[kind_of(function, param)])
    return args


def assert_nothing_touched(tmp_path: Path) -> None:
    assert not (tmp_path / "out").exists()


def test_module_holds_exactly_the_functions_in_registration_order():
    names = [name for name in vars(velmora_native) if not (name.startswith("__") and name.endswith("__"))]
    assert names == FUNCTIONS
    assert len(names) == 71
    assert all(isinstance(getattr(velmora_native, name), types.BuiltinFunctionType) for name in names)
    assert velmora_native.__name__ == "velmora_native"
    assert velmora_native.__doc__ == ""


@pytest.mark.parametrize(("function", "params"), CATALOGUE, ids=FUNCTIONS)
def test_signature(function, params):
    callable_ = getattr(velmora_native, function)
    signature = inspect.signature(callable_)
    assert str(signature) == f"({params})"
    assert all(p.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD for p in signature.parameters.values())
    if function != "update_workbook_cells":
        assert callable_.__doc__ is None  # the documentation is the signature line alone


def test_only_default_is_delete_slides_survivor_order():
    defaults = {
        (function, name): p.default
        for function in FUNCTIONS
        for name, p in inspect.signature(getattr(velmora_native, function)).parameters.items()
        if p.default is not inspect.Parameter.empty
    }
    assert defaults == {("delete_slides_json", "ordered_survivor_parts"): None}


def test_build_info_json_text():
    assert velmora_native.build_info_json() == (
        "{\n"
        '  "build_profile": "release",\n'
        '  "debug_assertions": false,\n'
        '  "package": "velmora-py",\n'
        '  "version": "0.1.2"\n'
        "}"
    )
    with pytest.raises(TypeError):
        velmora_native.build_info_json(1)
    with pytest.raises(TypeError):
        velmora_native.build_info_json(path="x")


def test_update_workbook_cells_documentation():
    assert velmora_native.update_workbook_cells.__doc__ == (
        "Write `[reference, kind, value]` cells into the named sheet of an XLSX\n"
        'package in place. `kind` is `"n"` for a number, `"s"` for a string, or\n'
        '`"e"` to clear an existing cell (its value is ignored).'
    )


@pytest.mark.parametrize("function", TAKING_ARGUMENTS)
def test_well_typed_call_reaches_the_operation(function, tmp_path):
    # Negative values for the freeform functions' signed parameters pass the frame too.
    with pytest.raises(RuntimeError) as caught:
        getattr(velmora_native, function)(*arguments(function, tmp_path))
    message = str(caught.value)
    assert NOT_AVAILABLE in message or message.startswith(ERROR_PREFIXES), message
    out = tmp_path / "out"
    assert not (out / "result.pptx").exists()
    if "output" in PARAMETERS[function] and NOT_AVAILABLE not in message:
        assert out.is_dir(), "the output's parent directory is created before the input is opened"
        assert listing(out) == []


@pytest.mark.parametrize("function", TAKING_ARGUMENTS)
def test_wrong_type_raises_type_error_naming_the_parameter(function, tmp_path):
    for param in PARAMETERS[function]:
        wrong = WRONG_TYPE[kind_of(function, param)]
        with pytest.raises(TypeError, match=rf"\b{param}\b"):
            getattr(velmora_native, function)(*arguments(function, tmp_path, **{param: wrong}))
    assert_nothing_touched(tmp_path)


@pytest.mark.parametrize("function", TAKING_ARGUMENTS)
def test_none_is_accepted_only_for_optional_parameters(function, tmp_path):
    for param in PARAMETERS[function]:
        call = getattr(velmora_native, function)
        if kind_of(function, param).startswith("opt_"):
            with pytest.raises(RuntimeError):
                call(*arguments(function, tmp_path, **{param: None}))
        else:
            with pytest.raises(TypeError, match=rf"\b{param}\b"):
                call(*arguments(function, tmp_path, **{param: None}))


@pytest.mark.parametrize(
    "function",
    [f for f in TAKING_ARGUMENTS if any(kind_of(f, p) in OUT_OF_RANGE for p in PARAMETERS[f])],
)
def test_integer_out_of_range_raises_overflow_error(function, tmp_path):
    for param in PARAMETERS[function]:
        for value in OUT_OF_RANGE.get(kind_of(function, param), []):
            with pytest.raises(OverflowError):
                getattr(velmora_native, function)(*arguments(function, tmp_path, **{param: value}))
    assert_nothing_touched(tmp_path)


@pytest.mark.parametrize(
    ("function", "param", "value"),
    [
        ("add_slide_text_box_json", "slide_index", 2**64 - 1),
        ("add_slide_text_box_json", "cx_emu", 2**64 - 1),
        ("add_slide_freeform_shape_json", "x_emu", -(2**63)),
        ("add_slide_freeform_shape_json", "path_w", 2**63 - 1),
        ("add_slide_connected_connector_json", "end_shape_id", 2**64 - 1),
        ("group_slide_existing_group_children_json", "child_indices", [2**64 - 1, 0]),
    ],
)
def test_integer_range_limits_are_accepted(function, param, value, tmp_path):
    with pytest.raises(RuntimeError):
        getattr(velmora_native, function)(*arguments(function, tmp_path, **{param: value}))


@pytest.mark.parametrize(
    ("function", "param", "value"),
    [
        ("delete_slides_json", "target_slide_parts", "ppt/slides/slide1.xml"),
        ("delete_slides_json", "ordered_survivor_parts", "ppt/slides/slide1.xml"),
        ("group_slide_existing_group_children_json", "child_indices", "01"),
        ("delete_slides_json", "target_slide_parts", [b"ppt/slides/slide1.xml"]),
        ("group_slide_existing_nested_group_children_json", "child_indices", [0, "1"]),
        ("group_slide_existing_deeper_nested_group_children_json", "child_indices", [0.0]),
        ("add_slide_text_box_json", "x_emu", 1.0),
        ("update_workbook_cells", "xlsx", bytearray(b"PK")),
    ],
)
def test_list_and_scalar_parameters_refuse_lookalikes(function, param, value, tmp_path):
    with pytest.raises(TypeError, match=rf"\b{param}\b"):
        getattr(velmora_native, function)(*arguments(function, tmp_path, **{param: value}))
    assert_nothing_touched(tmp_path)


@pytest.mark.parametrize(
    ("function", "param", "value"),
    [
        ("delete_slides_json", "target_slide_parts", ("ppt/slides/slide1.xml", "ppt/slides/slide2.xml")),
        ("delete_slides_json", "ordered_survivor_parts", ["ppt/slides/slide2.xml"]),
        ("group_slide_existing_group_children_json", "child_indices", (0, 2)),
        ("group_slide_existing_group_children_json", "child_indices", []),
    ],
)
def test_list_parameters_take_any_sequence(function, param, value, tmp_path):
    with pytest.raises(RuntimeError):
        getattr(velmora_native, function)(*arguments(function, tmp_path, **{param: value}))


def test_delete_slides_runs_without_survivor_order(tmp_path):
    with pytest.raises(RuntimeError):
        velmora_native.delete_slides_json(str(tmp_path / "missing.pptx"), str(tmp_path / "o.pptx"), ["a"])


@pytest.mark.parametrize(
    ("function", "args", "kwargs"),
    [
        ("inspect_package_json", (), {}),
        ("inspect_package_json", ("a", "b"), {}),
        ("inspect_package_json", ("a",), {"path": "a"}),
        ("inspect_package_json", (), {"file": "a"}),
        ("roundtrip_package_json", ("a",), {}),
        ("roundtrip_package_json", ("a", "b", "c"), {}),
        ("roundtrip_package_json", ("a", "b"), {"input": "a"}),
        ("roundtrip_package_json", ("a",), {"output": "b", "extra": 1}),
        ("delete_slides_json", ("a", "b"), {}),
        ("delete_slides_json", ("a", "b", ["c"], None, None), {}),
        ("update_workbook_cells", (b"", "Sheet1"), {}),
    ],
)
def test_binding_errors_raise_type_error(function, args, kwargs):
    with pytest.raises(TypeError):
        getattr(velmora_native, function)(*args, **kwargs)


def test_all_parameters_bind_by_keyword(small_package, tmp_path):
    output = tmp_path / "copy.pptx"
    result = velmora_native.roundtrip_package_json(output=str(output), input=str(small_package))
    assert output.read_bytes() == small_package.read_bytes()
    assert velmora_native.inspect_package_json(path=str(output)) == result
    # A function that takes many parameters binds a shuffled keyword set just as well.
    function = "add_slide_connected_connector_json"
    values = dict(zip(PARAMETERS[function], arguments(function, tmp_path)))
    with pytest.raises(RuntimeError):
        getattr(velmora_native, function)(**dict(reversed(values.items())))


SHAPE_TEXT = '{"type": "set_shape_text", "slide_index": 0, "shape_index": 0, "replacement": "x"'


@pytest.mark.parametrize(
    ("function", "param", "bad"),
    [
        ("apply_edit_batch_json", "edits_json", "not json"),
        ("apply_edit_batch_json", "edits_json", '{"op": "x"}'),
        ("apply_edit_batch_json", "edits_json", "[{}]"),
        ("apply_edit_batch_json", "edits_json", '"[]"'),
        ("apply_edit_batch_json", "edits_json", "[1]"),
        ("apply_edit_batch_json", "edits_json", '[{"type": "set_shape_texts", "slide_index": 0}]'),
        ("apply_edit_batch_json", "edits_json", '[{"type": "set_shape_text", "slide_index": 0, "shape_index": 0}]'),
        ("apply_edit_batch_json", "edits_json", "[" + SHAPE_TEXT + ', "replacement": "y"}]'),
        ("apply_edit_batch_json", "edits_json", '[{"type": "delete_shape", "slide_index": 0, "shape_index": -1}]'),
        ("add_slide_freeform_shape_json", "operations_json", "[{"),
        ("add_slide_freeform_shape_with_text_json", "operations_json", "{}"),
        ("add_slide_auto_shape_with_options_json", "adjustment_guides_json", '[["adj", "x"]]'),
        ("add_slide_auto_shape_with_options_json", "adjustment_guides_json", '[["adj"]]'),
        ("add_slide_table_with_cell_texts_json", "cell_texts_json", '[[0, 0, "a", "b"]]'),
        ("add_slide_table_with_cell_texts_json", "cell_texts_json", '[[-1, 0, "a"]]'),
        ("add_slide_table_with_cell_texts_json", "cell_texts_json", ""),
        ("add_slide_placeholder_shapes_json", "placeholders_json", "[1]"),
        ("update_workbook_cells", "cells_json", '[["A1", "n"]]'),
        ("update_workbook_cells", "cells_json", '[["A1", "n", 1]]'),
        ("add_slide_table_with_cell_texts_json", "cell_texts_json", "[" * 10**6 + "]" * 10**6),
        ("update_workbook_cells", "cells_json", '[["A1", "s", ' + "{"' "a": ' * 10**6 + "1" + "}" * 10**6 + "]]"),
        ("add_slide_freeform_shape_json", "operations_json", "[" * 10**6 + "]" * 10**6),
        ("add_slide_table_with_cell_texts_json", "cell_texts_json", '[[1e999, 0, "a"]]'),
    ],
)
def test_bad_json_argument_fails_before_any_file_is_touched(function, param, bad, tmp_path):
    with pytest.raises(RuntimeError) as caught:
        getattr(velmora_native, function)(*arguments(function, tmp_path, **{param: bad}))
    message = str(caught.value)
    # The JSON reader's own text, not a failure of the operation.
    assert not message.startswith(ERROR_PREFIXES), message
    assert NOT_AVAILABLE not in message, message
    assert "json.exception" not in message, message
    assert_nothing_touched(tmp_path)


@pytest.mark.parametrize(
    ("edits", "message"),
    [
        ("[{}]", "missing field `type` at element 0 of the top-level array"),
        ("[" + SHAPE_TEXT + "}, " + SHAPE_TEXT + ', "shape_index": 1}]',
         "duplicate field `shape_index` at element 1 of the top-level array"),
        ('[{"type": "Set_shape_text"}]', "unknown variant `Set_shape_text`, expected one of `reorder_slides`, "),
        # Values no slide can carry are refused as invalid input, still before any file is touched.
        ('[{"type": "set_shape_text", "slide_index": 0, "shape_index": 0, "replacement": "\\u0002"}]',
         "invalid input: replacement holds U+0002, a character XML cannot carry"),
        ('[{"type": "set_shape_geometry", "slide_index": 0, "shape_index": 0, "x_emu": 0, "y_emu": 0,'
         ' "cx_emu": -1, "cy_emu": 0}]',
         "invalid input: cx_emu -1 is not accepted: an extent must be 0..27273042316900 EMU"),
    ],
)
def test_edit_batch_refusals_reach_python(edits, message, tmp_path):
    with pytest.raises(RuntimeError) as caught:
        velmora_native.apply_edit_batch_json(*arguments("apply_edit_batch_json", tmp_path, edits_json=edits))
    assert str(caught.value).startswith(message), str(caught.value)
    assert_nothing_touched(tmp_path)


@pytest.mark.parametrize("kind", ["x", "N", "", "number", "ee", "n\0", "\u00e9"])
def test_unsupported_workbook_cell_kind(kind):
    cells = json.dumps([["A1", "n", "1"], ["B2", kind, "v"]])
    with pytest.raises(RuntimeError) as caught:
        velmora_native.update_workbook_cells(b"not a workbook", "Sheet1", cells)
    assert str(caught.value) == f"unsupported workbook cell kind: {kind}"


def test_supported_workbook_cell_kinds_pass_the_frame():
    cells = '[["A1", "n", "1.5"], ["B2", "s", "text"], ["C3", "e", "ignored"]]'
    with pytest.raises(RuntimeError) as caught:
        velmora_native.update_workbook_cells(b"not a workbook", "Sheet1", cells)
    message = str(caught.value)
    assert NOT_AVAILABLE in message or message.startswith("zip error: "), message


def test_failure_text_reaches_python_whole(tmp_path):
    # A message holding a NUL or non-ASCII text (here an entry name) is raised in full.
    name = "ppt/a\0\u00e9.xml"
    path = tmp_path / "dup.pptx"
    zipcraft.write(path, [zipcraft.Entry(name, b"<a/>"), zipcraft.Entry(name, b"<b/>")])
    with pytest.raises(RuntimeError) as caught:
        velmora_native.inspect_package_json(str(path))
    assert str(caught.value) == f"zip error: invalid Zip archive: duplicate entry name {name}"
    assert caught.value.path == str(path)
