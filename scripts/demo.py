"""demo.py - the main job on a deck: read it, edit it step by step, check the result.

Each step writes a new package into the output folder (the input is never
changed) and the next step works on that output, so the folder ends up holding
the deck after every step.
"""
import sys
from pathlib import Path

import velmora
from velmora.check import check_package


def show(step, path, detail):
    print(f"{step:<22} {Path(path).name:<22} {detail}")


def main(deck, out_dir):
    out = Path(out_dir)
    out.mkdir(parents=True, exist_ok=True)
    summary = velmora.summarize(deck)
    print(f"{deck}: {summary['slide_count']} slides")
    for index, slide in enumerate(summary["slides"]):
        title = next((shape["text"] for shape in slide["shapes"] if shape["text"]), "")
        print(f"  {index}  {slide['part']:<24} {len(slide['shapes'])} shapes  {title[:50]!r}")
    print()

    # Text split over several runs (a spell-check mark, a bold word) is found too.
    step = out / "1-replaced.pptx"
    report = velmora.replace_text(deck, step, {"AutoGen: Enabling": "Velmora: Enabling", "AutoGen": "Velmora"})
    counts = ", ".join(f"{pair['matches']} of {pair['search']!r}" for pair in report["pairs"])
    show("text replaced", step, f"{report['matches']} replacements ({counts})")

    # One edit session: shapes by name, every call checked as it is made, one write at the end.
    previous, step = step, out / "2-session.pptx"
    with velmora.edit(previous, step) as session:
        first, third = session.slides[0], session.slides[2]
        first.shape(name="Title 1").paragraphs[0].runs[0].bold = True
        first.add_text_box(457200, 5943600, 8229600, 457200, "Edited by velmora\vwithout touching anything else")
        third.add_shape("roundRect", 6400800, 457200, 2286000, 685800, "New!")
        third.shape(name="Table 6").cell(0, 0).text = "First column"
        session.slides[1].shape(name="Content Placeholder 2").append_paragraph("A paragraph added in a session.")
    show("edit session", step, "title bold, a text box, a rounded rectangle, a table cell, a paragraph")

    previous, step = step, out / "3-duplicated.pptx"
    result = velmora.duplicate_slide(previous, step, "ppt/slides/slide4.xml")
    show("slide duplicated", step, f"slide4 copied as {result['slide_part']}, with "
         f"{len(result['copied_parts']) - 1} parts of its own (chart, workbook, notes)")

    previous, step = step, out / "4-deleted.pptx"
    with velmora.edit(previous, step) as session:
        session.delete_slides("ppt/slides/slide6.xml")
    final = velmora.summarize(step)
    show("slide deleted", step, f"slide6 removed, {final['slide_count']} slides left")

    report = check_package(str(step))
    show("check", step, "clean" if report["ok"] else f"{len(report['findings'])} findings")
    for finding in report["findings"]:
        print(f"  {finding['kind']}: {finding['part']}: {finding['detail']}")
    contact_sheet(step, out / "contact-sheet.png")
    return 0 if report["ok"] else 1


def contact_sheet(deck, sheet):
    """The final deck at a glance: every slide in a grid (LibreOffice draws them; pypdfium2 and Pillow
    make the pictures). Skipped, and said so, where those are not installed."""
    from velmora.render import RenderError, render_contact_sheet

    try:
        render_contact_sheet(deck, sheet, columns=3, width=1200)
    except RenderError as error:
        show("contact sheet", sheet, f"skipped: {error}")
        return
    show("contact sheet", sheet, "every slide of the final deck in one picture")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else "build/demo"))
