# cli.py - the velmora command line: one operation on many decks, on a thread pool or a Dask cluster.
from __future__ import annotations

import argparse
import json
import os
import signal
import sys
import time

# Only what every command needs is imported at start: the module, the thread pool, pathlib, the schema
# check of an edit batch and Dask are imported where they are used, which keeps a run's start short.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from pathlib import Path
    from typing import Any, Callable, Sequence, TextIO

    from velmora.tasks import Options, Task

    Done = Callable[[int, "Outcome"], None]

EXIT_FAILED = 1  # a call failed, or `check` found something
EXIT_USAGE = 2  # nothing was run: bad arguments, an unreadable or invalid EDITS.json, clashing outputs
EXIT_INTERRUPTED = 130  # Ctrl-C, as a shell reports SIGINT

EXIT_BROKEN_PIPE = 141  # stdout closed by its reader (`| head`): as a shell reports a tool that SIGPIPE ended

EPILOG = """\
output:
  One input file: its result, the JSON document the module returns, on stdout.
  Several files (or --list): a JSON list in the order of the inputs, one record per file:
    {"input": ..., "output": ... or null, "ok": true|false, "result": {...} or null,
     "error": "the error text" or null}
  "ok" is false for a failed file, and for a `check` that found something. A failed file does
  not stop the others. Each failure is printed on stderr as it happens, a summary naming the
  failed files ends the run, and the exit status is 1.
  Exit status: 0 all done (and `check` found nothing), 1 a call failed or `check` found
  something, 2 nothing was run (bad arguments, invalid EDITS.json, clashing outputs),
  130 interrupted, 141 stdout closed by its reader.

edits:
  Edits write OUTPUT_DIR/<input file name>; the inputs are never changed. An output that would
  be its own input (OUTPUT_DIR is the input's folder) is refused unless --overwrite is given;
  two inputs with the same file name are refused. Every output is written to a temporary file
  and renamed into place, so an output is either complete or absent. Ctrl-C stops starting new
  files and lets the running ones finish; the records of the finished files are printed and
  the exit status is 130.

parallel:
  Files run on -j threads (default: the number of CPUs). --scheduler ADDRESS sends the same
  calls to a Dask distributed cluster instead; its workers need velmora installed and must
  see the input and output paths (a shared file system). Paths are sent absolute, as this
  folder sees them.

examples (`velmora COMMAND --help` shows each command's own):
  velmora inspect deck.pptx
  velmora summarize decks/*.pptx > summaries.json
  velmora replace-text -s 2024 -r 2025 decks/*.pptx -o out/
  velmora apply edits.json decks/*.pptx -o out/ -j 4
  velmora check decks/*.pptx
"""

COMMAND_EPILOG = """\
`velmora --help` describes the output, the exit status, Ctrl-C and --scheduler.
"""

EXAMPLES = {
    "inspect": ["velmora inspect deck.pptx",
                "velmora inspect decks/*.pptx > parts.json"],
    "summarize": ["velmora summarize deck.pptx",
                  "velmora summarize --slide 0 deck.pptx",
                  "velmora summarize decks/*.pptx -j 4 > summaries.json"],
    "replace-text": ["velmora replace-text --search 2024 --replacement 2025 decks/*.pptx -o out/",
                     'velmora replace-text -s "{{name}}" -r Ada -s 2025 -r 2026 --notes deck.pptx -o out/',
                     "velmora replace-text -s Draft -r Final --slide 0 --slide ppt/slides/slide3.xml deck.pptx -o out/",
                     "velmora replace-text -s old -r new decks/*.pptx -o out/ --scheduler tcp://10.0.0.5:8786"],
    "apply": ["velmora apply edits.json deck.pptx -o out/",
              "velmora apply edits.json decks/*.pptx -o out/ -j 4",
              "# edits.json, a batch of one edit:",
              """#   [{"type": "set_shape_text", "slide_index": 0, "shape_index": 0, "replacement": "Q3"}]"""],
    "add-slide": ["velmora add-slide deck.pptx -o out/",
                  "velmora add-slide --layout 1 decks/*.pptx -o out/"],
    "duplicate-slide": ["velmora duplicate-slide --slide 2 deck.pptx -o out/",
                        "velmora duplicate-slide --part ppt/slides/slide3.xml --position 0 deck.pptx -o out/"],
    "delete-slides": ["velmora delete-slides --slide 0 --slide 3 decks/*.pptx -o out/",
                      "velmora delete-slides --part ppt/slides/slide2.xml deck.pptx -o out/"],
    "workbook-cells": ["velmora workbook-cells --sheet Sheet1 --cell B2 n 42 --cell C2 s total --cell D2 f =B2*2 "
                       "book.xlsx -o out/",
                       "velmora workbook-cells --sheet Data --cells cells.json books/*.xlsx -o out/"],
    "check": ["velmora check deck.pptx",
              "velmora check --schemas schemas/ decks/*.pptx"],
    "render": ["velmora render deck.pptx -o pictures/ --dpi 144 --contact-sheet",
               "velmora render decks/*.pptx -o pictures/ --first 0 --last 2"],
    "fill": ["velmora fill template.pptx data/*.json -o reports/ -j 2",
             "velmora fill template.pptx data/q3.json -o reports/ --render"],
}


def command_epilog(name: str) -> str:
    return "examples:\n" + "".join(f"  {line}\n" for line in EXAMPLES[name]) + "\n" + COMMAND_EPILOG


def edit_kinds_epilog() -> str:
    """The edit kinds of the batch schema shipped with the package, and where that schema lies."""
    from importlib import resources

    schema_file = resources.files("velmora").joinpath("edits.schema.json")
    schema = json.loads(schema_file.read_text(encoding="utf-8"))
    kinds = schema["$defs"]["edit"]["properties"]["type"]["enum"]
    import textwrap

    listed = textwrap.fill(", ".join(kinds), width=78, initial_indent="  ", subsequent_indent="  ")
    return (f"edit kinds (the \"type\" of each edit; {len(kinds)}):\n{listed}\n\n"
            f"EDITS.json is a JSON list of edits checked against the JSON Schema\n  {schema_file}\n"
            "which gives each kind's members.\n\n")


class UsageError(Exception):
    """A fault found before any file is run; its text is printed and the exit status is 2."""


class Outcome:
    """One file's result: the result's JSON text, or the error text with what the error was about
    (the `path` and `part` attributes the module puts on its RuntimeError, None when unknown).
    `nested` holds a result already written for the list of records (UTF-8, indented as a record's
    member), in place of `text`."""

    __slots__ = ("text", "error", "path", "part", "nested")

    def __init__(self, text: str | None = None, error: str | None = None, path: str | None = None,
                 part: str | None = None, nested: bytes | None = None) -> None:
        self.text, self.error, self.path, self.part, self.nested = text, error, path, part, nested

    def error_line(self, file: str) -> str:
        """"FILE: message" for the input FILE, then the part and any other file the error was about:
        "(part P)", "(file F)" or "(part P of F)"."""
        other = self.path if self.path is not None and self.path != file else None
        if self.part is not None and other is not None:
            return f"{file}: {self.error} (part {self.part} of {other})"
        if self.part is not None:
            return f"{file}: {self.error} (part {self.part})"
        if other is not None:
            return f"{file}: {self.error} (file {other})"
        return f"{file}: {self.error}"


# --- the command line ---------------------------------------------------------------------------

class _LeftOut:
    """Stands for the parser of a command that build_parser leaves out: what is added to it is dropped."""

    def add_argument(self, *args: Any, **kwargs: Any) -> None:
        return None

    def add_argument_group(self, *args: Any, **kwargs: Any) -> _LeftOut:
        return self


def build_parser(only: str | None = None) -> argparse.ArgumentParser:
    """The command line's parser. With `only`, the name of the command the command line starts with,
    that command's parser is the only one built: it parses and reports exactly as in the whole
    parser, and a run's start is spared the others' (a parser costs milliseconds to build)."""
    common = argparse.ArgumentParser(add_help=False)
    common.add_argument("-j", "--jobs", type=_positive, default=os.cpu_count() or 1,
                        help="files run at once on threads (default: the number of CPUs)")
    common.add_argument("--scheduler", metavar="ADDRESS",
                        help="run the calls on the Dask distributed cluster at ADDRESS (tcp://host:port)")
    common.add_argument("--no-progress", action="store_true", help="no progress bar on stderr")
    common.add_argument("--list", action="store_true", help="print the list of records even for one file")
    edit = argparse.ArgumentParser(add_help=False)
    edit.add_argument("-o", "--output-dir", required=True, type=_path, metavar="DIR",
                      help="folder of the outputs, each named after its input (created when missing)")
    edit.add_argument("--overwrite", action="store_true",
                      help="allow an output to replace its own input (DIR is the input's folder)")

    parser = argparse.ArgumentParser(
        prog="velmora", description="Inspect and edit PowerPoint packages, many at once.",
        epilog=EPILOG, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--version", action=_Version, help="print the version of velmora and exit")
    # prog given, argparse needs no help formatter (nor the modules it imports) unless help is asked for.
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND", prog=parser.prog)

    def command(name: str, help_text: str, *parents: argparse.ArgumentParser,
                edits: bool = False) -> argparse.ArgumentParser:
        if only is not None and name != only:
            return _LeftOut()  # type: ignore[return-value]
        parser = commands.add_parser(name, help=help_text, description=help_text, parents=[common, *parents],
                                     epilog=command_epilog(name),
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
        parser.set_defaults(command_parser=parser)
        if edits:  # before the files: `velmora apply EDITS.json FILE...`
            parser.add_argument("edits", metavar="EDITS.json", type=_path,
                                help="the edit batch, checked against its JSON Schema first")
        parser.add_argument("files", nargs="+", metavar="FILE", help="input files")
        return parser

    command("inspect", "every part of each package: uncompressed size, SHA-256 and kind")
    command("summarize", "the texts, shapes, tables, notes and relationships of the slides").add_argument(
        "--slide", type=_index, metavar="N", help="only slide N (zero-based)")
    replace = command("replace-text", "replace texts in the slides as they read: a match may span the runs of a "
                      "paragraph (never a paragraph end, a line break or a field) and takes the formatting of the "
                      "run where it starts", edit)
    replace.add_argument("-s", "--search", action="append", required=True, metavar="TEXT",
                         help="a text to find, as the slide reads (letter case counts); repeatable: the n-th "
                              "-s pairs with the n-th -r, all pairs are replaced in one pass and where two "
                              "match at one place the longer search text wins")
    replace.add_argument("-r", "--replacement", action="append", required=True, metavar="TEXT",
                         help="the text put in place of the -s of the same rank (may be empty: -r \"\"); "
                              "repeatable")
    replace.add_argument("--slide", type=_slide_ref, action="append", metavar="N|PART",
                         help="only on slide N (zero-based) or the slide part PART; repeatable")
    replace.add_argument("--notes", action="store_true", help="also in the notes of the slides searched")
    replace.add_argument("--per-element", action="store_true",
                         help="replace within each text element only, as velmora_native does (a text split over "
                              "two runs is not found): one -s/-r pair, at most one --slide N, no --notes")
    apply = command("apply", "apply a batch of edits (a JSON list of edit operations) to each deck", edit,
                    edits=True)
    if not isinstance(apply, _LeftOut):
        # The kinds are read from the schema file only when the help is printed, not at every start.
        plain_help = apply.format_help

        def apply_help() -> str:
            apply.epilog = edit_kinds_epilog() + command_epilog("apply")
            return plain_help()

        apply.format_help = apply_help  # type: ignore[method-assign]
    command("add-slide", "append a slide with its layout's placeholders (empty)", edit).add_argument(
        "--layout", type=_index, metavar="N",
        help="slide layout N (zero-based, the layout parts in name order); default: the first slide's layout")
    duplicate = command("duplicate-slide", "insert a copy of one slide, with the parts it owns, right after it",
                        edit)
    _slide_choice(duplicate, many=False)
    duplicate.add_argument("--position", type=_index, metavar="N",
                           help="put the copy at position N of the new slide order (zero-based; the slide "
                                "count puts it last); default: right after its source")
    _slide_choice(command("delete-slides", "delete slides and the parts only they use", edit), many=True)
    cells = command("workbook-cells", "write cell values into a sheet of XLSX workbooks", edit)
    cells.add_argument("--sheet", required=True, help="the sheet's name as the workbook shows it")
    cells.add_argument("--cell", nargs=3, action="append", default=[], metavar=("REF", "KIND", "VALUE"),
                       help='one cell: KIND "n" number, "s" string (shared), "i" inline string, "b" boolean '
                       '(1, 0, true or false), "f" formula ("=SUM(B2:B3)"), "e" clear (VALUE ignored); '
                       'repeatable')
    cells.add_argument("--cells", type=_path, metavar="CELLS.json",
                       help='a JSON list of [REF, KIND, VALUE] triples, written before the --cell values')
    command("check", "what PowerPoint would complain about: broken relationships, parts, ids").add_argument(
        "--schemas", metavar="DIR", help="also validate the slides against the XML schemas in DIR")
    add_render_command(command)
    # --- fill ---
    fill_help = ("fill a template deck from each data file (JSON, see velmora/fill.schema.json): tokens {{name}}, "
                 "tables, pictures; writes OUTPUT_DIR/<data file stem>.pptx")
    if only is not None and only != "fill":
        return parser
    fill = commands.add_parser("fill", help=fill_help, description=fill_help, parents=[common],
                               epilog=command_epilog("fill"), formatter_class=argparse.RawDescriptionHelpFormatter)
    fill.set_defaults(command_parser=fill)
    fill.add_argument("template", metavar="TEMPLATE", type=_path, help="the template deck")
    fill.add_argument("files", nargs="+", metavar="DATA.json", help="data files, one output deck each")
    fill.add_argument("-o", "--output-dir", required=True, type=_path, metavar="DIR",
                      help="folder of the outputs, each named after its data file (created when missing)")
    fill.add_argument("--keep-unknown", action="store_true",
                      help="leave tokens no value names as they stand (else the file fails, listing them)")
    fill.add_argument("--render", action="store_true",
                      help="also draw each output's slides as one contact sheet, OUT_DIR/<data file stem>.png "
                           "(needs LibreOffice and the render extra)")
    # --- end of fill ---
    return parser


def _slide_choice(parser: argparse.ArgumentParser, many: bool) -> None:
    group = parser.add_argument_group("slides" if many else "slide", "by position, by part name or both"
                                      if many else "exactly one of")
    action = "append" if many else "store"
    group.add_argument("--slide", dest="slides", type=_index, action=action, metavar="N",
                       help="zero-based slide position" + ("; repeatable" if many else ""))
    group.add_argument("--part", dest="parts", action=action, metavar="NAME",
                       help="slide part name, such as ppt/slides/slide2.xml" + ("; repeatable" if many else ""))


def _path(text: str) -> Path:
    from pathlib import Path  # only the edits take paths as options

    return Path(text)


def _whole_number(text: str) -> int:
    try:
        return int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a whole number") from None


def _index(text: str) -> int:
    value = _whole_number(text)
    if value < 0:
        raise argparse.ArgumentTypeError(f"{text} is negative; positions count from 0")
    return value


def _slide_ref(text: str) -> int | str:
    """A slide by zero-based position (digits) or by part name."""
    return _index(text) if text.lstrip("-").isdigit() else text


def _positive(text: str) -> int:
    value = _whole_number(text)
    if value < 1:
        raise argparse.ArgumentTypeError(f"{text} is not a positive number")
    return value


class _Version(argparse.Action):
    """--version: the installed distribution's version, looked up only when asked for."""

    def __init__(self, option_strings: Sequence[str], dest: str = argparse.SUPPRESS,
                 default: str = argparse.SUPPRESS, help: str | None = None) -> None:
        super().__init__(option_strings, dest=dest, default=default, nargs=0, help=help)

    def __call__(self, parser: argparse.ArgumentParser, namespace: argparse.Namespace, values: object,
                 option_string: str | None = None) -> None:
        print(f"velmora {_version()}")
        parser.exit()


def _version() -> str:
    from importlib import metadata

    try:
        return metadata.version("velmora-py")
    except metadata.PackageNotFoundError:  # run from a source tree
        import velmora

        return str(velmora.__version__)


# --- from arguments to tasks --------------------------------------------------------------------

def operation_options(args: argparse.Namespace) -> Options:
    """The per-file options of the command, the same for every file."""
    command = args.command
    if command == "summarize":
        return {"slide": args.slide}
    if command == "replace-text":
        return replace_options(args)
    if command == "apply":
        return {"edits_json": read_edits(args.edits)}
    if command == "add-slide":
        return {"layout": args.layout}
    if command in ("duplicate-slide", "delete-slides"):
        return slide_options(args)
    if command == "workbook-cells":
        return {"sheet": args.sheet, "cells": read_cells(args)}
    if command == "check":
        return {"schemas": args.schemas}
    if command == "render":
        return render_options(args)
    if command == "fill":  # --- fill ---
        return {"template": str(args.template), "keep_unknown": args.keep_unknown, "render": args.render}
    return {}


def replace_options(args: argparse.Namespace) -> Options:
    """The pairs of replace-text (-s and -r in their order), its slides and notes, or the one call of
    velmora_native's per-element replacement."""
    if len(args.search) != len(args.replacement):
        raise UsageError(f"{len(args.search)} --search and {len(args.replacement)} --replacement given; each "
                         "search text needs its replacement")
    pairs = [[search, replacement] for search, replacement in zip(args.search, args.replacement)]
    slides = args.slide
    if args.per_element:
        if len(pairs) > 1 or args.notes or (slides and (len(slides) > 1 or not isinstance(slides[0], int))):
            raise UsageError("--per-element takes one -s/-r pair, at most one --slide N and no --notes")
        return {"per_element": True, "pairs": pairs, "slide": slides[0] if slides else None}
    return {"per_element": False, "pairs": pairs, "slides": slides, "notes": args.notes}


def read_edits(path: Path) -> str:
    """The text of EDITS.json once it parses and its batch passes the schema of edit batches."""
    try:
        text = path.read_text(encoding="utf-8")
        edits = json.loads(text)
    except (OSError, UnicodeDecodeError) as error:
        raise UsageError(f"{path}: cannot read the edits: {error}") from error
    except json.JSONDecodeError as error:
        raise UsageError(f"{path}: not JSON: {error}") from error
    from velmora.edits_schema import EditsSchemaError, validate_edits

    try:
        validate_edits(edits)
    except EditsSchemaError as error:
        raise UsageError(f"{path}: not a valid edit batch: {error}") from error
    return text


def read_cells(args: argparse.Namespace) -> list[list[str]]:
    cells: list[list[str]] = []
    if args.cells is not None:
        try:
            cells = json.loads(args.cells.read_text(encoding="utf-8"))
        except (OSError, UnicodeDecodeError, json.JSONDecodeError) as error:
            raise UsageError(f"{args.cells}: cannot read the cells: {error}") from error
        if not (isinstance(cells, list) and all(_is_cell(cell) for cell in cells)):
            raise UsageError(f"{args.cells}: expected a JSON list of [REF, KIND, VALUE] string triples")
    cells += [list(cell) for cell in args.cell]
    if not cells:
        raise UsageError("no cells given: use --cell REF KIND VALUE or --cells CELLS.json")
    return cells


def _is_cell(cell: object) -> bool:
    return isinstance(cell, list) and len(cell) == 3 and all(isinstance(item, str) for item in cell)


def slide_options(args: argparse.Namespace) -> Options:
    slides, parts = args.slides, args.parts
    if args.command == "duplicate-slide":
        if (slides is None) == (parts is None):
            raise UsageError("duplicate-slide takes exactly one of --slide N and --part NAME")
        return {"slide": slides if parts is None else parts, "position": args.position}
    if not slides and not parts:
        raise UsageError("delete-slides needs at least one --slide N or --part NAME")
    return {"slides": slides or [], "parts": parts or []}


def output_paths(args: argparse.Namespace) -> list[str | None]:
    """OUTPUT_DIR/<input name> for each input of an edit; None for the read-only commands."""
    if args.command == "render":
        return render_outputs(args)
    folder: Path | None = getattr(args, "output_dir", None)
    if folder is None:
        return [None] * len(args.files)
    from pathlib import Path

    if args.command == "fill":  # --- fill: OUTPUT_DIR/<data file stem>.pptx ---
        outputs = [folder / f"{Path(name).stem}.pptx" for name in args.files]
    else:
        outputs = [folder / Path(name).name for name in args.files]
    def not_the_input(name: str, output: Path) -> None:
        if not getattr(args, "overwrite", False) and _same_file(name, output):
            raise UsageError(f"{output} is the input itself; choose another --output-dir or pass --overwrite")

    _check_outputs(args.files, outputs, "written to", not_the_input)
    return [str(output) for output in outputs]


def _check_outputs(files: Sequence[str], outputs: Sequence[Path], verb: str,
                   also: Callable[[str, Path], None] | None = None) -> None:
    """A UsageError when two inputs would get the same output (as absolute paths); `also` checks each
    input and its output after that, in input order."""
    seen: dict[str, str] = {}
    for name, output in zip(files, outputs):
        key = os.path.abspath(output)
        if key in seen:
            raise UsageError(f"{seen[key]} and {name} would both be {verb} {output}")
        seen[key] = name
        if also is not None:
            also(name, output)


def _same_file(first: str, second: Path) -> bool:
    try:
        return os.path.samefile(first, second)
    except OSError:  # one of them does not exist
        return os.path.abspath(first) == os.path.abspath(second)


# --- render: pictures of the slides -------------------------------------------------------------

def add_render_command(command: Callable[..., argparse.ArgumentParser]) -> None:
    render = command("render", "draw each slide as a PNG picture (slide-001.png...) through headless LibreOffice; "
                     "needs LibreOffice and the render extra (pip install 'velmora-py[render]')")
    render.add_argument("-o", "--output-dir", required=True, type=_path, metavar="DIR",
                        help="folder of the pictures (created when missing); with several decks, one folder per "
                             "deck in DIR, named after the deck")
    render.add_argument("--dpi", type=_positive, default=96, help="pixels per inch of slide (default: 96)")
    render.add_argument("--first", type=_index, metavar="N", help="first slide drawn (zero-based; default: 0)")
    render.add_argument("--last", type=_index, metavar="N", help="last slide drawn (zero-based; default: the last)")
    render.add_argument("--contact-sheet", action="store_true",
                        help="also lay the pictures out in a grid with their numbers, as contact-sheet.png in "
                             "the deck's folder")
    render.add_argument("--columns", type=_positive, default=4, help="columns of the contact sheet (default: 4)")


def render_options(args: argparse.Namespace) -> Options:
    if args.first is not None and args.last is not None and args.first > args.last:
        raise UsageError(f"--first {args.first} is after --last {args.last}")
    return {"dpi": args.dpi, "first": args.first, "last": args.last, "contact_sheet": args.contact_sheet,
            "columns": args.columns}


def render_outputs(args: argparse.Namespace) -> list[str | None]:
    """DIR itself for one deck; DIR/<deck name without its suffix> for each of several."""
    folder: Path = args.output_dir
    if len(args.files) == 1:
        return [str(folder)]
    from pathlib import Path

    outputs = [folder / Path(name).stem for name in args.files]
    _check_outputs(args.files, outputs, "drawn into")
    return [str(output) for output in outputs]


RENDER_BATCH = 16
"""Decks converted by one LibreOffice run of `velmora render` at most. LibreOffice's start costs as
much as converting a dozen small decks, and two runs side by side on two cores took longer than one
run of all their decks (bench/bench_render.py), so the decks are cut into as few batches as this
allows and the pool runs `-j` batches at once."""


def render_batches(count: int, jobs: int) -> list[range]:
    """Consecutive runs of task indices, as few as allowed, none longer than RENDER_BATCH, of
    nearly equal sizes."""
    del jobs  # the pool's size sets how many batches run at once, not how many there are
    batches = max(1, -(-count // RENDER_BATCH))
    size = -(-count // batches)
    return [range(start, min(start + size, count)) for start in range(0, count, size)]


def run_render_local(tasks: Sequence[Task], jobs: int, done: Done, stop: Callable[[], bool]) -> None:
    """`velmora render` on the thread pool, a batch of decks per LibreOffice run; each deck still
    reports on its own, and a deck that fails leaves the others of its batch alone."""
    from velmora.tasks import render_tasks

    def run_batch(number: int) -> list[Outcome]:
        indices = batches[number]
        try:
            results = render_tasks([tasks[index] for index in indices])
        except Exception as error:  # noqa: BLE001 - a batch that fails as a whole fails each of its decks
            return [_render_outcome(error)] * len(indices)
        return [_render_outcome(result) for result in results]

    def report_batch(number: int, outcomes: list[Outcome]) -> None:
        for index, outcome in zip(batches[number], outcomes):
            done(index, outcome)

    batches = render_batches(len(tasks), jobs)
    run_pool(len(batches), 1 if len(batches) == 1 else jobs, run_batch, report_batch, stop)


def _render_outcome(result: str | Exception) -> Outcome:
    """The outcome of one deck's JSON text, or of its error as outcome_of reports errors."""
    if isinstance(result, str):
        return Outcome(text=result)

    def fail() -> str:
        raise result

    return outcome_of(fail)


# --- running ------------------------------------------------------------------------------------

def outcome_of(call: Callable[[], str | bytes]) -> Outcome:
    try:
        result = call()
        return Outcome(nested=result) if isinstance(result, bytes) else Outcome(text=result)
    except (RuntimeError, OSError, ValueError) as error:
        return Outcome(error=str(error), path=_text_attribute(error, "path"), part=_text_attribute(error, "part"))
    except Exception as error:  # noqa: BLE001 - any fault of one file is that file's error
        return Outcome(error=f"{type(error).__name__}: {error}")


def _text_attribute(error: BaseException, name: str) -> str | None:
    value = getattr(error, name, None)
    return value if isinstance(value, str) else None


def run_outcome(task: Task) -> Outcome:
    from velmora.tasks import run_task

    return outcome_of(lambda: run_task(task))


def run_local(tasks: Sequence[Task], jobs: int, done: Done, stop: Callable[[], bool]) -> None:
    """Runs the tasks on a pool of threads; the module lets go of the interpreter while it works."""
    run_pool(len(tasks), 1 if len(tasks) == 1 else jobs, lambda index: run_outcome(tasks[index]), done, stop)


def run_pool(count: int, jobs: int, work: Callable[[int], Any], report: Callable[[int, Any], None],
             stop: Callable[[], bool]) -> None:
    """work(0) ... work(count - 1) on `jobs` threads, each result given to report(index, result) in this
    thread as it comes. Once stop() is true nothing new starts and the calls running finish and report,
    so every call that ran is reported. One job runs in this thread: a pool would only add a thread hop
    per call."""
    if jobs == 1:
        for index in range(count):
            if stop():
                return
            report(index, work(index))
        return
    import threading
    from queue import SimpleQueue

    # Each thread takes the next index itself and hands its result over a queue: no future, waiter or
    # work queue per call, so this thread's share of a run of small calls stays small. Nothing waits
    # to start once stop() is true.
    results: SimpleQueue[tuple[int, Any, BaseException | None] | None] = SimpleQueue()
    taking = threading.Lock()
    following = 0
    abandoned = False

    def take() -> int | None:
        nonlocal following
        with taking:
            if abandoned or following >= count or stop():
                return None
            following += 1
            return following - 1

    def thread() -> None:
        try:
            while (index := take()) is not None:
                try:
                    result = work(index)
                except BaseException as error:  # raised again in the caller's thread, as a call there would
                    results.put((index, None, error))
                    return
                results.put((index, result, None))
        finally:
            results.put(None)  # after its last result: this thread has reported all it ran

    # Not daemons: should this thread stop waiting (a second Ctrl-C), the interpreter still lets the calls
    # running finish before it exits.
    threads = [threading.Thread(target=thread, name=f"velmora-{number}") for number in range(jobs)]
    for each in threads:
        each.start()
    try:
        running = jobs
        while running:
            item = results.get()
            if item is None:
                running -= 1
                continue
            index, result, error = item
            if error is not None:
                raise error
            report(index, result)
    finally:  # also after a second Ctrl-C or a closed stdout: the calls running finish, whole
        abandoned = True
        for each in threads:
            each.join()


def run_dask(address: str, tasks: Sequence[Task], done: Done, stop: Callable[[], bool]) -> None:
    """Runs the same task function on the workers of a Dask distributed cluster."""
    from velmora.tasks import run_task

    try:
        from distributed import Client, as_completed as dask_completed
    except ImportError as error:
        raise UsageError(f"--scheduler needs Dask distributed (pip install 'dask[distributed]'): {error}") from error
    try:
        client = Client(address, timeout="30s")
    except (OSError, TimeoutError, ValueError) as error:
        raise UsageError(f"cannot reach the Dask scheduler at {address}: {error}") from error
    with client:
        futures = client.map(run_task, list(tasks), pure=False)
        index = {future.key: position for position, future in enumerate(futures)}
        for future in dask_completed(futures):
            done(index[future.key], outcome_of(future.result))
            if stop():
                # The calls a worker has started still finish there; their files are not reported.
                client.cancel([other for other in futures if not other.done()])
                return


class Interruption:
    """Ctrl-C, while files run, asks the run to stop: no new file starts, and the files running finish
    and report, so that every output written is counted and reported. A second Ctrl-C stops waiting
    for them to report (a Dask cluster that does not answer); the threads of this process still
    finish their calls, so no output is left partial."""

    def __init__(self) -> None:
        self.asked = False
        self.previous: Any = None

    def __call__(self) -> bool:
        return self.asked

    def _ask(self, signum: int, frame: object) -> None:
        if self.asked:
            raise KeyboardInterrupt
        self.asked = True

    def __enter__(self) -> Interruption:
        try:
            self.previous = signal.signal(signal.SIGINT, self._ask)
        except ValueError:  # not the main thread: Ctrl-C is not ours to take
            self.previous = None
        return self

    def __exit__(self, *exc_info: object) -> None:
        if self.previous is not None:
            signal.signal(signal.SIGINT, self.previous)


class Progress:
    """A one-line bar on stderr: done/total, failures and the time left, redrawn at most 10 times a second."""

    WIDTH = 30

    def __init__(self, total: int, stream: TextIO) -> None:
        self.total, self.stream = total, stream
        self.done = self.failed = 0
        self.started = self.drawn = time.monotonic()

    def advance(self, failed: bool) -> None:
        self.done += 1
        self.failed += failed
        now = time.monotonic()
        if now - self.drawn >= 0.1 or self.done == self.total:
            self.drawn = now
            self.draw(now)

    def draw(self, now: float) -> None:
        filled = self.WIDTH * self.done // self.total
        left = (now - self.started) / self.done * (self.total - self.done)
        failures = f", {self.failed} failed" if self.failed else ""
        bar = "#" * filled + "-" * (self.WIDTH - filled)
        self.stream.write(f"\r[{bar}] {self.done}/{self.total}{failures}, {left:.0f}s left ")
        self.stream.flush()

    def close(self) -> None:
        if self.done:
            self.stream.write("\n")
            self.stream.flush()


# --- reporting ----------------------------------------------------------------------------------

RECORD_DEPTH = 2
"""The depth of a record's members in the list: a result written that many levels deeper fits as is."""


def record_text(task: Task, outcome: Outcome, ok: bool) -> str:
    """One record of the list, the result's JSON text put in as the module wrote it (indented one
    level deeper) instead of parsed and written again: that would cost more than the call itself."""
    return b"".join(record_parts(task, outcome, ok)).decode("utf-8", "surrogateescape")


def record_parts(task: Task, outcome: Outcome, ok: bool,
                 errors: str = "surrogateescape") -> tuple[bytes, bytes, bytes]:
    """One record of the list as UTF-8 (text encoded with `errors`, the stream's own): its head, its
    result and its tail. A result the call wrote for the list (outcome.nested) goes in as it is; a
    result text is indented here."""
    if outcome.nested is not None:
        result = outcome.nested
    elif outcome.text is not None:
        result = outcome.text.replace("\n", "\n    ").encode("utf-8", errors)
    else:
        result = b"null"
    head = ("{\n"
            f"    \"input\": {_json(task.input)},\n"
            f"    \"output\": {_json(task.output)},\n"
            f"    \"ok\": {'true' if ok else 'false'},\n"
            "    \"result\": ")
    tail = f",\n    \"error\": {_json(outcome.error)}\n  }}"
    return head.encode("utf-8", errors), result, tail.encode("utf-8", errors)


def _json(value: str | None) -> str:
    return json.dumps(value, ensure_ascii=False)


def byte_stream(stream: TextIO) -> Any:
    """The binary stream under a UTF-8 text stream that writes line ends as they are, None for any
    other stream: records go to it as bytes, as the text stream would have encoded them."""
    import codecs

    buffer = getattr(stream, "buffer", None)
    encoding = getattr(stream, "encoding", None)
    if buffer is None or not encoding or os.linesep != "\n":
        return None
    try:
        if codecs.lookup(encoding).name != "utf-8":
            return None
    except LookupError:
        return None
    return buffer


class RecordList:
    """The JSON list of records on stdout, written in input order while the files run: each record as
    soon as it and those before it have reported, so the writing overlaps the calls still running.
    finish() adds the records that reported out of turn (an interrupted run skips files) and closes
    the list. The records go to the stream's bytes under it when it is UTF-8, so a result the call
    wrote for the list is neither decoded nor encoded again."""

    def __init__(self, command: str, tasks: Sequence[Task], outcomes: Sequence[Outcome | None],
                 stream: TextIO) -> None:
        self.command, self.tasks, self.outcomes, self.stream = command, tasks, outcomes, stream
        self.written = 0  # the records of tasks[:written] are out
        self.started = False
        self.binary = byte_stream(stream)
        self.errors = (getattr(stream, "errors", None) or "strict") if self.binary is not None else "surrogateescape"
        if self.binary is not None:
            stream.flush()  # what the text layer holds goes first

    def advance(self) -> None:
        while self.written < len(self.tasks) and self.outcomes[self.written] is not None:
            self._write(self.written)
            self.written += 1

    def finish(self) -> None:
        for index in range(self.written, len(self.tasks)):
            if self.outcomes[index] is not None:
                self._write(index)
        self._put(b"\n]\n" if self.started else b"[]\n")
        if self.binary is not None:
            self.binary.flush()
        self.stream.flush()

    def _write(self, index: int) -> None:
        outcome = self.outcomes[index]
        assert outcome is not None
        ok = outcome.error is None and not found_something(self.command, outcome)
        parts = (b",\n  " if self.started else b"[\n  ", *record_parts(self.tasks[index], outcome, ok, self.errors))
        self.started = True
        outcome.nested = None  # written: a long list does not keep every result in memory to the end
        if self.binary is not None:
            for part in parts:  # a result of 64 KB is not copied into a joined record
                self.binary.write(part)
        else:  # the text stream encodes the record in one piece, as it encodes everything
            self._put(b"".join(parts))

    def _put(self, data: bytes) -> None:
        if self.binary is not None:
            self.binary.write(data)
        else:
            self.stream.write(data.decode("utf-8", "surrogateescape"))


def found_something(command: str, outcome: Outcome) -> bool:
    """A `check` result that is not clean."""
    if command != "check" or outcome.text is None:
        return False
    result = json.loads(outcome.text)
    return not result.get("ok", False) or bool(result.get("findings"))


def report(args: argparse.Namespace, tasks: Sequence[Task], outcomes: Sequence[Outcome | None],
           records: RecordList | None, complete: bool = True) -> int:
    """Ends stdout, the result of one file or the list of records, and prints the summary lines on
    stderr; returns the exit status of a complete run."""
    reported = [(task, outcome) for task, outcome in zip(tasks, outcomes) if outcome is not None]
    if records is not None:
        records.finish()
    elif complete and reported[0][1].text is not None:
        sys.stdout.write(reported[0][1].text + "\n")
        sys.stdout.flush()
    failed = [task.input for task, outcome in reported if outcome.error is not None]
    flagged = [task.input for task, outcome in reported if found_something(args.command, outcome)]
    total = f"{len(reported)} files" if complete else f"the {len(reported)} files done"
    if failed:
        print(f"velmora: {len(failed)} of {total} failed: {', '.join(failed)}", file=sys.stderr)
    if flagged:
        print(f"velmora check: findings in {len(flagged)} of {total}: {', '.join(flagged)}", file=sys.stderr)
    return EXIT_FAILED if failed or flagged else 0


def absolute(tasks: Sequence[Task]) -> list[Task]:
    """The tasks with every path made absolute from this process's folder: a Dask worker runs in a
    folder of its own, where a relative path would name another file."""
    from velmora.tasks import PATH_OPTIONS, Task

    def path(name: str | None) -> str | None:
        return None if name is None else os.path.abspath(name)

    result = []
    for task in tasks:
        options = {key: path(value) if key in PATH_OPTIONS else value for key, value in task.options.items()}
        result.append(Task(task.operation, str(path(task.input)), path(task.output), options))
    return result


def argument_problem(args: argparse.Namespace) -> str | None:
    """A mistake in the arguments that every file would fail on alike, found before any file runs."""
    folder = getattr(args, "output_dir", None)
    if folder is not None and os.path.exists(folder) and not os.path.isdir(folder):
        return f"-o/--output-dir {folder}: is a file, not a folder"
    schemas = getattr(args, "schemas", None)
    if schemas is not None and not os.path.isdir(schemas):
        return f"--schemas {schemas}: " + ("not a folder" if os.path.exists(schemas) else "no such folder")
    template = getattr(args, "template", None)
    if template is not None and not os.path.isfile(template):
        return f"TEMPLATE {template}: " + ("not a file" if os.path.exists(template) else "no such file")
    return None


def run(args: argparse.Namespace) -> int:
    from velmora.tasks import Task

    options = operation_options(args)
    listed = len(args.files) > 1 or args.list
    if listed and args.command in ("inspect", "summarize"):
        from velmora.tasks import RECORD_DEPTH as RECORD_DEPTH_OPTION

        options[RECORD_DEPTH_OPTION] = RECORD_DEPTH  # the results come written for the list
    tasks = [Task(args.command, name, output, options) for name, output in zip(args.files, output_paths(args))]
    if args.scheduler:
        tasks = absolute(tasks)
    outcomes: list[Outcome | None] = [None] * len(tasks)
    show = len(tasks) > 1 and not args.no_progress and sys.stderr.isatty()
    progress = Progress(len(tasks), sys.stderr) if show else None
    records = RecordList(args.command, tasks, outcomes, sys.stdout) if listed else None

    def done(index: int, outcome: Outcome) -> None:
        outcomes[index] = outcome
        if records is not None:
            records.advance()
        if outcome.error is not None:
            if progress is not None:
                sys.stderr.write("\r\033[K")
            print(f"velmora: {outcome.error_line(tasks[index].input)}", file=sys.stderr)
        if progress is not None:
            progress.advance(outcome.error is not None)

    with Interruption() as interruption:
        if args.scheduler:
            run_dask(args.scheduler, tasks, done, interruption)
        elif args.command == "render":
            run_render_local(tasks, args.jobs, done, interruption)
        else:
            run_local(tasks, args.jobs, done, interruption)
    if progress is not None:
        progress.close()
    finished = sum(outcome is not None for outcome in outcomes)
    if finished == len(tasks):
        return report(args, tasks, outcomes, records)
    report(args, tasks, outcomes, records, complete=False)
    written = sum(outcome is not None and outcome.error is None and task.output is not None
                  for task, outcome in zip(tasks, outcomes))
    outputs = f", {written} outputs written" if any(task.output is not None for task in tasks) else ""
    print(f"velmora: interrupted with {finished} of {len(tasks)} files done{outputs}; the calls running were let "
          "finish and the files not started were skipped: every output written is complete", file=sys.stderr)
    return EXIT_INTERRUPTED


def main(argv: Sequence[str] | None = None) -> int:
    status = run_command(argv)
    if status == EXIT_INTERRUPTED and argv is None:
        # The command ends the process now: a further Ctrl-C (the second press of an impatient user,
        # arriving as the run winds down) must not cut the exit short with a traceback.
        signal.signal(signal.SIGINT, signal.SIG_IGN)
    return status


def run_command(argv: Sequence[str] | None) -> int:
    try:
        arguments = sys.argv[1:] if argv is None else list(argv)
        # A command line that starts with a command's name is parsed by that command's parser alone:
        # anything else (no command, an option first, a name that is none) by the whole one.
        only = arguments[0] if arguments and arguments[0] in EXAMPLES else None
        args = build_parser(only).parse_args(arguments)
        problem = argument_problem(args)
        if problem is not None:
            args.command_parser.error(problem)  # exits with status 2
        return run(args)
    except UsageError as error:
        print(f"velmora {args.command}: {error}", file=sys.stderr)
        return EXIT_USAGE
    except KeyboardInterrupt:  # before the files run, or a second Ctrl-C
        print("velmora: interrupted", file=sys.stderr)
        return EXIT_INTERRUPTED
    except BrokenPipeError:
        # The reader of stdout has gone (`velmora summarize deck.pptx | head -1`): stop quietly, as the
        # command-line tools do, and keep the interpreter's last flush from failing again.
        _discard_stdout()
        return EXIT_BROKEN_PIPE


def _discard_stdout() -> None:
    try:
        descriptor = sys.stdout.fileno()
    except (AttributeError, OSError, ValueError):  # a stream without a descriptor, as under a test's capture
        return
    devnull = os.open(os.devnull, os.O_WRONLY)
    os.dup2(devnull, descriptor)
    os.close(devnull)
