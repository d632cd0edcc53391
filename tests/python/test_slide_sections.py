"""Slide order and sections: reordering a deck whose presentation lists sections (p14:sectionLst) moves
the presentation's slide list only, and the sections keep their sizes and follow the new order. Read
back with lxml and python-pptx."""
from __future__ import annotations

import json
import zipfile
from pathlib import Path

import pptx
import pytest
from lxml import etree

import velmora
import velmora_native

NS = {"p": "http://schemas.openxmlformats.org/presentationml/2006/main",
      "p14": "http://schemas.microsoft.com/office/powerpoint/2010/main"}
SECTIONS_EXT = "{521415D9-36F7-43E2-AB2F-B90AF26B5E84}"


def with_sections(source: Path, target: Path, sizes: list[int]) -> list[str]:
    """`source` with its slides split into consecutive sections of `sizes`; returns the slide ids."""
    with zipfile.ZipFile(source) as archive:
        root = etree.fromstring(archive.read("ppt/presentation.xml"))
        ids = [entry.get("id") for entry in root.find("p:sldIdLst", NS)]
        assert sum(sizes) == len(ids)
        sections, start = [], 0
        for number, size in enumerate(sizes):
            members = "".join(f'<p14:sldId id="{i}"/>' for i in ids[start:start + size])
            sections.append(f'<p14:section name="S{number}" id="{{0000000{number}-0000-0000-0000-000000000000}}">'
                            f"<p14:sldIdLst>{members}</p14:sldIdLst></p14:section>")
            start += size
        ext = etree.fromstring(f'<p:ext xmlns:p="{NS["p"]}" uri="{SECTIONS_EXT}"><p14:sectionLst xmlns:p14="{NS["p14"]}">'
                               + "".join(sections) + "</p14:sectionLst></p:ext>")
        ext_list = root.find("p:extLst", NS)
        if ext_list is None:
            ext_list = etree.SubElement(root, f"{{{NS['p']}}}extLst")
        ext_list.insert(0, ext)
        with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as out:
            for info in archive.infolist():
                data = archive.read(info)
                if info.filename == "ppt/presentation.xml":
                    data = etree.tostring(root, xml_declaration=True, encoding="UTF-8", standalone=True)
                out.writestr(info, data)
    return ids


def order_and_sections(path: Path) -> tuple[list[str], list[list[str]]]:
    with zipfile.ZipFile(path) as archive:
        root = etree.fromstring(archive.read("ppt/presentation.xml"))
    order = [entry.get("id") for entry in root.find("p:sldIdLst", NS)]
    sections = [[entry.get("id") for entry in section.find("p14:sldIdLst", NS)]
                for section in root.iterfind(".//p14:section", NS)]
    return order, sections


@pytest.mark.parametrize("order", [[5, 4, 3, 2, 1, 0], [1, 0, 2, 3, 4, 5], [0, 3, 1, 2, 4, 5]])
def test_reorder_moves_slides_and_keeps_section_sizes(sample_deck: Path, tmp_path: Path, order: list[int]) -> None:
    deck = tmp_path / "sections.pptx"
    ids = with_sections(sample_deck, deck, [3, 3])
    out = tmp_path / "out.pptx"
    velmora_native.apply_edit_batch_json(str(deck), str(out),
                                         json.dumps([{"type": "reorder_slides", "slide_indices": order}]))
    new_order, sections = order_and_sections(out)
    assert new_order == [ids[i] for i in order]
    assert sections == [new_order[:3], new_order[3:]]
    titles = [slide.shapes[0].text_frame.text if slide.shapes and slide.shapes[0].has_text_frame else ""
              for slide in pptx.Presentation(str(deck)).slides]
    moved = [slide.shapes[0].text_frame.text if slide.shapes and slide.shapes[0].has_text_frame else ""
             for slide in pptx.Presentation(str(out)).slides]
    assert moved == [titles[i] for i in order]


def test_session_reorder_on_a_deck_with_sections(sample_deck: Path, tmp_path: Path) -> None:
    deck = tmp_path / "sections.pptx"
    ids = with_sections(sample_deck, deck, [2, 4])
    out = tmp_path / "out.pptx"
    with velmora.edit(deck, out) as session:
        session.reorder_slides([2, 0, 1, 3, 4, 5])
    new_order, sections = order_and_sections(out)
    assert new_order == [ids[i] for i in (2, 0, 1, 3, 4, 5)]
    assert sections == [new_order[:2], new_order[2:]]


def test_sections_that_do_not_follow_the_slide_order_are_left_as_they_are(sample_deck: Path,
                                                                            tmp_path: Path) -> None:
    deck = tmp_path / "sections.pptx"
    with_sections(sample_deck, deck, [6])
    with zipfile.ZipFile(deck) as archive:
        text = archive.read("ppt/presentation.xml")
    # Drop one slide from the section: the sections no longer list every slide.
    odd = tmp_path / "odd.pptx"
    _, before = order_and_sections(deck)
    first = f'<p14:sldId id="{before[0][0]}"/>'.encode()
    assert first in text
    with zipfile.ZipFile(deck) as archive, zipfile.ZipFile(odd, "w", zipfile.ZIP_DEFLATED) as out:
        for info in archive.infolist():
            data = archive.read(info)
            out.writestr(info, data.replace(first, b"") if info.filename == "ppt/presentation.xml" else data)
    result = tmp_path / "out.pptx"
    velmora_native.apply_edit_batch_json(str(odd), str(result), json.dumps(
        [{"type": "reorder_slides", "slide_indices": [5, 4, 3, 2, 1, 0]}]))
    _, sections = order_and_sections(result)
    assert sections == [before[0][1:]]
