"""Slides as a whole: duplication, of one slide or of many in one pass."""
from __future__ import annotations

import os
from typing import Any, Dict, List, Optional, Sequence, Tuple, Union, cast

from velmora import _engine
from velmora.results import SlideDuplicateSummary

PathLike = Union[str, "os.PathLike[str]"]
Slide = Union[int, str]
Placed = Tuple[Slide, Optional[int]]


def duplicate_slide(input: PathLike, output: PathLike, slide: Slide, *,
                    position: Optional[int] = None) -> SlideDuplicateSummary:
    """Writes `input` with a copy of one slide to `output`.

    `slide` is the slide's index in presentation order (int) or its part name, such as
    ``"ppt/slides/slide2.xml"``. The copy goes right after its source, or at index `position`
    of the new slide order (0 makes it the first slide, the slide count the last), and joins the
    section of the slide it follows.

    Every part the slide owns is copied with it: its notes (linked back to the copy), charts and
    chartEx with their workbooks, styles, colours and theme overrides, SmartArt's five parts,
    tags, VML drawings, ActiveX controls, ink, OLE objects and packages. Layouts, media, customXml
    items and links to other slides are shared with the source; comments stay with the source.
    A relationship type the copy has no policy for is refused, named in the error, and nothing
    is written; so is any other failure.
    """
    options = None if position is None else {"position": position}
    return cast(SlideDuplicateSummary,
                _engine.duplicate_slide(os.fspath(input), os.fspath(output), slide, options))


def duplicate_slides(input: PathLike, output: PathLike,
                     slides: Sequence[Union[Slide, Placed]]) -> List[SlideDuplicateSummary]:
    """Writes `input` with copies of several slides to `output`, in one pass over the package.

    Each item is a slide of `input` (its index in `input`'s order, or its part name), or a pair
    ``(slide, position)``. The copies are made in list order, each as `duplicate_slide` makes it:
    right after its source, or at `position` of the slide order the copies before it left. The
    output is the one the same `duplicate_slide` calls would write one after another; so are the
    records, one per item. Nothing is written when any item fails.
    """
    requests: List[Any] = []
    for item in slides:
        if isinstance(item, tuple):
            slide, position = item
            request: Dict[str, Any] = {"slide": slide, "position": position}
            requests.append(request)
        else:
            requests.append(item)
    return cast(List[SlideDuplicateSummary],
                _engine.duplicate_slides(os.fspath(input), os.fspath(output), requests))
