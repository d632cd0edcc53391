# bench_cli - times the velmora command line on many decks against a python-pptx loop making the same edit.
"""Usage: python3 bench/bench_cli.py [--repeat N] [--pptx-repeat N] [--decks N] [--deck PATH] [--jobs N]
                                [--only replace|apply]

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

The command line runs with -j 1 and with -j JOBS (default: the number of CPUs). Every run writes
its outputs to a fresh folder, removed once the run is timed. Times are best of N, wall clock;
nothing is asserted.
"""
from __future__ import annotations

import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

import velmora_native

from common import DEFAULT_CORPUS, best_of, fresh_output, goal_line, repeat_parser, scratch_folder
from pptx_edits import pptx_batch, pptx_replace_everywhere

GOAL_VS_PPTX = 20.0  # the command line at least this many times faster than the python-pptx loop
REPOSITORY = Path(__file__).resolve().parents[1]
PPTX_SCRIPT = Path(__file__).resolve().parent / "pptx_edits.py"
IN_PROCESS, OWN_PROCESS = "python-pptx loop, in process", "python-pptx script, own process"
RATIO_NAMES = {IN_PROCESS: "pptx in process", OWN_PROCESS: "pptx own process"}
SEARCH, REPLACEMENT = "the", "THE"


def velmora_command(arguments: list[str], inputs: list[Path], output: Path, jobs: int) -> list[dict]:
    """Runs `python -m velmora` with the arguments on the inputs; returns its per-file records."""
    python_path = os.pathsep.join([str(REPOSITORY / "python"), *sys.path])
    done = subprocess.run([sys.executable, "-m", "velmora", *arguments, "-j", str(jobs), "--no-progress", "--list",
                           *map(str, inputs), "-o", str(output)],
                          env={**os.environ, "PYTHONPATH": python_path}, capture_output=True, text=True, check=True)
    return json.loads(done.stdout)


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


def timed(repeat: int, scratch: Path, action) -> tuple[float, object]:
    """Best of `repeat` runs of action(folder), each into a fresh folder removed after the run,
    and the last run's result."""
    best, results = float("inf"), []
    for _ in range(repeat):
        folder = fresh_output(scratch, suffix="")
        best = min(best, best_of(1, lambda: results.append(action(folder))))
        shutil.rmtree(folder, ignore_errors=True)
    return best, results[-1]


def measure(label: str, options, scratch: Path, inputs: list[Path], arguments: list[str], pptx_edit,
            pptx_arguments: list[str], counted: str | None) -> None:
    rows = {}
    for jobs in sorted({1, options.jobs}):
        rows[f"velmora {label} -j {jobs}"] = timed(
            options.repeat, scratch, lambda folder, jobs=jobs: velmora_command(arguments, inputs, folder, jobs))
    rows[IN_PROCESS] = timed(options.pptx_repeat, scratch, lambda folder: pptx_loop(inputs, folder, pptx_edit))
    rows[OWN_PROCESS] = timed(options.pptx_repeat, scratch,
                              lambda folder: pptx_process(pptx_arguments, inputs, folder))
    print(f"{label}:")
    for name, (seconds, _) in rows.items():
        print(f"  {name:<32} {seconds:9.3f} s  {seconds / len(inputs) * 1000:7.2f} ms/deck")
    records = rows[f"velmora {label} -j {options.jobs}"][1]
    assert all(record["ok"] for record in records), records
    if counted:
        print(f"  replacements per deck: velmora {records[0]['result'][counted]}, "
              f"python-pptx {rows[IN_PROCESS][1][0]} (in process), {rows[OWN_PROCESS][1][0]} (own process)")
    for baseline in (IN_PROCESS, OWN_PROCESS):
        for jobs in sorted({1, options.jobs}):
            ratio = rows[baseline][0] / rows[f"velmora {label} -j {jobs}"][0]
            print("  " + goal_line(f"{RATIO_NAMES[baseline]} / velmora -j {jobs}", ratio, GOAL_VS_PPTX,
                                   at_least=True))
    print()


def main() -> None:
    parser = repeat_parser(__doc__.splitlines()[0])
    parser.add_argument("--pptx-repeat", type=int, default=1, help="runs of the python-pptx loop (slow)")
    parser.add_argument("--decks", type=int, default=200, help="copies of the deck")
    parser.add_argument("--deck", type=Path, default=DEFAULT_CORPUS / "oxs-typical-15slides.pptx")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1, help="threads of the second run")
    parser.add_argument("--only", choices=("replace", "apply"), action="append", help="run only these parts")
    options = parser.parse_args()
    deck = options.deck
    loads = " ".join(f"{load:.2f}" for load in os.getloadavg())
    print(f"{options.decks} copies of {deck.name} ({deck.stat().st_size / 1e6:.2f} MB); best of {options.repeat} "
          f"(velmora), {options.pptx_repeat} (python-pptx), seconds; load average {loads} before the run\n")
    with scratch_folder() as scratch:
        inputs = [scratch / f"in-{number:04}.pptx" for number in range(options.decks)]
        for path in inputs:
            shutil.copyfile(deck, path)
        parts = options.only or ["replace", "apply"]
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
