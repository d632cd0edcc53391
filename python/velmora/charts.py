"""New data for charts: categories and series into a chart's caches and its embedded workbook."""
from __future__ import annotations

import decimal
import os
from typing import Any, Dict, Iterable, List, Mapping, Sequence, Tuple, Union, cast

from velmora import _engine
from velmora.results import ChartDataSummary

PathLike = Union[str, "os.PathLike[str]"]
Number = Union[int, float, decimal.Decimal, None]
SeriesData = Union[Mapping[str, Sequence[Number]], Iterable[Tuple[str, Sequence[Number]]]]


def _shape(shape: Union[int, str, Mapping[str, Any]]) -> Dict[str, Any]:
    if isinstance(shape, bool):
        raise TypeError("a shape is its id (int), its name (str) or {'id': ...} / {'name': ...}")
    if isinstance(shape, int):
        return {"id": shape}
    if isinstance(shape, str):
        return {"name": shape}
    if isinstance(shape, Mapping):
        return dict(shape)
    raise TypeError("a shape is its id (int), its name (str) or {'id': ...} / {'name': ...}")


def _number(value: Any) -> Any:
    if isinstance(value, decimal.Decimal):
        return float(value) if value.is_finite() else float("nan")
    return value


def chart_data(categories: Sequence[Union[str, int, float]], series: SeriesData) -> Dict[str, Any]:
    """The engine's form of a chart's data: categories and series (name, values) in order."""
    if isinstance(categories, (str, bytes)):
        raise TypeError("categories must be a list of str or numbers")
    pairs = series.items() if isinstance(series, Mapping) else series
    listed: List[Any] = []
    for pair in pairs:
        if not (isinstance(pair, tuple) and len(pair) == 2):
            raise TypeError("series must be a mapping of name to values or (name, values) pairs")
        name, values = pair
        if isinstance(values, (str, bytes)) or not isinstance(values, Iterable):
            raise TypeError(f"series {name} must be a list of numbers")
        listed.append([name, [_number(v) for v in values]])
    return {"categories": [_number(c) for c in categories], "series": listed}


def set_chart_data(input: PathLike, output: PathLike, slide: Union[int, str],
                   shape: Union[int, str, Mapping[str, Any]], *,
                   categories: Sequence[Union[str, int, float]], series: SeriesData) -> ChartDataSummary:
    """Shows `categories` and `series` in the chart `shape` (its name, its id, or
    ``{"name": ...}`` / ``{"id": ...}``) on `slide` (index or part name), as a new
    deck at `output` (written atomically: on any error nothing is written).

    `series` maps each series name to one value per category (``None`` for a gap),
    in the order the chart shows them. The chart's caches (what it shows without a
    refresh), its formulas and the cells of its embedded workbook (what a refresh or
    "Edit Data" reads) all take the data; cells of the old data outside the new are
    cleared. More series than the chart has are copies of its last series, with its
    formatting; fewer remove series from the end. A chart whose workbook is not in the
    package (linked, or none) gets its caches alone: ``workbook_updated`` says so.
    """
    return cast(ChartDataSummary, _engine.set_chart_data(
        os.fspath(input), os.fspath(output), slide, _shape(shape), chart_data(categories, series)))

