# test_cli_usage - the command line as a user meets it: help, version, argument mistakes, pipes, workbooks given
# to deck commands, list records of `check`, and a Dask cluster started in another folder.
from __future__ import annotations

import json
import os
import re
import shutil
import subprocess
import sys
import time
import zipfile
from importlib import metadata
from pathlib import Path

import pptx
import pytest

from helpers import CORPUS, listing
from velmora.cli import EXAMPLES, build_parser, main

ROOT = Path(__file__).resolve().parents[2]
SAMPLE = ROOT / "samples" / "sample.pptx"
DECK = CORPUS / "mkd-test-chart-table.pptx"
WORKBOOK = CORPUS / "cal-table-multiple.xlsx"
COMMANDS = ["inspect", "summarize", "replace-text", "apply", "add-slide", "duplicate-slide", "delete-slides",
            "workbook-cells", "check", "render", "fill"]


def environment() -> dict:
    return {**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)}


def cli_exit(capsys, *argv) -> tuple[int, str, str]:
    """Runs the command line where argparse ends the process (help, version, usage errors)."""
    with pytest.raises(SystemExit) as ended:
        main([str(arg) for arg in argv])
    captured = capsys.readouterr()
    return ended.value.code, captured.out, captured.err


def example_commands(help_text: str) -> set[str]:
    """The command of every example line (`  velmora COMMAND ...`) of a help text."""
    return set(re.findall(r"^  velmora ([a-z-]+)", help_text, flags=re.MULTILINE))


@pytest.mark.parametrize("command", COMMANDS)
def test_each_command_help_shows_its_own_examples(capsys, command):
    status, out, _ = cli_exit(capsys, command, "--help")
    assert status == 0
    assert example_commands(out) == {command}
    assert "--scheduler" in out and "velmora --help" in out


def test_apply_help_lists_the_edit_kinds_of_the_schema_file(capsys):
    status, out, _ = cli_exit(capsys, "apply", "--help")
    assert status == 0
    schema_path = Path(re.search(r"^\s*(/\S*edits\.schema\.json)$", out, flags=re.MULTILINE).group(1))
    kinds = json.loads(schema_path.read_text())["$defs"]["edit"]["properties"]["type"]["enum"]
    assert len(kinds) == 30
    listed = out.split("edit kinds", 1)[1].split("EDITS.json is", 1)[0]
    assert set(re.findall(r"[a-z_]+_[a-z_]+", listed)) == set(kinds)


def test_replace_help_explains_search_and_replacement(capsys):
    _, out, _ = cli_exit(capsys, "replace-text", "--help")
    for option in ("-s TEXT, --search TEXT", "-r TEXT, --replacement TEXT"):
        described = out.split(option, 1)[1].split("\n  -", 1)[0]
        assert len(described.split()) >= 8, described


def test_version(capsys):
    status, out, _ = cli_exit(capsys, "--version")
    assert status == 0 and out == f"velmora {metadata.version('velmora-py')}\n"


@pytest.mark.parametrize("argv, message", [
    (["summarize", "-j", "abc", str(DECK)], "argument -j/--jobs: 'abc' is not a whole number"),
    (["summarize", "-j", "0", str(DECK)], "argument -j/--jobs: 0 is not a positive number"),
    (["summarize", "--slide", "x", str(DECK)], "argument --slide: 'x' is not a whole number"),
])
def test_bad_numbers_are_named_plainly(capsys, argv, message):
    status, out, err = cli_exit(capsys, *argv)
    assert (status, out) == (2, "") and message in err and "invalid" not in err


@pytest.mark.parametrize("argv, message", [
    (["add-slide", "{a}", "{b}", "-o", "{tmp}/a-file"], "-o/--output-dir {tmp}/a-file: is a file, not a folder"),
    (["check", "--schemas", "{tmp}/no-schemas", "{a}", "{b}"], "--schemas {tmp}/no-schemas: no such folder"),
    (["check", "--schemas", "{tmp}/a-file", "{a}", "{b}"], "--schemas {tmp}/a-file: not a folder"),
    (["fill", "{tmp}/no-template.pptx", "{tmp}/data.json", "-o", "{tmp}/out"],
     "TEMPLATE {tmp}/no-template.pptx: no such file"),
])
def test_argument_mistake_reported_once_before_any_work(tmp_path, capsys, argv, message):
    (tmp_path / "a-file").write_text("not a folder")
    (tmp_path / "data.json").write_text('{"slides": [{"template": 0}]}')
    for name in ("a", "b"):
        shutil.copyfile(DECK, tmp_path / f"{name}.pptx")
    before = listing(tmp_path)
    names = {"a": tmp_path / "a.pptx", "b": tmp_path / "b.pptx", "tmp": tmp_path}
    status, out, err = cli_exit(capsys, *(arg.format(**names) for arg in argv))
    message = message.format(**names)
    assert (status, out) == (2, "")
    assert err.count(message) == 1 and err.startswith("usage: velmora ")
    assert listing(tmp_path) == before


@pytest.fixture
def disguised(tmp_path) -> dict[str, Path]:
    """A workbook and a deck, each also under the other's extension: the kind comes from the content."""
    files = {"workbook.xlsx": WORKBOOK, "workbook.pptx": WORKBOOK, "deck.xlsx": SAMPLE}
    for name, source in files.items():
        shutil.copyfile(source, tmp_path / name)
    return {name: tmp_path / name for name in files}


EDITS = [{"type": "set_shape_text", "slide_index": 0, "shape_index": 0, "replacement": "x"}]


# argv, and the slides a successful call adds to the deck's count
@pytest.mark.parametrize("argv, added", [
    (["summarize"], 0),
    (["replace-text", "-s", "a", "-r", "b", "-o", "{out}"], 0),
    (["replace-text", "--per-element", "-s", "a", "-r", "b", "-o", "{out}"], 0),
    (["add-slide", "-o", "{out}"], 1),
    (["duplicate-slide", "--slide", "0", "-o", "{out}"], 1),
    (["delete-slides", "--slide", "0", "-o", "{out}"], -1),
    (["apply", "{edits}", "-o", "{out}"], 0),
], ids=lambda value: value[0] if isinstance(value, list) else None)
def test_workbook_is_not_a_presentation(tmp_path, capsys, disguised, argv, added):
    out_dir = tmp_path / "out"
    edits = tmp_path / "edits.json"
    edits.write_text(json.dumps(EDITS))
    argv = [arg.format(out=out_dir, edits=edits) for arg in argv]
    status = main([*argv, *map(str, disguised.values())])
    records = json.loads(capsys.readouterr().out)
    assert status == 1
    assert [record["ok"] for record in records] == [False, False, True], records
    for record in records[:2]:
        assert record["error"].startswith("not a presentation: its main document /xl/workbook.xml is a workbook")
    written = sorted(os.listdir(out_dir)) if out_dir.exists() else []
    assert written == (["deck.xlsx"] if "-o" in argv else [])
    slides = len(pptx.Presentation(str(SAMPLE)).slides)
    if written:
        assert len(pptx.Presentation(str(out_dir / "deck.xlsx")).slides) == slides + added
    else:
        assert records[2]["result"]["slide_count"] == slides


def test_check_records_ok_follows_the_verdict(tmp_path, capsys):
    dangling = tmp_path / "dangling.pptx"
    with zipfile.ZipFile(SAMPLE) as source, zipfile.ZipFile(dangling, "w") as target:
        for item in source.infolist():
            if item.filename != "ppt/slides/slide1.xml":
                target.writestr(item, source.read(item))
    status = main(["check", str(SAMPLE), str(dangling)])
    clean, broken = json.loads(capsys.readouterr().out)
    assert status == 1
    assert (clean["ok"], clean["result"]["findings"]) == (True, [])
    assert broken["ok"] is False and broken["error"] is None and broken["result"]["findings"]


def test_closed_stdout_ends_quietly(tmp_path):
    """The reader of stdout is gone before the result is written, as with `| head -1`: no traceback, status 141."""
    child = subprocess.Popen([sys.executable, "-m", "velmora", "summarize", str(DECK), str(SAMPLE)],
                             env=environment(), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    child.stdout.close()
    err = child.stderr.read().decode()
    assert child.wait(timeout=60) == 141 and err == ""


def test_head_reads_one_line(tmp_path):
    script = f'"{sys.executable}" -m velmora summarize {" ".join([str(DECK)] * 40)} | head -1'
    done = subprocess.run(["bash", "-o", "pipefail", "-c", script], env=environment(), capture_output=True,
                          text=True, timeout=120, check=False)
    assert (done.stdout, done.stderr) == ("[\n", "") and done.returncode in (0, 141)


@pytest.fixture
def dask_cluster(tmp_path):
    """A scheduler and a worker, each its own process, running in a folder of their own."""
    pytest.importorskip("distributed")
    folder = tmp_path / "cluster"
    folder.mkdir()
    scheduler_file = folder / "scheduler.json"
    dask = [sys.executable, "-m", "distributed.cli.dask_scheduler"]
    processes = [subprocess.Popen([*dask, "--scheduler-file", str(scheduler_file), "--host", "127.0.0.1",
                                   "--port", "0", "--dashboard-address", ":0"], cwd=folder, env=environment(),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
    try:
        deadline = time.monotonic() + 60
        while not scheduler_file.exists() and time.monotonic() < deadline:
            time.sleep(0.1)
        address = json.loads(scheduler_file.read_text())["address"]
        processes.append(subprocess.Popen(
            [sys.executable, "-m", "distributed.cli.dask_worker", address, "--nthreads", "1", "--nworkers", "1",
             "--no-dashboard"], cwd=folder, env=environment(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        yield folder, address
    finally:
        for process in reversed(processes):
            process.terminate()
            process.wait(timeout=30)


def test_scheduler_workers_in_another_folder_find_relative_paths(tmp_path, dask_cluster):
    cluster_folder, address = dask_cluster
    caller = tmp_path / "caller"
    (caller / "in").mkdir(parents=True)
    shutil.copyfile(SAMPLE, caller / "in" / "deck.pptx")
    shutil.copyfile(SAMPLE, caller / "template.pptx")
    (caller / "in" / "report.json").write_text('{"slides": [{"template": 1}, {"template": 0}]}')
    runs = {"replace": ["replace-text", "-s", "AutoGen", "-r", "Velmora", "in/deck.pptx", "-o", "out"],
            "fill": ["fill", "template.pptx", "in/report.json", "-o", "reports", "--keep-unknown"]}
    records = {}
    for name, argv in runs.items():
        done = subprocess.run([sys.executable, "-m", "velmora", *argv, "--list", "--scheduler", address],
                              cwd=caller, env=environment(), capture_output=True, text=True, timeout=180, check=False)
        assert done.returncode == 0, done.stderr
        (records[name],) = json.loads(done.stdout)
    assert records["replace"]["output"] == str(caller / "out" / "deck.pptx")
    assert records["fill"]["output"] == str(caller / "reports" / "report.pptx")
    for record in records.values():
        assert Path(record["input"]).is_absolute() and Path(record["input"]).is_file()
    texts = [shape.text_frame.text for slide in pptx.Presentation(str(caller / "out" / "deck.pptx")).slides
             for shape in slide.shapes if shape.has_text_frame]
    assert any("Velmora" in text for text in texts) and not any("AutoGen" in text for text in texts)
    source = pptx.Presentation(str(SAMPLE))
    filled = pptx.Presentation(str(caller / "reports" / "report.pptx"))
    assert len(filled.slides) == 2
    assert [shape.name for shape in filled.slides[0].shapes] == [shape.name for shape in source.slides[1].shapes]
    assert not {"out", "reports", "in"} & set(os.listdir(cluster_folder))


@pytest.mark.parametrize("name", sorted(EXAMPLES))
def test_a_command_alone_parses_as_in_the_whole_parser(capsys, name):
    """A run builds only its command's parser: help and parsed values are those of the whole one."""
    helps = []
    for only in (None, name):
        with pytest.raises(SystemExit):
            build_parser(only).parse_args([name, "--help"])
        helps.append(capsys.readouterr().out)
    assert helps[0] == helps[1] and f"usage: velmora {name} " in helps[0]
    argv = {"fill": [name, "t.pptx", "d.json", "-o", "out"], "workbook-cells": [name, "--sheet", "S", "b.xlsx", "-o", "out"],
            "apply": [name, "e.json", "d.pptx", "-o", "out"], "duplicate-slide": [name, "--slide", "1", "d.pptx", "-o", "o"],
            "replace-text": [name, "-s", "a", "-r", "b", "d.pptx", "-o", "o"], "render": [name, "d.pptx", "-o", "o"]}
    argv = argv.get(name, [name, "d.pptx", *(["-o", "o"] if name in ("add-slide", "delete-slides") else [])])
    whole, alone = (vars(build_parser(only).parse_args(argv)) for only in (None, name))
    assert {key: value for key, value in whole.items() if key != "command_parser"} == \
        {key: value for key, value in alone.items() if key != "command_parser"}
