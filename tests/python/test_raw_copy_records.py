# test_raw_copy_records - edits that copy untouched parts byte for byte, on decks whose records are laid
# out unusually: bytes between records, data descriptors, long local extra fields, a file too large to be
# read whole at open. Every part the edit did not change keeps its local record exactly, the output's
# records lie back to back, and a deck cut short fails without output. Each deck is also read cold, its
# pages dropped from the page cache first, where the local headers are read ahead and their pages dropped
# again before the copy.
from __future__ import annotations

import json
import random
import struct
import zipfile
from pathlib import Path

import pytest
import velmora_native

import zipcraft
from helpers import CORPUS, drop_from_cache

SOURCE = CORPUS / "oxs-typical-15slides.pptx"
PADDING = "ppt/media/padding.bin"  # stored random bytes: the deck is then read from its file, not held whole
PICTURE = bytes.fromhex(
    "89504e470d0a1a0a0000000d4948445200000001000000010806000000"
    "1f15c4890000000d49444154789c6360f8cfc0f01f0005000201e2214bc70000000049454e44ae426082")


def local_extra(size: int) -> bytes:
    """A local extra field of `size` bytes under an id no reader knows."""
    return struct.pack("<HH", 0xCAFE, size - 4) + b"x" * (size - 4)


def layout(kind: str, index: int) -> dict:
    """Record options for entry `index` of a deck laid out as `kind`."""
    options: dict = {}
    if kind in ("gaps", "mixed") and index % 3 == 1:
        options["gap"] = b"\xee" * (5 + index)
    if kind in ("descriptors", "mixed") and index % 2 == 0:
        options["descriptor"] = "signed" if index % 4 == 0 else "unsigned"
    if kind in ("extras", "mixed") and index % 2 == 1:
        options["local_extra"] = local_extra([20, 100, 700][index % 3])
    return options


_DECKS: dict[str, bytes] = {}


def make_deck(path: Path, kind: str) -> Path:
    """The corpus deck rebuilt record by record as `kind` lays it out, with a large stored part added."""
    if kind not in _DECKS:
        _DECKS[kind] = zipcraft.build(deck_entries(kind))
    path.write_bytes(_DECKS[kind])
    return path


def deck_entries(kind: str) -> list[zipcraft.Entry]:
    entries = []
    with zipfile.ZipFile(SOURCE) as source:
        infos = source.infolist()
        for index, info in enumerate(infos):
            method = zipcraft.DEFLATED if info.compress_type == zipfile.ZIP_DEFLATED else zipcraft.STORED
            entries.append(zipcraft.Entry(info.filename, source.read(info), method, **layout(kind, index)))
    padding = random.Random(7).randbytes(3 << 20)
    entries.insert(len(entries) // 2, zipcraft.Entry(PADDING, padding, zipcraft.STORED, **layout(kind, 1)))
    return entries


def local_records(path: Path) -> dict[str, bytes]:
    """Each entry's local record (header, name, extra, data, descriptor), measured from the file's bytes."""
    data = path.read_bytes()
    records = {}
    with zipfile.ZipFile(path) as archive:
        for info in archive.infolist():
            at = info.header_offset
            assert data[at:at + 4] == b"PK\x03\x04", info.filename
            name_length, extra_length = struct.unpack_from("<HH", data, at + 26)
            end = at + 30 + name_length + extra_length + info.compress_size
            if info.flag_bits & 0x08:
                end += 16 if data[end:end + 4] == b"PK\x07\x08" else 12
            records[info.filename] = data[at:end]
    return records


def text_box(source: Path, output: Path) -> None:
    velmora_native.add_slide_text_box_with_text_json(str(source), str(output), 0, 10, 10, 1000, 1000, "raw run")


def picture(source: Path, output: Path) -> None:
    image = output.with_suffix(".png")
    image.write_bytes(PICTURE)
    velmora_native.add_slide_image_json(str(source), str(output), 0, str(image), 10, 10, 1000, 1000)


def batch(source: Path, output: Path) -> None:
    edits = [{"type": "set_shape_text", "slide_index": 1, "shape_index": 1, "replacement": "raw run"}]
    velmora_native.apply_edit_batch_json(str(source), str(output), json.dumps(edits))


OPERATIONS = {"text box": text_box, "picture": picture, "batch": batch}


@pytest.mark.parametrize("cache", ["warm", "cold"])
@pytest.mark.parametrize("kind", ["plain", "gaps", "descriptors", "extras", "mixed"])
@pytest.mark.parametrize("operation", OPERATIONS)
def test_untouched_records_are_copied_exactly_and_packed(kind, operation, cache, tmp_path):
    from pptx import Presentation

    source = make_deck(tmp_path / f"{kind}.pptx", kind)
    if cache == "cold":
        drop_from_cache(source)
    output = tmp_path / "out.pptx"
    OPERATIONS[operation](source, output)

    with zipfile.ZipFile(output) as archive:
        assert archive.testzip() is None
        infos = sorted(archive.infolist(), key=lambda info: info.header_offset)
        directory_start = archive.start_dir
        contents = {info.filename: archive.read(info) for info in infos}
    with zipfile.ZipFile(source) as archive:
        source_contents = {info.filename: archive.read(info) for info in archive.infolist()}

    before, after = local_records(source), local_records(output)
    unchanged = [name for name in source_contents if contents.get(name) == source_contents[name]]
    assert PADDING in unchanged and len(unchanged) >= len(source_contents) - 3
    for name in unchanged:
        assert after[name] == before[name], name
    # Records back to back from the start to the central directory: nothing of the source's gaps came along.
    ends = [info.header_offset + len(after[info.filename]) for info in infos]
    assert [info.header_offset for info in infos] == [0] + ends[:-1]
    assert ends[-1] == directory_start

    deck = Presentation(str(output))
    texts = [shape.text_frame.text for slide in deck.slides for shape in slide.shapes if shape.has_text_frame]
    if operation != "picture":
        assert "raw run" in texts
    else:
        assert any(shape.shape_type == 13 for shape in deck.slides[0].shapes)  # MSO_SHAPE_TYPE.PICTURE


def damage(source: Path, fault: str) -> str:
    """Damages the local record of the entry after the padding in `source`; returns that entry's name."""
    data = bytearray(source.read_bytes())
    with zipfile.ZipFile(source) as archive:
        infos = sorted(archive.infolist(), key=lambda info: info.header_offset)
    victim = infos[[info.filename for info in infos].index(PADDING) + 1]
    at = victim.header_offset
    if fault == "signature":
        data[at:at + 4] = b"\0\0\0\0"
    elif fault == "name":
        data[at + 30] ^= 0x20
    source.write_bytes(bytes(data))
    return victim.filename


@pytest.mark.parametrize("cache", ["warm", "cold"])
@pytest.mark.parametrize("fault", ["signature", "name"])
@pytest.mark.parametrize("operation", OPERATIONS)
def test_damaged_record_in_a_run_fails_without_output(fault, operation, cache, tmp_path):
    source = make_deck(tmp_path / "deck.pptx", "mixed")
    victim = damage(source, fault)
    if cache == "cold":
        drop_from_cache(source)
    output = tmp_path / "out.pptx"
    with pytest.raises(RuntimeError) as failure:
        OPERATIONS[operation](source, output)
    expected = {"signature": "Invalid local file header",
                "name": "local file header name does not match the central directory"}[fault]
    assert str(failure.value) == f"zip error: invalid Zip archive: {expected}"
    assert (failure.value.kind, failure.value.part, failure.value.path) == ("zip", victim, str(source))
    assert not output.exists()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["deck.pptx"] + (["out.png"] if operation == "picture" else [])
