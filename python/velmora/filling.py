"""A report in one call: a template deck, a data set, a deck.

``fill(template, data, output)`` makes a deck of the template's slides in the
order the data lists them, each with its ``{{tokens}}``, tables and pictures
filled, in one pass and one atomic write::

    import velmora
    velmora.fill("template.pptx", {"values": {"company": "Acme"},
                                   "slides": [{"template": 0, "values": {"title": "North"}},
                                              {"template": "Closing"}]}, "north.pptx")

The data follows the JSON Schema ``fill.schema.json`` shipped beside this
module; it is checked before the template is read. (The module is named
``filling`` so that ``velmora.fill`` stays the function.)
"""
from __future__ import annotations

import importlib
import json
import os
import re
from functools import lru_cache
from itertools import chain
from importlib import resources
from typing import Any, Mapping, Union, cast

from velmora.results import FillReport

PathLike = Union[str, "os.PathLike[str]"]

__all__ = ["FillDataError", "fill", "load_fill_schema", "validate_fill_data"]

_SCHEMA_FILE = "fill.schema.json"


class FillDataError(ValueError):
    """Fill data that does not follow the schema; the message names the JSON path of the fault."""


def load_fill_schema() -> dict[str, Any]:
    """The schema (draft 2020-12) as a new dict."""
    text = resources.files("velmora").joinpath(_SCHEMA_FILE).read_text(encoding="utf-8")
    schema: dict[str, Any] = json.loads(text)
    return schema


@lru_cache(maxsize=1)
def _validator() -> Any:
    # Imported by name: jsonschema carries no annotations, and code that type-checks against velmora
    # need not install stubs for it.
    return importlib.import_module("velmora.edits_schema").strict_validator_class()(load_fill_schema())


# Checking a large report against the schema with jsonschema costs far more than filling it (a 1,000-slide
# report holds some 40,000 texts). Data of the plain shape most reports have is accepted by the check
# below, which only ever accepts what the schema accepts; anything else (charts, a fault) goes through the
# schema, which finds the fault and words the message.
_UNWRITABLE = re.compile("[\x00-\x08\x0c\x0e-\x1f\ufffe\uffff]")
_BAD_NAME = re.compile("[{}\x00-\x1f\ufffe\uffff]")
_ENTRY_KEYS = frozenset(("template", "values", "tables", "pictures"))
_PICTURE_KEYS = frozenset(("path", "mode"))
_LIST_ONLY = {list}


def _plain_values(values: object, texts: list[object], names: set[object]) -> bool:
    """Gathers the names and texts of `values` (each checked by _plain, once for all)."""
    if type(values) is not dict:
        return False
    names.update(values)
    for value in values.values():
        if type(value) is str:
            texts.append(value)
        elif type(value) is list:
            texts.extend(value)
        else:
            return False
    return True


def _plain_entry(entry: object, texts: list[object], names: set[object]) -> bool:
    if type(entry) is not dict or not entry.keys() <= _ENTRY_KEYS or "template" not in entry:
        return False
    template = entry["template"]
    if not ((type(template) is int and template >= 0) or (type(template) is str and template)):
        return False
    if "values" in entry and not _plain_values(entry["values"], texts, names):
        return False
    if "tables" in entry:
        tables = entry["tables"]
        if type(tables) is not dict:
            return False
        for rows in tables.values():
            # Rows are lists; their cells join the texts unchecked, since joining them fails for any that
            # is not a str (see _plain).
            if type(rows) is not list or (rows and set(map(type, rows)) != _LIST_ONLY):
                return False
            texts.extend(chain.from_iterable(rows))
    if "pictures" in entry:
        pictures = entry["pictures"]
        if type(pictures) is not dict:
            return False
        for picture in pictures.values():
            if type(picture) is dict:
                if not picture.keys() <= _PICTURE_KEYS or picture.get("mode", "fit") not in ("fit", "crop"):
                    return False
                picture = picture.get("path")
            if type(picture) is not str or not picture:
                return False
    return True


def _plain(data: object) -> bool:
    """True only for data the schema accepts (False says nothing)."""
    if type(data) is not dict or not data.keys() <= {"values", "slides"}:
        return False
    texts: list[object] = []
    names: set[object] = set()
    if "values" in data and not _plain_values(data["values"], texts, names):
        return False
    slides = data.get("slides")
    if type(slides) is not list or not slides or not all(_plain_entry(entry, texts, names) for entry in slides):
        return False
    for name in names:
        if type(name) is not str or not name or _BAD_NAME.search(name):
            return False
    try:
        joined = "\n".join(texts)  # type: ignore[arg-type]  # the join itself checks that each is a str
    except TypeError:  # a value, list item or table cell that is not a str
        return False
    return _UNWRITABLE.search(joined) is None


def validate_fill_data(data: object) -> None:
    """Raises FillDataError when `data` does not follow the fill schema: "$.slides[0].template: ..."."""
    if _plain(data):
        return
    best_match = importlib.import_module("jsonschema.exceptions").best_match
    error = best_match(_validator().iter_errors(data))
    if error is not None:
        raise FillDataError(f"{error.json_path}: {error.message}")


def read_fill_data(path: PathLike) -> Any:
    """The data of a JSON file; FillDataError when it cannot be read or is not JSON."""
    try:
        with open(path, encoding="utf-8") as file:
            return json.load(file)
    except (OSError, UnicodeDecodeError) as error:
        raise FillDataError(f"{os.fspath(path)}: cannot read the fill data: {error}") from error
    except json.JSONDecodeError as error:
        raise FillDataError(f"{os.fspath(path)}: not JSON: {error}") from error


def fill(template: PathLike, data: Union[Mapping[str, Any], PathLike], output: PathLike,
         keep_unknown: bool = False) -> FillReport:
    """Fills the deck `template` from `data` (the data as Python objects, or the path of a JSON file)
    and writes `output`.

    The output holds one slide per entry of ``data["slides"]``, in that order: the entry's
    ``template`` (a slide index from 0, or a slide's name: its title text or the value of its tag
    ``name``) names the slide it is made from; a slide may be used any number of times, and slides
    no entry names are left out with what only they used. On each slide and its notes, every
    ``{{name}}`` takes the entry's value, else the top-level one: a text in place of the token
    (formatted as the run where the token starts), a list of texts one paragraph each. Tables take
    rows after their header, formatted as the template's last row; pictures take image files (a
    path is relative to the data file, or to the working directory for data given as objects),
    fitted inside the frame or, with ``"mode": "crop"``, cropped to fill it; each distinct image is
    stored once.

    Raises FillDataError for data that breaks the schema, and RuntimeError (kind "invalid_input")
    for a template slide that no or several slides match, a token split by a line break or a field,
    tokens with no value (all of them listed with slide and shape; ``keep_unknown=True`` leaves them
    and lists them in the report), a table row with more cells than the table, a file that is not an
    image. Nothing is written when the call fails.
    """
    from velmora import _engine

    values: Mapping[str, Any]
    if isinstance(data, (str, bytes, os.PathLike)):
        path = os.fsdecode(data)
        values = read_fill_data(path)
        base = os.path.dirname(os.path.abspath(path))
    else:
        values = data
        base = os.getcwd()
    validate_fill_data(values)
    options = {"keep_unknown": bool(keep_unknown), "base": base}
    return cast(FillReport, _engine.fill(os.fspath(template), os.fspath(output), _series_in_order(values), options))


def _series_in_order(data: Mapping[str, Any]) -> Mapping[str, Any]:
    """`data` with each chart's series as a list of [name, values] pairs: the engine reads objects with
    their keys sorted, and a chart shows its series in the order the data gives them."""
    slides = data.get("slides")
    if not isinstance(slides, list) or not any(isinstance(s, dict) and s.get("charts") for s in slides):
        return data
    ordered = []
    for entry in slides:
        charts = entry.get("charts") if isinstance(entry, dict) else None
        if isinstance(charts, dict):
            entry = dict(entry, charts={
                shape: dict(chart, series=[[name, values] for name, values in chart["series"].items()])
                if isinstance(chart, dict) and isinstance(chart.get("series"), dict) else chart
                for shape, chart in charts.items()})
        ordered.append(entry)
    return dict(data, slides=ordered)
