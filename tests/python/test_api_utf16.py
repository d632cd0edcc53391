# test_api_utf16 - parts Office wrote in UTF-16: the engine's routines read them, a part they rewrite
# comes out as UTF-8 saying so, a part copied through keeps its bytes, and velmora_native's catalogue
# still refuses them as it always has.
from __future__ import annotations

import csv
import re
import zipfile
from pathlib import Path

import openpyxl
import pytest
import velmora_native

import velmora
import zipcraft
from helpers import odp_slide_texts, soffice
from test_workbook_cells import SHEET, STRINGS, workbook_entries

SAMPLE = Path(__file__).resolve().parents[2] / "samples" / "sample.pptx"
DECK_PARTS = ("ppt/slides/slide1.xml", "[Content_Types].xml", "ppt/slides/_rels/slide1.xml.rels")
BOOK_PARTS = (SHEET, STRINGS, "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "[Content_Types].xml", "_rels/.rels")
ENCODINGS = ["utf-16-le", "utf-16-be"]
DECLARATION = re.compile(rb'^(\xef\xbb\xbf)?<\?xml[^>]*encoding="([^"]*)"')


def as_utf16(xml: bytes, codec: str, declared: str = "UTF-16", mark: bool = True) -> bytes:
    """The part re-encoded, with a byte-order mark and a declaration naming `declared`."""
    text = re.sub(r"^<\?xml[^>]*\?>\s*", "", xml.decode("utf-8"))
    text = f'<?xml version="1.0" encoding="{declared}" standalone="yes"?>\r\n{text}'
    return ("\ufeff" if mark else "").encode(codec) + text.encode(codec)


def reencoded(source: Path, target: Path, parts: dict[str, object]) -> Path:
    """A copy of `source` whose named parts are replaced by the given bytes (or by `fn(old bytes)`)."""
    with zipfile.ZipFile(source) as old, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as new:
        for info in old.infolist():
            data = old.read(info.filename)
            change = parts.get(info.filename)
            new.writestr(info.filename, change(data) if callable(change) else (change if change is not None else data))
    return target


@pytest.mark.parametrize("codec", ENCODINGS)
def test_the_catalogue_refuses_a_utf16_deck_with_its_own_texts_after_engine_calls_too(tmp_path, codec):
    deck = reencoded(SAMPLE, tmp_path / "deck.pptx", {name: (lambda data: as_utf16(data, codec)) for name in DECK_PARTS})
    manifest = velmora.inspect(deck)  # the engine on this thread first: the catalogue's reading is its own
    with zipfile.ZipFile(deck) as package:
        assert {p["name"]: p["size"] for p in manifest["parts"]} == {i.filename: i.file_size for i in package.infolist()}
    output = tmp_path / "out.pptx"
    calls = {
        "ppt/slides/slide1.xml": lambda: velmora_native.add_slide_text_box_with_text_json(
            str(deck), str(output), 0, 0, 0, 9525, 9525, "x"),
        "ppt/slides/_rels/slide1.xml.rels": lambda: velmora_native.duplicate_slide_json(
            str(deck), str(output), "ppt/slides/slide1.xml"),
    }
    for part, call in calls.items():
        with pytest.raises(RuntimeError) as error:
            call()
        assert (str(error.value), error.value.part) == ("io error: stream did not contain valid UTF-8", part)
    assert not output.exists()


SUMMARY_PARTS = ("ppt/presentation.xml", "ppt/_rels/presentation.xml.rels", "[Content_Types].xml",
                 "ppt/slides/slide2.xml", "ppt/slides/_rels/slide2.xml.rels")


@pytest.mark.parametrize("codec", ENCODINGS)
def test_summaries_and_replacement_read_a_utf16_deck(tmp_path, codec):
    """The presentation, its relationships, the content types and a slide with its relationships in
    UTF-16: the summary is the UTF-8 deck's, and a replacement rewrites the slide as UTF-8 saying so."""
    from pptx import Presentation

    deck = reencoded(SAMPLE, tmp_path / "deck.pptx", {name: (lambda data: as_utf16(data, codec)) for name in SUMMARY_PARTS})
    expected, summary = velmora.summarize(SAMPLE), velmora.summarize(deck)
    assert summary["slides"] == expected["slides"]
    output = tmp_path / "out.pptx"
    report = velmora.replace_text(deck, output, {"AutoGen": "Auto Gen"})
    assert report["matches"] == 5
    with zipfile.ZipFile(deck) as before, zipfile.ZipFile(output) as after:
        slide = after.read("ppt/slides/slide2.xml")
        assert DECLARATION.match(slide).group(2) == b"UTF-8" and "Auto Gen".encode() in slide
        assert after.read("ppt/presentation.xml") == before.read("ppt/presentation.xml")  # copied: still UTF-16
    texts = [shape.text_frame.text for shape in Presentation(str(output)).slides[1].shapes if shape.has_text_frame]
    assert any(text.startswith("Auto Gen is an open-source framework") for text in texts)
    if soffice() is not None:  # LibreOffice reads the deck whose other parts are still UTF-16
        (pages,) = odp_slide_texts([output], tmp_path / "lo").values()
        assert pages is not None and any(text.startswith("Auto Gen is an open-source") for text in pages[1])
    with pytest.raises(RuntimeError) as error:
        velmora_native.summarize_presentation_json(str(deck))
    assert (str(error.value), error.value.part) == ("io error: stream did not contain valid UTF-8",
                                                    "ppt/presentation.xml")


def utf16_book(tmp_path: Path, codec: str, **changes: bytes) -> Path:
    """The small workbook with every XML part in UTF-16 (`changes` replace parts by name, "/" as "__" and "." as "_")."""
    entries = workbook_entries()
    for entry in entries:
        entry.content = changes.get(entry.name.replace("/", "__").replace(".", "_"), as_utf16(entry.content, codec))
    path = tmp_path / f"book-{codec}.xlsx"
    path.write_bytes(zipcraft.build(entries))
    return path


@pytest.mark.parametrize("codec", ENCODINGS)
def test_the_engine_updates_a_utf16_workbook(tmp_path, codec):
    source = utf16_book(tmp_path, codec)
    output = tmp_path / "out.xlsx"
    summary = velmora.update_workbook(source, output, "Sheet1", {"C2": "ünï", "D2": velmora.Formula("B2*2"),
                                                                 "A3": velmora.InlineString("𝄞 clef")})
    assert summary["strings_appended"] == 1 and summary["calculate_on_load"]
    sheet = openpyxl.load_workbook(output)["Sheet1"]
    assert [sheet[ref].value for ref in ("A2", "B2", "C2", "D2", "A3")] == ["old", 7, "ünï", "=B2*2", "𝄞 clef"]
    with zipfile.ZipFile(source) as before, zipfile.ZipFile(output) as after:
        for name in BOOK_PARTS:
            written = after.read(name)
            if name in (SHEET, STRINGS, "xl/workbook.xml"):  # rewritten: UTF-8, and the declaration says so
                written.decode("utf-8")
                assert DECLARATION.match(written).group(2) == b"UTF-8", name
            else:  # copied through: the input's bytes
                assert written == before.read(name), name
    # The catalogue does not read the UTF-16 parts.
    with pytest.raises(RuntimeError):
        velmora_native.update_workbook_cells(source.read_bytes(), "Sheet1", '[["C2", "n", "1"]]')


@pytest.mark.skipif(soffice() is None, reason="LibreOffice is not installed")
def test_libreoffice_reads_the_rewritten_utf16_workbook(tmp_path):
    import subprocess

    output = tmp_path / "out.xlsx"
    velmora.update_workbook(utf16_book(tmp_path, "utf-16-be"), output, "Sheet1", {"C2": "ünï", "D2": velmora.Formula("B2*2")})
    subprocess.run([soffice(), f"-env:UserInstallation={(tmp_path / 'profile').as_uri()}", "--headless", "--norestore",
                    "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1", "--outdir", str(tmp_path / "csv"),
                    str(output)], check=True, capture_output=True, timeout=900)
    rows = list(csv.reader((tmp_path / "csv" / "out.csv").read_text(encoding="utf-8").splitlines()))
    assert rows[1] == ["old", "7", "ünï", "14"]


SHEET_XML = b'<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="2"><c r="B2"><v>7</v></c></row></sheetData></worksheet>'
LYING = {
    # The byte-order mark wins over the declaration, as XML's rules say.
    "mark LE, declared UTF-8": as_utf16(SHEET_XML, "utf-16-le", declared="UTF-8"),
    "mark BE, declared utf-8": as_utf16(SHEET_XML, "utf-16-be", declared="utf-8"),
    # UTF-8 bytes declared UTF-16: XML requires a mark on UTF-16, so the bytes are UTF-8.
    "no mark, declared UTF-16": b'<?xml version="1.0" encoding="UTF-16"?>' + SHEET_XML,
    "UTF-8 mark, declared UTF-16": b'\xef\xbb\xbf<?xml version="1.0" encoding="UTF-16"?>' + SHEET_XML,
}


@pytest.mark.parametrize("name", LYING)
def test_a_lying_declaration_is_read_by_the_bytes_and_rewritten_as_utf8(tmp_path, name):
    source = utf16_book(tmp_path, "utf-16-le", xl__worksheets__sheet1_xml=LYING[name])
    output = tmp_path / "out.xlsx"
    velmora.update_workbook(source, output, "Sheet1", {"C2": 3})
    written = zipfile.ZipFile(output).read(SHEET)
    match = DECLARATION.match(written)
    assert match and match.group(2).upper() == b"UTF-8" and bool(match.group(1)) == name.startswith("UTF-8 mark")
    sheet = openpyxl.load_workbook(output)["Sheet1"]
    assert (sheet["B2"].value, sheet["C2"].value) == (7, 3)


BROKEN = {
    "odd length": (b"\xff\xfe" + "<worksheet/>".encode("utf-16-le") + b"<",
                   "io error: stream did not contain valid UTF-16: an odd number of bytes"),
    "lone high surrogate": (b"\xff\xfe" + "<a>".encode("utf-16-le") + b"\x00\xd8" + "</a>".encode("utf-16-le"),
                            "io error: stream did not contain valid UTF-16: a lone surrogate U+D800 at byte 6"),
    "lone low surrogate BE": (b"\xfe\xff" + "<a>".encode("utf-16-be") + b"\xdc\x00" + "</a>".encode("utf-16-be"),
                              "io error: stream did not contain valid UTF-16: a lone surrogate U+DC00 at byte 6"),
    "no mark": (as_utf16(SHEET_XML, "utf-16-le", mark=False), "io error: stream is UTF-16 without a byte-order mark"),
}


@pytest.mark.parametrize("part", [SHEET, STRINGS, "xl/workbook.xml"])
@pytest.mark.parametrize("case", BROKEN)
def test_utf16_that_does_not_decode_is_refused_and_nothing_is_written(tmp_path, part, case):
    data, message = BROKEN[case]
    source = utf16_book(tmp_path, "utf-16-le", **{part.replace("/", "__").replace(".", "_"): data})
    output = tmp_path / "out" / "book.xlsx"
    with pytest.raises(RuntimeError) as error:
        velmora.update_workbook(source, output, "Sheet1", {"C2": "new"})
    assert (str(error.value), error.value.part) == (message, part)
    assert not output.parent.exists() or not any(output.parent.iterdir())
