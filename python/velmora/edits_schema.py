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


@lru_cache(maxsize=1)
def _validator() -> Any:
    base = jsonschema.Draft202012Validator
    strict = jsonschema.validators.extend(base, type_checker=base.TYPE_CHECKER.redefine("integer", _is_integer))
    return strict(load_edits_schema())


def validate_edits(edits: object) -> None:
    """Raises EditsSchemaError when `edits` (the batch as Python objects, as json.loads gives it) does not
    follow the schema; the message is "$[0].shape_index: -1 is less than the minimum of 0" and the like."""
    error = best_match(_validator().iter_errors(edits))
    if error is not None:
        raise EditsSchemaError(f"{error.json_path}: {error.message}")
