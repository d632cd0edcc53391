"""Edit sessions: many edits made as Python calls, written once.

    with velmora.edit("in.pptx", "out.pptx") as deck:
        title = deck.slides[0].shape(name="Title 1")
        title.text = "Quarterly review"
        title.paragraphs[0].runs[0].bold = True
        deck.slides[2].shape(id=7).delete()
        deck.duplicate_slide(deck.slides[1])

Each call is checked when it is made, against the deck as the calls before
it left it, and raises at once. Text, formatting, geometry, table and
deletion edits are collected and applied in one engine pass; additions,
duplications, deletions of slides and picture replacements run as they are
made into a work folder beside the output. When the block ends, the result
is renamed onto the output: that rename is the only change anyone sees. If
the block raises, the work folder goes and nothing is written.

Shapes are addressed as the user sees them: by their id or their name, at
any depth (group members too), slides by index or part name.
"""
from __future__ import annotations

import json
import os
import shutil
import tempfile
from typing import Any, Dict, Iterator, List, Optional, Sequence, Union, cast

from velmora import _engine
from velmora.results import AddressedEditsSummary, PictureReplacementSummary, ShapeOutline, SlideOutline

PathLike = Union[str, "os.PathLike[str]"]

# EMU per point: run sizes are given in points and sent in EMU.
_EMU_PER_POINT = 12700


class SessionError(RuntimeError):
    """A call of an edit session that cannot be carried out. Like the engine's
    own failures it is a RuntimeError with `kind` ("invalid_input"), `path`
    and `part` (the slide part when known)."""

    kind = "invalid_input"

    def __init__(self, message: str, part: Optional[str] = None, path: Optional[str] = None) -> None:
        super().__init__(message)
        self.part = part
        self.path = path


def _duplicate_slide(input: str, output: str, source_part: str, position: Optional[int] = None) -> str:
    """Duplicates `source_part` at `position` (default: right after it); returns the new part.

    The one place the session duplicates a slide: velmora.duplicate_slide, which copies what
    the slide owns (SmartArt, tags, VML drawings, ...) and puts the copy in its section."""
    from velmora.slides import duplicate_slide

    return duplicate_slide(input, output, source_part, position=position)["slide_part"]


def _native(function: str, *args: Any) -> Dict[str, Any]:
    import velmora_native

    return cast(Dict[str, Any], json.loads(getattr(velmora_native, function)(*args)))


def _check_int(value: object, what: str, minimum: Optional[int] = 0) -> int:
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{what} must be an int, not {type(value).__name__}")
    if minimum is not None and value < minimum:
        raise SessionError(f"{what} must be at least {minimum}, not {value}")
    return value


def _check_str(value: object, what: str) -> str:
    if not isinstance(value, str):
        raise TypeError(f"{what} must be a str, not {type(value).__name__}")
    return value


class Deck:
    """A presentation being edited; made by `velmora.edit`."""

    def __init__(self, input: PathLike, output: PathLike) -> None:
        self._input = os.fspath(input)
        self._output = os.fspath(output)
        self._current = self._input
        self._work: Optional[str] = None
        self._steps = 0
        self._pending: List[Dict[str, Any]] = []
        self._reorder_pending = False
        self._closed = False
        self._order: List[str] = []
        self._outline: Dict[str, List[ShapeOutline]] = {}
        # What pending edits change in a shape's paragraphs, by (slide part,
        # shape address): "all" or the indices of paragraphs whose runs may
        # differ. They are known again after the next engine pass.
        self._stale: Dict[tuple[str, str], Any] = {}
        self._load()

    # --- slides -----------------------------------------------------------

    @property
    def slides(self) -> "SlideList":
        """The slides in presentation order, as the calls so far left them."""
        self._open()
        return SlideList(self)

    def slide(self, part: str) -> "Slide":
        """The slide stored in the part `part` ("ppt/slides/slide3.xml")."""
        self._open()
        if part not in self._outline:
            raise SessionError(f"slide part {part} was not found", part=part, path=self._input)
        return Slide(self, part)

    def add_slide(self, layout: Optional[int] = None) -> "Slide":
        """A new slide at the end, on the layout with index `layout` (default: the first)."""
        self._open()
        if layout is None:
            summary = self._step("add_blank_slide_json")
        else:
            summary = self._step("add_blank_slide_with_layout_json", _check_int(layout, "layout"))
        return Slide(self, summary["slide_part"])

    def duplicate_slide(self, slide: Union["Slide", int, str], index: Optional[int] = None) -> "Slide":
        """A copy of `slide`, right after it, or at position `index` when given."""
        self._open()
        source = self._slide_of(slide)
        position = self._order.index(source.part) + 1 if index is None else _check_int(index, "index")
        if position > len(self._order):
            raise SessionError(f"slide position {position} is past the end ({len(self._order)} slides)")
        self._flush()
        part = self._run(lambda out: _duplicate_slide(self._current, out, source.part, position))
        self._load()
        if self._order.index(part) != position:
            order = [p for p in self._order if p != part]
            order.insert(position, part)
            self._reorder(order)
        return Slide(self, part)

    def delete_slides(self, *slides: Union["Slide", int, str]) -> None:
        """Deletes the slides named (Slide objects, indices or part names)."""
        self._open()
        parts = [self._slide_of(s).part for s in slides]
        if len(set(parts)) != len(parts):
            raise SessionError("a slide is named twice for deletion")
        if not parts:
            return
        self._flush()
        self._run(lambda out: _native("delete_slides_json", self._current, out, parts, None))
        self._load()

    def reorder_slides(self, order: Sequence[Union["Slide", int, str]]) -> None:
        """Puts the slides in `order`: every slide once, named by Slide, index or part."""
        self._open()
        parts = [self._slide_of(s).part for s in order]
        if sorted(parts) != sorted(self._order) or len(set(parts)) != len(parts):
            raise SessionError(f"a slide order names every one of the {len(self._order)} slides once")
        self._reorder(parts)

    # --- session ----------------------------------------------------------

    def _open(self) -> None:
        if self._closed:
            raise SessionError("the edit session has ended")

    def _load(self) -> None:
        outline = _engine.outline_shapes(self._current)
        self._order = [slide["part"] for slide in outline]
        self._outline = {slide["part"]: slide["shapes"] for slide in outline}
        self._stale.clear()

    def _slide_of(self, slide: Union["Slide", int, str]) -> "Slide":
        if isinstance(slide, Slide):
            if slide._deck is not self:
                raise SessionError("the slide belongs to another edit session")
            slide._check()
            return slide
        if isinstance(slide, str):
            return self.slide(slide)
        index = _check_int(slide, "slide index")
        if index >= len(self._order):
            raise SessionError(f"slide index {index} was not found ({len(self._order)} slides)", path=self._input)
        return Slide(self, self._order[index])

    def _reorder(self, parts: List[str]) -> None:
        if self._reorder_pending:
            self._flush()
        indices = [self._order.index(p) for p in parts]
        self._queue({"type": "reorder_slides", "slide_indices": indices})
        self._order = list(parts)
        self._reorder_pending = True

    def _queue(self, edit: Dict[str, Any]) -> None:
        """Checks one edit's values with the engine's own reader, then keeps it."""
        _engine.check_edits([edit])
        self._pending.append(edit)

    def _next_path(self) -> str:
        if self._work is None:
            folder = os.path.dirname(os.path.abspath(self._output))
            os.makedirs(folder, exist_ok=True)
            self._work = tempfile.mkdtemp(prefix=".velmora-edit-", dir=folder)
        self._steps += 1
        return os.path.join(self._work, f"step{self._steps}.pptx")

    def _run(self, call: Any) -> Any:
        """Runs one engine call from the current file into the next one."""
        out = self._next_path()
        result = call(out)
        previous, self._current = self._current, out
        if previous != self._input:
            os.remove(previous)
        return result

    def _step(self, function: str, *args: Any) -> Dict[str, Any]:
        self._flush()
        summary: Dict[str, Any] = self._run(lambda out: _native(function, self._current, out, *args))
        self._load()
        return summary

    def _flush(self, reload: bool = True) -> Optional[AddressedEditsSummary]:
        if not self._pending:
            return None
        edits, self._pending = self._pending, []
        self._reorder_pending = False
        summary = self._run(lambda out: _engine.apply_edits(self._current, out, edits))
        if reload:
            self._load()
        return cast(AddressedEditsSummary, summary)

    def _finish(self) -> None:
        self._flush(reload=False)
        if self._current == self._input:
            # Nothing was edited: the output is a copy of the input.
            self._run(lambda out: _engine.apply_edits(self._current, out, []))
        # Synced before and after the rename when it replaces a file (an edit in place above all).
        from velmora.tasks import replace_file

        replace_file(self._current, self._output)
        self._current = self._output

    def _discard(self) -> None:
        if self._work is not None:
            shutil.rmtree(self._work, ignore_errors=True)
            self._work = None
        self._closed = True

    def __enter__(self) -> "Deck":
        return self

    def __exit__(self, kind: object, error: object, trace: object) -> None:
        try:
            if kind is None and not self._closed:
                self._finish()
        finally:
            self._discard()


class SlideList(Sequence["Slide"]):
    """The slides of a deck in presentation order."""

    def __init__(self, deck: Deck) -> None:
        self._deck = deck

    def __len__(self) -> int:
        return len(self._deck._order)

    def __getitem__(self, index: Any) -> Any:
        if isinstance(index, slice):
            return [Slide(self._deck, p) for p in self._deck._order[index]]
        if isinstance(index, bool) or not isinstance(index, int):
            raise TypeError(f"slide indices are int, not {type(index).__name__}")
        count = len(self._deck._order)
        if not -count <= index < count:
            raise IndexError(f"slide index {index} was not found ({count} slides)")
        return Slide(self._deck, self._deck._order[index])

    def __iter__(self) -> Iterator["Slide"]:
        return iter([Slide(self._deck, p) for p in self._deck._order])


class Slide:
    """One slide of an edit session, known by its part name."""

    def __init__(self, deck: Deck, part: str) -> None:
        self._deck = deck
        self.part = part

    def __repr__(self) -> str:
        return f"<Slide {self.part}>"

    def __eq__(self, other: object) -> bool:
        return isinstance(other, Slide) and other._deck is self._deck and other.part == self.part

    def __hash__(self) -> int:
        return hash(self.part)

    def _check(self) -> None:
        self._deck._open()
        if self.part not in self._deck._outline:
            raise SessionError(f"slide {self.part} was deleted in this session", part=self.part)

    @property
    def index(self) -> int:
        """The slide's position now."""
        self._check()
        return self._deck._order.index(self.part)

    @property
    def shapes(self) -> List["Shape"]:
        """Every shape of the slide in document order, group members after their group."""
        self._check()
        return [Shape(self, s) for s in self._deck._outline[self.part]]

    def shape(self, id: Optional[int] = None, name: Optional[str] = None) -> "Shape":
        """The shape with cNvPr `id`, or the one shape named `name`, at any depth."""
        self._check()
        if (id is None) == (name is None):
            raise TypeError("name a shape by exactly one of id= and name=")
        shapes = self._deck._outline[self.part]
        if id is not None:
            _check_int(id, "id")
            found = [s for s in shapes if s["id"] == id]
            what = f"id {id}"
        else:
            _check_str(name, "name")
            found = [s for s in shapes if s["name"] == name]
            what = f'name "{name}"'
        if not found:
            raise SessionError(f"no shape with {what} on slide {self.part}", part=self.part)
        if len(found) > 1:
            raise SessionError(f"{what} matches {len(found)} shapes on slide {self.part}: name one by id",
                               part=self.part)
        return Shape(self, found[0])

    def add_text_box(self, x: int, y: int, cx: int, cy: int, text: str = "") -> "Shape":
        """A new text box (EMU) holding `text`."""
        self._check()
        summary = self._deck._step("add_slide_text_box_with_text_json", self.index, x, y, cx, cy, text)
        return self.shape(id=summary["shape_id"])

    def add_shape(self, preset: str, x: int, y: int, cx: int, cy: int, text: Optional[str] = None) -> "Shape":
        """A new auto shape of preset geometry `preset` ("rect", "ellipse", ...), with optional text."""
        self._check()
        if text is None:
            summary = self._deck._step("add_slide_auto_shape_json", self.index, preset, x, y, cx, cy)
        else:
            summary = self._deck._step("add_slide_auto_shape_with_text_json", self.index, preset, x, y, cx, cy, text)
        return self.shape(id=summary["shape_id"])

    def delete(self) -> None:
        self._deck.delete_slides(self)

    def duplicate(self, index: Optional[int] = None) -> "Slide":
        return self._deck.duplicate_slide(self, index)


class Shape:
    """One shape of a slide, addressed by its id (or, without one, its name)."""

    def __init__(self, slide: Slide, outline: ShapeOutline) -> None:
        self.slide = slide
        self.id: Optional[int] = outline["id"]
        self.name: Optional[str] = outline["name"]
        self.kind: str = outline["kind"]
        self._address: Dict[str, Any] = {"id": self.id} if self.id is not None else {"name": self.name}
        self._key = (slide.part, repr(sorted(self._address.items())))

    def __repr__(self) -> str:
        return f"<Shape {self.kind} id={self.id} name={self.name!r} on {self.slide.part}>"

    @property
    def _deck(self) -> Deck:
        return self.slide._deck

    def _outline(self) -> ShapeOutline:
        """The shape as the deck holds it now; raises when it is gone."""
        self.slide._check()
        key = "id" if self.id is not None else "name"
        for shape in self._deck._outline[self.slide.part]:
            if shape[key] == self._address[key]:  # type: ignore[literal-required]
                return shape
        raise SessionError(f"the shape with {key} {self._address[key]!r} is no longer on slide {self.slide.part}",
                           part=self.slide.part)

    def _fresh(self, paragraph: Optional[int] = None) -> ShapeOutline:
        """The outline, its paragraph count (and the runs of `paragraph`) as
        pending edits leave them: where those edits change them, they are
        applied first."""
        outline = self._outline()
        stale = self._deck._stale.get(self._key)
        if stale == "all" or (stale is not None and paragraph in stale):
            self._deck._flush()
            outline = self._outline()
        return outline

    def _edit(self, edit_type: str, stale: Any = None, **members: Any) -> None:
        """Queues one edit of this shape; `stale` says what it changes in the
        paragraphs: "all", one paragraph's index, or nothing."""
        self._outline()
        edit = {"type": edit_type, "slide": self.slide.part, "shape": self._address, **members}
        self._deck._queue(edit)
        if stale is None:
            return
        known = self._deck._stale.get(self._key, set())
        if stale == "all" or known == "all":
            self._deck._stale[self._key] = "all"
        else:
            self._deck._stale[self._key] = known | {stale}

    def _text_shape(self, paragraph: Optional[int] = None) -> ShapeOutline:
        outline = self._fresh(paragraph)
        if outline["kind"] != "sp":
            raise SessionError(f"the shape with id {self.id} on slide {self.slide.part} is a {outline['kind']}, "
                               "which holds no text body", part=self.slide.part)
        return outline

    # --- text -------------------------------------------------------------

    @property
    def text(self) -> str:
        raise AttributeError("an edit session writes text; read it with velmora's summaries")

    @text.setter
    def text(self, value: str) -> None:
        self._text_shape()
        self._edit("set_shape_text", "all", replacement=_check_str(value, "text"))

    @property
    def paragraphs(self) -> List["Paragraph"]:
        runs = self._text_shape()["paragraph_runs"] or []
        return [Paragraph(self, i) for i in range(len(runs))]

    def append_paragraph(self, text: str) -> None:
        self._text_shape()
        self._edit("append_paragraph_text", "all", text=_check_str(text, "text"))

    def set_text_frame(self, *, word_wrap: Any = ..., vertical_anchor: Any = ..., auto_size: Any = ...,
                       margins: Optional[Dict[str, int]] = None) -> None:
        """Text frame properties; a property left out stays, None removes it."""
        self._text_shape()
        properties: Dict[str, Any] = {"margins": dict(margins or {})}
        for key, value in (("word_wrap", word_wrap), ("vertical_anchor", vertical_anchor), ("auto_size", auto_size)):
            if value is not ...:
                properties[f"set_{key}"] = True
                properties[key] = value
        self._edit("set_text_frame_properties", properties=properties)

    # --- geometry and deletion --------------------------------------------

    def set_geometry(self, x: int, y: int, cx: int, cy: int) -> None:
        """Position and size in EMU."""
        self._outline()
        self._edit("set_shape_geometry", x_emu=x, y_emu=y, cx_emu=cx, cy_emu=cy)

    def delete(self) -> None:
        """Removes the shape (a group with its members) and what refers to it."""
        outline = self._outline()
        self._edit("delete_shape")
        shapes = self._deck._outline[self.slide.part]
        gone = {outline["id"]} if outline["id"] is not None else set()
        kept = []
        for shape in shapes:
            if shape is outline or (shape["parent_id"] is not None and shape["parent_id"] in gone):
                if shape["id"] is not None:
                    gone.add(shape["id"])
                continue
            kept.append(shape)
        self._deck._outline[self.slide.part] = kept

    # --- pictures -----------------------------------------------------------

    def replace_picture(self, image: PathLike) -> PictureReplacementSummary:
        """Shows the image file `image` in this picture; its format is read from its bytes."""
        outline = self._outline()
        if not outline["has_image"]:
            raise SessionError(f"the shape with id {self.id} on slide {self.slide.part} shows no picture",
                               part=self.slide.part)
        deck = self._deck
        deck._flush()
        path = os.fspath(image)
        summary = deck._run(lambda out: _engine.replace_picture(deck._current, out, self.slide.part, self._address,
                                                                path))
        deck._load()
        return cast(PictureReplacementSummary, summary)

    # --- tables -----------------------------------------------------------

    def _table(self) -> ShapeOutline:
        outline = self._fresh()
        if outline["table_rows"] == 0:
            raise SessionError(f"the shape with id {self.id} on slide {self.slide.part} holds no table",
                               part=self.slide.part)
        return outline

    def cell(self, row: int, column: int) -> "Cell":
        table = self._table()
        _check_int(row, "row")
        _check_int(column, "column")
        if row >= table["table_rows"] or column >= table["table_columns"]:
            raise SessionError(f"cell ({row}, {column}) is outside the {table['table_rows']} x "
                               f"{table['table_columns']} table of shape id {self.id}", part=self.slide.part)
        return Cell(self, row, column)

    def insert_row(self, row: int) -> None:
        table = self._table()
        if _check_int(row, "row") > table["table_rows"]:
            raise SessionError(f"row {row} is past the table's {table['table_rows']} rows", part=self.slide.part)
        self._edit("insert_table_row", row_index=row)
        table["table_rows"] += 1

    def delete_row(self, row: int) -> None:
        table = self._table()
        if _check_int(row, "row") >= table["table_rows"]:
            raise SessionError(f"row {row} is not in the table's {table['table_rows']} rows", part=self.slide.part)
        self._edit("delete_table_row", row_index=row)
        table["table_rows"] -= 1

    def insert_column(self, column: int) -> None:
        table = self._table()
        if _check_int(column, "column") > table["table_columns"]:
            raise SessionError(f"column {column} is past the table's {table['table_columns']} columns",
                               part=self.slide.part)
        self._edit("insert_table_column", col_index=column)
        table["table_columns"] += 1

    def delete_column(self, column: int) -> None:
        table = self._table()
        if _check_int(column, "column") >= table["table_columns"]:
            raise SessionError(f"column {column} is not in the table's {table['table_columns']} columns",
                               part=self.slide.part)
        self._edit("delete_table_column", col_index=column)
        table["table_columns"] -= 1

    def merge_cells(self, first: tuple[int, int], last: tuple[int, int]) -> None:
        """Merges the cells from `first` to `last` (row, column), corners included."""
        self.cell(*first)
        self.cell(*last)
        self._edit("set_table_cell_merge", row_min=first[0], row_max=last[0], col_min=first[1],
                   col_max=last[1], kind="merge")


class Cell:
    """One table cell of a graphic frame."""

    def __init__(self, shape: Shape, row: int, column: int) -> None:
        self.shape, self.row, self.column = shape, row, column

    @property
    def text(self) -> str:
        raise AttributeError("an edit session writes text; read it with velmora's summaries")

    @text.setter
    def text(self, value: str) -> None:
        self.shape.cell(self.row, self.column)
        self.shape._edit("replace_table_cell_text", row_index=self.row, col_index=self.column,
                         replacement=_check_str(value, "text"))


class Paragraph:
    """One paragraph of a shape's text body."""

    def __init__(self, shape: Shape, index: int) -> None:
        self.shape, self.index = shape, index

    def _runs(self) -> int:
        runs = self.shape._text_shape(self.index)["paragraph_runs"] or []
        if self.index >= len(runs):
            raise SessionError(f"paragraph {self.index} of shape id {self.shape.id} was not found "
                               f"({len(runs)} paragraphs)", part=self.shape.slide.part)
        return runs[self.index]

    @property
    def runs(self) -> List["Run"]:
        return [Run(self, i) for i in range(self._runs())]

    @property
    def text(self) -> str:
        raise AttributeError("an edit session writes text; read it with velmora's summaries")

    @text.setter
    def text(self, value: str) -> None:
        self._runs()
        self.shape._edit("set_paragraph_text", self.index, paragraph_index=self.index,
                         replacement=_check_str(value, "text"))

    def append_run(self, text: str) -> None:
        self._runs()
        self.shape._edit("append_text_run", self.index, paragraph_index=self.index, text=_check_str(text, "text"))

    def insert_line_break(self, run_slot: int) -> None:
        """A line break before run `run_slot` (its run count: at the end)."""
        if _check_int(run_slot, "run_slot") > self._runs():
            raise SessionError(f"run slot {run_slot} is past the paragraph's runs", part=self.shape.slide.part)
        self.shape._edit("insert_paragraph_line_break", self.index, paragraph_index=self.index, run_slot=run_slot)

    def set_properties(self, *, alignment: Any = ..., level: Optional[int] = None) -> None:
        """Alignment ("l", "ctr", "r", "just", ...; None removes it) and outline level."""
        self._runs()
        self.shape._edit("set_paragraph_properties", paragraph_index=self.index,
                         set_alignment=alignment is not ..., alignment=None if alignment is ... else alignment,
                         set_level=level is not None, level=0 if level is None else level)

    def set_font(self, **values: Any) -> None:
        """The paragraph's default run properties: bold, italic, underline,
        size (points), name, color (hex RRGGBB); None removes one."""
        self._runs()
        self.shape._edit("set_paragraph_font_properties", paragraph_index=self.index, **_formatting(values))


def _formatting(values: Dict[str, Any]) -> Dict[str, Any]:
    """The set_*/value members of a formatting edit."""
    known = ("bold", "italic", "underline", "size", "name", "color")
    members: Dict[str, Any] = {f"set_{key}": False for key in known}
    for key in known:
        members[key] = None
    for key, value in values.items():
        if key not in known:
            raise TypeError(f"unknown formatting {key!r}; known: {', '.join(known)}")
        members[f"set_{key}"] = True
        if key == "size" and value is not None:
            if isinstance(value, bool) or not isinstance(value, (int, float)) or value <= 0:
                raise SessionError(f"a font size is a positive number of points, not {value!r}")
            value = int(round(value * _EMU_PER_POINT))
        members[key] = value
    return members


class Run:
    """One text run of a paragraph."""

    def __init__(self, paragraph: Paragraph, index: int) -> None:
        self.paragraph, self.index = paragraph, index

    def _edit(self, edit_type: str, stale: Any = None, **members: Any) -> None:
        runs = self.paragraph._runs()
        if self.index >= runs:
            raise SessionError(f"run {self.index} of paragraph {self.paragraph.index} was not found ({runs} runs)",
                               part=self.paragraph.shape.slide.part)
        self.paragraph.shape._edit(edit_type, stale, paragraph_index=self.paragraph.index, run_index=self.index,
                                   **members)

    @property
    def text(self) -> str:
        raise AttributeError("an edit session writes text; read it with velmora's summaries")

    @text.setter
    def text(self, value: str) -> None:
        self._edit("replace_text_run", self.paragraph.index, replacement=_check_str(value, "text"))

    def set_font(self, **values: Any) -> None:
        """bold, italic, underline, size (points), name, color (hex RRGGBB); None removes one."""
        self._edit("set_text_run_formatting", **_formatting(values))

    bold = property(None, lambda self, value: self.set_font(bold=value), doc="True, False or None (inherit)")
    italic = property(None, lambda self, value: self.set_font(italic=value), doc="True, False or None (inherit)")
    underline = property(None, lambda self, value: self.set_font(underline=value),
                         doc="True, False or None (inherit)")
    size = property(None, lambda self, value: self.set_font(size=value), doc="points, or None (inherit)")
    font = property(None, lambda self, value: self.set_font(name=value), doc="typeface, or None (inherit)")
    color = property(None, lambda self, value: self.set_font(color=value), doc="hex RRGGBB, or None")


def edit(input: PathLike, output: PathLike) -> Deck:
    """An edit session on `input`, written to `output` when the `with` block ends."""
    return Deck(input, output)


def apply_edits(input: PathLike, output: PathLike, edits: Sequence[Dict[str, Any]]) -> AddressedEditsSummary:
    """Applies edits that name slides by index or part and shapes by {"id": n} or {"name": s}."""
    return cast(AddressedEditsSummary, _engine.apply_edits(os.fspath(input), os.fspath(output), list(edits)))


def set_shape_text(input: PathLike, output: PathLike, slide: Union[int, str], shape: Dict[str, Any],
                   text: str) -> AddressedEditsSummary:
    """Sets the text of the shape `shape` ({"id": n} or {"name": s}) on `slide` (index or part)."""
    return apply_edits(input, output,
                       [{"type": "set_shape_text", "slide": slide, "shape": shape, "replacement": text}])


def delete_shape(input: PathLike, output: PathLike, slide: Union[int, str],
                 shape: Dict[str, Any]) -> AddressedEditsSummary:
    """Deletes the shape `shape` on `slide`, with what refers to it."""
    return apply_edits(input, output, [{"type": "delete_shape", "slide": slide, "shape": shape}])


def replace_picture(input: PathLike, output: PathLike, slide: Union[int, str], shape: Dict[str, Any],
                    image: PathLike) -> PictureReplacementSummary:
    """Shows the image file `image` in the picture `shape` on `slide`."""
    return cast(PictureReplacementSummary, _engine.replace_picture(os.fspath(input), os.fspath(output), slide, shape,
                                                            os.fspath(image)))


def shape_outline(path: PathLike) -> List[SlideOutline]:
    """Every slide's shapes as the API addresses them: id, name, kind, group, paragraphs, table size."""
    return cast(List[SlideOutline], _engine.outline_shapes(os.fspath(path)))
