# edit_targets - where to edit a real deck: a word that occurs, a text shape, a paragraph, a run and a table cell, numbered as the text edits number them.
"""The text edits address shapes, paragraphs, runs and tables by counting elements by local name
in document order over the whole slide (every `sp`, groups included; `p` inside the shape; every
`r`; every `tbl`). The targets here are counted the same way with lxml, and chosen where the
outcome does not hang on choices left open: plain texts, holding no character that XML writes as
a reference (and only ASCII on a slide that uses character references), and no paragraph before
the target that could be an `<a:p></a:p>`."""
from __future__ import annotations

import re
import zipfile
from collections import Counter
from dataclasses import dataclass
from pathlib import Path

from lxml import etree

SLIDE_PART = re.compile(r"ppt/slides/slide\d+\.xml")
WORD = re.compile(r"(?<!\w)[^\W\d_]{4,}(?!\w)")

# The mixed batch's run formatting, and how python-pptx reads it back.
BATCH_RUN_TEXT = "batch run"
BATCH_CELL_TEXT = "batch cell"
BATCH_SHAPE_TEXT = "batch shape"
BATCH_FONT = {"size": 304800, "name": "Georgia", "color": "C00000"}  # 24 pt


def local_name(element) -> str | None:
    """The local name of an element; None for comments and processing instructions."""
    return etree.QName(element).localname if isinstance(element.tag, str) else None


def named(root, name: str) -> list:
    """Every element below root (root included) with this local name, in document order."""
    return [e for e in root.iter() if local_name(e) == name]


def texts_of(element) -> list[str]:
    return [t.text or "" for t in named(element, "t")]


def is_plain(text: str, ascii_only: bool) -> bool:
    """Printable, without a character that a writer might store as an entity reference, and
    ASCII only where the slide holds character references (which the reader splits off)."""
    return bool(text) and all(c.isprintable() and c not in "&<>\"'" and (ord(c) < 127 or not ascii_only) for c in text)


def first_text_is_plain(element, ascii_only: bool) -> bool:
    """The element's first text element holding text holds plain text."""
    return is_plain(next((t for t in texts_of(element) if t), ""), ascii_only)


def has_character_references(xml: bytes) -> bool:
    return b"&#" in xml


def slide_texts(path: Path) -> dict[str, list[str]]:
    """The texts of every text element of every slide part of the package, by part name."""
    with zipfile.ZipFile(path) as archive:
        return {name: texts_of(etree.fromstring(archive.read(name)))
                for name in archive.namelist() if SLIDE_PART.fullmatch(name)}


def common_word(path: Path) -> str | None:
    """The most frequent word of four or more letters standing alone in the plain texts of the
    slides, that no slide using character references holds."""
    words: Counter = Counter()
    unsafe = set()
    with zipfile.ZipFile(path) as archive:
        for name in filter(SLIDE_PART.fullmatch, archive.namelist()):
            xml = archive.read(name)
            texts = texts_of(etree.fromstring(xml))
            if has_character_references(xml):
                unsafe.update(w for text in texts for w in WORD.findall(text))
            else:
                words.update(w for text in texts if is_plain(text, False) for w in WORD.findall(text))
    for word in unsafe:
        del words[word]
    return min(words, key=lambda w: (-words[w], w)) if words else None


@dataclass
class SlideTargets:
    slide_index: int
    part: str
    shape: int | None = None  # among every sp of the slide: the first holding a plain paragraph
    paragraph: int | None = None  # that paragraph, among the shape's paragraphs
    paragraph_count: int = 0  # paragraphs of that shape's text body, empty-element ones included
    run: int | None = None  # among every r of the slide: the first run holding plain text
    later_shape: int | None = None  # an sp with a text body that starts after that run
    cell: tuple[int, int, int] | None = None  # (table, row, column): the first cell whose first text is plain
    batch_cell: tuple[int, int, int] | None = None  # the first such cell that does not hold that run


def paragraph_target(shape, ascii_only: bool) -> int | None:
    """The first paragraph whose first text is plain, when no paragraph before it is childless
    (an `<a:p></a:p>` is counted, an `<a:p/>` is not, and lxml cannot tell them apart)."""
    for number, paragraph in enumerate(named(shape, "p")):
        if first_text_is_plain(paragraph, ascii_only):
            return number
        if len(paragraph) == 0:
            return None
    return None


def find_targets(xml: bytes, slide_index: int, part: str) -> SlideTargets:
    found = SlideTargets(slide_index, part)
    root = etree.fromstring(xml)
    ascii_only = has_character_references(xml)
    shapes = named(root, "sp")
    for number, shape in enumerate(shapes):
        body = next(iter(named(shape, "txBody")), None)
        paragraph = paragraph_target(shape, ascii_only) if body is not None else None
        if paragraph is not None:
            found.shape, found.paragraph, found.paragraph_count = number, paragraph, len(named(body, "p"))
            break
    runs = named(root, "r")
    found.run = next((n for n, r in enumerate(runs) if is_plain("".join(texts_of(r)), ascii_only)), None)
    run = runs[found.run] if found.run is not None else None
    if run is not None:
        order = {element: position for position, element in enumerate(root.iter())}
        found.later_shape = next((n for n, s in enumerate(shapes)
                                  if order[s] > order[run] and named(s, "txBody") and len(named(s, "txBody")[0])), None)
    cells = [(address, cell) for address, cell in table_cells(root) if first_text_is_plain(cell, ascii_only)]
    found.cell = next((address for address, _ in cells), None)
    found.batch_cell = next((address for address, cell in cells if run not in cell.iter()), None)
    return found


def table_cells(root):
    """((table, row, column), cell) of every cell of the slide's tables, in document order."""
    for table_number, table in enumerate(named(root, "tbl")):
        for row_number, row in enumerate(named(table, "tr")):
            for column, cell in enumerate(c for c in row if local_name(c) == "tc"):
                yield (table_number, row_number, column), cell


def targets_by_slide(path: Path, presentation) -> list[SlideTargets]:
    """The targets of every slide, in presentation order (python-pptx's slide list)."""
    targets = []
    with zipfile.ZipFile(path) as archive:
        for index, slide in enumerate(presentation.slides):
            part = str(slide.part.partname).lstrip("/")
            targets.append(find_targets(archive.read(part), index, part))
    return targets


def first_with(targets: list[SlideTargets], *fields: str) -> SlideTargets | None:
    return next((t for t in targets if all(getattr(t, f) is not None for f in fields)), None)


def mixed_batch(target: SlideTargets) -> list[dict]:
    """Several kinds of edit on one slide: the run's formatting and text, then a table cell that
    does not hold the run and a later shape's text when the slide has them (a later shape, so the
    run keeps its number)."""
    slide = target.slide_index
    edits = [
        {"type": "set_text_run_formatting", "slide_index": slide, "run_index": target.run,
         "set_bold": True, "bold": True, "set_italic": False, "italic": None, "set_underline": False,
         "underline": None, "set_size": True, "size": BATCH_FONT["size"], "set_name": True,
         "name": BATCH_FONT["name"], "set_color": True, "color": BATCH_FONT["color"]},
        {"type": "replace_text_run", "slide_index": slide, "run_index": target.run, "replacement": BATCH_RUN_TEXT},
    ]
    if target.batch_cell is not None:
        table, row, column = target.batch_cell
        edits.append({"type": "replace_table_cell_text", "slide_index": slide, "table_index": table,
                      "row_index": row, "col_index": column, "replacement": BATCH_CELL_TEXT})
    if target.later_shape is not None:
        edits.append({"type": "set_shape_text", "slide_index": slide, "shape_index": target.later_shape,
                      "replacement": BATCH_SHAPE_TEXT})
    return edits
