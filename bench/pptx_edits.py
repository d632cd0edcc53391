# pptx_edits - the python-pptx side of the text benchmarks: a word replaced everywhere, a batch of edits.
"""The same edits as velmora's, made through python-pptx's objects. Run as a script, it is the loop a
python-pptx user runs on many decks, in a process of its own (interpreter start and `import pptx` included):

    python3 bench/pptx_edits.py replace SEARCH REPLACEMENT OUTPUT_DIR DECK...
    python3 bench/pptx_edits.py apply EDITS.json OUTPUT_DIR DECK...

Each deck is written to OUTPUT_DIR/<its name>; the script prints the list of the loop's results as JSON
(the replacements per deck, or null per deck for apply). This module imports nothing but python-pptx and
the standard library, so the process measures what a user's script pays.
"""
from __future__ import annotations

import json
import sys
from pathlib import Path

A = "{http://schemas.openxmlformats.org/drawingml/2006/main}"
P = "{http://schemas.openxmlformats.org/presentationml/2006/main}"


def pptx_copy_shapes(presentation, source):
    """A new slide on `source`'s layout holding deep copies of its shapes: the core of python-pptx's usual
    slide-copy recipe (relationships are the caller's business)."""
    import copy

    slide = presentation.slides.add_slide(source.slide_layout)
    tree = slide.shapes._spTree
    for shape in list(slide.shapes):
        tree.remove(shape._element)
    for element in source.shapes._spTree.iterchildren():
        if element.tag.rsplit("}", 1)[-1] not in ("nvGrpSpPr", "grpSpPr", "extLst"):
            tree.insert_element_before(copy.deepcopy(element), "p:extLst")
    return slide


def text_frames(shapes):
    """Every text frame of the shapes, group members and table cells included."""
    from pptx.shapes.graphfrm import GraphicFrame
    from pptx.shapes.group import GroupShape

    for shape in shapes:
        if isinstance(shape, GroupShape):
            yield from text_frames(shape.shapes)
        elif isinstance(shape, GraphicFrame):
            if shape.has_table:
                yield from (cell.text_frame for row in shape.table.rows for cell in row.cells)
        elif shape.has_text_frame:
            yield shape.text_frame


def pptx_replace_everywhere(source: Path, output: Path, search: str, replacement: str) -> int:
    from pptx import Presentation

    deck = Presentation(str(source))
    count = 0
    for slide in deck.slides:
        for frame in text_frames(slide.shapes):
            for run in (run for paragraph in frame.paragraphs for run in paragraph.runs):
                found = run.text.count(search)
                if found:
                    run.text = run.text.replace(search, replacement)
                    count += found
    deck.save(str(output))
    return count


def replace_first_text(runs, replacement: str) -> None:
    """The first run holding text takes the replacement and the later ones are emptied; runs and
    their formatting stay (as the module's paragraph and cell edits do)."""
    for number, run in enumerate(run for run in runs if run.text):
        run.text = replacement if number == 0 else ""


def pptx_apply(slide, edit: dict) -> None:
    """One edit through python-pptx's text, font and table objects, with the same addressing:
    shapes are every p:sp of the slide, runs every a:r, tables every a:tbl, in document order."""
    from pptx.dml.color import RGBColor
    from pptx.shapes.autoshape import Shape
    from pptx.table import Table
    from pptx.text.text import _Paragraph, _Run
    from pptx.util import Emu

    root = slide._element
    kind = edit["type"]

    def nth(tag: str, index: int):
        return next((e for i, e in enumerate(root.iter(tag)) if i == index), None)

    if kind in ("set_shape_text", "set_paragraph_text"):
        sp = nth(P + "sp", edit["shape_index"])
        if sp is None or sp.txBody is None:
            return
        frame = Shape(sp, None).text_frame
        if kind == "set_shape_text":
            frame.text = edit["replacement"]
        elif edit["paragraph_index"] < len(sp.txBody.p_lst):
            replace_first_text(_Paragraph(sp.txBody.p_lst[edit["paragraph_index"]], None).runs, edit["replacement"])
    elif kind == "replace_table_cell_text":
        tbl = nth(A + "tbl", edit["table_index"])
        if tbl is not None:
            cell = Table(tbl, None).cell(edit["row_index"], edit["col_index"])
            replace_first_text([run for p in cell.text_frame.paragraphs for run in p.runs], edit["replacement"])
    else:
        r = nth(A + "r", edit["run_index"])
        if r is None:
            return
        run = _Run(r, None)
        if kind == "replace_text_run":
            run.text = edit["replacement"]
        elif kind == "set_text_run_bold":
            run.font.bold = edit["bold"]
        elif kind == "set_text_run_font_size":
            run.font.size = Emu(edit["size"])
        else:
            font = run.font
            font.bold, font.italic, font.size, font.name = edit["bold"], edit["italic"], Emu(edit["size"]), edit["name"]
            font.color.rgb = RGBColor.from_string(edit["color"])


def pptx_batch(source: Path, output: Path, edits: list[dict]) -> None:
    from pptx import Presentation

    deck = Presentation(str(source))
    slides = list(deck.slides)
    for edit in edits:
        pptx_apply(slides[edit["slide_index"]], edit)
    deck.save(str(output))


def main(arguments: list[str]) -> None:
    import pptx  # noqa: F401 - imported first, as a user's script does

    mode, *rest = arguments
    if mode == "replace":
        search, replacement, output, *decks = rest
        results = [pptx_replace_everywhere(Path(deck), Path(output) / Path(deck).name, search, replacement)
                   for deck in decks]
    else:
        edits_file, output, *decks = rest
        edits = json.loads(Path(edits_file).read_text(encoding="utf-8"))
        results = [pptx_batch(Path(deck), Path(output) / Path(deck).name, edits) for deck in decks]
    print(json.dumps(results))


if __name__ == "__main__":
    main(sys.argv[1:])
