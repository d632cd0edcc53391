# test_hostile_limits - decks of a few kilobytes that would inflate to gigabytes or nest groups
# without end are refused quickly, in bounded memory, with nothing written.
from __future__ import annotations

import json
import os
import subprocess
import sys
import zipfile
from pathlib import Path

import pytest
from lxml import etree

import hostile_decks
import velmora_native

GIB = 1 << 30
MIB = 1 << 20
# Address space allowed to the child that runs a call: the interpreter and the module take
# well under half of it; a gigabyte part, or JSON indented 10,000 levels, would not fit.
ADDRESS_SPACE = 768 * MIB
WHOLE_PART_LIMIT = "more than the limit of 268435456 bytes for a part read whole"
NESTING = "invalid input: group shapes in {} are nested more than 64 levels deep"
SLIDE = "ppt/slides/slide1.xml"

_CHILD = """
import json, resource, sys
resource.setrlimit(resource.RLIMIT_AS, ({limit}, {limit}))
import velmora_native
name, args = json.loads(sys.argv[1])
try:
    outcome = {{"result": getattr(velmora_native, name)(*args)}}
except RuntimeError as error:
    outcome = {{"error": str(error), "part": error.part}}
# (VmHWM: ru_maxrss would carry the high-water mark of the process that forked this one.)
with open("/proc/self/status") as status:
    outcome["peak_kib"] = next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
print(json.dumps(outcome))
"""


def run_bounded(name: str, *args) -> dict:
    """Runs velmora_native.<name>(*args) in a child limited to ADDRESS_SPACE bytes of address
    space; returns {"result": ...} or {"error": message, "part": the part on the exception} and the child's
    peak resident memory
    ("peak_kib"). A call that hangs fails the test at the child's timeout."""
    child = subprocess.run(
        [sys.executable, "-c", _CHILD.format(limit=ADDRESS_SPACE), json.dumps([name, list(args)])],
        capture_output=True,
        text=True,
        timeout=120,
        env={**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)},
    )
    assert child.returncode == 0, f"the child failed within {ADDRESS_SPACE} bytes: {child.stderr[-2000:]}"
    return json.loads(child.stdout)


def calls(deck: Path, out: Path) -> dict[str, tuple]:
    """Reading and editing calls that read the first slide whole."""
    return {
        "summary": ("summarize_presentation_json", str(deck)),
        "slide summary": ("summarize_slide_at_index_json", str(deck), 0),
        "text box": ("add_slide_text_box_json", str(deck), str(out), 0, 0, 0, 914400, 914400),
    }


# --- decompression --------------------------------------------------------------------------


@pytest.fixture(scope="module")
def decks(tmp_path_factory) -> dict[str, Path]:
    folder = tmp_path_factory.mktemp("inflating")
    return {
        "honest 1 GiB": hostile_decks.huge_slide(folder / "honest.pptx", GIB),
        "ZIP64 5 GiB declared": hostile_decks.zip64_slide(folder / "zip64.pptx", 5 * GIB),
        "lying 1 GiB": hostile_decks.lying_slide(folder / "lying.pptx", GIB),
        "ratio 1000:1": hostile_decks.huge_slide(folder / "ratio.pptx", 32 * MIB),
        "300 MiB": hostile_decks.huge_slide(folder / "big.pptx", 300 * MIB),
    }


EXPECTED_INFLATION_ERRORS = {
    "honest 1 GiB": f"zip error: declares 1073741824 bytes, {WHOLE_PART_LIMIT}",
    "ZIP64 5 GiB declared": f"zip error: declares 5368709120 bytes, {WHOLE_PART_LIMIT}",
    # The declared size is within the limits; inflating stops one byte past it.
    "lying 1 GiB": "io error: ",
    "ratio 1000:1": "zip error: declares 33554432 bytes from ",
}


@pytest.mark.parametrize("call", ["summary", "slide summary", "text box"])
@pytest.mark.parametrize("case", list(EXPECTED_INFLATION_ERRORS))
def test_inflating_slides_are_refused_in_bounded_memory(decks, tmp_path, case, call):
    deck = decks[case]
    assert deck.stat().st_size < 2 * MIB
    out = tmp_path / "out" / "edited.pptx"
    outcome = run_bounded(*calls(deck, out)[call])
    message = outcome.get("error", "")
    assert message.startswith(EXPECTED_INFLATION_ERRORS[case]), outcome
    assert outcome["part"] == SLIDE, outcome
    if case == "ratio 1000:1":
        assert message.endswith("compressed bytes, more than the inflation limit of 200 to 1 above 16777216 bytes "
                                "for a part read whole")
    if case == "lying 1 GiB":
        assert "larger than its declared size" in message
    assert not out.exists() and (not out.parent.exists() or not any(out.parent.iterdir()))


@pytest.mark.parametrize("call", ["slide summary", "text box"])
def test_a_lying_declared_size_stops_the_inflation_right_there(decks, tmp_path, call):
    # The slide declares the sample slide's few kilobytes and inflates to 1 GiB: the read stops
    # one byte past the declared size, so memory stays where reading the honest slide puts
    # it, far below the 256 MiB a read running on to the whole-part limit would hold.
    out = tmp_path / "out" / "edited.pptx"
    honest = run_bounded(*calls(hostile_decks.SAMPLE, tmp_path / "honest.pptx")[call])
    lying = run_bounded(*calls(decks["lying 1 GiB"], out)[call])
    assert (lying.get("error"), lying.get("part")) == ("io error: entry is larger than its declared size", SLIDE), lying
    assert "result" in honest, honest
    assert lying["peak_kib"] < honest["peak_kib"] + 16 * 1024
    assert not out.exists()


def test_streaming_reads_stay_unbounded(decks):
    # Inspection streams the part, so a part beyond the whole-read limit is still measured and hashed.
    outcome = run_bounded("inspect_package_json", str(decks["300 MiB"]))
    parts = {part["name"]: part for part in json.loads(outcome["result"])["parts"]}
    assert parts[hostile_decks.SLIDE]["size"] == 300 * MIB


def test_a_large_real_slide_within_the_limits_is_read(tmp_path):
    # Past the ratio floor, but inflating as text does: the limits leave it alone.
    deck = hostile_decks.padded_slide(tmp_path / "padded.pptx", 20 * MIB)
    summary = json.loads(velmora_native.summarize_slide_at_index_json(str(deck), 0))
    plain = json.loads(velmora_native.summarize_slide_at_index_json(str(hostile_decks.SAMPLE), 0))
    assert summary["texts"] == plain["texts"]
    out = tmp_path / "edited.pptx"
    velmora_native.add_slide_text_box_json(str(deck), str(out), 0, 0, 0, 914400, 914400)
    before, after = top_level_shapes(deck), top_level_shapes(out)
    assert len(after) == len(before) + 1 and etree.QName(after[-1]).localname == "sp"
    assert [etree.tostring(shape) for shape in after[:-1]] == [etree.tostring(shape) for shape in before]


# --- group nesting --------------------------------------------------------------------------


def group_calls(deck: Path, out: Path, group_index: int) -> dict[str, tuple]:
    return {
        **calls(deck, out),
        "group text box": (
            "add_slide_group_text_box_with_text_json", str(deck), str(out), 0, group_index, 0, 0, 100, 100, "t",
        ),
        "deeper group shape": (
            "add_slide_group_shape_to_deeper_nested_group_json", str(deck), str(out), 0, group_index, 0, 0,
        ),
        "grouping children": ("group_slide_existing_group_children_json", str(deck), str(out), 0, group_index, [0]),
    }


def first_nested_group(deck: Path) -> int:
    """The group index of the nested chain: it follows the slide's own top-level groups."""
    plain = json.loads(velmora_native.summarize_slide_at_index_json(str(hostile_decks.SAMPLE), 0))
    return sum(shape["kind"] == "group" for shape in plain["shapes"])


@pytest.mark.parametrize("call", ["summary", "slide summary", "group text box", "deeper group shape",
                                  "grouping children"])
def test_groups_nested_10000_deep_are_refused_within_bounded_memory(tmp_path, call):
    deck = hostile_decks.nested_groups(tmp_path / "deep.pptx", 10_000)
    assert deck.stat().st_size < 400_000
    out = tmp_path / "out" / "edited.pptx"
    outcome = run_bounded(*group_calls(deck, out, first_nested_group(deck))[call])
    # Every refusal carries the slide's part: the summaries read it by its part, the group edits edit it.
    expected = (NESTING.format("the slide"), SLIDE)
    assert (outcome.get("error"), outcome.get("part")) == expected, outcome
    assert not out.exists()


def slide_root(deck: Path):
    with zipfile.ZipFile(deck) as archive:
        return etree.fromstring(archive.read(hostile_decks.SLIDE), etree.XMLParser(huge_tree=True))


def top_level_shapes(deck: Path) -> list:
    tree = slide_root(deck).find(".//{*}spTree")
    return [e for e in tree if isinstance(e.tag, str)  # comments and processing instructions are no shapes
            and etree.QName(e).localname not in ("nvGrpSpPr", "grpSpPr", "extLst")]


def deepest_in_xml(deck: Path) -> tuple[int, str]:
    """Read with lxml: how many groups hold the chain's innermost text box, and its text."""
    inner = next(e for e in slide_root(deck).iter("{*}cNvPr") if e.get("name") == "Inner").getparent().getparent()
    return sum(etree.QName(e).localname == "grpSp" for e in inner.iterancestors()), "".join(
        t.text or "" for t in inner.iter("{*}t"))


def deepest(shape: dict) -> tuple[int, str]:
    level = 0
    while shape["children"]:
        shape = shape["children"][0]
        level += 1
    return level, shape["text"]


@pytest.mark.parametrize("call", ["group text box", "deeper group shape", "grouping children"])
def test_groups_nested_at_the_limit_still_work(tmp_path, call):
    # Grouping moves the chain one level down, so it works one level below the limit.
    depth = 63 if call == "grouping children" else 64
    deck = hostile_decks.nested_groups(tmp_path / "limit.pptx", depth)
    index = first_nested_group(deck)
    summary = json.loads(run_bounded("summarize_slide_at_index_json", str(deck), 0)["result"])
    assert deepest(summary["shapes"][-1]) == (depth, "deepest")

    out = tmp_path / "edited.pptx"
    outcome = run_bounded(*group_calls(deck, out, index)[call])
    assert "result" in outcome, outcome
    # Read back with lxml: the chain is still there, one level deeper where its children were grouped.
    assert len(top_level_shapes(out)) == len(summary["shapes"])
    assert deepest_in_xml(out) == (depth + (call == "grouping children"), "deepest")


def test_grouping_that_would_nest_beyond_the_limit_is_refused(tmp_path):
    deck = hostile_decks.nested_groups(tmp_path / "limit.pptx", 64)
    out = tmp_path / "edited.pptx"
    call = group_calls(deck, out, first_nested_group(deck))["grouping children"]
    with pytest.raises(RuntimeError) as refused:
        getattr(velmora_native, call[0])(*call[1:])
    assert str(refused.value) == NESTING.format("the edited slide")
    assert not out.exists()


# No batch edit nests groups deeper, so the batch only has to refuse a slide that already is.
def batch_edit(kind: str, group_index: int) -> list[dict]:
    if kind == "group child text":
        return [{"type": "set_group_shape_child_text", "slide_index": 0, "group_index": group_index,
                 "child_index": 0, "replacement": "edited"}]
    return [{"type": "set_shape_text", "slide_index": 0, "shape_index": 0, "replacement": "edited"}]


@pytest.mark.parametrize("kind", ["group child text", "top-level shape text"])
def test_a_batch_refuses_a_slide_nested_too_deep(tmp_path, kind):
    deck = hostile_decks.nested_groups(tmp_path / "deep.pptx", 10_000)
    out = tmp_path / "out" / "edited.pptx"
    edits = batch_edit(kind, first_nested_group(deck) + 9_999)
    outcome = run_bounded("apply_edit_batch_json", str(deck), str(out), json.dumps(edits))
    assert (outcome.get("error"), outcome.get("part")) == (NESTING.format("the slide"), SLIDE), outcome
    assert not out.exists()


def test_a_batch_edits_the_deepest_group_at_the_limit(tmp_path):
    deck = hostile_decks.nested_groups(tmp_path / "limit.pptx", 64)
    out = tmp_path / "edited.pptx"
    edits = batch_edit("group child text", first_nested_group(deck) + 63)
    result = json.loads(velmora_native.apply_edit_batch_json(str(deck), str(out), json.dumps(edits)))
    assert result["replacements"] == 1
    assert deepest_in_xml(out) == (64, "edited")
