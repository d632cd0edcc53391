# test_cli - the velmora command line: each command against the module it wraps, many files, bad input, Ctrl-C, Dask.
from __future__ import annotations

import io
import json
import os
import shutil
import signal
import subprocess
import sys
import time
import zipfile
from pathlib import Path

import pytest
import velmora
import velmora_native

from helpers import CORPUS, MISSING_FILE, listing
from velmora.cli import main

DECK = CORPUS / "mkd-test-chart-table.pptx"  # six slides with text, a chart and a table
BROKEN = CORPUS / "poi-BROKEN-fuzz-6254434927378432.pptx"
WORKBOOK = CORPUS / "cal-table-multiple.xlsx"
EDITS = [{"type": "set_shape_text", "slide_index": 0, "shape_index": 0, "replacement": "Quarterly & <review>"},
         {"type": "replace_text_run", "slide_index": 1, "run_index": 0, "replacement": "run one"}]
CELLS = [["B2", "n", "42"], ["C3", "s", "total"]]


def cli(capsys, *argv) -> tuple[int, str, str]:
    """Runs the command line in this process: exit status, stdout and stderr."""
    status = main([str(arg) for arg in argv])
    captured = capsys.readouterr()
    return status, captured.out, captured.err


def slide_part(index: int) -> str:
    return json.loads(velmora_native.summarize_slide_at_index_json(str(DECK), index))["part"]


def _write_workbook(output: str) -> str:
    Path(output).parent.mkdir()
    Path(output).write_bytes(velmora_native.update_workbook_cells(WORKBOOK.read_bytes(), "Sheet1", json.dumps(CELLS)))
    return ""


# (command line after the input/output arguments, input, the direct call writing `output`, or reading `deck`).
COMMANDS = {
    "inspect": ([], DECK, lambda deck, output: velmora_native.inspect_package_json(deck)),
    "summarize": ([], DECK, lambda deck, output: velmora_native.summarize_presentation_json(deck)),
    "summarize-slide": (["--slide", 2], DECK, lambda deck, output: velmora_native.summarize_slide_at_index_json(deck, 2)),
    "replace-text": (["--per-element", "-s", "e", "-r", "E&"], DECK,
                     lambda deck, output: velmora_native.replace_slide_text_json(deck, output, "e", "E&")),
    "replace-text-slide": (["--per-element", "-s", "e", "-r", "3", "--slide", 1], DECK,
                           lambda deck, output: velmora_native.replace_slide_text_at_index_json(deck, output, 1, "e", "3")),
    "apply": ([], DECK, lambda deck, output: velmora_native.apply_edit_batch_json(deck, output, json.dumps(EDITS))),
    "add-slide": ([], DECK, lambda deck, output: velmora_native.add_blank_slide_json(deck, output)),
    "add-slide-layout": (["--layout", 1], DECK,
                         lambda deck, output: velmora_native.add_blank_slide_with_layout_json(deck, output, 1)),
    "duplicate-slide": (["--slide", 3, "--position", 1], DECK,
                        lambda deck, output: json.dumps(velmora.duplicate_slide(deck, output, 3, position=1),
                                                        indent=2, ensure_ascii=False)),
    "delete-slides": (["--slide", 0, "--part", "ppt/slides/slide4.xml"], DECK,
                      lambda deck, output: velmora_native.delete_slides_json(
                          deck, output, [slide_part(0), "ppt/slides/slide4.xml"])),
    "workbook-cells": (["--sheet", "Sheet1", "--cell", "B2", "n", "42", "--cell", "C3", "s", "total"], WORKBOOK,
                       lambda deck, output: _write_workbook(output)),
}


@pytest.mark.parametrize("case", COMMANDS)
def test_command_matches_direct_call(case, tmp_path, capsys):
    """stdout is the module's result and the output file is the module's, byte for byte."""
    extra, deck, direct = COMMANDS[case]
    command = case.split("-slide")[0] if case.startswith(("summarize", "replace")) else case.removesuffix("-layout")
    output = tmp_path / "out" / deck.name
    expected = direct(str(deck), str(output))
    expected_bytes = output.read_bytes() if output.exists() else None
    if output.exists():
        output.unlink()
    argv = [command]
    if command == "apply":
        edits = tmp_path / "edits.json"
        edits.write_text(json.dumps(EDITS))
        argv.append(edits)
    argv += [*extra, deck] + (["-o", output.parent] if expected_bytes is not None else [])
    status, out, err = cli(capsys, *argv)
    assert (status, err) == (0, "")
    if command == "workbook-cells":
        record = json.loads(out)
        assert {key: record[key] for key in ("path", "sheet_name", "cell_count", "size")} == {
            "path": str(output), "sheet_name": "Sheet1", "cell_count": 2, "size": len(expected_bytes)}
        assert (record["cells_written"], record["calculate_on_load"]) == (2, False)
    else:
        assert out == expected + "\n"
    assert (output.read_bytes() if output.exists() else None) == expected_bytes
    assert listing(tmp_path) == sorted(["edits.json"] * (command == "apply") + ["out", f"out/{deck.name}"] * (
        expected_bytes is not None))


def test_check_command(tmp_path, capsys):
    """`check` prints the check's result; a finding makes the exit status 1."""
    check = pytest.importorskip("velmora.check")
    clean = check.check_package(str(DECK))
    status, out, _ = cli(capsys, "check", DECK)
    assert json.loads(out) == clean and status == (0 if clean["ok"] and not clean["findings"] else 1)
    dangling = tmp_path / "dangling.pptx"
    with zipfile.ZipFile(DECK) as source, zipfile.ZipFile(dangling, "w") as target:
        for item in source.infolist():
            if item.filename != "ppt/slides/slide1.xml":
                target.writestr(item, source.read(item))
    status, out, err = cli(capsys, "check", dangling)
    assert status == 1 and json.loads(out)["findings"] and str(dangling) in err


def test_many_files_one_failing(tmp_path, capsys):
    """A broken and a missing input fail with the module's text; the others are written; the summary names both."""
    inputs = []
    for name in ("a", "b"):
        inputs.append(tmp_path / f"{name}.pptx")
        shutil.copyfile(DECK, inputs[-1])
    missing = tmp_path / "missing.pptx"
    inputs[1:1] = [BROKEN, missing]
    out_dir = tmp_path / "out"
    status, out, err = cli(capsys, "replace-text", "--per-element", "-s", "e", "-r", "x", "-j", 2, *inputs, "-o", out_dir)
    records = json.loads(out)
    assert status == 1
    assert [record["input"] for record in records] == [str(path) for path in inputs]
    with pytest.raises(RuntimeError) as broken:
        velmora_native.replace_slide_text_json(str(BROKEN), str(tmp_path / "x.pptx"), "e", "x")
    assert [record["error"] for record in records] == [None, str(broken.value), MISSING_FILE, None]
    assert [record["ok"] for record in records] == [True, False, False, True]
    assert records[0]["result"]["replacements"] > 0
    assert sorted(os.listdir(out_dir)) == ["a.pptx", "b.pptx"]
    # Each failure once, its file first and its part, if any, last; the text never repeats the file.
    part = f" (part {broken.value.part})" if broken.value.part else ""
    assert sorted(err.splitlines()[:-1]) == sorted([f"velmora: {BROKEN}: {broken.value}{part}",
                                                   f"velmora: {missing}: {MISSING_FILE}"])
    assert err.splitlines()[-1] == f"velmora: 2 of 4 files failed: {BROKEN}, {missing}"


def test_output_folder_that_cannot_be_written(tmp_path, capsys):
    """An output folder below a plain file: every file fails with the io error, nothing is written."""
    blocker = tmp_path / "file"
    blocker.write_text("not a folder")
    status, out, err = cli(capsys, "add-slide", DECK, WORKBOOK, "-o", blocker / "out", "--no-progress")
    assert status == 1
    with pytest.raises(RuntimeError) as refused:
        velmora_native.add_blank_slide_json(str(DECK), str(blocker / "out" / "deck.pptx"))
    assert refused.value.path == str(blocker / "out")
    assert [record["error"] for record in json.loads(out)] == [str(refused.value)] * 2
    # The folder the failure is about is not the input: the line names it after the text.
    assert sorted(err.splitlines()[:2]) == sorted(f"velmora: {name}: {refused.value} (file {blocker / 'out'})"
                                                  for name in (DECK, WORKBOOK))
    assert "2 of 2 files failed" in err
    assert listing(tmp_path) == ["file"]


@pytest.mark.parametrize("content, message", [
    ("[{]", "not JSON: "),
    (json.dumps({"type": "set_shape_text"}), None),
    (json.dumps([{"type": "set_shape_text", "slide_index": 0, "shape_index": -1, "replacement": "x"}]), None),
    (json.dumps([{"type": "no_such_edit", "slide_index": 0}]), None),
])
def test_malformed_edits_write_nothing(tmp_path, capsys, content, message):
    """A malformed EDITS.json is refused with the schema's message before any file is touched."""
    if message is None:
        schema = pytest.importorskip("velmora.edits_schema")
        with pytest.raises(schema.EditsSchemaError) as refused:
            schema.validate_edits(json.loads(content))
        message = str(refused.value)
    edits = tmp_path / "edits.json"
    edits.write_text(content)
    status, out, err = cli(capsys, "apply", edits, DECK, DECK.with_name("oo-new-en-US.pptx"), "-o", tmp_path / "out")
    assert (status, out) == (2, "")
    assert err.startswith(f"velmora apply: {edits}: ") and message in err
    assert listing(tmp_path) == ["edits.json"]


@pytest.mark.parametrize("argv, message", [
    (["replace-text", "-s", "a", "-r", "b", "{deck}", "-o", "{folder}"], "is the input itself"),
    (["add-slide", "{deck}", str(DECK), "-o", "{folder}/out"], "would both be written to"),
    (["duplicate-slide", "{deck}", "-o", "{folder}/out"], "exactly one of --slide N and --part NAME"),
    (["workbook-cells", "--sheet", "Sheet1", str(WORKBOOK), "-o", "{folder}/out"], "no cells given"),
])
def test_refused_before_running(tmp_path, capsys, argv, message):
    """Arguments that cannot work stop the run before any file is written (status 2)."""
    deck = tmp_path / DECK.name
    shutil.copyfile(DECK, deck)
    status, out, err = cli(capsys, *(arg.format(deck=deck, folder=tmp_path) for arg in argv))
    assert (status, out) == (2, "") and message in err
    assert listing(tmp_path) == [DECK.name]


def test_overwrite_replaces_the_input(tmp_path, capsys):
    deck = tmp_path / DECK.name
    shutil.copyfile(DECK, deck)
    expected = json.loads(velmora_native.replace_slide_text_json(str(DECK), str(tmp_path / "x.pptx"), "e", "x"))
    status, out, _ = cli(capsys, "replace-text", "--per-element", "-s", "e", "-r", "x", deck, "-o", tmp_path, "--overwrite")
    assert status == 0 and json.loads(out)["replacements"] == expected["replacements"] > 0
    assert deck.read_bytes() == (tmp_path / "x.pptx").read_bytes()


class _Terminal(io.StringIO):
    def isatty(self) -> bool:
        return True


@pytest.mark.parametrize("files, flags, shown", [(3, [], True), (3, ["--no-progress"], False), (1, [], False)])
def test_progress_bar_on_a_terminal(monkeypatch, capsys, files, flags, shown):
    terminal = _Terminal()
    monkeypatch.setattr(sys, "stderr", terminal)
    assert main(["inspect", *[str(DECK)] * files, *flags]) == 0
    assert (f"] {files}/{files}" in terminal.getvalue()) == shown
    assert len(json.loads(capsys.readouterr().out)) == files if files > 1 else True


def _environment() -> dict:
    """The test process's environment with its import path, so a child imports this build."""
    return {**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)}


def test_module_entry_point_exit_status(tmp_path):
    """`python -m velmora` runs the command line and exits with its status."""
    done = subprocess.run([sys.executable, "-m", "velmora", "inspect", str(tmp_path / "none.pptx")],
                          env=_environment(), capture_output=True, text=True, timeout=60, check=False)
    assert done.returncode == 1 and done.stdout == ""
    assert f"velmora: {tmp_path / 'none.pptx'}: {MISSING_FILE}\n" in done.stderr


@pytest.mark.parametrize("jobs, signals", [(1, 1), (2, 1), (2, 2)])
def test_ctrl_c_leaves_only_complete_outputs(tmp_path, jobs, signals):
    """SIGINT in the middle of 200 files: exit 130, fewer than 200 outputs, each one complete, no temporary file;
    the records of the finished files are printed, one for each output written, and the count says so. A second
    SIGINT stops without the records, the outputs still complete."""
    deck = CORPUS / "oxs-typical-15slides.pptx"
    inputs = tmp_path / "in"
    inputs.mkdir()
    for number in range(200):
        shutil.copyfile(deck, inputs / f"deck{number:03}.pptx")
    out_dir = tmp_path / "out"
    child = subprocess.Popen([sys.executable, "-m", "velmora", "replace-text", "--per-element", "-s", "the", "-r", "THE",
                              "-j", str(jobs), *sorted(map(str, inputs.iterdir())), "-o", str(out_dir)],
                             env=_environment(), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 60
    while not (out_dir.is_dir() and len(os.listdir(out_dir)) >= 5) and time.monotonic() < deadline:
        time.sleep(0.005)
    for _ in range(signals):
        child.send_signal(signal.SIGINT)
        time.sleep(0.005)
    out, err = child.communicate(timeout=60)
    assert child.returncode == 130, err
    written = sorted(os.listdir(out_dir))
    assert 5 <= len(written) < 200
    assert all(name.startswith("deck") and name.endswith(".pptx") for name in written)  # no temporary file
    if signals == 1:
        records = json.loads(out)
        assert [Path(record["output"]).name for record in records] == written
        assert all(record["ok"] for record in records)
        assert f"interrupted with {len(written)} of 200 files done, {len(written)} outputs written" in err
    else:
        assert "velmora: interrupted" in err and "Traceback" not in err
    reference = tmp_path / "reference.pptx"
    velmora_native.replace_slide_text_json(str(deck), str(reference), "the", "THE")
    for name in written:
        with zipfile.ZipFile(out_dir / name) as archive:
            assert archive.testzip() is None
        assert (out_dir / name).read_bytes() == reference.read_bytes()


def test_scheduler_runs_on_a_dask_cluster(tmp_path, capsys):
    """--scheduler hands the same calls to a local Dask cluster; results and outputs equal the local run's."""
    distributed = pytest.importorskip("distributed")
    inputs = [DECK, BROKEN, CORPUS / "oo-new-en-US.pptx"]
    status, local_out, _ = cli(capsys, "replace-text", "-s", "e", "-r", "x", *inputs, "-o", tmp_path / "local")
    with distributed.LocalCluster(n_workers=1, processes=False, protocol="tcp", host="127.0.0.1",
                                   dashboard_address=":0") as cluster:
        dask_status, dask_out, err = cli(capsys, "replace-text", "-s", "e", "-r", "x", *inputs, "-o",
                                         tmp_path / "dask", "--scheduler", cluster.scheduler_address)
    assert (dask_status, status) == (1, 1) and str(BROKEN) in err
    assert dask_out == local_out.replace(str(tmp_path / "local"), str(tmp_path / "dask"))
    for deck in (DECK, CORPUS / "oo-new-en-US.pptx"):
        assert (tmp_path / "dask" / deck.name).read_bytes() == (tmp_path / "local" / deck.name).read_bytes()
