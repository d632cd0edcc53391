# test_api_shapes - edits that address shapes by id or name (velmora.apply_edits and its one-shot
# functions) and picture replacement, read back with python-pptx and lxml.
from __future__ import annotations

import io
import zipfile
from pathlib import Path

import pptx
import pytest
from lxml import etree
from PIL import Image

import velmora
from helpers import package_variant
from package_integrity import integrity_problems
from test_api_session import new_schema_faults

CORPUS = Path("/work/shared/corpus")
GROUPS_DECK = CORPUS / "sc-009-table-charts-ole.pptx"  # slide 2: a group (7) of sp 4 and 5, sp 6, picture 3
SHARED_PICTURE_DECK = CORPUS / "pd-layouts-moved.pptx"  # slides 4 and 5 show the same image2.jpg
SLIDE = "ppt/slides/slide2.xml"
NS = {
    "p": "http://schemas.openxmlformats.org/presentationml/2006/main",
    "a": "http://schemas.openxmlformats.org/drawingml/2006/main",
    "mc": "http://schemas.openxmlformats.org/markup-compatibility/2006",
    "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
}

ALT_SHAPE = ('<p:sp><p:nvSpPr><p:cNvPr id="60" name="Alt Box"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm>'
             '<a:off x="100" y="100"/><a:ext cx="1000" cy="1000"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/>'
             '</a:prstGeom></p:spPr><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US"/>'
             '<a:t>alt text</a:t></a:r></a:p></p:txBody></p:sp>')
ALTERNATE = ('<mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006">'
             '<mc:Choice xmlns:p14="http://schemas.microsoft.com/office/powerpoint/2010/main" Requires="p14">'
             f'{ALT_SHAPE}</mc:Choice><mc:Fallback>{ALT_SHAPE}</mc:Fallback></mc:AlternateContent>')


@pytest.fixture
def deck(tmp_path: Path) -> Path:
    """The groups deck with an alternate-content block (a shape in both branches) placed before the group on
    slide 2: the sp-count numbering of the catalogue's text edits puts both copies first, the summary leaves
    them out, so the two orders differ."""
    with zipfile.ZipFile(GROUPS_DECK) as archive:
        slide = archive.read(SLIDE).decode()
    slide = slide.replace("</p:grpSpPr>", "</p:grpSpPr>" + ALTERNATE, 1)
    return package_variant(GROUPS_DECK, tmp_path / "groups.pptx", {SLIDE: slide.encode()})


def slide_root(path: Path, part: str = SLIDE):
    with zipfile.ZipFile(path) as archive:
        return etree.fromstring(archive.read(part))


def texts_by_id(path: Path, index: int = 1) -> dict[int, str]:
    """Every text shape's text at any depth of the slide, by shape id, as python-pptx reads it."""
    found = {}

    def walk(shapes):
        for shape in shapes:
            if shape.shape_type == pptx.enum.shapes.MSO_SHAPE_TYPE.GROUP:
                walk(shape.shapes)
            elif shape.has_text_frame:
                found[shape.shape_id] = shape.text_frame.text
    walk(pptx.Presentation(str(path)).slides[index].shapes)
    return found


def alternate_texts(path: Path) -> list[str]:
    """The texts of the alternate-content shape, one per branch."""
    return ["".join(sp.itertext()) for sp in slide_root(path).iterfind(".//mc:AlternateContent//p:sp", NS)]


def test_outline_shows_group_members_and_alternate_content_once(deck: Path) -> None:
    shapes = velmora.shape_outline(deck)[1]["shapes"]
    by_id = {s["id"]: s for s in shapes}
    assert [s["id"] for s in shapes][:4] == [60, 7, 4, 5]
    assert by_id[60]["alternate_content"] and by_id[5]["parent_id"] == 7 and by_id[5]["depth"] == 1
    assert by_id[3]["has_image"] and by_id[5]["paragraph_runs"] == [1]


@pytest.mark.parametrize("shape", [{"id": 5}, {"name": "Shape 2"}, {"id": 6}, {"name": "Прямоугольник 5"}])
def test_shape_text_by_id_or_name_changes_that_shape_only(deck: Path, tmp_path: Path, shape: dict) -> None:
    before = texts_by_id(deck)
    out = tmp_path / "out.pptx"
    result = velmora.set_shape_text(deck, out, "ppt/slides/slide2.xml", shape, "new words")
    target = shape.get("id") or {"Shape 2": 5, "Прямоугольник 5": 6}[shape["name"]]
    assert result["changes"] >= 1 and result["slides"] == [SLIDE]
    assert texts_by_id(out) == {**before, target: "new words"}
    assert alternate_texts(out) == ["alt text", "alt text"]
    assert integrity_problems(out) == integrity_problems(deck)


def test_alternate_content_shape_is_edited_in_both_branches(deck: Path, tmp_path: Path) -> None:
    before = texts_by_id(deck)
    out = tmp_path / "out.pptx"
    velmora.apply_edits(deck, out, [
        {"type": "set_shape_text", "slide": 1, "shape": {"name": "Alt Box"}, "replacement": "both"},
        {"type": "set_text_run_bold", "slide": 1, "shape": {"id": 60}, "paragraph_index": 0, "run_index": 0,
         "bold": True},
    ])
    assert alternate_texts(out) == ["both", "both"]
    bold = [r.get("b") for r in slide_root(out).iterfind(".//mc:AlternateContent//a:rPr", NS)]
    assert bold == ["1", "1"]
    assert texts_by_id(out) == before


def test_run_and_paragraph_edits_address_runs_within_the_shape(deck: Path, tmp_path: Path) -> None:
    out = tmp_path / "out.pptx"
    velmora.apply_edits(deck, out, [
        {"type": "set_text_run_formatting", "slide": 1, "shape": {"name": "Shape 2"}, "paragraph_index": 0,
         "run_index": 0, "set_bold": True, "bold": True, "set_italic": True, "italic": True, "set_underline": False,
         "underline": None, "set_size": True, "size": 24 * 12700, "set_name": True, "name": "Arial"},
        {"type": "append_paragraph_text", "slide": 1, "shape": {"id": 6}, "text": "second line"},
        {"type": "replace_text_run", "slide": 1, "shape": {"id": 4}, "paragraph_index": 0, "run_index": 0,
         "replacement": "renamed"},
    ])
    slide = pptx.Presentation(str(out)).slides[1]
    group = next(s for s in slide.shapes if s.shape_id == 7)
    first, second = group.shapes
    run = second.text_frame.paragraphs[0].runs[0]
    assert (run.font.bold, run.font.italic, run.font.size.pt, run.font.name) == (True, True, 24, "Arial")
    assert first.text_frame.paragraphs[0].runs[0].font.bold is None
    assert first.text_frame.text == "renamed"
    top = next(s for s in slide.shapes if s.shape_id == 6)
    assert [p.text for p in top.text_frame.paragraphs] == ["el1", "second line"]


def test_geometry_of_group_member_and_top_level_shape(deck: Path, tmp_path: Path) -> None:
    out = tmp_path / "out.pptx"
    velmora.apply_edits(deck, out, [
        {"type": "set_shape_geometry", "slide": 1, "shape": {"id": 5}, "x_emu": 11, "y_emu": 12, "cx_emu": 13,
         "cy_emu": 14},
        {"type": "set_shape_geometry", "slide": 1, "shape": {"name": "Picture 1"}, "x_emu": 21, "y_emu": 22,
         "cx_emu": 23, "cy_emu": 24},
    ])
    slide = pptx.Presentation(str(out)).slides[1]
    member = next(s for s in slide.shapes if s.shape_id == 7).shapes[1]
    picture = next(s for s in slide.shapes if s.shape_id == 3)
    assert (member.left, member.top, member.width, member.height) == (11, 12, 13, 14)
    assert (picture.left, picture.top, picture.width, picture.height) == (21, 22, 23, 24)


def test_deletions_take_what_refers_to_the_shape(deck: Path, tmp_path: Path) -> None:
    out = tmp_path / "out.pptx"
    velmora.delete_shape(deck, tmp_path / "step.pptx", 1, {"name": "Alt Box"})
    velmora.apply_edits(tmp_path / "step.pptx", out, [
        {"type": "delete_shape", "slide": SLIDE, "shape": {"name": "Shape 1"}},
        {"type": "delete_shape", "slide": SLIDE, "shape": {"id": 3}},
    ])
    root = slide_root(out)
    assert root.find(".//p:spTree/mc:AlternateContent", NS) is None
    names = {c.get("name") for c in root.iterfind(".//p:cNvPr", NS)}
    assert not names & {"Alt Box", "Shape 1", "Picture 1"} and {"Group 1", "Shape 2", "Прямоугольник 5"} <= names
    with zipfile.ZipFile(out) as archive:
        rels = archive.read("ppt/slides/_rels/slide2.xml.rels").decode()
    assert 'Id="rId2"' not in rels  # the deleted picture's image relationship went with it
    assert texts_by_id(out)[5] == "el3"
    assert integrity_problems(out) == integrity_problems(deck)
    assert new_schema_faults(deck, out) == {}


@pytest.mark.parametrize("edit, message", [
    ({"shape": {"id": 99}}, f"no shape with id 99 on slide {SLIDE}"),
    ({"shape": {"name": "Nobody"}}, f'no shape with name "Nobody" on slide {SLIDE}'),
    ({"shape": {"name": "Shape 1"}, "slide": 7}, "slide index 7 was not found"),
    ({"shape": {"name": "Shape 1"}, "slide": "ppt/slides/slide99.xml"}, "slide part ppt/slides/slide99.xml was not found"),
    ({"shape": {"id": 3}}, "is a picture, which holds no text body"),
    ({"shape": {"id": 5, "name": "Shape 2"}}, "`shape` must be"),
    ({"shape": None}, "`shape` must be"),
])
def test_bad_addresses_are_refused_and_nothing_is_written(deck: Path, tmp_path: Path, edit: dict,
                                                          message: str) -> None:
    out = tmp_path / "out.pptx"
    with pytest.raises(RuntimeError, match="invalid input") as caught:
        velmora.apply_edits(deck, out, [{"type": "set_shape_text", "slide": 1, "replacement": "x", **edit}])
    assert message in str(caught.value)
    assert not out.exists()


def test_ambiguous_name_names_the_count(deck: Path, tmp_path: Path) -> None:
    with zipfile.ZipFile(deck) as archive:
        slide = archive.read(SLIDE).decode().replace('name="Shape 1"', 'name="Shape 2"')
    twice = package_variant(deck, tmp_path / "twice.pptx", {SLIDE: slide.encode()})
    out = tmp_path / "out.pptx"
    with pytest.raises(RuntimeError, match='name "Shape 2" matches 2 shapes on slide ppt/slides/slide2.xml'):
        velmora.set_shape_text(twice, out, 1, {"name": "Shape 2"}, "x")
    assert not out.exists()
    velmora.set_shape_text(twice, out, 1, {"id": 5}, "by id")  # the id still tells them apart
    assert texts_by_id(out)[5] == "by id" and texts_by_id(out)[4] == "el2"


@pytest.mark.parametrize("members, message", [
    ({"paragraph_index": 1, "run_index": 0}, "paragraph 1 of the shape with id 5"),
    ({"paragraph_index": 0, "run_index": 1}, "run 1 of paragraph 0 of the shape with id 5"),
])
def test_runs_that_do_not_exist_are_refused(deck: Path, tmp_path: Path, members: dict, message: str) -> None:
    out = tmp_path / "out.pptx"
    with pytest.raises(RuntimeError, match=message):
        velmora.apply_edits(deck, out, [{"type": "replace_text_run", "slide": 1, "shape": {"id": 5},
                                         "replacement": "x", **members}])
    assert not out.exists()


def test_paragraph_text_reaches_empty_paragraphs_and_refuses_missing_ones(sample_deck: Path,
                                                                          tmp_path: Path) -> None:
    out = tmp_path / "out.pptx"
    velmora.apply_edits(sample_deck, out, [{"type": "set_paragraph_text", "slide": 0, "shape": {"id": 3},
                                            "paragraph_index": 1, "replacement": "was empty"}])
    paragraphs = shape_by_id(pptx.Presentation(str(out)).slides[0], 3).text_frame.paragraphs
    before = shape_by_id(pptx.Presentation(str(sample_deck)).slides[0], 3).text_frame.paragraphs
    assert [p.text for p in paragraphs] == [before[0].text, "was empty"]
    with pytest.raises(RuntimeError, match="paragraph 2 of the shape with id 3 on slide ppt/slides/slide1.xml was "
                                           r"not found \(it has 2\)"):
        velmora.apply_edits(sample_deck, tmp_path / "no.pptx", [
            {"type": "set_paragraph_properties", "slide": 0, "shape": {"id": 3}, "paragraph_index": 2,
             "set_alignment": True, "alignment": "ctr", "set_level": False, "level": 0}])
    assert not (tmp_path / "no.pptx").exists()


def test_empty_element_paragraphs_count_as_paragraphs(sample_deck: Path, tmp_path: Path) -> None:
    """A shape whose text body opens with "<a:p/>": paragraph 1 is the first written one, as python-pptx
    numbers them, for every paragraph and run edit."""
    part = "ppt/slides/slide1.xml"
    with zipfile.ZipFile(sample_deck) as archive:
        slide = archive.read(part).decode()
    title = slide.index('name="Title 1"')
    body = slide.index("<a:lstStyle/>", title) + len("<a:lstStyle/>")
    variant = package_variant(sample_deck, tmp_path / "empty-p.pptx",
                              {part: (slide[:body] + "<a:p/>" + slide[body:]).encode()})
    assert velmora.shape_outline(variant)[0]["shapes"][0]["paragraph_runs"] == [0, 2]
    out = tmp_path / "out.pptx"
    velmora.apply_edits(variant, out, [
        {"type": "set_text_run_bold", "slide": 0, "shape": {"id": 2}, "paragraph_index": 1, "run_index": 1,
         "bold": True},
        {"type": "set_paragraph_text", "slide": 0, "shape": {"id": 2}, "paragraph_index": 0,
         "replacement": "was an empty element"},
        {"type": "set_paragraph_properties", "slide": 0, "shape": {"id": 2}, "paragraph_index": 1,
         "set_alignment": True, "alignment": "r", "set_level": False, "level": 0},
    ])
    paragraphs = shape_by_id(pptx.Presentation(str(out)).slides[0], 2).text_frame.paragraphs
    assert paragraphs[0].text == "was an empty element" and paragraphs[1].text.startswith("AutoGen")
    assert [r.font.bold for r in paragraphs[1].runs] == [None, True]
    assert (paragraphs[0].alignment, paragraphs[1].alignment) == (None, pptx.enum.text.PP_ALIGN.RIGHT)
    assert new_schema_faults(variant, out) == {}


def shape_by_id(slide, shape_id: int):
    return next(s for s in slide.shapes if s.shape_id == shape_id)


def test_table_cell_by_frame_name(sample_deck: Path, tmp_path: Path) -> None:
    out = tmp_path / "out.pptx"
    velmora.apply_edits(sample_deck, out, [
        {"type": "replace_table_cell_text", "slide": 2, "shape": {"name": "Table 6"}, "row_index": 1,
         "col_index": 2, "replacement": "cell!"},
        {"type": "insert_table_row", "slide": 2, "shape": {"id": 7}, "row_index": 4},
    ])
    table = next(s for s in pptx.Presentation(str(out)).slides[2].shapes if s.has_table).table
    assert table.cell(1, 2).text == "cell!" and len(table.rows) == 5
    with pytest.raises(RuntimeError, match="is a shape, which holds no table"):
        velmora.apply_edits(sample_deck, tmp_path / "no.pptx", [
            {"type": "insert_table_row", "slide": 2, "shape": {"id": 2}, "row_index": 0}])


# --- pictures ---

def image_bytes(kind: str, color=(200, 30, 30)) -> bytes:
    buffer = io.BytesIO()
    Image.new("RGB", (8, 6), color).save(buffer, kind)
    return buffer.getvalue()


def content_type_of(archive: zipfile.ZipFile, part: str) -> str:
    root = etree.fromstring(archive.read("[Content_Types].xml"))
    ns = {"t": "http://schemas.openxmlformats.org/package/2006/content-types"}
    for override in root.iterfind("t:Override", ns):
        if override.get("PartName") == "/" + part:
            return override.get("ContentType")
    extension = part.rsplit(".", 1)[1].lower()
    return next(d.get("ContentType") for d in root.iterfind("t:Default", ns) if d.get("Extension").lower() == extension)


def test_png_into_a_jpeg_part_follows_the_bytes(sample_deck: Path, tmp_path: Path) -> None:
    png = tmp_path / "new.jpg"  # a misleading name: the bytes decide
    png.write_bytes(image_bytes("PNG"))
    out = tmp_path / "out.pptx"
    result = velmora.replace_picture(sample_deck, out, 1, {"name": "Picture 4"}, png)
    assert result["content_type"] == "image/png" and result["image_part"].endswith(".png")
    assert not result["in_place"] and result["removed_parts"] == [result["previous_part"]]
    with zipfile.ZipFile(out) as archive:
        names = archive.namelist()
        assert result["previous_part"] not in names
        assert content_type_of(archive, result["image_part"]) == "image/png"
        assert f'PartName="/{result["previous_part"]}"' not in archive.read("[Content_Types].xml").decode()
    picture = next(s for s in pptx.Presentation(str(out)).slides[1].shapes if s.shape_id == 5)
    assert picture.image.blob == png.read_bytes() and picture.image.content_type == "image/png"
    assert integrity_problems(out) == integrity_problems(sample_deck)


def test_same_format_goes_in_place(sample_deck: Path, tmp_path: Path) -> None:
    jpeg = tmp_path / "new.png"
    jpeg.write_bytes(image_bytes("JPEG"))
    out = tmp_path / "out.pptx"
    result = velmora.replace_picture(sample_deck, out, 1, {"id": 5}, jpeg)
    assert result["in_place"] and result["image_part"] == result["previous_part"] and result["removed_parts"] == []
    with zipfile.ZipFile(out) as archive:
        assert archive.read(result["image_part"]) == jpeg.read_bytes()


def test_shared_media_part_is_left_for_the_other_slide(tmp_path: Path) -> None:
    png = tmp_path / "new.png"
    png.write_bytes(image_bytes("PNG"))
    out = tmp_path / "out.pptx"
    with zipfile.ZipFile(SHARED_PICTURE_DECK) as archive:
        old = archive.read("ppt/media/image2.jpg")
    result = velmora.replace_picture(SHARED_PICTURE_DECK, out, 3, {"name": "Picture 1"}, png)
    assert result["previous_part"] == "ppt/media/image2.jpg" and result["removed_parts"] == []
    slides = pptx.Presentation(str(out)).slides
    shown = [next(s for s in slides[i].shapes if s.name == "Picture 1").image.blob for i in (3, 4)]
    assert shown == [png.read_bytes(), old]
    assert integrity_problems(out) == integrity_problems(SHARED_PICTURE_DECK)


@pytest.mark.parametrize("kind, extension, content_type", [
    ("GIF", "gif", "image/gif"), ("BMP", "bmp", "image/bmp"), ("TIFF", "tiff", "image/tiff"),
    ("WEBP", "webp", "image/webp"),
])
def test_image_formats_are_sniffed(sample_deck: Path, tmp_path: Path, kind: str, extension: str,
                                   content_type: str) -> None:
    image = tmp_path / "image.bin"
    image.write_bytes(image_bytes(kind))
    result = velmora.replace_picture(sample_deck, tmp_path / "out.pptx", 1, {"id": 5}, image)
    assert (result["image_part"].rsplit(".", 1)[1], result["content_type"]) == (extension, content_type)
    with zipfile.ZipFile(tmp_path / "out.pptx") as archive:
        assert content_type_of(archive, result["image_part"]) == content_type


@pytest.mark.parametrize("content, shape, message", [
    (b"not an image at all", {"id": 5}, "holds no image of a known format"),
    (b"", {"id": 5}, "image file is empty"),
    (None, {"id": 2}, "shows no picture"),
    (None, {"id": 42}, "no shape with id 42"),
])
def test_picture_refusals_write_nothing(sample_deck: Path, tmp_path: Path, content, shape, message) -> None:
    image = tmp_path / "image.png"
    image.write_bytes(image_bytes("PNG") if content is None else content)
    out = tmp_path / "out.pptx"
    with pytest.raises(RuntimeError, match=message):
        velmora.replace_picture(sample_deck, out, 1, shape, image)
    assert not out.exists()


# --- every corpus deck ---

def corpus_decks() -> list[Path]:
    return sorted(p for p in CORPUS.iterdir()
                  if p.suffix.lower() in {".pptx", ".pptm", ".potx", ".potm", ".ppsx"}
                  and "BROKEN" not in p.name and "HOSTILE" not in p.name)


def sp_texts_by_id(path: Path) -> dict[str, dict[int, list[str]]]:
    """Per slide part, the text of every sp (any depth, both branches of alternate content) by id, read
    with lxml; shapes inside other shapes than groups (previews of embedded objects) left out."""
    found: dict[str, dict[int, list[str]]] = {}
    with zipfile.ZipFile(path) as archive:
        for name in archive.namelist():
            if not (name.startswith("ppt/slides/slide") and name.endswith(".xml")):
                continue
            root = etree.fromstring(archive.read(name))
            texts: dict[int, list[str]] = {}
            for sp in root.iter("{%s}sp" % NS["p"], "{http://purl.oclc.org/ooxml/presentationml/main}sp"):
                parent = sp.getparent()
                while parent is not None and etree.QName(parent).localname not in ("sp", "pic", "graphicFrame",
                                                                                   "cxnSp", "spTree"):
                    parent = parent.getparent()
                if parent is None or etree.QName(parent).localname != "spTree" and etree.QName(parent).localname != "grpSp":
                    continue
                ids = [c.get("id") for c in sp.iter() if etree.QName(c).localname == "cNvPr"][:1]
                if ids and ids[0].isdigit():
                    paragraphs = [el for el in sp.iter() if etree.QName(el).localname == "p"
                                  and etree.QName(el.getparent()).localname == "txBody"]
                    texts.setdefault(int(ids[0]), []).append(
                        "\n".join("".join(t.text or "" for t in p.iter() if etree.QName(t).localname == "t")
                                  for p in paragraphs))
            found[name] = texts
    return found


@pytest.mark.parametrize("path", corpus_decks(), ids=lambda p: p.name)
def test_every_text_shape_of_every_corpus_deck_by_id(path: Path, tmp_path: Path) -> None:
    """Each text shape whose id is unique on its slide gets its own text, set by id in one call: every
    other sp keeps its text, so a shape resolved to the wrong element of the slide shows."""
    try:
        outline = velmora.shape_outline(path)
    except RuntimeError as error:
        pytest.skip(f"the deck cannot be outlined: {error}")
    edits, expected = [], {}
    before = sp_texts_by_id(path)
    for slide in outline:
        ids = [s["id"] for s in slide["shapes"]]
        for shape in slide["shapes"]:
            if shape["kind"] == "sp" and shape["paragraph_runs"] and ids.count(shape["id"]) == 1:
                edits.append({"type": "set_shape_text", "slide": slide["part"], "shape": {"id": shape["id"]},
                              "replacement": f"shape {shape['id']}"})
                expected[(slide["part"], shape["id"])] = f"shape {shape['id']}"
    if not edits:
        pytest.skip("no text shape with a unique id")
    out = tmp_path / "out.pptx"
    velmora.apply_edits(path, out, edits)
    after = sp_texts_by_id(out)
    for part, texts in before.items():
        for shape_id, copies in texts.items():
            want = expected.get((part, shape_id))
            assert after[part][shape_id] == (copies if want is None else [want] * len(copies)), (part, shape_id)
    assert integrity_problems(out) == integrity_problems(path)


def first_cells(path: Path) -> dict[str, list[str]]:
    """Per slide part, the text of the first cell of each table in document order (lxml)."""
    found = {}
    with zipfile.ZipFile(path) as archive:
        for name in archive.namelist():
            if name.startswith("ppt/slides/slide") and name.endswith(".xml"):
                root = etree.fromstring(archive.read(name))
                found[name] = ["".join(t.text or "" for t in tbl.iter() if etree.QName(t).localname == "t"
                                       and t.getparent() is not None)[:0] +
                               "".join(t.text or "" for t in next(c for c in tbl.iter()
                                                                   if etree.QName(c).localname == "tc").iter()
                                       if etree.QName(t).localname == "t")
                               for tbl in root.iter() if etree.QName(tbl).localname == "tbl"
                               and any(etree.QName(c).localname == "tc" for c in tbl.iter())]
    return found


@pytest.mark.parametrize("path", corpus_decks(), ids=lambda p: p.name)
def test_first_cell_of_every_corpus_table_by_frame_id(path: Path, tmp_path: Path) -> None:
    edits = []
    for slide in velmora.shape_outline(path):
        ids = [s["id"] for s in slide["shapes"]]
        edits += [{"type": "replace_table_cell_text", "slide": slide["part"], "shape": {"id": s["id"]},
                   "row_index": 0, "col_index": 0, "replacement": f"table {s['id']}"}
                  for s in slide["shapes"] if s["table_rows"] and ids.count(s["id"]) == 1]
    if not edits:
        pytest.skip("no table")
    out = tmp_path / "out.pptx"
    velmora.apply_edits(path, out, edits)
    before, after = first_cells(path), first_cells(out)
    changed = {(e["slide"], e["replacement"]) for e in edits}
    assert {(part, text) for part, texts in after.items() for text in texts if text.startswith("table ")} == changed
    assert sum(map(len, after.values())) == sum(map(len, before.values()))
    assert integrity_problems(out) == integrity_problems(path)
    assert new_schema_faults(path, out) == {}


@pytest.mark.parametrize("path", corpus_decks(), ids=lambda p: p.name)
def test_a_picture_of_every_corpus_deck_replaced(path: Path, tmp_path: Path) -> None:
    """The first picture of the deck that shows a stored image gets a new PNG, which the slide then shows."""
    target = next(((slide["part"], s["id"]) for slide in velmora.shape_outline(path) for s in slide["shapes"]
                   if s["kind"] == "pic" and s["has_image"] and s["id"] is not None
                   and [x["id"] for x in slide["shapes"]].count(s["id"]) == 1), None)
    if target is None:
        pytest.skip("no picture")
    png = tmp_path / "new.png"
    png.write_bytes(image_bytes("PNG"))
    out = tmp_path / "out.pptx"
    try:
        result = velmora.replace_picture(path, out, target[0], {"id": target[1]}, png)
    except RuntimeError as error:
        assert "linked image" in str(error) or "does not hold" in str(error)
        assert not out.exists()
        return
    with zipfile.ZipFile(out) as archive:
        assert archive.read(result["image_part"]) == png.read_bytes()
        assert content_type_of(archive, result["image_part"]) == "image/png"
        rels = etree.fromstring(archive.read(target[0].replace("slides/", "slides/_rels/") + ".rels"))
        blips = [value for b in etree.fromstring(archive.read(target[0])).iter()
                 if etree.QName(b).localname == "blip"
                 for key, value in b.attrib.items() if etree.QName(key).localname == "embed"]
    assert result["relationship_id"] in blips
    relationship = next(r for r in rels if r.get("Id") == result["relationship_id"])
    assert relationship.get("Target").rsplit("/", 1)[1] == result["image_part"].rsplit("/", 1)[1]
    assert integrity_problems(out) == integrity_problems(path)
    assert new_schema_faults(path, out) == {}


SVG_DECK = CORPUS / "sc-059-crop-images-svg.pptx"  # eight pictures share one PNG (rId2) and one SVG (rId3)
SVG = b'<?xml version="1.0"?><svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4"/></svg>'


def blips(path: Path) -> list[tuple[str, list[str]]]:
    """(r:embed, [svgBlip r:embed...]) of every blip of slide 1."""
    root = slide_root(path, "ppt/slides/slide1.xml")
    return [(b.get("{%s}embed" % NS["r"]),
             [s.get("{%s}embed" % NS["r"]) for s in b.iter("{http://schemas.microsoft.com/office/drawing/2016/SVG/main}svgBlip")])
            for b in root.iter("{%s}blip" % NS["a"])]


@pytest.mark.parametrize("svg", [False, True])
def test_picture_with_an_svg_extension(tmp_path: Path, svg: bool) -> None:
    image = tmp_path / "image"
    image.write_bytes(SVG if svg else image_bytes("PNG"))
    out = tmp_path / "out.pptx"
    result = velmora.replace_picture(SVG_DECK, out, 0, {"id": 7}, image)
    first, *others = blips(out)
    assert others == blips(SVG_DECK)[1:]  # the other seven keep the shared images
    if svg:
        assert result["content_type"] == "image/svg+xml" and first == ("rId2", [result["relationship_id"]])
    else:
        assert first == (result["relationship_id"], [])  # no SVG left to show instead of the new image
        assert b"<a:extLst></a:extLst>" not in zipfile.ZipFile(out).read("ppt/slides/slide1.xml")
    with zipfile.ZipFile(out) as archive:
        assert archive.read(result["image_part"]) == image.read_bytes()
        assert content_type_of(archive, result["image_part"]) == result["content_type"]
    assert integrity_problems(out) == integrity_problems(SVG_DECK)
    assert new_schema_faults(SVG_DECK, out) == {}
