# render.py - a deck as pictures: LibreOffice draws the slides to PDF, PDFium draws the pages to PNG.
"""Pictures of a deck's slides, and contact sheets of them, so a report can be looked at without
opening it in an office program.

`render` runs LibreOffice headless (``soffice --convert-to pdf``) on the deck, every slide one page,
hidden slides included, then draws the pages with pypdfium2 into ``slide-001.png``, ``slide-002.png``...
`contact_sheet` lays PNGs out in a grid with their slide numbers (Pillow); `render_contact_sheet`
does both for one deck. pypdfium2 and Pillow are the optional extra ``velmora-py[render]``;
LibreOffice is a program on the PATH (``soffice`` or ``libreoffice``).

Each thread keeps a LibreOffice profile of its own for as long as the process runs: two conversions
in one profile at once would collide, and a new profile costs seconds to set up."""
from __future__ import annotations

import atexit
import importlib
import json
import math
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
from pathlib import Path

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Callable, Sequence, Union

    from PIL import Image as PILImage
    from PIL import ImageFont

    PathLike = Union[str, "os.PathLike[str]"]

__all__ = ["RenderError", "contact_sheet", "render", "render_contact_sheet", "render_contact_sheets", "render_many"]

DEFAULT_DPI = 96
"""Pixels per inch of the slide pictures: a 10-inch slide is 960 pixels wide."""
DEFAULT_SHEET_WIDTH = 1600
"""Width in pixels of a contact sheet."""
CONVERT_TIMEOUT = 600
"""Seconds one LibreOffice conversion may take before it is given up."""

# Every slide is a page, hidden ones too, so page N is slide N; no notes pages.
_PDF_FILTER = "pdf:impress_pdf_Export:" + json.dumps({
    "ExportHiddenSlides": {"type": "boolean", "value": "true"},
    "ExportNotesPages": {"type": "boolean", "value": "false"},
}, separators=(",", ":"))

SLIDE_FILE = re.compile(r"slide-([0-9]{3,})\.png")


class RenderError(RuntimeError):
    """A deck could not be drawn: LibreOffice or the PDF library is missing, or the conversion failed."""


def soffice_program() -> str:
    """LibreOffice's command on the PATH, or a RenderError saying how to get it."""
    program = shutil.which("soffice") or shutil.which("libreoffice")
    if program is None:
        raise RenderError("LibreOffice was not found: neither soffice nor libreoffice is on the PATH; install "
                          "LibreOffice Impress (Debian: apt-get install libreoffice-impress) to render decks")
    return program


def _pdfium() -> Any:
    """pypdfium2, imported by name: it ships no annotations, and a type checker that follows the
    package into this module then has nothing to complain about."""
    return importlib.import_module("pypdfium2")


def _require_libraries(pdf: bool = True) -> None:
    """A RenderError naming the extra to install when pypdfium2 (for `pdf`) or Pillow is missing."""
    try:
        if pdf:
            _pdfium()
        import PIL  # noqa: F401
    except ImportError as error:
        raise RenderError(f"rendering needs pypdfium2 and Pillow ({error.name} is missing): "
                          "pip install 'velmora-py[render]'") from error


# --- LibreOffice ---------------------------------------------------------------------------------

_profiles = threading.local()
_all_profiles: list[str] = []
_profiles_lock = threading.Lock()
# PDFium is not thread-safe: one page is drawn at a time in the process.
_pdfium_lock = threading.Lock()


def _profile_dir() -> str:
    """This thread's LibreOffice profile folder, made on first use and removed when the process ends."""
    folder = getattr(_profiles, "folder", None)
    if folder is None:
        folder = tempfile.mkdtemp(prefix="velmora-lo-profile-")
        _profiles.folder = folder
        with _profiles_lock:
            _all_profiles.append(folder)
    return folder


@atexit.register
def _remove_profiles() -> None:
    with _profiles_lock:
        for folder in _all_profiles:
            shutil.rmtree(folder, ignore_errors=True)
        _all_profiles.clear()


def convert_to_pdf(deck: PathLike, folder: PathLike) -> Path:
    """The deck converted to PDF by headless LibreOffice in `folder`, one page per slide (hidden
    slides too); a RenderError with LibreOffice's own words when no PDF comes out."""
    result = convert_many_to_pdf([deck], folder)[0]
    if isinstance(result, RenderError):
        raise result
    return result


def convert_many_to_pdf(decks: Sequence[PathLike], folder: PathLike) -> list[Path | RenderError]:
    """Each deck converted to PDF in `folder` by ONE headless LibreOffice run: starting LibreOffice
    costs a second or two, converting a small deck a tenth of that. Returns, in the decks' order, the
    PDF's path or the RenderError of that deck (a missing file, a deck LibreOffice cannot load); a
    missing LibreOffice, or a run that fails as a whole, raises RenderError."""
    program = soffice_program()
    work = Path(folder).resolve()
    inputs, outputs = work / "in", work / "out"
    inputs.mkdir(parents=True, exist_ok=True)
    results: list[Path | RenderError] = []
    names: list[str] = []
    for index, deck in enumerate(decks):
        source = Path(deck)
        if not source.is_file():
            results.append(RenderError(f"{source}: no such file"))
            continue
        # Each deck under a name of its own: two decks of one name in different folders, or a name
        # LibreOffice would read as an option, cannot collide. The suffix stays: it helps the filter
        # detection.
        link = inputs / f"{index:06d}{source.suffix.lower() or '.pptx'}"
        try:
            link.symlink_to(source.resolve())
        except OSError:
            shutil.copyfile(source, link)
        names.append(str(link))
        results.append(outputs / f"{index:06d}.pdf")
    if not names:
        return results
    command = [program, f"-env:UserInstallation={Path(_profile_dir()).as_uri()}", "--headless", "--norestore",
               "--nolockcheck", "--convert-to", _PDF_FILTER, "--outdir", str(outputs), *names]
    timeout = CONVERT_TIMEOUT + 60 * (len(names) - 1)
    stdout, stderr, status = _run_office(command, timeout, len(names))
    said = " ".join(line.strip() for line in (stderr + stdout).splitlines()
                    if line.strip() and "javaldx" not in line and not line.startswith("convert "))
    failed = [index for index, result in enumerate(results)
              if isinstance(result, Path) and not (result.is_file() and result.stat().st_size > 0)]
    for index in failed:
        # LibreOffice's words cannot be told apart between several failed decks of one run.
        detail = f": {said}" if said and len(failed) == 1 else ""
        results[index] = RenderError(f"{Path(decks[index])}: LibreOffice could not convert the deck to PDF "
                                     f"(exit status {status}){detail}")
    return results


def _run_office(command: list[str], timeout: float, decks: int) -> tuple[str, str, int]:
    """Runs LibreOffice in a process group of its own: soffice starts soffice.bin as its child, and a
    run that times out, or is interrupted, is ended with all of its processes."""
    try:
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True, start_new_session=True)
    except OSError as error:
        raise RenderError(f"LibreOffice could not be started ({command[0]}): {error}") from error
    try:
        stdout, stderr = process.communicate(timeout=timeout)
    except BaseException as error:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except OSError:  # already gone
            pass
        process.communicate()
        if isinstance(error, subprocess.TimeoutExpired):
            raise RenderError(f"LibreOffice did not finish converting {decks} deck(s) within {timeout} s") from error
        raise
    return stdout, stderr, process.returncode


# --- pages to pictures ---------------------------------------------------------------------------

def _page_range(count: int, first: int | None, last: int | None, source: Path) -> range:
    start = 0 if first is None else first
    stop = count - 1 if last is None else last
    if start < 0 or stop < 0:
        raise ValueError("first and last are zero-based slide positions and cannot be negative")
    if start >= count or stop >= count:
        raise ValueError(f"{source}: slide {max(start, stop)} is out of range; the deck has {count} slides")
    if start > stop:
        raise ValueError(f"first ({start}) is after last ({stop})")
    return range(start, stop + 1)


def _save(image: PILImage.Image, path: Path, fmt: str = "PNG") -> None:
    """Saves a Pillow image whole: under a temporary name beside path, then renamed into place."""
    from io import BytesIO

    from velmora.tasks import write_atomically

    buffer = BytesIO()
    image.save(buffer, format=fmt)
    write_atomically(str(path), buffer.getvalue())


def _draw_pages(pdf: Path, out_dir: Path, scale_of: Callable[[float], float], source: Path,
                first: int | None = None, last: int | None = None) -> list[Path]:
    """Draws pages first..last (zero-based, both included; by default all) of the PDF as
    out_dir/slide-NNN.png, each at the scale scale_of(the page's width in points) gives."""
    pdfium = _pdfium()
    written: list[Path] = []
    with _pdfium_lock:
        document = pdfium.PdfDocument(str(pdf))
        try:
            count = len(document)
            chosen = _page_range(count, first, last, source)
            width = max(3, len(str(count)))
            for index in chosen:
                page = document[index]
                try:
                    page_width, _ = page.get_size()
                    bitmap = page.render(scale=scale_of(page_width), may_draw_forms=True)
                    image = bitmap.to_pil()
                finally:
                    page.close()
                path = out_dir / f"slide-{index + 1:0{width}d}.png"
                _save(image, path)
                written.append(path)
        finally:
            document.close()
    return written


def _check_arguments(dpi: float, first: int | None, last: int | None) -> None:
    if not (isinstance(dpi, (int, float)) and not isinstance(dpi, bool) and math.isfinite(dpi) and dpi > 0):
        raise ValueError(f"dpi must be a positive number, not {dpi!r}")
    for name, value in (("first", first), ("last", last)):
        if value is not None and (not isinstance(value, int) or isinstance(value, bool) or value < 0):
            raise ValueError(f"{name} must be a zero-based slide position, not {value!r}")
    if first is not None and last is not None and first > last:
        raise ValueError(f"first ({first}) is after last ({last})")


def render(deck: PathLike, out_dir: PathLike, *, dpi: float = DEFAULT_DPI, first: int | None = None,
           last: int | None = None) -> list[Path]:
    """Draws the deck's slides as PNG pictures in out_dir (created when missing) and returns their paths
    in slide order.

    Each slide, hidden ones too, becomes ``slide-NNN.png``, NNN its number as PowerPoint shows it (1 for
    the first slide, three digits at least). `first` and `last` are zero-based slide positions (both
    included) that limit the pictures to a run of slides; by default every slide is drawn, and then the
    pictures of slides the deck no longer has, left in out_dir by an earlier render, are removed.
    `dpi` sets the size: the picture is the slide's size in inches times dpi.

    Raises RenderError when LibreOffice or pypdfium2 is missing or the deck cannot be converted,
    ValueError for a dpi that is not positive or a slide out of range. Pictures are written whole
    (each under a temporary name first)."""
    result = render_many([deck], [out_dir], dpi=dpi, first=first, last=last)[0]
    if isinstance(result, Exception):
        raise result
    return result


def render_many(decks: Sequence[PathLike], out_dirs: Sequence[PathLike], *, dpi: float = DEFAULT_DPI,
                first: int | None = None, last: int | None = None) -> list[list[Path] | Exception]:
    """`render` for several decks at once, deck i into out_dirs[i], with one LibreOffice run for all
    of them (much faster than one run each for small decks). Returns, in order, each deck's picture
    paths or the exception (RenderError, ValueError, OSError) that stopped that deck alone; arguments
    that are wrong for every deck, and a missing LibreOffice or pypdfium2, raise."""
    if len(decks) != len(out_dirs):
        raise ValueError(f"{len(decks)} decks and {len(out_dirs)} output folders given; each deck needs its own")
    _check_arguments(dpi, first, last)
    _require_libraries()  # before LibreOffice runs: a missing library should not cost a conversion
    results: list[list[Path] | Exception] = []
    with tempfile.TemporaryDirectory(prefix="velmora-render-") as work:
        pdfs = convert_many_to_pdf(decks, work)
        for deck, out_dir, pdf in zip(decks, out_dirs, pdfs):
            if isinstance(pdf, RenderError):
                results.append(pdf)
                continue
            try:
                results.append(_pictures(pdf, Path(deck), Path(out_dir), dpi, first, last))
            except (RenderError, ValueError, OSError) as error:
                results.append(error)
            finally:
                pdf.unlink(missing_ok=True)  # a large batch keeps no more than one PDF at a time
    return results


def _without_slides(pdf: Path, source: Path) -> bool:
    """Impress shows a deck without slides as one empty slide, and so prints one page: that page is
    no slide of the deck. The slide count is read only for a one-page PDF."""
    pdfium = _pdfium()

    with _pdfium_lock:
        document = pdfium.PdfDocument(str(pdf))
        try:
            if len(document) != 1:
                return False
        finally:
            document.close()
    from velmora.inspection import summarize

    try:
        return summarize(str(source))["slide_count"] == 0
    except (RuntimeError, OSError):  # a deck only LibreOffice reads: its page stands
        return False


def _pictures(pdf: Path, source: Path, target: Path, dpi: float, first: int | None,
              last: int | None) -> list[Path]:
    if _without_slides(pdf, source):
        if first is not None or last is not None:
            raise ValueError(f"{source}: slide {first if first is not None else last} is out of range; the deck has "
                             "0 slides")
        target.mkdir(parents=True, exist_ok=True)
        written: list[Path] = []
    else:
        target.mkdir(parents=True, exist_ok=True)  # only once the deck is known to convert
        written = _draw_pages(pdf, target, lambda _width: dpi / 72.0, source, first, last)
    if first is None and last is None:
        keep = {path.name for path in written}
        for stale in target.iterdir():
            if SLIDE_FILE.fullmatch(stale.name) and stale.name not in keep:
                stale.unlink()
    return written


# --- contact sheets ------------------------------------------------------------------------------

_MARGIN = 16
_BACKGROUND = (255, 255, 255)
_LABEL = (40, 40, 40)
_FRAME = (180, 180, 180)


def _font(size: int) -> ImageFont.ImageFont | ImageFont.FreeTypeFont:
    from PIL import ImageFont

    try:
        return ImageFont.load_default(size=size)
    except TypeError:  # Pillow before 10.1 has one bitmap font of one size
        return ImageFont.load_default()


def _slide_number(path: Path, position: int) -> int:
    match = SLIDE_FILE.fullmatch(path.name)
    return int(match.group(1)) if match else position + 1


def contact_sheet(pngs: Sequence[PathLike], output: PathLike, *, columns: int = 4,
                  width: int = DEFAULT_SHEET_WIDTH) -> Path:
    """One picture of the given pages in a grid, `columns` to a row in their order, each with its slide
    number below it (taken from a ``slide-NNN.png`` name, else its position counting from 1).

    The sheet is `width` pixels wide whatever the page count (a short last row leaves room on its
    right); every cell has the first page's aspect ratio and each page is scaled up or down to fit its
    cell, centred. The image format follows output's suffix (PNG, JPEG...); the file
    is written whole under a temporary name first. Returns output as a Path."""
    if not pngs:
        raise ValueError("a contact sheet needs at least one page")
    if not isinstance(columns, int) or isinstance(columns, bool) or columns < 1:
        raise ValueError(f"columns must be a positive number, not {columns!r}")
    if not isinstance(width, int) or isinstance(width, bool) or width < columns * 8 + (columns + 1) * _MARGIN:
        raise ValueError(f"width {width!r} is too small for {columns} columns")
    _require_libraries(pdf=False)
    from PIL import Image, ImageDraw, ImageOps

    paths = [Path(png) for png in pngs]
    cell_width = (width - (columns + 1) * _MARGIN) // columns
    with Image.open(paths[0]) as first_page:
        aspect = first_page.height / first_page.width
    cell_height = max(1, round(cell_width * aspect))
    font_size = max(10, min(24, cell_width // 18))
    label_height = font_size + 8
    rows = math.ceil(len(paths) / columns)
    height = _MARGIN + rows * (cell_height + label_height + _MARGIN)
    sheet = Image.new("RGB", (width, height), _BACKGROUND)
    draw = ImageDraw.Draw(sheet)
    font = _font(font_size)
    for position, path in enumerate(paths):
        row, column = divmod(position, columns)
        left = _MARGIN + column * (cell_width + _MARGIN)
        top = _MARGIN + row * (cell_height + label_height + _MARGIN)
        with Image.open(path) as opened:
            page = ImageOps.contain(opened.convert("RGB"), (cell_width, cell_height), Image.Resampling.LANCZOS)
            x = left + (cell_width - page.width) // 2
            y = top + (cell_height - page.height) // 2
            sheet.paste(page, (x, y))
            draw.rectangle((x - 1, y - 1, x + page.width, y + page.height), outline=_FRAME)
        label = str(_slide_number(path, position))
        draw.text((left + cell_width // 2, top + cell_height + 4), label, fill=_LABEL, font=font, anchor="mt")
    target = Path(output)
    target.parent.mkdir(parents=True, exist_ok=True)
    _save(sheet, target, Image.registered_extensions().get(target.suffix.lower(), "PNG"))
    return target


def render_contact_sheet(deck: PathLike, output_png: PathLike, *, columns: int = 4,
                         width: int = DEFAULT_SHEET_WIDTH) -> Path:
    """The contact sheet of a whole deck in one call: its slides drawn (by `render`'s means) at about
    twice the size of a cell, then laid out by `contact_sheet`. The slide pictures themselves are not
    kept. Returns output_png as a Path; raises as `render` and `contact_sheet` do."""
    result = render_contact_sheets([deck], [output_png], columns=columns, width=width)[0]
    if isinstance(result, Exception):
        raise result
    return result


def render_contact_sheets(decks: Sequence[PathLike], outputs: Sequence[PathLike], *, columns: int = 4,
                          width: int = DEFAULT_SHEET_WIDTH) -> list[Path | Exception]:
    """`render_contact_sheet` for several decks, deck i's sheet written to outputs[i], with one
    LibreOffice run for all of them. Returns, in order, each sheet's path or the exception that
    stopped that deck alone; arguments wrong for every deck, and a missing LibreOffice or
    pypdfium2, raise."""
    if len(decks) != len(outputs):
        raise ValueError(f"{len(decks)} decks and {len(outputs)} sheets given; each deck needs its own")
    if not isinstance(columns, int) or isinstance(columns, bool) or columns < 1:
        raise ValueError(f"columns must be a positive number, not {columns!r}")
    if not isinstance(width, int) or isinstance(width, bool) or width < columns * 8 + (columns + 1) * _MARGIN:
        raise ValueError(f"width {width!r} is too small for {columns} columns")
    _require_libraries()
    cell_width = (width - (columns + 1) * _MARGIN) // columns
    results: list[Path | Exception] = []
    with tempfile.TemporaryDirectory(prefix="velmora-sheet-") as work:
        pdfs = convert_many_to_pdf(decks, Path(work) / "pdf")
        for index, (deck, output, pdf) in enumerate(zip(decks, outputs, pdfs)):
            if isinstance(pdf, RenderError):
                results.append(pdf)
                continue
            pages = Path(work) / f"pages{index}"
            try:
                if _without_slides(pdf, Path(deck)):
                    raise ValueError(f"{deck}: the deck has no slides to show on a contact sheet")
                pages.mkdir()
                written = _draw_pages(pdf, pages, lambda page_width: 2.0 * cell_width / page_width, Path(deck))
                results.append(contact_sheet(written, output, columns=columns, width=width))
            except (RenderError, ValueError, OSError) as error:
                results.append(error)
            finally:
                pdf.unlink(missing_ok=True)
                shutil.rmtree(pages, ignore_errors=True)
    return results
