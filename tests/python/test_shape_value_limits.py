# test_shape_value_limits - positions, sizes, placeholder values and table sizes a slide cannot carry are refused before any file is touched; the limits themselves are written and read back.
from __future__ import annotations

import json
import zipfile
from pathlib import Path

import pytest
import velmora_native
from pptx.util import Emu

from helpers import sha256_file
from shape_package_checks import CORPUS, PATH, call_shape_function, shape_with_id, slide_of, slide_schema_faults

# Slide 18 holds a top-level group with a nested group (child 1) and a deeper one (its child 0).
DECK = CORPUS / "poi-Scheinecker-repacked-groups.pptx"
SLIDE = 17
PART = "ppt/slides/slide18.xml"

MAX = 27273042316900  # the largest position and extent
MIN = -27273042329600  # the smallest position
MAX32 = 2**31 - 1  # the largest 32-bit extent (OLE icon size)
U64 = 2**64 - 1

POSITION = "is not accepted: a position must be -27273042329600..27273042316900 EMU"
EXTENT = "is not accepted: an extent must be 0..27273042316900 EMU"
TYPES = ("expected one of title, body, ctrTitle, subTitle, dt, sldNum, ftr, hdr, obj, chart, tbl, clipArt, dgm, "
         "media, sldImg, pic")
INDEX = "expected an unsigned 32-bit number, 0..4294967295"
U32 = f"is not accepted: {INDEX}"


def png() -> bytes:
    import struct
    import zlib

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"\x00\x10\x20\x30")) + chunk(b"IEND", b""))


@pytest.fixture
def media(tmp_path):
    (tmp_path / "picture.png").write_bytes(png())
    (tmp_path / "clip.mp4").write_bytes(b"\0" * 64)
    (tmp_path / "object.bin").write_bytes(b"embedded")
    return tmp_path


def call(function: str, folder: Path, output: Path, **given):
    """The function on the deck's group slide, every argument well formed unless given."""
    return call_shape_function(function, DECK, SLIDE, folder, output, **given)


def with_placeholders(*specs) -> str:
    return json.dumps(list(specs))


# (function, arguments given, message after "invalid input: "), grouped by function family.
REFUSED = {
    "text box extent 2^64-1": ("add_slide_text_box_json", {"cx_emu": U64}, f"cx_emu {U64} {EXTENT}"),
    "text box position past the largest": ("add_slide_text_box_with_text_json", {"y_emu": MAX + 1},
                                           f"y_emu {MAX + 1} {POSITION}"),
    "group text box": ("add_slide_group_text_box_with_text_json", {"x_emu": 2**63}, f"x_emu {2**63} {POSITION}"),
    "text box in a new group": ("add_slide_nested_group_text_box_in_new_group_with_text_json", {"cy_emu": MAX + 1},
                                f"cy_emu {MAX + 1} {EXTENT}"),
    "auto shape": ("add_slide_auto_shape_json", {"cy_emu": U64}, f"cy_emu {U64} {EXTENT}"),
    "deeper nested group auto shape": ("add_slide_deeper_nested_group_auto_shape_with_text_json",
                                       {"x_emu": MAX + 1}, f"x_emu {MAX + 1} {POSITION}"),
    "connector end": ("add_slide_connector_json", {"end_x_emu": MAX + 1}, f"end_x_emu {MAX + 1} {POSITION}"),
    "connected connector begin": ("add_slide_connected_connector_json", {"begin_y_emu": U64},
                                  f"begin_y_emu {U64} {POSITION}"),
    "group connector": ("add_slide_group_connector_json", {"end_y_emu": MAX + 1}, f"end_y_emu {MAX + 1} {POSITION}"),
    "glue shape id past 32 bits": ("add_slide_connected_connector_json", {"begin_shape_id": 2**32},
                                   f"begin_shape_id {2**32} {U32}"),
    "glue point index past 32 bits": ("add_slide_connected_connector_json", {"end_shape_id": 3, "end_cxn_pt_idx": U64},
                                      f"end_cxn_pt_idx {U64} {U32}"),
    "group glue end shape id": ("add_slide_connected_group_connector_json", {"end_shape_id": 2**32 + 5},
                                f"end_shape_id {2**32 + 5} {U32}"),
    "group glue begin point index": ("add_slide_connected_group_connector_json",
                                     {"begin_shape_id": 3, "begin_cxn_pt_idx": 2**32}, f"begin_cxn_pt_idx {2**32} {U32}"),
    "joined shapes, begin point index": ("add_slide_connected_connector_with_auto_shapes_json",
                                         {"begin_cxn_pt_idx": 2**32}, f"begin_cxn_pt_idx {2**32} {U32}"),
    "joined shapes in a group, end point index": ("add_slide_connected_group_connector_with_auto_shapes_json",
                                                  {"end_cxn_pt_idx": 2**40}, f"end_cxn_pt_idx {2**40} {U32}"),
    "joined shapes, end box extent": ("add_slide_connected_connector_with_auto_shapes_json", {"end_cx_emu": U64},
                                      f"end_cx_emu {U64} {EXTENT}"),
    "joined shapes, connector end": ("add_slide_connected_group_connector_with_auto_shapes_json",
                                     {"connector_end_y_emu": MAX + 1}, f"connector_end_y_emu {MAX + 1} {POSITION}"),
    "freeform negative extent": ("add_slide_freeform_shape_json", {"cx_emu": -1}, f"cx_emu -1 {EXTENT}"),
    "freeform position below the smallest": ("add_slide_freeform_shape_with_text_json", {"x_emu": MIN - 1},
                                             f"x_emu {MIN - 1} {POSITION}"),
    "freeform path width": ("add_slide_group_freeform_shape_with_text_json", {"path_w": MAX + 1},
                            f"path_w {MAX + 1} {EXTENT}"),
    "freeform path height": ("add_slide_freeform_shape_json", {"path_h": -1}, f"path_h -1 {EXTENT}"),
    "freeform path point": ("add_slide_freeform_shape_json",
                            {"operations_json": json.dumps(PATH[:1] + [{"type": "line_to", "x": 1, "y": MIN - 1}])},
                            f"operations_json[1].y {MIN - 1} {POSITION}"),
    "picture": ("add_slide_image_json", {"cx_emu": U64}, f"cx_emu {U64} {EXTENT}"),
    "group picture": ("add_slide_nested_group_image_json", {"y_emu": MAX + 1}, f"y_emu {MAX + 1} {POSITION}"),
    "movie": ("add_slide_movie_json", {"cy_emu": MAX + 1}, f"cy_emu {MAX + 1} {EXTENT}"),
    "OLE object": ("add_slide_ole_object_json", {"x_emu": U64}, f"x_emu {U64} {POSITION}"),
    "OLE icon width": ("add_slide_group_ole_object_json", {"icon_cx_emu": MAX32 + 1},
                       f"icon_cx_emu {MAX32 + 1} is not accepted: an extent must be 0..2147483647 EMU"),
    "OLE icon height": ("add_slide_ole_object_json", {"icon_cy_emu": U64},
                        f"icon_cy_emu {U64} is not accepted: an extent must be 0..2147483647 EMU"),
    "table of 2^32 x 2^32": ("add_slide_table_json", {"rows": 2**32, "cols": 2**32},
                             "rows 4294967296 is not accepted: a table may have at most 10000 rows"),
    "table columns": ("add_slide_table_with_cell_texts_json", {"cols": 10001, "cell_texts_json": "[]"},
                      "cols 10001 is not accepted: a table may have at most 10000 cols"),
    "table cells": ("add_slide_table_json", {"rows": 1001, "cols": 1000},
                    "a table of 1001x1000 is not accepted: a table may have at most 1000000 cells"),
    "table extent": ("add_slide_table_json", {"cx_emu": U64}, f"cx_emu {U64} {EXTENT}"),
    "placeholder type": ("add_slide_placeholder_shape_json", {"placeholder_type": "bogus"},
                         f'placeholder_type "bogus" is not accepted: {TYPES}'),
    "placeholder type in another case": ("add_slide_placeholder_shape_json", {"placeholder_type": "Title"},
                                         f'placeholder_type "Title" is not accepted: {TYPES}'),
    "placeholder orientation": ("add_slide_placeholder_shape_json", {"placeholder_orient": "Vert"},
                                'placeholder_orient "Vert" is not accepted: expected one of horz, vert'),
    "placeholder size": ("add_slide_placeholder_shape_json", {"placeholder_size": "large"},
                         'placeholder_size "large" is not accepted: expected one of full, half, quarter'),
    "placeholder idx not a number": ("add_slide_placeholder_shape_json", {"placeholder_idx": "one"},
                                     f'placeholder_idx "one" is not accepted: {INDEX}'),
    "placeholder idx negative": ("add_slide_placeholder_shape_json", {"placeholder_idx": "-1"},
                                 f'placeholder_idx "-1" is not accepted: {INDEX}'),
    "placeholder idx past 32 bits": ("add_slide_placeholder_shape_json", {"placeholder_idx": "4294967296"},
                                     f'placeholder_idx "4294967296" is not accepted: {INDEX}'),
    "placeholder idx with a blank": ("add_slide_placeholder_shape_json", {"placeholder_idx": " 1"},
                                     f'placeholder_idx " 1" is not accepted: {INDEX}'),
    "placeholder list": ("add_slide_placeholder_shapes_json",
                         {"placeholders_json": with_placeholders({"placeholder_type": "body"},
                                                                 {"placeholder_size": "half", "placeholder_idx": "x"})},
                         f'placeholders_json[1].placeholder_idx "x" is not accepted: {INDEX}'),
}


@pytest.mark.parametrize("case", REFUSED.values(), ids=REFUSED.keys())
def test_refused_before_any_file_is_touched(case, media, tmp_path):
    function, given, message = case
    before = sha256_file(DECK)
    with pytest.raises(RuntimeError) as caught:
        call(function, media, tmp_path / "out" / "result.pptx", **given)
    assert str(caught.value) == "invalid input: " + message
    assert not (tmp_path / "out").exists()
    assert sha256_file(DECK) == before


def assert_no_new_schema_faults(output: Path) -> None:
    with zipfile.ZipFile(DECK) as before, zipfile.ZipFile(output) as after:
        assert slide_schema_faults(after.read(PART)) == slide_schema_faults(before.read(PART))


# (function, arguments given, the (left, top, width, height) python-pptx reads back).
AT_THE_LIMITS = {
    "text box": ("add_slide_text_box_with_text_json", {"x_emu": MAX, "y_emu": 0, "cx_emu": MAX, "cy_emu": MAX},
                 (MAX, 0, MAX, MAX)),
    "auto shape in a nested group": ("add_slide_nested_group_auto_shape_with_text_json",
                                     {"x_emu": 0, "y_emu": MAX, "cx_emu": 0, "cy_emu": MAX}, (0, MAX, 0, MAX)),
    "connector": ("add_slide_connector_json", {"begin_x_emu": MAX, "begin_y_emu": 0, "end_x_emu": 0,
                                               "end_y_emu": MAX}, (0, 0, MAX, MAX)),
    "freeform": ("add_slide_freeform_shape_json",
                 {"x_emu": MIN, "y_emu": MAX, "cx_emu": MAX, "cy_emu": 0, "path_w": MAX, "path_h": MAX,
                  "operations_json": json.dumps([{"type": "move_to", "x": MIN, "y": MAX}, {"type": "close"}])},
                 (MIN, MAX, MAX, 0)),
    "picture in a group": ("add_slide_group_image_json", {"x_emu": MAX, "y_emu": MAX, "cx_emu": MAX, "cy_emu": MAX},
                           (MAX, MAX, MAX, MAX)),
    "movie": ("add_slide_movie_json", {"x_emu": 0, "y_emu": 0, "cx_emu": MAX, "cy_emu": MAX}, (0, 0, MAX, MAX)),
    "OLE object": ("add_slide_ole_object_json", {"x_emu": MAX, "y_emu": 1, "cx_emu": MAX, "cy_emu": 2,
                                                 "icon_cx_emu": MAX32, "icon_cy_emu": MAX32}, (MAX, 1, MAX, 2)),
    "table": ("add_slide_table_json", {"rows": 10000, "cols": 1, "x_emu": MAX, "y_emu": MAX, "cx_emu": MAX,
                                       "cy_emu": MAX}, (MAX, MAX, MAX, MAX)),
}


@pytest.mark.parametrize("case", AT_THE_LIMITS.values(), ids=AT_THE_LIMITS.keys())
def test_limits_are_written_and_read_back(case, media, tmp_path):
    function, given, box = case
    output = tmp_path / "result.pptx"
    result = call(function, media, output, **given)
    assert_no_new_schema_faults(output)
    shape = shape_with_id(slide_of(output, SLIDE), result["shape_id"])
    assert (shape.left, shape.top, shape.width, shape.height) == tuple(Emu(v) for v in box)
    if function == "add_slide_table_json":
        assert (len(shape.table.rows), len(shape.table.columns)) == (10000, 1)


def test_largest_glue_values_are_written_and_read_back(media, tmp_path):
    from lxml import etree

    output = tmp_path / "result.pptx"
    last = 2**32 - 1
    result = call("add_slide_connected_connector_json", media, output, begin_shape_id=last, begin_cxn_pt_idx=last,
                  end_shape_id=0, end_cxn_pt_idx=None)
    assert_no_new_schema_faults(output)
    with zipfile.ZipFile(output) as archive:
        root = etree.fromstring(archive.read(PART))
    ns = {"p": "http://schemas.openxmlformats.org/presentationml/2006/main",
          "a": "http://schemas.openxmlformats.org/drawingml/2006/main"}
    (glue,) = root.xpath(f".//p:cxnSp[p:nvCxnSpPr/p:cNvPr/@id='{result['shape_id']}']/p:nvCxnSpPr/p:cNvCxnSpPr",
                         namespaces=ns)
    assert [(e.tag.split("}")[1], e.get("id"), e.get("idx")) for e in glue] == [
        ("stCxn", str(last), str(last)), ("endCxn", "0", "0")]


def test_widest_table_and_most_cells_are_accepted(media, tmp_path):
    wide = call("add_slide_table_json", media, tmp_path / "wide.pptx", rows=1, cols=10000)
    shape = shape_with_id(slide_of(tmp_path / "wide.pptx", SLIDE), wide["shape_id"])
    assert len(shape.table.columns) == 10000
    most = call("add_slide_table_json", media, tmp_path / "most.pptx", rows=1000, cols=1000)
    assert (most["rows"], most["cols"]) == (1000, 1000)


def test_placeholder_values_at_their_limits_are_read_back(media, tmp_path):
    from pptx.enum.shapes import PP_PLACEHOLDER

    output = tmp_path / "result.pptx"
    specs = [{"placeholder_type": "hdr", "placeholder_orient": "vert", "placeholder_size": "quarter",
              "placeholder_idx": "4294967295"},
             {"placeholder_type": "sldImg", "placeholder_size": "half", "placeholder_idx": "007"},
             {"placeholder_type": "", "placeholder_orient": "", "placeholder_size": "", "placeholder_idx": ""}]
    result = call("add_slide_placeholder_shapes_json", media, output, placeholders_json=json.dumps(specs))
    assert_no_new_schema_faults(output)
    slide = slide_of(output, SLIDE)
    read = [shape_with_id(slide, shape_id).placeholder_format for shape_id in result["shape_ids"]]
    assert [(p.type, p.idx) for p in read] == [(PP_PLACEHOLDER.HEADER, 4294967295), (PP_PLACEHOLDER.SLIDE_IMAGE, 7),
                                               (PP_PLACEHOLDER.OBJECT, 0)]
