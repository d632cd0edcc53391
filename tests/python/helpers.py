# helpers - failure prefixes, file digests and directory snapshots shared by the tests.
from __future__ import annotations

import ctypes
import ctypes.util
import hashlib
import json
import os
import posixpath
import re
import shutil
import subprocess
import zipfile
from pathlib import Path

import velmora_native
from velmora.edits_schema import EditsSchemaError, validate_edits

# Prefixes of the five failure kinds as they appear in RuntimeError messages.
ERROR_PREFIXES = (
    "io error: ",
    "zip error: ",
    "xml error: ",
    "xml text decode error: ",
    "invalid input: ",
)
# Text of the RuntimeError raised by a function whose operation is not built yet.
NOT_AVAILABLE = "not available yet"
# The failure of a call whose input file does not exist; the path is on the exception, not in the text.
MISSING_FILE = "io error: No such file or directory (os error 2)"


def error_context(error: BaseException) -> tuple:
    """(text, kind, path, part) of a RuntimeError raised by the module."""
    return str(error), error.kind, error.path, error.part


def package_variant(source: Path, path: Path, changes: dict[str, bytes | None]) -> Path:
    """The package at source written to path with the named parts replaced by new bytes, or left out where
    the value is None."""
    with zipfile.ZipFile(source) as original, zipfile.ZipFile(path, "w") as target:
        for info in original.infolist():
            content = changes.get(info.filename, original.read(info))
            if content is not None:
                target.writestr(info, content)
    return path


def missing_file(error: BaseException, path) -> bool:
    """True when `error` is the failure of a call whose file at `path` does not exist."""
    return error_context(error) == (MISSING_FILE, "io", str(path), None)


def _shared_folder() -> Path:
    """The folder of real-world decks and schemas that sits beside the repository
    (VELMORA_SHARED overrides it). The real-world checks need it: fail loudly without it."""
    candidates = [Path(os.environ["VELMORA_SHARED"])] if "VELMORA_SHARED" in os.environ else []
    candidates += [Path(__file__).resolve().parents[3] / "shared", Path("/work/shared")]
    for candidate in candidates:
        if (candidate / "corpus").is_dir():
            return candidate
    raise RuntimeError(f"the shared corpus folder was not found (looked in {', '.join(map(str, candidates))})")


SHARED = _shared_folder()
CORPUS = SHARED / "corpus"


def sha256_file(path: Path) -> str:
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


def libdeflate_size(content: bytes, level: int) -> int:
    """The size of libdeflate's raw DEFLATE stream of `content` at `level`."""
    lib = ctypes.CDLL(ctypes.util.find_library("deflate") or "libdeflate.so.0")
    pointer, size = ctypes.c_void_p, ctypes.c_size_t
    signatures = {  # name: (result, arguments)
        "libdeflate_alloc_compressor": (pointer, [ctypes.c_int]),
        "libdeflate_free_compressor": (None, [pointer]),
        "libdeflate_deflate_compress": (size, [pointer, ctypes.c_char_p, size, pointer, size]),
    }
    for name, (result, arguments) in signatures.items():
        getattr(lib, name).restype, getattr(lib, name).argtypes = result, arguments
    compressor = lib.libdeflate_alloc_compressor(level)
    out = ctypes.create_string_buffer(len(content) + 4096)
    try:
        return lib.libdeflate_deflate_compress(compressor, content, len(content), out, len(out))
    finally:
        lib.libdeflate_free_compressor(compressor)


def drop_from_cache(path: Path) -> None:
    """Writes the file out and drops its pages from the page cache, so the next reads come from the disk."""
    descriptor = os.open(path, os.O_RDONLY)
    try:
        os.fsync(descriptor)
        os.posix_fadvise(descriptor, 0, 0, os.POSIX_FADV_DONTNEED)
    finally:
        os.close(descriptor)


def listing(directory: Path) -> list[str]:
    """Every file and folder below directory, relative and sorted (temporary files included)."""
    return sorted(str(p.relative_to(directory)) for p in Path(directory).rglob("*"))


def dropped_from_the_page_cache(path: Path) -> Path:
    """The file's pages dropped, so that the next read of it comes from the disk (as after a
    reboot): a summary then reads only the parts it needs."""
    with open(path, "rb") as file:
        os.fdatasync(file.fileno())
        os.posix_fadvise(file.fileno(), 0, 0, os.POSIX_FADV_DONTNEED)
    return path


def current_umask() -> int:
    mask = os.umask(0)
    os.umask(mask)
    return mask


def mode_bits(path: Path) -> int:
    return Path(path).stat().st_mode & 0o7777


PRESENTATION_TYPE = "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"
OTHER_MAIN_TYPES = (
    "application/vnd.openxmlformats-officedocument.presentationml.template.main+xml",
    "application/vnd.ms-powerpoint.template.macroEnabled.main+xml",
    "application/vnd.openxmlformats-officedocument.presentationml.slideshow.main+xml",
)


def read_with_python_pptx(path: Path, scratch: Path):
    """The deck as python-pptx reads it, through a presentation-typed copy when needed; None when it cannot.

    python-pptx refuses templates and slide shows by their content type, and cannot read the Strict namespaces."""
    import pptx

    with zipfile.ZipFile(path) as archive:
        content_types = archive.read("[Content_Types].xml").decode()
        if "purl.oclc.org/ooxml" in archive.read("ppt/presentation.xml").decode(errors="replace"):
            return None  # Strict namespaces
        if any(t in content_types for t in OTHER_MAIN_TYPES):
            copy = scratch / (path.stem + ".pptx")
            with zipfile.ZipFile(copy, "w") as out:
                for info in archive.infolist():
                    data = archive.read(info)
                    if info.filename == "[Content_Types].xml":
                        for other in OTHER_MAIN_TYPES:
                            data = data.replace(other.encode(), PRESENTATION_TYPE.encode())
                    out.writestr(info, data)
            path = copy
    return pptx.Presentation(str(path))


PDF_PAGE = re.compile(rb"/Type\s*/Page(?![A-Za-z])")


def soffice() -> str | None:
    """LibreOffice's command (scripts/setup.sh installs libreoffice-impress), None when missing."""
    return shutil.which("soffice") or shutil.which("libreoffice")


def convert_with_libreoffice(files: list[Path], folder: Path, target: str) -> Path:
    """Converts the files to `target` (pdf, odp, ...) in one headless LibreOffice run with a private
    profile in folder; returns the folder the converted files are in."""
    program = soffice()
    if program is None:
        raise RuntimeError("LibreOffice (soffice) was not found; scripts/setup.sh installs it (libreoffice-impress)")
    converted = folder / target
    subprocess.run([program, f"-env:UserInstallation={(folder / 'profile').as_uri()}", "--headless", "--norestore",
                    "--convert-to", target, "--outdir", str(converted), *map(str, files)],
                   check=True, capture_output=True, timeout=900)
    return converted


def pdf_page_counts(files: list[Path], folder: Path) -> dict[str, int | None]:
    """Converts the files to PDF in one headless LibreOffice run with a private profile in folder,
    and counts each PDF's pages, by file stem: None where no PDF came out (LibreOffice could not
    load the file)."""
    pdfs = convert_with_libreoffice(files, folder, "pdf")
    counts = {}
    for file in map(Path, files):
        pdf = pdfs / f"{file.stem}.pdf"
        counts[file.stem] = len(PDF_PAGE.findall(pdf.read_bytes())) if pdf.exists() else None
    return counts


SLIDE_PART_NAME = re.compile(r"ppt/slides/slide[0-9]+\.xml")


def natural_key(name: str) -> list[tuple]:
    """Digit runs compare by value, other runs as bytes, and a text run sorts before a number."""
    return [(1, int(run) if len(run) < 20 or int(run) < 1 << 64 else 0) if run[0] in "0123456789"
            else (0, run.encode()) for run in re.findall(r"[0-9]+|[^0-9]+", name)]


def slide_list(path: Path) -> list[str]:
    """The package's slides in presentation order, read with zipfile and lxml: the slide id list of
    ppt/presentation.xml through its relationships when it names exactly the slide parts present, each
    once; otherwise every slide part in natural order of the names."""
    from lxml import etree

    with zipfile.ZipFile(path) as archive:
        names = archive.namelist()
        fallback = sorted((n for n in names if SLIDE_PART_NAME.fullmatch(n)), key=natural_key)
        if "ppt/presentation.xml" not in names:
            return fallback
        presentation = etree.fromstring(archive.read("ppt/presentation.xml"))
        targets = {}
        if "ppt/_rels/presentation.xml.rels" in names:
            for relationship in etree.fromstring(archive.read("ppt/_rels/presentation.xml.rels")):
                if (relationship.get("Type") or "").endswith("/slide"):
                    target = relationship.get("Target") or ""
                    resolved = target[1:] if target.startswith("/") else posixpath.normpath("ppt/" + target)
                    targets[relationship.get("Id")] = resolved
    ids = [value for element in presentation.iter("{*}sldId") for key, value in element.attrib.items()
           if key.endswith("}id")]
    listed = [targets[i] for i in ids if i in targets]
    consistent = len(listed) == len(fallback) == len(set(listed)) and set(listed) <= set(fallback)
    return listed if consistent else fallback


ODF_NAMESPACES = {
    "draw": "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0",
    "presentation": "urn:oasis:names:tc:opendocument:xmlns:presentation:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
}


def odp_slide_texts(files: list[Path], folder: Path) -> dict[str, list[list[str]] | None]:
    """Converts the files to OpenDocument presentations in one headless LibreOffice run with a private
    profile in folder, and reads each one's content: per slide (draw:page), the text of each of its
    paragraphs outside the speaker notes, by file stem. None where no file came out (LibreOffice could
    not load the input). A slide LibreOffice dropped, emptied or read as garbage shows here."""
    from lxml import etree

    converted = convert_with_libreoffice(files, folder, "odp")
    slides = {}
    for file in map(Path, files):
        odp = converted / f"{file.stem}.odp"
        if not odp.exists():
            slides[file.stem] = None
            continue
        with zipfile.ZipFile(odp) as archive:
            root = etree.fromstring(archive.read("content.xml"))
        pages = []
        for page in root.iterfind(".//draw:page", ODF_NAMESPACES):
            notes = set(page.iterfind("presentation:notes//*", ODF_NAMESPACES))
            pages.append(["".join(p.itertext()) for p in page.iter(f"{{{ODF_NAMESPACES['text']}}}p",
                                                                   f"{{{ODF_NAMESPACES['text']}}}h")
                          if p not in notes])
        slides[file.stem] = pages
    return slides


def apply_batch(source, output, edits) -> str:
    """apply_edit_batch_json on a batch built as Python objects, which the shipped schema checks too: a batch
    the module accepts must follow the schema (one the schema refuses must be refused by the module)."""
    try:
        validate_edits(edits)
        schema_fault = None
    except EditsSchemaError as fault:
        schema_fault = fault
    result = velmora_native.apply_edit_batch_json(str(source), str(output), json.dumps(edits))
    assert schema_fault is None, f"the module accepted a batch that the edit schema refuses: {schema_fault}"
    return result
