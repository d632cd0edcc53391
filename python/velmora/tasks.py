# tasks.py - one command line call on one file: what a thread of the pool or a Dask worker runs.
"""A `Task` names an operation, its input file, its output file (edits only) and the operation's
options; `run_task` runs it and returns the result as JSON text. Both are module-level and hold
only plain values, so a task pickles to a Dask worker, which imports `velmora_native` itself."""
from __future__ import annotations

import json
import os
import tempfile
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any, Callable, Dict, Optional

Options = Dict[str, Any]


@dataclass(frozen=True)
class Task:
    operation: str
    input: str
    output: Optional[str] = None
    options: Options = field(default_factory=dict)


def run_task(task: Task) -> str:
    """The JSON text of one call: the module's own result text, or a record built here for the
    operations that are not a single module call (workbook cells, the package check)."""
    import velmora_native

    return OPERATIONS[task.operation](velmora_native, task)


def _inspect(native, task: Task) -> str:
    return native.inspect_package_json(task.input)


def _summarize(native, task: Task) -> str:
    slide = task.options.get("slide")
    if slide is None:
        return native.summarize_presentation_json(task.input)
    return native.summarize_slide_at_index_json(task.input, slide)


def _replace_text(native, task: Task) -> str:
    search, replacement, slide = (task.options[k] for k in ("search", "replacement", "slide"))
    if slide is None:
        return native.replace_slide_text_json(task.input, task.output, search, replacement)
    return native.replace_slide_text_at_index_json(task.input, task.output, slide, search, replacement)


def _apply(native, task: Task) -> str:
    return native.apply_edit_batch_json(task.input, task.output, task.options["edits_json"])


def _add_slide(native, task: Task) -> str:
    layout = task.options.get("layout")
    if layout is None:
        return native.add_blank_slide_json(task.input, task.output)
    return native.add_blank_slide_with_layout_json(task.input, task.output, layout)


def _slide_parts(native, task: Task) -> list:
    """The part names the task names: its --part values, then its --slide indices looked up in
    this file's own slide list (decks differ, so every file resolves its indices itself)."""
    parts = list(task.options.get("parts") or ())
    for index in task.options.get("slides") or ():
        parts.append(json.loads(native.summarize_slide_at_index_json(task.input, index))["part"])
    return parts


def _duplicate_slide(native, task: Task) -> str:
    (part,) = _slide_parts(native, task)
    return native.duplicate_slide_json(task.input, task.output, part)


def _delete_slides(native, task: Task) -> str:
    return native.delete_slides_json(task.input, task.output, _slide_parts(native, task))


def write_atomically(path: str, content: bytes) -> None:
    """Writes content to a temporary file beside path and renames it into place: an
    interrupted or failed write leaves no partial file under path."""
    folder = os.path.dirname(path) or "."
    os.makedirs(folder, exist_ok=True)
    handle, temporary = tempfile.mkstemp(dir=folder, prefix=f".{os.path.basename(path)}.", suffix=".tmp")
    try:
        with os.fdopen(handle, "wb") as file:
            file.write(content)
        os.chmod(temporary, 0o666 & ~_UMASK)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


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


def _workbook_cells(native, task: Task) -> str:
    sheet, cells = task.options["sheet"], task.options["cells"]
    assert task.output is not None  # an edit: every task of it has an output
    workbook = native.update_workbook_cells(Path(task.input).read_bytes(), sheet, json.dumps(cells))
    write_atomically(task.output, workbook)
    record = {"path": task.output, "sheet_name": sheet, "cell_count": len(cells), "size": len(workbook)}
    return json.dumps(record, indent=2, ensure_ascii=False)


def _check(native, task: Task) -> str:
    from velmora.check import check_package

    return json.dumps(check_package(task.input, schemas=task.options.get("schemas")), indent=2, ensure_ascii=False)


OPERATIONS: Dict[str, Callable[[Any, Task], str]] = {
    "inspect": _inspect,
    "summarize": _summarize,
    "replace-text": _replace_text,
    "apply": _apply,
    "add-slide": _add_slide,
    "duplicate-slide": _duplicate_slide,
    "delete-slides": _delete_slides,
    "workbook-cells": _workbook_cells,
    "check": _check,
}
