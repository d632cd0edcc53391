# common - the generated decks, the timer and the scratch outputs shared by the benchmarks.
"""Decks are generated with python-pptx (and Pillow, which python-pptx installs) once and kept
in bench/.cache/ (git-ignored; delete it to regenerate). Nothing here needs more than what
scripts/setup.sh installs."""
from __future__ import annotations

import argparse
import functools
import gc
import io
import itertools
import os
import random
import subprocess
import sys
import tempfile
import time
from contextlib import contextmanager
from pathlib import Path
from typing import Callable, Iterator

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


def text_deck(media: bool) -> Path:
    """300 text slides; with media, each also holds a noise picture (about 150 MB in all)."""
    name = f"text-{BIG_SLIDES}-slides{'-media' if media else ''}.pptx"
    return cached(name, lambda p: make_text_deck(p, BIG_SLIDES, BIG_IMAGE_BYTES if media else 0))


def runs_deck(runs: int) -> Path:
    """One slide holding `runs` runs, 100 to a paragraph."""
    return cached(f"runs-{runs}.pptx", lambda p: make_runs_deck(p, -(-runs // 100), min(runs, 100)))


def repeat_parser(description: str) -> argparse.ArgumentParser:
    """A benchmark's command line with its --repeat option; add the benchmark's own options to it."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--repeat", type=int, default=3, help="runs per measurement; the best is reported")
    return parser


def deck_and_repeat(description: str, deck: Callable[[], Path] = big_deck) -> tuple[Path, int]:
    """The --repeat option of a benchmark on one cached deck (the big deck unless told), and the
    deck; prints both."""
    repeat = repeat_parser(description).parse_args().repeat
    path = deck()
    print(f"deck: {path.name}, {path.stat().st_size / 1e6:.1f} MB; best of {repeat}")
    return path, repeat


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


def best_of(repeat: int, action: Callable, scratch: Path | None = None,
            look: Callable[[Path], None] | None = None) -> float:
    """The best wall time of `repeat` runs, with the garbage collector off while timing, as timeit does.

    With scratch, every run gets an output path of its own (action(output)), removed once the run
    is timed (after look(output), untimed, when given): a run never writes over a file the
    previous run may still be flushing, and the outputs do not pile up on the disk."""
    best = float("inf")
    for _ in range(repeat):
        output = fresh_output(scratch) if scratch is not None else None
        gc.collect()
        gc.disable()
        try:
            start = time.perf_counter()
            action() if output is None else action(output)
            best = min(best, time.perf_counter() - start)
        finally:
            gc.enable()
        if output is not None:
            if look is not None:
                look(output)
            output.unlink(missing_ok=True)
    return best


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


def goal_line(label: str, value: float, goal: float, at_least: bool) -> str:
    met = value >= goal if at_least else value <= goal
    sign = ">=" if at_least else "<="
    return f"{label:<32} {value:8.2f}x  (goal {sign} {goal:g}x: {'met' if met else 'missed'})"
