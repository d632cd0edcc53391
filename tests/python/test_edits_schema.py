# test_edits_schema - the shipped JSON Schema of edit batches gives the same verdict as the module's batch
# reader: every edit type in a well-formed example passes both, and malformed batches fail both.
from __future__ import annotations

import json
import math
import re
from pathlib import Path

import jsonschema
import pytest
import velmora_native
from velmora import edits_schema
from velmora.edits_schema import EditsSchemaError, load_edits_schema, validate_edits

from helpers import missing_file

RUN_FLAGS = {"set_bold": True, "set_italic": False, "set_underline": False, "set_size": True, "set_name": True}
PARAGRAPH = {"slide_index": 0, "shape_index": 1, "paragraph_index": 0}

# One well-formed edit of every type, optional members used where there are some.
VALID = [
    {"type": "reorder_slides", "slide_indices": [1, 0]},
    {"type": "delete_shape", "slide_index": 0, "shape_index": 2},
    {"type": "delete_group_shape_child", "slide_index": 0, "group_shape_id": 4, "child_shape_id": 5},
    {"type": "set_shape_text", "slide_index": 0, "shape_index": 0, "replacement": "a\u000bb", "note": "ignored"},
    {"type": "set_group_shape_child_text", "slide_index": 0, "group_index": 0, "child_index": 1, "replacement": ""},
    {"type": "set_group_shape_child_paragraph_text", "slide_index": 0, "group_index": 0, "child_index": 1,
     "paragraph_index": 0, "replacement": "x"},
    {"type": "set_group_shape_child_run_text", "slide_index": 0, "group_index": 0, "child_index": 1,
     "paragraph_index": 0, "run_index": 2, "replacement": "x"},
    {"type": "set_paragraph_text", **PARAGRAPH, "replacement": "x"},
    {"type": "replace_text_run", "slide_index": 0, "run_index": 0, "replacement": "x"},
    {"type": "set_text_run_bold", "slide_index": 0, "run_index": 0},
    {"type": "set_text_run_italic", "slide_index": 0, "run_index": 0, "italic": False},
    {"type": "set_text_run_underline", "slide_index": 0, "run_index": 0, "underline": None},
    {"type": "set_text_run_font_size", "slide_index": 0, "run_index": 0, "size": 12700},
    {"type": "set_text_run_font_name", "slide_index": 0, "run_index": 0, "name": "Arial"},
    {"type": "set_text_run_formatting", "slide_index": 0, "run_index": 0, **RUN_FLAGS, "bold": True,
     "size": 50800126, "name": None, "color": "not a colour, not set"},
    {"type": "append_paragraph_text", "slide_index": 0, "shape_index": 0, "text": "x"},
    {"type": "append_text_run", **PARAGRAPH, "text": "x"},
    {"type": "insert_paragraph_line_break", **PARAGRAPH, "run_slot": 1},
    {"type": "set_paragraph_properties", **PARAGRAPH, "set_alignment": True, "alignment": "ctr",
     "set_level": False, "level": 99,
     "spacing": {"line_spacing": {"kind": "multiple", "value": 1.5}, "space_before": {"kind": "emu", "value": -63},
                 "space_after": None}},
    {"type": "set_paragraph_font_properties", **PARAGRAPH, **RUN_FLAGS, "set_color": True, "color": "00ff7F",
     "set_fill_type": True, "fill_type": "solid", "set_language": True, "language_id": "en-US", "size": None},
    {"type": "set_shape_geometry", "slide_index": 0, "shape_index": 0, "x_emu": -27273042329600, "y_emu": 0,
     "cx_emu": 27273042316900, "cy_emu": 0},
    {"type": "set_group_shape_child_geometry", "slide_index": 0, "group_index": 0, "child_index": 1, "x_emu": -5,
     "y_emu": 5, "cx_emu": 5, "cy_emu": 5},
    {"type": "set_text_frame_properties", "slide_index": 0, "shape_index": 0},
    {"type": "set_text_frame_properties", "slide_index": 0, "shape_index": 0,
     "properties": {"margins": {"lIns": 0, "bIns": 51206400}, "set_word_wrap": True, "word_wrap": "square",
                    "set_vertical_anchor": False, "vertical_anchor": "middle", "set_auto_size": True,
                    "auto_size": None}},
    {"type": "replace_table_cell_text", "slide_index": 0, "table_index": 0, "row_index": 1, "col_index": 1,
     "replacement": "x"},
    {"type": "set_table_cell_merge", "slide_index": 0, "table_index": 0, "row_min": 0, "row_max": 1, "col_min": 0,
     "col_max": 1, "kind": "merge", "paragraphs": ["a", "b"]},
    {"type": "set_table_style_flags", "slide_index": 0, "table_index": 0,
     "flags": {"firstRow": True, "bandCol": False}},
    {"type": "insert_table_row", "slide_index": 0, "table_index": 0, "row_index": 0},
    {"type": "delete_table_row", "slide_index": 0, "table_index": 0, "row_index": 0},
    {"type": "insert_table_column", "slide_index": 0, "table_index": 0, "col_index": 0},
    {"type": "delete_table_column", "slide_index": 0, "table_index": 0, "col_index": 0},
]


def edit(type_name: str, **changes) -> dict:
    """The valid example of `type_name` with members changed; a member set to ... is left out."""
    example = dict(next(item for item in VALID if item["type"] == type_name))
    example.update(changes)
    return {name: value for name, value in example.items() if value is not ...}


# Batches the module's reader or value checks refuse, with the JSON path the schema's message names.
MALFORMED = {
    "an object at the top level": ({"type": "delete_shape"}, "$"),
    "a string at the top level": ("[]", "$"),
    "an element that is not an object": ([1], "$[0]"),
    "an edit without type": ([{}], "$[0]"),
    "a plural type": ([edit("set_shape_text", type="set_shape_texts")], "$[0].type"),
    "a capitalised type": ([edit("delete_shape", type="Delete_shape")], "$[0].type"),
    "a type that is not a string": ([edit("delete_shape", type=3)], "$[0].type"),
    "a missing replacement": ([edit("set_shape_text", replacement=...)], "$[0]"),
    "a missing slide_index": ([edit("delete_shape", slide_index=...)], "$[0]"),
    "a negative shape_index": ([edit("delete_shape", shape_index=-1)], "$[0].shape_index"),
    "a shape_index past 64 bits": ([edit("delete_shape", shape_index=2**64)], "$[0].shape_index"),
    "a fractional-looking index": ([edit("delete_shape", shape_index=1.0)], "$[0].shape_index"),
    "a boolean index": ([edit("delete_shape", shape_index=True)], "$[0].shape_index"),
    "an index as text": ([edit("delete_shape", shape_index="1")], "$[0].shape_index"),
    "a reorder of text": ([edit("reorder_slides", slide_indices=["0"])], "$[0].slide_indices[0]"),
    "a reorder that is not a list": ([edit("reorder_slides", slide_indices=0)], "$[0].slide_indices"),
    "a replacement that is a number": ([edit("set_shape_text", replacement=5)], "$[0].replacement"),
    "a replacement with a control character": ([edit("set_shape_text", replacement="a\u0001")],
                                                "$[0].replacement"),
    "a bold that is a string": ([edit("set_text_run_bold", bold="yes")], "$[0].bold"),
    "a font size below one point": ([edit("set_text_run_font_size", size=12699)], "$[0].size"),
    "an empty font name": ([edit("set_text_run_font_name", name="")], "$[0].name"),
    "formatting without set_name": ([edit("set_text_run_formatting", set_name=...)], "$[0]"),
    "formatting with a set size too large": ([edit("set_text_run_formatting", size=50800127)], "$[0].size"),
    "a set colour that is not hexadecimal": ([edit("set_paragraph_font_properties", color="red")], "$[0].color"),
    "an unset colour of the wrong type": ([edit("set_text_run_formatting", color=5)], "$[0].color"),
    "paragraph properties without level": ([edit("set_paragraph_properties", level=...)], "$[0]"),
    "an unknown alignment": ([edit("set_paragraph_properties", alignment="centre")], "$[0].alignment"),
    "a set level past 8": ([edit("set_paragraph_properties", set_level=True, level=9)], "$[0].level"),
    "a null spacing record": ([edit("set_paragraph_properties", spacing=None)], "$[0].spacing"),
    "an unknown spacing kind": ([edit("set_paragraph_properties", spacing={"line_spacing": {"kind": "pt"}})],
                                "$[0].spacing.line_spacing.kind"),
    "an emu spacing without value": ([edit("set_paragraph_properties", spacing={"space_after": {"kind": "emu"}})],
                                     "$[0].spacing.space_after"),
    "a negative point spacing": ([edit("set_paragraph_properties",
                                       spacing={"space_after": {"kind": "emu", "value": -64}})],
                                 "$[0].spacing.space_after.value"),
    "a spacing multiple past 132": ([edit("set_paragraph_properties",
                                          spacing={"line_spacing": {"kind": "multiple", "value": 133}})],
                                    "$[0].spacing.line_spacing.value"),
    "a spacing multiple that is not a number": (
        [edit("set_paragraph_properties", spacing={"line_spacing": {"kind": "multiple", "value": math.nan}})],
        "$[0].spacing.line_spacing.value"),
    "an unknown fill type": ([edit("set_paragraph_font_properties", fill_type="gradient")], "$[0].fill_type"),
    "a malformed language tag": ([edit("set_paragraph_font_properties", language_id="en_US")], "$[0].language_id"),
    "a geometry given as text": ([edit("set_shape_geometry", x_emu="0")], "$[0].x_emu"),
    "a negative extent": ([edit("set_group_shape_child_geometry", cx_emu=-1)], "$[0].cx_emu"),
    "a position past the coordinate range": ([edit("set_shape_geometry", y_emu=27273042316901)], "$[0].y_emu"),
    "text frame properties that are a list": ([edit("set_text_frame_properties", properties=[])],
                                              "$[0].properties"),
    "an unknown margin": ([edit("set_text_frame_properties", properties={"margins": {"left": 0}})],
                          "$[0].properties.margins"),
    "a negative margin": ([edit("set_text_frame_properties", properties={"margins": {"tIns": -1}})],
                          "$[0].properties.margins.tIns"),
    "an unknown set anchor": ([edit("set_text_frame_properties",
                                    properties={"set_vertical_anchor": True, "vertical_anchor": "middle"})],
                              "$[0].properties.vertical_anchor"),
    "merge paragraphs that are not a list": ([edit("set_table_cell_merge", paragraphs="a")], "$[0].paragraphs"),
    "style flags that are not booleans": ([edit("set_table_style_flags", flags={"firstRow": 1})],
                                          "$[0].flags.firstRow"),
    "a second edit at fault": ([VALID[1], edit("insert_table_row", table_index=None)], "$[1].table_index"),
}

# Refused when the batch is applied to a deck rather than when it is read; the schema sees them at once.
REFUSED_WHEN_APPLIED = {
    "an unknown merge kind": ([edit("set_table_cell_merge", kind="join")], "$[0].kind"),
    "an unknown style flag": ([edit("set_table_style_flags", flags={"firstRows": True})], "$[0].flags"),
}


def reader_verdict(tmp_path: Path, edits: object) -> str | None:
    """The module's refusal of the batch text, or None when it reads the batch and goes on to the input file
    (which does not exist, so nothing is written)."""
    missing = tmp_path / "missing.pptx"
    with pytest.raises(RuntimeError) as caught:
        velmora_native.apply_edit_batch_json(str(missing), str(tmp_path / "out.pptx"), json.dumps(edits))
    return None if missing_file(caught.value, missing) else str(caught.value)


def schema_fault(edits: object) -> str | None:
    try:
        validate_edits(edits)
    except EditsSchemaError as error:
        return str(error)
    return None


def test_the_schema_is_a_valid_draft_2020_12_schema_naming_every_edit_type(tmp_path):
    schema = load_edits_schema()
    jsonschema.Draft202012Validator.check_schema(schema)
    refusal = reader_verdict(tmp_path, [{"type": "no such edit", "slide_index": 0}])
    assert refusal is not None
    module_types = re.findall(r"`(\w+)`", refusal.split("expected one of", 1)[1])
    assert schema["$defs"]["edit"]["properties"]["type"]["enum"] == module_types
    assert sorted({item["type"] for item in VALID}) == sorted(module_types)


def test_every_edit_type_in_a_well_formed_batch_passes_both(tmp_path):
    assert schema_fault([]) is None
    for item in VALID:
        assert (schema_fault([item]), reader_verdict(tmp_path, [item])) == (None, None), item["type"]
    assert reader_verdict(tmp_path, VALID) is None
    validate_edits(VALID)


@pytest.mark.parametrize(("edits", "path"), MALFORMED.values(), ids=MALFORMED.keys())
def test_malformed_batches_fail_both_and_the_schema_names_where(tmp_path, edits, path):
    assert reader_verdict(tmp_path, edits) is not None
    fault = schema_fault(edits)
    assert fault is not None and fault.startswith(path + ": "), fault


@pytest.mark.parametrize(("edits", "path"), REFUSED_WHEN_APPLIED.values(), ids=REFUSED_WHEN_APPLIED.keys())
def test_enumerations_checked_on_the_deck_are_refused_by_the_schema_up_front(tmp_path, edits, path):
    assert reader_verdict(tmp_path, edits) is None
    fault = schema_fault(edits)
    assert fault is not None and fault.startswith(path + ": "), fault


def test_the_message_is_the_most_relevant_fault():
    with pytest.raises(EditsSchemaError, match=r"^\$\[0\]: 'replacement' is a required property$"):
        validate_edits([edit("set_shape_text", replacement=...)])
    with pytest.raises(EditsSchemaError, match=r"^\$\[0\]\.type: 'set_shape_texts' is not one of \['reorder_slides'"):
        validate_edits([edit("set_shape_text", type="set_shape_texts")])


def test_the_shortcut_by_edit_type_accepts_exactly_what_the_whole_schema_accepts():
    """validate_edits checks each edit against the branch its type names before the whole schema; that
    shortcut must never pass a batch the schema refuses, and it must pass the valid ones (or it only costs)."""
    full = edits_schema._validator()
    batches = [[item] for item in VALID] + [VALID, [], "[]", [VALID[0], 1], [{"type": None}], [{"type": [0]}]]
    batches += [edits for edits, _ in [*MALFORMED.values(), *REFUSED_WHEN_APPLIED.values()]]
    for edits in batches:
        assert edits_schema._accepted_by_branches(edits) == full.is_valid(edits), edits


@pytest.mark.parametrize("reshape", [
    lambda schema: schema["$defs"]["edit"].update(maxProperties=3),
    lambda schema: schema.update(minItems=1),
    lambda schema: schema["$defs"]["edit"]["allOf"][0]["if"]["properties"]["type"].update(const="delete_shape"),
    lambda schema: schema["$defs"]["edit"]["properties"]["type"]["enum"].pop(),
    lambda schema: schema["$defs"]["edit"]["allOf"][1]["then"].update(required=["note"]),
], ids=["an edit keyword", "a batch keyword", "a type with two branches", "a branch of no listed type", "a branch keyword"])
def test_a_schema_of_another_shape_turns_the_shortcut_off(monkeypatch, reshape):
    schema = load_edits_schema()
    reshape(schema)
    monkeypatch.setattr(edits_schema, "load_edits_schema", lambda: schema)
    edits_schema._branches.cache_clear()
    try:
        assert edits_schema._branches() is None
    finally:
        edits_schema._branches.cache_clear()
