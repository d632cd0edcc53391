"""The JSON Schema of edit batches, and a check of a batch against it.

``velmora_native.apply_edit_batch_json`` takes its batch as JSON text; a
caller that builds the batch as Python objects (an agent, a form) can check it
here first and get every fault of shape, type and value range with the JSON
path where it lies, before any file is read::

    from velmora.edits_schema import validate_edits
    validate_edits([{"type": "delete_shape", "slide_index": 0, "shape_index": 2}])

What the schema cannot see is left to the call: an index past the end of the
slide, a merge range that cuts merged cells, a member written twice in the
JSON text.
"""
from __future__ import annotations

import json
import math
from functools import lru_cache
from importlib import resources
from typing import Any

import jsonschema
from jsonschema.exceptions import best_match

__all__ = ["EditsSchemaError", "load_edits_schema", "validate_edits"]

_SCHEMA_FILE = "edits.schema.json"


class EditsSchemaError(ValueError):
    """A batch that does not follow the edit batch schema; the message names the JSON path of the fault."""


def load_edits_schema() -> dict[str, Any]:
    """The schema (draft 2020-12) as a new dict, free for the caller to change."""
    text = resources.files("velmora").joinpath(_SCHEMA_FILE).read_text(encoding="utf-8")
    schema: dict[str, Any] = json.loads(text)
    return schema


def _is_integer(checker: object, instance: object) -> bool:
    # The batch reader takes integers only as JSON integers: 1.0 is refused
    # where an index is expected, and true is not 1.
    return isinstance(instance, int) and not isinstance(instance, bool)


def _is_number(checker: object, instance: object) -> bool:
    # JSON has no NaN or infinity: json.dumps would write them as NaN and
    # Infinity, which no JSON reader takes.
    return isinstance(instance, (int, float)) and not isinstance(instance, bool) and math.isfinite(instance)


@lru_cache(maxsize=1)
def strict_validator_class() -> Any:
    """Draft 2020-12 validation as the engine reads JSON: integers are ints (not 1.0, not True) and
    numbers are finite. The fill data's schema is checked the same way."""
    base = jsonschema.Draft202012Validator
    types = base.TYPE_CHECKER.redefine_many({"integer": _is_integer, "number": _is_number})
    return jsonschema.validators.extend(base, type_checker=types)


@lru_cache(maxsize=1)
def _validator() -> Any:
    return strict_validator_class()(load_edits_schema())


# The schema's edit is a union tagged by "type": one `if type is X then $defs/X` per type. Checking an
# edit against it tries every branch's condition; checking it against the one branch its type names
# gives the same verdict at a fraction of the cost. That shortcut only accepts: a batch it does not
# accept goes through the whole schema, which finds the fault and words the message.
_UNION_KEYS = {"type", "required", "properties", "allOf"}


@lru_cache(maxsize=1)
def _branches() -> dict[str, str] | None:
    """Each edit type's branch in $defs, when the schema has exactly the shape the shortcut relies on."""
    schema = load_edits_schema()
    definitions = schema.get("$defs", {})
    edit = definitions.get("edit", {})
    if set(schema) - {"$schema", "title", "description", "$defs"} != {"type", "items"} \
            or schema["type"] != "array" or schema["items"] != {"$ref": "#/$defs/edit"} \
            or set(edit) != _UNION_KEYS or edit["type"] != "object" or edit["required"] != ["type"] \
            or set(edit["properties"]) != {"type"} or set(edit["properties"]["type"]) != {"enum"}:
        return None
    branches: dict[str, str] = {}
    for case in edit["allOf"]:
        tag = case.get("if", {}).get("properties", {}).get("type", {}).get("const")
        condition = {"required": ["type"], "properties": {"type": {"const": tag}}}
        then = case.get("then", {}).get("$ref", "")
        if set(case) != {"if", "then"} or case["if"] != condition or not isinstance(tag, str) or tag in branches \
                or case["then"] != {"$ref": then} or not then.startswith("#/$defs/"):
            return None
        branches[tag] = then
    if set(branches) != set(edit["properties"]["type"]["enum"]):
        return None
    return branches


@lru_cache(maxsize=None)
def _branch_validator(reference: str) -> Any:
    schema = load_edits_schema()
    return strict_validator_class()({"$schema": schema["$schema"], "$defs": schema["$defs"], "$ref": reference})


def _accepted_by_branches(edits: object) -> bool:
    """True when every edit passes the branch its type names: the whole schema then accepts the batch."""
    branches = _branches()
    if branches is None or not isinstance(edits, list):
        return False
    for item in edits:
        tag = item.get("type") if isinstance(item, dict) else None
        if not isinstance(tag, str) or tag not in branches or not _branch_validator(branches[tag]).is_valid(item):
            return False
    return True


def validate_edits(edits: object) -> None:
    """Raises EditsSchemaError when `edits` (the batch as Python objects, as json.loads gives it) does not
    follow the schema; the message is "$[0].shape_index: -1 is less than the minimum of 0" and the like."""
    if _accepted_by_branches(edits):
        return
    error = best_match(_validator().iter_errors(edits))
    if error is not None:
        raise EditsSchemaError(f"{error.json_path}: {error.message}")
