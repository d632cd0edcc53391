# shape_package_checks - checks shared by the shape tests: raw entry comparison, schema validation, shapes read back.
from __future__ import annotations

import json
import re
import struct
import sys
import zipfile
from collections import Counter
from pathlib import Path

from pptx import Presentation
from pptx.enum.shapes import MSO_SHAPE_TYPE

from helpers import CORPUS, SHARED
SCHEMAS = SHARED / "schemas"
SLIDE_ROOT = "{http://schemas.openxmlformats.org/presentationml/2006/main}sld"
ERROR_PREFIXES = ("io error: ", "zip error: ", "xml error: ", "xml text decode error: ", "invalid input: ")


LOCAL_HEADER = struct.Struct("<IHHHHHIIIHH")  # + name + extra + data (+ data descriptor)
LOCAL_SIGNATURE = 0x04034B50
DESCRIPTOR_SIGNATURE = 0x08074B50
ZIP64_MARKER = 0xFFFFFFFF


def has_zip64_field(extra: bytes) -> bool:
    while len(extra) >= 4:
        tag, length = struct.unpack_from("<HH", extra)
        if tag == 0x0001:
            return True
        extra = extra[4 + length:]
    return False


def local_record(data: bytes, info: zipfile.ZipInfo) -> bytes:
    """The entry's whole local record as stored: header, name, extra, data and any data descriptor
    (signed or not, 64-bit sizes when the entry uses ZIP64). Measured here from the bytes, so a
    reader that mis-measures a record cannot agree with it by accident."""
    offset = info.header_offset
    fields = LOCAL_HEADER.unpack_from(data, offset)
    assert fields[0] == LOCAL_SIGNATURE, f"{info.filename}: no local header at {offset}"
    flags, name_length, extra_length = fields[2], fields[9], fields[10]
    extra_start = offset + LOCAL_HEADER.size + name_length
    end = extra_start + extra_length + info.compress_size
    if flags & 0x0008:
        zip64 = has_zip64_field(data[extra_start:extra_start + extra_length]) or max(
            info.compress_size, info.file_size) >= ZIP64_MARKER
        signed = struct.unpack_from("<I", data, end)[0] == DESCRIPTOR_SIGNATURE
        end += 4 * signed + (20 if zip64 else 12)
    return data[offset:end]


def raw_entries(path: Path) -> list[tuple[tuple, bytes]]:
    """Every entry in order: its central-directory fields and its whole local record as stored
    (header, still compressed data, data descriptor)."""
    data = Path(path).read_bytes()
    with zipfile.ZipFile(path) as archive:
        return [((info.filename, info.date_time, info.compress_type, info.CRC, info.compress_size,
                  info.file_size, info.flag_bits, info.external_attr, info.create_system, info.extra,
                  info.comment), local_record(data, info))
                for info in archive.infolist()]


def assert_only_part_changed(source: Path, output: Path, part: str) -> None:
    """Every entry but `part` is byte-identical, header fields included, in the same order;
    `part` keeps its place and compression method."""
    before, after = raw_entries(source), raw_entries(output)
    assert [f[0] for f, _ in before] == [f[0] for f, _ in after]
    for (old_fields, old_raw), (new_fields, new_raw) in zip(before, after):
        if old_fields[0] == part:
            assert new_fields[2] == old_fields[2], "the replaced part keeps its compression method"
            assert new_raw != old_raw
        else:
            assert (new_fields, new_raw) == (old_fields, old_raw), old_fields[0]


ZIP_EPOCH = (1980, 1, 1, 0, 0, 0)


def assert_reencoded_with_changed_parts(source: Path, output: Path, changed: set[str]) -> None:
    """A re-encoding rewrite: same names, order, methods and kinds, every date 1980-01-01, and new
    content exactly in the parts of `changed`."""
    with zipfile.ZipFile(source) as before, zipfile.ZipFile(output) as after:
        old, new = before.infolist(), after.infolist()
        assert [i.filename for i in old] == [i.filename for i in new]
        for old_info, new_info in zip(old, new):
            assert new_info.date_time == ZIP_EPOCH, new_info.filename
            assert new_info.compress_type == old_info.compress_type, new_info.filename
            assert new_info.is_dir() == old_info.is_dir(), new_info.filename
            same = before.read(old_info) == after.read(new_info)
            assert same != (old_info.filename in changed), old_info.filename


def part_text(path: Path, part: str) -> str:
    with zipfile.ZipFile(path) as archive:
        return archive.read(part).decode("utf-8")


def schema_errors(path: Path, part: str) -> str:
    """Empty when the slide part validates against the ECMA-376 transitional schemas."""
    if str(SCHEMAS) not in sys.path:
        sys.path.insert(0, str(SCHEMAS))
    import validate

    with zipfile.ZipFile(path) as archive:
        status, detail = validate.check_part(archive.read(part), validate.PML, SLIDE_ROOT, True)
    return "" if status == "OK" else detail


def slide_schema_faults(xml: bytes) -> Counter:
    """Every fault the ECMA-376 transitional schemas find in a slide part (after the validator's
    markup-compatibility step, known quirks forgiven), without line numbers, so that the faults
    of an edited slide can be compared with those of the slide it came from."""
    if str(SCHEMAS) not in sys.path:
        sys.path.insert(0, str(SCHEMAS))
    import validate

    status, detail = validate.check_part(xml, validate.PML, SLIDE_ROOT, True, lenient=True)
    if status == "OK" or not detail.startswith("line "):
        return Counter([detail] if status != "OK" else [])  # not well-formed, wrong root, markup compatibility
    schema = validate.PML.schema
    return Counter(e.message for e in schema.error_log if not validate._is_known_quirk(e.message))


def max_shape_id(slide_xml: str) -> int:
    ids = [int(v) for v in re.findall(r'<p:cNvPr[^>]*?\bid="(\d+)"', slide_xml)]
    return max(ids, default=0)


def all_shapes(shapes):
    """Every shape of a python-pptx shape collection, members of groups included, in document order."""
    for shape in shapes:
        yield shape
        if shape.shape_type == MSO_SHAPE_TYPE.GROUP:
            yield from all_shapes(shape.shapes)


def slide_of(path: Path, slide_index: int):
    return Presentation(str(path)).slides[slide_index]


def shape_with_id(slide, shape_id: int):
    found = [shape for shape in all_shapes(slide.shapes) if shape.shape_id == shape_id]
    assert len(found) == 1, f"{len(found)} shapes with id {shape_id}"
    return found[0]


def summary_text(**fields) -> str:
    """The pretty JSON of a result record: members in the given order, two-space indentation."""
    return json.dumps(fields, indent=2, ensure_ascii=False)


PATH = [{"type": "move_to", "x": 0, "y": 0}, {"type": "line_to", "x": 50, "y": 80}, {"type": "close"}]


def call_shape_function(function: str, deck: Path, slide: int, folder: Path, output: Path, **given):
    """Calls a shape-adding function of velmora_native on slide `slide` of `deck`, every argument well formed
    unless given: group 0 and its child 1, a triangle path, the picture, movie and object files made in folder
    (picture.png, clip.mp4, object.bin), 10 EMU for every other position and size. Returns the parsed result."""
    import inspect

    import velmora_native

    connector = "connector" in function and "auto_shapes" not in function
    values = {
        "input": str(deck), "output": str(output), "slide_index": slide, "group_index": 0,
        "nested_group_child_index": 1, "deeper_group_child_index": 0, "text": "t",
        "preset_geometry": "line" if connector else "rect", "begin_preset_geometry": "rect",
        "end_preset_geometry": "rect", "connector_preset_geometry": "line", "path_w": 50, "path_h": 80,
        "operations_json": json.dumps(PATH), "image_path": str(folder / "picture.png"),
        "movie_path": str(folder / "clip.mp4"), "poster_frame_path": str(folder / "picture.png"),
        "mime_type": "video/mp4", "object_path": str(folder / "object.bin"), "prog_id": "Package",
        "icon_path": None, "rows": 2, "cols": 2, "begin_cxn_pt_idx": 0, "end_cxn_pt_idx": 0,
        "placeholders_json": json.dumps([{"placeholder_type": "body"}]),
        "layout_index": 1, "adjustment_guides_json": "[]", "cell_texts_json": "[]",
    }
    callable_ = getattr(velmora_native, function)
    args = []
    for name in inspect.signature(callable_).parameters:
        if name in given:
            args.append(given[name])
        elif name in values:
            args.append(values[name])
        elif name.endswith("_emu"):
            args.append(10)
        else:
            args.append(None)  # optional glue ends and placeholder attributes
    return json.loads(callable_(*args))
