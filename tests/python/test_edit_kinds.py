# test_edit_kinds - every kind of batch edit applied to a small deck, its effect read back with lxml and python-pptx.
"""One row per edit kind (all thirty of the edit schema): the edit, the count it adds, and a check that reads
the output slide with lxml or python-pptx and compares it with the input slide read the same way. Each check
looks at exact attribute values, element counts and texts, so that an edit writing the wrong attribute, the
wrong value or touching the wrong row or column fails here. A row for every kind is required."""
from __future__ import annotations

import json
import zipfile
from pathlib import Path

import pytest
from lxml import etree
from pptx import Presentation
from pptx.util import Emu

from helpers import apply_batch
from shape_package_checks import raw_entries, slide_schema_faults

A = "http://schemas.openxmlformats.org/drawingml/2006/main"
P = "http://schemas.openxmlformats.org/presentationml/2006/main"
NS = {"a": A, "p": P}
SLIDE = "ppt/slides/slide1.xml"
SCHEMA = Path(__file__).resolve().parents[2] / "python" / "velmora" / "edits.schema.json"
BLANK = 6


def make_deck(path: Path) -> Path:
    """Slide 1: a text box of two paragraphs ("Alpha", " beta" | "Gamma"), a group of two text boxes
    ("child A", "child B"), a 3x3 table ("r{row}c{col}") and a text box "Last". Slide 2: a text box "Second".

    Numbered as the edits number them: text shapes (every sp) 0 box, 1 child A, 2 child B, 3 Last;
    top-level shapes 0 box, 1 group, 2 table, 3 Last; runs 0 Alpha, 1 beta, 2 Gamma, 3 child A, 4 child B,
    then the nine cells, then Last."""
    prs = Presentation()
    shapes = prs.slides.add_slide(prs.slide_layouts[BLANK]).shapes
    frame = shapes.add_textbox(Emu(100), Emu(200), Emu(3000), Emu(4000)).text_frame
    frame.paragraphs[0].add_run().text = "Alpha"
    frame.paragraphs[0].add_run().text = " beta"
    frame.add_paragraph().add_run().text = "Gamma"
    group = shapes.add_group_shape()
    group.shapes.add_textbox(Emu(10), Emu(10), Emu(100), Emu(100)).text_frame.text = "child A"
    group.shapes.add_textbox(Emu(200), Emu(10), Emu(100), Emu(100)).text_frame.text = "child B"
    table = shapes.add_table(3, 3, Emu(0), Emu(5000), Emu(3000), Emu(900)).table
    for r in range(3):
        for c in range(3):
            table.cell(r, c).text = f"r{r}c{c}"
    shapes.add_textbox(Emu(7), Emu(8), Emu(9), Emu(10)).text_frame.text = "Last"
    prs.slides.add_slide(prs.slide_layouts[BLANK]).shapes.add_textbox(0, 0, 10, 10).text_frame.text = "Second"
    prs.save(path)
    return path


def slide_root(path: Path, part: str = SLIDE):
    with zipfile.ZipFile(path) as archive:
        return etree.fromstring(archive.read(part))


def text_shapes(root) -> list:
    return root.findall(".//p:sp", NS)


def runs(root) -> list:
    return root.findall(".//a:r", NS)


def run_text(run) -> str:
    return "".join(t.text or "" for t in run.findall("a:t", NS))


def paragraph_texts(shape) -> list[str]:
    return ["".join(t.text or "" for t in p.iter(f"{{{A}}}t")) for p in shape.findall("p:txBody/a:p", NS)]


def table(root):
    return root.find(".//a:tbl", NS)


def table_texts(root) -> list[list[str]]:
    return [["".join(t.text or "" for t in tc.iter(f"{{{A}}}t")) for tc in tr.findall("a:tc", NS)]
            for tr in table(root).findall("a:tr", NS)]


def grid_widths(root) -> list[str]:
    return [g.get("w") for g in table(root).findall("a:tblGrid/a:gridCol", NS)]


def run_properties(root, index: int) -> dict:
    rpr = runs(root)[index].find("a:rPr", NS)
    return {} if rpr is None else dict(rpr.attrib)


def without(mapping: dict, *keys: str) -> dict:
    return {k: v for k, v in mapping.items() if k not in keys}


def xfrm(shape) -> tuple:
    frame = shape.find("./*/a:xfrm", NS)
    off, ext = frame.find("a:off", NS), frame.find("a:ext", NS)
    return tuple(int(v) for v in (off.get("x"), off.get("y"), ext.get("cx"), ext.get("cy")))


def group(root):
    return root.find("p:cSld/p:spTree/p:grpSp", NS)


def shape_id(shape) -> int:
    return int(shape.find(".//p:cNvPr", NS).get("id"))


def same_except_run(before, after, index: int, *changed: str) -> None:
    """Run `index` changed only in the attributes `changed`; every other run kept its properties and text."""
    assert [run_text(r) for r in runs(after)] == [run_text(r) for r in runs(before)]
    for number in range(len(runs(before))):
        old, new = run_properties(before, number), run_properties(after, number)
        if number == index:
            assert without(new, *changed) == without(old, *changed)
        else:
            assert new == old, number


# ---------------------------------------------------------------- the checks, one per row

def check_reorder(before, after, output):
    assert [s.shapes[0].text_frame.text for s in Presentation(str(output)).slides] == ["Second", "Alpha beta\nGamma"]


def top_level_ids(root) -> list[int]:
    return [shape_id(s) for s in root.find("p:cSld/p:spTree", NS)
            if etree.QName(s).localname not in ("nvGrpSpPr", "grpSpPr")]


def check_delete_shape(before, after, output):
    assert len(top_level_ids(before)) == 4 and top_level_ids(after) == top_level_ids(before)[:3]
    assert paragraph_texts(text_shapes(after)[-1]) == ["child B"]


def check_delete_group_child(before, after, output):
    children = lambda root: [paragraph_texts(s) for s in group(root).findall("p:sp", NS)]
    assert children(before) == [["child A"], ["child B"]] and children(after) == [["child B"]]
    assert group(after).find("p:grpSpPr", NS) is not None and len(text_shapes(after)) == 3


def check_set_shape_text(before, after, output):
    assert paragraph_texts(text_shapes(after)[0]) == ["New", "text <&>"]
    assert [paragraph_texts(s) for s in text_shapes(after)[1:]] == [paragraph_texts(s) for s in text_shapes(before)[1:]]


def check_group_child_text(before, after, output):
    assert [paragraph_texts(s) for s in group(after).findall("p:sp", NS)] == [["child A"], ["X", "Y"]]


def check_group_child_paragraph_text(before, after, output):
    assert [paragraph_texts(s) for s in group(after).findall("p:sp", NS)] == [["P"], ["child B"]]


def check_group_child_run_text(before, after, output):
    assert [run_text(r) for r in group(after).findall(".//a:r", NS)] == ["R", "child B"]


def check_paragraph_text(before, after, output):
    assert paragraph_texts(text_shapes(after)[0]) == ["Alpha beta", "Para"]


def check_replace_run(before, after, output):
    assert [run_text(r) for r in runs(after)][:4] == ["Alpha", "Delta", "Gamma", "child A"]
    assert run_properties(after, 1) == run_properties(before, 1)


def run_attribute(attribute: str, value: str | None, index: int = 1):
    def check(before, after, output):
        assert run_properties(after, index).get(attribute) == value
        same_except_run(before, after, index, attribute)
    return check


def check_font_name(before, after, output):
    latin = runs(after)[1].findall("a:rPr/a:latin", NS)
    assert [l.get("typeface") for l in latin] == ["Georgia"]
    font = Presentation(str(output)).slides[0].shapes[0].text_frame.paragraphs[0].runs[1].font
    assert font.name == "Georgia" and font.bold is None and font.italic is None
    same_except_run(before, after, 1)


def check_run_formatting(before, after, output):
    rpr = runs(after)[2].find("a:rPr", NS)
    assert without(dict(rpr.attrib), "lang", "dirty") == {"b": "0", "i": "1", "u": "sng", "sz": "2400"}
    assert [etree.QName(c).localname for c in rpr] == ["solidFill", "latin"]
    assert rpr.find("a:solidFill/a:srgbClr", NS).get("val") == "FF0000"
    assert rpr.find("a:latin", NS).get("typeface") == "Arial"
    same_except_run(before, after, 2, "b", "i", "u", "sz")


def check_append_paragraph(before, after, output):
    assert paragraph_texts(text_shapes(after)[0]) == ["Alpha beta", "Gamma", "Appended"]


def check_append_run(before, after, output):
    paragraph = text_shapes(after)[0].find("p:txBody/a:p", NS)
    assert [run_text(r) for r in paragraph.findall("a:r", NS)] == ["Alpha", " beta", "Run"]


def check_line_break(before, after, output):
    paragraph = text_shapes(after)[0].find("p:txBody/a:p", NS)
    assert [etree.QName(c).localname for c in paragraph if etree.QName(c).localname != "pPr"][:3] == ["r", "br", "r"]
    assert Presentation(str(output)).slides[0].shapes[0].text_frame.paragraphs[0].text == "Alpha\v beta"


def check_paragraph_properties(before, after, output):
    paragraph = text_shapes(after)[0].findall("p:txBody/a:p", NS)[1]
    ppr = paragraph[0]
    assert etree.QName(ppr).localname == "pPr"
    assert dict(ppr.attrib) == {"algn": "ctr", "lvl": "2"}
    assert [etree.QName(c).localname for c in ppr] == ["lnSpc", "spcBef", "spcAft"]
    assert ppr.find("a:lnSpc/a:spcPct", NS).get("val") == "150000"
    assert ppr.find("a:spcBef/a:spcPts", NS).get("val") == "1200"
    assert ppr.find("a:spcAft/a:spcPts", NS).get("val") == "600"
    first = text_shapes(after)[0].find("p:txBody/a:p", NS)
    assert first.find("a:pPr", NS) is None or dict(first.find("a:pPr", NS).attrib) == {}


def check_paragraph_font(before, after, output):
    paragraph = text_shapes(after)[0].find("p:txBody/a:p", NS)
    defrpr = paragraph.find("a:pPr/a:defRPr", NS)
    assert dict(defrpr.attrib) == {"b": "1", "i": "0", "u": "sng", "sz": "2000", "lang": "de-DE"}
    assert [etree.QName(c).localname for c in defrpr] == ["solidFill", "latin"]
    assert defrpr.find("a:solidFill/a:srgbClr", NS).get("val") == "00FF00"
    assert defrpr.find("a:latin", NS).get("typeface") == "Georgia"
    assert text_shapes(after)[0].findall("p:txBody/a:p", NS)[1].find("a:pPr/a:defRPr", NS) is None


def check_shape_geometry(before, after, output):
    assert xfrm(text_shapes(after)[3]) == (-5, 6, 7, 8)
    assert [xfrm(s) for s in text_shapes(after)[:3]] == [xfrm(s) for s in text_shapes(before)[:3]]


def check_group_child_geometry(before, after, output):
    children = group(after).findall("p:sp", NS)
    assert xfrm(children[1]) == (1, 2, 3, 4)
    assert xfrm(children[0]) == xfrm(group(before).findall("p:sp", NS)[0])
    assert group(after).find("p:grpSpPr/a:xfrm/a:chExt", NS).attrib == group(before).find(
        "p:grpSpPr/a:xfrm/a:chExt", NS).attrib


def check_text_frame(before, after, output):
    body = text_shapes(after)[0].find("p:txBody/a:bodyPr", NS)
    old = dict(text_shapes(before)[0].find("p:txBody/a:bodyPr", NS).attrib)
    assert dict(body.attrib) == {**old, "lIns": "1000", "tIns": "2000", "wrap": "none", "anchor": "ctr"}
    assert [etree.QName(c).localname for c in body] == ["normAutofit"]


def check_cell_text(before, after, output):
    expected = table_texts(before)
    expected[1][2] = "Cell"
    assert table_texts(after) == expected


def check_merge(before, after, output):
    cells = [[dict(tc.attrib) for tc in tr.findall("a:tc", NS)] for tr in table(after).findall("a:tr", NS)]
    assert cells[0][:3] == [{"rowSpan": "2", "gridSpan": "2"}, {"rowSpan": "2", "hMerge": "1"}, {}]
    assert cells[1][:3] == [{"gridSpan": "2", "vMerge": "1"}, {"hMerge": "1", "vMerge": "1"}, {}]
    texts = table_texts(after)
    anchor = table(after).find("a:tr/a:tc/a:txBody", NS)
    assert [("".join(t.text or "" for t in p.iter(f"{{{A}}}t"))) for p in anchor.findall("a:p", NS)] == ["A", "B"]
    assert texts[0][1] == texts[1][0] == texts[1][1] == ""
    assert texts[2] == table_texts(before)[2] and texts[0][2] == "r0c2"


def check_style_flags(before, after, output):
    old = dict(table(before).find("a:tblPr", NS).attrib)
    assert old["firstRow"] == "1" and old["bandRow"] == "1"
    assert dict(table(after).find("a:tblPr", NS).attrib) == {**without(old, "firstRow"), "bandCol": "1"}


def check_insert_row(before, after, output):
    rows = table(after).findall("a:tr", NS)
    texts = table_texts(after)
    assert len(rows) == 4 and texts[0] == table_texts(before)[0] and texts[2:] == table_texts(before)[1:]
    assert texts[1] == ["", "", ""] and rows[1].get("h") == table(before).findall("a:tr", NS)[0].get("h")
    assert grid_widths(after) == grid_widths(before)


def check_delete_row(before, after, output):
    old = table_texts(before)
    assert table_texts(after) == [old[0], old[2]]
    assert grid_widths(after) == grid_widths(before)


def check_insert_column(before, after, output):
    widths = grid_widths(before)
    assert grid_widths(after) == [widths[0], widths[0], *widths[1:]]  # the new column copies its left neighbour
    assert table_texts(after) == [[row[0], "", *row[1:]] for row in table_texts(before)]


def check_delete_column(before, after, output):
    assert len(grid_widths(after)) == 2
    assert table_texts(after) == [[row[0], row[2]] for row in table_texts(before)]
    assert len(table(after).findall("a:tr", NS)) == 3


def group_child_ids(root) -> tuple[int, int]:
    return shape_id(group(root)), shape_id(group(root).findall("p:sp", NS)[0])


def fmt(**members):
    base = {"set_bold": False, "set_italic": False, "set_underline": False, "set_size": False, "set_name": False,
            "bold": None, "italic": None, "underline": None, "size": None, "name": None}
    return {**base, **members}


def paragraph_font():
    return {**fmt(set_bold=True, bold=True, set_italic=True, italic=False, set_underline=True, underline=True,
                  set_size=True, size=127 * 2000, set_name=True, name="Georgia"),
            "set_color": True, "color": "00FF00", "set_language": True, "language_id": "de-DE"}


# (edit, count it adds, check); {group} and {child} are filled in with the ids of the group and its first child.
CASES = {
    "reorder_slides": ({"slide_indices": [1, 0]}, 1, check_reorder),
    "delete_shape": ({"shape_index": 3}, 1, check_delete_shape),
    "delete_group_shape_child": ({"group_shape_id": "{group}", "child_shape_id": "{child}"}, 1,
                                 check_delete_group_child),
    "set_shape_text": ({"shape_index": 0, "replacement": "New\ntext <&>"}, None, check_set_shape_text),
    "set_group_shape_child_text": ({"group_index": 0, "child_index": 1, "replacement": "X\nY"}, None,
                                   check_group_child_text),
    "set_group_shape_child_paragraph_text": ({"group_index": 0, "child_index": 0, "paragraph_index": 0,
                                              "replacement": "P"}, 1, check_group_child_paragraph_text),
    "set_group_shape_child_run_text": ({"group_index": 0, "child_index": 0, "paragraph_index": 0, "run_index": 0,
                                        "replacement": "R"}, 1, check_group_child_run_text),
    "set_paragraph_text": ({"shape_index": 0, "paragraph_index": 1, "replacement": "Para"}, 1, check_paragraph_text),
    "replace_text_run": ({"run_index": 1, "replacement": "Delta"}, 1, check_replace_run),
    "set_text_run_bold": ({"run_index": 1, "bold": True}, 1, run_attribute("b", "1")),
    "set_text_run_italic": ({"run_index": 1, "italic": True}, 1, run_attribute("i", "1")),
    "set_text_run_underline": ({"run_index": 1, "underline": True}, 1, run_attribute("u", "sng")),
    "set_text_run_font_size": ({"run_index": 1, "size": 127 * 1800}, 1, run_attribute("sz", "1800")),
    "set_text_run_font_name": ({"run_index": 1, "name": "Georgia"}, 1, check_font_name),
    "set_text_run_formatting": ({"run_index": 2, **fmt(set_bold=True, bold=False, set_italic=True, italic=True,
                                                       set_underline=True, underline=True, set_size=True,
                                                       size=127 * 2400, set_name=True, name="Arial"),
                                 "set_color": True, "color": "FF0000"}, 6, check_run_formatting),
    "append_paragraph_text": ({"shape_index": 0, "text": "Appended"}, 1, check_append_paragraph),
    "append_text_run": ({"shape_index": 0, "paragraph_index": 0, "text": "Run"}, 1, check_append_run),
    "insert_paragraph_line_break": ({"shape_index": 0, "paragraph_index": 0, "run_slot": 1}, 1, check_line_break),
    "set_paragraph_properties": ({"shape_index": 0, "paragraph_index": 1, "set_alignment": True, "alignment": "ctr",
                                  "set_level": True, "level": 2,
                                  "spacing": {"line_spacing": {"kind": "multiple", "value": 1.5},
                                              "space_before": {"kind": "emu", "value": 152400},
                                              "space_after": {"kind": "emu", "value": 127 * 600}}},
                                 5, check_paragraph_properties),
    "set_paragraph_font_properties": ({"shape_index": 0, "paragraph_index": 0, **paragraph_font()}, 7,
                                      check_paragraph_font),
    "set_shape_geometry": ({"shape_index": 3, "x_emu": -5, "y_emu": 6, "cx_emu": 7, "cy_emu": 8}, 1,
                           check_shape_geometry),
    "set_group_shape_child_geometry": ({"group_index": 0, "child_index": 1, "x_emu": 1, "y_emu": 2, "cx_emu": 3,
                                        "cy_emu": 4}, 1, check_group_child_geometry),
    "set_text_frame_properties": ({"shape_index": 0, "properties": {
        "margins": {"tIns": 2000, "lIns": 1000}, "set_word_wrap": True, "word_wrap": "none",
        "set_vertical_anchor": True, "vertical_anchor": "ctr", "set_auto_size": True, "auto_size": "normAutofit"}},
        5, check_text_frame),
    "replace_table_cell_text": ({"table_index": 0, "row_index": 1, "col_index": 2, "replacement": "Cell"}, 1,
                                check_cell_text),
    "set_table_cell_merge": ({"table_index": 0, "row_min": 0, "row_max": 1, "col_min": 0, "col_max": 1,
                              "kind": "merge", "paragraphs": ["A", "B"]}, None, check_merge),
    "set_table_style_flags": ({"table_index": 0, "flags": {"bandCol": True, "firstRow": False}}, 1,
                              check_style_flags),
    "insert_table_row": ({"table_index": 0, "row_index": 1}, 1, check_insert_row),
    "delete_table_row": ({"table_index": 0, "row_index": 1}, 1, check_delete_row),
    "insert_table_column": ({"table_index": 0, "col_index": 1}, 4, check_insert_column),
    "delete_table_column": ({"table_index": 0, "col_index": 1}, 4, check_delete_column),
}
# Values read in both directions: a check of one value cannot pass an edit that writes the other.
MORE_CASES = {
    "set_text_run_bold false": ("set_text_run_bold", {"run_index": 0, "bold": False}, 1, run_attribute("b", "0", 0)),
    "set_text_run_italic false": ("set_text_run_italic", {"run_index": 0, "italic": False}, 1,
                                  run_attribute("i", "0", 0)),
    "set_text_run_underline false": ("set_text_run_underline", {"run_index": 0, "underline": False}, 1,
                                     run_attribute("u", "none", 0)),
    "set_text_run_font_size 200": ("set_text_run_font_size", {"run_index": 0, "size": 127 * 200 + 126}, 1,
                                   run_attribute("sz", "200", 0)),
}
ROWS = [pytest.param(kind, edit, count, check, id=kind) for kind, (edit, count, check) in CASES.items()]
ROWS += [pytest.param(*row, id=name) for name, row in MORE_CASES.items()]


@pytest.fixture(scope="module")
def deck(tmp_path_factory) -> Path:
    return make_deck(tmp_path_factory.mktemp("kinds") / "deck.pptx")


def test_every_kind_has_a_row():
    kinds = json.loads(SCHEMA.read_text())["$defs"]["edit"]["properties"]["type"]["enum"]
    assert len(kinds) == 30 and set(CASES) == set(kinds)


@pytest.mark.parametrize(("kind", "edit", "count", "check"), ROWS)
def test_edit_kind_read_back(deck, tmp_path, kind, edit, count, check):
    before = slide_root(deck)
    ids = dict(zip(("group", "child"), group_child_ids(before)))
    members = {k: (ids[v[1:-1]] if isinstance(v, str) and v[1:-1] in ids else v) for k, v in edit.items()}
    operation = {"type": kind, **({} if kind == "reorder_slides" else {"slide_index": 0}), **members}
    output = tmp_path / "out.pptx"
    result = json.loads(apply_batch(deck, output, [operation]))
    assert result["edits"] == 1
    if count is not None:
        assert result["replacements"] == count
    else:
        assert result["replacements"] >= 1
    after = slide_root(output)
    check(before, after, output)
    # Nothing else of the package changed: every other entry is copied as stored, header included. The
    # changed part keeps its method and is written anew: dated 1980-01-01, a regular file 0644, not encrypted.
    # The edited slide has no schema fault its input had not.
    changed = "ppt/presentation.xml" if kind == "reorder_slides" else SLIDE
    before_entries, after_entries = raw_entries(deck), raw_entries(output)
    assert [f[0] for f, _ in after_entries] == [f[0] for f, _ in before_entries]
    assert [e for e in after_entries if e[0][0] != changed] == [e for e in before_entries if e[0][0] != changed]
    with zipfile.ZipFile(deck) as old, zipfile.ZipFile(output) as new:
        old_info, new_info = old.getinfo(changed), new.getinfo(changed)
        assert new_info.compress_type == old_info.compress_type
        assert new_info.date_time == (1980, 1, 1, 0, 0, 0)
        assert new_info.external_attr >> 16 == 0o100644 and not new_info.flag_bits & 0x1
        assert old.read(changed) != new.read(changed)
        new_faults = slide_schema_faults(new.read(SLIDE)) - slide_schema_faults(old.read(SLIDE))
    assert not new_faults, sorted(new_faults)
