# test_edit_corpus - text and table edits of every real deck, read back by python-pptx, with every other part unchanged.
"""Each deck that python-pptx reads and that has a slide gets a word replaced on every slide, a
shape's text set, a paragraph's text set, a run's text replaced, a table cell's text replaced
(decks with tables) and a batch of several kinds of edit. Each output is read back by python-pptx
(the change is where it should be, its neighbours are as they were), every part but the edited
slides has the same content as in the input, and an edited slide has no schema fault that the
input slide did not have. Targets are chosen as edit_targets.py describes."""
from __future__ import annotations

import json
import zipfile
from dataclasses import dataclass
from pathlib import Path

import pytest
import velmora_native
from lxml import etree
from pptx.dml.color import RGBColor
from pptx.table import Table
from pptx.text.text import TextFrame, _Run
from pptx.util import Emu

from edit_targets import (BATCH_CELL_TEXT, BATCH_FONT, BATCH_RUN_TEXT, BATCH_SHAPE_TEXT, SlideTargets, common_word,
                          first_with, mixed_batch, named, slide_texts,
                          targets_by_slide)
from helpers import CORPUS, apply_batch, read_with_python_pptx
from shape_package_checks import slide_schema_faults

DECKS = sorted(p for p in CORPUS.iterdir() if p.suffix in {".pptx", ".pptm", ".potx", ".potm", ".ppsx"})
BAD_INPUT = pytest.mark.skip(reason="intentionally broken or hostile input")
PARAMS = [pytest.param(p, id=p.name, marks=BAD_INPUT if "BROKEN" in p.name or "HOSTILE" in p.name else ())
          for p in DECKS]
WORD_REPLACEMENT = "Vélmora & <co>"


@dataclass
class Deck:
    path: Path
    presentation: object  # python-pptx's reading of the input
    targets: list[SlideTargets]

    def output(self, scratch: Path) -> Path:
        return scratch / f"edited{self.path.suffix}"


@pytest.fixture(scope="module")
def read_deck(tmp_path_factory):
    """Reads each deck once per module: None when python-pptx cannot read it or it has no slide."""
    scratch = tmp_path_factory.mktemp("python-pptx-copies")
    cache: dict[Path, Deck | None] = {}

    def read(path: Path) -> Deck | None:
        if path not in cache:
            presentation = read_with_python_pptx(path, scratch)
            readable = presentation is not None and len(presentation.slides) > 0
            cache[path] = Deck(path, presentation, targets_by_slide(path, presentation)) if readable else None
        return cache[path]

    return read


@pytest.fixture
def deck(request, read_deck) -> Deck:
    found = read_deck(request.param)
    if found is None:
        pytest.skip("python-pptx cannot read this deck (Strict namespaces) or it has no slide")
    return found


def target_or_skip(deck: Deck, *fields: str) -> SlideTargets:
    found = first_with(deck.targets, *fields)
    if found is None:
        pytest.skip(f"no slide has a plain-text {' and '.join(fields)} to edit")
    return found


def edited(deck: Deck, scratch: Path, function, *arguments) -> tuple[Path, dict]:
    """The output of one module function on the deck, and its result record."""
    output = deck.output(scratch)
    return output, json.loads(function(str(deck.path), str(output), *arguments))


def changed_parts(source: Path, output: Path) -> set[str]:
    """The parts whose content differs; the output has the same entries in the same order."""
    with zipfile.ZipFile(source) as before, zipfile.ZipFile(output) as after:
        assert after.namelist() == before.namelist()
        return {name for name in before.namelist() if before.read(name) != after.read(name)}


def assert_no_new_faults(source: Path, output: Path, part: str) -> None:
    with zipfile.ZipFile(source) as before, zipfile.ZipFile(output) as after:
        new = slide_schema_faults(after.read(part)) - slide_schema_faults(before.read(part))
    assert not new, f"{part}: {sorted(new)}"


def assert_only_slide_changed(source: Path, output: Path, part: str) -> None:
    assert changed_parts(source, output) == {part}
    assert_no_new_faults(source, output, part)


def slide_element(presentation, target: SlideTargets):
    slide = presentation.slides[target.slide_index]
    assert str(slide.part.partname).lstrip("/") == target.part
    return slide._element


def read_back(output: Path, scratch: Path, target: SlideTargets):
    """The edited slide's root element as python-pptx reads the output."""
    copies = scratch / "read-back"
    copies.mkdir(exist_ok=True)
    return slide_element(read_with_python_pptx(output, copies), target)


def run_texts(root) -> list[str]:
    return [_Run(r, None).text for r in named(root, "r")]


def paragraph_texts(body) -> list[str]:
    return [p.text for p in TextFrame(body, None).paragraphs]


def cell_texts(table) -> list[list[str]]:
    return [[cell.text for cell in row.cells] for row in Table(table, None).rows]


def joined(text: str) -> str:
    """A text whose paragraphs and line breaks are removed: what an edit that empties all but
    the first text element leaves."""
    return text.replace("\n", "").replace("\v", "")


@pytest.mark.parametrize("deck", PARAMS, indirect=True)
def test_word_replaced_on_every_slide(deck, tmp_path):
    word = common_word(deck.path)
    if word is None:
        pytest.skip("no word of four letters in plain slide text")
    before = slide_texts(deck.path)
    output, result = edited(deck, tmp_path, velmora_native.replace_slide_text_json, word, WORD_REPLACEMENT)

    assert result["replacements"] == sum(text.count(word) for texts in before.values() for text in texts) > 0
    assert slide_texts(output) == {part: [t.replace(word, WORD_REPLACEMENT) for t in texts] for part, texts in before.items()}
    touched = {part for part, texts in before.items() if any(word in t for t in texts)}
    assert changed_parts(deck.path, output) == touched
    for part in touched:
        assert_no_new_faults(deck.path, output, part)
    presentation = read_with_python_pptx(output, tmp_path)
    for theirs, ours in zip(deck.presentation.slides, presentation.slides, strict=True):
        expected = [t.replace(word, WORD_REPLACEMENT) for t in run_texts(theirs._element)]
        assert run_texts(ours._element) == expected


@pytest.mark.parametrize("deck", PARAMS, indirect=True)
def test_shape_text_set(deck, tmp_path):
    target = target_or_skip(deck, "shape")
    output, result = edited(deck, tmp_path, velmora_native.set_slide_shape_text_at_index_json,
                            target.slide_index, target.shape, "Shape text set\nsecond line")

    assert result["replacements"] == max(1, target.paragraph_count)
    assert_only_slide_changed(deck.path, output, target.part)
    shape_before = named(slide_element(deck.presentation, target), "sp")[target.shape]
    shape_after = named(read_back(output, tmp_path, target), "sp")[target.shape]
    body = named(shape_after, "txBody")[0]
    assert paragraph_texts(body) == ["Shape text set", "second line"]
    kept = [etree.tostring(e, with_tail=False) for e in named(shape_before, "bodyPr")]
    assert [etree.tostring(e, with_tail=False) for e in named(shape_after, "bodyPr")] == kept


@pytest.mark.parametrize("deck", PARAMS, indirect=True)
def test_paragraph_text_set(deck, tmp_path):
    target = target_or_skip(deck, "shape", "paragraph")
    output, result = edited(deck, tmp_path, velmora_native.set_slide_shape_paragraph_text_at_index_json,
                            target.slide_index, target.shape, target.paragraph, "Paragraph set")

    assert result["replacements"] >= 1
    assert_only_slide_changed(deck.path, output, target.part)
    body_before = named(named(slide_element(deck.presentation, target), "sp")[target.shape], "txBody")[0]
    body_after = named(named(read_back(output, tmp_path, target), "sp")[target.shape], "txBody")[0]
    expected = paragraph_texts(body_before)
    after = paragraph_texts(body_after)
    assert joined(after[target.paragraph]) == "Paragraph set"
    del after[target.paragraph], expected[target.paragraph]
    assert after == expected


@pytest.mark.parametrize("deck", PARAMS, indirect=True)
def test_run_replaced(deck, tmp_path):
    target = target_or_skip(deck, "run")
    output, result = edited(deck, tmp_path, velmora_native.replace_slide_text_run_at_index_json,
                            target.slide_index, target.run, "Run replaced")

    assert result["replacements"] == 1
    assert_only_slide_changed(deck.path, output, target.part)
    root_before = slide_element(deck.presentation, target)
    root_after = read_back(output, tmp_path, target)
    expected = run_texts(root_before)
    expected[target.run] = "Run replaced"
    assert run_texts(root_after) == expected
    properties = [[etree.tostring(p, with_tail=False) for p in named(named(root, "r")[target.run], "rPr")]
                  for root in (root_before, root_after)]
    assert properties[1] == properties[0], "the run keeps its properties"


@pytest.mark.parametrize("deck", PARAMS, indirect=True)
def test_table_cell_replaced(deck, tmp_path):
    target = target_or_skip(deck, "cell")
    table, row, column = target.cell
    output, result = edited(deck, tmp_path, velmora_native.replace_table_cell_text_json,
                            target.slide_index, table, row, column, "Cell replaced")

    assert result["replacements"] == 1
    assert_only_slide_changed(deck.path, output, target.part)
    expected = cell_texts(named(slide_element(deck.presentation, target), "tbl")[table])
    after = cell_texts(named(read_back(output, tmp_path, target), "tbl")[table])
    assert joined(after[row][column]) == "Cell replaced"
    after[row][column] = expected[row][column]
    assert after == expected


@pytest.mark.parametrize("deck", PARAMS, indirect=True)
def test_mixed_batch(deck, tmp_path):
    target = target_or_skip(deck, "run")
    edits = mixed_batch(target)
    output, result = edited(deck, tmp_path, apply_batch, edits)

    # Four members of the run's formatting, its text, the cell, and every paragraph of the later shape.
    expected = 4 + 1 + (target.batch_cell is not None)
    if target.later_shape is not None:
        body = named(named(slide_element(deck.presentation, target), "sp")[target.later_shape], "txBody")[0]
        expected += max(1, len(named(body, "p")))
    assert result["edits"] == len(edits)
    assert result["replacements"] == expected
    assert_only_slide_changed(deck.path, output, target.part)
    root = read_back(output, tmp_path, target)
    run = _Run(named(root, "r")[target.run], None)
    assert run.text == BATCH_RUN_TEXT
    font = run.font
    assert (font.bold, font.size, font.name) == (True, Emu(BATCH_FONT["size"]), BATCH_FONT["name"])
    assert font.color.rgb == RGBColor.from_string(BATCH_FONT["color"])
    if target.batch_cell is not None:
        table, row, column = target.batch_cell
        assert joined(cell_texts(named(root, "tbl")[table])[row][column]) == BATCH_CELL_TEXT
    if target.later_shape is not None:
        assert paragraph_texts(named(named(root, "sp")[target.later_shape], "txBody")[0]) == [BATCH_SHAPE_TEXT]


# Decks that each edit above found a target in, as measured on the corpus (64 readable decks: a word in 41,
# a text shape and paragraph in 42, a run in 43, a table cell in 12), less a margin for decks replaced.
# Most cases above skip where a deck has no target; a fault in the target finder would skip them all.
TARGET_FLOORS = {"readable": 60, "word": 38, "shape": 39, "paragraph": 39, "run": 40, "cell": 10}


def test_each_edit_finds_targets_in_enough_decks(read_deck):
    found = dict.fromkeys(TARGET_FLOORS, 0)
    for path in DECKS:
        if "BROKEN" in path.name or "HOSTILE" in path.name or (deck := read_deck(path)) is None:
            continue
        found["readable"] += 1
        found["word"] += common_word(path) is not None
        found["shape"] += first_with(deck.targets, "shape") is not None
        found["paragraph"] += first_with(deck.targets, "shape", "paragraph") is not None
        found["run"] += first_with(deck.targets, "run") is not None
        found["cell"] += first_with(deck.targets, "cell") is not None
    assert {kind: count for kind, count in found.items() if count < TARGET_FLOORS[kind]} == {}, found
