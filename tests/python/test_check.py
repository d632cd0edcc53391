# test_check - the package check: what real decks show, one hand-made fault per kind, edits that stay clean.
from __future__ import annotations

import io
import json
import re
import sys
import zipfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest
import velmora_native
from helpers import CORPUS, SHARED
from PIL import Image
from velmora import check
from velmora.check import check_package

import zipcraft

SCHEMAS = SHARED / "schemas"
BASE = CORPUS / "pyx-tbl-cell-merged.pptx"  # three slides, checks clean, schema-valid slides
SLIDE1 = "ppt/slides/slide1.xml"
SLIDE1_RELS = "ppt/slides/_rels/slide1.xml.rels"
PRESENTATION = "ppt/presentation.xml"
CONTENT_TYPES = "[Content_Types].xml"
RELS_NS = 'xmlns="http://schemas.openxmlformats.org/package/2006/relationships"'
IMAGE_TYPE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image"

# What the real decks carry of their own: (kind, part) of every finding. Every other deck checks clean.
CORPUS_FINDINGS = {
    "oxs-typical-15slides.pptx": {("dangling-relationship", "ppt/slides/_rels/slide3.xml.rels")},
    "pa-SlideLayoutWithOle.pptx": {("orphaned-part", "ppt/theme/theme3.xml")},
    "pd-layouts-moved.pptx": {("duplicate-shape-id", "ppt/slides/slide4.xml"),
                              ("duplicate-shape-id", "ppt/slides/slide5.xml")},
}
# Slides the transitional schemas find faults in (with the forms PowerPoint writes itself forgiven).
CORPUS_SCHEMA_FAULTS: dict[str, set[str]] = {}
# Decks whose slides are in the Strict vocabulary, which the transitional schemas cannot judge.
CORPUS_STRICT = {"oxs-strict-comments.pptx", "oxs-strict-photo-album.pptx", "oxs-strict-smartart.pptx"}
DECKS = sorted(p for p in CORPUS.glob("*.p[po]t[xm]") if "BROKEN" not in p.name) + \
    sorted(CORPUS.glob("*.ppsx"))


def kinds_and_parts(result: dict) -> set[tuple[str, str]]:
    return {(f["kind"], f["part"]) for f in result["findings"]}


def entries(path: Path) -> dict[str, bytes]:
    with zipfile.ZipFile(path) as archive:
        return {i.filename: archive.read(i) for i in archive.infolist() if not i.is_dir()}


def write_deck(path: Path, parts: dict[str, bytes]) -> Path:
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in parts.items():
            archive.writestr(name, data)
    return path


def edited(parts: dict[str, bytes], part: str, old: str, new: str, count: int = 1) -> None:
    """Replaces `old` by `new` in a part's text, failing when the base deck does not hold `old`."""
    text = parts[part].decode("utf-8")
    assert old in text, (part, old)
    parts[part] = text.replace(old, new, count).encode("utf-8")


def add_relationship(parts: dict[str, bytes], rels: str, rid: str, target: str, kind: str = IMAGE_TYPE) -> None:
    relationship = f'<Relationship Id="{rid}" Type="{kind}" Target="{target}"/>'
    edited(parts, rels, "</Relationships>", relationship + "</Relationships>")


def first_shape_id(parts: dict[str, bytes]) -> str:
    """The id of the slide's first shape (the first cNvPr is the shape tree's own)."""
    return re.findall(r'<p:cNvPr id="(\d+)"', parts[SLIDE1].decode())[1]


def group_with_id(shape_id: str) -> str:
    return (f'<p:grpSp><p:nvGrpSpPr><p:cNvPr id="900" name="g"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>'
            f'<p:sp><p:nvSpPr><p:cNvPr id="{shape_id}" name="twin"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/></p:sp>'
            '</p:grpSp>')


def in_shape_tree(parts: dict[str, bytes], xml: str) -> None:
    edited(parts, SLIDE1, "</p:spTree>", xml + "</p:spTree>")


def slide_ids(parts: dict[str, bytes]) -> list[str]:
    return re.findall(r'<p:sldId id="(\d+)"', parts[PRESENTATION].decode())


def set_first_slide_id(value: str):
    return lambda parts: edited(parts, PRESENTATION, f'<p:sldId id="{slide_ids(parts)[0]}"', f'<p:sldId id="{value}"')


def section_naming(slide_id: str):
    section = ('<p:extLst><p:ext uri="{521415D9-36F7-43E2-AB2F-B90AF26B5E84}"><p14:sectionLst '
               'xmlns:p14="http://schemas.microsoft.com/office/powerpoint/2010/main"><p14:section name="s" '
               f'id="{{00000000-0000-0000-0000-000000000001}}"><p14:sldIdLst><p14:sldId id="{slide_id}"/>'
               '</p14:sldIdLst></p14:section></p14:sectionLst></p:ext></p:extLst>')
    return lambda parts: edited(parts, PRESENTATION, "</p:presentation>", section + "</p:presentation>")


def hyperlink_on_first_shape(rid: str):
    def mutate(parts):
        text = parts[SLIDE1].decode()
        tag = re.search(r'<p:cNvPr id="\d+" name="[^"]*"\s*/>', text).group(0)
        edited(parts, SLIDE1, tag, tag[:-2].rstrip() + f'><a:hlinkClick r:id="{rid}"/></p:cNvPr>')
    return mutate


# One fault each: (kind, mutation of the base deck's parts, the (kind, part) findings it must give, all of them).
FAULTS = [
    ("malformed-xml", lambda p: p.update({SLIDE1: p[SLIDE1][:-40]}), {("malformed-xml", SLIDE1)}),
    ("malformed-xml-entities", lambda p: p.update({SLIDE1: b'<?xml version="1.0"?><!DOCTYPE p:sld [<!ENTITY a "aaaa">'
                                                   b'<!ENTITY b "&a;&a;&a;&a;">]>' + p[SLIDE1].split(b"?>", 1)[1]}),
     {("malformed-xml", SLIDE1)}),
    ("malformed-relationships", lambda p: p.update({SLIDE1_RELS: p[SLIDE1_RELS][:-30]}),
     {("malformed-xml", SLIDE1_RELS)}),
    ("duplicate-part", lambda p: p.update({"ppt/Slides/slide1.xml": p[SLIDE1]}),
     {("duplicate-part", "ppt/Slides/slide1.xml")}),
    ("missing-content-type", lambda p: (p.update({"ppt/media/blob.xyz": b"\0" * 8}),
                                        add_relationship(p, SLIDE1_RELS, "rId90", "../media/blob.xyz")),
     {("missing-content-type", "ppt/media/blob.xyz")}),
    ("override-without-part", lambda p: edited(p, CONTENT_TYPES, "</Types>",
                                               '<Override PartName="/ppt/slides/slide9.xml" '
                                               'ContentType="application/xml"/></Types>'),
     {("override-without-part", CONTENT_TYPES)}),
    ("duplicate-relationship-id", lambda p: add_relationship(p, SLIDE1_RELS, "rId1",
                                                             "../slideLayouts/slideLayout1.xml"),
     {("duplicate-relationship-id", SLIDE1_RELS)}),
    ("dangling-relationship", lambda p: add_relationship(p, SLIDE1_RELS, "rId90", "../media/gone.png"),
     {("dangling-relationship", SLIDE1_RELS)}),
    ("relationships-without-part", lambda p: p.update({"ppt/slides/_rels/slide9.xml.rels": p[SLIDE1_RELS]}),
     {("relationships-without-part", "ppt/slides/_rels/slide9.xml.rels")}),
    ("missing-relationship-id", hyperlink_on_first_shape("rId77"), {("missing-relationship-id", SLIDE1)}),
    ("orphaned-part", lambda p: p.update({"customXml/lonely.xml": b"<lonely/>"}),
     {("orphaned-part", "customXml/lonely.xml")}),
    ("duplicate-shape-id", lambda p: in_shape_tree(p, group_with_id(first_shape_id(p))),
     {("duplicate-shape-id", SLIDE1)}),
    ("slide-id-too-small", set_first_slide_id("255"), {("slide-id-out-of-range", PRESENTATION)}),
    ("slide-id-too-large", set_first_slide_id("2147483648"), {("slide-id-out-of-range", PRESENTATION)}),
    ("duplicate-slide-id", lambda p: edited(p, PRESENTATION, f'<p:sldId id="{slide_ids(p)[1]}"',
                                            f'<p:sldId id="{slide_ids(p)[0]}"'),
     {("duplicate-slide-id", PRESENTATION)}),
    ("section-names-unlisted-slide", section_naming("9999"), {("section-names-unlisted-slide", PRESENTATION)}),
]


@pytest.mark.parametrize("deck", DECKS, ids=lambda p: p.name)
def test_real_decks_show_only_their_own_faults(deck):
    result = check_package(deck, SCHEMAS)
    expected = CORPUS_FINDINGS.get(deck.name, set()) | {("schema-fault", part)
                                                        for part in CORPUS_SCHEMA_FAULTS.get(deck.name, ())}
    if deck.name in CORPUS_STRICT:
        expected |= {("strict-not-validated", PRESENTATION)}
    assert kinds_and_parts(result) == expected
    assert result["ok"] == (not expected) and result["path"] == str(deck)
    assert json.loads(json.dumps(result)) == result


def test_base_deck_is_clean():
    assert check_package(BASE, SCHEMAS) == {"path": str(BASE), "ok": True, "findings": []}


@pytest.mark.parametrize("name, mutate, expected", FAULTS, ids=[case[0] for case in FAULTS])
def test_each_fault_is_found_and_nothing_else(tmp_path, name, mutate, expected):
    parts = entries(BASE)
    mutate(parts)
    result = check_package(write_deck(tmp_path / f"{name}.pptx", parts))
    assert kinds_and_parts(result) == expected
    assert result["ok"] is False
    assert all(f["detail"] for f in result["findings"])


def test_detail_names_what_is_wrong(tmp_path):
    parts = entries(BASE)
    add_relationship(parts, SLIDE1_RELS, "rId90", "../media/gone.png")
    set_first_slide_id("12")(parts)
    findings = check_package(write_deck(tmp_path / "d.pptx", parts))["findings"]
    assert findings == [
        {"kind": "slide-id-out-of-range", "part": PRESENTATION, "detail": "slide id '12' is not in 256..2147483647"},
        {"kind": "dangling-relationship", "part": SLIDE1_RELS,
         "detail": "rId90 targets ../media/gone.png, which is not in the package"},
    ]


def test_unreadable_entries_are_findings(tmp_path, monkeypatch):
    parts = entries(BASE)
    records = [zipcraft.Entry(name, data, zipcraft.DEFLATED, crc=0 if name == SLIDE1 else None)
               for name, data in parts.items()]
    path = tmp_path / "crc.pptx"
    zipcraft.write(path, records)
    findings = check_package(path)["findings"]
    assert [(f["kind"], f["part"]) for f in findings] == [("unreadable-part", SLIDE1)]
    assert "Bad CRC-32" in findings[0]["detail"]
    monkeypatch.setattr(check, "MAX_XML_PART_BYTES", len(parts[PRESENTATION]) - 1)
    too_large = {f["part"] for f in check_package(BASE)["findings"] if f["kind"] == "unreadable-part"}
    assert PRESENTATION in too_large and all(len(parts[name]) >= len(parts[PRESENTATION]) for name in too_large)


@pytest.mark.parametrize("xml", [
    # Alternatives of one mc:AlternateContent describe one shape.
    '<mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006">'
    '<mc:Choice Requires="p14">{shape}</mc:Choice><mc:Fallback>{shape}</mc:Fallback></mc:AlternateContent>',
    # Preview pictures inside graphic objects (OLE objects) are not shapes of the slide.
    '<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="901" name="o1"/><p:cNvGraphicFramePr/><p:nvPr/>'
    '</p:nvGraphicFramePr><p:xfrm/><a:graphic><a:graphicData uri="x">{picture}</a:graphicData></a:graphic>'
    '</p:graphicFrame><p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="902" name="o2"/><p:cNvGraphicFramePr/>'
    '<p:nvPr/></p:nvGraphicFramePr><p:xfrm/><a:graphic><a:graphicData uri="x">{picture}</a:graphicData>'
    '</a:graphic></p:graphicFrame>',
], ids=["alternate-content", "ole-preview"])
def test_shared_ids_that_are_not_duplicates(tmp_path, xml):
    parts = entries(BASE)
    shape = '<p:sp><p:nvSpPr><p:cNvPr id="950" name="s"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/></p:sp>'
    picture = '<p:pic><p:nvPicPr><p:cNvPr id="0" name=""/><p:cNvPicPr/><p:nvPr/></p:nvPicPr></p:pic>'
    in_shape_tree(parts, xml.format(shape=shape, picture=picture))
    assert check_package(write_deck(tmp_path / "ids.pptx", parts))["findings"] == []


@pytest.mark.parametrize("target", ["../media/image%201.png", "../MEDIA/Image 1.PNG", "../media/image 1.png#frag"])
def test_targets_resolve_as_uri_references(tmp_path, target):
    parts = entries(BASE)
    parts["ppt/media/image 1.png"] = b"\x89PNG"
    edited(parts, CONTENT_TYPES, "</Types>", '<Default Extension="png" ContentType="image/png"/></Types>')
    add_relationship(parts, SLIDE1_RELS, "rId90", target)
    assert check_package(write_deck(tmp_path / "uri.pptx", parts))["findings"] == []


def out_of_order(parts: dict[str, bytes]) -> None:
    """A slide whose colour map override comes before the shape tree's slide data, out of schema order."""
    edited(parts, SLIDE1, "<p:cSld", '<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr><p:cSld')


def test_schemas_find_a_fault_introduced_into_a_slide(tmp_path):
    parts = entries(BASE)
    out_of_order(parts)
    path = write_deck(tmp_path / "order.pptx", parts)
    assert check_package(path)["ok"] is True  # without schemas, nothing is wrong with the wiring
    findings = check_package(path, SCHEMAS)["findings"]
    assert {(f["kind"], f["part"]) for f in findings} == {("schema-fault", SLIDE1)}
    assert "p:cSld" in findings[0]["detail"] and findings[0]["detail"].startswith("line ")


def graphic_frame(content: str) -> str:
    return ('<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="901" name="o"/><p:cNvGraphicFramePr/><p:nvPr/>'
            '</p:nvGraphicFramePr><p:xfrm><a:off x="0" y="0"/><a:ext cx="9" cy="9"/></p:xfrm><a:graphic>'
            f'<a:graphicData uri="urn:x">{content}</a:graphicData></a:graphic></p:graphicFrame>')


def sound_timing(attributes: str) -> str:
    return ('<p:timing><p:tnLst><p:par><p:cTn id="1" dur="indefinite" nodeType="tmRoot"><p:childTnLst><p:audio>'
            '<p:cMediaNode><p:cTn id="2"/><p:tgtEl><p:sndTgt r:embed="rId1" name="chime" '
            f'{attributes}/></p:tgtEl></p:cMediaNode></p:audio></p:childTnLst></p:cTn></p:par></p:tnLst></p:timing>')


COM = 'xmlns:com="http://schemas.openxmlformats.org/drawingml/2006/compatibility"'


@pytest.mark.parametrize("where, xml, fault", [
    # What PowerPoint writes and reads: an OLE object's VML drawing named inside the graphic data, the
    # first edition's builtIn flag of sounds.
    ("tree", graphic_frame(f'<com:legacyDrawing {COM} spid="_x0000_s1025"/>'), None),
    ("end", sound_timing('builtIn="1"'), None),
    ("end", sound_timing('builtIn="false"'), None),
    ("shape", '<a:hlinkClick r:id="" action="ppaction://noaction"><a:snd r:embed="rId1" name="c" builtIn="true"/>'
     '</a:hlinkClick>', None),
    # Still faults: a value the first edition did not allow either, a foreign element where the schema
    # takes no foreign content, an undeclared element of a namespace the schemas define.
    ("end", sound_timing('builtIn="loud"'), "builtIn"),
    ("tree", f'<com:legacyDrawing {COM} spid="_x0000_s1025"/>', "legacyDrawing"),
    ("tree", graphic_frame("<a:madeUp/>"), "madeUp"),
], ids=["legacy-drawing", "builtin-1", "builtin-false", "hyperlink-sound", "builtin-not-boolean",
        "foreign-in-shape-tree", "undeclared-drawingml"])
def test_forms_powerpoint_reads_are_not_schema_faults(tmp_path, where, xml, fault):
    parts = entries(BASE)
    if where == "tree":
        in_shape_tree(parts, xml)
    elif where == "end":
        edited(parts, SLIDE1, "</p:sld>", xml + "</p:sld>")
    else:
        hyperlink_on_first_shape("rId1")(parts)
        edited(parts, SLIDE1, '<a:hlinkClick r:id="rId1"/>', xml)
    findings = check_package(write_deck(tmp_path / "forms.pptx", parts), SCHEMAS)["findings"]
    if fault is None:
        assert findings == []
    else:
        assert [(f["kind"], f["part"]) for f in findings] == [("schema-fault", SLIDE1)]
        assert fault in findings[0]["detail"]


def test_strict_slides_are_reported_not_skipped(tmp_path):
    deck = CORPUS / "oxs-strict-photo-album.pptx"
    assert check_package(deck)["ok"] is True  # without schemas nothing is left out
    findings = check_package(deck, SCHEMAS)["findings"]
    assert findings == [{"kind": "strict-not-validated", "part": PRESENTATION,
                         "detail": "2 of 2 slides are in the Strict vocabulary (http://purl.oclc.org/ooxml/"
                                   "presentationml/main), which the transitional schemas do not describe: "
                                   "not validated"}]
    # A transitional deck with one slide in the Strict vocabulary: that slide is counted, the others judged.
    parts = entries(BASE)
    transitional = "http://schemas.openxmlformats.org/presentationml/2006/main"
    parts["ppt/slides/slide2.xml"] = parts["ppt/slides/slide2.xml"].replace(
        transitional.encode(), b"http://purl.oclc.org/ooxml/presentationml/main")
    out_of_order(parts)
    findings = check_package(write_deck(tmp_path / "mixed.pptx", parts), SCHEMAS)["findings"]
    assert [(f["kind"], f["part"]) for f in findings] == [("strict-not-validated", PRESENTATION),
                                                          ("schema-fault", SLIDE1)]
    assert findings[0]["detail"].startswith("1 of 3 slides")


@pytest.mark.parametrize("folder", [SCHEMAS, SCHEMAS / "ecma376-transitional"], ids=["root", "xsd-folder"])
def test_schema_folder_is_found_either_way(folder):
    assert check_package(BASE, folder)["ok"] is True


def test_schema_faults_in_thread_pool_match_sequential_results():
    decks = [BASE, CORPUS / "pd-layouts-moved.pptx", CORPUS / "dl-powerpoint-comments.pptx",
             CORPUS / "poi-customGeo-48slides.pptx"] * 2
    sequential = [check_package(deck, SCHEMAS) for deck in decks]
    with ThreadPoolExecutor(4) as pool:
        assert list(pool.map(lambda deck: check_package(deck, SCHEMAS), decks)) == sequential


def test_refusals(tmp_path, monkeypatch):
    text = tmp_path / "notes.pptx"
    text.write_text("not a zip")
    with pytest.raises(ValueError, match="not a ZIP archive"):
        check_package(text)
    with pytest.raises(FileNotFoundError):
        check_package(tmp_path / "missing.pptx")
    bare = write_deck(tmp_path / "bare.pptx", {"ppt/presentation.xml": b"<x/>"})
    with pytest.raises(ValueError, match=r"not a package \(the archive has no \[Content_Types\].xml\)"):
        check_package(bare)
    parts = entries(BASE)
    parts["[content_types].xml"] = parts.pop(CONTENT_TYPES)
    with pytest.raises(ValueError, match=r"no \[Content_Types\].xml; it has \[content_types\].xml, whose name "
                                         r"differs in letter case\)"):
        check_package(write_deck(tmp_path / "cased.pptx", parts))
    with pytest.raises(ValueError, match="pml.xsd not found"):
        check_package(BASE, tmp_path)
    monkeypatch.setitem(sys.modules, "lxml", None)
    with pytest.raises(RuntimeError, match="needs lxml"):
        check_package(BASE, SCHEMAS)
    assert check_package(BASE)["ok"] is True  # the wiring check needs no lxml


def png(path: Path) -> Path:
    buffer = io.BytesIO()
    Image.new("RGB", (8, 8), (10, 120, 200)).save(buffer, "PNG")
    path.write_bytes(buffer.getvalue())
    return path


EDITS = {
    "delete": lambda deck, out, tmp: velmora_native.delete_slide_json(str(deck), str(out), SLIDE1),
    "duplicate": lambda deck, out, tmp: velmora_native.duplicate_slide_json(str(deck), str(out), SLIDE1),
    "picture": lambda deck, out, tmp: velmora_native.add_slide_image_json(
        str(deck), str(out), 0, str(png(tmp / "p.png")), 0, 0, 914400, 914400),
    "blank": lambda deck, out, tmp: velmora_native.add_blank_slide_json(str(deck), str(out)),
}
EDITED_DECKS = ["pyx-tbl-cell-merged.pptx", "dl-powerpoint-comments.pptx", "pyx-shp-common-props.pptx",
                "oxs-Bug571679-Brownbag.pptx", "poi-customGeo-48slides.pptx"]


@pytest.mark.parametrize("edit", EDITS)
@pytest.mark.parametrize("deck", EDITED_DECKS)
def test_outputs_of_edits_check_clean(tmp_path, deck, edit):
    source = CORPUS / deck
    output = tmp_path / "out.pptx"
    EDITS[edit](source, output, tmp_path)
    assert check_package(source, SCHEMAS)["ok"] is True
    assert check_package(output, SCHEMAS)["findings"] == []
