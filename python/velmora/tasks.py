# tasks.py - one command line call on one file: what a thread of the pool or a Dask worker runs.
"""A `Task` names an operation, its input file, its output file (edits only) and the operation's
options; `run_task` runs it and returns the result as JSON text. Both are module-level and hold
only plain values, so a task pickles to a Dask worker, which imports `velmora_native` itself."""
from __future__ import annotations

import errno
import json
import os

import velmora_native as native

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Callable, Dict, Sequence

    Options = Dict[str, Any]


PATH_OPTIONS = ("template", "schemas")
"""The options that name files or folders; a caller sending tasks to other processes makes them absolute."""


class Task:
    """One file's call: plain values only, so it pickles to a Dask worker."""

    __slots__ = ("operation", "input", "output", "options")

    def __init__(self, operation: str, input: str, output: str | None = None,
                 options: Options | None = None) -> None:
        self.operation, self.input, self.output = operation, input, output
        self.options: Options = {} if options is None else options

    def __repr__(self) -> str:
        return f"Task({self.operation!r}, {self.input!r}, {self.output!r}, {self.options!r})"


RECORD_DEPTH = "record_depth"
"""The option of `inspect` and `summarize` that asks for the result as the command line's list holds
it: UTF-8 bytes indented that many levels deeper (see velmora._engine's *_text calls)."""


def run_task(task: Task) -> str | bytes:
    """The JSON text of one call: the module's own result text, or a record built here for the
    operations that are not a single module call (workbook cells, the package check). With the
    RECORD_DEPTH option, `inspect` and `summarize` return the same text as UTF-8 bytes, indented
    deeper."""
    if task.operation not in SLIDE_EDITS:
        return OPERATIONS[task.operation](task)
    try:
        return OPERATIONS[task.operation](task)
    except Exception as error:
        # A workbook or document fails these calls somewhere inside, in words about slides or
        # parts; only then is the package's kind looked up, so that the failure names it. A
        # failure to read or write a file (kind "io") is about the file, whatever it holds.
        if getattr(error, "kind", None) != "io":
            require_presentation(task.input, error)
        raise


def _output(task: Task) -> str:
    assert task.output is not None, "every task of an edit names its output"
    return task.output


def _pretty(record: object) -> str:
    """A record as the module writes its JSON: two-space indentation, text as it is."""
    return json.dumps(record, indent=2, ensure_ascii=False)


def _inspect(task: Task) -> str | bytes:
    depth = task.options.get(RECORD_DEPTH)
    if depth is not None:
        from velmora import _engine

        return _engine._inspect_text(task.input, depth)
    return native.inspect_package_json(task.input)


def _summarize(task: Task) -> str | bytes:
    """The module's own text, passed through: the call lets go of the interpreter, so the files of
    a pool's threads are summarized side by side."""
    slide, depth = task.options.get("slide"), task.options.get(RECORD_DEPTH)
    if depth is not None:
        from velmora import _engine

        if slide is not None:
            return _engine._slide_summary_text(task.input, slide, depth)
        data = _engine._summary_text(task.input, depth)
        # The count follows the path, the record's first member (at most 6 bytes a character when
        # escaped): only the head is searched.
        if data.find(b'"slide_count": 0,', 0, 64 + 6 * len(task.input)) >= 0:
            require_presentation(task.input)
        return data
    if slide is not None:
        return native.summarize_slide_at_index_json(task.input, slide)
    text = native.summarize_presentation_json(task.input)
    if '"slide_count": 0,' in text:  # no slides: perhaps no presentation at all
        require_presentation(task.input)
    return text


PRESENTATION_TYPES = {
    "application/vnd.openxmlformats-officedocument.presentationml." + kind
    for kind in ("presentation.main+xml", "slideshow.main+xml", "template.main+xml")
} | {
    "application/vnd.ms-powerpoint." + kind
    for kind in ("presentation.macroEnabled.main+xml", "slideshow.macroEnabled.main+xml",
                 "template.macroEnabled.main+xml", "addin.macroEnabled.main+xml")
}
_KINDS = {"spreadsheetml": "a workbook", "ms-excel": "a workbook", "wordprocessingml": "a word-processing document",
          "ms-word": "a word-processing document"}


class NotAPresentation(ValueError):
    """A package whose main document is not a presentation (a workbook, a document)."""


def require_presentation(path: str, cause: BaseException | None = None) -> None:
    """Raises NotAPresentation (from cause) when the package's main document, the part its
    officeDocument relationship leads to, has a content type other than a presentation's. A package
    that cannot be read that far is left to the call, which reports it in its own words."""
    found = main_document(path)
    if found is None:
        return
    part, content_type = found
    if content_type in PRESENTATION_TYPES:
        return
    kind = next((name for key, name in _KINDS.items() if key in content_type), "not a presentation")
    raise NotAPresentation(f"not a presentation: its main document /{part} is {kind} ({content_type})") from cause


def main_document(path: str) -> tuple[str, str] | None:
    """The main document's part name and content type, read from the package's relationships and
    content types; None when the package has neither or they do not say."""
    import posixpath
    import zipfile
    from xml.etree import ElementTree

    try:
        with zipfile.ZipFile(path) as package:
            names = {name.lower(): name for name in package.namelist()}
            relationships = ElementTree.fromstring(package.read(names["_rels/.rels"]))
            types = ElementTree.fromstring(package.read(names["[content_types].xml"]))
    except (OSError, KeyError, zipfile.BadZipFile, ElementTree.ParseError):
        return None
    targets = [item.get("Target", "") for item in relationships
               if item.get("Type", "").endswith("/officeDocument") and item.get("TargetMode") != "External"]
    if not targets:
        return None
    part = posixpath.normpath(targets[0].lstrip("/"))
    for item in types:
        if item.tag.endswith("Override") and item.get("PartName", "").lstrip("/").lower() == part.lower():
            return part, item.get("ContentType", "")
    extension = part.rpartition(".")[2].lower()
    for item in types:
        if item.tag.endswith("Default") and item.get("Extension", "").lower() == extension:
            return part, item.get("ContentType", "")
    return None


def _replace_text(task: Task) -> str:
    require_presentation(task.input)
    options = task.options
    if options["per_element"]:
        ((search, replacement),), slide = options["pairs"], options["slide"]
        if slide is None:
            return native.replace_slide_text_json(task.input, _output(task), search, replacement)
        return native.replace_slide_text_at_index_json(task.input, _output(task), slide, search, replacement)
    from velmora.text import replace_text

    result = replace_text(task.input, _output(task), [tuple(pair) for pair in options["pairs"]],
                          slides=options["slides"], notes=options["notes"])
    return json.dumps(result, indent=2, ensure_ascii=False)


def _apply(task: Task) -> str:
    return native.apply_edit_batch_json(task.input, _output(task), task.options["edits_json"])


def _add_slide(task: Task) -> str:
    layout = task.options.get("layout")
    if layout is None:
        return native.add_blank_slide_json(task.input, _output(task))
    return native.add_blank_slide_with_layout_json(task.input, _output(task), layout)


def _slide_parts(task: Task) -> list[str]:
    """The part names the task names: its --part values, then its --slide indices looked up in
    this file's own slide list (decks differ, so every file resolves its indices itself)."""
    parts: list[str] = list(task.options.get("parts") or ())
    for index in task.options.get("slides") or ():
        summary = json.loads(native.summarize_slide_at_index_json(task.input, index))
        parts.append(str(summary["part"]))
    return parts


def _duplicate_slide(task: Task) -> str:
    from velmora.slides import duplicate_slide

    return _pretty(duplicate_slide(task.input, _output(task), task.options["slide"],
                                   position=task.options["position"]))


def _delete_slides(task: Task) -> str:
    return native.delete_slides_json(task.input, _output(task), _slide_parts(task))


def write_atomically(path: str, content: bytes) -> None:
    """Writes content to a temporary file beside path and renames it into place: an
    interrupted or failed write leaves no partial file under path."""
    import tempfile

    folder = os.path.dirname(path) or "."
    os.makedirs(folder, exist_ok=True)
    handle, temporary = tempfile.mkstemp(dir=folder, prefix=f".{os.path.basename(path)}.", suffix=".tmp")
    try:
        with os.fdopen(handle, "wb") as file:
            file.write(content)
        os.chmod(temporary, 0o666 & ~_UMASK)
        replace_file(temporary, path)
    except BaseException:
        if os.path.lexists(temporary):
            os.unlink(temporary)
        raise


def replace_file(temporary: str, path: str) -> None:
    """Renames the finished file temporary onto path, as the engine commits its outputs: when path
    names an existing file, temporary's content is synced to the disk before the rename and the
    folder after it, so that a power loss leaves the old file or the new one, never an empty one.
    A new file is renamed without syncs: a crash can only leave it missing, and nothing that
    existed is lost. A sync failure (EIO) raises OSError; before the rename, path is untouched."""
    replacing = os.path.isfile(path)
    if replacing:
        handle = os.open(temporary, os.O_RDONLY | getattr(os, "O_CLOEXEC", 0))
        try:
            os.fsync(handle)
        finally:
            os.close(handle)
    os.replace(temporary, path)
    if replacing and hasattr(os, "O_DIRECTORY"):
        folder = os.open(os.path.dirname(os.path.abspath(path)), os.O_RDONLY | os.O_DIRECTORY)
        try:
            os.fsync(folder)
        except OSError as error:
            # A file system that cannot sync a folder (some network and FUSE mounts) says EINVAL.
            if error.errno not in (errno.EINVAL, errno.ENOTSUP):
                raise
        finally:
            os.close(folder)


def _read_umask() -> int:
    """The process umask. Linux tells it in /proc without changing it; elsewhere it is set and
    put back, which is why this runs once, at import, not in the pool's threads."""
    try:
        with open("/proc/self/status") as status:
            for line in status:
                if line.startswith("Umask:"):
                    return int(line.split()[1], 8)
    except OSError:
        pass
    mask = os.umask(0)
    os.umask(mask)
    return mask


_UMASK = _read_umask()


def _workbook_cells(task: Task) -> str:
    """velmora.update_workbook with the command's [REF, KIND, VALUE] triples, in their order."""
    from velmora.workbook import cell_from_kind, update_workbook

    sheet, cells = task.options["sheet"], task.options["cells"]
    output = _output(task)
    summary = update_workbook(task.input, output, sheet, [cell_from_kind(*cell) for cell in cells])
    record = {"path": output, "sheet_name": sheet, "cell_count": len(cells), "size": os.path.getsize(output),
              **{key: value for key, value in summary.items() if key not in ("path", "sheet_name")}}
    return json.dumps(record, indent=2, ensure_ascii=False)


def _check(task: Task) -> str:
    from velmora.check import check_package

    return json.dumps(check_package(task.input, schemas=task.options.get("schemas")), indent=2, ensure_ascii=False)


# --- render ---
def _render(task: Task) -> str:
    """The deck's slides as PNG pictures in the task's output folder (see render_tasks)."""
    (result,) = render_tasks([task])
    if isinstance(result, BaseException):
        raise result
    return result


def render_tasks(tasks: Sequence[Task]) -> list[str | Exception]:
    """Render tasks of one command (one set of options) with one LibreOffice run for all their decks:
    for each, the JSON text of {input, output: the folder, pages, contact_sheet} or its own error.
    With the contact_sheet option the folder also gets contact-sheet.png."""
    from velmora.render import contact_sheet, render_many

    options = tasks[0].options
    folders = [_output(task) for task in tasks]
    results = render_many([task.input for task in tasks], folders, dpi=options.get("dpi", 96),
                          first=options.get("first"), last=options.get("last"))
    texts: list[str | Exception] = []
    for task, folder, result in zip(tasks, folders, results):
        if isinstance(result, Exception):
            texts.append(result)
            continue
        try:
            sheet = None
            if options.get("contact_sheet"):
                sheet = str(contact_sheet(result, os.path.join(folder, "contact-sheet.png"),
                                          columns=options.get("columns", 4)))
        except (ValueError, OSError, RuntimeError) as error:
            texts.append(error)
            continue
        texts.append(_pretty({"input": task.input, "output": folder, "pages": len(result), "contact_sheet": sheet}))
    return texts
# --- end of render ---
# --- fill ---
def _fill(task: Task) -> str:
    """velmora.fill with the task's input as the data file and the template of the options."""
    from velmora.filling import fill

    output = _output(task)
    result: Dict[str, Any] = dict(fill(task.options["template"], task.input, output,
                                       keep_unknown=task.options.get("keep_unknown", False)))
    if task.options.get("render"):
        from velmora.render import render_contact_sheet

        result["contact_sheet"] = str(render_contact_sheet(output, os.path.splitext(output)[0] + ".png"))
    return json.dumps(result, indent=2, ensure_ascii=False)
# --- end of fill ---


SLIDE_EDITS = frozenset(("apply", "add-slide", "duplicate-slide", "delete-slides"))
"""Edits of slides that a workbook or another kind of package fails; their failures name the kind."""

OPERATIONS: Dict[str, Callable[[Task], str | bytes]] = {
    "inspect": _inspect,
    "summarize": _summarize,
    "replace-text": _replace_text,
    "apply": _apply,
    "add-slide": _add_slide,
    "duplicate-slide": _duplicate_slide,
    "delete-slides": _delete_slides,
    "workbook-cells": _workbook_cells,
    "check": _check,
    "render": _render,
    "fill": _fill,
}
