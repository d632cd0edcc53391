"""Reading a package without changing it."""
from __future__ import annotations

import os
from typing import List, Union, cast, overload

from velmora import _engine
from velmora.results import PackageManifest, PresentationSummary, SlideSummary, TableSummary

PathLike = Union[str, "os.PathLike[str]"]


def inspect(path: PathLike) -> PackageManifest:
    """Every part of the package at `path`: name, size, SHA-256 and kind."""
    return cast(PackageManifest, _engine.inspect(os.fspath(path)))


# --- summaries ---

# A slide: its zero-based position in presentation order, or its part name
# ("ppt/slides/slide2.xml"), as the summaries show it.
Slide = Union[int, str]


@overload
def summarize(path: PathLike, slide: None = None) -> PresentationSummary: ...
@overload
def summarize(path: PathLike, slide: Slide) -> SlideSummary: ...


def summarize(path: PathLike, slide: Slide | None = None) -> PresentationSummary | SlideSummary:
    """The texts, shapes, tables, notes and relationships of every slide of the
    presentation at `path`, or of one slide given by position or part name."""
    if slide is None:
        return cast(PresentationSummary, _engine.summarize(os.fspath(path)))
    return cast(SlideSummary, _engine.summarize_slide(os.fspath(path), _slide(slide)))


def slide_tables(path: PathLike, slide: Slide) -> List[TableSummary]:
    """Every table of one slide (nested in groups or not), in document order, as rows of cell texts."""
    return cast(List[TableSummary], _engine.slide_tables(os.fspath(path), _slide(slide)))


def _slide(slide: object) -> Slide:
    # bool is an int to Python, but never a slide position.
    if isinstance(slide, bool) or not isinstance(slide, (int, str)):
        raise TypeError(f"a slide is an int position or a str part name, not {type(slide).__name__}")
    return slide
