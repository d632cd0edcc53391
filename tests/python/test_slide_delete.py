# test_slide_delete - delete_slide_json and delete_slides_json end to end: messages, survivors, removed parts,
# the links to deleted slides that go with them, odd graphs, large decks and real decks.
from __future__ import annotations

import json
import re
import time
import zipfile
from pathlib import Path

import pytest
import velmora_native

from helpers import CORPUS, missing_file, odp_slide_texts, read_with_python_pptx, slide_list, soffice
from package_integrity import integrity_problems, unreachable_parts

R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_R = "http://schemas.openxmlformats.org/package/2006/relationships"
SLIDE_T = f"{R}/slide"
NS = (
    'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
    f'xmlns:r="{R}" xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"'
)
PML = "application/vnd.openxmlformats-officedocument.presentationml"
SECTIONS_URI = "{521415D9-36F7-43E2-AB2F-B90AF26B5E84}"


def rels_xml(*relationships) -> str:
    """Relationship part text from (id, type ending, target[, mode]) tuples."""
    body = "".join(
        f'<Relationship Id="{r[0]}" Type="{R}/{r[1]}" Target="{r[2]}"'
        + (f' TargetMode="{r[3]}"' if len(r) > 3 else "") + "/>"
        for r in relationships
    )
    return f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="{PKG_R}">{body}</Relationships>'


def slide_xml(body: str = "") -> str:
    return (f"<p:sld {NS}><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/>"
            f"</p:nvGrpSpPr><p:grpSpPr/>{body}</p:spTree></p:cSld></p:sld>")


def link_shape(rid: str) -> str:
    """A text box whose shape and run both jump to a slide through relationship `rid`."""
    jump = f'<a:hlinkClick r:id="{rid}" action="ppaction://hlinksldjump"/>'
    return (f'<p:sp><p:nvSpPr><p:cNvPr id="2" name="Link">{jump}</p:cNvPr><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr>'
            f'<p:spPr/><p:txBody><a:bodyPr/><a:p><a:r><a:rPr lang="en-US">{jump}</a:rPr><a:t>go</a:t></a:r></a:p>'
            "</p:txBody></p:sp>")


def make_deck(path: Path, count: int, *, slide_rels=None, slide_bodies=None, extra=None, list_slides=True,
              presentation_tail: str = "", method=zipfile.ZIP_DEFLATED) -> Path:
    """A deck of `count` slides, each with the one layout, plus notes for every even slide.

    slide_rels: {slide number: [extra relationships]}; slide_bodies: {slide number: shapes};
    extra: {part name: text or bytes}, added as they are."""
    slide_rels = slide_rels or {}
    slide_bodies = slide_bodies or {}
    parts: dict[str, str | bytes] = {}
    overrides = [("/ppt/presentation.xml", f"{PML}.presentation.main+xml"),
                 ("/ppt/slideMasters/slideMaster1.xml", f"{PML}.slideMaster+xml"),
                 ("/ppt/slideLayouts/slideLayout1.xml", f"{PML}.slideLayout+xml"),
                 ("/ppt/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml")]
    presentation_rels = [("rId1", "slideMaster", "slideMasters/slideMaster1.xml"), ("rId2", "theme", "theme/theme1.xml")]
    id_list = ""
    for n in range(1, count + 1):
        rid = f"rId{n + 2}"
        presentation_rels.append((rid, "slide", f"slides/slide{n}.xml"))
        id_list += f'\n  <p:sldId id="{255 + n}" r:id="{rid}"/>'
        own = [("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml")] + list(slide_rels.get(n, []))
        if n % 2 == 0:
            own.append(("rIdN", "notesSlide", f"../notesSlides/notesSlide{n}.xml"))
            parts[f"ppt/notesSlides/notesSlide{n}.xml"] = f"<p:notes {NS}/>"
            parts[f"ppt/notesSlides/_rels/notesSlide{n}.xml.rels"] = rels_xml(("rId1", "slide", f"../slides/slide{n}.xml"))
            overrides.append((f"/ppt/notesSlides/notesSlide{n}.xml", f"{PML}.notesSlide+xml"))
        parts[f"ppt/slides/slide{n}.xml"] = slide_xml(slide_bodies.get(n, ""))
        parts[f"ppt/slides/_rels/slide{n}.xml.rels"] = rels_xml(*own)
        overrides.append((f"/ppt/slides/slide{n}.xml", f"{PML}.slide+xml"))
    id_list_element = f"<p:sldIdLst>{id_list}\n</p:sldIdLst>" if list_slides else ""
    parts["ppt/presentation.xml"] = (
        f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<p:presentation {NS}>'
        f'<p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst>{id_list_element}'
        f'<p:sldSz cx="9144000" cy="6858000"/><p:notesSz cx="6858000" cy="9144000"/>{presentation_tail}</p:presentation>')
    parts["ppt/_rels/presentation.xml.rels"] = rels_xml(*presentation_rels)
    parts["ppt/slideMasters/slideMaster1.xml"] = f"<p:sldMaster {NS}/>"
    parts["ppt/slideMasters/_rels/slideMaster1.xml.rels"] = rels_xml(
        ("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"), ("rId2", "theme", "../theme/theme1.xml"))
    parts["ppt/slideLayouts/slideLayout1.xml"] = f"<p:sldLayout {NS}/>"
    parts["ppt/slideLayouts/_rels/slideLayout1.xml.rels"] = rels_xml(("rId1", "slideMaster", "../slideMasters/slideMaster1.xml"))
    parts["ppt/theme/theme1.xml"] = '<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"/>'
    parts.update(extra or {})
    types = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
             '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>'
             + "".join(f'<Override PartName="{name}" ContentType="{kind}"/>' for name, kind in overrides) + "</Types>")
    with zipfile.ZipFile(path, "w", method) as archive:
        archive.writestr("[Content_Types].xml", types)
        archive.writestr("_rels/.rels", rels_xml(("rId1", "officeDocument", "ppt/presentation.xml")))
        for name, content in parts.items():
            archive.writestr(name, content)
    return path


def delete(source: Path, output: Path, targets, ordered=None) -> dict:
    if isinstance(targets, str):
        return json.loads(velmora_native.delete_slide_json(str(source), str(output), targets))
    return json.loads(velmora_native.delete_slides_json(str(source), str(output), targets, ordered))


def read(path: Path, name: str) -> str:
    with zipfile.ZipFile(path) as archive:
        return archive.read(name).decode()


def names(path: Path) -> set[str]:
    with zipfile.ZipFile(path) as archive:
        return set(archive.namelist())


def slide_rids(path: Path) -> list[str]:
    return re.findall(r'<p:sldId id="\d+" r:id="(rId\d+)"/>', read(path, "ppt/presentation.xml"))


def assert_sound(source: Path, output: Path) -> None:
    """The output has no wiring fault and no unreachable part that the input did not have."""
    assert set(integrity_problems(output)) <= set(integrity_problems(source))
    assert unreachable_parts(output) <= unreachable_parts(source)


def slide(n: int) -> str:
    return f"ppt/slides/slide{n}.xml"


# ---------------------------------------------------------------- messages, in the order they are checked

MESSAGES = [
    ([], None, "no target slide parts specified for deletion"),
    ([slide(9), slide(1), slide(1)], None, "duplicate target slide part specified for deletion: ppt/slides/slide1.xml"),
    ([slide(1), slide(9)], None, "target slide part ppt/slides/slide9.xml was not found in the presentation"),
    (["ppt/slides/slide1.XML"], None, "target slide part ppt/slides/slide1.XML was not found in the presentation"),
    ([slide(3), slide(1), slide(2)], None, "cannot delete all slides; presentation must contain at least one slide"),
    ([slide(1)], [slide(2)], "ordered survivor parts count (1) does not match surviving slides count (2)"),
    ([slide(1)], [slide(1), slide(9)], "deleted slide part ppt/slides/slide1.xml cannot be included in ordered survivors"),
    ([slide(1)], [slide(2), slide(2)], "duplicate survivor slide part in ordered survivors: ppt/slides/slide2.xml"),
    ([slide(1)], [slide(2), slide(9)], "survivor slide part ppt/slides/slide9.xml was not found in the presentation"),
]


@pytest.mark.parametrize(("targets", "ordered", "message"), MESSAGES, ids=[m[2][:40] for m in MESSAGES])
def test_refusals_come_in_order_and_write_nothing(tmp_path, targets, ordered, message):
    source = make_deck(tmp_path / "in.pptx", 3)
    output = tmp_path / "out" / "out.pptx"
    with pytest.raises(RuntimeError) as error:
        delete(source, output, targets, ordered)
    assert str(error.value) == "invalid input: " + message
    assert not output.exists() and output.parent.is_dir()


def test_target_checks_come_before_the_package_is_opened(tmp_path):
    with pytest.raises(RuntimeError, match="^invalid input: duplicate target slide part"):
        delete(tmp_path / "missing.pptx", tmp_path / "out.pptx", [slide(3), slide(3)])
    with pytest.raises(RuntimeError) as missing:
        delete(tmp_path / "missing.pptx", tmp_path / "out.pptx", slide(3))
    assert missing_file(missing.value, tmp_path / "missing.pptx")


def test_slide_without_presentation_relationship(tmp_path):
    # The list names slide 3 through rId5, which is not there: the slide list falls back to the parts.
    source = make_deck(tmp_path / "in.pptx", 3)
    with zipfile.ZipFile(source) as archive:
        entries = {i.filename: archive.read(i) for i in archive.infolist()}
    entries["ppt/_rels/presentation.xml.rels"] = entries["ppt/_rels/presentation.xml.rels"].replace(
        b'<Relationship Id="rId5" Type="' + SLIDE_T.encode() + b'" Target="slides/slide3.xml"/>', b"")
    broken = tmp_path / "broken.pptx"
    with zipfile.ZipFile(broken, "w") as archive:
        for name, data in entries.items():
            archive.writestr(name, data)
    with pytest.raises(RuntimeError) as error:
        delete(broken, tmp_path / "out.pptx", [slide(1), slide(3)], [slide(2)])
    assert str(error.value) == "invalid input: presentation relationship for slide part ppt/slides/slide3.xml was not found"


@pytest.mark.parametrize("missing", ["ppt/_rels/presentation.xml.rels", "ppt/presentation.xml", "[Content_Types].xml"])
def test_missing_required_parts(tmp_path, missing):
    source = make_deck(tmp_path / "in.pptx", 3)
    with zipfile.ZipFile(source) as archive:
        entries = {i.filename: archive.read(i) for i in archive.infolist() if i.filename != missing}
    stripped = tmp_path / "stripped.pptx"
    with zipfile.ZipFile(stripped, "w") as archive:
        for name, data in entries.items():
            archive.writestr(name, data)
    with pytest.raises(RuntimeError) as error:
        delete(stripped, tmp_path / "out.pptx", slide(2))
    assert (str(error.value), error.value.part) == ("zip error: specified file not found in archive", missing)
    assert not (tmp_path / "out.pptx").exists()


@pytest.mark.parametrize("part", ["ppt/presentation.xml", "ppt/_rels/presentation.xml.rels",
                                  "[Content_Types].xml", "ppt/slides/_rels/slide3.xml.rels"])
def test_parts_that_are_not_utf8_are_refused(tmp_path, part):
    source = make_deck(tmp_path / "in.pptx", 3)
    with zipfile.ZipFile(source) as archive:
        entries = {i.filename: archive.read(i) for i in archive.infolist()}
    # Latin-1 bytes in a comment: well-formed XML, but not UTF-8.
    entries[part] = entries[part].replace(b"?>", b"?><!-- caf\xe9 -->", 1)
    latin = tmp_path / "latin.pptx"
    with zipfile.ZipFile(latin, "w") as archive:
        for name, data in entries.items():
            archive.writestr(name, data)
    with pytest.raises(RuntimeError) as error:
        delete(latin, tmp_path / "out.pptx", slide(2))
    assert (str(error.value), error.value.part) == ("io error: stream did not contain valid UTF-8", part)
    assert not (tmp_path / "out.pptx").exists()


# ---------------------------------------------------------------- what goes and what stays

def test_deleting_a_slide_takes_its_own_parts(tmp_path):
    source = make_deck(tmp_path / "in.pptx", 3, slide_rels={
        2: [("rId7", "image", "../media/own.png"), ("rId8", "image", "../media/shared.png")],
        3: [("rId7", "image", "../media/shared.png")],
    }, extra={"ppt/media/own.png": b"own", "ppt/media/shared.png": b"shared", "ppt/media/stray.png": b"stray"})
    output = tmp_path / "out.pptx"
    summary = delete(source, output, slide(2))
    assert summary == {"path": str(output), "deleted_slide_parts": [slide(2)], "deleted_relationship_ids": ["rId4"],
                       "survivor_count": 2, "part_count": len(names(output)), "has_vba": False}
    gone = {slide(2), "ppt/slides/_rels/slide2.xml.rels", "ppt/notesSlides/notesSlide2.xml",
            "ppt/notesSlides/_rels/notesSlide2.xml.rels", "ppt/media/own.png"}
    assert names(output) == names(source) - gone
    types = read(output, "[Content_Types].xml")
    assert "slide2.xml" not in types and "notesSlide2" not in types and 'Extension="png"' in types
    assert slide_rids(output) == ["rId3", "rId5"]
    assert "slide2.xml" not in read(output, "ppt/_rels/presentation.xml.rels")
    assert_sound(source, output)
    with zipfile.ZipFile(output) as archive:
        assert {i.date_time for i in archive.infolist()} == {(1980, 1, 1, 0, 0, 0)}


def test_ordered_survivors_and_indentation(tmp_path):
    source = make_deck(tmp_path / "in.pptx", 3)
    output = tmp_path / "out.pptx"
    delete(source, output, [slide(1)], [slide(3), slide(2)])
    text = read(output, "ppt/presentation.xml")
    assert '<p:sldIdLst>\n  \n  \n  \n<p:sldId id="258" r:id="rId5"/><p:sldId id="257" r:id="rId4"/></p:sldIdLst>' in text
    delete(source, output, [slide(2)], None)
    assert slide_rids(output) == ["rId3", "rId5"]


def test_relationship_ids_sort_as_text(tmp_path):
    source = make_deck(tmp_path / "in.pptx", 11)
    summary = delete(source, tmp_path / "out.pptx", (slide(8), slide(1)))
    assert summary["deleted_relationship_ids"] == ["rId10", "rId3"]
    assert summary["deleted_slide_parts"] == [slide(1), slide(8)]


def test_a_chart_goes_with_its_workbook_unless_kept_parts_use_them(tmp_path):
    chart_rels = rels_xml(("rId1", "package", "../embeddings/book1.xlsx"), ("rId2", "chartStyle", "style1.xml"))
    source = make_deck(tmp_path / "in.pptx", 3, slide_rels={
        1: [("rId7", "chart", "../charts/chart1.xml")],
        2: [("rId7", "chart", "../charts/chart2.xml")],
    }, extra={"ppt/charts/chart1.xml": "<c/>", "ppt/charts/_rels/chart1.xml.rels": chart_rels,
              "ppt/charts/chart2.xml": "<c/>", "ppt/charts/_rels/chart2.xml.rels": chart_rels.replace("book1", "book2"),
              "ppt/charts/style1.xml": "<s/>", "ppt/embeddings/book1.xlsx": b"PK1", "ppt/embeddings/book2.xlsx": b"PK2"})
    output = tmp_path / "out.pptx"
    delete(source, output, slide(2))
    left = names(output)
    assert "ppt/charts/chart2.xml" not in left and "ppt/charts/_rels/chart2.xml.rels" not in left
    assert "ppt/embeddings/book2.xlsx" not in left
    assert {"ppt/charts/chart1.xml", "ppt/embeddings/book1.xlsx", "ppt/charts/style1.xml"} <= left
    assert_sound(source, output)


# ---------------------------------------------------------------- nothing left pointing at a deleted slide

SHOWS_AND_SECTIONS = (
    '<p:custShowLst><p:custShow name="Short" id="0"><p:sldLst><p:sld r:id="rId4"/><p:sld r:id="rId5"/></p:sldLst>'
    '</p:custShow></p:custShowLst><p:extLst><p:ext uri="' + SECTIONS_URI + '">'
    '<p14:sectionLst xmlns:p14="http://schemas.microsoft.com/office/powerpoint/2010/main">'
    '<p14:section name="One" id="{1D1E0F52-0000-4000-8000-000000000001}"><p14:sldIdLst><p14:sldId id="256"/>'
    '<p14:sldId id="257"/></p14:sldIdLst></p14:section><p14:section name="Two" id="{1D1E0F52-0000-4000-8000-000000000002}">'
    '<p14:sldIdLst><p14:sldId id="258"/></p14:sldIdLst></p14:section></p14:sectionLst></p:ext></p:extLst>'
)


def test_custom_shows_sections_and_slide_jumps_lose_the_deleted_slide(tmp_path):
    source = make_deck(tmp_path / "in.pptx", 3, presentation_tail=SHOWS_AND_SECTIONS, slide_rels={
        1: [("rId7", "slide", "slide2.xml"), ("rId8", "slide", "slide3.xml"),
            ("rId9", "hyperlink", "https://example.com/", "External")],
    }, slide_bodies={1: link_shape("rId7") + link_shape("rId8").replace('id="2"', 'id="3"')})
    output = tmp_path / "out.pptx"
    delete(source, output, slide(2))
    presentation = read(output, "ppt/presentation.xml")
    assert '<p:sldLst><p:sld r:id="rId5"/></p:sldLst>' in presentation
    assert '<p14:sldIdLst><p14:sldId id="256"/></p14:sldIdLst>' in presentation
    assert '<p14:sldIdLst><p14:sldId id="258"/></p14:sldIdLst>' in presentation
    slide1 = read(output, slide(1))
    assert 'r:id="rId7"' not in slide1 and slide1.count('<a:hlinkClick r:id="rId8"') == 2
    assert slide1.count("<a:t>go</a:t>") == 2
    slide1_rels = read(output, "ppt/slides/_rels/slide1.xml.rels")
    assert 'Id="rId7"' not in slide1_rels and 'Id="rId8"' in slide1_rels and 'Id="rId9"' in slide1_rels
    assert integrity_problems(source) == []
    assert integrity_problems(output) == []


def test_a_kept_part_using_a_slide_link_otherwise_is_refused(tmp_path):
    body = '<p:sp><p:nvSpPr><p:cNvPr id="2" name="x"/><p:cNvSpPr/><p:nvPr><p:custDataLst><p:tags r:id="rId7"/>' \
           '</p:custDataLst></p:nvPr></p:nvSpPr><p:spPr/></p:sp>'
    source = make_deck(tmp_path / "in.pptx", 3, slide_rels={1: [("rId7", "slide", "slide2.xml")]}, slide_bodies={1: body})
    with pytest.raises(RuntimeError) as error:
        delete(source, tmp_path / "out.pptx", slide(2))
    assert str(error.value) == ("invalid input: part ppt/slides/slide1.xml refers to deleted slide part "
                                "ppt/slides/slide2.xml through relationship rId7 in a way that cannot be removed")
    assert not (tmp_path / "out.pptx").exists()


# ---------------------------------------------------------------- odd graphs and odd presentations

def test_cycles_self_links_external_and_outside_targets(tmp_path):
    source = make_deck(tmp_path / "in.pptx", 4, slide_rels={
        2: [("rId7", "slide", "slide3.xml"), ("rId8", "slide", "slide2.xml"), ("rId9", "slide", "slide4.xml"),
            ("rId10", "image", "../media/external-only.png", "External"),
            ("rId11", "image", "../../../../../../outside.png")],
        3: [("rId7", "slide", "slide2.xml"), ("rId8", "slide", "slide3.xml")],
    }, extra={"ppt/media/external-only.png": b"png"})
    output = tmp_path / "out.pptx"
    delete(source, output, slide(2))
    assert {slide(3), slide(4), "ppt/media/external-only.png"} <= names(output)
    assert_sound(source, output)
    delete(source, output, [slide(3), slide(2)])
    assert slide(3) not in names(output) and slide(4) in names(output)
    assert "ppt/media/external-only.png" in names(output)
    assert_sound(source, output)


def test_presentation_without_slide_id_list(tmp_path):
    source = make_deck(tmp_path / "in.pptx", 3, list_slides=False)
    output = tmp_path / "out.pptx"
    summary = delete(source, output, slide(2))
    assert summary["survivor_count"] == 2
    assert read(output, "ppt/presentation.xml") == read(source, "ppt/presentation.xml")
    assert slide(2) not in names(output)


def test_directory_entries_are_written_as_empty_files(tmp_path):
    source = make_deck(tmp_path / "in.pptx", 2, extra={"ppt/media/": b""})
    output = tmp_path / "out.pptx"
    delete(source, output, slide(2))
    with zipfile.ZipFile(output) as archive:
        info = archive.getinfo("ppt/media/")
        assert info.file_size == 0 and info.external_attr >> 16 & 0o170000 == 0o100000


def deleting_every_other_slide(folder: Path, count: int) -> tuple[float, Path]:
    """The best time of two runs deleting every even slide of a deck of `count` slides, and the output."""
    source = make_deck(folder / f"in{count}.pptx", count, method=zipfile.ZIP_STORED)
    output = folder / f"out{count}.pptx"
    times = []
    for _ in range(2):
        start = time.perf_counter()
        summary = delete(source, output, [slide(n) for n in range(2, count + 1, 2)])
        times.append(time.perf_counter() - start)
        assert summary["survivor_count"] == count // 2
    return min(times), output


def test_ten_thousand_slides(tmp_path):
    # Speed itself is measured in bench/; here only the growth: four times the slides took about six times
    # as long (the larger archive included); a pass over the deck per deleted slide would take sixteen.
    small, _ = deleting_every_other_slide(tmp_path, 2_500)
    large, output = deleting_every_other_slide(tmp_path, 10_000)
    assert slide_rids(output)[:2] == ["rId3", "rId5"] and len(slide_rids(output)) == 5_000
    left = names(output)
    assert not any(n.startswith("ppt/notesSlides/") for n in left)
    assert large < 10 * small + 0.5, f"2500 slides: {small:.2f} s, 10000 slides: {large:.2f} s"


# ---------------------------------------------------------------- real decks

DECKS = sorted(p for p in CORPUS.iterdir()
               if p.suffix in {".pptx", ".pptm", ".potx", ".potm", ".ppsx"} and "BROKEN" not in p.name)


def deletions(deck: Path):
    parts = slide_list(deck)
    if len(parts) < 2:
        return []
    cases = [("last", parts[-1:])]
    if len(parts) > 2:
        cases.append(("all-but-first", parts[1:]))
    return cases


CASES = [(deck, label, targets) for deck in DECKS for label, targets in deletions(deck)]


@pytest.mark.parametrize(("deck", "label", "targets"), CASES, ids=[f"{c[0].name}-{c[1]}" for c in CASES])
def test_corpus_deletions_leave_a_sound_package(tmp_path, deck, label, targets):
    output = tmp_path / deck.name
    before = slide_list(deck)
    summary = delete(deck, output, targets)
    assert summary["survivor_count"] == len(before) - len(targets)
    assert slide_list(output) == [p for p in before if p not in targets]
    assert_sound(deck, output)
    assert not set(targets) & names(output)
    theirs = read_with_python_pptx(output, tmp_path)
    if theirs is not None:
        assert len(theirs.slides) == len(before) - len(targets)


LIBREOFFICE_DECKS = ["oxs-Bug571679-Brownbag.pptx", "poi-stress021-41slides-charts.pptx", "dl-powerpoint-comments.pptx"]


def test_libreoffice_reads_the_remaining_slides(tmp_path):
    # Each input and output is converted to OpenDocument in one run: the output's slides read as the
    # input's that were kept, text for text.
    if soffice() is None:
        pytest.skip("soffice (LibreOffice) is not installed on this machine")
    kept, files = {}, []
    for name in LIBREOFFICE_DECKS:
        deck = CORPUS / name
        output = tmp_path / f"{deck.stem}-deleted.pptx"
        parts = slide_list(deck)
        first_only = name.startswith("poi-")
        delete(deck, output, parts[1:] if first_only else parts[-1:])
        kept[deck.stem] = slice(0, 1) if first_only else slice(0, len(parts) - 1)
        files += [deck, output]
    slides = odp_slide_texts(files, tmp_path)
    for stem, keep in kept.items():
        assert slides[stem], f"LibreOffice did not convert the input {stem}"
        assert slides[f"{stem}-deleted"] == slides[stem][keep], stem
