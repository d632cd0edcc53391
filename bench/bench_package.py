# bench_package - times inspection, round trip and a one-part rewrite against zipfile+hashlib and a plain copy.
"""Usage: python3 bench/bench_package.py [--repeat N] [--corpus DIR]

Needs the installed velmora_native module and python-pptx (with Pillow, which it installs).
The decks are generated once and kept in bench/.cache/ (see common.py).
"""
from __future__ import annotations

import hashlib
import json
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

import velmora_native

from common import DEFAULT_CORPUS, best_of, big_deck, child_peak_rss_mib, is_available, repeat_parser, scratch_folder, small_deck


def zipfile_manifest(path: Path) -> str:
    """The same manifest as inspect_package_json, computed with zipfile and hashlib."""
    kinds = ((".rels", "relationships"), ("vbaProject.bin", "vba"), (".xml", "xml"))
    parts = []
    with zipfile.ZipFile(path) as archive:
        for info in archive.infolist():
            content = archive.read(info)
            name = info.filename
            kind = next((k for suffix, k in kinds if name.endswith(suffix)), None)
            if kind is None:
                kind = "media" if name.startswith("ppt/media/") else "embedding" if name.startswith("ppt/embeddings/") else "binary"
            parts.append({"name": name, "size": len(content), "sha256": hashlib.sha256(content).hexdigest(), "kind": kind})
    parts.sort(key=lambda part: part["name"].encode())
    return json.dumps({"path": str(path), "parts": parts}, indent=2, ensure_ascii=False)


def rewrite(source: Path, output: Path) -> None:
    """The raw-copy rewrite with one replaced part: a text box added to the first slide."""
    velmora_native.add_slide_text_box_json(str(source), str(output), 0, 914400, 914400, 1828800, 457200)


CHILD_CODE = """
import sys, velmora_native
operation, source, output = sys.argv[1:4]
if operation == "import":
    pass
elif operation == "inspect":
    velmora_native.inspect_package_json(source)
elif operation == "roundtrip":
    velmora_native.roundtrip_package_json(source, output)
else:
    velmora_native.add_slide_text_box_json(source, output, 0, 914400, 914400, 1828800, 457200)
"""


def operation_peak_rss_mib(operation: str, source: Path, output: Path) -> float:
    """Peak resident memory of a fresh interpreter running one operation."""
    return child_peak_rss_mib(CHILD_CODE, operation, str(source), str(output))


def readable_corpus(corpus: Path) -> list[Path]:
    files = []
    for path in sorted(corpus.glob("*")):
        if path.suffix == ".md" or not path.is_file():
            continue
        try:
            zipfile_manifest(path)
        except (zipfile.BadZipFile, OSError):
            continue
        files.append(path)
    return files


def main() -> None:
    parser = repeat_parser(__doc__.splitlines()[0])
    parser.add_argument("--corpus", type=Path, default=DEFAULT_CORPUS)
    options = parser.parse_args()

    big = big_deck()
    small = small_deck()
    corpus = readable_corpus(options.corpus) if options.corpus.is_dir() else []
    print(f"big deck: {big.stat().st_size / 1e6:.1f} MB, small deck: {small.stat().st_size / 1e3:.1f} kB, "
          f"corpus: {len(corpus)} readable files, {sum(p.stat().st_size for p in corpus) / 1e6:.1f} MB")

    rows: list[tuple[str, float | None, str, float]] = []
    with scratch_folder() as scratch:
        repeat = options.repeat

        if corpus:
            rows.append((
                f"inspect corpus ({len(corpus)} files)",
                best_of(repeat, lambda: [velmora_native.inspect_package_json(str(p)) for p in corpus]),
                "zipfile+hashlib",
                best_of(repeat, lambda: [zipfile_manifest(p) for p in corpus]),
            ))
        rows.append((
            "inspect big deck",
            best_of(repeat, lambda: velmora_native.inspect_package_json(str(big))),
            "zipfile+hashlib",
            best_of(repeat, lambda: zipfile_manifest(big)),
        ))
        copy_time = best_of(repeat, lambda output: shutil.copyfile(big, output), scratch)
        rows.append((
            "roundtrip big deck",
            best_of(repeat, lambda output: velmora_native.roundtrip_package_json(str(big), str(output)), scratch),
            "copyfile",
            copy_time,
        ))
        available = is_available(lambda: rewrite(small, scratch / "probe.pptx"))
        rows.append((
            "rewrite one part, big deck",
            best_of(repeat, lambda output: rewrite(big, output), scratch) if available else None,
            "copyfile",
            copy_time,
        ))

        print()
        print(f"{'operation':<34} {'velmora s':>10}   {'baseline':<16} {'baseline s':>10} {'ratio':>7}")
        for label, ours, baseline, theirs in rows:
            ours_text = f"{ours:10.4f}" if ours is not None else f"{'n/a':>10}"
            ratio = f"{ours / theirs:7.2f}" if ours is not None else f"{'n/a':>7}"
            print(f"{label:<34} {ours_text}   {baseline:<16} {theirs:10.4f} {ratio}")

        print()
        print(f"{'peak RSS of a child (MiB)':<34} {'small deck':>10} {'big deck':>10}")
        operations = ["import", "inspect", "roundtrip"] + (["rewrite"] if available else [])
        for operation in operations:
            small_rss = operation_peak_rss_mib(operation, small, scratch / "child-small.pptx")
            big_rss = operation_peak_rss_mib(operation, big, scratch / "child-big.pptx")
            print(f"{operation:<34} {small_rss:10.1f} {big_rss:10.1f}")
        if not available:
            print(f"{'rewrite':<34} {'n/a':>10} {'n/a':>10}   (add_slide_text_box_json is not available yet)")


if __name__ == "__main__":
    main()
