# bench_groups - times group edits on slides of 2,500 to 20,000 shapes against adding a top-level text box.
"""Usage: python3 bench/bench_groups.py [--repeat N] [--sizes 2500,10000,20000]

Needs the installed velmora_native module and python-pptx. For each size N, a one-slide deck
is made once and kept in bench/.cache/: N/2 top-level text boxes followed by one group that
holds the other N/2 text boxes (made with python-pptx, the shapes written into its slide XML,
since python-pptx itself takes quadratic time to number that many shapes).

Three operations on that slide, each writing a fresh output:
- group add: `add_slide_nested_group_shape_json`, an empty group as the last child of the group;
- grouping: `group_slide_existing_group_children_json`, every other child of the group moved
  into a new group (N/4 children);
- text box: `add_slide_text_box_with_text_json`, a top-level text box, the baseline.

Each time is also given per 1,000 shapes: linear growth keeps that figure flat as N grows. The
peak resident memory is that of a fresh interpreter running the one operation (common.peak_rss_mib).
"""
from __future__ import annotations

import json
import zipfile
from pathlib import Path

import velmora_native

from common import Side, cached, compare, fresh_output, load_line, peak_rss_mib, repeat_parser, scratch_folder

DEFAULT_SIZES = (2_500, 10_000, 20_000)
SLIDE_PART = "ppt/slides/slide1.xml"
TREE_END = "</p:spTree>"


def text_box_xml(shape_id: int, index: int) -> str:
    return (f'<p:sp><p:nvSpPr><p:cNvPr id="{shape_id}" name="TextBox {shape_id - 1}"/><p:cNvSpPr txBox="1"/>'
            f'<p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="{1000 * (index % 900)}" y="{1000 * (index // 900)}"/>'
            '<a:ext cx="914400" cy="457200"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr>'
            f'<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US"/><a:t>shape {index}</a:t></a:r></a:p>'
            '</p:txBody></p:sp>')


def shapes_xml(shapes: int) -> str:
    """shapes/2 top-level text boxes, then a group of the other shapes/2 (ids from 2; the tree has 1)."""
    top, members = shapes // 2, shapes - shapes // 2
    group_id = 2 + top
    children = "".join(text_box_xml(group_id + 1 + index, top + index) for index in range(members))
    group = (f'<p:grpSp><p:nvGrpSpPr><p:cNvPr id="{group_id}" name="Group {group_id - 1}"/><p:cNvGrpSpPr/><p:nvPr/>'
             '</p:nvGrpSpPr><p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="9144000" cy="6858000"/>'
             '<a:chOff x="0" y="0"/><a:chExt cx="9144000" cy="6858000"/></a:xfrm></p:grpSpPr>'
             f'{children}</p:grpSp>')
    return "".join(text_box_xml(2 + index, index) for index in range(top)) + group


def make_deck(path: Path, shapes: int) -> None:
    from pptx import Presentation

    deck = Presentation()
    deck.slides.add_slide(deck.slide_layouts[6])
    blank = path.with_suffix(".blank")
    deck.save(blank)
    partial = path.with_suffix(".partial")
    with zipfile.ZipFile(blank) as source, zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as target:
        for entry in source.infolist():
            data = source.read(entry)
            if entry.filename == SLIDE_PART:
                xml = data.decode()
                at = xml.rindex(TREE_END)
                data = (xml[:at] + shapes_xml(shapes) + xml[at:]).encode()
            target.writestr(entry, data)
    blank.unlink()
    partial.replace(path)


def deck(shapes: int) -> Path:
    return cached(f"groups-{shapes}-shapes.pptx", lambda p: make_deck(p, shapes))


def operations(shapes: int) -> dict[str, tuple[str, list]]:
    """Each operation's function and its arguments after the input and output paths."""
    every_other_child = list(range(0, shapes - shapes // 2, 2))
    return {
        "group add": ("add_slide_nested_group_shape_json", [0, 0]),
        "grouping": ("group_slide_existing_group_children_json", [0, 0, every_other_child]),
        "text box": ("add_slide_text_box_with_text_json", [0, 914400, 914400, 1828800, 457200, "Added text box"]),
    }


# One operation in a fresh interpreter, for its peak memory.
CHILD_CODE = """
import json, sys, velmora_native
function, source, output, rest = sys.argv[1:5]
getattr(velmora_native, function)(source, output, *json.loads(rest))
"""


def run(function: str, rest: list, source: Path, output: Path) -> None:
    getattr(velmora_native, function)(str(source), str(output), *rest)


def main() -> None:
    parser = repeat_parser(__doc__.splitlines()[0])
    parser.add_argument("--sizes", default=",".join(map(str, DEFAULT_SIZES)), help="shape counts, comma-separated")
    arguments = parser.parse_args()
    sizes = [int(size) for size in arguments.sizes.split(",")] if not arguments.small else [500, 1000]
    print(f"median of {arguments.repeat} interleaved runs after {arguments.warmup} warm-up; ms per 1,000 shapes in "
          f"brackets; peak memory of a fresh interpreter")
    print(f"{'shapes':>8} {'slide MB':>9} " + " ".join(f"{name:>31}" for name in operations(0)))
    every: list = []
    with scratch_folder() as scratch:
        for shapes in sizes:
            source = deck(shapes)
            with zipfile.ZipFile(source) as package:
                slide_mb = package.getinfo(SLIDE_PART).file_size / 1e6
            cells = []
            # The three operations in the same rounds; what they write differs, so no outcome is compared.
            timings = compare([Side(name, lambda output, f=function, r=rest: run(f, r, source, output))
                               for name, (function, rest) in operations(shapes).items()],
                              arguments.repeat, arguments.warmup, scratch, quiet=True)
            every += list(timings.values())
            for name, (function, rest) in operations(shapes).items():
                seconds = timings[name].median
                output = fresh_output(scratch)
                peak = peak_rss_mib(CHILD_CODE, function, str(source), str(output), json.dumps(rest))
                output.unlink(missing_ok=True)
                cells.append(f"{seconds:7.3f} s ({1e6 * seconds / shapes:5.2f} ms) {peak:5.0f} MiB")
            print(f"{shapes:>8} {slide_mb:>9.1f} " + " ".join(f"{cell:>31}" for cell in cells))
    print(f"({load_line(every)})")

if __name__ == "__main__":
    main()
