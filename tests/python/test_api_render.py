# test_api_render - slides drawn as pictures through LibreOffice and PDFium, contact sheets of them, and
# `velmora render`; read back with python-pptx (slide count and size) and Pillow (the pixels).
from __future__ import annotations

import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pptx
import pytest

from velmora.cli import render_batches
from velmora.render import (RenderError, contact_sheet, render, render_contact_sheet, render_contact_sheets,
                            render_many)

Image = pytest.importorskip("PIL.Image")
ROOT = Path(__file__).resolve().parents[2]
CORPUS = Path(os.environ.get("VELMORA_CORPUS", ROOT.parent / "shared" / "corpus"))
SAMPLE = ROOT / "samples" / "sample.pptx"
# A slide size of its own (16:10 in odd EMUs), and a deck whose one slide is hidden.
ODD_SIZE = CORPUS / "pa-SlideDimensions1-libreoffice.pptx"
HIDDEN = CORPUS / "sc-charts-004-chart-tags.pptx"
DPI = 60

needs_office = pytest.mark.skipif(
    shutil.which("soffice") is None and shutil.which("libreoffice") is None, reason="LibreOffice is not installed")
try:
    import pypdfium2  # noqa: F401
except ImportError:
    pypdfium2 = None
needs_pdfium = pytest.mark.skipif(pypdfium2 is None, reason="pypdfium2 is not installed")


def deck_or_skip(path: Path) -> Path:
    if not path.exists():
        pytest.skip(f"{path.name} is not in the corpus")
    return path


def slide_size(path: Path) -> tuple[int, int, int]:
    deck = pptx.Presentation(str(path))
    return len(deck.slides), deck.slide_width, deck.slide_height


@pytest.fixture(scope="module")
def rendered(tmp_path_factory: pytest.TempPathFactory) -> dict[str, tuple[Path, list[Path]]]:
    """Each deck drawn once at DPI; the sample's folder held a stale slide-009.png and a file of the user's."""
    if shutil.which("soffice") is None and shutil.which("libreoffice") is None:
        pytest.skip("LibreOffice is not installed")
    pytest.importorskip("pypdfium2")
    results = {}
    for deck in (SAMPLE, deck_or_skip(ODD_SIZE), deck_or_skip(HIDDEN)):
        folder = tmp_path_factory.mktemp(deck.stem)
        if deck == SAMPLE:
            Image.new("RGB", (4, 3)).save(folder / "slide-009.png")
            (folder / "notes.txt").write_text("mine")
        results[deck.stem] = (folder, render(deck, folder, dpi=DPI))
    return results


@needs_office
@needs_pdfium
@pytest.mark.parametrize("deck", [SAMPLE, ODD_SIZE, HIDDEN], ids=lambda deck: deck.stem)
def test_one_picture_per_slide_at_the_slide_size(rendered, deck: Path) -> None:
    folder, pictures = rendered[deck.stem]
    count, width, height = slide_size(deck)
    # Hidden slides are drawn too: page N is slide N.
    assert [path.name for path in pictures] == [f"slide-{number:03d}.png" for number in range(1, count + 1)]
    assert sorted(folder.glob("slide-*.png")) == pictures
    for path in pictures:
        with Image.open(path) as picture:
            assert picture.format == "PNG"
            assert abs(picture.width - width / 914400 * DPI) <= 1
            assert abs(picture.width / picture.height - width / height) < 0.01
            # Something is drawn: not one flat colour.
            assert len(picture.convert("L").getcolors(maxcolors=1 << 16) or range(2)) > 1


@needs_office
@needs_pdfium
def test_a_full_render_removes_stale_slide_pictures_only(rendered) -> None:
    folder, _ = rendered[SAMPLE.stem]
    assert not (folder / "slide-009.png").exists()
    assert (folder / "notes.txt").read_text() == "mine"


@needs_office
@needs_pdfium
def test_a_run_of_slides_draws_the_same_pictures(rendered, tmp_path: Path) -> None:
    folder, _ = rendered[SAMPLE.stem]
    part = render(SAMPLE, tmp_path, dpi=DPI, first=1, last=2)
    assert [path.name for path in part] == ["slide-002.png", "slide-003.png"]
    for path in part:
        with Image.open(path) as mine, Image.open(folder / path.name) as whole:
            assert mine.size == whole.size
            assert mine.tobytes() == whole.tobytes()
    with pytest.raises(ValueError, match="out of range; the deck has 6 slides"):
        render(SAMPLE, tmp_path / "beyond", dpi=DPI, first=6)
    assert not list((tmp_path / "beyond").glob("*.png"))


@pytest.mark.parametrize("kwargs, message", [
    ({"dpi": 0}, "dpi must be a positive number"),
    ({"dpi": float("nan")}, "dpi must be a positive number"),
    ({"first": -1}, "first must be a zero-based slide position"),
    ({"first": 3, "last": 1}, "first .3. is after last .1."),
])
def test_bad_arguments_are_refused_before_anything_runs(tmp_path: Path, kwargs, message) -> None:
    with pytest.raises(ValueError, match=message):
        render(SAMPLE, tmp_path / "out", **kwargs)
    assert not (tmp_path / "out").exists()


def test_without_libreoffice_the_error_says_how_to_get_it(tmp_path: Path, monkeypatch) -> None:
    pytest.importorskip("pypdfium2")
    empty = tmp_path / "bin"
    empty.mkdir()
    monkeypatch.setenv("PATH", str(empty))
    with pytest.raises(RenderError, match="LibreOffice was not found.*libreoffice-impress"):
        render(SAMPLE, tmp_path / "out")
    with pytest.raises(RenderError, match="LibreOffice was not found"):
        render_contact_sheet(SAMPLE, tmp_path / "sheet.png")
    assert not (tmp_path / "out").exists() and not (tmp_path / "sheet.png").exists()


@needs_office
@needs_pdfium
def test_a_file_libreoffice_cannot_load_is_a_render_error(tmp_path: Path) -> None:
    broken = tmp_path / "broken.pptx"
    broken.write_bytes(b"PK\x03\x04 not a deck")
    with pytest.raises(RenderError, match=r"broken\.pptx: LibreOffice could not convert the deck to PDF"):
        render(broken, tmp_path / "out")
    assert not (tmp_path / "out").exists()
    with pytest.raises(RenderError, match="no such file"):
        render(tmp_path / "missing.pptx", tmp_path / "out")


@needs_office
@needs_pdfium
def test_one_run_for_many_decks_keeps_each_decks_result_its_own(rendered, tmp_path: Path) -> None:
    """Two decks of one file name, a missing one and one LibreOffice cannot load, in one batch."""
    twin = tmp_path / "twin"
    twin.mkdir()
    shutil.copy(deck_or_skip(HIDDEN), twin / SAMPLE.name)
    broken = tmp_path / "broken.pptx"
    broken.write_bytes(b"not a deck")
    decks = [SAMPLE, twin / SAMPLE.name, tmp_path / "missing.pptx", broken]
    folders = [tmp_path / f"out{index}" for index in range(len(decks))]
    results = render_many(decks, folders, dpi=DPI)
    sample_pictures, twin_pictures, missing, failed = results
    assert [path.name for path in sample_pictures] == [path.name for path in rendered[SAMPLE.stem][1]]
    for path in sample_pictures:
        with Image.open(path) as mine, Image.open(rendered[SAMPLE.stem][0] / path.name) as alone:
            assert mine.tobytes() == alone.tobytes()
    assert len(twin_pictures) == 1 == slide_size(HIDDEN)[0]
    assert isinstance(missing, RenderError) and "no such file" in str(missing)
    assert isinstance(failed, RenderError) and str(failed).startswith(f"{broken}: LibreOffice could not convert")
    assert not folders[2].exists() and not folders[3].exists()


@needs_office
@needs_pdfium
def test_a_deck_without_slides_has_no_pictures(tmp_path: Path) -> None:
    """Impress prints a deck without slides as one blank page; that page is no slide."""
    empty = deck_or_skip(CORPUS / "pyx-minimal-no-slides.pptx")
    assert slide_size(empty)[0] == 0
    Image.new("RGB", (4, 3)).save(tmp_path / "slide-001.png")
    assert render(empty, tmp_path) == [] and not list(tmp_path.glob("*.png"))
    with pytest.raises(ValueError, match="has no slides"):
        render_contact_sheet(empty, tmp_path / "sheet.png")


@pytest.mark.parametrize("count, jobs, expected", [(1, 4, 1), (5, 2, 1), (16, 1, 1), (17, 1, 2), (16, 2, 1),
                                                   (40, 2, 3), (40, 8, 3), (3, 8, 1)])
def test_render_batches_cover_every_deck_once_and_stay_short(count: int, jobs: int, expected: int) -> None:
    """No batch over 16 decks, and no more batches than that needs."""
    batches = render_batches(count, jobs)
    assert [index for batch in batches for index in batch] == list(range(count))
    assert all(0 < len(batch) <= 16 for batch in batches)
    assert len(batches) == expected


def processes_naming(text: str) -> list[int]:
    found = []
    for entry in Path("/proc").iterdir():
        try:
            if entry.name.isdigit() and text.encode() in (entry / "cmdline").read_bytes():
                found.append(int(entry.name))
        except OSError:
            pass
    return found


@needs_office
@needs_pdfium
@pytest.mark.skipif(not Path("/proc/self/cmdline").exists(), reason="needs /proc to find LibreOffice's processes")
def test_a_conversion_that_runs_too_long_is_ended_with_all_its_processes(tmp_path: Path, monkeypatch) -> None:
    import velmora.render as render_module

    import contextlib

    work = tmp_path / "work"
    work.mkdir()
    # The conversion's folder is kept: a LibreOffice left to finish (only its first process ended)
    # would leave its PDF there.
    monkeypatch.setattr(render_module.tempfile, "TemporaryDirectory",
                        lambda **_: contextlib.nullcontext(str(work)))
    monkeypatch.setattr(render_module, "CONVERT_TIMEOUT", 0.5)
    with pytest.raises(RenderError, match=r"did not finish converting 1 deck\(s\) within 0.5 s"):
        render(deck_or_skip(CORPUS / "poi-customGeo-48slides.pptx"), tmp_path / "out")
    assert processes_naming(render_module._profile_dir()) == []
    assert list(work.rglob("*.pdf")) == []
    assert not (tmp_path / "out").exists()


COLOURS = [(200, 30, 30), (30, 160, 30), (30, 30, 200), (220, 180, 0), (150, 0, 150), (0, 150, 150), (90, 60, 30)]


def colour_pages(folder: Path, count: int, size: tuple[int, int] = (320, 180)) -> list[Path]:
    pages = []
    for index in range(count):
        path = folder / f"slide-{index + 1:03d}.png"
        Image.new("RGB", size, COLOURS[index]).save(path)
        pages.append(path)
    return pages


def box_of(sheet, colour: tuple[int, int, int]) -> tuple[int, int, int, int] | None:
    """The bounding box of the pixels of exactly this colour."""
    from PIL import ImageChops

    solid = Image.new("RGB", sheet.size, colour)
    difference = ImageChops.difference(sheet.convert("RGB"), solid).convert("L")
    mask = difference.point(lambda value: 255 if value == 0 else 0)
    return mask.getbbox()


@pytest.mark.parametrize("count, columns, rows", [(7, 3, 3), (7, 4, 2), (5, 5, 1), (2, 4, 1), (3, 1, 3)])
def test_a_contact_sheet_lays_pages_out_in_rows_of_columns(tmp_path: Path, count: int, columns: int,
                                                             rows: int) -> None:
    pages = colour_pages(tmp_path, count)
    sheet_path = contact_sheet(pages, tmp_path / "sheet.png", columns=columns, width=1200)
    assert sheet_path == tmp_path / "sheet.png"
    with Image.open(sheet_path) as sheet:
        assert sheet.width == 1200
        boxes = [box_of(sheet, colour) for colour in COLOURS[:count]]
        assert all(box is not None for box in boxes)
        lefts = sorted({box[0] for box in boxes})
        tops = sorted({box[1] for box in boxes})
        assert len(lefts) == min(columns, count) and len(tops) == rows
        for index, box in enumerate(boxes):
            row, column = divmod(index, columns)
            assert (box[1], box[0]) == (tops[row], lefts[column])
            # Each page keeps its 16:9 shape and fills a column's width, whatever the page count.
            assert abs((box[2] - box[0]) / (box[3] - box[1]) - 16 / 9) < 0.03
            assert 1200 / columns * 0.9 < box[2] - box[0] <= 1200 / columns
        # The sheet's height grows with the rows: every row as tall as the others.
        tile_height = boxes[0][3] - boxes[0][1]
        assert rows * tile_height < sheet.height < rows * tile_height * 1.6 + 40
        # A number is written under each page, in dark pixels below the tile.
        for box in boxes:
            below = sheet.convert("L").crop((box[0], box[3] + 2, box[2], min(sheet.height, box[3] + 40)))
            assert below.getextrema()[0] < 100


@needs_office
@needs_pdfium
def test_contact_sheets_of_decks_in_one_run(tmp_path: Path) -> None:
    """What `fill --render` calls: each deck's sheet at the sheet's width, one row per `columns` slides;
    a deck that fails is that deck's error alone."""
    broken = tmp_path / "broken.pptx"
    broken.write_bytes(b"not a deck")
    decks = [SAMPLE, broken, deck_or_skip(ODD_SIZE)]
    sheets = [tmp_path / "a.png", tmp_path / "b.png", tmp_path / "c" / "c.png"]
    first, failed, odd = render_contact_sheets(decks, sheets, columns=2, width=800)
    assert isinstance(failed, RenderError) and not sheets[1].exists()
    for deck, sheet, rows in ((SAMPLE, first, 3), (ODD_SIZE, odd, 1)):
        _, width, height = slide_size(deck)
        with Image.open(sheet) as picture:
            row = (800 - 3 * 16) / 2 * height / width
            assert picture.width == 800 and rows * row < picture.height < rows * (row + 60) + 16
    assert render_contact_sheet(SAMPLE, tmp_path / "one.png", columns=6, width=1200) == tmp_path / "one.png"
    with Image.open(tmp_path / "one.png") as picture:
        assert picture.height < 1200 / 6 * 3  # one row of six
    assert not list(tmp_path.glob(".*.tmp"))


def test_a_contact_sheet_takes_the_format_of_its_name_and_refuses_bad_layouts(tmp_path: Path) -> None:
    pages = colour_pages(tmp_path, 2)
    with Image.open(contact_sheet(pages, tmp_path / "sub" / "sheet.jpg", width=400)) as sheet:
        assert sheet.format == "JPEG"
    with pytest.raises(ValueError, match="at least one page"):
        contact_sheet([], tmp_path / "none.png")
    with pytest.raises(ValueError, match="columns must be a positive number"):
        contact_sheet(pages, tmp_path / "none.png", columns=0)
    with pytest.raises(ValueError, match="too small"):
        contact_sheet(pages, tmp_path / "none.png", columns=4, width=50)
    assert not (tmp_path / "none.png").exists()


def velmora_command(*args: str) -> subprocess.CompletedProcess[str]:
    return subprocess.run([sys.executable, "-m", "velmora", *args], capture_output=True, text=True, timeout=900,
                          check=False)


@needs_office
@needs_pdfium
def test_the_command_draws_each_deck_into_its_own_folder(tmp_path: Path) -> None:
    decks = [deck_or_skip(ODD_SIZE), deck_or_skip(HIDDEN)]
    run = velmora_command("render", *map(str, decks), "-o", str(tmp_path), "-j", "2", "--dpi", "30",
                          "--contact-sheet", "--columns", "2")
    assert run.returncode == 0, run.stderr
    records = json.loads(run.stdout)
    assert [record["input"] for record in records] == list(map(str, decks))
    for deck, record in zip(decks, records):
        folder = tmp_path / deck.stem
        count, width, height = slide_size(deck)
        assert record["ok"] and record["output"] == str(folder)
        assert record["result"] == {"input": str(deck), "output": str(folder), "pages": count,
                                    "contact_sheet": str(folder / "contact-sheet.png")}
        assert len(list(folder.glob("slide-*.png"))) == count
        with Image.open(folder / "contact-sheet.png") as sheet:
            assert sheet.width == 1600


@needs_office
@needs_pdfium
def test_the_command_reports_a_failed_deck_and_goes_on(tmp_path: Path) -> None:
    broken = tmp_path / "broken.pptx"
    broken.write_bytes(b"not a deck")
    # One thread: both decks go to one LibreOffice run.
    run = velmora_command("render", str(broken), str(deck_or_skip(HIDDEN)), "-o", str(tmp_path / "out"),
                          "--dpi", "20", "-j", "1")
    assert run.returncode == 1
    records = json.loads(run.stdout)
    assert [record["ok"] for record in records] == [False, True]
    assert "could not convert the deck to PDF" in records[0]["error"]
    assert records[1]["result"]["pages"] == 1
    assert "1 of 2 files failed" in run.stderr
    # One deck alone prints its own record, drawn into the folder itself.
    single = velmora_command("render", str(HIDDEN), "-o", str(tmp_path / "one"), "--first", "0", "--last", "0")
    assert single.returncode == 0, single.stderr
    assert json.loads(single.stdout)["output"] == str(tmp_path / "one")
    assert (tmp_path / "one" / "slide-001.png").exists()


def test_the_command_refuses_decks_that_would_share_a_folder(tmp_path: Path) -> None:
    (tmp_path / "a").mkdir()
    (tmp_path / "b").mkdir()
    shutil.copy(SAMPLE, tmp_path / "a" / "deck.pptx")
    shutil.copy(SAMPLE, tmp_path / "b" / "deck.pptx")
    run = velmora_command("render", str(tmp_path / "a" / "deck.pptx"), str(tmp_path / "b" / "deck.pptx"),
                          "-o", str(tmp_path / "out"))
    assert run.returncode == 2 and "would both be drawn into" in run.stderr
    assert not (tmp_path / "out").exists()
