# test_copy_checks - a re-encoding rewrite checks every part it copies, large media included, and fails at
# the first bad entry in archive order whatever else is wrong further on, read from the page cache or cold
# from the disk.
from __future__ import annotations

import os
import random
import zipfile
from pathlib import Path

import pytest
import velmora_native

from conftest import SAMPLE_DECK
from helpers import drop_from_cache, listing

MEDIA = "ppt/media/noise.bin"
MEDIA2 = "ppt/media/noise2.bin"
ODD = "ppt/media/odd.bin"
SLIDE2 = "ppt/slides/slide2.xml"
NOWHERE = "text found on no slide"
NOISE = random.Random(20).randbytes(3 << 20)  # incompressible: zlib keeps it in stored blocks

OPERATIONS = {
    "replace text": lambda i, o: velmora_native.replace_slide_text_json(i, o, NOWHERE, "x"),
    "replace text, one match": lambda i, o: velmora_native.replace_slide_text_json(i, o, "AutoGen", "x"),
    "delete slide": lambda i, o: velmora_native.delete_slide_json(i, o, SLIDE2),
}


def build(path: Path, media_level: int, first: tuple[str, ...] = (), last: tuple[str, ...] = (),
          noise: bytes = NOISE) -> Path:
    """The sample deck with the named extra entries written before and after its own: MEDIA and MEDIA2
    (`noise`, DEFLATE at `media_level`) and ODD (bzip2, which the engine cannot read)."""
    extra = {MEDIA: (noise, zipfile.ZIP_DEFLATED, media_level), MEDIA2: (noise, zipfile.ZIP_DEFLATED, media_level),
             ODD: (b"odd" * 100, zipfile.ZIP_BZIP2, None)}
    with zipfile.ZipFile(SAMPLE_DECK) as source, zipfile.ZipFile(path, "w") as target:
        def put(name):
            content, method, level = extra[name]
            target.writestr(zipfile.ZipInfo(name), content, compress_type=method, compresslevel=level)
        for name in first:
            put(name)
        for info in source.infolist():
            target.writestr(info, source.read(info))
        for name in last:
            put(name)
    return path


def data_offset(data: bytes, path: Path, name: str) -> int:
    with zipfile.ZipFile(path) as archive:
        offset = archive.getinfo(name).header_offset
    name_length, extra_length = int.from_bytes(data[offset + 26:offset + 28], "little"), \
        int.from_bytes(data[offset + 28:offset + 30], "little")
    return offset + 30 + name_length + extra_length


def damaged(path: Path, name: str, at: int, value: int) -> Path:
    """The package with byte `at` of `name`'s stored data (negative: from the end) set to `value`."""
    data = bytearray(path.read_bytes())
    start = data_offset(bytes(data), path, name)
    with zipfile.ZipFile(path) as archive:
        size = archive.getinfo(name).compress_size
    data[start + (at % size)] = value
    path.write_bytes(bytes(data))
    return path


# (level, byte of the stored data, value) -> the reason zlib gives for it. Level 0 keeps the noise in
# stored blocks (header byte, LEN, NLEN, bytes); level 6 writes compressed blocks around it.
DAMAGE = {
    "stored blocks, a content byte": ((0, 100_000, 0x55), "invalid checksum"),
    "stored blocks, a length check": ((0, 3, 0x00), "invalid stored block lengths"),
    "stored blocks, a reserved block type": ((0, 0, 0x06), "invalid block type"),
    "stored blocks, cut short": ((0, 65_540, 0x01), "invalid"),
    "compressed blocks, the last byte": ((6, -1, 0x00), "invalid checksum"),
}


@pytest.mark.parametrize("operation", sorted(OPERATIONS))
@pytest.mark.parametrize("case", sorted(DAMAGE))
def test_damaged_media_fails_the_call_and_leaves_nothing(tmp_path, operation, case):
    (level, at, value), reason = DAMAGE[case]
    source = build(tmp_path / "in.pptx", level, last=(MEDIA,))
    with zipfile.ZipFile(source) as archive:
        original = archive.read(MEDIA)
        stored = archive.getinfo(MEDIA).compress_size
    assert original == NOISE
    data = source.read_bytes()[data_offset(source.read_bytes(), source, MEDIA):][:stored]
    if level == 0:
        assert data[0] & 0x06 == 0, "the fixture's media is not in stored blocks"
    if data[at % stored] == value:
        pytest.skip("the byte already holds the value")
    damaged(source, MEDIA, at, value)
    with zipfile.ZipFile(source) as archive, pytest.raises(Exception):
        archive.read(MEDIA)  # an independent reader finds the damage too
    out = tmp_path / "out"
    with pytest.raises(RuntimeError, match=reason) as failure:
        OPERATIONS[operation](str(source), str(out / "out.pptx"))
    assert "io error: " in str(failure.value) or "zip error: " in str(failure.value)
    assert failure.value.part == MEDIA
    assert listing(out) == []


@pytest.mark.parametrize("cache", ["warm", "cold"])
@pytest.mark.parametrize("operation", sorted(OPERATIONS))
@pytest.mark.parametrize("level", [0, 6])
def test_sound_media_is_copied_with_its_stored_bytes(tmp_path, operation, level, cache):
    source = build(tmp_path / "in.pptx", level, first=(MEDIA,))
    if cache == "cold":
        drop_from_cache(source)
    output = tmp_path / "out.pptx"
    OPERATIONS[operation](str(source), str(output))
    with zipfile.ZipFile(source) as before, zipfile.ZipFile(output) as after:
        assert after.testzip() is None
        assert after.read(MEDIA) == NOISE
        old, new = before.getinfo(MEDIA), after.getinfo(MEDIA)
        assert (new.CRC, new.compress_size, new.date_time) == (old.CRC, old.compress_size, (1980, 1, 1, 0, 0, 0))
    src, out = source.read_bytes(), output.read_bytes()
    start_in, start_out = data_offset(src, source, MEDIA), data_offset(out, output, MEDIA)
    assert out[start_out:start_out + old.compress_size] == src[start_in:start_in + old.compress_size]


@pytest.mark.parametrize("cache", ["warm", "cold"])
@pytest.mark.parametrize("operation", sorted(OPERATIONS))
def test_the_first_of_two_damaged_entries_names_the_failure(tmp_path, operation, cache):
    source = build(tmp_path / "in.pptx", 0, first=(MEDIA,), last=(MEDIA2,))
    damaged(damaged(source, MEDIA, 3, 0x00), MEDIA2, 100_000, 0x55)
    if cache == "cold":
        drop_from_cache(source)
    with pytest.raises(RuntimeError, match="invalid stored block lengths") as failure:
        OPERATIONS[operation](str(source), str(tmp_path / "out" / "out.pptx"))
    assert failure.value.part == MEDIA
    assert listing(tmp_path / "out") == []


@pytest.mark.parametrize("operation", ["replace text", "replace text, one match"])
def test_damaged_media_and_an_unreadable_entry_fail_on_the_first(tmp_path, operation):
    """Found while the package is written (a deletion meets the unreadable entry while it plans)."""
    media_first = damaged(build(tmp_path / "a.pptx", 0, first=(MEDIA,), last=(ODD,)), MEDIA, 100_000, 0x55)
    with pytest.raises(RuntimeError, match="invalid checksum") as failure:
        OPERATIONS[operation](str(media_first), str(tmp_path / "out" / "a.pptx"))
    assert failure.value.part == MEDIA

    odd_first = damaged(build(tmp_path / "b.pptx", 0, first=(ODD,), last=(MEDIA,)), MEDIA, 100_000, 0x55)
    with pytest.raises(RuntimeError, match="compression method 12 is not supported") as failure:
        OPERATIONS[operation](str(odd_first), str(tmp_path / "out" / "b.pptx"))
    assert failure.value.part == ODD
    assert listing(tmp_path / "out") == []


def test_an_output_over_the_input_keeps_the_input_when_a_copy_fails(tmp_path):
    source = damaged(build(tmp_path / "in.pptx", 0, last=(MEDIA,)), MEDIA, 100_000, 0x55)
    before = source.read_bytes()
    with pytest.raises(RuntimeError, match="invalid checksum"):
        velmora_native.delete_slide_json(str(source), str(source), SLIDE2)
    assert source.read_bytes() == before
    assert sorted(os.listdir(tmp_path)) == ["in.pptx"]


def only_slide2_uses(path: Path, *names: str) -> Path:
    """The package with relationships from slide 2 alone to the media `names`."""
    rels_name = "ppt/slides/_rels/slide2.xml.rels"
    links = "".join(f'<Relationship Id="rIdNoise{i}" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                    f'relationships/image" Target="../media/{name.rsplit("/", 1)[1]}"/>' for i, name in enumerate(names))
    rewritten = path.with_suffix(".linked.pptx")
    with zipfile.ZipFile(path) as source, zipfile.ZipFile(rewritten, "w") as target:
        for info in source.infolist():
            data = source.read(info)
            if info.filename == rels_name:
                data = data.replace(b"</Relationships>", links.encode() + b"</Relationships>")
            target.writestr(info, data, compress_type=info.compress_type)
    rewritten.replace(path)
    return path


@pytest.mark.parametrize("level", [0, 6])
@pytest.mark.parametrize("place", ["first", "last"])
@pytest.mark.parametrize("size", [300_000, len(NOISE)])
def test_damaged_media_only_the_deleted_slide_uses_goes_unread(tmp_path, level, place, size):
    """The deletion leaves the media out, so its damage never fails it (the entries are checked from the
    start of the call, before it knows which ones it copies); a damaged part it keeps still fails. A
    package read whole (the smaller media) has every entry checked on the thread; in a larger one the
    writer checks its share of the large entries, MEDIA2 here, and the thread the others."""
    source = build(tmp_path / "in.pptx", level, **{place: (MEDIA2, MEDIA)}, noise=NOISE[:size])
    damaged(damaged(only_slide2_uses(source, MEDIA), MEDIA, 3, 0x00), MEDIA, -1, 0x00)
    with zipfile.ZipFile(source) as archive, pytest.raises(Exception):
        archive.read(MEDIA)
    output = tmp_path / "out.pptx"
    velmora_native.delete_slide_json(str(source), str(output), SLIDE2)
    with zipfile.ZipFile(output) as after:
        assert after.testzip() is None
        assert MEDIA not in after.namelist() and SLIDE2 not in after.namelist()
        assert after.read(MEDIA2) == NOISE[:size]

    damaged(source, MEDIA2, *((100_000, 0x55) if level == 0 else (-1, 0x00)))
    with pytest.raises(RuntimeError, match="invalid") as failure:
        velmora_native.delete_slide_json(str(source), str(tmp_path / "out" / "out.pptx"), SLIDE2)
    assert failure.value.part == MEDIA2
    assert listing(tmp_path / "out") == []
