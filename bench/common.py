# common - the generated decks, the comparison harness and the scratch outputs shared by the benchmarks.
"""Decks are generated with python-pptx (and Pillow, which python-pptx installs) once and kept
in bench/.cache/ (git-ignored; delete it to regenerate). Nothing here needs more than what
scripts/setup.sh installs."""
from __future__ import annotations

import argparse
import atexit
import functools
import gc
import io
import itertools
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from contextlib import contextmanager
from dataclasses import dataclass
from pathlib import Path
from typing import Any, Callable, Iterator

HERE = Path(__file__).resolve().parent
CACHE = HERE / ".cache"


def _default_corpus() -> Path:
    """The shared corpus beside the repository (VELMORA_SHARED overrides it), as the tests find it."""
    candidates = [Path(os.environ["VELMORA_SHARED"])] if "VELMORA_SHARED" in os.environ else []
    # The repository's parent and grandparent (a checkout may sit right below the root).
    candidates += [folder / "shared" for folder in list(HERE.parents)[1:3]] + [Path("/work/shared")]
    return next((c / "corpus" for c in candidates if (c / "corpus").is_dir()), candidates[-1] / "corpus")


DEFAULT_CORPUS = _default_corpus()
BIG_SLIDES = 300
BIG_IMAGE_BYTES = 150_000_000  # noise images do not compress, so the package is about this large
BIG_IMAGE_SIZE = (1024, 768)
SMALL_SLIDES = 3
NOT_AVAILABLE = "not available yet"
SEED = 20240517


def noise_image(rng: random.Random, index: int, width: int, height: int) -> bytes:
    """A random-noise picture: PNG for two of every three, JPEG for the third."""
    from PIL import Image

    picture = Image.frombytes("RGB", (width, height), rng.randbytes(width * height * 3))
    buffer = io.BytesIO()
    if index % 3 == 2:
        picture.save(buffer, "JPEG", quality=95)
    else:
        picture.save(buffer, "PNG")
    return buffer.getvalue()


@functools.cache
def noise_pool(image_bytes: int, size: tuple[int, int]) -> tuple[bytes, ...]:
    """Distinct noise pictures totalling at least image_bytes (python-pptx stores a repeated picture once)."""
    rng = random.Random(SEED)
    images: list[bytes] = []
    while sum(map(len, images)) < image_bytes:
        images.append(noise_image(rng, len(images), *size))
    return tuple(images)


def save_atomically(deck, path: Path) -> None:
    path.parent.mkdir(parents=True, exist_ok=True)
    partial = path.with_suffix(".partial")
    deck.save(partial)
    partial.replace(path)


def add_picture(slide, image: bytes) -> None:
    from pptx.util import Emu

    slide.shapes.add_picture(io.BytesIO(image), Emu(457200), Emu(1371600), width=Emu(6096000))


def make_media_deck(path: Path, slides: int, image_bytes: int, size: tuple[int, int]) -> None:
    """`slides` slides, each with a text box and one picture from the noise pool."""
    from pptx import Presentation
    from pptx.util import Emu, Pt

    images = noise_pool(image_bytes, size)
    deck = Presentation()
    blank = deck.slide_layouts[6]
    for index in range(slides):
        slide = deck.slides.add_slide(blank)
        box = slide.shapes.add_textbox(Emu(457200), Emu(228600), Emu(8229600), Emu(914400))
        box.text_frame.text = f"Slide {index + 1}: measured content"
        box.text_frame.paragraphs[0].runs[0].font.size = Pt(28)
        add_picture(slide, images[index % len(images)])
    save_atomically(deck, path)


# The slide of the text decks. Shapes counted over the whole slide (groups included): 0 the
# text box, 1 and 2 the group's members. Runs in document order: 6 in the text box, 1 in each
# member, 9 in the table's cells.
TEXT_SLIDE_SHAPES = 3
TEXT_SLIDE_RUNS = 15
TABLE_SIZE = 3
WORD = "measured"  # found in every run of the text decks


def fill_text_slide(slide, number: int) -> None:
    """A text box of two paragraphs of three runs, a group of two text boxes and a 3 x 3 table."""
    from pptx.util import Emu

    box = slide.shapes.add_textbox(Emu(457200), Emu(228600), Emu(8229600), Emu(914400))
    frame = box.text_frame
    paragraphs = [frame.paragraphs[0], frame.add_paragraph()]
    for paragraph, words in zip(paragraphs, ((f"Slide {number}", f" {WORD} ", "title"), (f"a {WORD}", " second ", f"{WORD} line"))):
        for word in words:
            paragraph.add_run().text = word
    group = slide.shapes.add_group_shape()
    for index in range(2):
        member = group.shapes.add_textbox(Emu(7000000), Emu(1400000 + 500000 * index), Emu(1500000), Emu(400000))
        member.text_frame.text = f"grouped {WORD} {index}"
    table = slide.shapes.add_table(TABLE_SIZE, TABLE_SIZE, Emu(457200), Emu(4500000), Emu(6000000), Emu(1200000)).table
    for row, column in itertools.product(range(TABLE_SIZE), repeat=2):
        table.cell(row, column).text = f"{WORD} {row},{column}"


def make_text_deck(path: Path, slides: int, image_bytes: int) -> None:
    """`slides` text slides (fill_text_slide); with image_bytes, each also holds a noise picture."""
    from pptx import Presentation

    images = noise_pool(image_bytes, BIG_IMAGE_SIZE) if image_bytes else ()
    deck = Presentation()
    blank = deck.slide_layouts[6]
    for index in range(slides):
        slide = deck.slides.add_slide(blank)
        fill_text_slide(slide, index + 1)
        if images:
            add_picture(slide, images[index % len(images)])
    save_atomically(deck, path)


def make_runs_deck(path: Path, paragraphs: int, runs_per_paragraph: int) -> None:
    """One slide with one text box holding paragraphs x runs_per_paragraph runs."""
    from pptx import Presentation
    from pptx.util import Emu

    deck = Presentation()
    box = deck.slides.add_slide(deck.slide_layouts[6]).shapes.add_textbox(Emu(0), Emu(0), Emu(9000000), Emu(6000000))
    frame = box.text_frame
    for index in range(paragraphs):
        paragraph = frame.paragraphs[0] if index == 0 else frame.add_paragraph()
        for run in range(runs_per_paragraph):
            paragraph.add_run().text = f"w{index * runs_per_paragraph + run} "
    save_atomically(deck, path)


def cached(name: str, make: Callable[[Path], None]) -> Path:
    path = CACHE / name
    if not path.exists():
        print(f"generating {path} ...", flush=True)
        make(path)
    return path


def big_deck() -> Path:
    """300 slides, a text box and a noise picture each, about 150 MB."""
    return cached(f"big-{BIG_SLIDES}-slides.pptx",
                  lambda p: make_media_deck(p, BIG_SLIDES, BIG_IMAGE_BYTES, BIG_IMAGE_SIZE))


def small_deck() -> Path:
    """The same construction with three slides and one tiny picture."""
    return cached(f"small-{SMALL_SLIDES}-slides.pptx", lambda p: make_media_deck(p, SMALL_SLIDES, 1, (64, 48)))


def text_deck(media: bool, slides: int = BIG_SLIDES) -> Path:
    """`slides` text slides (300 unless told); with media, each also holds a noise picture (about
    150 MB in all for 300 slides, 500 kB a slide)."""
    name = f"text-{slides}-slides{'-media' if media else ''}.pptx"
    image_bytes = BIG_IMAGE_BYTES * slides // BIG_SLIDES if media else 0
    return cached(name, lambda p: make_text_deck(p, slides, image_bytes))


def runs_deck(runs: int) -> Path:
    """One slide holding `runs` runs, 100 to a paragraph."""
    return cached(f"runs-{runs}.pptx", lambda p: make_runs_deck(p, -(-runs // 100), min(runs, 100)))


class HarnessParser(argparse.ArgumentParser):
    """An argument parser whose parse_args also sets up the harness from its options (the page
    cache flush) and prints how the bench measures: rounds, flush and load average."""

    def parse_args(self, *arguments, **keywords):  # type: ignore[override]
        options = super().parse_args(*arguments, **keywords)
        configure_flush(not getattr(options, "no_flush", False))
        # Paths given on the command line (a corpus, a deck) are inputs the fadvise flush must reach.
        for value in vars(options).values():
            for item in value if isinstance(value, list) else [value]:
                if isinstance(item, Path):
                    flush_inputs(item)
        print(f"harness: {options.repeat} interleaved rounds after {options.warmup} warm-up run(s) of every side; "
              f"page cache: {flush_method()}; load average {load_text(os.getloadavg())} (1, 5, 15 min)", flush=True)
        atexit.register(lambda: print(f"load average at the end: {load_text(os.getloadavg())} (1, 5, 15 min)"))
        return options


def repeat_parser(description: str) -> argparse.ArgumentParser:
    """A benchmark's command line with the harness's options (--repeat, --warmup, --small,
    --no-flush); add the benchmark's own options to it."""
    parser = HarnessParser(description=description)
    parser.add_argument("--repeat", type=int, default=3,
                        help="timed runs of every side, interleaved (default 3)")
    parser.add_argument("--warmup", type=int, default=1,
                        help="untimed runs of every side before timing (default 1; at least one run is checked)")
    parser.add_argument("--small", action="store_true",
                        help="the small generated decks instead of the large ones: proves the bench works, times little")
    parser.add_argument("--no-flush", action="store_true",
                        help="keep the page cache between runs (default: flush it before every timed run)")
    return parser


def deck_and_options(description: str, deck: Callable[[], Path] = big_deck,
                     small: Callable[[], Path] = small_deck) -> tuple[Path, argparse.Namespace]:
    """The options of a benchmark on one cached deck (the big deck unless told; with --small the
    small one), and the deck; prints the deck."""
    options = repeat_parser(description).parse_args()
    path = small() if options.small else deck()
    print(f"deck: {path.name}, {path.stat().st_size / 1e6:.1f} MB")
    return path, options


_run_numbers = itertools.count()


@contextmanager
def scratch_folder() -> Iterator[Path]:
    """A temporary folder inside the cache, removed with everything in it at the end."""
    CACHE.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=CACHE) as name:
        yield Path(name)


def fresh_output(scratch: Path, suffix: str = ".pptx") -> Path:
    """A path no run has written yet."""
    return scratch / f"out-{next(_run_numbers)}{suffix}"


# --- the page cache
#
# Before every timed run the page cache is flushed, so that no side reads its input from memory
# that the previous run left warm: as root, dirty pages are written (sync) and the whole page cache
# is dropped (/proc/sys/vm/drop_caches, 1: the page cache alone; the kernel's caches of directory
# entries and inodes are not the page cache, and dropping them too would add the disk's latency
# of looking up each path again to both sides); otherwise the inputs' cached pages are dropped with
# posix_fadvise(POSIX_FADV_DONTNEED): every file below the cache (the generated decks, the inputs
# a bench copies into its scratch folder), the corpus, and the paths given on the command line.
# --no-flush keeps the cache (the runs then read warm inputs).

DROP_CACHES = Path("/proc/sys/vm/drop_caches")
_flush: dict[str, Any] = {"wanted": True, "method": None}
_flush_inputs: set[Path] = set()


def configure_flush(wanted: bool) -> None:
    _flush["wanted"] = wanted
    _flush["method"] = None


def flush_method() -> str:
    """How the harness flushes the page cache: "drop_caches", "posix_fadvise" or "not flushed"."""
    if _flush["method"] is None:
        if not _flush["wanted"]:
            _flush["method"] = "not flushed (--no-flush)"
        else:
            try:
                os.sync()
                DROP_CACHES.write_text("1\n")
                _flush["method"] = "drop_caches"
            except OSError:
                _flush["method"] = "posix_fadvise" if hasattr(os, "posix_fadvise") else "not flushed (no way to flush)"
    return _flush["method"]


def flush_inputs(*paths: Path) -> None:
    """Names files (or folders of files) whose cached pages the posix_fadvise flush drops, besides
    the cache folder and the corpus."""
    _flush_inputs.update(Path(p) for p in paths)


def _fadvise_files() -> Iterator[Path]:
    """The generated decks and the scratch inputs below the cache, the corpus and the named inputs."""
    yield from (p for p in CACHE.rglob("*") if p.is_file())
    for place in (DEFAULT_CORPUS, *_flush_inputs):
        if place.is_dir():
            yield from (p for p in place.iterdir() if p.is_file())
        elif place.is_file():
            yield place


def flush_page_cache() -> None:
    method = flush_method()
    if method == "drop_caches":
        os.sync()
        DROP_CACHES.write_text("1\n")
    elif method == "posix_fadvise":
        for path in _fadvise_files():
            try:
                descriptor = os.open(path, os.O_RDONLY)
            except OSError:
                continue
            try:
                os.fdatasync(descriptor)
                os.posix_fadvise(descriptor, 0, 0, os.POSIX_FADV_DONTNEED)
            except OSError:
                pass
            finally:
                os.close(descriptor)


def load_text(load: tuple[float, ...]) -> str:
    return " ".join(f"{value:.2f}" for value in load)


# --- the comparison harness
#
# Every side of a comparison is measured the same way: each side runs --warmup times untimed,
# then --repeat rounds follow in which every side runs once, the sides in turn (round r starts
# with side r mod n, so no side always runs first, right after another's writes); every run gets
# a fresh output path, removed once the run is timed; the page cache is flushed before every
# timed run (above); the garbage collector is off while a run is timed, as timeit does. The load
# average is taken when a comparison starts and when it ends, and printed with its table. The
# first run of each side (a warm-up, or the first timed run without warm-up) is checked: the
# sides that read their result back must agree, or the bench stops.
# Ratios are taken round by round (the two runs of a ratio ran next to each other) and reported
# as min / median / max over the rounds; a goal is judged on the median.


@dataclass
class Side:
    """One side of a comparison. `run(output)` writes to the path it is given (`run()` when
    `writes` is false) and returns what it produced. `outcome(output, returned)` reads the result
    back independently of the side that made it (python-pptx, openpyxl, zipfile, lxml); sides
    with an outcome must produce equal outcomes. A floor such as a file copy does other work and
    has none."""
    label: str
    run: Callable[..., Any]
    writes: bool = True
    outcome: Callable[[Path | None, Any], Any] | None = None
    suffix: str = ".pptx"


@dataclass
class Timings:
    label: str
    seconds: list[float]
    load: tuple[tuple[float, ...], tuple[float, ...]] | None = None  # the load average at start and end

    @property
    def best(self) -> float:
        return min(self.seconds)

    @property
    def median(self) -> float:
        return statistics.median(self.seconds)

    @property
    def worst(self) -> float:
        return max(self.seconds)


class DifferentResults(SystemExit):
    """The sides of a comparison did not produce the same result."""


def _run_once(side: Side, scratch: Path | None, timed: bool, check: dict | None) -> float:
    output = None
    if side.writes:
        if scratch is None:
            raise ValueError(f"{side.label}: a side that writes needs a scratch folder")
        output = fresh_output(scratch, side.suffix)
    if timed:
        flush_page_cache()
    gc.collect()
    gc.disable()
    try:
        start = time.perf_counter()
        returned = side.run(output) if side.writes else side.run()
        seconds = time.perf_counter() - start
    finally:
        gc.enable()
    if check is not None and side.outcome is not None:
        check[side.label] = side.outcome(output, returned)
    if output is not None:
        if output.is_dir():
            shutil.rmtree(output, ignore_errors=True)
        else:
            output.unlink(missing_ok=True)
    return seconds


def same_outcomes(outcomes: dict[str, Any]) -> str:
    """Stops the bench unless every outcome equals the first; else says which sides agreed."""
    labels = list(outcomes)
    for label in labels[1:]:
        if outcomes[label] != outcomes[labels[0]]:
            first, other = repr(outcomes[labels[0]]), repr(outcomes[label])
            at = next((i for i, (a, b) in enumerate(zip(first, other)) if a != b), min(len(first), len(other)))
            raise DifferentResults(f"{labels[0]} and {label} produced different results; first difference at "
                                   f"character {at}:\n  {first[max(0, at - 80):at + 80]}\n  {other[max(0, at - 80):at + 80]}")
    if len(labels) == 1:
        shown = outcomes[labels[0]]
        return f"checked {labels[0]}: {shown}" if isinstance(shown, str) else f"checked {labels[0]}"
    return f"same result: {', '.join(labels)}"


def compare(sides: list[Side], repeat: int, warmup: int = 1, scratch: Path | None = None,
            quiet: bool = False) -> dict[str, Timings]:
    """Times the sides as described above and returns their timings by label."""
    load_at_start = os.getloadavg()
    outcomes: dict[str, Any] = {}
    checked: set[str] = set()
    for side in sides:
        for _ in range(warmup):
            _run_once(side, scratch, False, outcomes if side.label not in checked else None)
            checked.add(side.label)
    times: dict[str, list[float]] = {side.label: [] for side in sides}
    for round_number in range(repeat):
        for k in range(len(sides)):
            side = sides[(round_number + k) % len(sides)]
            check = outcomes if side.label not in checked else None
            times[side.label].append(_run_once(side, scratch, True, check))
            checked.add(side.label)
    verdict = same_outcomes(outcomes) if outcomes else "(results not compared)"
    load = (load_at_start, os.getloadavg())
    if not quiet:
        print(f"  {verdict}")
    return {label: Timings(label, seconds, load) for label, seconds in times.items()}


def load_line(timings: dict[str, Timings] | list[Timings]) -> str:
    """The load average when the comparison started and ended, and how the page cache was flushed."""
    rows = list(timings.values()) if isinstance(timings, dict) else timings
    loads = [t.load for t in rows if t.load is not None]
    if not loads:
        return f"page cache: {flush_method()}"
    start, end = loads[0][0], loads[-1][1]
    return f"load average {load_text(start)} at start, {load_text(end)} at end; page cache: {flush_method()}"


def ratios(numerator: Timings, denominator: Timings) -> tuple[float, float, float]:
    """min, median and max over the rounds of numerator / denominator, round by round."""
    values = [a / b for a, b in zip(numerator.seconds, denominator.seconds)]
    return min(values), statistics.median(values), max(values)


def print_timings(timings: dict[str, Timings] | list[Timings], unit: str = "s") -> None:
    rows = list(timings.values()) if isinstance(timings, dict) else timings
    width = max([len(t.label) for t in rows] + [24])
    print(f"  {'':<{width}} {'best':>9} {'median':>9} {'max':>9}  ({len(rows[0].seconds)} runs each, seconds)")
    for t in rows:
        print(f"  {t.label:<{width}} {t.best:9.4f} {t.median:9.4f} {t.worst:9.4f}")
    print(f"  ({load_line(rows)})")


def ratio_line(label: str, numerator: Timings, denominator: Timings, goal: float | None = None,
               at_least: bool = False) -> str:
    """The ratio's min / median / max over the rounds, and the goal judged on the median."""
    low, middle, high = ratios(numerator, denominator)
    line = f"  {label:<34} min {low:7.2f}x  median {middle:7.2f}x  max {high:7.2f}x"
    if goal is not None:
        met = middle >= goal if at_least else middle <= goal
        line += f"  (goal {'>=' if at_least else '<='} {goal:g}x: {'met' if met else 'missed'})"
    return line


def copy_side(source: Path, label: str = "shutil.copyfile") -> Side:
    """A plain copy of the file: the floor of any road that writes a new package."""
    return Side(label, lambda output: shutil.copyfile(source, output))


def pptx_texts(path: Path) -> list[list[str]]:
    """Per slide, every paragraph's text in shape order (group members and table cells included),
    read with python-pptx: what two decks that got the same text edit must agree on."""
    from pptx import Presentation

    def shape_texts(shape) -> list[str]:
        texts: list[str] = []
        if shape.has_text_frame:
            texts += [p.text for p in shape.text_frame.paragraphs]
        if getattr(shape, "has_table", False) and shape.has_table:
            texts += [p.text for row in shape.table.rows for cell in row.cells for p in cell.text_frame.paragraphs]
        if shape.shape_type == 6:  # a group
            for member in shape.shapes:
                texts += shape_texts(member)
        return texts

    return [[text for shape in slide.shapes for text in shape_texts(shape)] for slide in Presentation(str(path)).slides]


# Starts the measured interpreter and reports its peak. Linux folds the resident
# size a process had before exec into its maxrss, so the measured child must be
# forked from this small launcher, not from the benchmark, which holds far more.
LAUNCHER_CODE = """
import resource, subprocess, sys
subprocess.run([sys.executable, "-c", *sys.argv[1:]], check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
"""


def peak_rss_mib(child_code: str, *arguments: str) -> float:
    """Peak resident memory of a fresh interpreter running child_code with the arguments in sys.argv[1:]."""
    import subprocess
    import sys

    launched = subprocess.run([sys.executable, "-c", LAUNCHER_CODE, child_code, *arguments],
                              check=True, capture_output=True, text=True)
    return int(launched.stdout) / 1024  # kilobytes on Linux


def is_available(call: Callable[[], object]) -> bool:
    """False when the call raises the module's "not available yet" error."""
    try:
        call()
    except RuntimeError as error:
        if NOT_AVAILABLE in str(error):
            return False
        raise
    return True
