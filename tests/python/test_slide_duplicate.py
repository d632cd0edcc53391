# test_slide_duplicate - duplicate_slide_json: the copy policy, the wiring of the copies, refusals in their order,
# and every accepted slide of the corpus duplicated and read back by python-pptx and LibreOffice.
from __future__ import annotations

import json
import posixpath
import shutil
import zipfile
from pathlib import Path

import pytest
from lxml import etree
from pptx import Presentation

import velmora_native as native
from helpers import CORPUS, odp_slide_texts, slide_list
from package_integrity import integrity_problems, unreachable_parts
from shape_package_checks import raw_entries

R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
CT_SLIDE = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml"
REPLACED = {"[Content_Types].xml", "ppt/presentation.xml", "ppt/_rels/presentation.xml.rels"}


def rel(rid: str, kind: str, target: str, external: bool = False) -> str:
    mode = ' TargetMode="External"' if external else ""
    return f'<Relationship Id="{rid}" Type="{R}/{kind}" Target="{target}"{mode}/>'


def rels(*items: str) -> str:
    return f'<?xml version="1.0" encoding="UTF-8"?>\n<Relationships xmlns="{PKG}">{"".join(items)}</Relationships>'


def make_deck(path: Path, slides: dict[str, str | None], parts: dict[str, bytes | str] | None = None,
              content_types: str | bytes | None = None) -> Path:
    """A small package: the slides (name -> relationship text or None for no relationship part) listed in the
    presentation in the given order, plus `parts`."""
    ids = "".join(f'<p:sldId id="{256 + i}" r:id="rId{10 + i}"/>' for i in range(len(slides)))
    presentation = (f'<?xml version="1.0"?><p:presentation xmlns:p="p" xmlns:r="{R}"><p:sldMasterIdLst/>'
                    f'<p:sldIdLst>{ids}</p:sldIdLst><p:sldSz cx="1" cy="1"/></p:presentation>')
    links = [rel(f"rId{10 + i}", "slide", name.removeprefix("ppt/")) for i, name in enumerate(slides)]
    if content_types is None:
        overrides = "".join(f'<Override PartName="/{name}" ContentType="{CT_SLIDE}"/>' for name in slides)
        content_types = ('<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/'
                         f'content-types"><Default Extension="rels" ContentType="r"/>{overrides}</Types>')
    entries = {"[Content_Types].xml": content_types, "ppt/presentation.xml": presentation,
               "ppt/_rels/presentation.xml.rels": rels(*links)}
    for name, slide_rels in slides.items():
        entries[name] = '<p:sld xmlns:p="p"><p:cSld><p:spTree/></p:cSld></p:sld>'
        if slide_rels is not None:
            entries[posixpath.join(posixpath.dirname(name), "_rels", posixpath.basename(name) + ".rels")] = slide_rels
    entries.update(parts or {})
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, content in entries.items():
            archive.writestr(name, content)
    return path


def read(path: Path, name: str) -> bytes:
    with zipfile.ZipFile(path) as archive:
        return archive.read(name)


def names(path: Path) -> list[str]:
    with zipfile.ZipFile(path) as archive:
        return archive.namelist()


def relationships(path: Path, part: str) -> dict[str, tuple[str, str, str | None]]:
    """id -> (type, target, target mode) of a part's relationship part."""
    folder, name = posixpath.split(part)
    root = etree.fromstring(read(path, posixpath.join(folder, "_rels", name + ".rels")))
    return {r.get("Id"): (r.get("Type"), r.get("Target"), r.get("TargetMode")) for r in root}


def resolve(source: str, target: str) -> str:
    return posixpath.normpath(posixpath.join(posixpath.dirname(source), target))


def duplicate(source: Path, output: Path, slide_part: str) -> dict:
    return json.loads(native.duplicate_slide_json(str(source), str(output), slide_part))


LAYOUT = rel("rId1", "slideLayout", "../slideLayouts/slideLayout2.xml")
CHART_PARTS = {
    "ppt/charts/chart1.xml": "<c:chartSpace/>",
    "ppt/charts/chart3.xml": "<c:chartSpace>3</c:chartSpace>",
    "ppt/charts/_rels/chart3.xml.rels": rels(
        rel("rId1", "package", "../embeddings/Book1.xlsx"),
        '<Relationship Id="rId2" Type="http://schemas.microsoft.com/office/2011/relationships/chartStyle" '
        'Target="style1.xml"/>',
        '<Relationship Id="rId3" Type="http://schemas.microsoft.com/office/2011/relationships/chartColorStyle" '
        'Target="colors1.xml"/>',
        rel("rId4", "oleObject", "../embeddings/gone.bin")),
    "ppt/embeddings/Book1.xlsx": b"PK workbook",
    "ppt/charts/style1.xml": "<cs:chartStyle/>",
    "ppt/charts/colors1.xml": "<cs:colorStyle/>",
    "ppt/notesSlides/notesSlide1.xml": "<p:notes/>",
    "ppt/notesSlides/_rels/notesSlide1.xml.rels": rels(
        rel("rId1", "notesMaster", "../notesMasters/notesMaster1.xml"), rel("rId2", "slide", "../slides/slide1.xml")),
    "ppt/media/image1.png": b"\x89PNG",
}
RICH_SLIDE = rels(LAYOUT, rel("rId2", "image", "../media/image1.png"), rel("rId3", "notesSlide",
                  "../notesSlides/notesSlide1.xml"), rel("rId4", "chart", "../charts/chart3.xml"),
                  rel("rId5", "hyperlink", "https://example.com/a?b&amp;c", external=True))


def test_a_slide_with_a_picture_notes_and_a_chart_is_copied_and_rewired(tmp_path):
    source = make_deck(tmp_path / "in.pptx", {"ppt/slides/slide1.xml": RICH_SLIDE,
                                              "ppt/slides/slide3.xml": rels(LAYOUT)}, CHART_PARTS)
    output = tmp_path / "out" / "dup.pptx"
    text = native.duplicate_slide_json(str(source), str(output), "ppt/slides/slide1.xml")
    assert json.loads(text) == {
        "path": str(output), "slide_part": "ppt/slides/slide4.xml", "relationship_id": "rId12",
        "layout_target": "../slideLayouts/slideLayout2.xml", "slide_id": 258, "slide_count": 3,
        "part_count": len(names(source)) + 9, "has_vba": False}
    assert list(json.loads(text)) == ["path", "slide_part", "relationship_id", "layout_target", "slide_id",
                                      "slide_count", "part_count", "has_vba"]

    # Copies in the order they were made, after every input entry; the chart children before the chart.
    assert names(output)[len(names(source)):] == [
        "ppt/notesSlides/_rels/notesSlide2.xml.rels", "ppt/notesSlides/notesSlide2.xml",
        "ppt/embeddings/Book2.xlsx", "ppt/charts/style2.xml", "ppt/charts/colors2.xml",
        "ppt/charts/_rels/chart2.xml.rels", "ppt/charts/chart2.xml",
        "ppt/slides/slide4.xml", "ppt/slides/_rels/slide4.xml.rels"]
    assert read(output, "ppt/slides/slide4.xml") == read(source, "ppt/slides/slide1.xml")
    assert relationships(output, "ppt/slides/slide4.xml") == {
        "rId1": (f"{R}/slideLayout", "../slideLayouts/slideLayout2.xml", None),
        "rId2": (f"{R}/image", "../media/image1.png", None),
        "rId3": (f"{R}/notesSlide", "../notesSlides/notesSlide2.xml", None),
        "rId4": (f"{R}/chart", "../charts/chart2.xml", None),
        "rId5": (f"{R}/hyperlink", "https://example.com/a?b&c", "External")}
    notes = relationships(output, "ppt/notesSlides/notesSlide2.xml")
    assert notes["rId1"][1] == "../notesMasters/notesMaster1.xml" and notes["rId2"][1] == "../slides/slide4.xml"
    chart = relationships(output, "ppt/charts/chart2.xml")
    assert [chart[k][1] for k in sorted(chart)] == [
        "../embeddings/Book2.xlsx", "style2.xml", "colors2.xml", "../embeddings/gone.bin"]
    for new, old in [("ppt/charts/chart2.xml", "ppt/charts/chart3.xml"), ("ppt/embeddings/Book2.xlsx",
                     "ppt/embeddings/Book1.xlsx"), ("ppt/notesSlides/notesSlide2.xml",
                     "ppt/notesSlides/notesSlide1.xml")]:
        assert read(output, new) == read(source, old)
    # The source's own wiring is untouched.
    assert read(output, "ppt/notesSlides/_rels/notesSlide1.xml.rels") == read(
        source, "ppt/notesSlides/_rels/notesSlide1.xml.rels")

    types = read(output, "[Content_Types].xml").decode()
    for declaration in [
            f'<Override PartName="/ppt/slides/slide4.xml" ContentType="{CT_SLIDE}"/>',
            '<Default Extension="xlsx" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"/>',
            '<Override PartName="/ppt/charts/style2.xml" ContentType="application/vnd.ms-office.chartstyle+xml"/>',
            '<Override PartName="/ppt/charts/colors2.xml" ContentType="application/vnd.ms-office.chartcolorstyle+xml"/>',
            '<Override PartName="/ppt/charts/chart2.xml" '
            'ContentType="application/vnd.openxmlformats-officedocument.drawingml.chart+xml"/>',
            '<Override PartName="/ppt/notesSlides/notesSlide2.xml" '
            'ContentType="application/vnd.openxmlformats-officedocument.presentationml.notesSlide+xml"/>']:
        assert types.count(declaration) == 1, declaration
    presentation = read(output, "ppt/presentation.xml").decode()
    assert presentation.endswith('<p:sldId id="257" r:id="rId11"/><p:sldId id="258" r:id="rId12"/></p:sldIdLst>'
                                 '<p:sldSz cx="1" cy="1"/></p:presentation>')
    assert rel("rId12", "slide", "slides/slide4.xml") in read(output, "ppt/_rels/presentation.xml.rels").decode()

    # Untouched entries are copied raw; the three presentation parts keep their places.
    before, after = raw_entries(source), raw_entries(output)
    for (old_fields, old_raw), (new_fields, new_raw) in zip(before, after):
        assert new_fields[0] == old_fields[0]
        if old_fields[0] not in REPLACED:
            assert (new_fields, new_raw) == (old_fields, old_raw)


def test_embeddings_and_comments_are_copied_under_the_smallest_free_names(tmp_path):
    slide = rels(LAYOUT, rel("rId2", "oleObject", "../embeddings/oleObject3.bin"),
                 rel("rId3", "package", "../embeddings/Doc.docx"), rel("rId4", "comments", "../comments/comment1.xml"),
                 rel("rId5", "chart", "../charts/chart9.xml", external=True))
    parts = {"ppt/embeddings/oleObject1.bin": b"1", "ppt/embeddings/oleObject3.bin": b"3",
             "ppt/embeddings/Doc.docx": b"D", "ppt/comments/comment1.xml": "<p:cmLst/>",
             "ppt/comments/_rels/comment1.xml.rels": rels()}
    source = make_deck(tmp_path / "in.pptx", {"ppt/slides/slide2.xml": slide}, parts)
    output = tmp_path / "dup.pptx"
    assert duplicate(source, output, "ppt/slides/slide2.xml")["slide_part"] == "ppt/slides/slide3.xml"
    assert [target for _type, target, _mode in relationships(output, "ppt/slides/slide3.xml").values()] == [
        "../slideLayouts/slideLayout2.xml", "../embeddings/oleObject2.bin", "../embeddings/Doc1.docx",
        "../comments/comment2.xml", "../charts/chart9.xml"]
    assert read(output, "ppt/embeddings/oleObject2.bin") == b"3"
    assert "ppt/comments/_rels/comment2.xml.rels" not in names(output)
    types = read(output, "[Content_Types].xml").decode()
    assert '<Default Extension="bin" ContentType="application/vnd.openxmlformats-officedocument.oleObject"/>' in types
    assert ('<Override PartName="/ppt/comments/comment2.xml" '
            'ContentType="application/vnd.openxmlformats-officedocument.presentationml.comments+xml"/>') in types


def test_names_are_free_in_any_letter_case_and_past_stray_relationship_parts(tmp_path):
    slide = rels(LAYOUT, rel("rId2", "chart", "../charts/chart3.xml"))
    parts = {"ppt/charts/chart3.xml": "<c/>", "ppt/charts/Chart1.xml": "<c/>",
             "ppt/charts/_rels/chart2.xml.rels": rels()}
    source = make_deck(tmp_path / "in.pptx", {"ppt/slides/slide1.xml": slide}, parts)
    output = tmp_path / "dup.pptx"
    duplicate(source, output, "ppt/slides/slide1.xml")
    assert relationships(output, "ppt/slides/slide2.xml")["rId2"][1] == "../charts/chart4.xml"
    assert len(names(output)) == len(set(names(output)))


def test_content_types_of_packages_that_type_every_part_by_override(tmp_path):
    # No default for "rels": the new relationship parts get one rather than going untyped.
    types = ('<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             f'<Override PartName="/ppt/slides/slide1.xml" ContentType="{CT_SLIDE}"/></Types>')
    source = make_deck(tmp_path / "in.pptx", {"ppt/slides/slide1.xml": rels(LAYOUT)}, content_types=types)
    output = tmp_path / "dup.pptx"
    duplicate(source, output, "ppt/slides/slide1.xml")
    assert read(output, "[Content_Types].xml").decode().endswith(
        f'<Override PartName="/ppt/slides/slide2.xml" ContentType="{CT_SLIDE}"/><Default Extension="rels" '
        'ContentType="application/vnd.openxmlformats-package.relationships+xml"/></Types>')


# ---- refusals, in the order they are checked; none leaves an output behind ----

NOT_UTF8 = b'<?xml version="1.0"?><Types>\xff</Types>'
REFUSALS = [
    ("not a listed slide", {"ppt/slides/slide1.xml": rels(LAYOUT)}, {}, "ppt/slides/slide9.xml",
     "invalid input: source slide part ppt/slides/slide9.xml was not found in the presentation"),
    ("no relationship part", {"ppt/slides/slide1.xml": None}, {}, "ppt/slides/slide1.xml",
     "invalid input: source slide part ppt/slides/slide1.xml has no slide layout relationship"),
    ("the layout is checked before the policy",
     {"ppt/slides/slide1.xml": rels(rel("rId2", "slide", "slide2.xml")), "ppt/slides/slide2.xml": rels(LAYOUT)},
     {}, "ppt/slides/slide1.xml",
     "invalid input: source slide part ppt/slides/slide1.xml has no slide layout relationship"),
    ("a link to another slide, before any missing part",
     {"ppt/slides/slide1.xml": rels(LAYOUT, rel("rId2", "chart", "../charts/none.xml"),
                                    rel("rId3", "slide", "slide2.xml")), "ppt/slides/slide2.xml": rels(LAYOUT)},
     {}, "ppt/slides/slide1.xml",
     f"invalid input: cannot duplicate slide relationship type {R}/slide without an explicit copy policy"),
    ("tags", {"ppt/slides/slide1.xml": rels(LAYOUT, rel("rId2", "tags", "../tags/tag1.xml"))}, {},
     "ppt/slides/slide1.xml",
     f"invalid input: cannot duplicate slide relationship type {R}/tags without an explicit copy policy"),
    ("a type compared in its exact case",
     {"ppt/slides/slide1.xml": rels(LAYOUT, rel("rId2", "Chart", "../charts/chart1.xml"))}, {},
     "ppt/slides/slide1.xml",
     f"invalid input: cannot duplicate slide relationship type {R}/Chart without an explicit copy policy"),
    ("content types that are not UTF-8", {"ppt/slides/slide1.xml": rels(LAYOUT)},
     {"[Content_Types].xml": NOT_UTF8}, "ppt/slides/slide1.xml",
     ("xml text decode error: stream did not contain valid UTF-8", "[Content_Types].xml")),
    ("a presentation part that is not UTF-8", {"ppt/slides/slide1.xml": rels(LAYOUT)},
     {"ppt/_rels/presentation.xml.rels": rels(rel("rId10", "slide", "slides/slide1.xml")).encode() + b"\xc3"},
     "ppt/slides/slide1.xml", ("io error: stream did not contain valid UTF-8", "ppt/_rels/presentation.xml.rels")),
    ("a missing chart", {"ppt/slides/slide1.xml": rels(LAYOUT, rel("rId7", "chart", "../charts/chart1.xml"))}, {},
     "ppt/slides/slide1.xml", "invalid input: chart part ppt/charts/chart1.xml was not found"),
    ("relationships walked in id order",
     {"ppt/slides/slide1.xml": rels(LAYOUT, rel("rId7", "chart", "../charts/chart1.xml"),
                                    rel("rId10", "notesSlide", "../notesSlides/notesSlide1.xml"))}, {},
     "ppt/slides/slide1.xml", "invalid input: notes slide part ppt/notesSlides/notesSlide1.xml was not found"),
    ("a missing OLE object",
     {"ppt/slides/slide1.xml": rels(LAYOUT, rel("rId2", "oleObject", "../embeddings/oleObject1.bin"))}, {},
     "ppt/slides/slide1.xml", "invalid input: OLE part ppt/embeddings/oleObject1.bin was not found"),
    ("a missing package", {"ppt/slides/slide1.xml": rels(LAYOUT, rel("rId2", "package", "/ppt/embeddings/a.docx"))},
     {}, "ppt/slides/slide1.xml", "invalid input: OLE part ppt/embeddings/a.docx was not found"),
    ("a missing comment part",
     {"ppt/slides/slide1.xml": rels(LAYOUT, rel("rId2", "comments", "../comments/comment1.xml"))}, {},
     "ppt/slides/slide1.xml", "invalid input: comment part ppt/comments/comment1.xml was not found"),
    ("a stray relationship part where the new slide's goes", {"ppt/slides/slide1.xml": rels(LAYOUT)},
     {"ppt/slides/_rels/slide2.xml.rels": rels()}, "ppt/slides/slide1.xml",
     "invalid input: part ppt/slides/_rels/slide2.xml.rels already exists in the package"),
]


@pytest.mark.parametrize("slides, parts, slide_part, message", [case[1:] for case in REFUSALS],
                         ids=[case[0] for case in REFUSALS])
def test_refusals(tmp_path, slides, parts, slide_part, message):
    source = make_deck(tmp_path / "in.pptx", slides, parts)
    output = tmp_path / "out" / "dup.pptx"
    with pytest.raises(RuntimeError) as raised:
        duplicate(source, output, slide_part)
    # A part that cannot be read is on the exception, beside the text (given as (text, part)).
    text, part = message if isinstance(message, tuple) else (message, None)
    assert str(raised.value) == text
    if part is not None:
        assert raised.value.part == part
    assert list((tmp_path / "out").iterdir()) == []


def test_a_missing_presentation_relationship_part_is_a_zip_error(tmp_path):
    source = make_deck(tmp_path / "in.pptx", {"ppt/slides/slide1.xml": rels(LAYOUT)})
    stripped = tmp_path / "stripped.pptx"
    with zipfile.ZipFile(source) as original, zipfile.ZipFile(stripped, "w") as out:
        for info in original.infolist():
            if info.filename != "ppt/_rels/presentation.xml.rels":
                out.writestr(info, original.read(info))
    with pytest.raises(RuntimeError) as raised:
        duplicate(stripped, tmp_path / "dup.pptx", "ppt/slides/slide1.xml")
    assert (str(raised.value), raised.value.part) == ("zip error: specified file not found in archive",
                                                     "ppt/_rels/presentation.xml.rels")
    assert not (tmp_path / "dup.pptx").exists()


# ---- real decks ----

def corpus_decks() -> list[Path]:
    return sorted(p for p in CORPUS.glob("*.p[po]*") if "BROKEN" not in p.name)


def accepted(deck: Path, slide_part: str) -> bool:
    kept = ("/slideLayout", "/image", "/audio", "/video", "/media", "/chart", "/notesSlide", "/oleObject", "/package",
            "/comments", "/comment")
    folder, name = posixpath.split(slide_part)
    rels_name = posixpath.join(folder, "_rels", name + ".rels")
    if rels_name not in names(deck):
        return False
    return all((mode or "").lower() == "external" or kind.endswith(kept)
               for kind, _target, mode in relationships(deck, slide_part).values())


def slide_id_list(deck: Path) -> list[str]:
    """The slide parts that the presentation's slide id list names, in its order (python-pptx's slides)."""
    targets = relationships(deck, "ppt/presentation.xml")
    root = etree.fromstring(read(deck, "ppt/presentation.xml"))
    ids = [e.get(f"{{{R}}}id") for e in root.iter("{*}sldId")]
    return [resolve("ppt/presentation.xml", targets[i][1]) for i in ids if i in targets]


def texts(slide) -> list[str]:
    return [shape.text_frame.text for shape in slide.shapes if shape.has_text_frame]


def opened(path: Path):
    try:
        return Presentation(str(path))
    except Exception:  # python-pptx cannot read every real deck (strict conformance, for one)
        return None


@pytest.mark.parametrize("deck", corpus_decks(), ids=lambda p: p.name)
def test_every_accepted_corpus_slide_duplicates_soundly(tmp_path, deck):
    base_problems = set(integrity_problems(deck))
    base_unreached = unreachable_parts(deck)
    source_pptx = opened(deck)
    parts = slide_list(deck)
    done = 0
    for index, slide_part in enumerate(parts):
        if not accepted(deck, slide_part):
            continue
        output = tmp_path / f"dup{index}.pptx"
        summary = duplicate(deck, output, slide_part)
        new_slide = summary["slide_part"]
        assert slide_list(output) == parts + [new_slide]
        assert read(output, new_slide) == read(deck, slide_part)
        # Problems the source slide or its relationships already had reappear under the copy's name, nothing else.
        own = (f"{slide_part}:", f"{posixpath.dirname(slide_part)}/_rels/{posixpath.basename(slide_part)}.rels:")
        copied = {p.replace(posixpath.basename(slide_part), posixpath.basename(new_slide), 1)
                  for p in base_problems if p.startswith(own)}
        assert set(integrity_problems(output)) <= base_problems | copied
        assert unreachable_parts(output) == base_unreached
        check_copies_are_separate(deck, output, slide_part, new_slide)
        if source_pptx is not None:
            # python-pptx lists the slide id list only (a deck with an orphan slide part shows one slide less).
            copy = Presentation(str(output))
            assert len(copy.slides) == len(source_pptx.slides) + 1
            listed = slide_id_list(deck)
            if slide_part in listed:
                assert texts(copy.slides[-1]) == texts(source_pptx.slides[listed.index(slide_part)])
            check_chart_edits_stay_on_the_copy(output, tmp_path / f"edited{index}.pptx", deck, slide_part)
        done += 1
    if done == 0:
        pytest.skip("no slide of this deck is accepted by the copy policy")


def check_copies_are_separate(deck: Path, output: Path, slide_part: str, new_slide: str) -> None:
    source_rels = relationships(deck, slide_part)
    input_names = set(names(deck))
    for rid, (kind, target, mode) in relationships(output, new_slide).items():
        assert source_rels[rid][0] == kind
        owned = kind.endswith(("/chart", "/notesSlide", "/oleObject", "/package", "/comments", "/comment"))
        if (mode or "").lower() == "external" or not owned:
            assert target == source_rels[rid][1]
            continue
        copy = resolve(new_slide, target)
        assert copy not in input_names
        assert read(output, copy) == read(deck, resolve(slide_part, source_rels[rid][1]))
        if kind.endswith("/notesSlide") and posixpath.join(posixpath.dirname(copy), "_rels",
                                                           posixpath.basename(copy) + ".rels") in names(output):
            backs = [t for k, t, _m in relationships(output, copy).values() if k.endswith("/slide")]
            assert all(resolve(copy, t) == new_slide for t in backs)


def check_chart_edits_stay_on_the_copy(output: Path, edited: Path, deck: Path, slide_part: str) -> None:
    prs = Presentation(str(output))
    charts = [shape.chart for shape in prs.slides[-1].shapes if shape.has_chart]
    if not charts:
        return
    source_charts = {resolve(slide_part, t) for k, t, m in relationships(deck, slide_part).values()
                     if k.endswith("/chart") and (m or "").lower() != "external"}
    before = {name: canonical(read(output, name)) for name in source_charts}
    for chart in charts:
        chart.has_title = True
        chart.chart_title.text_frame.text = "edited copy"
    prs.save(str(edited))
    reread = Presentation(str(edited))
    assert [s.chart.chart_title.text_frame.text for s in reread.slides[-1].shapes if s.has_chart] == \
        ["edited copy"] * len(charts)
    # python-pptx writes back every part it loaded, so the source charts are compared as canonical XML.
    with zipfile.ZipFile(edited) as archive:
        for name, xml in before.items():
            assert canonical(archive.read(name)) == xml, name


def canonical(xml: bytes) -> bytes:
    return etree.tostring(etree.fromstring(xml, etree.XMLParser(remove_blank_text=True)), method="c14n")


@pytest.mark.skipif(shutil.which("soffice") is None, reason="LibreOffice is not installed")
def test_libreoffice_reads_the_copy_after_the_slides(tmp_path):
    # Each input and output is converted to OpenDocument in one run: the output reads as the input with
    # the duplicated slide's texts once more at the end.
    decks = {"sc-025-chart-8charts.pptx": "ppt/slides/slide1.xml", "oxs-Pitchbook-template.potx": None}
    files, copied = [], {}
    for name, slide_part in decks.items():
        deck = CORPUS / name
        slide_part = slide_part or next(p for p in slide_list(deck) if accepted(deck, p))
        source = tmp_path / f"{Path(name).stem}-in.pptx"
        shutil.copy(deck, source)
        duplicate(source, tmp_path / f"{Path(name).stem}-dup.pptx", slide_part)
        files += [source, tmp_path / f"{Path(name).stem}-dup.pptx"]
        copied[Path(name).stem] = slide_list(deck).index(slide_part)
    slides = odp_slide_texts(files, tmp_path)
    for stem, index in copied.items():
        before = slides[f"{stem}-in"]
        assert before, f"LibreOffice did not convert {stem}"
        assert slides[f"{stem}-dup"] == before + [before[index]], stem
