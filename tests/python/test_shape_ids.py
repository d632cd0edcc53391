# test_shape_ids - new shapes, relationships and time nodes get ids no other element of the slide carries, however its XML writes the ids in use (either quote, blanks around "=", character references, ">" inside a value).
from __future__ import annotations

import json
import re
import zipfile
from collections import Counter
from pathlib import Path

import pytest
import velmora_native
from lxml import etree

from helpers import CORPUS
from shape_package_checks import call_shape_function

# Slide 18 holds a top-level group with a nested group (child 1) and a deeper one (its child 0),
# and a timing tree.
DECK = CORPUS / "poi-Scheinecker-repacked-groups.pptx"
SLIDE = 17
PART = "ppt/slides/slide18.xml"
RELS = "ppt/slides/_rels/slide18.xml.rels"
NS = {"p": "http://schemas.openxmlformats.org/presentationml/2006/main",
      "a": "http://schemas.openxmlformats.org/drawingml/2006/main",
      "r": "http://schemas.openxmlformats.org/package/2006/relationships"}
LARGEST = 196632  # the slide's largest shape id, written in the hardest form below
LARGEST_TIME_NODE = 70


def respelled(slide: str) -> str:
    """The slide with every cNvPr and cTn id in another legal form: single quotes, blanks around "=",
    a ">" in an earlier value, a character reference and blanks around the number."""
    forms = [
        lambda rest, n: f"<p:cNvPr id='{n}'{rest}",
        lambda rest, n: f'<p:cNvPr{rest} id = "{n}"',
        lambda rest, n: f"<p:cNvPr descr='a > b'{rest} id\t=\n'{n}'",
    ]
    count = 0

    def cnvpr(match):
        nonlocal count
        n, rest = int(match.group(1)), match.group(2)
        if n == LARGEST:
            return f"<p:cNvPr{rest} descr=\"x > y\" id = ' &#{ord(str(n)[0])};{str(n)[1:]} '"
        count += 1
        return forms[count % len(forms)](rest, n)

    slide = re.sub(r'<p:cNvPr id="(\d+)"((?: \w+="[^"]*")*)', cnvpr, slide)
    # A timing tree whose largest time node id is written as a character reference.
    root = '<p:cTn id="1" dur="indefinite" restart="never" nodeType="tmRoot"/>'
    assert root in slide
    return slide.replace(root, "<p:cTn id = '1' dur='indefinite' restart='never' nodeType='tmRoot'><p:childTnLst>"
                               f"<p:par><p:cTn id='&#{ord(str(LARGEST_TIME_NODE)[0])};{str(LARGEST_TIME_NODE)[1:]}'"
                               " fill='hold'/></p:par></p:childTnLst></p:cTn>")


@pytest.fixture(scope="module")
def deck(tmp_path_factory) -> Path:
    folder = tmp_path_factory.mktemp("respelled")
    path = folder / "respelled.pptx"
    with zipfile.ZipFile(DECK) as source, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as target:
        for info in source.infolist():
            data = source.read(info)
            if info.filename == PART:
                data = respelled(data.decode()).encode()
            elif info.filename == RELS:
                data = data.replace(b'Id="rId1"', b"Id = 'rId9'")
            target.writestr(info, data)
    # The respelled slide still says what it said: the same ids, read by an XML reader.
    with zipfile.ZipFile(DECK) as before, zipfile.ZipFile(path) as after:
        assert sorted(shape_ids(after.read(PART))) == sorted(shape_ids(before.read(PART)))
        assert max(time_node_ids(after.read(PART))) == LARGEST_TIME_NODE
        assert not re.search(rb'<p:cNvPr id="', after.read(PART))
    return path


def shape_ids(slide_xml: bytes) -> list[int]:
    """Every shape id of the slide (the icon picture an OLE object carries inside itself aside)."""
    root = etree.fromstring(slide_xml)
    return [int(e.get("id")) for e in root.iterfind(".//p:cNvPr", NS) if not list(e.iterancestors(f"{{{NS['p']}}}oleObj"))]


def time_node_ids(slide_xml: bytes) -> list[int]:
    return [int(e.get("id")) for e in etree.fromstring(slide_xml).iterfind(".//p:cTn", NS)]


@pytest.fixture(scope="module")
def media(tmp_path_factory) -> Path:
    from test_shape_value_limits import png

    folder = tmp_path_factory.mktemp("media")
    (folder / "picture.png").write_bytes(png())
    (folder / "clip.mp4").write_bytes(b"\0" * 64)
    (folder / "object.bin").write_bytes(b"embedded")
    return folder


def call(function: str, deck: Path, folder: Path, output: Path, **given) -> dict:
    """The function on the respelled slide, every argument well formed unless given."""
    given.setdefault("placeholders_json", json.dumps([{"placeholder_type": "body"}, {"placeholder_type": "title"}]))
    return call_shape_function(function, deck, SLIDE, folder, output, **given)


# Every function that adds shapes to a slide, one per family and placement: (function, new shapes).
ADDING = {
    "text box": ("add_slide_text_box_with_text_json", 1),
    "text box in a deeper nested group": ("add_slide_deeper_nested_group_text_box_with_text_json", 1),
    "text box in a new group": ("add_slide_nested_group_text_box_in_new_group_with_text_json", 2),
    "auto shape": ("add_slide_auto_shape_with_options_json", 1),
    "auto shape in a group": ("add_slide_group_auto_shape_with_text_json", 1),
    "connector": ("add_slide_connector_json", 1),
    "glued connector in a group": ("add_slide_connected_group_connector_json", 1),
    "connector in a new group": ("add_slide_nested_group_connector_in_new_group_json", 2),
    "connector with its two auto shapes": ("add_slide_connected_connector_with_auto_shapes_json", 3),
    "connector with auto shapes in a group": ("add_slide_connected_group_connector_with_auto_shapes_json", 3),
    "group": ("add_slide_group_shape_json", 1),
    "group in a deeper nested group": ("add_slide_group_shape_to_deeper_nested_group_json", 1),
    "freeform": ("add_slide_freeform_shape_with_text_json", 1),
    "freeform in a nested group": ("add_slide_nested_group_freeform_shape_with_text_json", 1),
    "table": ("add_slide_table_json", 1),
    "picture": ("add_slide_image_json", 1),
    "picture in a new group": ("add_slide_nested_group_image_in_new_group_json", 2),
    "movie": ("add_slide_movie_json", 1),
    "OLE object": ("add_slide_ole_object_json", 1),
    "OLE object in a nested group": ("add_slide_nested_group_ole_object_json", 1),
    "placeholder": ("add_slide_placeholder_shape_json", 1),
    "placeholders": ("add_slide_placeholder_shapes_json", 2),
    "layout placeholders": ("add_slide_layout_placeholders_json", None),
}


@pytest.mark.parametrize("case", ADDING.values(), ids=ADDING.keys())
def test_new_shapes_take_ids_no_shape_of_the_slide_carries(case, deck, media, tmp_path):
    function, added = case
    output = tmp_path / "result.pptx"
    result = call(function, deck, media, output)
    with zipfile.ZipFile(deck) as before, zipfile.ZipFile(output) as after:
        old, new = shape_ids(before.read(PART)), shape_ids(after.read(PART))
        new_relationships = etree.fromstring(after.read(RELS))
        new_time_nodes = time_node_ids(after.read(PART))
    gained = Counter(new) - Counter(old)
    assert [n for n, k in Counter(new).items() if k > 1] == []
    assert sorted(gained) == list(range(LARGEST + 1, LARGEST + 1 + len(gained)))
    if added is not None:
        assert len(gained) == added
    else:
        assert len(gained) > 0
    reported = result.get("shape_ids") or [result["shape_id"]]
    assert set(reported) <= set(gained)
    # Relationship ids and time node ids stay unique as well.
    ids = [r.get("Id") for r in new_relationships.iterfind("r:Relationship", NS)]
    assert len(ids) == len(set(ids)) and "rId9" in ids
    assert all(int(i[3:]) > 9 for i in ids if i != "rId9")
    assert len(new_time_nodes) == len(set(new_time_nodes))
    if function == "add_slide_movie_json":
        assert max(new_time_nodes) == LARGEST_TIME_NODE + 1


def test_glue_of_the_joined_shapes_names_the_new_shapes(deck, media, tmp_path):
    output = tmp_path / "result.pptx"
    result = call("add_slide_connected_connector_with_auto_shapes_json", deck, media, output)
    with zipfile.ZipFile(output) as after:
        root = etree.fromstring(after.read(PART))
    connector = root.xpath(f".//p:cxnSp[p:nvCxnSpPr/p:cNvPr/@id='{result['shape_id']}']", namespaces=NS)[0]
    glue = connector.find(".//p:cNvCxnSpPr", NS)
    assert (int(glue.find("a:stCxn", NS).get("id")), int(glue.find("a:endCxn", NS).get("id"))) == (
        LARGEST + 1, LARGEST + 2)


def test_no_shape_id_is_left_after_the_largest_32_bit_one(tmp_path):
    """Shape ids are unsigned 32-bit numbers: a slide whose largest is 4294967295 gets no new shape,
    whichever way the id is written."""
    path = tmp_path / "full.pptx"
    with zipfile.ZipFile(DECK) as source, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as target:
        for info in source.infolist():
            data = source.read(info)
            if info.filename == PART:
                data = data.replace(b'<p:cNvPr id="1" name=""/>', b"<p:cNvPr id = '4294967295' name=''/>", 1)
            target.writestr(info, data)
    output = tmp_path / "out" / "result.pptx"
    with pytest.raises(RuntimeError) as caught:
        velmora_native.add_slide_text_box_json(str(path), str(output), SLIDE, 0, 0, 1, 1)
    assert str(caught.value) == "invalid input: no shape id is left after 4294967295"
    assert list(output.parent.iterdir()) == []


def test_layout_placeholders_read_in_every_form_are_the_same_placeholders(tmp_path):
    """A layout whose placeholder attributes are single-quoted or spaced gives the slide the placeholders
    the double-quoted layout gives, furniture (date, footer, slide number) still left out."""
    from pptx import Presentation

    layout = "ppt/slideLayouts/slideLayout2.xml"  # layout index 1: a title, a body, and the three furniture ones
    path = tmp_path / "layout.pptx"
    with zipfile.ZipFile(DECK) as source, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as target:
        for info in source.infolist():
            data = source.read(info)
            if info.filename == layout:
                text = data.decode()
                text = re.sub(r'<p:ph ((?:\w+="[^"]*" ?)*)/>',
                              lambda m: "<p:ph " + re.sub(r'(\w+)="([^"]*)"', r"\1 = '\2'", m.group(1)) + "/>", text)
                assert "<p:ph type = 'dt'" in text and '<p:ph type="' not in text
                data = text.encode()
            target.writestr(info, data)

    def added(deck: Path, output: Path) -> list[tuple]:
        result = json.loads(velmora_native.add_slide_layout_placeholders_json(str(deck), str(output), SLIDE, 1))
        shapes = {s.shape_id: s for s in Presentation(str(output)).slides[SLIDE].shapes}
        return [(shapes[i].name, shapes[i].placeholder_format.type, shapes[i].placeholder_format.idx)
                for i in result["shape_ids"]]

    expected = added(DECK, tmp_path / "plain.pptx")
    assert len(expected) == 2
    assert added(path, tmp_path / "respelled.pptx") == expected
