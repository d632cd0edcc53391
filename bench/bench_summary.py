# bench_summary - times summarize_presentation_json against python-pptx collecting the same information.
"""Usage: python3 bench/bench_summary.py [--repeat N] [--warmup N] [--small] [--corpus DIR] [--largest K]

Needs the installed velmora_native module and python-pptx. A generated deck of 300 slides
with 30 shapes each (--small: 30 slides, and one corpus deck) is made once with python-pptx and
kept in bench/.cache/.

Both sides collect, for every slide in order: every text, and every shape (group members
included) with its text, paragraphs, runs, position and size, and the cells of its tables.
velmora is timed twice: the call alone, which returns the JSON text, and the call followed by
json.loads, so that it ends with Python objects as python-pptx does. The three sides are timed
by the harness of common.py, and must agree on every slide's part name and texts.
"""
from __future__ import annotations

import json
import math
import re
import zipfile
from pathlib import Path

import velmora
import velmora_native

from common import DEFAULT_CORPUS, Side, cached, compare, load_line, ratios, repeat_parser, save_atomically

SLIDES = 300
SHAPES_PER_SLIDE = 30


def make_deck(path: Path, slides: int = SLIDES) -> None:
    """SLIDES slides, each with SHAPES_PER_SLIDE shapes: text boxes of two paragraphs with
    formatted runs, auto shapes, and a group of two text boxes."""
    from pptx import Presentation
    from pptx.enum.shapes import MSO_SHAPE
    from pptx.util import Emu, Pt

    deck = Presentation()
    blank = deck.slide_layouts[6]
    for slide_number in range(slides):
        shapes = deck.slides.add_slide(blank).shapes
        for index in range(SHAPES_PER_SLIDE - 1):
            left, top = Emu(100000 + 250000 * (index % 6)), Emu(100000 + 900000 * (index // 6))
            if index % 3 == 2:
                shape = shapes.add_shape(MSO_SHAPE.ROUNDED_RECTANGLE, left, top, Emu(240000), Emu(800000))
            else:
                shape = shapes.add_textbox(left, top, Emu(240000), Emu(800000))
            frame = shape.text_frame
            frame.text = f"Slide {slide_number + 1}, shape {index + 1}"
            frame.paragraphs[0].runs[0].font.bold = True
            paragraph = frame.add_paragraph()
            for word in ("second", "paragraph", "with", "runs"):
                run = paragraph.add_run()
                run.text = word + " "
                run.font.size = Pt(12)
        group = shapes.add_group_shape()
        for index in range(2):
            member = group.shapes.add_textbox(Emu(7000000), Emu(100000 + 500000 * index), Emu(900000), Emu(400000))
            member.text_frame.text = f"grouped {index}"
    save_atomically(deck, path)


def generated_deck(slides: int = SLIDES) -> Path:
    return cached(f"summary-{slides}x{SHAPES_PER_SLIDE}.pptx", lambda p: make_deck(p, slides))


def trimmed(texts: list[str]) -> list[str]:
    """The summary trims XML whitespace at both ends of every stretch of character data (a
    reference such as &gt; ends one, so "&gt; (a" reads ">(a") and leaves out texts that end up
    empty; python-pptx gives every run as written. Both are compared without whitespace."""
    return ["".join(text.split()) for text in texts if text.strip()]


def texts_of_ours(summary: dict) -> list[tuple]:
    """What both sides must agree on: per slide, its part and its texts."""
    return [(slide["part"].lstrip("/"), trimmed(slide["texts"])) for slide in summary["slides"]]


def texts_of_pptx(slides: list[dict]) -> list[tuple]:
    return [(slide["part"].lstrip("/"), trimmed(slide["texts"])) for slide in slides]


def velmora_call(path: Path) -> str:
    return velmora_native.summarize_presentation_json(str(path))


def velmora_collect(path: Path) -> dict:
    return json.loads(velmora_call(path))


def pptx_collect(path: Path) -> list[dict]:
    """The same facts through python-pptx's object model."""
    from pptx import Presentation
    from pptx.shapes.graphfrm import GraphicFrame
    from pptx.shapes.group import GroupShape

    def paragraph_runs(paragraph) -> list[str]:
        """Runs and fields (a slide number, a date) alike, as the summary reads them; python-pptx's
        `runs` leaves fields out."""
        return ["".join(t.text or "" for t in child.iter(f"{A}t")) for child in paragraph._p  # noqa: SLF001
                if child.tag in (f"{A}r", f"{A}fld")]

    def describe(shape) -> dict:
        record = {
            "id": shape.shape_id,
            "name": shape.name,
            "transform": (shape.left, shape.top, shape.width, shape.height),
            "paragraphs": [],
            "runs": [],
            "tables": [],
            "children": [],
        }
        if shape.has_text_frame:
            paragraphs = shape.text_frame.paragraphs
            record["paragraphs"] = [p.text for p in paragraphs]
            record["runs"] = [paragraph_runs(p) for p in paragraphs]
        if isinstance(shape, GraphicFrame) and shape.has_table:
            record["tables"] = [[[cell.text for cell in row.cells] for row in shape.table.rows]]
            # The cells' runs count among the slide's texts, as they do in the summary.
            record["runs"] = [paragraph_runs(p) for row in shape.table.rows for cell in row.cells
                              for p in cell.text_frame.paragraphs]
        if isinstance(shape, GroupShape):
            record["children"] = [describe(member) for member in shape.shapes]
        return record

    slides = []
    for slide in Presentation(str(path)).slides:
        shapes = [describe(shape) for shape in slide.shapes]
        texts = []
        pending = list(reversed(shapes))
        while pending:
            record = pending.pop()
            texts += [run for paragraph in record["runs"] for run in paragraph]
            pending += reversed(record["children"])
        notes = []
        if slide.has_notes_slide:
            notes = [p.text for s in slide.notes_slide.shapes if s.has_text_frame for p in s.text_frame.paragraphs]
        slides.append({"part": str(slide.part.partname), "texts": texts, "shapes": shapes, "notes": notes})
    return slides


A = "{http://schemas.openxmlformats.org/drawingml/2006/main}"
SLIDE_PART = re.compile(r"ppt/slides/slide\d+\.xml")


def slide_xml_bytes(path: Path) -> int:
    """The size of the deck's slide parts, inflated: what a summary reads and measures (a deck's
    file size is mostly its media, which the summary never opens)."""
    with zipfile.ZipFile(path) as archive:
        return sum(info.file_size for info in archive.infolist() if SLIDE_PART.fullmatch(info.filename))


def main() -> None:
    parser = repeat_parser(__doc__.splitlines()[0])
    parser.add_argument("--corpus", type=Path, default=DEFAULT_CORPUS)
    parser.add_argument("--largest", type=int, default=5,
                        help="how many corpus decks, those with the most slide XML")
    args = parser.parse_args()

    decks = [generated_deck(30 if args.small else SLIDES)]
    if args.corpus.is_dir():
        corpus = [p for p in args.corpus.iterdir() if p.suffix == ".pptx" and "BROKEN" not in p.name]
        decks += sorted(corpus, key=slide_xml_bytes, reverse=True)[: 1 if args.small else args.largest]

    print(f"{args.repeat} interleaved runs of each side after {args.warmup} warm-up; median seconds; "
          f"ratio = python-pptx time / velmora time, round by round: median (min to max)")
    print(f"{'deck':<42} {'MB':>5} {'XML MB':>6} {'slides':>6} {'call':>8} {'+loads':>8} {'pptx':>8} "
          f"{'ratio call':>22} {'ratio +loads':>22}")
    medians: dict[str, list[float]] = {"call": [], "loads": []}
    every: list = []
    for deck in decks:
        slides = velmora_collect(deck)["slide_count"]
        timings = compare([
            Side("call", lambda d=deck: velmora_call(d), writes=False,
                 outcome=lambda _, returned: texts_of_ours(json.loads(returned))),
            Side("+loads", lambda d=deck: velmora_collect(d), writes=False,
                 outcome=lambda _, returned: texts_of_ours(returned)),
            Side("pptx", lambda d=deck: pptx_collect(d), writes=False,
                 outcome=lambda _, returned: texts_of_pptx(returned))], args.repeat, args.warmup, quiet=True)
        call, loaded, theirs = timings["call"], timings["+loads"], timings["pptx"]
        text = velmora_call(deck)
        bound = compare([
            Side("loads alone", lambda t=text: json.loads(t), writes=False,
                 outcome=lambda _, returned: texts_of_ours(returned)),
            Side("objects", lambda d=deck: velmora.summarize(str(d)), writes=False,
                 outcome=lambda _, returned: texts_of_ours(returned))], args.repeat, args.warmup, quiet=True)
        every += [call, loaded, theirs]
        low, middle, high = ratios(theirs, call)
        low2, middle2, high2 = ratios(theirs, loaded)
        medians["call"].append(middle)
        medians["loads"].append(middle2)
        size = deck.stat().st_size / 1e6
        print(
            f"{deck.name:<42} {size:>5.1f} {slide_xml_bytes(deck) / 1e6:>6.2f} {slides:>6} {call.median:>8.4f} "
            f"{loaded.median:>8.4f} {theirs.median:>8.4f} {middle:>7.1f}x ({low:.1f} to {high:.1f}) "
            f"{middle2:>7.1f}x ({low2:.1f} to {high2:.1f})"
        )
        goal = theirs.median / 20
        print(f"{'':<42} 20x bound {goal * 1e3:.2f} ms; json.loads alone {bound['loads alone'].median * 1e3:.2f} ms"
              f"{' (over the bound)' if bound['loads alone'].median > goal else ''}; velmora.summarize "
              f"{bound['objects'].median * 1e3:.2f} ms ({theirs.median / bound['objects'].median:.1f}x)")
    print("(every deck: the three sides agreed on each slide's part and texts)")
    print(f"({load_line(every)})")
    for name, values in medians.items():
        print(f"geometric mean of the median ratios, {'call alone' if name == 'call' else 'call + json.loads'}: "
              f"{math.prod(values) ** (1 / len(values)):.1f}x (goal: at least 10x)")


if __name__ == "__main__":
    main()
