# bench_goals - the goals table: six operations against python-pptx on four decks, and rewrites against a copy.
"""Usage: python3 bench/bench_goals.py [--repeat N] [--warmup N] [--small] [--no-flush] [--markdown PATH]
                                 [--deck ROLE=PATH] [--only OPERATION]

Needs the installed velmora_native module and python-pptx. Operations (velmora_native against
python-pptx's usual way of doing the same, one open and one save):

- replace text: replace_slide_text_json of a word on every slide, against python-pptx replacing it
  run by run in every text frame (group members and table cells included);
- add text box: add_slide_text_box_with_text_json on the first slide;
- delete slide: delete_slide_json of the second slide, against python-pptx's recipe (the slide's id
  and relationship dropped);
- batch, 10 shape texts: apply_edit_batch_json of 10 set_shape_text edits spread over the slides,
  against the same edits with the same addressing (pptx_edits.py);
- add picture: add_slide_image_json of a small new PNG on the first slide;
- summary + parse: json.loads(summarize_presentation_json(deck)) (--summary objects:
  velmora.summarize(deck), the engine's dicts and lists) against python-pptx walking the same facts (every shape with groups, paragraphs, runs and fields, tables, notes; bench_summary.py).

Decks (roles): big, the generated 300-slide deck of about 150 MB (--small: the 3-slide deck);
typical, pictures and xml, three corpus decks (a typical small deck, the one with the most
pictures, the one with the most slide XML and groups; --deck ROLE=PATH replaces one). Every
comparison runs through the harness of common.py (interleaved rounds, fresh outputs, the page
cache flushed before every timed run, results of both sides read back and compared). A cell is
python-pptx's time over velmora's, round by round: the median, then min and max; goal: 20x on
the median. On the big deck a plain file copy runs in the same rounds, and each rewrite is also
given as a multiple of it (goals: raw-copy rewrites at most 1.1x, re-encoding rewrites at most 1.3x).
"""
from __future__ import annotations

import datetime
import itertools
import json
import os
import platform
import random
import re
import subprocess
import sys
import zipfile
from collections import Counter
from dataclasses import dataclass
from pathlib import Path
from typing import Callable

import velmora_native

from bench_pictures import slide_one_pictures
from bench_summary import pptx_collect, texts_of_ours, texts_of_pptx, velmora_collect
from common import (DEFAULT_CORPUS, HERE, SEED, Side, Timings, big_deck, compare, copy_side, flush_inputs,
                    flush_method, load_line, load_text, noise_image, pptx_texts, ratios, repeat_parser, scratch_folder,
                    small_deck)
from pptx_edits import A, P, pptx_batch, pptx_replace_everywhere, text_frames

GOAL_VS_PPTX = 20.0
GOAL_RAW_COPY = 1.1  # a rewrite that copies the untouched entries' compressed bytes
GOAL_RE_ENCODING = 1.3  # a rewrite that inflates and deflates the entries again
BOX = (914400, 914400, 1828800, 457200)  # x, y, cx, cy in EMU
PICTURE_BOX = (914400, 1828800, 1828800, 1371600)
TEXT = "Added text box"
BATCH_EDITS = 10

# The corpus decks nearest to the descriptions, in order of preference.
CORPUS_ROLES = {
    "typical": ("oxs-typical-15slides.pptx", "pa-automizer-output-13slides.pptx"),
    "pictures": ("poi-Vertiefungsvortrag-112pics.pptx",),
    "xml": ("poi-stress021-41slides-charts.pptx", "poi-Scheinecker-repacked-groups.pptx"),
}
ROLE_TITLES = {
    "big": "bench's big deck",
    "typical": "typical small deck",
    "pictures": "most pictures",
    "xml": "most slide XML and groups",
}


# --- the decks

SLIDE_PART = re.compile(r"ppt/slides/slide\d+\.xml")


@dataclass
class Deck:
    role: str
    path: Path
    slides: int = 0
    pictures: int = 0
    groups: int = 0
    slide_xml: int = 0

    def describe(self) -> str:
        return (f"{self.path.name}: {self.path.stat().st_size / 1e6:.2f} MB, {self.slides} slides, "
                f"{self.slide_xml / 1e6:.2f} MB of slide XML, {self.pictures} pictures, {self.groups} groups")

    def title(self) -> str:
        return (f"{self.path.name} ({self.path.stat().st_size / 1e6:.1f} MB, {self.slides} slides, "
                f"{self.slide_xml / 1e6:.1f} MB slide XML, {self.pictures} pictures, {self.groups} groups)")


def measured(role: str, path: Path) -> Deck:
    """The deck's slides, pictures and groups (counted in the slide parts) and its slide XML, inflated."""
    deck = Deck(role, path)
    with zipfile.ZipFile(path) as archive:
        for info in archive.infolist():
            if SLIDE_PART.fullmatch(info.filename):
                data = archive.read(info)
                deck.slides += 1
                deck.slide_xml += info.file_size
                deck.pictures += len(re.findall(rb"<p:pic[ >]", data))
                deck.groups += len(re.findall(rb"<p:grpSp[ >]", data))
    return deck


def choose_decks(options) -> list[Deck]:
    chosen = {"big": small_deck() if options.small else big_deck()}
    for role, names in CORPUS_ROLES.items():
        found = next((options.corpus / name for name in names if (options.corpus / name).is_file()), None)
        if found is not None:
            chosen[role] = found
    for assignment in options.deck:
        role, _, path = assignment.partition("=")
        if role not in ROLE_TITLES or not path:
            raise SystemExit(f"--deck takes ROLE=PATH with ROLE one of {', '.join(ROLE_TITLES)}")
        chosen[role] = Path(path)
    if options.small:
        chosen = {role: path for role, path in chosen.items() if role in ("big", "typical")}
    if options.role:
        chosen = {role: path for role, path in chosen.items() if role in options.role}
    return [measured(role, path) for role, path in chosen.items()]


# --- what each operation edits, found once per deck

def frequent_word(deck: Path) -> str:
    """The most frequent word of four letters or more among those that occur as often in the runs
    python-pptx reaches (text frames, group members, table cells) as in all the slides' text
    elements, so that both sides replace the same occurrences (a field's text, for one, is no run)."""
    from lxml import etree
    from pptx import Presentation

    runs = [run.text for slide in Presentation(str(deck)).slides for frame in text_frames(slide.shapes)
            for paragraph in frame.paragraphs for run in paragraph.runs]
    with zipfile.ZipFile(deck) as archive:
        elements = [text.text or "" for name in archive.namelist() if SLIDE_PART.fullmatch(name)
                    for text in etree.fromstring(archive.read(name)).iter(f"{A}t")]
    words = Counter(word for text in runs for word in re.findall(r"[A-Za-z]{4,}", text))
    for word, _ in words.most_common():
        if sum(text.count(word) for text in runs) == sum(text.count(word) for text in elements):
            return word
    raise SystemExit(f"{deck.name}: no word that both sides would replace alike")


def batch_edits(deck: Path, count: int) -> list[dict]:
    """`count` set_shape_text edits, one shape with a text body per slide in turn (the next such shape
    on each pass): shape_index counts every p:sp of the slide in document order."""
    from pptx import Presentation

    bodies: list[list[int]] = []
    for slide in Presentation(str(deck)).slides:
        root = slide._element  # noqa: SLF001
        bodies.append([index for index, sp in enumerate(root.iter(f"{P}sp"))
                       if sp.find(f"{P}txBody") is not None and len(sp.find(f"{P}txBody"))])
    targets = [(slide_index, shapes[depth]) for depth in range(max(map(len, bodies), default=0))
               for slide_index, shapes in enumerate(bodies) if depth < len(shapes)]
    if not targets:
        raise SystemExit(f"{deck.name}: no shape with text")
    # A deck with fewer shapes than edits (the small deck) has some shapes edited twice, the later edit winning.
    return [{"type": "set_shape_text", "slide_index": slide, "shape_index": shape, "replacement": f"goal text {k}"}
            for k, (slide, shape) in zip(range(count), itertools.cycle(targets))]


def second_slide_part(deck: Path) -> str:
    from pptx import Presentation

    return str(Presentation(str(deck)).slides[1].part.partname).lstrip("/")


# --- the sides

def pptx_add_text_box(source: Path, output: Path) -> None:
    from pptx import Presentation
    from pptx.util import Emu

    deck = Presentation(str(source))
    box = deck.slides[0].shapes.add_textbox(*(Emu(v) for v in BOX))
    box.text_frame.text = TEXT
    deck.save(str(output))


def pptx_delete_slide(source: Path, output: Path, position: int) -> None:
    from pptx import Presentation

    deck = Presentation(str(source))
    id_list = deck.slides._sldIdLst  # noqa: SLF001 - the recipe users pass around works on the private list
    entry = id_list[position]
    deck.part.drop_rel(entry.rId)
    id_list.remove(entry)
    deck.save(str(output))


def pptx_add_picture(source: Path, picture: Path, output: Path) -> None:
    from pptx import Presentation
    from pptx.util import Emu

    deck = Presentation(str(source))
    deck.slides[0].shapes.add_picture(str(picture), *(Emu(v) for v in PICTURE_BOX))
    deck.save(str(output))


@dataclass
class Operation:
    name: str
    kind: str | None  # "raw copy" or "re-encoding" for a rewrite, None for a read
    sides: Callable[[Deck, Path], tuple[Side, Side]]  # (velmora, python-pptx)


def texts(output: Path, _) -> list[list[str]]:
    return pptx_texts(output)


def replace_sides(deck: Deck, scratch: Path) -> tuple[Side, Side]:
    word = frequent_word(deck.path)
    replacement = word.upper() if word.upper() != word else word.lower()
    print(f"    replace '{word}' by '{replacement}'")
    source = deck.path
    return (Side("velmora", lambda o: velmora_native.replace_slide_text_json(str(source), str(o), word, replacement),
                 outcome=texts),
            Side("python-pptx", lambda o: pptx_replace_everywhere(source, o, word, replacement), outcome=texts))


def text_box_sides(deck: Deck, scratch: Path) -> tuple[Side, Side]:
    source = deck.path
    return (Side("velmora", lambda o: velmora_native.add_slide_text_box_with_text_json(str(source), str(o), 0, *BOX,
                                                                                        TEXT), outcome=texts),
            Side("python-pptx", lambda o: pptx_add_text_box(source, o), outcome=texts))


def delete_sides(deck: Deck, scratch: Path) -> tuple[Side, Side]:
    source, part = deck.path, second_slide_part(deck.path)
    print(f"    delete {part}")
    return (Side("velmora", lambda o: velmora_native.delete_slide_json(str(source), str(o), part), outcome=texts),
            Side("python-pptx", lambda o: pptx_delete_slide(source, o, 1), outcome=texts))


def batch_sides(deck: Deck, scratch: Path) -> tuple[Side, Side]:
    source, edits = deck.path, batch_edits(deck.path, BATCH_EDITS)
    edits_json = json.dumps(edits)
    print(f"    {len(edits)} shape texts on slides {sorted({e['slide_index'] for e in edits})}")
    return (Side("velmora", lambda o: velmora_native.apply_edit_batch_json(str(source), str(o), edits_json),
                 outcome=texts),
            Side("python-pptx", lambda o: pptx_batch(source, o, edits), outcome=texts))


def picture_sides(deck: Deck, scratch: Path) -> tuple[Side, Side]:
    source, picture = deck.path, scratch / "goal-picture.png"
    picture.write_bytes(noise_image(random.Random(SEED + 2), 0, 120, 90))
    return (Side("velmora", lambda o: velmora_native.add_slide_image_json(str(source), str(o), 0, str(picture),
                                                                           *PICTURE_BOX), outcome=slide_one_pictures),
            Side("python-pptx", lambda o: pptx_add_picture(source, picture, o), outcome=slide_one_pictures))


SUMMARY = {"way": "json"}  # --summary: "json" (the module's JSON text parsed) or "objects" (velmora.summarize)


def summary_sides(deck: Deck, scratch: Path) -> tuple[Side, Side]:
    source = deck.path
    if SUMMARY["way"] == "objects":
        import velmora

        ours = Side("velmora", lambda: velmora.summarize(source), writes=False,
                    outcome=lambda _, returned: texts_of_ours(returned))
    else:
        ours = Side("velmora", lambda: velmora_collect(source), writes=False,
                    outcome=lambda _, returned: texts_of_ours(returned))
    return (ours,
            Side("python-pptx", lambda: pptx_collect(source), writes=False,
                 outcome=lambda _, returned: texts_of_pptx(returned)))


# Which rewrite each operation is on main's code: the text replacement and the deletion inflate and
# deflate every entry again; the text box, the batch and the picture copy the untouched entries'
# compressed bytes.
OPERATIONS = [
    Operation("replace text", "re-encoding", replace_sides),
    Operation("add text box", "raw copy", text_box_sides),
    Operation("delete slide", "re-encoding", delete_sides),
    Operation("batch, 10 shape texts", "raw copy", batch_sides),
    Operation("add picture", "raw copy", picture_sides),
    Operation("summary + parse", None, summary_sides),
]


# --- the tables

@dataclass
class Cell:
    low: float
    median: float
    high: float
    goal: float
    at_least: bool

    @property
    def met(self) -> bool:
        return self.median >= self.goal if self.at_least else self.median <= self.goal

    def markdown(self, digits: int) -> str:
        value = f"{self.median:.{digits}f}x"
        shown = value if self.met else f"**{value}**"
        return f"{shown} ({self.low:.{digits}f} / {self.high:.{digits}f}) {'met' if self.met else 'missed'}"


def cell(numerator: Timings, denominator: Timings, goal: float, at_least: bool) -> Cell:
    return Cell(*ratios(numerator, denominator), goal, at_least)


def git_commit() -> str:
    try:
        return subprocess.run(["git", "rev-parse", "--short", "HEAD"], cwd=HERE, capture_output=True, text=True,
                              check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def markdown(decks: list[Deck], operations: list[Operation], cells: dict, copies: dict, medians: dict,
             header: list[str]) -> str:
    lines = [*header, "",
             "python-pptx time / velmora time, round by round: **median** (min / max), goal >= "
             f"{GOAL_VS_PPTX:g}x on the median (missed in bold).", "",
             "| deck | " + " | ".join(op.name for op in operations) + " |",
             "|---|" + "---|" * len(operations)]
    for deck in decks:
        row = [cells[deck.role, op.name].markdown(1) if (deck.role, op.name) in cells else "–" for op in operations]
        lines.append(f"| {ROLE_TITLES[deck.role]}: {deck.title()} | " + " | ".join(row) + " |")
    if copies:
        big = next(deck for deck in decks if deck.role == "big")
        lines += ["", f"Against `shutil.copyfile` of {big.path.name} ({big.path.stat().st_size / 1e6:.0f} MB), in the "
                  "same rounds: velmora time / copy time, **median** (min / max).", "",
                  "| operation | rewrite | velmora median | copy median | velmora / copy | goal |",
                  "|---|---|---|---|---|---|"]
        for op in operations:
            if op.name in copies:
                ours, copy = medians[op.name]
                found = copies[op.name]
                lines.append(f"| {op.name} | {op.kind} | {ours:.3f} s | {copy:.3f} s | {found.markdown(2)} | "
                             f"<= {found.goal:g}x |")
    return "\n".join(lines) + "\n"


def main() -> None:
    parser = repeat_parser(__doc__.splitlines()[0])
    parser.add_argument("--corpus", type=Path, default=DEFAULT_CORPUS)
    parser.add_argument("--deck", action="append", default=[], metavar="ROLE=PATH",
                        help=f"use PATH for a role ({', '.join(ROLE_TITLES)}); repeatable")
    parser.add_argument("--role", action="append", default=[], choices=tuple(ROLE_TITLES),
                        help="time only these decks (repeatable)")
    parser.add_argument("--only", action="append", default=[], metavar="OPERATION",
                        help="time only these operations (repeatable): " + ", ".join(op.name for op in OPERATIONS))
    parser.add_argument("--markdown", type=Path, help="also write the Markdown tables to this file")
    parser.add_argument("--summary", choices=("json", "objects"), default="json",
                        help="summary + parse: json.loads of summarize_presentation_json (default), or the "
                             "dicts and lists of velmora.summarize")
    options = parser.parse_args()
    SUMMARY["way"] = options.summary
    operations = [op for op in OPERATIONS if not options.only or op.name in options.only]
    if not operations:
        raise SystemExit(f"--only takes one of: {', '.join(op.name for op in OPERATIONS)}")

    decks = choose_decks(options)
    flush_inputs(*(deck.path for deck in decks))
    started = datetime.datetime.now(datetime.timezone.utc)
    load_at_start = os.getloadavg()
    for deck in decks:
        print(f"{deck.role}: {deck.describe()}")

    cells: dict[tuple[str, str], Cell] = {}
    copies: dict[str, Cell] = {}
    medians: dict[str, tuple[float, float]] = {}
    with scratch_folder() as scratch:
        for deck in decks:
            for op in operations:
                print(f"\n{deck.role} / {op.name}")
                ours, theirs = op.sides(deck, scratch)
                floor = deck.role == "big" and op.kind is not None
                timings = compare([ours, theirs, *([copy_side(deck.path)] if floor else [])],
                                  options.repeat, options.warmup, scratch)
                velmora, pptx = timings["velmora"], timings["python-pptx"]
                cells[deck.role, op.name] = cell(pptx, velmora, GOAL_VS_PPTX, True)
                line = (f"  velmora {velmora.median:.4f} s, python-pptx {pptx.median:.4f} s (medians): "
                        f"{cells[deck.role, op.name].markdown(1)}")
                if floor:
                    copy = timings["shutil.copyfile"]
                    goal = GOAL_RAW_COPY if op.kind == "raw copy" else GOAL_RE_ENCODING
                    copies[op.name] = cell(velmora, copy, goal, False)
                    medians[op.name] = (velmora.median, copy.median)
                    line += f"; velmora / copy ({op.kind}, {copy.median:.4f} s): {copies[op.name].markdown(2)}"
                print(line)
                print(f"  ({load_line(timings)})")

    load_at_end = os.getloadavg()
    command = "python3 bench/bench_goals.py " + " ".join(sys.argv[1:])
    summary = ("summary + parse: json.loads of velmora_native.summarize_presentation_json" if options.summary == "json"
               else "summary + parse: the objects of velmora.summarize")
    header = [f"Measured {started:%Y-%m-%d %H:%M} UTC on {platform.node() or 'this machine'} "
              f"({os.cpu_count()} CPUs), bench at commit {git_commit()}, by `{command.strip()}`: "
              f"{options.repeat} interleaved rounds after {options.warmup} warm-up run(s) of every side; page cache: "
              f"{flush_method()}; load average (1, 5, 15 min) {load_text(load_at_start)} at start, "
              f"{load_text(load_at_end)} at end; {summary}."]
    table = markdown(decks, operations, cells, copies, medians, header)
    print("\n" + table)
    missed = [f"{role} / {name}" for (role, name), found in cells.items() if not found.met]
    missed += [f"big / {name} against the copy" for name, found in copies.items() if not found.met]
    print(f"goals met: {len(cells) + len(copies) - len(missed)} of {len(cells) + len(copies)}"
          + (f"; missed: {', '.join(missed)}" if missed else ""))
    if options.markdown:
        options.markdown.write_text(table, encoding="utf-8")
        print(f"written to {options.markdown}")


if __name__ == "__main__":
    main()
