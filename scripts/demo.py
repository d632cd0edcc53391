"""demo.py - the main job on a deck: read it, edit it step by step, check the result.

Each step writes a new package into the output folder (the input is never
changed) and the next step works on that output, so the folder ends up holding
the deck after every step.
"""
import json
import sys
from pathlib import Path

import velmora_native
from velmora.check import check_package


def call(function, *args):
    return json.loads(getattr(velmora_native, function)(*args))


def show(step, path, detail):
    print(f"{step:<22} {Path(path).name:<22} {detail}")


def main(deck, out_dir):
    out = Path(out_dir)
    out.mkdir(parents=True, exist_ok=True)
    summary = call("summarize_presentation_json", deck)
    print(f"{deck}: {summary['slide_count']} slides")
    for index, slide in enumerate(summary["slides"]):
        title = next((shape["text"] for shape in slide["shapes"] if shape["text"]), "")
        print(f"  {index}  {slide['part']:<24} {len(slide['shapes'])} shapes  {title[:50]!r}")
    print()

    step = out / "1-replaced.pptx"
    result = call("replace_slide_text_json", deck, str(step), "AutoGen", "Velmora")
    show("text replaced", step, f"{result['replacements']} replacements of 'AutoGen'")

    previous, step = step, out / "2-text-box.pptx"
    call("add_slide_text_box_with_text_json", str(previous), str(step), 0,
         457200, 5943600, 8229600, 457200, "Edited by velmora\vwithout touching anything else")
    previous, step = step, out / "3-shape.pptx"
    result = call("add_slide_auto_shape_with_text_json", str(previous), str(step), 2,
                  "roundRect", 6400800, 457200, 2286000, 685800, "New!")
    show("shapes added", step, f"a text box on slide 0, a rounded rectangle on slide 2 (shape id {result['shape_id']})")

    edits = [
        {"type": "set_text_run_bold", "slide_index": 0, "run_index": 0, "value": True},
        {"type": "replace_table_cell_text", "slide_index": 2, "table_index": 0,
         "row_index": 0, "col_index": 0, "replacement": "First column"},
        {"type": "append_paragraph_text", "slide_index": 1, "shape_index": 1,
         "text": "A paragraph added by an edit batch."},
        {"type": "set_shape_geometry", "slide_index": 2, "shape_index": 0,
         "x_emu": 457200, "y_emu": 274638, "cx_emu": 5486400, "cy_emu": 1143000},
    ]
    previous, step = step, out / "4-batch.pptx"
    result = call("apply_edit_batch_json", str(previous), str(step), json.dumps(edits))
    show("edit batch", step, f"{result['edits']} edits in one pass")

    previous, step = step, out / "5-duplicated.pptx"
    result = call("duplicate_slide_json", str(previous), str(step), "ppt/slides/slide3.xml")
    show("slide duplicated", step, f"slide3 copied as {result['slide_part']}")

    previous, step = step, out / "6-deleted.pptx"
    call("delete_slide_json", str(previous), str(step), "ppt/slides/slide6.xml")
    final = call("summarize_presentation_json", str(step))
    show("slide deleted", step, f"slide6 removed, {final['slide_count']} slides left")

    report = check_package(str(step))
    show("check", step, "clean" if report["ok"] else f"{len(report['findings'])} findings")
    for finding in report["findings"]:
        print(f"  {finding['kind']}: {finding['part']}: {finding['detail']}")
    return 0 if report["ok"] else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else "build/demo"))
