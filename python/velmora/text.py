"""Replacing text as the reader sees it, across the runs of each paragraph."""
from __future__ import annotations

import os
from typing import Iterable, Mapping, Optional, Sequence, Tuple, Union, cast

from velmora import _engine
from velmora.results import TextReplacementReport

PathLike = Union[str, "os.PathLike[str]"]
SlideRef = Union[int, str]  # a slide's position in the presentation (from 0) or its part name
Replacements = Union[Mapping[str, str], Iterable[Tuple[str, str]]]


def replace_text(input: PathLike, output: PathLike, replacements: Replacements,
                 slides: Union[SlideRef, Sequence[SlideRef], None] = None,
                 notes: bool = False) -> TextReplacementReport:
    """Replaces each search text of `replacements` ({search: replacement} or (search, replacement)
    pairs) in the slides of `input` and writes the deck to `output`.

    A match may span runs of one paragraph (text split by spell-check marks, language or formatting
    changes) but never a paragraph end, a line break or a field. The replacement takes the formatting
    of the run where the match starts; runs the match leaves empty disappear. At each position the
    longest search text found there wins, and scanning goes on after it, so the order of the pairs
    does not matter. Shapes, groups, tables and both branches of alternate content are searched;
    notes too when `notes` is true. `slides` limits the search to the slides named (positions or
    part names). A U+000B in a replacement becomes a line break.

    Returns the counts per pair and per part searched. Nothing is written when the call fails: an
    empty or repeated search text, a character XML cannot carry, a slide that does not exist.
    """
    if isinstance(replacements, (str, bytes)):
        raise TypeError("replacements must be a mapping of search texts to replacements or (search, replacement) "
                        f"pairs, not {type(replacements).__name__}")
    if isinstance(replacements, Mapping):
        pairs = [[search, replacement] for search, replacement in replacements.items()]
    else:
        pairs = [list(pair) for pair in replacements]
    chosen: Optional[list[SlideRef]]
    if slides is None:
        chosen = None
    elif isinstance(slides, (int, str)):
        chosen = [slides]
    else:
        chosen = list(slides)
    options = {"slides": chosen, "notes": bool(notes)}
    return cast(TextReplacementReport, _engine.replace_text(os.fspath(input), os.fspath(output), pairs, options))
