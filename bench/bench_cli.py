# bench_cli - times the velmora command line on many decks against a python-pptx loop making the same edit.
"""Usage: python3 bench/bench_cli.py [--repeat N] [--warmup N] [--small] [--decks N] [--deck PATH] [--jobs N]
                                [--only replace|apply|summarize] [--copies N]

The command line run as a user runs it (a fresh `python -m velmora` process, interpreter start
included) on N copies of a corpus deck (default 200 copies of oxs-typical-15slides.pptx), against
a Python loop that opens each copy with python-pptx, makes the same edit and saves it. The loop is
timed twice: in this process (python-pptx already imported, no interpreter start), and as a user
runs it, a fresh `python3 bench/pptx_edits.py` process (interpreter start and `import pptx`
included, as in the velmora rows). Both ratios are printed, each named by its baseline:

replace  `velmora replace-text -s the -r THE`; python-pptx replaces run by run in every shape,
         group member and table cell (pptx_replace_everywhere of pptx_edits.py).
apply    `velmora apply EDITS.json`, a batch of three edits on every slide of the deck (the
         first shape's text, the first run's text, the first run bold); python-pptx makes the
         same edits with the same addressing (pptx_apply of pptx_edits.py).

summarize `velmora summarize` of every .pptx deck of the corpus (--copies N times each, default 3),
         -j 1 against -j JOBS: the files run side by side only while the command line itself
         stays out of the way (the goal: -j JOBS takes at most 0.6 of -j 1's time). The two runs
         must print the same bytes, a JSON list of one record per deck.

The command line runs with -j 1 and with -j JOBS (default: the number of CPUs). Every side is
timed by the harness of common.py (the same runs, interleaved, after a warm-up; each run writes
its outputs to a fresh folder, removed once the run is timed), and every side's outputs must read
back with python-pptx to the same texts (the first and the last deck of the run are read). --small
uses 10 copies.
"""
from __future__ import annotations

import hashlib
import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

import velmora_native

from common import DEFAULT_CORPUS, Side, compare, pptx_texts, print_timings, ratio_line, repeat_parser, scratch_folder
from pptx_edits import pptx_batch, pptx_replace_everywhere

GOAL_VS_PPTX = 20.0  # the command line at least this many times faster than the python-pptx loop
GOAL_JOBS = 0.6  # summaries of many decks on -j JOBS take at most this share of -j 1's time
PPTX_SCRIPT = Path(__file__).resolve().parent / "pptx_edits.py"
IN_PROCESS, OWN_PROCESS = "python-pptx loop, in process", "python-pptx script, own process"
RATIO_NAMES = {IN_PROCESS: "pptx in process", OWN_PROCESS: "pptx own process"}
SEARCH, REPLACEMENT = "the", "THE"


def child_environment() -> dict[str, str]:
    """This process's environment with its import path: the child runs the installed velmora, whose
    compiled modules (velmora_native, velmora._engine) the source folder does not hold."""
    return {**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)}


def velmora_command(arguments: list[str], inputs: list[Path], output: Path, jobs: int) -> list[dict]:
    """Runs `python -m velmora` with the arguments on the inputs; returns its per-file records."""
    done = subprocess.run([sys.executable, "-m", "velmora", *arguments, "-j", str(jobs), "--no-progress", "--list",
                           *map(str, inputs), "-o", str(output)],
                          env=child_environment(), capture_output=True, text=True, check=True)
    return json.loads(done.stdout)


def velmora_summaries(inputs: list[Path], jobs: int, output: Path) -> None:
    """`python -m velmora summarize` on the inputs, its list written to `output` as a user's
    `> output` would: reading it through a pipe into this process would time this process's
    decoding of tens of megabytes too, on the cores the command's threads need."""
    with open(output, "wb") as listing:
        done = subprocess.run([sys.executable, "-m", "velmora", "summarize", "-j", str(jobs), "--no-progress",
                               "--list", *map(str, inputs)], env=child_environment(), stdout=listing,
                              stderr=subprocess.PIPE, text=True, check=False)
    assert done.returncode in (0, 1), done.stderr  # 1: a broken deck of the corpus


def listing_outcome(output: Path | None, _: object) -> tuple[int, str]:
    """The records of a printed list and the hash of its bytes, read back untimed."""
    assert output is not None
    data = output.read_bytes()
    return len(json.loads(data)), hashlib.sha256(data).hexdigest()


def measure_summaries(options, corpus: Path) -> None:
    decks = sorted(corpus.glob("*.pptx")) * options.copies
    size = sum(deck.stat().st_size for deck in decks) / 1e6
    print(f"summarize: {len(decks)} decks ({len(set(decks))} of the corpus x {options.copies}, {size:.1f} MB)")
    sides = [Side(f"velmora summarize -j {jobs}", lambda output, jobs=jobs: velmora_summaries(decks, jobs, output),
                  outcome=listing_outcome, suffix=".json")
             for jobs in sorted({1, options.jobs})]
    with scratch_folder() as scratch:
        timings = compare(sides, options.repeat, options.warmup, scratch)
    print_timings(timings)
    if options.jobs != 1:
        print(ratio_line(f"velmora -j {options.jobs} / velmora -j 1", timings[f"velmora summarize -j {options.jobs}"],
                         timings["velmora summarize -j 1"], GOAL_JOBS))
    print()


def slide_edits(deck: Path) -> list[dict]:
    """The first shape's text, the first run's text and the first run bold, on every slide."""
    slides = json.loads(velmora_native.summarize_presentation_json(str(deck)))["slide_count"]
    return [edit for index in range(slides) for edit in (
        {"type": "set_shape_text", "slide_index": index, "shape_index": 0, "replacement": f"Slide {index + 1}"},
        {"type": "replace_text_run", "slide_index": index, "run_index": 0, "replacement": "edited"},
        {"type": "set_text_run_bold", "slide_index": index, "run_index": 0, "bold": True})]


def pptx_loop(inputs: list[Path], output: Path, edit) -> list:
    output.mkdir()
    return [edit(deck, output / deck.name) for deck in inputs]


def pptx_process(arguments: list[str], inputs: list[Path], output: Path) -> list:
    """The same loop in a fresh interpreter (`python3 bench/pptx_edits.py ...`); returns its results."""
    output.mkdir()
    done = subprocess.run([sys.executable, str(PPTX_SCRIPT), *arguments, str(output), *map(str, inputs)],
                          capture_output=True, text=True, check=True)
    return json.loads(done.stdout)


def folder_texts(folder: Path, _) -> list:
    """The texts of the first and the last output deck of a run, read with python-pptx."""
    outputs = sorted(p for p in folder.iterdir() if p.suffix == ".pptx")
    return [pptx_texts(outputs[0]), pptx_texts(outputs[-1]), len(outputs)]


def measure(label: str, options, scratch: Path, inputs: list[Path], arguments: list[str], pptx_edit,
            pptx_arguments: list[str], counted: str | None) -> None:
    returned: dict[str, object] = {}

    def keep(name: str, action):
        def run(folder: Path):
            returned[name] = action(folder)
        return run

    sides = [Side(f"velmora {label} -j {jobs}",
                  keep(f"j{jobs}", lambda folder, jobs=jobs: velmora_command(arguments, inputs, folder, jobs)),
                  outcome=folder_texts, suffix="")
             for jobs in sorted({1, options.jobs})]
    sides += [Side(IN_PROCESS, keep(IN_PROCESS, lambda folder: pptx_loop(inputs, folder, pptx_edit)),
                   outcome=folder_texts, suffix=""),
              Side(OWN_PROCESS, keep(OWN_PROCESS, lambda folder: pptx_process(pptx_arguments, inputs, folder)),
                   outcome=folder_texts, suffix="")]
    print(f"{label}:")
    timings = compare(sides, options.repeat, options.warmup, scratch)
    print_timings(timings)
    for name, t in timings.items():
        print(f"  {name:<32} {t.median / len(inputs) * 1000:7.2f} ms/deck (median)")
    records = returned[f"j{options.jobs}"]
    assert all(record["ok"] for record in records), records
    if counted:
        print(f"  replacements per deck: velmora {records[0]['result'][counted]}, "
              f"python-pptx {returned[IN_PROCESS][0]} (in process), {returned[OWN_PROCESS][0]} (own process)")
    for baseline in (IN_PROCESS, OWN_PROCESS):
        for jobs in sorted({1, options.jobs}):
            print(ratio_line(f"{RATIO_NAMES[baseline]} / velmora -j {jobs}", timings[baseline],
                             timings[f"velmora {label} -j {jobs}"], GOAL_VS_PPTX, at_least=True))
    print()


def main() -> None:
    parser = repeat_parser(__doc__.splitlines()[0])
    parser.add_argument("--decks", type=int, default=200, help="copies of the deck")
    parser.add_argument("--deck", type=Path, default=DEFAULT_CORPUS / "oxs-typical-15slides.pptx")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1, help="threads of the second run")
    parser.add_argument("--only", choices=("replace", "apply", "summarize"), action="append",
                        help="run only these parts")
    parser.add_argument("--copies", type=int, default=3, help="copies of each corpus deck summarized")
    options = parser.parse_args()
    if options.small:
        options.decks = min(options.decks, 10)
    deck = options.deck
    loads = " ".join(f"{load:.2f}" for load in os.getloadavg())
    print(f"{options.decks} copies of {deck.name} ({deck.stat().st_size / 1e6:.2f} MB); {options.repeat} runs of "
          f"every side after {options.warmup} warm-up; load average {loads} before the run\n")
    with scratch_folder() as scratch:
        inputs = [scratch / f"in-{number:04}.pptx" for number in range(options.decks)]
        for path in inputs:
            shutil.copyfile(deck, path)
        parts = options.only or ["replace", "apply", "summarize"]
        if "summarize" in parts:
            measure_summaries(options, DEFAULT_CORPUS)
        if "replace" in parts:
            measure("replace-text", options, scratch, inputs, ["replace-text", "-s", SEARCH, "-r", REPLACEMENT],
                    lambda source, output: pptx_replace_everywhere(source, output, SEARCH, REPLACEMENT),
                    ["replace", SEARCH, REPLACEMENT], "replacements")
        if "apply" in parts:
            edits = slide_edits(deck)
            edits_file = scratch / "edits.json"
            edits_file.write_text(json.dumps(edits))
            print(f"({len(edits)} edits)")
            measure("apply", options, scratch, inputs, ["apply", str(edits_file)],
                    lambda source, output: pptx_batch(source, output, edits), ["apply", str(edits_file)], None)


if __name__ == "__main__":
    main()
