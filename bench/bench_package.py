# bench_package - times inspection, round trip and a one-part rewrite against zipfile+hashlib and a plain copy.
"""Usage: python3 bench/bench_package.py [--repeat N] [--warmup N] [--small] [--corpus DIR]

Needs the installed velmora_native module and python-pptx (with Pillow, which it installs).
The decks are generated once and kept in bench/.cache/ (see common.py); --small times the small
deck where the big one stands and only the five smallest corpus files. Every row is timed by the
harness of common.py. Inspection must give the same parts (names, sizes, hashes, kinds) as the
zipfile manifest, and the round trip the same entries and contents as the copy.
"""
from __future__ import annotations

import hashlib
import json
import zipfile
from pathlib import Path

import velmora_native

from common import (DEFAULT_CORPUS, Side, big_deck, compare, copy_side, fresh_output, is_available, peak_rss_mib,
                    ratios, repeat_parser, scratch_folder, small_deck)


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


def manifest_parts(manifest: str | list[str]) -> list:
    """The parts of one manifest, or of each in a list, without the path."""
    if isinstance(manifest, list):
        return [manifest_parts(one) for one in manifest]
    return [(p["name"], p["size"], p["sha256"], p["kind"]) for p in json.loads(manifest)["parts"]]


def entries(output: Path, _) -> list[tuple[str, str]]:
    """Every entry's name and the SHA-256 of its content, read with zipfile."""
    with zipfile.ZipFile(output) as archive:
        return [(info.filename, hashlib.sha256(archive.read(info)).hexdigest()) for info in archive.infolist()]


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


def child_peak_rss_mib(operation: str, source: Path, output: Path) -> float:
    """Peak resident memory of a fresh interpreter running one operation."""
    return peak_rss_mib(CHILD_CODE, operation, str(source), str(output))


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

    small = small_deck()
    big = small if options.small else big_deck()
    corpus = readable_corpus(options.corpus) if options.corpus.is_dir() else []
    if options.small:
        corpus = sorted(corpus, key=lambda p: p.stat().st_size)[:5]
    print(f"big deck: {big.stat().st_size / 1e6:.1f} MB, small deck: {small.stat().st_size / 1e3:.1f} kB, "
          f"corpus: {len(corpus)} readable files, {sum(p.stat().st_size for p in corpus) / 1e6:.1f} MB")

    rows = []
    same = lambda _, returned: manifest_parts(returned)  # noqa: E731
    with scratch_folder() as scratch:
        def row(label: str, ours: Side, baseline: Side) -> None:
            print(label)
            timings = compare([ours, baseline], options.repeat, options.warmup, scratch)
            rows.append((label, timings[ours.label], baseline.label, timings[baseline.label]))

        if corpus:
            row(f"inspect corpus ({len(corpus)} files)",
                Side("velmora", lambda: [velmora_native.inspect_package_json(str(p)) for p in corpus], writes=False,
                     outcome=same),
                Side("zipfile+hashlib", lambda: [zipfile_manifest(p) for p in corpus], writes=False, outcome=same))
        row("inspect big deck",
            Side("velmora", lambda: velmora_native.inspect_package_json(str(big)), writes=False, outcome=same),
            Side("zipfile+hashlib", lambda: zipfile_manifest(big), writes=False, outcome=same))
        row("roundtrip big deck",
            Side("velmora", lambda output: velmora_native.roundtrip_package_json(str(big), str(output)),
                 outcome=entries),
            Side("copyfile", copy_side(big).run, outcome=entries))
        available = is_available(lambda: rewrite(small, fresh_output(scratch)))
        if available:
            row("rewrite one part, big deck", Side("velmora", lambda output: rewrite(big, output)),
                copy_side(big, "copyfile"))

        print()
        print(f"{'operation':<34} {'velmora s':>10}   {'baseline':<16} {'baseline s':>10} {'ratio min / median / max':>26}")
        for label, ours, baseline, theirs in rows:
            low, middle, high = ratios(ours, theirs)
            print(f"{label:<34} {ours.median:10.4f}   {baseline:<16} {theirs.median:10.4f} "
                  f"{low:8.2f} {middle:8.2f} {high:8.2f}")
        if not available:
            print(f"{'rewrite one part, big deck':<34} {'n/a':>10}   (add_slide_text_box_json is not available yet)")

        print()
        print(f"{'peak RSS of a child (MiB)':<34} {'small deck':>10} {'big deck':>10}")
        operations = ["import", "inspect", "roundtrip"] + (["rewrite"] if available else [])
        for operation in operations:
            # Each child writes an output of its own: none replaces a file another run wrote.
            small_rss = child_peak_rss_mib(operation, small, fresh_output(scratch))
            big_rss = child_peak_rss_mib(operation, big, fresh_output(scratch))
            print(f"{operation:<34} {small_rss:10.1f} {big_rss:10.1f}")


if __name__ == "__main__":
    main()
