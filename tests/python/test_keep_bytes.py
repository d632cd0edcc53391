# test_keep_bytes - a rewrite keeps the stored (compressed) bytes of every part whose content it leaves as it was.
from __future__ import annotations

import json
import re
import struct
import zipfile
from pathlib import Path

import pytest
import velmora
import velmora_native

from conftest import SAMPLE_DECK
from helpers import apply_batch, listing

DATE = (2001, 2, 3, 4, 5, 6)
ZIP_EPOCH = (1980, 1, 1, 0, 0, 0)
SLIDE1, SLIDE2, SLIDE3, SLIDE4 = (f"ppt/slides/slide{n}.xml" for n in (1, 2, 3, 4))
SLIDES = {f"ppt/slides/slide{n}.xml" for n in range(1, 7)}
NOWHERE = "text found on no slide"


@pytest.fixture
def deck(tmp_path: Path) -> Path:
    """The sample deck deflated again by zlib at level 1 and dated 2001: a part compressed anew by the
    engine or given a new header shows in its stored bytes and its date."""
    path = tmp_path / "in.pptx"
    with zipfile.ZipFile(SAMPLE_DECK) as source, zipfile.ZipFile(path, "w") as target:
        for info in source.infolist():
            entry = zipfile.ZipInfo(info.filename, DATE)
            entry.compress_type = info.compress_type
            target.writestr(entry, source.read(info), compresslevel=1)
    return path


def stored(path: Path) -> dict[str, tuple]:
    """name -> (date, method, CRC, content, the still-compressed bytes of its local record)."""
    data = path.read_bytes()
    entries = {}
    with zipfile.ZipFile(path) as archive:
        for info in archive.infolist():
            name_length, extra_length = struct.unpack_from("<HH", data, info.header_offset + 26)
            start = info.header_offset + 30 + name_length + extra_length
            entries[info.filename] = (info.date_time, info.compress_type, info.CRC, archive.read(info),
                                      data[start:start + info.compress_size])
    return entries


def check_rewrite(source: Path, output: Path, changed: set[str], reencoded: bool) -> dict[str, tuple]:
    """Exactly the parts of `changed` hold new content and new stored bytes; every other part keeps its
    stored bytes; dates are 1980-01-01 on a re-encoded package and on changed parts, else the input's."""
    before, after = stored(source), stored(output)
    assert list(after) == list(before)
    assert {name for name in after if after[name][3] != before[name][3]} == changed
    for name, (date, method, crc, _content, raw) in after.items():
        old_date, old_method, old_crc, _old_content, old_raw = before[name]
        assert method == old_method, name
        assert date == (ZIP_EPOCH if reencoded or name in changed else old_date), name
        if name in changed:
            assert raw != old_raw, name
        else:
            assert (crc, raw) == (old_crc, old_raw), name
    return after


def texts(xml: bytes) -> str:
    return "\n".join(re.findall(r"<a:t>([^<]*)</a:t>", xml.decode()))


def slides_holding(path: Path, text: str) -> set[str]:
    with zipfile.ZipFile(path) as archive:
        return {name for name in SLIDES if text in texts(archive.read(name))}


@pytest.mark.parametrize("search", ["AutoGen", "ColB", NOWHERE])
def test_replace_text_recompresses_only_the_slides_it_changes(deck, tmp_path, search):
    output = tmp_path / "out.pptx"
    result = json.loads(velmora_native.replace_slide_text_json(str(deck), str(output), search, "Zq&"))
    expected = slides_holding(deck, search)
    after = check_rewrite(deck, output, expected, reencoded=True)
    assert (result["replacements"] > 0) == bool(expected)
    for name in expected:
        assert search not in texts(after[name][3]) and "Zq&amp;" in texts(after[name][3])


@pytest.mark.parametrize(("text", "changed"), [("ColA", set()), ("new cell", {SLIDE3})])
def test_cell_edit_keeps_an_unchanged_slide(deck, tmp_path, text, changed):
    output = tmp_path / "out.pptx"
    velmora_native.replace_table_cell_text_json(str(deck), str(output), 2, 0, 0, 0, text)
    after = check_rewrite(deck, output, changed, reencoded=True)
    assert b"<a:t>" + text.encode() + b"</a:t>" in after[SLIDE3][3]


def test_batch_writes_unchanged_parts_as_raw_copies(deck, tmp_path):
    output = tmp_path / "out.pptx"
    apply_batch(deck, output, [
        {"type": "reorder_slides", "slide_indices": [0, 1, 2, 3, 4, 5]},
        {"type": "set_shape_text", "slide_index": 0, "shape_index": 0, "replacement": "new title"},
    ])
    after = check_rewrite(deck, output, {SLIDE1}, reencoded=False)
    assert b"new title" in after[SLIDE1][3]


def test_deletion_keeps_a_kept_slide_whose_links_alone_change(deck, tmp_path):
    """Slide 1 links to slide 2 without using the link in its XML: deleting slide 2 rewrites the
    relationships of slide 1 and leaves slide 1 itself as it was."""
    rels = "ppt/slides/_rels/slide1.xml.rels"
    linked = tmp_path / "linked.pptx"
    with zipfile.ZipFile(deck) as source, zipfile.ZipFile(linked, "w") as target:
        for info in source.infolist():
            content = source.read(info)
            if info.filename == rels:
                content = content.replace(b"</Relationships>", (
                    b'<Relationship Id="rId99" Target="slide2.xml" Type="http://schemas.openxmlformats.org/'
                    b'officeDocument/2006/relationships/slide"/></Relationships>'))
            target.writestr(info, content, compresslevel=1)
    output = tmp_path / "out.pptx"
    velmora_native.delete_slide_json(str(linked), str(output), SLIDE2)
    before, after = stored(linked), stored(output)
    assert SLIDE2 not in after and b"rId99" not in after[rels][3]
    assert after[SLIDE1][4] == before[SLIDE1][4] and after[SLIDE1][0] == ZIP_EPOCH


def test_a_part_replaced_by_its_own_content_is_written_as_untouched(deck, tmp_path):
    """A raw-copy rewrite copies such a part raw (its input date kept); a re-encoding one keeps its
    stored bytes under a new header, while a part given other content is compressed anew."""
    same_text = tmp_path / "same-text.pptx"
    result = velmora.replace_text(deck, same_text, {"AutoGen": "AutoGen"})
    assert result["matches"] > 0
    check_rewrite(deck, same_text, set(), reencoded=False)

    image = tmp_path / "image2.jpg"
    with zipfile.ZipFile(deck) as archive:
        image.write_bytes(archive.read("ppt/media/image2.jpg"))
    same_image = tmp_path / "same-image.pptx"
    result = json.loads(velmora_native.replace_slide_image_json(str(deck), str(same_image), "rId2", str(image)))
    assert set(result["replaced_parts"]) == {"ppt/media/image1.jpeg", "ppt/media/image2.jpg"}
    after = check_rewrite(deck, same_image, {"ppt/media/image1.jpeg"}, reencoded=True)
    assert after["ppt/media/image1.jpeg"][3] == image.read_bytes()


def with_wrong_crc(path: Path, name: str, output: Path) -> Path:
    """The package with the CRC of `name` off by one in its local and central headers."""
    data = bytearray(path.read_bytes())
    with zipfile.ZipFile(path) as archive:
        info = archive.getinfo(name)
        central = data.index(b"PK\x01\x02", archive.start_dir)
        while data[central + 46:central + 46 + len(name)] != name.encode():
            central = data.index(b"PK\x01\x02", central + 4)
    wrong = struct.pack("<I", (info.CRC + 1) & 0xFFFFFFFF)
    data[info.header_offset + 14:info.header_offset + 18] = wrong
    data[central + 16:central + 20] = wrong
    output.write_bytes(bytes(data))
    return output


@pytest.mark.parametrize(("part", "edit"), [
    (SLIDE4, lambda i, o: velmora_native.replace_slide_text_json(i, o, NOWHERE, "x")),
    (SLIDE3, lambda i, o: velmora_native.replace_table_cell_text_json(i, o, 2, 0, 0, 0, "ColA")),
    (SLIDE4, lambda i, o: velmora_native.replace_table_cell_text_json(i, o, 2, 0, 0, 0, "ColA")),
    (SLIDE4, lambda i, o: velmora_native.delete_slide_json(i, o, SLIDE2)),
    (SLIDE1, lambda i, o: apply_batch(i, o, [{"type": "set_shape_text", "slide_index": 0, "shape_index": 0,
                                              "replacement": "Title"}])),
])
def test_a_corrupt_part_passed_through_still_fails_the_call(deck, tmp_path, part, edit):
    corrupt = with_wrong_crc(deck, part, tmp_path / "corrupt.pptx")
    with pytest.raises(RuntimeError, match="invalid checksum"):
        edit(str(corrupt), str(tmp_path / "out" / "out.pptx"))
    assert listing(tmp_path / "out") == []
