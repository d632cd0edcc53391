# test_edit_batch - edit batches end to end: slide groups, deletion order, relationship clean-up, animations of
# deleted shapes, atomic output, and folded run formatting.
from __future__ import annotations

import io
import json
import re
import zipfile
from pathlib import Path

import pytest
from PIL import Image
from pptx import Presentation
from pptx.util import Emu

from helpers import apply_batch, listing, sha256_file
from shape_package_checks import part_text, raw_entries, schema_errors, slide_of, summary_text

BLANK = 6
RELS = "ppt/slides/_rels/slide{}.xml.rels"


def png(color: str) -> io.BytesIO:
    data = io.BytesIO()
    Image.new("RGB", (4, 4), color).save(data, "PNG")
    data.seek(0)
    return data


def make_deck(path: Path, slides: int = 2, boxes: int = 5) -> Path:
    """Every slide holds `boxes` text boxes "S{slide}B{box}"; slide 1 (index 0) also three pictures, the
    last two of one image under one relationship."""
    prs = Presentation()
    for number in range(slides):
        slide = prs.slides.add_slide(prs.slide_layouts[BLANK])
        for box in range(boxes):
            shape = slide.shapes.add_textbox(Emu(100 * box), Emu(100), Emu(90), Emu(90))
            shape.text_frame.text = f"S{number}B{box}"
        if number == 0:
            slide.shapes.add_picture(png("red"), 0, 0)
            slide.shapes.add_picture(png("blue"), 0, 0)
            slide.shapes.add_picture(png("blue"), 10, 10)
    prs.save(path)
    return path


def run_batch(source: Path, output: Path, edits) -> dict:
    return json.loads(apply_batch(source, output, edits))


def texts(path: Path, slide_index: int) -> list[str]:
    return [shape.text_frame.text for shape in slide_of(path, slide_index).shapes if shape.has_text_frame]


def rel_ids(path: Path, part: str) -> set[str]:
    return set(re.findall(r'Id="(rId\d+)"', part_text(path, part)))


@pytest.fixture
def deck(tmp_path: Path) -> Path:
    return make_deck(tmp_path / "in.pptx")


def test_empty_batch_is_a_raw_copy(deck, tmp_path):
    output = tmp_path / "out" / "copy.pptx"
    result = apply_batch(deck, output, [])
    entries = raw_entries(deck)
    assert raw_entries(output) == entries
    assert result == summary_text(path=str(output), edits=0, replacements=0, part_count=len(entries), has_vba=False)


@pytest.mark.parametrize(
    ("edits", "message"),
    [
        ([{"type": "reorder_slides", "slide_indices": [1, 0]}, {"type": "reorder_slides", "slide_indices": [0, 1]}],
         "invalid input: edit batch contains more than one slide reorder"),
        ([{"type": "delete_shape", "slide_index": 2, "shape_index": 0}], "invalid input: slide index 2 was not found"),
        ([{"type": "delete_shape", "slide_index": 1, "shape_index": 2}] * 2,
         "invalid input: shape index 2 is deleted more than once"),
        ([{"type": "delete_group_shape_child", "slide_index": 0, "group_shape_id": 4, "child_shape_id": 5}],
         "invalid input: group shape id 4 was not found"),
        ([{"type": "set_shape_geometry", "slide_index": 0, "shape_index": 0, "x_emu": 0, "y_emu": 0,
           "cx_emu": -1, "cy_emu": 1}],
         "invalid input: cx_emu -1 is not accepted: an extent must be 0..27273042316900 EMU"),
    ],
)
def test_failing_batches_write_nothing(deck, tmp_path, edits, message):
    before = listing(tmp_path)
    with pytest.raises(RuntimeError) as caught:
        run_batch(deck, tmp_path / "out.pptx", edits)
    assert str(caught.value) == message
    assert listing(tmp_path) == before


def test_deletions_follow_every_other_edit_of_the_slide(deck, tmp_path):
    output = tmp_path / "out.pptx"
    edits = [
        {"type": "delete_shape", "slide_index": 1, "shape_index": 1},
        {"type": "delete_shape", "slide_index": 1, "shape_index": 3},
        {"type": "set_shape_text", "slide_index": 1, "shape_index": 2, "replacement": "new"},
    ]
    result = run_batch(deck, output, edits)
    # The text edit saw all five boxes: its shape 2 is the third box, which both deletions spare.
    assert texts(output, 1) == ["S1B0", "new", "S1B4"]
    assert result["edits"] == 3 and result["replacements"] == 3
    assert texts(output, 0) == texts(deck, 0)


def test_a_picture_takes_its_relationship_along_unless_another_uses_it(deck, tmp_path):
    rels = RELS.format(1)
    red, blue = (p._element.blipFill.blip.rEmbed for p in list(slide_of(deck, 0).shapes)[5:7])
    # Pictures are shapes 5 (red), 6 and 7 (blue, one relationship).
    alone = run_batch(deck, tmp_path / "red.pptx", [{"type": "delete_shape", "slide_index": 0, "shape_index": 5}])
    assert alone["replacements"] == 2
    assert rel_ids(tmp_path / "red.pptx", rels) == rel_ids(deck, rels) - {red}
    shared = run_batch(deck, tmp_path / "blue.pptx", [{"type": "delete_shape", "slide_index": 0, "shape_index": 6}])
    assert shared["replacements"] == 1
    assert rel_ids(tmp_path / "blue.pptx", rels) == rel_ids(deck, rels)
    both = run_batch(deck, tmp_path / "both.pptx", [{"type": "delete_shape", "slide_index": 0, "shape_index": i}
                                                    for i in (7, 6)])
    assert both["replacements"] == 3 and blue not in rel_ids(tmp_path / "both.pptx", rels)
    # The media parts stay; every result opens.
    for name in ("red", "blue", "both"):
        with zipfile.ZipFile(tmp_path / f"{name}.pptx") as archive:
            assert len([n for n in archive.namelist() if n.startswith("ppt/media/")]) == 2
        assert len(slide_of(tmp_path / f"{name}.pptx", 0).shapes) == 8 - (2 if name == "both" else 1)


def test_slide_groups_in_part_name_order(tmp_path):
    deck = make_deck(tmp_path / "ten.pptx", slides=10, boxes=1)
    output = tmp_path / "out.pptx"
    run_batch(deck, output, [
        {"type": "set_shape_text", "slide_index": 1, "shape_index": 0, "replacement": "two"},
        {"type": "set_shape_text", "slide_index": 9, "shape_index": 0, "replacement": "ten"},
        {"type": "reorder_slides", "slide_indices": [9, 1, 2, 3, 4, 5, 6, 7, 8, 0]},
    ])
    assert [texts(output, i)[0] for i in range(10)] == ["ten", "two"] + [f"S{i}B0" for i in range(2, 9)] + ["S0B0"]
    # Of two failing slides, slide10 is edited first.
    with pytest.raises(RuntimeError, match="shape index 90 was not found"):
        run_batch(deck, output, [{"type": "delete_shape", "slide_index": 1, "shape_index": 10},
                                 {"type": "delete_shape", "slide_index": 9, "shape_index": 90}])


def test_large_slides_edited_together_match_edits_one_slide_at_a_time(tmp_path):
    # Slides of some 45 KB each: a batch over several deflates them on a second thread while it edits the
    # next ones. The package is the one that batches of one slide each, run in turn, write.
    deck = make_deck(tmp_path / "large.pptx", slides=5, boxes=120)
    edits = [{"type": "set_shape_text", "slide_index": slide, "shape_index": shape, "replacement": f"new {slide}"}
             for slide, shape in ((0, 3), (2, 119), (3, 0), (4, 60))]
    together = tmp_path / "together.pptx"
    run_batch(deck, together, edits)
    step = deck
    for number, edit in enumerate(edits):
        run_batch(step, tmp_path / f"step{number}.pptx", [edit])
        step = tmp_path / f"step{number}.pptx"
    assert raw_entries(together) == raw_entries(step)
    with zipfile.ZipFile(together) as archive:
        assert archive.testzip() is None
        assert archive.getinfo("ppt/slides/slide1.xml").file_size > 40_000
    for edit in edits:
        expected = [f"S{edit['slide_index']}B{box}" for box in range(120)]
        expected[edit["shape_index"]] = edit["replacement"]
        assert texts(together, edit["slide_index"]) == expected
    assert texts(together, 1) == [f"S1B{box}" for box in range(120)]


def test_a_failure_after_large_slides_leaves_no_output(tmp_path):
    deck = make_deck(tmp_path / "large.pptx", slides=4, boxes=120)
    output = tmp_path / "out.pptx"
    digest = sha256_file(deck)
    before = listing(tmp_path)
    edits = [{"type": "set_shape_text", "slide_index": slide, "shape_index": 1, "replacement": "x"} for slide in range(3)]
    edits.append({"type": "delete_shape", "slide_index": 3, "shape_index": 500})
    with pytest.raises(RuntimeError, match="shape index 500 was not found"):
        run_batch(deck, output, edits)
    assert listing(tmp_path) == before and sha256_file(deck) == digest


def test_a_late_failure_leaves_no_output_and_the_input_untouched(deck, tmp_path):
    output = tmp_path / "out.pptx"
    digest = sha256_file(deck)
    edits = [{"type": "set_text_run_bold", "slide_index": 0, "run_index": i % 5, "bold": True} for i in range(499)]
    edits.append({"type": "delete_shape", "slide_index": 0, "shape_index": 99})
    before = listing(tmp_path)
    with pytest.raises(RuntimeError, match="shape index 99 was not found"):
        run_batch(deck, output, edits)
    assert listing(tmp_path) == before and sha256_file(deck) == digest


def test_run_formatting_is_folded_into_one_pass(tmp_path):
    prs = Presentation()
    frame = prs.slides.add_slide(prs.slide_layouts[BLANK]).shapes.add_textbox(0, 0, 100, 100).text_frame
    runs = 2000
    for i in range(runs):
        frame.paragraphs[0].add_run().text = f"r{i}"
    deck = tmp_path / "runs.pptx"
    prs.save(deck)
    edits = []
    for i in range(runs):
        edits.append({"type": "set_text_run_formatting", "slide_index": 0, "run_index": i, "set_bold": True,
                      "set_italic": False, "set_underline": False, "set_size": False, "set_name": False,
                      "bold": i % 2 == 0, "italic": None, "underline": None, "size": None, "name": None})
    for member in ("italic", "underline", "size", "name"):  # each run once more, one member each
        for i in range(runs):
            edit = {"type": "set_text_run_formatting", "slide_index": 0, "run_index": i, "set_bold": False,
                    "set_italic": False, "set_underline": False, "set_size": False, "set_name": False,
                    "bold": None, "italic": None, "underline": None, "size": None, "name": None}
            edit[f"set_{member}"] = True
            edit[member] = {"italic": True, "underline": True, "size": 127 * 1800, "name": "Arial"}[member]
            edits.append(edit)
    output = tmp_path / "out.pptx"
    result = run_batch(deck, output, edits)
    assert result["edits"] == 5 * runs and result["replacements"] == 5 * runs
    fonts = [run.font for run in slide_of(output, 0).shapes[0].text_frame.paragraphs[0].runs]
    assert [f.bold for f in fonts] == [i % 2 == 0 for i in range(runs)]
    assert all(f.italic and f.underline and f.size.pt == 18 and f.name == "Arial" for f in fonts)


def test_group_children_by_batch_group_index(tmp_path):
    prs = Presentation()
    shapes = prs.slides.add_slide(prs.slide_layouts[BLANK]).shapes
    outer = shapes.add_group_shape()
    outer.shapes.add_textbox(0, 0, 10, 10).text_frame.text = "a"
    inner = outer.shapes.add_group_shape()
    inner.shapes.add_textbox(20, 20, 10, 10).text_frame.text = "b"
    outer.shapes.add_textbox(40, 40, 10, 10).text_frame.text = "c"
    deck = tmp_path / "groups.pptx"
    prs.save(deck)
    ids = {shape.text_frame.text: shape.shape_id for shape in list(outer.shapes) + list(inner.shapes)
           if shape.has_text_frame}
    output = tmp_path / "out.pptx"
    result = run_batch(deck, output, [
        {"type": "set_group_shape_child_text", "slide_index": 0, "group_index": 0, "child_index": 1,
         "replacement": "C"},  # text children are text shapes only: child 1 is "c"
        {"type": "set_group_shape_child_run_text", "slide_index": 0, "group_index": 1, "child_index": 0,
         "paragraph_index": 0, "run_index": 0, "replacement": "B"},
        {"type": "set_group_shape_child_geometry", "slide_index": 0, "group_index": 0, "child_index": 2,
         "x_emu": 5, "y_emu": 6, "cx_emu": 7, "cy_emu": 8},
        {"type": "delete_group_shape_child", "slide_index": 0, "group_shape_id": outer.shape_id,
         "child_shape_id": ids["a"]},
    ])
    assert result["replacements"] == 4
    group = slide_of(output, 0).shapes[0]
    children = list(group.shapes)
    assert [c.text_frame.text for c in children if c.has_text_frame] == ["C"]
    assert children[0].shapes[0].text_frame.text == "B"
    assert ids["a"] not in [c.shape_id for c in children]
    assert (children[1].left, children[1].top, children[1].width, children[1].height) == (5, 6, 7, 8)
    assert schema_errors(output, "ppt/slides/slide1.xml") == ""


def test_a_group_child_deleted_twice_fails_the_batch(tmp_path):
    prs = Presentation()
    group = prs.slides.add_slide(prs.slide_layouts[BLANK]).shapes.add_group_shape()
    child = group.shapes.add_textbox(0, 0, 10, 10)
    group.shapes.add_textbox(20, 20, 10, 10)
    deck = tmp_path / "group.pptx"
    prs.save(deck)
    delete = {"type": "delete_group_shape_child", "slide_index": 0, "group_shape_id": group.shape_id,
              "child_shape_id": child.shape_id}
    before = listing(tmp_path)
    with pytest.raises(RuntimeError) as caught:
        run_batch(deck, tmp_path / "out.pptx", [delete, {"type": "set_shape_text", "slide_index": 0,
                                                         "shape_index": 0, "replacement": "x"}, delete])
    assert str(caught.value).startswith("invalid input: ") and "deleted more than once" in str(caught.value)
    assert listing(tmp_path) == before
    # Once is fine: the other child stays.
    run_batch(deck, tmp_path / "once.pptx", [delete])
    left = list(slide_of(tmp_path / "once.pptx", 0).shapes[0].shapes)
    assert [s.shape_id for s in left] == [s.shape_id for s in group.shapes if s.shape_id != child.shape_id]


def effect(node: int, spid: int) -> str:
    target = f'<p:tgtEl><p:spTgt spid="{spid}"/></p:tgtEl>'
    return (
        f'<p:par><p:cTn id="{node}" fill="hold"><p:stCondLst><p:cond delay="indefinite"/></p:stCondLst><p:childTnLst>'
        f'<p:par><p:cTn id="{node + 1}" fill="hold"><p:stCondLst><p:cond delay="0"/></p:stCondLst><p:childTnLst>'
        f'<p:par><p:cTn id="{node + 2}" presetID="10" presetClass="entr" presetSubtype="0" fill="hold" grpId="0" '
        f'nodeType="clickEffect"><p:stCondLst><p:cond delay="0"/></p:stCondLst><p:childTnLst>'
        f'<p:set><p:cBhvr><p:cTn id="{node + 3}" dur="1" fill="hold"><p:stCondLst><p:cond delay="0"/></p:stCondLst>'
        f'</p:cTn>{target}<p:attrNameLst><p:attrName>style.visibility</p:attrName></p:attrNameLst></p:cBhvr>'
        f'<p:to><p:strVal val="visible"/></p:to></p:set>'
        f'<p:animEffect transition="in" filter="fade"><p:cBhvr><p:cTn id="{node + 4}" dur="500"/>{target}'
        f'</p:cBhvr></p:animEffect></p:childTnLst></p:cTn></p:par></p:childTnLst></p:cTn></p:par>'
        f'</p:childTnLst></p:cTn></p:par>'
    )


def animate(path: Path, spids: list[int], glue: tuple[int, int]) -> None:
    """Adds a click entrance effect and a build entry for each shape id to slide 1, and glues the slide's
    connector from and to the two given shapes. python-pptx writes no animations, so they are added as text."""
    effects = "".join(effect(10 * (i + 1), spid) for i, spid in enumerate(spids))
    builds = "".join(f'<p:bldP spid="{spid}" grpId="0"/>' for spid in spids)
    timing = (
        '<p:timing><p:tnLst><p:par><p:cTn id="1" dur="indefinite" restart="never" nodeType="tmRoot">'
        '<p:childTnLst><p:seq concurrent="1" nextAc="seek"><p:cTn id="2" dur="indefinite" nodeType="mainSeq">'
        f'<p:childTnLst>{effects}</p:childTnLst></p:cTn>'
        '<p:prevCondLst><p:cond evt="onPrev" delay="0"><p:tgtEl><p:sldTgt/></p:tgtEl></p:cond></p:prevCondLst>'
        '<p:nextCondLst><p:cond evt="onNext" delay="0"><p:tgtEl><p:sldTgt/></p:tgtEl></p:cond></p:nextCondLst>'
        f'</p:seq></p:childTnLst></p:cTn></p:par></p:tnLst><p:bldLst>{builds}</p:bldLst></p:timing>'
    )
    glued = f'<p:cNvCxnSpPr><a:stCxn id="{glue[0]}" idx="0"/><a:endCxn id="{glue[1]}" idx="2"/></p:cNvCxnSpPr>'
    with zipfile.ZipFile(path) as archive:
        entries = [(info, archive.read(info)) for info in archive.infolist()]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for info, data in entries:
            if info.filename == "ppt/slides/slide1.xml":
                text = data.decode()
                anchor = "</p:clrMapOvr>" if "</p:clrMapOvr>" in text else "</p:cSld>"
                text = text.replace(anchor, anchor + timing, 1).replace("<p:cNvCxnSpPr/>", glued)
                data = text.encode()
            archive.writestr(info, data)


def test_a_deleted_shape_leaves_no_animation_or_glue_behind(tmp_path):
    prs = Presentation()
    shapes = prs.slides.add_slide(prs.slide_layouts[BLANK]).shapes
    first = shapes.add_textbox(0, 0, 10, 10)
    second = shapes.add_textbox(20, 0, 10, 10)
    shapes.add_connector(1, 0, 0, 20, 0)
    deck = tmp_path / "animated.pptx"
    prs.save(deck)
    animate(deck, [first.shape_id, second.shape_id], glue=(first.shape_id, second.shape_id))
    slide = "ppt/slides/slide1.xml"
    input_faults = schema_errors(deck, slide)

    output = tmp_path / "out.pptx"
    run_batch(deck, output, [{"type": "delete_shape", "slide_index": 0, "shape_index": 0}])
    text = part_text(output, slide)
    # No shape reference (time node ids are a numbering of their own) names the deleted shape.
    assert not re.search(rf'(spid|cNvPr id|Cxn id)="{first.shape_id}"', text)
    assert text.count(f'spid="{second.shape_id}"') == 3  # two behaviours and the build
    assert f'<a:endCxn id="{second.shape_id}"' in text
    assert schema_errors(output, slide) == input_faults

    both = tmp_path / "both.pptx"
    run_batch(deck, both, [{"type": "delete_shape", "slide_index": 0, "shape_index": i} for i in (0, 1)])
    text = part_text(both, slide)
    assert "timing" not in text and "Cxn " not in text
    assert schema_errors(both, slide) == input_faults
    assert len(slide_of(both, 0).shapes) == 1


# ---------------------------------------------------------------- the fuzz seeds of the batch

SEEDS = Path(__file__).resolve().parents[2] / "fuzz" / "corpus" / "edits"
FUZZ_TARGET = SEEDS.parents[1] / "edits_batch_fuzz.cpp"


def fuzz_slide() -> str:
    """The fixed slide of the batch fuzz target, which its .json seeds are applied to: the raw string
    pieces of its `kSlide`, joined."""
    source = FUZZ_TARGET.read_text()
    body = source[source.index("kSlide ="):]
    return "".join(re.findall(r'R"\((.*?)\)"', body[:body.index(";\n")], re.S))


def seed_deck(folder: Path, slide: bytes) -> Path:
    """A deck of two slides whose first slide part holds `slide`."""
    path = make_deck(folder / "plain.pptx", slides=2, boxes=1)
    deck = folder / "seed.pptx"
    with zipfile.ZipFile(path) as source, zipfile.ZipFile(deck, "w", zipfile.ZIP_DEFLATED) as out:
        for info in source.infolist():
            out.writestr(info, slide if info.filename == "ppt/slides/slide1.xml" else source.read(info))
    return deck


def seed_parts(seed: Path) -> tuple[list[dict], bytes]:
    """The edits of a seed and the slide they go to, framed as the fuzz target frames them: a .json seed is
    an edit list for the target's fixed slide, a .bin seed an edit list, a NUL byte and the slide."""
    data = seed.read_bytes()
    edits, _, slide = data.partition(b"\0")
    return json.loads(edits), slide or fuzz_slide().encode()


@pytest.mark.parametrize("seed", sorted(SEEDS.iterdir()), ids=lambda p: p.name)
def test_every_edit_of_every_fuzz_seed_applies(tmp_path, seed):
    # A seed the batch refuses, or whose edits find nothing, no longer takes the fuzzer into the edit
    # routines. Each prefix of the seed is applied: every further edit adds to the count.
    edits, slide = seed_parts(seed)
    deck = seed_deck(tmp_path, slide)
    counts = [0]
    for length in range(1, len(edits) + 1):
        output = tmp_path / f"prefix{length}.pptx"
        result = json.loads(apply_batch(deck, output, edits[:length]))
        assert result["edits"] == length
        counts.append(result["replacements"])
        assert counts[-1] > counts[-2], f"edit {length - 1} ({edits[length - 1]['type']}) changed nothing"
    assert part_text(output, "ppt/slides/slide1.xml").encode() != slide


def test_the_fuzz_seeds_apply_every_kind():
    kinds = json.loads((SEEDS.parents[2] / "python" / "velmora" / "edits.schema.json").read_text())
    kinds = set(kinds["$defs"]["edit"]["properties"]["type"]["enum"])
    seeded = {edit["type"] for seed in SEEDS.iterdir() for edit in seed_parts(seed)[0]}
    assert seeded == kinds
