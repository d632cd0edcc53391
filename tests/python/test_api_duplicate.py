# test_api_duplicate - velmora.duplicate_slide(s): every slide of every corpus deck duplicated and read back by
# python-pptx, the package check and LibreOffice; one focused case per copy policy; placement and sections.
#
# Survey of the corpus (every relationship a slide part of shared/corpus/*.pptx, .potx, .potm, .pptm, .ppsx
# holds, by the last segment of its type; the count of relationships, then of decks; targets as found):
#
#   type                  rels decks  targets                                   policy
#   slideLayout            372   67   ../slideLayouts/*.xml                     shared
#   image                  209   30   png jpeg jpg gif emf wmf svg, one "NULL"  shared
#   image (External)         1    1   a file beside the deck                    shared (external)
#   notesSlide             124   19   ../notesSlides/*.xml                      copied, its link back -> the copy
#   chart                   48   14   ../charts/*.xml (package, chartStyle,     copied with every part it owns
#                                     chartColorStyle, themeOverride; linked    (a linked workbook stays linked)
#                                     workbooks as External oleObject)
#   chartEx                  2    2   ../charts/chartEx*.xml                    copied like a chart
#   diagramData/Layout/      22    9   ../diagrams/*.xml (data's own rels:       copied, all five, as PowerPoint
#   QuickStyle/Colors,       23    8   an image); drawing once without data      does for a duplicated diagram
#   diagramDrawing
#   hyperlink (External)    43    9   web addresses                             shared (external)
#   hyperlink                4    1   "#_ftn1": fragment-only, no part          shared
#   slide                    1    1   slide3.xml (a link to another slide)      shared: still that slide
#   oleObject               13    7   ../embeddings/*.bin, *.doc                copied
#   package                  6    3   ../embeddings/*.xlsx, *.docx              copied
#   vmlDrawing              12    7   ../drawings/*.vml (own rels: images)      copied with its relationships
#   comments                 6    4   ../comments/*.xml                         dropped: they stay with the source
#   tags                     2    2   ../tags/*.xml                             copied
#   media / audio / video    5/2/2    mp3 mp4 wav                               shared
#   audio (External)         3    2   files beside the deck                     shared (external)
#   hdphoto                  1    1   ../media/*.wdp                            shared
#
# Not in the corpus, covered by crafted decks below: ActiveX controls (control -> activeXControlBinary),
# ink, 3D models (model3d, shared like media), customXml (shared: an item is one data store by its id).
#
# velmora_native's duplicate_slide_json refuses 39 of the corpus's 372 slides, by the first type it has no
# policy for: SmartArt (diagramData, diagramDrawing, diagramQuickStyle, diagramColors: 21 slides in 10 decks),
# VML drawings (12 slides in 7 decks), chartEx (2), tags (2), hdphoto (1), the fragment-only hyperlinks of
# poi-with_japanese-fragment-links (1) and the link to another slide of poi-OverlappingRelations (1). The
# engine duplicates every one of them.
from __future__ import annotations

import posixpath
import re
import shutil
import zipfile
from pathlib import Path

import pytest
from lxml import etree

import velmora
from helpers import CORPUS, odp_slide_texts, read_with_python_pptx, slide_list
from package_integrity import integrity_problems

PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
OFFICE_RELS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
P14 = "http://schemas.microsoft.com/office/powerpoint/2010/main"
SECTION_EXT = "{521415D9-36F7-43E2-AB2F-B90AF26B5E84}"

DECKS = sorted(p for p in CORPUS.iterdir()
               if p.suffix in (".pptx", ".potx", ".potm", ".pptm", ".ppsx") and "BROKEN" not in p.name)


# --- reading packages back with zipfile and lxml ---------------------------------------------------

def rels_name(part: str) -> str:
    folder, name = posixpath.split(part)
    return posixpath.join(folder, "_rels", name + ".rels")


def relationships(archive: zipfile.ZipFile, part: str) -> list[dict[str, str]]:
    """The relationships of `part`, each with its target resolved to a part name ("resolved")."""
    try:
        root = etree.fromstring(archive.read(rels_name(part)))
    except KeyError:
        return []
    found = []
    for element in root:
        item = dict(element.attrib)
        target = item.get("Target", "")
        item["kind"] = item.get("Type", "").rsplit("/", 1)[-1]
        item["resolved"] = (target[1:] if target.startswith("/")
                            else posixpath.normpath(posixpath.join(posixpath.dirname(part), target)))
        found.append(item)
    return found


def owned(archive: zipfile.ZipFile, part: str, kinds: set[str]) -> dict[str, str]:
    """kind -> resolved target of `part`'s internal relationships of those kinds."""
    return {r["kind"]: r["resolved"] for r in relationships(archive, part)
            if r["kind"] in kinds and r.get("TargetMode") is None}


def content_type(archive: zipfile.ZipFile, part: str) -> str | None:
    root = etree.fromstring(archive.read("[Content_Types].xml"))
    for element in root:
        if element.get("PartName", "").lower() == "/" + part.lower():
            return element.get("ContentType")
    extension = part.rsplit(".", 1)[-1].lower()
    for element in root:
        if (element.get("Extension") or "").lower() == extension:
            return element.get("ContentType")
    return None


def fault_kinds(path: Path, renamed: dict[str, str] | None = None) -> set[tuple[str, str]]:
    """(part, kind) of every integrity fault; parts named by their source when `renamed` maps copies back."""
    renamed = renamed or {}
    faults = set()
    for line in integrity_problems(path):
        part, kind = line.split(": ", 2)[:2]
        source = renamed.get(part)
        if source is None and part.endswith(".rels"):
            folder, name = posixpath.split(part)
            copy = posixpath.join(posixpath.dirname(folder), name.removesuffix(".rels"))
            if copy in renamed:
                source = rels_name(renamed[copy])
        faults.add((source or part, kind))
    return faults


# The relationship types that lead to parts one slide owns (what PowerPoint copies with a slide).
OWNED_KINDS = {"notesSlide", "chart", "chartEx", "package", "oleObject", "chartStyle", "chartColorStyle",
               "themeOverride", "chartUserShapes", "tags", "vmlDrawing", "diagramData", "diagramLayout",
               "diagramQuickStyle", "diagramColors", "diagramDrawing", "control", "activeXControlBinary", "ink"}
SLIDE_RELATIONSHIP = f"{OFFICE_RELS}/slide"


def reached(archive: zipfile.ZipFile, part: str) -> set[str]:
    """The parts `part` owns: reached through relationships of the owned kinds, at any depth."""
    found, queue = set(), [part]
    while queue:
        for child in owned_links(archive, queue.pop()):
            if child not in found:
                found.add(child)
                queue.append(child)
    return found


def owned_links(archive: zipfile.ZipFile, part: str) -> list[str]:
    return [r["resolved"] for r in relationships(archive, part)
            if r["kind"] in OWNED_KINDS and r.get("TargetMode") is None]


CREATION_ID = re.compile(rb'(<(\w+):creationId\b[^>]*?xmlns:\2="' + P14.encode() + rb'"[^>]*?\bval=")(\d+)"')


def creation_id(slide: bytes) -> bytes | None:
    """The slide's p14:creationId value, read with a pattern of its own."""
    found = CREATION_ID.search(slide)
    return found.group(3) if found else None


def masked(slide: bytes) -> bytes:
    return CREATION_ID.sub(rb'\1#"', slide)


def slide_ids(path: Path) -> dict[str, int]:
    """Slide part -> the id its p:sldId gives it, for the slides the presentation lists."""
    with zipfile.ZipFile(path) as archive:
        parts = {r["Id"]: r["resolved"] for r in relationships(archive, "ppt/presentation.xml")}
        root = etree.fromstring(archive.read("ppt/presentation.xml"))
    return {parts[e.get(f"{{{OFFICE_RELS}}}id")]: int(e.get("id")) for e in root.iterfind("{*}sldIdLst/{*}sldId")}


def shape_texts(slide) -> list[str]:
    return [shape.text_frame.text for shape in slide.shapes if shape.has_text_frame]


def edit(source: Path, target: Path, changes: dict[str, bytes | str | None]) -> Path:
    """A copy of `source` with entries replaced, added or (None) removed."""
    with zipfile.ZipFile(source) as archive, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as out:
        for info in archive.infolist():
            if info.filename not in changes:
                out.writestr(info, archive.read(info))
        for name, content in changes.items():
            if content is not None:
                out.writestr(name, content)
    return target


def read_text(path: Path, name: str) -> str:
    with zipfile.ZipFile(path) as archive:
        return archive.read(name).decode("utf-8")


# --- every slide of every corpus deck ---------------------------------------------------------------

def duplicate_every_slide(deck: Path, folder: Path) -> tuple[Path, list[dict]]:
    """Duplicates each slide of `deck` in turn, each copy appended last to the deck of the step before (so
    the sources keep their indices); returns the final deck and the results."""
    count = len(slide_list(deck))
    current, results = deck, []
    for index in range(count):
        output = folder / f"step{index}.pptx"
        results.append(velmora.duplicate_slide(current, output, index, position=count + index))
        current = output
    return current, results


@pytest.mark.parametrize("deck", DECKS, ids=lambda p: p.name)
def test_every_slide_of_every_corpus_deck_duplicates(deck, tmp_path):
    """Every copy passes the package check (no fault its source does not have), and python-pptx reads it
    with its source's shape texts, notes text and layout."""
    sources = slide_list(deck)
    if not sources:
        pytest.skip("no slides")
    final, results = duplicate_every_slide(deck, tmp_path)
    renamed = {r["copied_parts"][i]["copy"]: r["copied_parts"][i]["source"]
               for r in results for i in range(len(r["copied_parts"]))}
    for _ in range(3):  # copies of copies name their originals too
        renamed = {copy: renamed.get(source, source) for copy, source in renamed.items()}
    assert fault_kinds(final, renamed) <= fault_kinds(deck)
    order = slide_list(final)
    assert order == sources + [r["slide_part"] for r in results]
    assert [r["slide_index"] for r in results] == list(range(len(sources), 2 * len(sources)))
    # the same copies in one call: the same package, the same records
    batch = tmp_path / "batch.pptx"
    records = velmora.duplicate_slides(deck, batch, [(r["source_slide_part"], r["slide_index"]) for r in results])
    assert batch.read_bytes() == final.read_bytes()
    assert [{**r, "path": None, "part_count": None} for r in records] == [
        {**r, "path": None, "part_count": None} for r in results]

    with zipfile.ZipFile(final) as archive:
        for result in results:
            # nothing the source owns is shared with its copy, at any depth
            assert not reached(archive, result["slide_part"]) & reached(archive, result["source_slide_part"])
            # the copy is its source's markup with a creation id of its own
            copy, source = archive.read(result["slide_part"]), archive.read(result["source_slide_part"])
            assert masked(copy) == masked(source)
            assert creation_id(copy) != creation_id(source) or creation_id(source) is None
    scratch = tmp_path / "scratch"
    scratch.mkdir()
    presentation = read_with_python_pptx(final, scratch)
    if presentation is None:
        return  # Strict vocabulary: python-pptx cannot read it
    # python-pptx renames slide parts as it loads them: slides are matched by slide id
    by_id = {slide.slide_id: slide for slide in presentation.slides}
    ids = slide_ids(final)
    for result in results:
        source, copy = by_id.get(ids.get(result["source_slide_part"])), by_id[result["slide_id"]]
        if source is None:
            continue  # a slide part the slide id list does not name (sc-075-orphan-slide-part)
        assert shape_texts(copy) == shape_texts(source), (deck.name, result["source_slide_part"])
        assert copy.slide_layout.part.partname == source.slide_layout.part.partname
        assert copy.has_notes_slide == source.has_notes_slide
        if source.has_notes_slide:
            assert copy.notes_slide.part.partname != source.notes_slide.part.partname
            if any(r.reltype == SLIDE_RELATIONSHIP for r in source.notes_slide.part.rels.values()):
                assert copy.notes_slide.part.part_related_by(SLIDE_RELATIONSHIP) is copy.part
            assert copy.notes_slide.notes_text_frame is None or (
                copy.notes_slide.notes_text_frame.text == source.notes_slide.notes_text_frame.text)


# Decks whose duplicated slides LibreOffice converts and reads back: SmartArt, charts, chartEx, tags, OLE
# with VML, notes, groups and tables, links to another slide, comments (left behind).
LIBREOFFICE_DECKS = ["poi-SmartArt.pptx", "sc-025-chart-8charts.pptx", "pa-ChartWaterfall-chartex.pptx",
                     "sc-charts-004-chart-tags.pptx", "pyx-shp-access-ole-object.pptx", "oxs-typical-15slides.pptx",
                     "poi-OverlappingRelations-slide-to-slide.pptx", "pa-NestedTables-merged.pptx",
                     "dl-powerpoint-comments.pptx"]


def comment_texts(deck: Path) -> list[set[str]]:
    """Per slide of `deck`, the texts of the comments its comments part holds (read with lxml)."""
    with zipfile.ZipFile(deck) as archive:
        return [{text.text or "" for name in owned(archive, part, {"comments"}).values()
                 for text in etree.fromstring(archive.read(name)).iter("{*}text")} for part in slide_list(deck)]


def test_libreoffice_shows_each_copy_with_its_source_content(tmp_path):
    """LibreOffice converts every deck with all its slides duplicated; each copy's page holds its source's
    texts (SmartArt, chart and table texts included)."""
    decks = {}
    for name in LIBREOFFICE_DECKS:
        folder = tmp_path / Path(name).stem
        folder.mkdir()
        final, _ = duplicate_every_slide(CORPUS / name, folder)
        decks[name] = (CORPUS / name, shutil.copyfile(final, tmp_path / f"dup-{name}"))
    texts = odp_slide_texts([path for pair in decks.values() for path in pair], tmp_path / "lo")
    for name, (source, duplicated) in decks.items():
        before, after = texts[source.stem], texts[duplicated.stem]
        assert before is not None and after is not None, name
        assert len(after) == 2 * len(before), name
        assert after[:len(before)] == before, name
        # LibreOffice shows comments as page text: the copies show their source without its comments
        comments = comment_texts(source)
        assert after[len(before):] == [[t for t in page if t not in comments[i]] for i, page in enumerate(before)], name
    assert any(comment_texts(CORPUS / "dl-powerpoint-comments.pptx"))


# --- the policies, one deck each ------------------------------------------------------------------------

DIAGRAM_KINDS = {"diagramData", "diagramLayout", "diagramQuickStyle", "diagramColors", "diagramDrawing"}


def test_smartart_parts_are_copied_distinct_and_wired(tmp_path):
    deck, output = CORPUS / "poi-SmartArt.pptx", tmp_path / "out.pptx"
    result = velmora.duplicate_slide(deck, output, 0)
    with zipfile.ZipFile(deck) as before, zipfile.ZipFile(output) as after:
        source_parts = owned(before, result["source_slide_part"], DIAGRAM_KINDS)
        copy_parts = owned(after, result["slide_part"], DIAGRAM_KINDS)
        assert set(copy_parts) == DIAGRAM_KINDS == set(source_parts)
        for kind in DIAGRAM_KINDS:
            source, copy = source_parts[kind], copy_parts[kind]
            assert copy != source and copy not in before.namelist()
            assert after.read(copy) == before.read(source)
            assert content_type(after, copy) == content_type(before, source) is not None
        # the source keeps its own parts, untouched
        assert owned(after, result["source_slide_part"], DIAGRAM_KINDS) == source_parts
        # the relationship ids the slide's graphic frame names are the same ones, now leading to the copies
        assert masked(after.read(result["slide_part"])) == masked(before.read(result["source_slide_part"]))
    assert {c["copy"] for c in result["copied_parts"]} >= set(copy_parts.values())
    assert integrity_problems(output) == []
    # the record has the members its TypedDict describes, in that order
    from velmora.results import PartCopy, SlideDuplicateSummary

    assert list(result) == list(SlideDuplicateSummary.__annotations__)
    assert all(list(item) == list(PartCopy.__annotations__) for item in result["copied_parts"])


def test_chart_is_copied_with_its_workbook_style_and_colours(tmp_path):
    """The copy's chart is a new part with a new embedded workbook that openpyxl opens, its own style and
    colour parts, and python-pptx reads the same series from it."""
    import openpyxl

    deck, output = CORPUS / "sc-025-chart-8charts.pptx", tmp_path / "out.pptx"
    index = next(i for i, part in enumerate(slide_list(deck))
                 if owned(zipfile.ZipFile(deck), part, {"chart"}))
    result = velmora.duplicate_slide(deck, output, index)
    with zipfile.ZipFile(deck) as before, zipfile.ZipFile(output) as after:
        source_chart = owned(before, result["source_slide_part"], {"chart"})["chart"]
        chart = owned(after, result["slide_part"], {"chart"})["chart"]
        assert chart != source_chart and chart not in before.namelist()
        kinds = {"package", "chartStyle", "chartColorStyle"}
        source_children, children = owned(before, source_chart, kinds), owned(after, chart, kinds)
        assert set(children) == set(source_children) and "package" in children
        for kind, child in children.items():
            assert child not in before.namelist() and after.read(child) == before.read(source_children[kind])
            assert content_type(after, child) == content_type(before, source_children[kind]) is not None
        workbook = tmp_path / "embedded.xlsx"
        workbook.write_bytes(after.read(children["package"]))
        assert openpyxl.load_workbook(workbook).sheetnames
    presentation = read_with_python_pptx(output, tmp_path)
    source_slide, copy_slide = presentation.slides[index], presentation.slides[result["slide_index"]]

    def series(slide):
        return [(s.name, list(s.values)) for shape in slide.shapes if shape.has_chart for s in shape.chart.series]

    assert series(copy_slide) == series(source_slide) != []


def test_chartex_is_copied_with_its_workbook(tmp_path):
    deck, output = CORPUS / "pa-ChartWaterfall-chartex.pptx", tmp_path / "out.pptx"
    result = velmora.duplicate_slide(deck, output, 0)
    with zipfile.ZipFile(deck) as before, zipfile.ZipFile(output) as after:
        source = owned(before, result["source_slide_part"], {"chartEx"})["chartEx"]
        copy = owned(after, result["slide_part"], {"chartEx"})["chartEx"]
        assert copy != source and after.read(copy) == before.read(source)
        assert content_type(after, copy) == content_type(before, source) is not None
        workbook = owned(after, copy, {"package"})["package"]
        assert workbook != owned(before, source, {"package"})["package"]
    assert integrity_problems(output) == []


def test_a_link_to_another_slide_still_leads_to_that_slide(tmp_path):
    deck, output = CORPUS / "poi-OverlappingRelations-slide-to-slide.pptx", tmp_path / "out.pptx"
    with zipfile.ZipFile(deck) as archive:
        source = next(p for p in slide_list(deck) if owned(archive, p, {"slide"}))
        target = owned(archive, source, {"slide"})["slide"]
    result = velmora.duplicate_slide(deck, output, source)
    with zipfile.ZipFile(output) as after:
        assert owned(after, result["slide_part"], {"slide"})["slide"] == target
        assert target in after.namelist()
    assert target in result["shared_parts"]
    assert integrity_problems(output) == []


def test_notes_are_copied_and_link_back_to_the_copy(tmp_path):
    deck, output = CORPUS / "pd-speaker-notes-output.pptx", tmp_path / "out.pptx"
    with zipfile.ZipFile(deck) as archive:
        index, source = next((i, p) for i, p in enumerate(slide_list(deck)) if owned(archive, p, {"notesSlide"}))
    result = velmora.duplicate_slide(deck, output, index)
    with zipfile.ZipFile(output) as after:
        notes = owned(after, result["slide_part"], {"notesSlide"})["notesSlide"]
        assert owned(after, notes, {"slide"})["slide"] == result["slide_part"]
        source_notes = owned(after, source, {"notesSlide"})["notesSlide"]
        assert notes != source_notes and owned(after, source_notes, {"slide"})["slide"] == source
    presentation = read_with_python_pptx(output, tmp_path)
    copy = presentation.slides[index + 1]
    assert copy.notes_slide.notes_text_frame.text == presentation.slides[index].notes_slide.notes_text_frame.text


def test_comments_stay_with_the_source(tmp_path):
    deck, output = CORPUS / "dl-powerpoint-comments.pptx", tmp_path / "out.pptx"
    with zipfile.ZipFile(deck) as archive:
        index, source = next((i, p) for i, p in enumerate(slide_list(deck)) if owned(archive, p, {"comments"}))
        comment_parts = {n for n in archive.namelist() if n.startswith("ppt/comments/")}
    result = velmora.duplicate_slide(deck, output, index)
    assert result["dropped_relationships"] and all(t.endswith("/comments") for t in result["dropped_relationships"])
    with zipfile.ZipFile(output) as after:
        assert not owned(after, result["slide_part"], {"comments"})
        assert owned(after, source, {"comments"})
        assert {n for n in after.namelist() if n.startswith("ppt/comments/")} == comment_parts
    assert integrity_problems(output) == []


@pytest.mark.parametrize("deck, kinds", [
    ("sc-charts-004-chart-tags.pptx", {"tags"}),
    ("poi-45545-legacy-comments-ole.pptx", {"vmlDrawing", "oleObject"}),
    ("pyx-shp-access-ole-object.pptx", {"package"}),
], ids=lambda v: v if isinstance(v, str) else "+".join(sorted(v)))
def test_owned_parts_are_copied_and_shared_parts_are_not(deck, kinds, tmp_path):
    """Tags, VML drawings (with their own relationships) and embeddings get copies; pictures and layouts
    stay shared."""
    deck, output = CORPUS / deck, tmp_path / "out.pptx"
    with zipfile.ZipFile(deck) as archive:
        index, source = next((i, p) for i, p in enumerate(slide_list(deck)) if set(owned(archive, p, kinds)) == kinds)
    result = velmora.duplicate_slide(deck, output, index)
    with zipfile.ZipFile(deck) as before, zipfile.ZipFile(output) as after:
        for kind, copy in owned(after, result["slide_part"], kinds).items():
            original = owned(before, source, kinds)[kind]
            assert copy != original and after.read(copy) == before.read(original)
            assert relationships(after, copy) == [] or [
                r["resolved"] for r in relationships(after, copy)] == [
                r["resolved"] for r in relationships(before, original)]
        shared = owned(after, result["slide_part"], {"image", "slideLayout"})
        assert shared == owned(before, source, {"image", "slideLayout"})
        assert set(shared.values()) <= set(result["shared_parts"])
        assert not [n for n in after.namelist() if n.startswith("ppt/media/") and n not in before.namelist()]
    assert fault_kinds(output) <= fault_kinds(deck)


# Crafted: owned and shared types no corpus deck holds on a slide.
CONTROL = "http://schemas.microsoft.com/office/2006/relationships/activeXControlBinary"


@pytest.mark.parametrize("kind, parts, content_types, copied", [
    ("control", {"ppt/activeX/activeX1.xml": b'<ax:ocx xmlns:ax="http://schemas.microsoft.com/office/2006/activeX"'
                                             b' xmlns:r="' + OFFICE_RELS.encode() + b'" r:id="rId1"/>',
                 "ppt/activeX/_rels/activeX1.xml.rels": (
                     f'<Relationships xmlns="{PKG}"><Relationship Id="rId1" Type="{CONTROL}" '
                     f'Target="activeX1.bin"/></Relationships>').encode(),
                 "ppt/activeX/activeX1.bin": b"\xd0\xcf\x11\xe0binary"},
     {"/ppt/activeX/activeX1.xml": "application/vnd.ms-office.activeX+xml",
      "bin": "application/vnd.ms-office.activeX"}, ["ppt/activeX/activeX2.xml", "ppt/activeX/activeX2.bin"]),
    ("ink", {"ppt/ink/ink1.xml": b'<inkml:ink xmlns:inkml="http://www.w3.org/2003/InkML"/>'},
     {"/ppt/ink/ink1.xml": "application/inkml+xml"}, ["ppt/ink/ink2.xml"]),
    ("model3d", {"ppt/media/model3d1.glb": b"glTF\x02\x00\x00\x00"}, {"glb": "model/gltf.binary"}, []),
    ("customXml", {"customXml/item1.xml": b"<data/>"}, {}, []),
])
def test_crafted_types(kind, parts, content_types, copied, tmp_path):
    """ActiveX controls (with their binary) and ink are copied; 3D models and customXml items are shared."""
    base = CORPUS / "pd-speaker-notes-output.pptx"
    slide = slide_list(base)[0]
    rels = read_text(base, rels_name(slide))
    target = posixpath.relpath(next(iter(parts)), posixpath.dirname(slide))
    namespace = {"control": OFFICE_RELS, "ink": "http://schemas.microsoft.com/office/2011/relationships",
                 "model3d": "http://schemas.microsoft.com/office/2017/06/relationships",
                 "customXml": OFFICE_RELS}[kind]
    rels = rels.replace("</Relationships>",
                        f'<Relationship Id="rId99" Type="{namespace}/{kind}" Target="{target}"/></Relationships>')
    types = read_text(base, "[Content_Types].xml")
    for name, value in content_types.items():
        key = "PartName" if name.startswith("/") else "Extension"
        element = "Override" if name.startswith("/") else "Default"
        types = types.replace("</Types>", f'<{element} {key}="{name}" ContentType="{value}"/></Types>')
    crafted = edit(base, tmp_path / "crafted.pptx", {rels_name(slide): rels, "[Content_Types].xml": types, **parts})
    output = tmp_path / "out.pptx"
    result = velmora.duplicate_slide(crafted, output, 0)
    assert [c["copy"] for c in result["copied_parts"][1:] if "notesSlide" not in c["copy"]] == copied
    with zipfile.ZipFile(crafted) as before, zipfile.ZipFile(output) as after:
        linked = owned(after, result["slide_part"], {kind})[kind]
        assert linked == (copied[0] if copied else next(iter(parts)))
        for name in copied:
            source = name.replace("2.", "1.")
            assert after.read(name) == before.read(source)
            assert content_type(after, name) == content_type(before, source) is not None
    assert fault_kinds(output) <= fault_kinds(crafted)


def test_an_escaped_target_is_copied_under_an_escaped_target(tmp_path):
    """A target written as a URI (%20 for a blank) names a part whose name has the blank; the copy's does too."""
    base = CORPUS / "pd-speaker-notes-output.pptx"
    slide = slide_list(base)[0]
    rels = read_text(base, rels_name(slide)).replace(
        "</Relationships>", f'<Relationship Id="rId99" Type="{OFFICE_RELS}/package" '
                            'Target="../embeddings/My%20Sheet.xlsx"/></Relationships>')
    types = read_text(base, "[Content_Types].xml").replace("</Types>", '<Default Extension="xlsx" ContentType='
                                                          '"application/vnd.openxmlformats-officedocument.'
                                                          'spreadsheetml.sheet"/></Types>')
    crafted = edit(base, tmp_path / "crafted.pptx", {rels_name(slide): rels, "[Content_Types].xml": types,
                                                      "ppt/embeddings/My Sheet.xlsx": b"PK workbook"})
    output = tmp_path / "out.pptx"
    result = velmora.duplicate_slide(crafted, output, 0)
    assert {"source": "ppt/embeddings/My Sheet.xlsx", "copy": "ppt/embeddings/My Sheet1.xlsx"} in result["copied_parts"]
    with zipfile.ZipFile(output) as after:
        link = next(r for r in relationships(after, result["slide_part"]) if r["Id"] == "rId99")
        assert link["Target"] == "../embeddings/My%20Sheet1.xlsx"
        assert after.read("ppt/embeddings/My Sheet1.xlsx") == b"PK workbook"
    assert fault_kinds(output) <= fault_kinds(crafted)


def test_a_long_cycle_of_owned_parts_is_copied_once_each(tmp_path):
    """3,000 tags parts, each owning the next and the last the first: each is copied once, the copies close
    the same cycle, and the time stays linear (no recursion, no rescan of taken names or content types)."""
    count, tags = 3000, f"{OFFICE_RELS}/tags"
    base = CORPUS / "pd-speaker-notes-output.pptx"
    slide = slide_list(base)[0]
    changes: dict[str, bytes | str | None] = {rels_name(slide): read_text(base, rels_name(slide)).replace(
        "</Relationships>", f'<Relationship Id="rId99" Type="{tags}" Target="../tags/tag1.xml"/></Relationships>')}
    declared = "".join(f'<Override PartName="/ppt/tags/tag{i}.xml" ContentType="application/vnd.openxmlformats-'
                       f'officedocument.presentationml.tags+xml"/>' for i in range(1, count + 1))
    changes["[Content_Types].xml"] = read_text(base, "[Content_Types].xml").replace("</Types>", declared + "</Types>")
    for i in range(1, count + 1):
        changes[f"ppt/tags/tag{i}.xml"] = f'<p:tagLst xmlns:p="{P14}" n="{i}"/>'
        changes[f"ppt/tags/_rels/tag{i}.xml.rels"] = (f'<Relationships xmlns="{PKG}"><Relationship Id="rId1" '
                                                       f'Type="{tags}" Target="tag{i % count + 1}.xml"/></Relationships>')
    crafted = edit(base, tmp_path / "crafted.pptx", changes)
    output = tmp_path / "out.pptx"
    result = velmora.duplicate_slide(crafted, output, 0)
    copies = {c["source"]: c["copy"] for c in result["copied_parts"] if "/tags/" in c["source"]}
    assert len(copies) == len(set(copies.values())) == count
    with zipfile.ZipFile(output) as after:
        start = owned(after, result["slide_part"], {"tags"})["tags"]
        assert start == copies["ppt/tags/tag1.xml"]
        seen, part = [], start
        while part not in seen:
            seen.append(part)
            part = owned(after, part, {"tags"})["tags"]
        assert part == start and len(seen) == count
        assert content_type(after, seen[-1]) == "application/vnd.openxmlformats-officedocument.presentationml.tags+xml"
    assert fault_kinds(output, {copy: source for source, copy in copies.items()}) <= fault_kinds(crafted)


FUTURE = '<Relationship Id="rId99" Type="http://example.com/rel/futureThing" Target="thing1.xml"/></Relationships>'


@pytest.mark.parametrize("nested", [False, True], ids=["on the slide", "on a part the slide owns"])
def test_an_unknown_relationship_type_is_refused_by_name_and_nothing_is_written(nested, tmp_path):
    deck = CORPUS / "poi-SmartArt.pptx"
    slide = slide_list(deck)[0]
    with zipfile.ZipFile(deck) as archive:
        holder = owned(archive, slide, {"diagramData"})["diagramData"] if nested else slide
    try:
        rels = read_text(deck, rels_name(holder))
    except KeyError:
        rels = f'<Relationships xmlns="{PKG}"></Relationships>'
    thing = posixpath.join(posixpath.dirname(holder), "thing1.xml")
    crafted = edit(deck, tmp_path / "crafted.pptx",
                   {rels_name(holder): rels.replace("</Relationships>", FUTURE), thing: b"<x/>"})
    output = tmp_path / "out" / "out.pptx"
    where = f" of {holder}" if nested else ""
    with pytest.raises(RuntimeError, match=f"cannot duplicate {slide}: relationship type "
                                           f"http://example.com/rel/futureThing{where} has no copy policy") as error:
        velmora.duplicate_slide(crafted, output, 0)
    assert error.value.kind == "invalid_input"
    assert not output.exists()


@pytest.mark.parametrize("codec", ["utf-16-le", "utf-16-be"])
def test_a_deck_written_in_utf16_duplicates_into_utf8(codec, tmp_path):
    """A SmartArt slide whose slide, relationships, diagram data, presentation and content types are UTF-16
    (with a byte-order mark): the copies, the presentation and content types come out as UTF-8 saying so."""
    deck = CORPUS / "poi-SmartArt.pptx"
    slide = slide_list(deck)[0]
    with zipfile.ZipFile(deck) as archive:
        data = owned(archive, slide, {"diagramData"})["diagramData"]
        names = [slide, rels_name(slide), data, "ppt/presentation.xml", "[Content_Types].xml"]
        texts = {name: archive.read(name) for name in names}

    def utf16(xml: bytes) -> bytes:
        body = re.sub(rb"^(\xef\xbb\xbf)?<\?xml[^>]*\?>\s*", b"", xml).decode("utf-8")
        return ('\ufeff<?xml version="1.0" encoding="UTF-16" standalone="yes"?>\r\n' + body).encode(codec)

    crafted = edit(deck, tmp_path / "crafted.pptx", {name: utf16(text) for name, text in texts.items()})
    output = tmp_path / "out.pptx"
    result = velmora.duplicate_slide(crafted, output, 0)
    copies = {c["source"]: c["copy"] for c in result["copied_parts"]}
    with zipfile.ZipFile(output) as after:
        for name in (copies[slide], rels_name(copies[slide]), copies[data], "ppt/presentation.xml",
                     "[Content_Types].xml"):
            declaration = re.match(rb'<\?xml[^>]*encoding="([^"]*)"', after.read(name))
            assert declaration and declaration.group(1).upper() == b"UTF-8", name
            etree.fromstring(after.read(name))
        assert after.read(copies[data]) == texts[data]  # the same markup, now UTF-8
    assert integrity_problems(output) == []
    presentation = read_with_python_pptx(output, tmp_path)
    assert len(presentation.slides) == 2


def test_a_slide_linked_as_an_owned_part_is_refused(tmp_path):
    """A notes relationship leading to a slide would make the copy a second, unlisted slide."""
    deck = CORPUS / "pd-layouts-moved.pptx"
    slide, other = slide_list(deck)[:2]
    rels = read_text(deck, rels_name(slide)).replace(
        "</Relationships>", f'<Relationship Id="rId99" Type="{OFFICE_RELS}/notesSlide" '
                            f'Target="{posixpath.basename(other)}"/></Relationships>')
    crafted = edit(deck, tmp_path / "crafted.pptx", {rels_name(slide): rels})
    output = tmp_path / "out.pptx"
    with pytest.raises(RuntimeError, match=f"links to {other} as a part it owns"):
        velmora.duplicate_slide(crafted, output, 0)
    assert not output.exists()


def test_an_owned_part_that_is_missing_is_named_and_nothing_is_written(tmp_path):
    deck = CORPUS / "poi-SmartArt.pptx"
    with zipfile.ZipFile(deck) as archive:
        colors = owned(archive, slide_list(deck)[0], {"diagramColors"})["diagramColors"]
    crafted = edit(deck, tmp_path / "crafted.pptx", {colors: None})
    output = tmp_path / "out.pptx"
    with pytest.raises(RuntimeError, match=f"links to {colors}, which is not in the package"):
        velmora.duplicate_slide(crafted, output, 0)
    assert not output.exists()


# --- placement, sections, choosing the slide --------------------------------------------------------

DECK = CORPUS / "pd-layouts-moved.pptx"  # 7 slides


@pytest.mark.parametrize("position, expected", [(None, 3), (0, 0), (7, 7), (2, 2)])
def test_the_copy_goes_after_its_source_or_at_the_position(position, expected, tmp_path):
    output = tmp_path / "out.pptx"
    sources = slide_list(DECK)
    result = velmora.duplicate_slide(DECK, output, 2, position=position)
    order = slide_list(output)
    assert result["slide_index"] == expected and order[expected] == result["slide_part"]
    assert order[:expected] + order[expected + 1:] == sources
    assert result["slide_count"] == len(order) == len(sources) + 1
    presentation = read_with_python_pptx(output, tmp_path)
    assert shape_texts(presentation.slides[expected]) == shape_texts(presentation.slides[2 + (expected <= 2)])


def test_a_deck_ordered_by_part_names_gets_its_copy_last(tmp_path):
    """sc-075's slide id list leaves out a slide part, so its slides go by part name: the copy, numbered past
    every slide, is last whatever the position asks, and the record says so."""
    deck, output = CORPUS / "sc-075-orphan-slide-part.pptx", tmp_path / "out.pptx"
    result = velmora.duplicate_slide(deck, output, 0, position=0)
    order = slide_list(output)
    assert result["slide_index"] == order.index(result["slide_part"]) == len(order) - 1


def with_sections(deck: Path, target: Path, sections: list[tuple[str, list[int]]]) -> Path:
    """`deck` with a p14:sectionLst listing the slides (by index) of each named section."""
    presentation = read_text(deck, "ppt/presentation.xml")
    root = etree.fromstring(presentation.encode())
    ids = [element.get("id") for element in root.iterfind("{*}sldIdLst/{*}sldId")]
    listed = "".join(
        f'<p14:section name="{name}" id="{{{i:08d}-0000-0000-0000-000000000000}}"><p14:sldIdLst>'
        + "".join(f'<p14:sldId id="{ids[k]}"/>' for k in members) + "</p14:sldIdLst></p14:section>"
        for i, (name, members) in enumerate(sections))
    ext = (f'<p:ext uri="{SECTION_EXT}"><p14:sectionLst xmlns:p14="{P14}">{listed}</p14:sectionLst></p:ext>')
    if "<p:extLst>" in presentation:
        presentation = presentation.replace("<p:extLst>", "<p:extLst>" + ext, 1)
    else:
        presentation = presentation.replace("</p:presentation>", f"<p:extLst>{ext}</p:extLst></p:presentation>")
    return edit(deck, target, {"ppt/presentation.xml": presentation})


def section_members(path: Path) -> dict[str, list[str]]:
    root = etree.fromstring(read_text(path, "ppt/presentation.xml").encode())
    return {section.get("name"): [e.get("id") for e in section.iterfind(f"{{{P14}}}sldIdLst/{{{P14}}}sldId")]
            for section in root.iter(f"{{{P14}}}section")}


@pytest.mark.parametrize("source, position, section, after", [
    (3, None, "Middle", 3),   # after its source, in its source's section
    (2, None, "Middle", 2),   # the first of its section: still after it
    (4, None, "Middle", 4),   # the last of its section: the copy ends the section
    (5, 0, "Intro & more", None),  # at the front: it opens the first section
    (0, 6, "End", 5),         # at a position: the section of the slide it follows
])
def test_the_copy_joins_the_section_it_lands_in(source, position, section, after, tmp_path):
    deck = with_sections(DECK, tmp_path / "sections.pptx",
                         [("Intro &amp; more", [0, 1]), ("Middle", [2, 3, 4]), ("End", [5, 6])])
    before = section_members(deck)
    output = tmp_path / "out.pptx"
    result = velmora.duplicate_slide(deck, output, source, position=position)
    assert result["section"] == section
    members = section_members(output)
    new_id = str(result["slide_id"])
    root = etree.fromstring(read_text(deck, "ppt/presentation.xml").encode())
    ids = [element.get("id") for element in root.iterfind("{*}sldIdLst/{*}sldId")]
    expected = list(before[section])
    expected.insert(0 if after is None else expected.index(ids[after]) + 1, new_id)
    assert members[section] == expected
    assert {k: v for k, v in members.items() if k != section} == {k: v for k, v in before.items() if k != section}
    # the sections, read in order, list the slides in presentation order
    out_root = etree.fromstring(read_text(output, "ppt/presentation.xml").encode())
    order = [element.get("id") for element in out_root.iterfind("{*}sldIdLst/{*}sldId")]
    assert [i for m in members.values() for i in m] == order
    assert fault_kinds(output, {result["slide_part"]: slide_list(deck)[source]}) <= fault_kinds(deck)


def test_many_copies_in_one_call_are_the_calls_one_after_another(tmp_path):
    """Default places, positions and one slide copied twice: the package and records of the chained calls."""
    deck = with_sections(DECK, tmp_path / "sections.pptx", [("A", [0, 1, 2]), ("B", [3, 4, 5, 6])])
    parts = slide_list(deck)
    requests = [2, (5, 0), parts[2], (parts[6], 9), 0]
    current = deck
    chained = []
    for step, item in enumerate(requests):
        slide, position = item if isinstance(item, tuple) else (item, None)
        part = parts[slide] if isinstance(slide, int) else slide
        output = tmp_path / f"step{step}.pptx"
        chained.append(velmora.duplicate_slide(current, output, part, position=position))
        current = output
    batch = tmp_path / "batch.pptx"
    records = velmora.duplicate_slides(deck, batch, requests)
    assert batch.read_bytes() == current.read_bytes()
    assert [{**r, "path": None, "part_count": None} for r in records] == [
        {**r, "path": None, "part_count": None} for r in chained]
    assert {r["part_count"] for r in records} == {chained[-1]["part_count"]}
    order = slide_list(batch)
    assert order.index(records[0]["slide_part"]) > order.index(records[2]["slide_part"])  # the later copy first
    assert fault_kinds(batch, {r["slide_part"]: r["source_slide_part"] for r in records}) <= fault_kinds(deck)


@pytest.mark.parametrize("slides, message", [
    ([], "no slides to duplicate"),
    ([0, 7], "slide index 7 was not found"),
    ([0, (1, 9)], r"position 9 is beyond the end of the presentation \(8 slides\)"),
    ([0, {"slide": 1, "after": 2}], "unknown duplicate_slide option: after"),
])
def test_a_failing_item_writes_nothing(slides, message, tmp_path):
    output = tmp_path / "out.pptx"
    with pytest.raises(RuntimeError, match=message):
        velmora.duplicate_slides(DECK, output, slides)
    assert not output.exists()


def test_an_edit_session_duplicates_any_slide_into_its_section(tmp_path):
    """velmora.edit's duplicate_slide is this duplication: a SmartArt slide copies its diagram, and the copy
    at a position joins the section it lands in."""
    deck = with_sections(CORPUS / "poi-customGeo-48slides.pptx", tmp_path / "sections.pptx",
                         [("First", list(range(24))), ("Second", list(range(24, 48)))])
    with zipfile.ZipFile(deck) as archive:
        index = next(i for i, p in enumerate(slide_list(deck)) if owned(archive, p, {"diagramData"}))
    output = tmp_path / "out.pptx"
    with velmora.edit(deck, output) as session:
        copy = session.duplicate_slide(session.slides[index], index=30)
        assert copy.index == 30
    with zipfile.ZipFile(output) as after:
        order = slide_list(output)
        source_data = owned(after, order[index], {"diagramData"})["diagramData"]
        copy_data = owned(after, order[30], {"diagramData"})["diagramData"]
        assert copy_data != source_data and after.read(copy_data) == after.read(source_data)
    assert str(slide_ids(output)[order[30]]) in section_members(output)["Second"]
    assert fault_kinds(output, {order[30]: order[index]}) <= fault_kinds(deck)


def test_the_slide_can_be_named_by_part(tmp_path):
    parts = slide_list(DECK)
    by_part = velmora.duplicate_slide(DECK, tmp_path / "a.pptx", parts[4])
    by_index = velmora.duplicate_slide(DECK, tmp_path / "b.pptx", 4)
    assert {k: v for k, v in by_part.items() if k != "path"} == {k: v for k, v in by_index.items() if k != "path"}
    assert (tmp_path / "a.pptx").read_bytes() == (tmp_path / "b.pptx").read_bytes()


@pytest.mark.parametrize("slide, options, error, message", [
    (7, {}, RuntimeError, "slide index 7 was not found"),
    ("ppt/slides/slide99.xml", {}, RuntimeError, "source slide part ppt/slides/slide99.xml was not found"),
    (-1, {}, RuntimeError, "slide index -1 is negative; slides count from 0"),
    (1.0, {}, RuntimeError, r"a slide is a zero-based index \(int\) or a slide part name \(str\), not 1.0"),
    (0, {"position": 8}, RuntimeError, r"position 8 is beyond the end of the presentation \(7 slides\)"),
    (0, {"position": -1}, RuntimeError, "position must be a non-negative integer"),
])
def test_bad_choices_are_refused_and_nothing_is_written(slide, options, error, message, tmp_path):
    output = tmp_path / "out.pptx"
    with pytest.raises(error, match=message):
        velmora.duplicate_slide(DECK, output, slide, **options)
    assert not output.exists()


def test_the_engine_refuses_unknown_options(tmp_path):
    from velmora import _engine

    with pytest.raises(RuntimeError, match="unknown duplicate_slide option: after"):
        _engine.duplicate_slide(str(DECK), str(tmp_path / "out.pptx"), 0, {"after": 1})
    assert not (tmp_path / "out.pptx").exists()
