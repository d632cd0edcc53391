# test_pictures - pictures added to real decks at the top level and in groups three deep, stored once per image, replaced, refused on bad input, and rendered by LibreOffice.
from __future__ import annotations

import io
import json
import zipfile
from pathlib import Path

import pytest
import velmora_native
from PIL import Image
from pptx.enum.shapes import MSO_SHAPE_TYPE

from helpers import CORPUS, libdeflate_size, pdf_page_counts, read_with_python_pptx
from package_integrity import integrity_problems
from shape_package_checks import (
    assert_reencoded_with_changed_parts,
    max_shape_id,
    part_text,
    slide_of,
    slide_schema_faults,
    summary_text,
)
from test_shapes_groups import DECK as GROUP_DECK, PART as GROUP_PART, SLIDE as GROUP_SLIDE, container

IMAGE_TYPE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image"
BOX = (100, 200, 3000, 4000)


def png_bytes(colour=(200, 30, 40), size=(24, 16)) -> bytes:
    buffer = io.BytesIO()
    image = Image.new("RGB", size, colour)
    image.putpixel((0, 0), (colour[2], colour[0], colour[1]))
    image.save(buffer, "PNG")
    return buffer.getvalue()


def gradient_png(width: int, height: int) -> bytes:
    """A gradient PNG stored without compression: 160 x 120 is about 58 KB, which DEFLATE shrinks."""
    image = Image.new("RGB", (width, height))
    image.putdata([(x % 256, y % 256, (x * y) % 256) for y in range(height) for x in range(width)])
    buffer = io.BytesIO()
    image.save(buffer, "PNG", compress_level=0)
    return buffer.getvalue()


@pytest.fixture
def png(tmp_path) -> Path:
    path = tmp_path / "picture.png"
    path.write_bytes(png_bytes())
    return path


def entries(path: Path) -> dict[str, bytes]:
    with zipfile.ZipFile(path) as archive:
        return {info.filename: archive.read(info) for info in archive.infolist()}


def slide_relationships(path: Path, slide_part: str) -> list[tuple[str, str, str]]:
    from lxml import etree

    rels = slide_part.replace("slides/", "slides/_rels/") + ".rels"
    root = etree.fromstring(entries(path)[rels])
    return [(r.get("Id"), r.get("Type"), r.get("Target")) for r in root]


def add(source: Path, output: Path, slide_index: int, image: Path, function="add_slide_image_json", group_args=()):
    return getattr(velmora_native, function)(str(source), str(output), slide_index, *group_args, str(image), *BOX)


def record(output, slide_index, slide_part, relationship_id, image_part, shape_id, part_count) -> str:
    return summary_text(path=str(output), slide_index=slide_index, slide_part=slide_part,
                        relationship_id=relationship_id, image_part=image_part, shape_id=shape_id,
                        part_count=part_count, has_vba=False)


def assert_sound_edit(source: Path, output: Path, slide_part: str) -> None:
    """No new schema faults on the slide, no new wiring faults in the package."""
    assert slide_schema_faults(entries(output)[slide_part]) - slide_schema_faults(entries(source)[slide_part]) == {}
    assert set(integrity_problems(output)) <= set(integrity_problems(source))


def picture_shape(shape, image: bytes):
    assert shape.shape_type == MSO_SHAPE_TYPE.PICTURE
    assert shape.image.blob == image
    assert (shape.left, shape.top, shape.width, shape.height) == BOX
    assert shape.name == f"Picture {shape.shape_id - 1}"


# deck, slide index, slide part
TOP_LEVEL = [
    ("mkd-test-chart-table.pptx", 2, "ppt/slides/slide3.xml"),
    ("oo-new-en-US.pptx", 0, "ppt/slides/slide1.xml"),
    ("oxs-typical-15slides.pptx", 4, "ppt/slides/slide5.xml"),
]


@pytest.mark.parametrize("deck,slide_index,slide_part", TOP_LEVEL, ids=[d for d, _, _ in TOP_LEVEL])
def test_top_level_picture_reads_back_with_the_image_bytes(deck, slide_index, slide_part, png, tmp_path):
    source, output = CORPUS / deck, tmp_path / "out.pptx"
    before = entries(source)
    next_id = max_shape_id(before[slide_part].decode()) + 1
    new_part = next(f"ppt/media/image{k}.png" for k in range(1, 99) if f"ppt/media/image{k}.png" not in before)
    rels = slide_relationships(source, slide_part)
    next_rid = "rId" + str(1 + max(int(r[0][3:]) for r in rels if r[0][3:].isdigit()))

    result = add(source, output, slide_index, png)
    assert result == record(output, slide_index, slide_part, next_rid, new_part, next_id, len(before) + 1)
    after = entries(output)
    assert list(after)[:len(before)] == list(before) and list(after)[-1] == new_part
    assert after[new_part] == png.read_bytes()
    assert slide_relationships(output, slide_part) == rels + [(next_rid, IMAGE_TYPE, new_part.replace("ppt/", "../"))]
    assert 'Extension="png"' in after["[Content_Types].xml"].decode("utf-8-sig")
    shape = read_with_python_pptx(output, tmp_path).slides[slide_index].shapes[-1]
    picture_shape(shape, png.read_bytes())
    assert_sound_edit(source, output, slide_part)


@pytest.mark.parametrize("size", [(24, 16), (160, 120)], ids=["small", "large"])
def test_a_new_picture_is_deflated_at_level_6(size, tmp_path):
    image = tmp_path / "picture.png"
    image.write_bytes(gradient_png(*size))
    source, output = CORPUS / "oxs-typical-15slides.pptx", tmp_path / "out.pptx"
    new_part = json.loads(add(source, output, 0, image))["image_part"]
    with zipfile.ZipFile(output) as archive:
        info = archive.getinfo(new_part)
        assert archive.read(info) == image.read_bytes()
    assert info.compress_type == zipfile.ZIP_DEFLATED
    assert info.compress_size == libdeflate_size(image.read_bytes(), 7)  # the writer runs libdeflate one level up
    picture_shape(read_with_python_pptx(output, tmp_path).slides[0].shapes[-1], image.read_bytes())


# function, group arguments, path from the slide to the container of the picture
GROUP_PLACEMENTS = {
    "group": ("add_slide_group_image_json", [0], [0]),
    "nested group": ("add_slide_nested_group_image_json", [0, 1], [0, 1]),
    "deeper nested group": ("add_slide_deeper_nested_group_image_json", [0, 1, 0], [0, 1, 0]),
    "new group in a group": ("add_slide_nested_group_image_in_new_group_json", [0], [0]),
}


@pytest.mark.parametrize("placement", GROUP_PLACEMENTS)
def test_picture_in_a_group_reads_back_with_the_image_bytes(placement, png, tmp_path):
    function, group_args, path = GROUP_PLACEMENTS[placement]
    output = tmp_path / "out.pptx"
    first_id = max_shape_id(part_text(GROUP_DECK, GROUP_PART)) + 1
    in_new_group = placement == "new group in a group"
    result = add(GROUP_DECK, output, GROUP_SLIDE, png, function, group_args)
    picture_id = first_id + 1 if in_new_group else first_id
    assert f'"shape_id": {picture_id},' in result and '"image_part": "ppt/media/image1.png"' in result

    before = container(slide_of(GROUP_DECK, GROUP_SLIDE), path)
    after = container(slide_of(output, GROUP_SLIDE), path)
    assert [s.shape_id for s in after.shapes][:-1] == [s.shape_id for s in before.shapes]
    shape = list(after.shapes)[-1]
    if in_new_group:
        assert (shape.shape_type, shape.shape_id, len(shape.shapes)) == (MSO_SHAPE_TYPE.GROUP, first_id, 1)
        shape = shape.shapes[0]
    assert shape.shape_id == picture_id
    picture_shape(shape, png.read_bytes())
    assert_sound_edit(GROUP_DECK, output, GROUP_PART)


def test_same_image_is_stored_once_and_reused_with_or_without_the_slides_relationship(png, tmp_path):
    deck = CORPUS / "oo-new-en-US.pptx"
    one, two = tmp_path / "one.pptx", tmp_path / "two.pptx"
    first = json.loads(add(deck, one, 0, png))
    second = add(one, two, 0, png)
    count = len(entries(one))
    assert second == record(two, 0, "ppt/slides/slide1.xml", first["relationship_id"], "ppt/media/image1.png",
                            max_shape_id(part_text(one, "ppt/slides/slide1.xml")) + 1, count)
    assert len(entries(two)) == count
    assert slide_relationships(two, "ppt/slides/slide1.xml") == slide_relationships(one, "ppt/slides/slide1.xml")
    pictures = [s for s in slide_of(two, 0).shapes if s.shape_type == MSO_SHAPE_TYPE.PICTURE]
    assert len(pictures) == 2 and all(p.image.blob == png.read_bytes() for p in pictures)

    # A deck's own JPEG, given as .jpeg: stored as .jpg there, so that part is reused by another slide
    # through a new relationship; the .jpeg part with the same bytes would not be.
    source = CORPUS / "mkd-test-chart-table.pptx"
    jpeg = tmp_path / "photo.JPEG"
    jpeg.write_bytes(entries(source)["ppt/media/image2.jpg"])
    output = tmp_path / "jpeg.pptx"
    rels = slide_relationships(source, "ppt/slides/slide1.xml")
    result = add(source, output, 0, jpeg)
    assert '"image_part": "ppt/media/image2.jpg"' in result
    assert len(entries(output)) == len(entries(source))
    assert slide_relationships(output, "ppt/slides/slide1.xml")[:-1] == rels
    assert slide_relationships(output, "ppt/slides/slide1.xml")[-1][1:] == (IMAGE_TYPE, "../media/image2.jpg")
    assert slide_of(output, 0).shapes[-1].image.blob == jpeg.read_bytes()


def test_replaced_image_is_what_python_pptx_reads(png, tmp_path):
    added, replaced, everywhere = tmp_path / "added.pptx", tmp_path / "replaced.pptx", tmp_path / "all.pptx"
    rid = json.loads(add(CORPUS / "oo-new-en-US.pptx", added, 0, png))["relationship_id"]
    other = tmp_path / "other.gif"
    other.write_bytes(png_bytes((10, 220, 90), (8, 8)))
    result = velmora_native.replace_slide_image_at_index_json(str(added), str(replaced), 0, rid, str(other))
    assert result == summary_text(path=str(replaced), relationship_id=rid, replacements=1,
                                  replaced_parts=["ppt/media/image1.png"], part_count=len(entries(added)),
                                  has_vba=False)
    assert slide_of(replaced, 0).shapes[-1].image.blob == other.read_bytes()
    assert_reencoded_with_changed_parts(added, replaced, {"ppt/media/image1.png"})

    # Over all slides, every slide's image with that id is replaced; none beyond the slides or for an unused id.
    result = velmora_native.replace_slide_image_json(str(added), str(everywhere), rid, str(other))
    assert '"replacements": 1' in result
    for call in (lambda out: velmora_native.replace_slide_image_at_index_json(str(added), str(out), 5, rid,
                                                                              str(other)),
                 lambda out: velmora_native.replace_slide_image_json(str(added), str(out), "rId99", str(other))):
        out = tmp_path / "same.pptx"
        assert '"replacements": 0,\n  "replaced_parts": [],' in call(out)
        assert entries(out) == entries(added)


def test_every_slide_showing_the_id_gets_the_new_bytes(tmp_path):
    source = CORPUS / "mkd-test-chart-table.pptx"
    image_rels = {part: [r for r in slide_relationships(source, part) if r[1] == IMAGE_TYPE]
                  for part in entries(source) if part.startswith("ppt/slides/slide")}
    rid, target = next((r[0], r[2]) for rels in image_rels.values() for r in rels)
    replacement = tmp_path / "new.png"
    replacement.write_bytes(png_bytes())
    output = tmp_path / "out.pptx"
    velmora_native.replace_slide_image_json(str(source), str(output), rid, str(replacement))
    expected = {"ppt/" + r[2].removeprefix("../") for rels in image_rels.values() for r in rels if r[0] == rid}
    assert "ppt/" + target.removeprefix("../") in expected
    assert_reencoded_with_changed_parts(source, output, expected)


# -- replacing a media part that other parts share ---------------------------------------------------------------

def image_blobs(path: Path) -> dict[tuple[str, str], bytes]:
    """The image bytes behind every internal image relationship of every slide, layout and master, as
    python-pptx follows them, keyed by (part name, relationship id)."""
    from pptx import Presentation

    deck = Presentation(str(path))
    parts = [s.part for s in deck.slides] + [m.part for m in deck.slide_masters]
    parts += [layout.part for m in deck.slide_masters for layout in m.slide_layouts]
    return {(str(part.partname), rid): rel.target_part.blob for part in parts for rid, rel in part.rels.items()
            if rel.reltype == IMAGE_TYPE and not rel.is_external}


def wiring_faults(path: Path) -> set[str]:
    """Internal relationships whose target is no part, and parts whose content type nothing declares."""
    import posixpath

    from lxml import etree

    faults = set()
    with zipfile.ZipFile(path) as archive:
        names = {n for n in archive.namelist() if not n.endswith("/")}
        types = etree.fromstring(archive.read("[Content_Types].xml"))
        defaults = {e.get("Extension").lower() for e in types if e.tag.endswith("Default")}
        overrides = {e.get("PartName") for e in types if e.tag.endswith("Override")}
        for name in names - {"[Content_Types].xml"}:
            if "/" + name not in overrides and name.rsplit(".", 1)[-1].lower() not in defaults:
                faults.add(f"{name}: no content type")
        for name in names:
            folder, _, file = name.rpartition("_rels/")
            if not file.endswith(".rels") or (folder and not folder.endswith("/")):
                continue
            source_folder = folder.rstrip("/")
            for rel in etree.fromstring(archive.read(name)):
                if rel.get("TargetMode") == "External":
                    continue
                target = rel.get("Target")
                resolved = target[1:] if target.startswith("/") else posixpath.join(source_folder, target)
                if posixpath.normpath(resolved) not in names:
                    faults.add(f"{name}: {rel.get('Id')} names no part")
    return faults


def slide_part_at(path: Path, index: int) -> str:
    from pptx import Presentation

    return str(Presentation(str(path)).slides[index].part.partname)


def shared_with_a_layout(tmp_path: Path, png: Path) -> tuple[Path, str]:
    """A picture on the first slide whose media part a slide layout shows too, and its relationship id."""
    added = tmp_path / "added.pptx"
    rid = json.loads(add(DECK, added, 0, png))["relationship_id"]
    layout_rels = "ppt/slideLayouts/_rels/slideLayout1.xml.rels"
    extra = f'<Relationship Id="rId99" Type="{IMAGE_TYPE}" Target="../media/image1.png"/></Relationships>'.encode()
    return rewritten(added, tmp_path / "shared.pptx",
                     lambda n, d: d.replace(b"</Relationships>", extra) if n == layout_rels else d), rid


def shown_twice_on_one_slide(tmp_path: Path, png: Path) -> tuple[Path, str]:
    """A picture on the first slide whose media part a second relationship of the slide names too."""
    added = tmp_path / "added.pptx"
    rid = json.loads(add(DECK, added, 0, png))["relationship_id"]
    rels = SLIDE_RELS
    extra = f'<Relationship Id="rId98" Type="{IMAGE_TYPE}" Target="../media/image1.png"/></Relationships>'.encode()
    return rewritten(added, tmp_path / "twice.pptx", lambda n, d: d.replace(b"</Relationships>", extra)
                     if n == rels else d), rid


# case: (deck or fixture builder, slide index (None: every slide), relationship id, replacement file name,
#        parts replaced in place (None: not known beforehand)); a builder gives the deck and the id.
SHARED = {
    "slide 10 of a real deck whose picture 40 slides show": (
        CORPUS / "poi-stress021-41slides-charts.pptx", 9, "rId2", "new.jpeg", []),
    "every slide's rId4 of a real deck, the part other ids show too": (
        CORPUS / "poi-customGeo-48slides.pptx", None, "rId4", "new.png", None),
    "a part a slide layout shows": (shared_with_a_layout, 0, None, "new.png", []),
    "a part a second relationship of the same slide shows": (shown_twice_on_one_slide, None, None, "new.gif", []),
}


@pytest.mark.parametrize("case", SHARED.values(), ids=SHARED.keys())
def test_shared_media_part_is_kept_and_the_chosen_slides_get_a_new_one(case, png, tmp_path):
    deck, slide_index, rid, name, in_place = case
    source, rid = (deck, rid) if isinstance(deck, Path) else deck(tmp_path, png)
    image = tmp_path / name
    image.write_bytes(png_bytes((10, 220, 90), (8, 8)))
    output = tmp_path / "out.pptx"
    if slide_index is None:
        result = json.loads(velmora_native.replace_slide_image_json(str(source), str(output), rid, str(image)))
        chosen = None
    else:
        result = json.loads(velmora_native.replace_slide_image_at_index_json(str(source), str(output), slide_index,
                                                                              rid, str(image)))
        chosen = slide_part_at(source, slide_index)

    before, after = image_blobs(source), image_blobs(output)
    in_scope = {key for key in before if key[1] == rid and chosen in (None, key[0])}
    assert in_scope and set(after) == set(before)
    assert {key: after[key] for key in in_scope} == {key: image.read_bytes() for key in in_scope}
    assert {key: after[key] for key in before.keys() - in_scope} == {key: before[key] for key in before.keys() - in_scope}
    # The package gained exactly one part, the image under its own extension, and nothing else changed name.
    old, new = entries(source), entries(output)
    extension = {"new.jpeg": "jpg", "new.png": "png", "new.gif": "gif"}[name]
    (added,) = set(new) - set(old)
    assert added.startswith("ppt/media/image") and added.endswith("." + extension) and new[added] == image.read_bytes()
    if in_place is not None:
        assert result["replaced_parts"] == in_place + [added]
    assert result["replaced_parts"][-1] == added and result["replacements"] == len(result["replaced_parts"])
    assert result["part_count"] == len(new) == len(old) + 1
    assert [n for n in old if old[n] != new[n] and n.startswith("ppt/media/")] == result["replaced_parts"][:-1]
    assert wiring_faults(output) <= wiring_faults(source)


def test_a_part_no_other_part_shows_is_replaced_in_place(tmp_path):
    """A real deck's picture that one relationship alone shows: replaced under its own name, nothing added."""
    from collections import Counter

    from pptx import Presentation

    source = CORPUS / "poi-customGeo-48slides.pptx"
    deck = Presentation(str(source))
    parts = [s.part for s in deck.slides] + [m.part for m in deck.slide_masters]
    parts += [layout.part for m in deck.slide_masters for layout in m.slide_layouts]
    users = Counter(str(rel.target_part.partname) for part in parts for rel in part.rels.values()
                    if rel.reltype == IMAGE_TYPE and not rel.is_external)
    index, rid, media = next((i, r, str(rel.target_part.partname)) for i, slide in enumerate(deck.slides)
                             for r, rel in slide.part.rels.items()
                             if rel.reltype == IMAGE_TYPE and users[str(rel.target_part.partname)] == 1)
    key = (str(deck.slides[index].part.partname), rid)
    image = tmp_path / "new.png"
    image.write_bytes(png_bytes())
    output = tmp_path / "out.pptx"
    result = json.loads(velmora_native.replace_slide_image_at_index_json(str(source), str(output), index, rid,
                                                                          str(image)))
    assert result["replaced_parts"] == [media.lstrip("/")] and result["replacements"] == 1
    before, after = image_blobs(source), image_blobs(output)
    assert after[key] == image.read_bytes()
    assert {k: v for k, v in after.items() if k != key} == {k: v for k, v in before.items() if k != key}
    assert_reencoded_with_changed_parts(source, output, {media.lstrip("/")})


def test_a_shared_part_needs_an_image_type_for_its_new_part(png, tmp_path):
    source, rid = shared_with_a_layout(tmp_path, png)
    image = tmp_path / "new.webp"
    image.write_bytes(b"RIFF")
    output = tmp_path / "out" / "out.pptx"
    with pytest.raises(RuntimeError) as raised:
        velmora_native.replace_slide_image_at_index_json(str(source), str(output), 0, rid, str(image))
    assert str(raised.value) == "invalid input: unsupported image extension: webp"
    assert list(output.parent.iterdir()) == []


# -- bad input ---------------------------------------------------------------------------------------------------

def rewritten(source: Path, target: Path, change) -> Path:
    """A copy of `source` with `change(name, data)` applied to each entry (None drops it)."""
    with zipfile.ZipFile(source) as archive, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as out:
        for info in archive.infolist():
            data = change(info.filename, archive.read(info))
            if data is not None:
                out.writestr(info.filename, data)
    return target


def drop(name):
    return lambda n, data: None if n == name else data


SLIDE_RELS = "ppt/slides/_rels/slide1.xml.rels"
DECK = CORPUS / "oo-new-en-US.pptx"

# case: (package change, image name, image bytes (None: no file), message). The failures about the image
# file carry it as their path; their text is the system's alone.
ABOUT_THE_IMAGE = ("missing image", "image is a directory", "empty image")
BAD_INPUT = {
    "missing image": (None, "absent.png", None, "io error: No such file or directory (os error 2)"),
    "image is a directory": (None, "folder.png", "dir", "io error: Is a directory (os error 21)"),
    "no extension": (None, "picture", b"x", "invalid input: image path has no extension: {image}"),
    "unsupported extension": (None, "picture.webp", b"x", "invalid input: unsupported image extension: webp"),
    "empty image": (None, "empty.png", b"", "invalid input: image file is empty"),
    "content types missing": (drop("[Content_Types].xml"), "p.png", b"x",
                              "invalid input: [Content_Types].xml was not found"),
    "relationship part without its end tag": (
        lambda n, d: d.replace(b"</Relationships>", b"") if n == SLIDE_RELS else d, "p.png", b"x",
        "invalid input: relationships part is missing </Relationships>"),
    "slide without its shape tree end": (
        lambda n, d: d.replace(b"</p:spTree>", b"") if n == "ppt/slides/slide1.xml" else d, "p.png", b"x",
        "invalid input: slide XML is missing </p:spTree>"),
}


@pytest.mark.parametrize("case", BAD_INPUT)
def test_bad_input_is_refused_before_any_output(case, tmp_path):
    change, name, data, message = BAD_INPUT[case]
    source = rewritten(DECK, tmp_path / "in.pptx", change) if change else DECK
    image = tmp_path / name
    if data == "dir":
        image.mkdir()
    elif data is not None:
        image.write_bytes(data)
    output = tmp_path / "out" / "out.pptx"
    with pytest.raises(RuntimeError) as raised:
        add(source, output, 0, image)
    assert str(raised.value) == message.format(image=image)
    assert raised.value.path == (str(image) if case in ABOUT_THE_IMAGE else None)
    assert not output.exists()
    if case in ABOUT_THE_IMAGE:
        with pytest.raises(RuntimeError) as replacing:
            velmora_native.replace_slide_image_json(str(source), str(output), "rId1", str(image))
        assert (str(replacing.value), replacing.value.path) == (message, str(image))
        assert not output.exists()


def test_slide_index_and_group_refusals(png, tmp_path):
    output = tmp_path / "out.pptx"
    with pytest.raises(RuntimeError, match=r"^invalid input: slide index 3 was not found$"):
        add(DECK, output, 3, png)
    with pytest.raises(RuntimeError, match=r"^invalid input: group shape index 0 was not found$"):
        add(DECK, output, 0, png, "add_slide_group_image_json", [0])
    with pytest.raises(RuntimeError, match=r"^invalid input: deeper nested group child index 1 is not a group shape$"):
        add(GROUP_DECK, output, GROUP_SLIDE, png, "add_slide_deeper_nested_group_image_json", [0, 1, 1])
    assert not output.exists()


def test_slide_without_relationship_part_gets_one_before_the_media_part(png, tmp_path):
    source = rewritten(DECK, tmp_path / "in.pptx", drop(SLIDE_RELS))
    output = tmp_path / "out.pptx"
    assert json.loads(add(source, output, 0, png))["relationship_id"] == "rId1"
    after = entries(output)
    assert list(after)[-2:] == [SLIDE_RELS, "ppt/media/image1.png"]
    assert slide_relationships(output, "ppt/slides/slide1.xml") == [("rId1", IMAGE_TYPE, "../media/image1.png")]


@pytest.mark.parametrize("declaration", ["<Default Extension='png' ContentType='image/png'/>",
                                         '<Default Extension = "PNG" ContentType="image/png"/>'])
def test_an_extension_declared_in_another_form_is_not_declared_twice(declaration, png, tmp_path):
    from lxml import etree

    source = rewritten(DECK, tmp_path / "in.pptx", lambda n, d: d.replace(b"</Types>", declaration.encode() + b"</Types>")
                       if n == "[Content_Types].xml" else d)
    output = tmp_path / "out.pptx"
    add(source, output, 0, png)
    types = etree.fromstring(entries(output)["[Content_Types].xml"])
    assert [e.get("Extension").lower() for e in types if e.tag.endswith("Default")].count("png") == 1


def test_odd_image_names_never_reach_the_xml(tmp_path):
    image = tmp_path / 'a&b "<x>" \'y\'.Png'
    image.write_bytes(png_bytes())
    output = tmp_path / "out.pptx"
    assert '"image_part": "ppt/media/image1.png"' in add(DECK, output, 0, image)
    assert slide_of(output, 0).shapes[-1].image.blob == image.read_bytes()
    assert_sound_edit(DECK, output, "ppt/slides/slide1.xml")


# -- rendering ---------------------------------------------------------------------------------------------------

def test_libreoffice_draws_the_added_picture(tmp_path):
    image = tmp_path / "picture.png"
    image.write_bytes(png_bytes((250, 200, 10), (64, 48)))
    with_picture = tmp_path / "with-picture.pptx"
    velmora_native.add_slide_image_json(str(DECK), str(with_picture), 0, str(image), 914400, 914400, 3657600, 2743200)
    counts = pdf_page_counts([DECK, with_picture], tmp_path)
    assert counts[DECK.stem] == counts["with-picture"] == 1
    pdfs = tmp_path / "pdf"
    images_without = (pdfs / f"{DECK.stem}.pdf").read_bytes().count(b"/Subtype/Image")
    images_with = (pdfs / "with-picture.pdf").read_bytes().count(b"/Subtype/Image")
    assert images_with == images_without + 1
