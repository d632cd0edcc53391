# hostile_decks - small decks built to exhaust a reader: one function per case, each writing a file.
#
# Every deck is the repository's sample deck with one part replaced, written record by record
# with zipcraft so that declared sizes can say what a case needs. Huge parts are never held:
# their DEFLATE data repeats one independently compressed block, and their CRC-32 is combined
# arithmetically, so a deck declaring gigabytes takes a few milliseconds and about a megabyte.
from __future__ import annotations

import random
import zipfile
import zlib
from pathlib import Path

import zipcraft

SAMPLE = Path(__file__).resolve().parents[2] / "samples" / "sample.pptx"
SLIDE = "ppt/slides/slide1.xml"
BLOCK = 1 << 20  # bytes of content per repeated DEFLATE block
_FINAL_EMPTY_BLOCK = b"\x03\x00"  # a final, empty fixed-Huffman block: ends a raw DEFLATE stream


def _crc_shift_matrix(length: int) -> list[int]:
    """Columns of the linear map that carries a CRC-32 register over `length` zero bytes."""
    base = zlib.crc32(bytes(length), 0)
    return [zlib.crc32(bytes(length), 1 << bit) ^ base for bit in range(32)]


def _apply(matrix: list[int], value: int) -> int:
    out = 0
    for bit in range(32):
        if value >> bit & 1:
            out ^= matrix[bit]
    return out


def repeated_crc(block: bytes, count: int) -> int:
    """zlib.crc32(block * count), without building block * count: crc32(block, c) is
    shift(c) ^ crc32(block), with shift linear in c and fixed by the block's length."""
    shift = _crc_shift_matrix(len(block))
    block_crc = zlib.crc32(block)
    crc = 0
    for _ in range(count):
        crc = _apply(shift, crc) ^ block_crc
    return crc


def repeated_deflate(block: bytes, count: int) -> bytes:
    """A raw DEFLATE stream of `block` repeated `count` times: each copy is one block compressed
    on its own and ended by a full flush (byte aligned, no reference to earlier data)."""
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    segment = packer.compress(block) + packer.flush(zlib.Z_FULL_FLUSH)
    return segment * count + _FINAL_EMPTY_BLOCK


def sample_entries(replace: dict[str, zipcraft.Entry] | None = None) -> list[zipcraft.Entry]:
    """The sample deck's entries, deflated, with the named ones replaced in place."""
    replace = replace or {}
    with zipfile.ZipFile(SAMPLE) as archive:
        return [
            replace.get(name) or zipcraft.Entry(name, archive.read(name), zipcraft.DEFLATED)
            for name in archive.namelist()
        ]


def sample_part(name: str) -> bytes:
    with zipfile.ZipFile(SAMPLE) as archive:
        return archive.read(name)


def huge_part_entry(name: str, size: int, *, declared: int | None = None, zip64: bool = False) -> zipcraft.Entry:
    """An entry whose content is `size` blanks (a whole number of BLOCKs), declaring `declared`
    bytes (the true size when None) with the true CRC; `zip64` moves the sizes to a ZIP64 field."""
    count = size // BLOCK
    block = b" " * BLOCK
    return zipcraft.Entry(
        name,
        b"",
        zipcraft.DEFLATED,
        payload=repeated_deflate(block, count),
        crc=repeated_crc(block, count),
        size=count * BLOCK if declared is None else declared,
        zip64=zip64,
    )


def huge_slide(path: Path, size: int = 1 << 30) -> Path:
    """The first slide holds `size` bytes, declared honestly (about 1 MB stored for 1 GiB)."""
    zipcraft.write(path, sample_entries({SLIDE: huge_part_entry(SLIDE, size)}))
    return path


def lying_slide(path: Path, size: int = 1 << 30) -> Path:
    """The first slide inflates to `size` bytes but declares only the sample slide's size."""
    declared = len(sample_part(SLIDE))
    zipcraft.write(path, sample_entries({SLIDE: huge_part_entry(SLIDE, size, declared=declared)}))
    return path


def zip64_slide(path: Path, declared: int = 5 << 30) -> Path:
    """The first slide declares `declared` bytes (4 GiB or more) in a ZIP64 extra field; its
    data is a 1 GiB stream, so only the declaration reaches beyond 4 GiB."""
    entry = huge_part_entry(SLIDE, 1 << 30, declared=declared, zip64=True)
    zipcraft.write(path, sample_entries({SLIDE: entry}))
    return path


def padded_slide(path: Path, size: int, *, seed: int = 1) -> Path:
    """The first slide padded to about `size` bytes with a comment of pseudo-random letters
    before the end of its shape tree: valid XML that inflates about 1.7:1, as text does."""
    slide = sample_part(SLIDE)
    filler_length = max(0, size - len(slide) - 8)
    letters = random.Random(seed).randbytes(filler_length).translate(_LETTERS)
    padded = slide.replace(b"</p:spTree>", b"<!--" + letters + b"-->\n</p:spTree>", 1)
    packer = zlib.compressobj(1, zlib.DEFLATED, -15)  # the fastest level: padding is for size only
    payload = packer.compress(padded) + packer.flush()
    zipcraft.write(path, sample_entries({SLIDE: zipcraft.Entry(SLIDE, padded, zipcraft.DEFLATED, payload=payload)}))
    return path


_LETTERS = bytes(97 + byte % 26 for byte in range(256))


def _nested_groups(depth: int) -> bytes:
    """`depth` group shapes, each the only member of the one before, the innermost holding a text box."""
    opening = (
        b'<p:grpSp><p:nvGrpSpPr><p:cNvPr id="%d" name="G%d"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
        b'<p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="100" cy="100"/><a:chOff x="0" y="0"/>'
        b'<a:chExt cx="100" cy="100"/></a:xfrm></p:grpSpPr>'
    )
    inner = (
        b'<p:sp><p:nvSpPr><p:cNvPr id="%d" name="Inner"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr>'
        b'<p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="100" cy="100"/></a:xfrm></p:spPr>'
        b"<p:txBody><a:bodyPr/><a:p><a:r><a:t>deepest</a:t></a:r></a:p></p:txBody></p:sp>" % (depth + 100)
    )
    return b"".join(opening % (n + 100, n) for n in range(depth)) + inner + b"</p:grpSp>" * depth


def nested_groups(path: Path, depth: int) -> Path:
    """The first slide's shape tree ends with groups nested `depth` levels deep (10,000 levels
    make a deck of about 50 KB)."""
    slide = sample_part(SLIDE).replace(b"</p:spTree>", _nested_groups(depth) + b"</p:spTree>", 1)
    zipcraft.write(path, sample_entries({SLIDE: zipcraft.Entry(SLIDE, slide, zipcraft.DEFLATED)}))
    return path
