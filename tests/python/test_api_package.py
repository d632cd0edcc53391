"""velmora.inspect: the parts of a package, read back with zipfile and hashlib."""
from __future__ import annotations

import hashlib
import zipfile
from pathlib import Path

import pytest

import velmora


def test_inspect_lists_every_entry_with_its_digest(sample_deck: Path) -> None:
    manifest = velmora.inspect(sample_deck)
    with zipfile.ZipFile(sample_deck) as archive:
        expected = {
            info.filename: (info.file_size, hashlib.sha256(archive.read(info)).hexdigest())
            for info in archive.infolist()
        }
    assert manifest["path"] == str(sample_deck)
    assert [part["name"] for part in manifest["parts"]] == sorted(expected, key=lambda n: n.encode())
    assert {part["name"]: (part["size"], part["sha256"]) for part in manifest["parts"]} == expected
    kinds = {part["name"]: part["kind"] for part in manifest["parts"]}
    assert kinds["[Content_Types].xml"] == "xml"
    assert kinds["_rels/.rels"] == "relationships"


def test_inspect_failure_carries_the_file(tmp_path: Path) -> None:
    missing = tmp_path / "absent.pptx"
    with pytest.raises(RuntimeError) as caught:
        velmora.inspect(missing)
    assert caught.value.kind == "io"  # type: ignore[attr-defined]
    assert caught.value.path == str(missing)  # type: ignore[attr-defined]


def test_engine_is_apart_from_the_catalogue() -> None:
    import velmora_native

    assert not hasattr(velmora_native, "inspect")
    assert "inspect" in velmora.__all__
