# bench_fill - velmora.fill making a report from a template against python-pptx's usual recipe.
"""Usage: python3 bench/bench_fill.py [--repeat N] [--warmup N] [--small] [--slides N] [--decks N]

Needs the installed velmora package, python-pptx and Pillow. The template has five slides, each with
tokens in three text boxes, a table "Data" (a header and a pattern row) and a picture "Photo".

  report     a 1,000-slide report (--small: 100) cycling through the five template slides: every
             slide its own values, a table of 10 rows and one of ten pictures (fit). velmora: one
             velmora.fill call. python-pptx: the recipe its users pass around - a new slide on the
             source's layout, the source's shape tree deep-copied in, the picture's image added with
             get_or_add_image_part, tokens replaced run by run, table rows added by copying the last
             row, the template's slides dropped from the list, saved once. Both outputs are read back
             with python-pptx: every slide's texts, in order, must agree. Goal: 50x at the median.
  memory     peak RSS of a fresh interpreter running velmora.fill for 100 and 1,000 slides (--small:
             10 and 100), and of the same call refused once the engine has read the data: the
             slides' own share (the difference) should stay flat in the number of slides, since each
             slide's parts are written as soon as the slide is done.
  command    1,000 one-slide decks (--small: 50) from the template by `velmora fill`, -j 1 against
             -j 2 on the harness; both must write the same decks (entries and CRC-32s).
"""
from __future__ import annotations

import copy
import json
import random
import subprocess
import sys
import zipfile
from pathlib import Path

import velmora
from pptx_edits import pptx_copy_shapes

from common import Side, compare, peak_rss_mib, pptx_texts, print_timings, ratio_line, repeat_parser, \
    scratch_folder

TOKENS = ("title", "region", "note")
ROWS = 10
IMAGES = 10


def make_template(folder: Path) -> Path:
    from PIL import Image
    from pptx import Presentation
    from pptx.util import Inches

    rng = random.Random(7)
    for k in range(IMAGES):
        Image.new("RGB", (160 + 8 * k, 120), tuple(rng.randrange(256) for _ in range(3))).save(folder / f"img{k}.png")
    deck = Presentation()
    for k in range(5):
        slide = deck.slides.add_slide(deck.slide_layouts[6])
        for row, token in enumerate(TOKENS):
            box = slide.shapes.add_textbox(Inches(0.5), Inches(0.3 + 0.6 * row), Inches(6), Inches(0.5))
            box.name = f"Box {row}"
            box.text_frame.text = f"{{{{{token}}}}} on template {k}"
        table = slide.shapes.add_table(2, 3, Inches(0.5), Inches(2.3), Inches(6), Inches(0.8))
        table.name = "Data"
        for c, text in enumerate(("Item", "Count", "Share")):
            table.table.cell(0, c).text = text
            table.table.cell(1, c).text = "x"
        picture = slide.shapes.add_picture(str(folder / "img0.png"), Inches(7), Inches(0.5), Inches(2), Inches(1.5))
        picture.name = "Photo"
    path = folder / "template.pptx"
    deck.save(str(path))
    return path


def report_data(folder: Path, slides: int) -> dict:
    entries = []
    for n in range(slides):
        entries.append({"template": n % 5,
                        "values": {"title": f"Page {n}", "region": f"Region {n % 7}", "note": f"note {n}"},
                        "tables": {"Data": [[f"item {n}.{r}", str(r * n), f"{r}%"] for r in range(ROWS)]},
                        "pictures": {"Photo": str(folder / f"img{n % IMAGES}.png")}})
    return {"slides": entries}


def pptx_fill(template: Path, data: dict, output: Path) -> None:
    """python-pptx's usual recipe (see the module's text)."""
    from pptx import Presentation

    deck = Presentation(str(template))
    sources = list(deck.slides)
    for entry in data["slides"]:
        source = sources[entry["template"]]
        slide = pptx_copy_shapes(deck, source)
        for shape in slide.shapes:
            if shape.has_text_frame:
                for paragraph in shape.text_frame.paragraphs:
                    for run in paragraph.runs:
                        for name, value in entry["values"].items():
                            run.text = run.text.replace(f"{{{{{name}}}}}", value)
            elif shape.has_table and shape.name in entry["tables"]:
                table = shape.table
                rows = entry["tables"][shape.name]
                tbl = table._tbl
                pattern = tbl.tr_lst[-1]
                for tr in tbl.tr_lst[1:]:
                    tbl.remove(tr)
                for cells in rows:
                    tr = copy.deepcopy(pattern)
                    tbl.append(tr)
                for tr, cells in zip(tbl.tr_lst[1:], rows):
                    for tc, text in zip(tr.tc_lst, cells):
                        tc.txBody.p_lst[0].r_lst[0].text = text
            elif shape.shape_type == 13 and shape.name in entry["pictures"]:
                _, rid = slide.part.get_or_add_image_part(entry["pictures"][shape.name])
                shape._element.blipFill.blip.rEmbed = rid
    slide_list = deck.slides._sldIdLst
    for slide_id in list(slide_list)[:len(sources)]:
        deck.part.drop_rel(slide_id.rId)
        slide_list.remove(slide_id)
    deck.save(str(output))


def report(template: Path, folder: Path, slides: int, repeat: int, warmup: int, scratch: Path) -> None:
    data = report_data(folder, slides)
    print(f"report: {slides} slides from a 5-slide template ({ROWS} table rows and a picture a slide)")
    sides = [Side("velmora", lambda output: velmora.fill(template, data, output),
                  outcome=lambda output, _: pptx_texts(output)),
             Side("python-pptx", lambda output: pptx_fill(template, data, output),
                  outcome=lambda output, _: pptx_texts(output))]
    timings = compare(sides, repeat, warmup, scratch)
    print_timings(timings)
    print(ratio_line("python-pptx / velmora", timings["python-pptx"], timings["velmora"], goal=50, at_least=True))
    best = timings["velmora"].best
    print(f"  velmora: {slides / best:,.0f} slides/s")


MEMORY_CODE = """
import json, sys, velmora
velmora.fill(sys.argv[1], json.load(open(sys.argv[2])), sys.argv[3])
"""

# The same call refused once the engine has read all the data (the last entry names no template slide): the
# data's own share of the peak, in Python and in the engine, without a slide made.
DATA_CODE = """
import json, sys, velmora
data = json.load(open(sys.argv[2]))
data["slides"][-1]["template"] = "no such slide"
try:
    velmora.fill(sys.argv[1], data, sys.argv[3])
except RuntimeError:
    pass
"""


def memory(template: Path, folder: Path, counts: list[int], scratch: Path) -> None:
    for slides in counts:
        data_path = scratch / f"memory{slides}.json"
        data_path.write_text(json.dumps(report_data(folder, slides)))
        output = scratch / f"memory{slides}.pptx"
        mib = peak_rss_mib(MEMORY_CODE, str(template), str(data_path), str(output))
        data_mib = peak_rss_mib(DATA_CODE, str(template), str(data_path), str(output))
        print(f"memory: {slides:>5} slides: peak RSS {mib:6.1f} MiB ({data_mib:5.1f} MiB with the data read and no "
              f"slide made: the slides' own {mib - data_mib:5.1f} MiB), output {output.stat().st_size / 1e6:.1f} MB")


def written_decks(output: Path, _) -> list[tuple]:
    """Every deck the command wrote: its name and its entries with their CRC-32s (the core
    properties left out, since they may carry the time of writing)."""
    decks = []
    for path in sorted(output.glob("*.pptx")):
        with zipfile.ZipFile(path) as archive:
            decks.append((path.name, sorted((i.filename, i.CRC) for i in archive.infolist()
                                            if i.filename != "docProps/core.xml")))
    return decks


def command(template: Path, folder: Path, decks: int, repeat: int, warmup: int, scratch: Path) -> None:
    files = []
    data_folder = scratch / "decks"
    data_folder.mkdir()
    for n in range(decks):
        path = data_folder / f"deck{n:04}.json"
        path.write_text(json.dumps({"slides": report_data(folder, n + 1)["slides"][n:]}))
        files.append(str(path))

    def fill(jobs: int, output: Path) -> None:
        run = subprocess.run([sys.executable, "-m", "velmora", "fill", str(template), *files, "-o", str(output),
                              "-j", str(jobs), "--no-progress"], capture_output=True, text=True)
        if run.returncode != 0:
            raise SystemExit(f"velmora fill failed: {run.stderr[-2000:]}")

    print(f"command: {decks} one-slide decks by `velmora fill`")
    timings = compare([Side(f"-j {jobs}", lambda output, j=jobs: fill(j, output), outcome=written_decks, suffix="")
                       for jobs in (1, 2)], repeat, warmup, scratch)
    print_timings(timings)
    for label, found in timings.items():
        print(f"  {label}: {decks / found.median:,.0f} decks/s at the median")


def main() -> None:
    parser = repeat_parser(__doc__.splitlines()[0])
    parser.add_argument("--slides", type=int, help="slides of the report (default 1,000; --small 100)")
    parser.add_argument("--decks", type=int, help="one-slide decks of the command (default 1,000; --small 50)")
    options = parser.parse_args()
    slides = options.slides or (100 if options.small else 1000)
    decks = options.decks or (50 if options.small else 1000)
    with scratch_folder() as scratch:
        folder = scratch / "template"
        folder.mkdir()
        template = make_template(folder)
        report(template, folder, slides, options.repeat, options.warmup, scratch)
        memory(template, folder, [10, 100] if options.small else [100, 1000], scratch)
        command(template, folder, decks, options.repeat, options.warmup, scratch)


if __name__ == "__main__":
    main()
