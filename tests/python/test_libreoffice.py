# test_libreoffice - real decks edited by the module open in LibreOffice and keep every slide.
"""A few real decks get a word replaced on every slide and a batch of several kinds of edit.
LibreOffice (installed by scripts/setup.sh) converts the inputs and all outputs to PDF in one
headless run with a private profile; every output's PDF has as many pages as its input's. A
deck LibreOffice could not load yields no PDF at all."""
from __future__ import annotations

from pathlib import Path

import pytest
import velmora_native

from edit_targets import common_word, first_with, mixed_batch, targets_by_slide
from helpers import CORPUS, apply_batch, pdf_page_counts, read_with_python_pptx

DECKS = [
    "mkd-test-chart-table.pptx",  # chart, table, group, pictures
    "oxs-typical-15slides.pptx",  # 15 slides, nested groups, OLE objects
    "pa-NestedTables-merged.pptx",  # tables with merged cells
    "poi-Scheinecker-repacked-groups.pptx",  # German text, groups
]
VARIANTS = ("replaced", "batch")


def edited_copies(source: Path, folder: Path) -> list[Path]:
    """The deck with its most frequent word replaced everywhere, and with a mixed batch applied."""
    replaced, batched = (folder / f"{source.stem}-{variant}{source.suffix}" for variant in VARIANTS)
    velmora_native.replace_slide_text_json(str(source), str(replaced), common_word(source), "Vélmora & <co>")
    presentation = read_with_python_pptx(source, folder)
    edits = mixed_batch(first_with(targets_by_slide(source, presentation), "run"))
    apply_batch(source, batched, edits)
    return [replaced, batched]


@pytest.fixture(scope="module")
def page_counts(tmp_path_factory) -> dict[str, int | None]:
    """Pages of the PDF of every input and output, by file stem; None where no PDF came out."""
    folder = tmp_path_factory.mktemp("libreoffice")
    files = []
    for name in DECKS:
        files += [CORPUS / name, *edited_copies(CORPUS / name, folder)]
    return pdf_page_counts(files, folder)


@pytest.mark.parametrize("variant", VARIANTS)
@pytest.mark.parametrize("deck", DECKS)
def test_edited_deck_converts_with_every_page(page_counts, deck, variant):
    stem = Path(deck).stem
    assert page_counts[stem], f"LibreOffice did not convert the input {deck}"
    assert page_counts[f"{stem}-{variant}"] == page_counts[stem]
