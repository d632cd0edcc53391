# bench_pictures - times adding pictures to a large deck against python-pptx and a plain copy.
"""Usage: python bench/bench_pictures.py [--repeat N] [--pictures N]

Needs the installed velmora_native module and python-pptx. The deck (300 slides, about 150 MB of
media, see common.py) is generated once and kept in bench/.cache/. Rows:

- one new picture on slide 1, against copying the file and against python-pptx (open, add, save);
- one picture the deck already holds (the reuse search finds its part), against copying the file;
- N different new pictures, one call each (each call reads the previous call's output), against
  python-pptx adding all of them between one open and one save, and against N chained file copies.
"""
from __future__ import annotations

import argparse
import io
import random
import shutil
import zipfile
from pathlib import Path

import velmora_native

from common import SEED, best_of, big_deck, goal_line, noise_image, scratch_folder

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


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=3, help="runs per measurement; the best is reported")
    parser.add_argument("--pictures", type=int, default=100, help="pictures in the many-pictures rows")
    options = parser.parse_args()

    deck = big_deck()
    print(f"deck: {deck.name}, {deck.stat().st_size / 1e6:.1f} MB; best of {options.repeat}")
    with scratch_folder() as scratch:
        images = new_pictures(scratch, options.pictures)
        known = deck_picture(deck, scratch)
        one = best_of(options.repeat, lambda output: velmora_one(deck, images[0], output), scratch)
        reused = best_of(options.repeat, lambda output: velmora_one(deck, known, output), scratch)
        pptx_one = best_of(options.repeat, lambda output: pptx_pictures(deck, images[:1], output), scratch)
        copy = best_of(options.repeat, lambda output: shutil.copyfile(deck, output), scratch)
        many = best_of(1, lambda output: chained(deck, images, output, velmora_one), scratch)
        copies = best_of(1, lambda output: chained(deck, images, output, lambda s, _, o: shutil.copyfile(s, o)),
                         scratch)
        pptx_many = best_of(1, lambda output: pptx_pictures(deck, images, output), scratch)

    print(f"{'':<40} {'seconds':>9}")
    rows = (("velmora, one new picture", one), ("velmora, one picture already held", reused),
            ("python-pptx, one new picture", pptx_one), ("shutil.copyfile", copy),
            (f"velmora, {options.pictures} pictures, one call each", many),
            (f"python-pptx, {options.pictures} pictures, one save", pptx_many),
            (f"shutil.copyfile, {options.pictures} chained copies", copies))
    for label, seconds in rows:
        print(f"{label:<40} {seconds:9.4f}")
    print()
    print(goal_line("python-pptx / velmora (one)", pptx_one / one, GOAL_VS_PPTX, at_least=True))
    print(goal_line("velmora / copyfile (one)", one / copy, GOAL_VS_COPY, at_least=False))
    print(goal_line("velmora / copyfile (held)", reused / copy, GOAL_VS_COPY, at_least=False))
    print(f"{'python-pptx / velmora (many)':<32} {pptx_many / many:8.2f}x")
    print(f"{'velmora / copyfile (many)':<32} {many / copies:8.2f}x")


if __name__ == "__main__":
    main()
