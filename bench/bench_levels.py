# bench_levels - DEFLATE level against time and size on real slide XML, to choose the level of changed parts.
"""Usage: python3 bench/bench_levels.py [--corpus DIR] [--repeat N]

Deflates every slide part (ppt/slides/slide*.xml) of the corpus decks with libdeflate at each zlib level
the writer accepts (1-9; the writer runs libdeflate one level above the zlib level, capped at 9) and with
zlib for reference, and prints, per level, the total compressed size, its size against zlib level 6 and the
CPU time of one pass (the median of --repeat passes; process time, so other processes' load counts less).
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


def measure(compress, parts: list[bytes], repeat: int) -> tuple[int, float]:
    times = []
    size = 0
    for _ in range(repeat):
        start = time.process_time()
        size = sum(compress(part) for part in parts)
        times.append(time.process_time() - start)
    return size, statistics.median(times)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--corpus", type=Path, default=DEFAULT_CORPUS)
    parser.add_argument("--repeat", type=int, default=7)
    options = parser.parse_args()
    parts = slide_parts(options.corpus)
    total = sum(map(len, parts))
    print(f"{len(parts)} slide parts, {total / 1e6:.2f} MB of XML, median of {options.repeat} passes")
    lib = libdeflate()
    rows = []
    for level in range(1, 10):
        compressor = lib.libdeflate_alloc_compressor(min(level + 1, 9))
        capacity = lib.libdeflate_deflate_compress_bound(compressor, max(map(len, parts)))
        out = ctypes.create_string_buffer(capacity)
        size, seconds = measure(lambda part: lib.libdeflate_deflate_compress(compressor, part, len(part), out, capacity),
                                parts, options.repeat)
        lib.libdeflate_free_compressor(compressor)
        rows.append((f"writer level {level} (libdeflate {min(level + 1, 9)})", size, seconds))
    for level in (1, 6):
        size, seconds = measure(lambda part: len(zlib.compress(part, level, wbits=-15)), parts, options.repeat)
        rows.append((f"zlib {level}", size, seconds))
    reference = next(size for label, size, _ in rows if label.startswith("writer level 6"))
    reference_time = next(seconds for label, _, seconds in rows if label.startswith("writer level 6"))
    print(f"{'level':32} {'bytes':>10} {'vs level 6':>10} {'ms':>8} {'vs level 6':>10} {'MB/s':>7}")
    for label, size, seconds in rows:
        print(f"{label:32} {size:>10,} {size / reference - 1:>+10.1%} {seconds * 1e3:>8.1f} "
              f"{seconds / reference_time:>9.2f}x {total / seconds / 1e6:>7.0f}")


if __name__ == "__main__":
    main()
