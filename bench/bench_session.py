# bench_session - times an edit session addressing shapes by name against python-pptx making the same edits.
"""Usage: python3 bench/bench_session.py [--repeat N] [--warmup N] [--small] [--media]

Needs the installed velmora package and python-pptx. The deck is the generated text deck of
common.py (300 slides, each a text box of two paragraphs, a group of two text boxes and a 3 x 3
table; --media adds a noise picture per slide, about 150 MB; --small uses 10 slides).

On every slide, by shape name: the text box's second paragraph gets new text and its first run
is made bold, the second group member gets new text, and the table's middle cell gets new text.
velmora makes the edits in one `velmora.edit` session (one engine pass, one write); python-pptx
finds each shape by name (walking the group), makes the same edits and saves. The two outputs
must read back with python-pptx to the same texts and bold flags, else the bench stops.
"""
from __future__ import annotations

from pathlib import Path

import velmora

from common import (BIG_SLIDES, Side, compare, copy_side, print_timings, ratio_line, repeat_parser, scratch_folder,
                    text_deck)

SMALL_SLIDES = 10
GOAL_VS_PPTX = 20.0


def velmora_session(source: Path, output: Path) -> None:
    with velmora.edit(source, output) as deck:
        for slide in deck.slides:
            box = slide.shape(name="TextBox 1")
            box.paragraphs[1].text = "second paragraph, edited"
            box.paragraphs[0].runs[0].bold = True
            slide.shape(name="TextBox 4").text = "member, edited"
            slide.shape(name="Table 5").cell(1, 1).text = "cell, edited"


def pptx_session(source: Path, output: Path) -> None:
    from pptx import Presentation

    deck = Presentation(str(source))
    for slide in deck.slides:
        by_name = {}
        pending = list(slide.shapes)
        while pending:
            shape = pending.pop()
            by_name[shape.name] = shape
            if shape.shape_type == 6:
                pending += list(shape.shapes)
        box = by_name["TextBox 1"].text_frame
        box.paragraphs[1].runs[0].text = "second paragraph, edited"
        for run in box.paragraphs[1].runs[1:]:
            run._r.getparent().remove(run._r)
        box.paragraphs[0].runs[0].font.bold = True
        by_name["TextBox 4"].text_frame.text = "member, edited"
        by_name["Table 5"].table.cell(1, 1).text = "cell, edited"
    deck.save(str(output))


def outcome(output: Path | None, _: object) -> list:
    """Per slide, every paragraph's text and the bold flags of its runs that hold text (python-pptx)."""
    from pptx import Presentation

    def paragraphs(shape):
        found = []
        if shape.has_text_frame:
            found += shape.text_frame.paragraphs
        if getattr(shape, "has_table", False) and shape.has_table:
            found += [p for row in shape.table.rows for cell in row.cells for p in cell.text_frame.paragraphs]
        if shape.shape_type == 6:
            for member in shape.shapes:
                found += paragraphs(member)
        return found

    return [[(p.text, [r.font.bold for r in p.runs if r.text]) for shape in slide.shapes for p in paragraphs(shape)]
            for slide in Presentation(str(output)).slides]


def main() -> None:
    parser = repeat_parser(__doc__.splitlines()[0])
    parser.add_argument("--media", action="store_true", help="the deck with a noise picture per slide (~150 MB)")
    options = parser.parse_args()
    slides = SMALL_SLIDES if options.small else BIG_SLIDES
    deck = text_deck(media=options.media, slides=slides)
    print(f"edits by shape name on {slides} slides of {deck.name}, {deck.stat().st_size / 1e6:.1f} MB")
    with scratch_folder() as scratch:
        timings = compare([Side("velmora.edit", lambda out: velmora_session(deck, out), outcome=outcome),
                           Side("python-pptx", lambda out: pptx_session(deck, out), outcome=outcome),
                           copy_side(deck)], options.repeat, options.warmup, scratch)
    print_timings(timings)
    print(ratio_line("python-pptx / velmora.edit", timings["python-pptx"], timings["velmora.edit"], GOAL_VS_PPTX,
                     at_least=True))
    print(ratio_line("velmora.edit / file copy", timings["velmora.edit"], timings["shutil.copyfile"]))


if __name__ == "__main__":
    main()
