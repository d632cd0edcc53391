# bench_threads - four threads against one on four corpus decks: summaries, a raw-copy edit and a batch.
"""Each row makes the same calls (--calls on each deck, the decks taken in turn) twice: one after
another in one thread, then shared out call by call to four threads (a pool started beforehand;
each thread takes the next call as soon as it is free), so that a deck slower than the others
does not leave three threads idle at the end. The ratio is
the threaded time over the sequential time: with the interpreter lock released while a call
works, it falls towards 1 / cores. Both are timed by the harness of common.py (the same runs,
interleaved, after a warm-up), and both must produce the same results: the same summaries, and
outputs with the same entries and CRC-32s. --small makes 4 calls per deck."""
from __future__ import annotations

import concurrent.futures
import json
import os
from pathlib import Path
from typing import Callable, Iterator

import velmora_native

from common import DEFAULT_CORPUS, Side, compare, print_timings, ratio_line, repeat_parser, scratch_folder

THREADS = 4
GOAL = 0.6
BOX = (457200, 457200, 1828800, 914400)


def batch_of(deck: Path) -> str:
    """A run replaced on every slide that has text, and the first shape's text set on the first."""
    slides = json.loads(velmora_native.summarize_presentation_json(str(deck)))["slides"]
    edits = [{"type": "replace_text_run", "slide_index": i, "run_index": 0, "replacement": "measured"}
             for i, slide in enumerate(slides) if slide["texts"]]
    edits.append({"type": "set_shape_text", "slide_index": 0, "shape_index": 0, "replacement": "threads"})
    return json.dumps(edits)


# An operation: (deck, its batch, output path) -> None.
Operation = Callable[[Path, str, Path], object]
OPERATIONS: dict[str, Operation] = {
    "summary": lambda deck, _, __: velmora_native.summarize_presentation_json(str(deck)),
    "text box (raw copy)": lambda deck, _, out: velmora_native.add_slide_text_box_with_text_json(
        str(deck), str(out), 0, *BOX, "threads"),
    "batch": lambda deck, batch, out: velmora_native.apply_edit_batch_json(str(deck), str(out), batch),
}


def usable(deck: Path) -> bool:
    """True when every operation succeeds on the deck."""
    try:
        batch = batch_of(deck)
        with scratch_folder() as scratch:
            for operation in OPERATIONS.values():
                operation(deck, batch, scratch / "probe.pptx")
    except RuntimeError:
        return False
    return True


def pick_decks(corpus: Path, count: int) -> list[Path]:
    """The largest decks of the corpus on which every operation succeeds."""
    candidates = sorted((p for p in corpus.glob("*.pptx") if "BROKEN" not in p.name and "HOSTILE" not in p.name),
                        key=lambda p: p.stat().st_size, reverse=True)
    return [deck for deck in candidates if usable(deck)][:count]


def main() -> None:
    parser = repeat_parser(__doc__)
    parser.add_argument("--corpus", type=Path, default=DEFAULT_CORPUS, help="folder of real decks")
    parser.add_argument("--calls", type=int, default=40, help="calls per deck in each run")
    args = parser.parse_args()
    if args.small:
        args.calls = min(args.calls, 4)
    decks = pick_decks(args.corpus, THREADS)
    if len(decks) < THREADS:
        raise SystemExit(f"{args.corpus} has fewer than {THREADS} decks every operation accepts")
    batches = {deck: batch_of(deck) for deck in decks}
    load = ", ".join(f"{x:.1f}" for x in os.getloadavg())
    print(f"{THREADS} decks, {args.calls} calls each per run, {args.repeat} runs after {args.warmup} warm-up, "
          f"{os.cpu_count()} cores "
          f"(load average before: {load}):")
    for deck in decks:
        print(f"  {deck.name} ({deck.stat().st_size / 1e6:.2f} MB, {len(json.loads(batches[deck]))} batch edits)")

    tasks = [(deck, k) for k in range(args.calls) for deck in decks]

    def run(operation: Operation, folder: Path, jobs: Iterator[tuple[Path, int]], results: dict) -> None:
        for deck, k in jobs:
            output = folder / f"{deck.stem}-{k}.pptx"
            returned = operation(deck, batches[deck], output)
            results[output.name] = returned if not output.exists() else None

    def shared_out(pool: concurrent.futures.Executor, operation: Operation, folder: Path, results: dict) -> None:
        jobs = iter(tasks)  # one iterator for all the threads
        list(pool.map(lambda _: run(operation, folder, jobs, results), range(THREADS)))

    def outcome(folder: Path, results: dict) -> dict:
        """Per call, the summary it returned, or the entries and CRC-32s of the package it wrote."""
        import zipfile

        seen = {}
        for name, returned in sorted(results.items()):
            if returned is not None:
                seen[name] = returned
            else:
                with zipfile.ZipFile(folder / name) as archive:
                    seen[name] = [(info.filename, info.CRC) for info in archive.infolist()]
        return seen

    def collected(action):
        def side(folder: Path) -> dict:
            folder.mkdir()  # a summary writes nothing, so the folder may stay empty
            results: dict = {}
            action(folder, results)
            return results
        return side

    print()
    with scratch_folder() as scratch, concurrent.futures.ThreadPoolExecutor(THREADS) as pool:
        rows = []
        for name, operation in OPERATIONS.items():
            print(name)
            timings = compare([
                Side("1 thread", collected(lambda folder, results, o=operation: run(o, folder, iter(tasks), results)),
                     outcome=outcome, suffix=""),
                Side(f"{THREADS} threads", collected(lambda folder, results, o=operation: shared_out(pool, o, folder, results)),
                     outcome=outcome, suffix="")], args.repeat, args.warmup, scratch)
            print_timings(timings)
            rows.append((name, timings))
        print(f"\n{THREADS} threads / 1 thread:")
        for name, timings in rows:
            print(ratio_line(name, timings[f"{THREADS} threads"], timings["1 thread"], GOAL))


if __name__ == "__main__":
    main()
