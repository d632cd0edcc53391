# test_movies_ole - movies and OLE objects added to real decks, read back by python-pptx, and refused bad input.
from __future__ import annotations

import json
import os
import subprocess
import sys
import textwrap
import zipfile
from pathlib import Path

import pytest
import velmora_native
from pptx.enum.shapes import MSO_SHAPE_TYPE

from helpers import MISSING_FILE, read_with_python_pptx
from package_integrity import integrity_problems
from shape_package_checks import CORPUS, SCHEMAS, max_shape_id, part_text, shape_with_id, slide_of, slide_schema_faults

TYPES_ROOT = "{http://schemas.openxmlformats.org/package/2006/content-types}Types"
GROUP_DECK = CORPUS / "poi-Scheinecker-repacked-groups.pptx"
GROUP_SLIDE = 17
# Group arguments and the path to the receiving container (see test_shapes_groups).
GROUP_TARGETS = {
    "group": ("add_slide_group_ole_object_json", [0], [0]),
    "nested group": ("add_slide_nested_group_ole_object_json", [0, 1], [0, 1]),
    "deeper nested group": ("add_slide_deeper_nested_group_ole_object_json", [0, 1, 0], [0, 1, 0]),
    "new group in a group": ("add_slide_nested_group_ole_object_in_new_group_json", [0], [0, -1]),
}
MOVIE_DECKS = ["mkd-test-chart-table.pptx", "pyx-shp-movie-props-mp4.pptx", "sc-video-case001-mp4.pptx",
               "oo-new-en-US.pptx", "poi-Scheinecker-repacked-groups.pptx"]


@pytest.fixture
def files(tmp_path):
    movie = tmp_path / "Clip & Co.MP4"
    movie.write_bytes(os.urandom(4096))
    poster = tmp_path / "poster.png"
    poster.write_bytes(velmora_poster_png())
    obj = tmp_path / "book.xlsx"
    obj.write_bytes(b"PK\x03\x04 an embedded workbook " + os.urandom(2048))
    return movie, poster, obj


def velmora_poster_png() -> bytes:
    import struct
    import zlib

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"\x00\x10\x20\x30")) + chunk(b"IEND", b""))


def content_types_valid(path: Path) -> bool:
    if str(SCHEMAS) not in sys.path:
        sys.path.insert(0, str(SCHEMAS))
    import validate

    with zipfile.ZipFile(path) as archive:
        return validate.check_part(archive.read("[Content_Types].xml"), validate.TYPES, TYPES_ROOT, False)[0] == "OK"


def assert_sound_edit(source: Path, output: Path, part: str) -> None:
    """No new schema fault on the slide, no new wiring fault, valid content types."""
    with zipfile.ZipFile(source) as before, zipfile.ZipFile(output) as after:
        assert not slide_schema_faults(after.read(part)) - slide_schema_faults(before.read(part))
    assert set(integrity_problems(output)) <= set(integrity_problems(source))
    assert content_types_valid(output)


@pytest.mark.parametrize("deck", MOVIE_DECKS)
def test_movie_is_a_media_shape_with_its_bytes(deck, files, tmp_path):
    movie, poster, _ = files
    source, output = CORPUS / deck, tmp_path / "out.pptx"
    result = json.loads(velmora_native.add_slide_movie_json(str(source), str(output), 0, str(movie), str(poster),
                                                            100, 200, 3000, 4000, "video/mp4"))
    part = result["slide_part"]
    assert result["shape_id"] == max_shape_id(part_text(source, part)) + 1
    slide = read_with_python_pptx(output, tmp_path).slides[0]
    shape = shape_with_id(slide, result["shape_id"])
    assert (shape.shape_type, shape.name) == (MSO_SHAPE_TYPE.MEDIA, "Clip & Co.MP4")
    assert (shape.left, shape.top, shape.width, shape.height) == (100, 200, 3000, 4000)
    with zipfile.ZipFile(output) as archive:
        assert archive.read(result["media_part"]) == movie.read_bytes()
        assert archive.read(result["poster_part"]) == poster.read_bytes()
        xml = archive.read(part).decode()
    before = part_text(source, part)
    timing = before.find("<p:timing")
    # One timing tree either way; a tree without a time node list to join is left without the node.
    assert xml.count("<p:timing") == (before.count("<p:timing") if timing >= 0 else 1)
    playable = timing < 0 or "</p:childTnLst>" in before[timing:]
    assert (f'<p:spTgt spid="{result["shape_id"]}"/>' in xml) == playable
    assert_sound_edit(source, output, part)


def test_ole_object_at_top_level_keeps_prog_id_and_bytes(files, tmp_path):
    _, poster, obj = files
    source, output = CORPUS / "pyx-shp-access-ole-object.pptx", tmp_path / "out.pptx"
    result = json.loads(velmora_native.add_slide_ole_object_json(
        str(source), str(output), 0, str(obj), 'Excel.Sheet.12 & "x"', 10, 20, 30, 40, str(poster), 50, 60))
    shape = shape_with_id(read_with_python_pptx(output, tmp_path).slides[0], result["shape_id"])
    assert shape.shape_type == MSO_SHAPE_TYPE.EMBEDDED_OLE_OBJECT
    assert shape.ole_format.prog_id == 'Excel.Sheet.12 & "x"'
    assert shape.ole_format.blob == obj.read_bytes()
    assert result["ole_part"].startswith("ppt/embeddings/oleObject") and result["ole_part"].endswith(".bin")
    assert_sound_edit(source, output, result["slide_part"])


@pytest.mark.parametrize("target", GROUP_TARGETS, ids=GROUP_TARGETS.keys())
def test_ole_object_in_groups_with_builtin_icon(target, files, tmp_path):
    _, _, obj = files
    function, group_args, path = GROUP_TARGETS[target]
    output = tmp_path / "out.pptx"
    result = json.loads(getattr(velmora_native, function)(
        str(GROUP_DECK), str(output), GROUP_SLIDE, *group_args, str(obj), "Package", 1, 2, 3, 4, None, 5, 6))
    slide = slide_of(output, GROUP_SLIDE)
    container = [s for s in slide.shapes if s.shape_type == MSO_SHAPE_TYPE.GROUP][path[0]]
    for index in path[1:]:
        container = list(container.shapes)[index]
    shape = list(container.shapes)[-1]
    assert shape.shape_id == result["shape_id"]
    assert (shape.shape_type, shape.ole_format.prog_id) == (MSO_SHAPE_TYPE.EMBEDDED_OLE_OBJECT, "Package")
    assert shape.ole_format.blob == obj.read_bytes()
    with zipfile.ZipFile(output) as archive:
        icon = archive.read(result["icon_part"])
    assert result["icon_part"].endswith(".png") and icon.startswith(b"\x89PNG")
    from PIL import Image  # python-pptx depends on Pillow

    with Image.open(__import__("io").BytesIO(icon)) as image:
        image.load()
        assert (image.size, image.mode) == ((1, 1), "RGBA")
    assert_sound_edit(GROUP_DECK, output, result["slide_part"])


def rewritten(source: Path, target: Path, change) -> Path:
    """`source` with each entry passed through change(name, bytes) -> bytes | None (None drops it)."""
    with zipfile.ZipFile(source) as before, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as after:
        for info in before.infolist():
            data = change(info.filename, before.read(info))
            if data is not None:
                after.writestr(info, data)
    return target


DECK = CORPUS / "mkd-test-chart-table.pptx"
SLIDE_RELS = "ppt/slides/_rels/slide1.xml.rels"


def test_slide_without_relationship_part_gets_one(files, tmp_path):
    movie, poster, obj = files
    source = rewritten(DECK, tmp_path / "in.pptx", lambda n, d: None if n == SLIDE_RELS else d)
    for call in (
        lambda out: velmora_native.add_slide_movie_json(str(source), str(out), 0, str(movie), str(poster), 1, 2, 3, 4,
                                                        "video/mp4"),
        lambda out: velmora_native.add_slide_ole_object_json(str(source), str(out), 0, str(obj), "Package", 1, 2, 3,
                                                             4, None, 5, 6),
    ):
        output = tmp_path / "out.pptx"
        result = json.loads(call(output))
        with zipfile.ZipFile(output) as archive:
            names = archive.namelist()
        assert names[-3] == SLIDE_RELS  # the new relationship part, then the two new parts
        assert "rId1" in result.values() and "rId2" in result.values()
        assert_sound_edit(source, output, "ppt/slides/slide1.xml")


def bad(tmp_path, files):
    movie, poster, obj = files
    missing = str(tmp_path / "missing")
    no_rels_end = rewritten(DECK, tmp_path / "rels.pptx",
                            lambda n, d: d.replace(b"</Relationships>", b"") if n == SLIDE_RELS else d)
    no_types = rewritten(DECK, tmp_path / "types.pptx", lambda n, d: None if n == "[Content_Types].xml" else d)
    not_utf8 = os.fsdecode(b"clip-\xff.mp4")

    def movie_call(movie_path=str(movie), poster_path=str(poster), deck=DECK, mime="video/mp4"):
        return lambda out: velmora_native.add_slide_movie_json(str(deck), str(out), 0, movie_path, poster_path, 1, 2,
                                                               3, 4, mime)

    def ole_call(object_path=str(obj), icon=None, deck=DECK):
        return lambda out: velmora_native.add_slide_ole_object_json(str(deck), str(out), 0, object_path, "P", 1, 2, 3,
                                                                    4, icon, 5, 6)

    return {
        "missing movie": (movie_call(movie_path=missing + ".mp4"), (MISSING_FILE, missing + ".mp4")),
        "movie is a folder": (movie_call(movie_path=str(tmp_path)), "invalid input: movie path has no extension: "
                              + str(tmp_path)),
        "missing poster": (movie_call(poster_path=missing + ".png"), (MISSING_FILE, missing + ".png")),
        "missing object": (ole_call(object_path=missing), (MISSING_FILE, missing)),
        "missing icon": (ole_call(icon=missing + ".png"), (MISSING_FILE, missing + ".png")),
        "movie without extension": (movie_call(movie_path=missing), f"invalid input: movie path has no extension: {missing}"),
        "poster without extension": (movie_call(poster_path=missing), f"invalid input: image path has no extension: {missing}"),
        "icon without extension": (ole_call(icon=missing), f"invalid input: image path has no extension: {missing}"),
        "unsupported poster": (movie_call(poster_path="p.svg"), "invalid input: unsupported image extension: svg"),
        "movie name not UTF-8": (movie_call(movie_path=not_utf8),
                                 "invalid input: movie_path holds a lone surrogate U+DCFF, a character XML cannot carry"),
        "mime type not a content type": (movie_call(mime="mp4"),
                                         "invalid input: mime type is not a valid content type: mp4"),
        "movie: relationships without end tag": (movie_call(deck=no_rels_end),
                                                 "invalid input: relationships part is missing </Relationships>"),
        "ole: relationships without end tag": (ole_call(deck=no_rels_end),
                                               "invalid input: relationships part is missing </Relationships>"),
        "movie: content types missing": (movie_call(deck=no_types), "invalid input: [Content_Types].xml was not found"),
        "ole: content types missing": (ole_call(deck=no_types), "invalid input: [Content_Types].xml was not found"),
    }


BAD_CASES = ["missing movie", "movie is a folder", "missing poster", "missing object", "missing icon",
             "movie without extension", "poster without extension", "icon without extension", "unsupported poster",
             "movie name not UTF-8", "mime type not a content type", "movie: relationships without end tag",
             "ole: relationships without end tag", "movie: content types missing", "ole: content types missing"]


@pytest.mark.parametrize("case", BAD_CASES)
def test_bad_input_is_refused_before_any_file_is_written(case, files, tmp_path):
    call, message = bad(tmp_path, files)[case]
    output = tmp_path / "out" / "out.pptx"
    with pytest.raises(RuntimeError) as raised:
        call(output)
    # A missing file's failure is the system's text alone, the file on the exception.
    text, path = message if isinstance(message, tuple) else (message, None)
    assert str(raised.value) == text
    if path is not None:
        assert (raised.value.kind, raised.value.path) == ("io", path)
    assert not output.exists()


def test_names_and_prog_id_needing_escaping_are_read_back(tmp_path):
    movie = tmp_path / 'a<b>&"c\'.mp4'
    movie.write_bytes(b"movie")
    poster = tmp_path / "p.png"
    poster.write_bytes(velmora_poster_png())
    output, second = tmp_path / "out.pptx", tmp_path / "second.pptx"
    movie_id = json.loads(velmora_native.add_slide_movie_json(str(DECK), str(output), 0, str(movie), str(poster),
                                                              1, 2, 3, 4, "video/mp4"))["shape_id"]
    ole_id = json.loads(velmora_native.add_slide_ole_object_json(str(output), str(second), 0, str(movie),
                                                                 "<&'\">", 1, 2, 3, 4, None, 5, 6))["shape_id"]
    slide = slide_of(second, 0)
    assert shape_with_id(slide, movie_id).name == movie.name
    assert shape_with_id(slide, ole_id).ole_format.prog_id == "<&'\">"
    assert_sound_edit(DECK, second, "ppt/slides/slide1.xml")


MEMORY_PROBE = textwrap.dedent("""
    import resource, sys, velmora_native
    deck, movie, poster, output = sys.argv[1:5]
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    velmora_native.add_slide_movie_json(deck, output, 0, movie, poster, 1, 2, 3, 4, "video/mp4")
    after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(before, after)
""")


def test_a_200_mb_movie_is_streamed_not_held(files, tmp_path):
    _, poster, _ = files
    size = 200 << 20
    movie = tmp_path / "big.mp4"
    with open(movie, "wb") as handle:  # sparse: quick to make, all zeros
        handle.truncate(size)
    output = tmp_path / "out.pptx"
    probe = subprocess.run([sys.executable, "-c", MEMORY_PROBE, str(DECK), str(movie), str(poster), str(output)],
                           capture_output=True, text=True, timeout=60, env={**os.environ})
    assert probe.returncode == 0, probe.stderr
    before_kib, after_kib = map(int, probe.stdout.split())
    growth = (after_kib - before_kib) * 1024
    assert growth < size // 8, f"peak memory grew by {growth} bytes for a {size}-byte movie"
    with zipfile.ZipFile(output) as archive:
        info = archive.getinfo("ppt/media/media1.mp4")
    assert info.file_size == size
