"""velmora - exact, fast inspection and editing of PowerPoint packages.

The functions here take file paths and Python values and return Python
objects (dicts and lists typed in ``velmora.results``). Their engine is the
extension module ``velmora._engine``; ``velmora_native`` is the plain catalogue
of functions beside it. The package also holds the ``velmora`` command line,
the package check and the JSON Schema of edit batches.

Names are imported on first use, so ``import velmora`` stays cheap for the
command line.
"""
from __future__ import annotations

import importlib

TYPE_CHECKING = False
if TYPE_CHECKING:
    from velmora.inspection import inspect as inspect
    from velmora.text import replace_text as replace_text
    # --- records ---
    from velmora.inspection import slide_tables as slide_tables
    from velmora.inspection import summarize as summarize
    # --- end of records ---
    # --- session: edits by shape id or name, pictures, edit sessions ---
    from velmora.session import Deck as Deck
    from velmora.session import SessionError as SessionError
    from velmora.session import apply_edits as apply_edits
    from velmora.session import delete_shape as delete_shape
    from velmora.session import edit as edit
    from velmora.session import replace_picture as replace_picture
    from velmora.session import set_shape_text as set_shape_text
    from velmora.session import shape_outline as shape_outline
    # --- workbook ---
    from velmora.workbook import Formula as Formula
    from velmora.workbook import InlineString as InlineString
    from velmora.workbook import update_workbook as update_workbook
    from velmora.workbook import update_workbook_bytes as update_workbook_bytes
    # --- slides ---
    from velmora.slides import duplicate_slide as duplicate_slide
    from velmora.slides import duplicate_slides as duplicate_slides
    # --- render: pictures of the slides, contact sheets ---
    from velmora.render import RenderError as RenderError
    from velmora.render import contact_sheet as contact_sheet
    from velmora.render import render as render
    from velmora.render import render_contact_sheet as render_contact_sheet
    from velmora.render import render_contact_sheets as render_contact_sheets
    from velmora.render import render_many as render_many
    # --- end of render ---
    # --- charts ---
    from velmora.charts import set_chart_data as set_chart_data
    # --- fill ---
    from velmora.filling import FillDataError as FillDataError
    from velmora.filling import fill as fill

# Public name -> the submodule that defines it.
_EXPORTS = {
    "inspect": "velmora.inspection",
    # text
    "replace_text": "velmora.text",
    # --- records ---
    "summarize": "velmora.inspection",
    "slide_tables": "velmora.inspection",
    # --- end of records ---
    # --- session ---
    "Deck": "velmora.session",
    "SessionError": "velmora.session",
    "apply_edits": "velmora.session",
    "delete_shape": "velmora.session",
    "edit": "velmora.session",
    "replace_picture": "velmora.session",
    "set_shape_text": "velmora.session",
    "shape_outline": "velmora.session",
    # --- workbook ---
    "Formula": "velmora.workbook",
    "InlineString": "velmora.workbook",
    "update_workbook": "velmora.workbook",
    "update_workbook_bytes": "velmora.workbook",
    # --- slides ---
    "duplicate_slide": "velmora.slides",
    "duplicate_slides": "velmora.slides",
    # --- render ---
    "RenderError": "velmora.render",
    "contact_sheet": "velmora.render",
    "render": "velmora.render",
    "render_contact_sheet": "velmora.render",
    "render_contact_sheets": "velmora.render",
    "render_many": "velmora.render",
    # --- end of render ---
    # --- charts ---
    "set_chart_data": "velmora.charts",
    # --- fill ---
    "FillDataError": "velmora.filling",
    "fill": "velmora.filling",
}

__all__ = sorted(_EXPORTS)


def __getattr__(name: str) -> object:
    module = _EXPORTS.get(name)
    if module is not None:
        value = getattr(importlib.import_module(module), name)
        globals()[name] = value
        return value
    # The version is looked up on first use: reading the distribution's metadata
    # costs more than the rest of the command line's start.
    if name != "__version__":
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
    from importlib import metadata

    try:
        version = metadata.version("velmora-py")
    except metadata.PackageNotFoundError:  # running from a source tree
        version = "0+unknown"
    globals()["__version__"] = version
    return version


def __dir__() -> list[str]:
    return sorted(set(globals()) | set(_EXPORTS) | {"__version__"})
