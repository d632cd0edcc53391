# bench_levels - DEFLATE level against time and size on real slide XML, to choose the level of changed parts.
"""Usage: python3 bench/bench_levels.py [--corpus DIR] [--repeat N]

Deflates every slide part (ppt/slides/slide*.xml) of the corpus decks with libdeflate at each zlib level
the writer accepts (1-9; the writer runs libdeflate one level above the zlib level, capped at 9) and with
zlib for reference, and prints, per level, the total compressed size, its size against zlib level 6 and the
CPU time of one pass (process time, so other processes' load counts less), least and median over --repeat
interleaved rounds.
The writer is the engine's own libdeflate, called here through ctypes on the same shared library.
"""
from __future__ import annotations

import argparse
import ctypes
import ctypes.util
import statistics
import sys
import time
import zipfile
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from common import DEFAULT_CORPUS  # noqa: E402


def slide_parts(corpus: Path) -> list[bytes]:
    parts = []
    for deck in sorted(corpus.glob("*.pptx")):
        try:
            with zipfile.ZipFile(deck) as archive:
                parts += [archive.read(name) for name in archive.namelist()
                          if name.startswith("ppt/slides/slide") and name.endswith(".xml")]
        except (zipfile.BadZipFile, OSError, NotImplementedError):
            continue
    return parts


def libdeflate() -> ctypes.CDLL:
    lib = ctypes.CDLL(ctypes.util.find_library("deflate") or "libdeflate.so.0")
    lib.libdeflate_alloc_compressor.restype = ctypes.c_void_p
    lib.libdeflate_alloc_compressor.argtypes = [ctypes.c_int]
    lib.libdeflate_free_compressor.argtypes = [ctypes.c_void_p]
    lib.libdeflate_deflate_compress.restype = ctypes.c_size_t
    lib.libdeflate_deflate_compress.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_void_p,
                                                ctypes.c_size_t]
    lib.libdeflate_deflate_compress_bound.restype = ctypes.c_size_t
    lib.libdeflate_deflate_compress_bound.argtypes = [ctypes.c_void_p, ctypes.c_size_t]
    return lib


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--corpus", type=Path, default=DEFAULT_CORPUS)
    parser.add_argument("--repeat", type=int, default=21)
    options = parser.parse_args()
    parts = slide_parts(options.corpus)
    total = sum(map(len, parts))
    print(f"{len(parts)} slide parts, {total / 1e6:.2f} MB of XML; {options.repeat} rounds, every level once a round")
    lib = libdeflate()
    capacity = 2 * max(map(len, parts)) + 65536
    out = ctypes.create_string_buffer(capacity)
    compressors = []

    def writer_level(level: int):
        compressor = lib.libdeflate_alloc_compressor(min(level + 1, 9))
        compressors.append(compressor)
        return lambda part: lib.libdeflate_deflate_compress(compressor, part, len(part), out, capacity)

    sides = [(f"writer level {level} (libdeflate {min(level + 1, 9)})", writer_level(level)) for level in range(1, 10)]
    sides += [(f"zlib {level}", lambda part, level=level: len(zlib.compress(part, level, wbits=-15))) for level in (1, 6)]
    sizes = {}
    times: dict[str, list[float]] = {label: [] for label, _ in sides}
    for round_ in range(options.repeat):
        # Interleaved rounds, each starting at another side, so a burst of load from elsewhere hits all levels alike.
        for label, compress in sides[round_ % len(sides):] + sides[:round_ % len(sides)]:
            start = time.process_time()
            sizes[label] = sum(compress(part) for part in parts)
            times[label].append(time.process_time() - start)
    for compressor in compressors:
        lib.libdeflate_free_compressor(compressor)
    reference = "writer level 6 (libdeflate 7)"
    print(f"{'level':32} {'bytes':>10} {'vs level 6':>10} {'min ms':>8} {'median ms':>10} {'median vs 6':>11}")
    for label, _ in sides:
        median = statistics.median(times[label])
        print(f"{label:32} {sizes[label]:>10,} {sizes[label] / sizes[reference] - 1:>+10.1%} {min(times[label]) * 1e3:>8.1f} "
              f"{median * 1e3:>10.1f} {median / statistics.median(times[reference]):>10.2f}x")


if __name__ == "__main__":
    main()
