# test_slide_blank - blank slides appended to real decks: the record, the layout's placeholders, the wiring, the
# untouched entries, the refusals in their order, and the page LibreOffice renders for the new slide.
from __future__ import annotations

import json
import re
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

import pytest
import velmora_native
from lxml import etree
from pptx import Presentation
from pptx.enum.shapes import PP_PLACEHOLDER

from helpers import CORPUS, SHARED, missing_file
from package_integrity import integrity_problems, unreachable_parts
from shape_package_checks import raw_entries, schema_errors, summary_text

BASE = CORPUS / "oo-new-en-US.pptx"  # one slide bound to slideLayout1, eleven layouts, a notes master id list
NO_SLIDES = CORPUS / "pyx-minimal-no-slides.pptx"  # one layout, no slide id list
REPLACED = {"[Content_Types].xml", "ppt/presentation.xml", "ppt/_rels/presentation.xml.rels"}
FURNITURE = {PP_PLACEHOLDER.DATE, PP_PLACEHOLDER.FOOTER, PP_PLACEHOLDER.SLIDE_NUMBER}
P = "{http://schemas.openxmlformats.org/presentationml/2006/main}"


def not_utf8(part: str) -> tuple[str, str]:
    """The refusal of a part that is not UTF-8: its text and the part on the exception."""
    return "io error: stream did not contain valid UTF-8", part


def not_found(part: str) -> tuple[str, str]:
    """The refusal of a missing required part: its text and the part on the exception."""
    return "zip error: specified file not found in archive", part


# Decks refused as a whole: their layouts are UTF-16, which slides built as text cannot take in.
REFUSED_DECKS = {"oxs-Pitchbook-template.potx": not_utf8("ppt/slideLayouts/slideLayout1.xml")}
CORPUS_DECKS = sorted(
    p.name for p in CORPUS.iterdir()
    if p.suffix in {".pptx", ".potx", ".pptm", ".ppsx"} and "BROKEN" not in p.name and "HOSTILE" not in p.name
)


def add_blank(source: Path, output: Path, layout_index: int | None = None) -> dict:
    if layout_index is None:
        text = velmora_native.add_blank_slide_json(str(source), str(output))
    else:
        text = velmora_native.add_blank_slide_with_layout_json(str(source), str(output), layout_index)
    return json.loads(text)


def variant(tmp_path: Path, source: Path, changes: dict[str, bytes | None], name: str = "variant.pptx") -> Path:
    """A copy of `source` with the parts of `changes` replaced (None: dropped)."""
    path = tmp_path / name
    with zipfile.ZipFile(source) as before, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as after:
        for info in before.infolist():
            if info.filename not in changes:
                after.writestr(info, before.read(info))
            elif changes[info.filename] is not None:
                after.writestr(info.filename, changes[info.filename])
    return path


def read_part(path: Path, part: str) -> bytes:
    with zipfile.ZipFile(path) as archive:
        return archive.read(part)


def placeholder_keys(shapes) -> list[tuple[int, object]]:
    return [(s.placeholder_format.idx, s.placeholder_format.type) for s in shapes.placeholders]


def assert_shows_its_layout(slide) -> None:
    """The slide holds the layout's placeholders, date, footer and slide number left out, and no text."""
    expected = [k for k in placeholder_keys(slide.slide_layout) if k[1] not in FURNITURE]
    assert sorted(placeholder_keys(slide)) == sorted(expected)
    assert all(shape.text_frame.text == "" for shape in slide.placeholders)
    assert all(shape.is_placeholder for shape in slide.shapes)


def expected_record(source: Path, output: Path) -> dict:
    """The record computed from the input: the next slide number, relationship id and slide id."""
    with zipfile.ZipFile(source) as archive:
        names = archive.namelist()
        presentation = archive.read("ppt/presentation.xml").decode()
        rels = archive.read("ppt/_rels/presentation.xml.rels").decode()
    numbers = [int(m.group(1)) for n in names if (m := re.fullmatch(r"ppt/slides/slide(\d+)\.xml", n))]
    rids = [int(n) for n in re.findall(r'Id="rId(\d+)"', rels)]
    slide_ids = [int(n) for n in re.findall(r'<p:sldId id="(\d+)"', presentation)]
    return {
        "path": str(output),
        "slide_part": f"ppt/slides/slide{max(numbers, default=0) + 1}.xml",
        "relationship_id": f"rId{max(rids, default=0) + 1}",
        "slide_id": max(slide_ids + [255]) + 1,
        "slide_count": len(numbers) + 1,
        "part_count": len(names) + 2,
        "has_vba": any(n.endswith("vbaProject.bin") for n in names),
    }


def assert_other_entries_untouched(source: Path, output: Path, record: dict) -> None:
    """Input entries keep their order and, apart from the three presentation parts and re-created directories,
    their stored bytes and headers; the slide and its relationship part follow them."""
    before, after = raw_entries(source), raw_entries(output)
    assert [f[0] for f, _ in after] == [f[0] for f, _ in before] + [
        record["slide_part"], re.sub(r"slides/(slide\d+\.xml)$", r"slides/_rels/\1.rels", record["slide_part"])]
    for (old_fields, old_raw), (new_fields, new_raw) in zip(before, after):
        name = old_fields[0]
        if name not in REPLACED and not name.endswith("/"):
            assert (new_fields, new_raw) == (old_fields, old_raw), name


@pytest.mark.parametrize("deck", CORPUS_DECKS)
def test_every_deck_gets_a_blank_last_slide(tmp_path, deck):
    source, output = CORPUS / deck, tmp_path / f"blank-{deck}"
    with zipfile.ZipFile(source) as archive:
        has_slides = any(re.fullmatch(r"ppt/slides/slide\d+\.xml", n) for n in archive.namelist())
    refusal = REFUSED_DECKS.get(deck) or (
        None if has_slides else ("xml text decode error: no slide layout relationship found", None))
    if refusal:
        with pytest.raises(RuntimeError) as error:
            add_blank(source, output)
        assert (str(error.value), error.value.part) == refusal
        assert not output.exists()
        return
    record = add_blank(source, output)
    layout_target = record.pop("layout_target")
    assert record == expected_record(source, output)
    new_rels = read_part(output, record["slide_part"].replace("slides/", "slides/_rels/") + ".rels")
    assert etree.fromstring(new_rels)[0].get("Target") == layout_target
    assert schema_errors(output, record["slide_part"]) == ""
    assert set(integrity_problems(output)) <= set(integrity_problems(source))
    assert unreachable_parts(output) == unreachable_parts(source)
    assert_other_entries_untouched(source, output, record)
    try:
        before = Presentation(str(source))
    except Exception:  # templates and Strict packages: python-pptx does not read them
        return
    after = Presentation(str(output))
    assert len(after.slides) == len(before.slides) + 1
    new_slide = after.slides[-1]
    assert new_slide.slide_id == record["slide_id"]  # python-pptx renames slide parts by position
    first_layout = next(s.slide_layout for s in before.slides)
    assert new_slide.slide_layout.part.partname == first_layout.part.partname
    assert_shows_its_layout(new_slide)


def natural_key(name: str) -> list:
    return [int(p) if p.isdigit() else p for p in re.split(r"(\d+)", name)]


def test_a_layout_index_counts_the_layout_parts_in_natural_order(tmp_path):
    with zipfile.ZipFile(BASE) as archive:
        layouts = sorted((n for n in archive.namelist() if re.fullmatch(r"ppt/slideLayouts/slideLayout\d+\.xml", n)),
                         key=natural_key)
    assert len(layouts) == 11
    for index, layout in enumerate(layouts):
        output = tmp_path / f"layout{index}.pptx"
        record = add_blank(BASE, output, index)
        assert record["layout_target"] == "../slideLayouts/" + layout.rsplit("/", 1)[1]
        slide = Presentation(str(output)).slides[-1]
        assert slide.slide_layout.part.partname == "/" + layout
        assert_shows_its_layout(slide)
        assert schema_errors(output, record["slide_part"]) == ""


def test_a_presentation_without_slides_gets_its_slide_id_list_in_schema_order(tmp_path):
    """The first slide of a presentation with notes and handout master id lists: the new slide id list follows
    them, and the presentation part stays valid."""
    presentation = read_part(NO_SLIDES, "ppt/presentation.xml").decode()
    masters = '<p:notesMasterIdLst><p:notesMasterId r:id="rId1"/></p:notesMasterIdLst>' \
              '<p:handoutMasterIdLst><p:handoutMasterId r:id="rId1"/></p:handoutMasterIdLst>'
    presentation = presentation.replace("</p:sldMasterIdLst>", "</p:sldMasterIdLst>" + masters)
    source = variant(tmp_path, NO_SLIDES, {"ppt/presentation.xml": presentation.encode()})
    output = tmp_path / "first.pptx"
    record = add_blank(source, output, 0)
    assert record["slide_part"] == "ppt/slides/slide1.xml"
    assert record["slide_id"] == 256
    assert record["slide_count"] == 1
    root = etree.fromstring(read_part(output, "ppt/presentation.xml"))
    assert [etree.QName(c).localname for c in root][:5] == [
        "sldMasterIdLst", "notesMasterIdLst", "handoutMasterIdLst", "sldIdLst", "sldSz"]
    assert [(s.get("id"), s.get(f"{{{root.nsmap['r']}}}id")) for s in root.iter(f"{P}sldId")] == [
        ("256", record["relationship_id"])]
    if str(SHARED / "schemas") not in sys.path:
        sys.path.insert(0, str(SHARED / "schemas"))
    import validate
    assert validate.check_part(read_part(output, "ppt/presentation.xml"), validate.PML, f"{P}presentation",
                               True) == ("OK", "")
    slides = Presentation(str(output)).slides
    assert len(slides) == 1
    assert_shows_its_layout(slides[0])


LAYOUT = "ppt/slideLayouts/slideLayout1.xml"
SLIDE_RELS = "ppt/slides/_rels/slide1.xml.rels"
IMAGE_ONLY_RELS = (b'<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   b'<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                   b'relationships/image" Target="../media/none.png"/></Relationships>')
# id: (changes to BASE, layout index, (message, part on the exception)). Cases that break two things show
# which check comes first.
REFUSALS = {
    "no slide with a layout": ({SLIDE_RELS: IMAGE_ONLY_RELS}, None,
                               ("xml text decode error: no slide layout relationship found", None)),
    "layout index past the last, before the presentation parts": (
        {"ppt/presentation.xml": None}, 11, ("xml text decode error: slide layout index 11 was not found", None)),
    "slide relationships not UTF-8, before the presentation parts": (
        {SLIDE_RELS: b"<Relationships>\xff</Relationships>", "ppt/presentation.xml": None}, None,
        not_utf8(SLIDE_RELS)),
    "missing presentation, before the layout part": (
        {"ppt/presentation.xml": None, LAYOUT: b"<p:sldLayout>\xff</p:sldLayout>"}, None,
        not_found("ppt/presentation.xml")),
    "missing presentation relationships": (
        {"ppt/_rels/presentation.xml.rels": None}, 0, not_found("ppt/_rels/presentation.xml.rels")),
    "missing content types": ({"[Content_Types].xml": None}, 0, not_found("[Content_Types].xml")),
    "no place for a slide id list, before the relationship append": (
        {"ppt/presentation.xml": b"<p:presentation/>", "ppt/_rels/presentation.xml.rels": b"<Relationships/>"},
        0, ("xml text decode error: expected closing marker </p:presentation>", "ppt/presentation.xml")),
    "presentation relationships without a closing tag, before the layout part": (
        {"ppt/_rels/presentation.xml.rels": b"<Relationships/>", LAYOUT: b"<p:sldLayout>\xff</p:sldLayout>"},
        None, ("xml text decode error: expected closing marker </Relationships>", "ppt/_rels/presentation.xml.rels")),
    "layout part not UTF-8": ({LAYOUT: b"<p:sldLayout>\xff</p:sldLayout>"}, None, not_utf8(LAYOUT)),
    "content types under a prefixed root": (
        {"[Content_Types].xml": b'<ct:Types xmlns:ct="http://schemas.openxmlformats.org/package/2006/content-types">'
                                b'<ct:Default Extension="xml" ContentType="application/xml"/></ct:Types>'},
        0, ("xml text decode error: expected closing marker </Types>", "[Content_Types].xml")),
}


@pytest.mark.parametrize("changes, layout_index, message", REFUSALS.values(), ids=REFUSALS.keys())
def test_refusals_in_their_order_leave_no_output(tmp_path, changes, layout_index, message):
    source = variant(tmp_path, BASE, changes)
    output = tmp_path / "out" / "blank.pptx"
    with pytest.raises(RuntimeError) as error:
        add_blank(source, output, layout_index)
    assert (str(error.value), error.value.part) == message
    assert list(output.parent.iterdir()) == []


def test_unreadable_inputs_are_refused(tmp_path):
    with pytest.raises(RuntimeError) as error:
        add_blank(tmp_path / "missing.pptx", tmp_path / "out.pptx")
    assert missing_file(error.value, tmp_path / "missing.pptx")
    junk = tmp_path / "junk.pptx"
    junk.write_bytes(b"not a zip archive")
    with pytest.raises(RuntimeError) as error:
        add_blank(junk, tmp_path / "out.pptx", 0)
    assert str(error.value).startswith("zip error: ")
    assert not (tmp_path / "out.pptx").exists()


# LibreOffice renders the new slide: one more page than the input.
LIBREOFFICE_DECKS = ["oo-new-en-US.pptx", "mkd-test-chart-table.pptx", "oxs-typical-15slides.pptx",
                     "poi-SimpleMacro.pptm", "sc-025-chart-8charts.pptx"]
PDF_PAGE = re.compile(rb"/Type\s*/Page(?![A-Za-z])")


@pytest.fixture(scope="module")
def libreoffice_pages(tmp_path_factory) -> dict[str, int | None]:
    """PDF pages of every deck and of its copy with a blank slide, by file name; one conversion run."""
    program = shutil.which("soffice") or shutil.which("libreoffice")
    if program is None:
        raise RuntimeError("LibreOffice (soffice) is needed for the page counts; scripts/setup.sh installs it")
    folder = tmp_path_factory.mktemp("blank-libreoffice")
    files = []
    for deck in LIBREOFFICE_DECKS:
        output = folder / f"blank-{deck}"
        add_blank(CORPUS / deck, output)
        files += [CORPUS / deck, output]
    pdfs = folder / "pdf"
    subprocess.run([program, f"-env:UserInstallation={(folder / 'profile').as_uri()}", "--headless", "--norestore",
                    "--convert-to", "pdf", "--outdir", str(pdfs), *map(str, files)],
                   check=True, capture_output=True, timeout=900)
    pages = {}
    for path in files:
        pdf = pdfs / f"{path.stem}.pdf"
        pages[path.name] = len(PDF_PAGE.findall(pdf.read_bytes())) if pdf.exists() else None
    return pages


@pytest.mark.parametrize("deck", LIBREOFFICE_DECKS)
def test_libreoffice_renders_one_more_page(libreoffice_pages, deck):
    assert libreoffice_pages[deck], f"LibreOffice did not convert {deck}"
    assert libreoffice_pages[f"blank-{deck}"] == libreoffice_pages[deck] + 1
