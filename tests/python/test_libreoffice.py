# test_libreoffice - real decks edited by the module open in LibreOffice, keep every slide and show the edited texts.
"""A few real decks get a word replaced on every slide and a batch of several kinds of edit.
LibreOffice (installed by scripts/setup.sh) converts the inputs and all outputs to OpenDocument
in one headless run with a private profile, and the texts of every slide are read from the
converted content: every output has as many slides as its input, the edited texts are where the
edits put them, and every other slide reads as before. A truncated, emptied or garbled slide
fails here; a deck LibreOffice could not load yields no file at all."""
from __future__ import annotations

from pathlib import Path

import pytest
import velmora_native

from edit_targets import (BATCH_CELL_TEXT, BATCH_RUN_TEXT, BATCH_SHAPE_TEXT, common_word, first_with, mixed_batch,
                          targets_by_slide)
from helpers import CORPUS, apply_batch, odp_slide_texts, read_with_python_pptx

DECKS = [
    "mkd-test-chart-table.pptx",  # chart, table, group, pictures
    "oxs-typical-15slides.pptx",  # 15 slides, nested groups, OLE objects
    "pa-NestedTables-merged.pptx",  # tables with merged cells
    "poi-Scheinecker-repacked-groups.pptx",  # German text, groups
]
VARIANTS = ("replaced", "batch")
REPLACEMENT = "Vélmora & <co>"


def edited_copies(source: Path, folder: Path) -> tuple[list[Path], dict]:
    """The deck with its most frequent word replaced everywhere, and with a mixed batch applied; and what
    was done: the word, and the batch's target slide and texts."""
    replaced, batched = (folder / f"{source.stem}-{variant}{source.suffix}" for variant in VARIANTS)
    word = common_word(source)
    velmora_native.replace_slide_text_json(str(source), str(replaced), word, REPLACEMENT)
    presentation = read_with_python_pptx(source, folder)
    target = first_with(targets_by_slide(source, presentation), "run")
    edits = mixed_batch(target)
    apply_batch(source, batched, edits)
    texts = [BATCH_RUN_TEXT]
    texts += [BATCH_CELL_TEXT] if target.batch_cell is not None else []
    texts += [BATCH_SHAPE_TEXT] if target.later_shape is not None else []
    return [replaced, batched], {"word": word, "slide": target.slide_index, "texts": texts}


@pytest.fixture(scope="module")
def converted(tmp_path_factory) -> tuple[dict[str, list[list[str]] | None], dict[str, dict]]:
    """The slide texts of every input and output as LibreOffice reads them, by file stem; and the edits
    done to each deck, by its stem."""
    folder = tmp_path_factory.mktemp("libreoffice")
    files, done = [], {}
    for name in DECKS:
        copies, done[Path(name).stem] = edited_copies(CORPUS / name, folder)
        files += [CORPUS / name, *copies]
    return odp_slide_texts(files, folder), done


@pytest.mark.parametrize("variant", VARIANTS)
@pytest.mark.parametrize("deck", DECKS)
def test_edited_deck_converts_with_its_texts(converted, deck, variant):
    slides, done = converted
    stem = Path(deck).stem
    before, after, edit = slides[stem], slides[f"{stem}-{variant}"], done[stem]
    assert before, f"LibreOffice did not convert the input {deck}"
    assert after is not None, f"LibreOffice could not load the {variant} output of {deck}"
    assert len(after) == len(before)
    if variant == "replaced":
        assert any(edit["word"] in text for page in before for text in page)
        assert after == [[text.replace(edit["word"], REPLACEMENT) for text in page] for page in before]
    else:
        page = edit["slide"]
        assert after[:page] == before[:page] and after[page + 1:] == before[page + 1:]
        for text in edit["texts"]:
            assert any(text in paragraph for paragraph in after[page]), (text, after[page])
            assert not any(text in paragraph for paragraph in before[page])
