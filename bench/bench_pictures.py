# bench_pictures - times adding pictures to a large deck against python-pptx and a plain copy.
"""Usage: python bench/bench_pictures.py [--repeat N] [--warmup N] [--small] [--pictures N]

Needs the installed velmora_native module and python-pptx. The deck (300 slides, about 150 MB of
media; --small: 3 slides, see common.py) is generated once and kept in bench/.cache/. Every
comparison is timed by the harness of common.py, and the outputs of velmora and python-pptx must
read back with python-pptx to the same pictures (bytes and place) on slide 1:

- one new picture on slide 1, against copying the file and against python-pptx (open, add, save);
- one picture the deck already holds (the reuse search finds its part), against the same two;
- N different new pictures, one call each (each call reads the previous call's output), against
  python-pptx adding all of them between one open and one save, and against N chained file copies.
"""
from __future__ import annotations

import io
import random
import shutil
import zipfile
from pathlib import Path

import velmora_native

from common import (SEED, Side, big_deck, compare, copy_side, noise_image, print_timings, ratio_line, repeat_parser,
                    scratch_folder, small_deck)

BOX = (914400, 914400, 1828800, 1371600)  # x, y, cx, cy in EMU
GOAL_VS_PPTX = 20.0  # at least this many times faster than python-pptx
GOAL_VS_COPY = 1.5  # at most this many times slower than copying the file


def new_pictures(folder: Path, count: int) -> list[Path]:
    """`count` distinct small noise pictures (PNG and JPEG) that the deck does not hold."""
    rng = random.Random(SEED + 1)
    paths = []
    for index in range(count):
        data = noise_image(rng, index, 96, 72)
        path = folder / f"new-{index}.{'jpg' if index % 3 == 2 else 'png'}"
        path.write_bytes(data)
        paths.append(path)
    return paths


def deck_picture(deck: Path, folder: Path) -> Path:
    """A copy of the last PNG the deck holds (the reuse search reads past every other candidate)."""
    with zipfile.ZipFile(deck) as archive:
        name = [n for n in archive.namelist() if n.startswith("ppt/media/image") and n.endswith(".png")][-1]
        path = folder / "in-deck.png"
        path.write_bytes(archive.read(name))
    return path


def velmora_one(source: Path, image: Path, output: Path) -> None:
    velmora_native.add_slide_image_json(str(source), str(output), 0, str(image), *BOX)


def chained(source: Path, images: list[Path], output: Path, step) -> None:
    """step(input, image, output) once per picture, each on the output of the one before; the last
    writes `output`."""
    current = source
    steps = [output.with_suffix(f".step{k % 2}.pptx") for k in range(len(images) - 1)] + [output]
    for image, target in zip(images, steps):
        step(current, image, target)
        if current != source:
            current.unlink()
        current = target


def pptx_pictures(source: Path, images: list[Path], output: Path) -> None:
    from pptx import Presentation
    from pptx.util import Emu

    deck = Presentation(str(source))
    shapes = deck.slides[0].shapes
    for image in images:
        shapes.add_picture(io.BytesIO(image.read_bytes()), *(Emu(v) for v in BOX))
    deck.save(str(output))


def slide_one_pictures(output: Path, _) -> list[tuple]:
    """Every picture on slide 1 in shape order: the SHA-256 of its bytes and its place."""
    import hashlib

    from pptx import Presentation

    return [(hashlib.sha256(shape.image.blob).hexdigest(), shape.left, shape.top, shape.width, shape.height)
            for shape in Presentation(str(output)).slides[0].shapes if shape.shape_type == 13]


def main() -> None:
    parser = repeat_parser(__doc__.splitlines()[0])
    parser.add_argument("--pictures", type=int, default=100, help="pictures added one call each in the last row")
    options = parser.parse_args()
    deck = small_deck() if options.small else big_deck()
    print(f"deck: {deck.name}, {deck.stat().st_size / 1e6:.1f} MB")
    with scratch_folder() as scratch:
        images = new_pictures(scratch, options.pictures)
        known = deck_picture(deck, scratch)
        for label, image in (("one new picture", images[0]), ("one picture the deck holds", known)):
            print(label)
            timings = compare([Side("velmora", lambda o, i=image: velmora_one(deck, i, o), outcome=slide_one_pictures),
                               Side("python-pptx", lambda o, i=image: pptx_pictures(deck, [i], o),
                                    outcome=slide_one_pictures),
                               copy_side(deck)], options.repeat, options.warmup, scratch)
            print_timings(timings)
            print(ratio_line("python-pptx / velmora", timings["python-pptx"], timings["velmora"], GOAL_VS_PPTX,
                             at_least=True))
            print(ratio_line("velmora / copyfile", timings["velmora"], timings["shutil.copyfile"], GOAL_VS_COPY))
            print()
        print(f"{options.pictures} new pictures")
        timings = compare(
            [Side("velmora, one call each", lambda o: chained(deck, images, o, velmora_one), outcome=slide_one_pictures),
             Side("python-pptx, one save", lambda o: pptx_pictures(deck, images, o), outcome=slide_one_pictures),
             Side("chained copies", lambda o: chained(deck, images, o, lambda s, _, t: shutil.copyfile(s, t)))],
            options.repeat, options.warmup, scratch)
        print_timings(timings)
        print(ratio_line("python-pptx / velmora", timings["python-pptx, one save"], timings["velmora, one call each"]))
        print(ratio_line("velmora / chained copies", timings["velmora, one call each"], timings["chained copies"]))


if __name__ == "__main__":
    main()
