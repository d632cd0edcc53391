# test_durable - outputs that replace a file reach the disk before their name does: the order of the
# syncs and the rename as the kernel sees it (strace), sync failures, and children killed mid-edit.
from __future__ import annotations

import os
import random
import re
import shutil
import signal
import subprocess
import sys
import time
import zipfile
from pathlib import Path

import pytest
from helpers import CORPUS
from pptx import Presentation

STRACE = shutil.which("strace")
pytestmark = pytest.mark.skipif(STRACE is None, reason="strace is not installed (scripts/setup.sh installs it)")

DECK = CORPUS / "pyx-tbl-cell-merged.pptx"

# Children: each edits `deck` into `out` (the same path for an edit in place).
ENGINE_EDIT = "import sys, velmora_native as v; v.delete_slide_json(sys.argv[1], sys.argv[2], 'ppt/slides/slide1.xml')"
SESSION_EDIT = ("import sys, velmora\n"
                "with velmora.edit(sys.argv[1], sys.argv[2]) as deck:\n"
                "    deck.slides[0].delete()\n")
# Sets the text of the first shape of the first slide to "edit N", N counting up, until killed; says
# "edited" once the first edit stands.
LOOP_DECK = CORPUS / "dl-powerpoint-comments.pptx"
EDIT_LOOP = ("import sys, velmora_native as v\n"
             "for n in range(10**6):\n"
             "    v.set_slide_shape_text_at_index_json(sys.argv[1], sys.argv[1], 0, 0, f'edit {n}')\n"
             "    if n == 0:\n"
             "        print('edited', flush=True)\n")
EVENT = re.compile(r"^(?:\d+ +)?(fsync|fdatasync|rename|renameat|renameat2)\((.*)\) += (-?\d+)")


def traced(tmp_path: Path, code: str, *args: str, inject: str | None = None,
           stderr: list[str] | None = None) -> tuple[int, list[tuple[str, str]]]:
    """Runs `code` in a child Python under strace; returns its exit status and its syncs and renames
    (call, arguments with descriptors shown as the paths they name) about files in tmp_path. Its
    standard error goes into `stderr` when given."""
    log = tmp_path / "strace.log"
    command = [STRACE, "-f", "-y", "-qq", "-o", str(log), "-e", "trace=fsync,fdatasync,rename,renameat,renameat2"]
    if inject:
        command += ["-e", f"inject={inject}"]
    child = subprocess.run(command + [sys.executable, "-c", code, *args], capture_output=True, text=True)
    events = [(m.group(1), m.group(2)) for m in map(EVENT.match, log.read_text().splitlines()) if m]
    if stderr is not None:
        stderr.append(child.stderr)
    if child.returncode not in (0, 1, -signal.SIGKILL):
        raise AssertionError(child.stderr)
    return child.returncode, [e for e in events if str(tmp_path) in e[1]]


def slide_count(path: Path) -> int:
    return len(Presentation(str(path)).slides)


def complete(path: Path) -> bool:
    with zipfile.ZipFile(path) as archive:
        return archive.testzip() is None


@pytest.mark.parametrize("code", [ENGINE_EDIT, SESSION_EDIT], ids=["engine", "session"])
def test_replacing_a_file_syncs_it_before_the_rename_and_the_folder_after(tmp_path, code):
    deck = tmp_path / "deck.pptx"
    shutil.copyfile(DECK, deck)
    status, events = traced(tmp_path, code, str(deck), str(deck))
    assert status == 0
    # The session renames the engine's output into its work folder first: a new file, not synced.
    onto_deck = [i for i, (call, arguments) in enumerate(events) if call == "rename"
                 and arguments.endswith(f', "{deck}"')]
    assert len(onto_deck) == 1 and [call for call, _ in events].count("fsync") == 2, events
    at = onto_deck[0]
    assert 0 < at < len(events) - 1, events
    (synced_call, synced), (_, renamed), (folder_call, folder) = events[at - 1:at + 2]
    temporary = re.match(r'"([^"]+)", ', renamed).group(1)
    assert synced_call == "fsync" and synced.endswith(f"<{temporary}>")  # the file renamed, by its descriptor
    assert folder_call == "fsync" and folder.endswith(f"<{tmp_path}>")
    assert slide_count(deck) == slide_count(DECK) - 1


@pytest.mark.parametrize("code", [ENGINE_EDIT, SESSION_EDIT], ids=["engine", "session"])
def test_a_new_output_is_renamed_without_syncs(tmp_path, code):
    deck = tmp_path / "deck.pptx"
    shutil.copyfile(DECK, deck)
    status, events = traced(tmp_path, code, str(deck), str(tmp_path / "new.pptx"))
    assert status == 0
    assert "fsync" not in [call for call, _ in events] and events[-1][1].endswith('/new.pptx"'), events
    assert complete(tmp_path / "new.pptx")


@pytest.mark.parametrize("code, error", [(ENGINE_EDIT, "RuntimeError: io error: Input/output error"),
                                         (SESSION_EDIT, "OSError: [Errno 5] Input/output error")],
                         ids=["engine", "session"])
def test_a_failed_sync_leaves_the_file_untouched(tmp_path, code, error):
    deck = tmp_path / "deck.pptx"
    shutil.copyfile(DECK, deck)
    stderr: list[str] = []
    status, events = traced(tmp_path, code, str(deck), str(deck), inject="fsync:error=EIO:when=1", stderr=stderr)
    assert status == 1 and error in stderr[0]
    assert [call for call, _ in events][-1] == "fsync"  # no rename after it
    assert deck.read_bytes() == DECK.read_bytes()
    # The temporary file (the session's work folder with it) is gone.
    assert sorted(os.listdir(tmp_path)) == ["deck.pptx", "strace.log"]


@pytest.mark.parametrize("code, error", [(ENGINE_EDIT, "RuntimeError: io error: Input/output error"),
                                         (SESSION_EDIT, "OSError: [Errno 5] Input/output error")],
                         ids=["engine", "session"])
def test_a_failed_folder_sync_is_reported_with_the_edit_in_place(tmp_path, code, error):
    deck = tmp_path / "deck.pptx"
    shutil.copyfile(DECK, deck)
    stderr: list[str] = []
    status, events = traced(tmp_path, code, str(deck), str(deck), inject="fsync:error=EIO:when=2", stderr=stderr)
    # The rename was made: the caller hears that it may not be on the disk, and finds the edit.
    assert status == 1 and error in stderr[0]
    assert events[-1][0] == "fsync" and events[-2][0] == "rename"
    assert slide_count(deck) == slide_count(DECK) - 1
    assert sorted(os.listdir(tmp_path)) == ["deck.pptx", "strace.log"]


def drop_page_cache() -> None:
    """Asks the kernel to drop clean cached pages, so that reads come from the disk (root only)."""
    try:
        with open("/proc/sys/vm/drop_caches", "w") as control:
            control.write("3\n")
    except OSError:
        pass


@pytest.mark.parametrize("code", [ENGINE_EDIT, SESSION_EDIT], ids=["engine", "session"])
def test_killed_right_after_the_rename_the_edit_stands_whole(tmp_path, code):
    deck = tmp_path / "deck.pptx"
    shutil.copyfile(DECK, deck)
    # SIGKILL on the second sync, the folder's, which comes right after the rename.
    status, events = traced(tmp_path, code, str(deck), str(deck), inject="fsync:signal=KILL:when=2")
    assert status == -signal.SIGKILL
    assert [call for call, _ in events if call != "rename"] == ["fsync"]  # killed on the folder's sync
    assert events[-1][0] == "rename" and events[-1][1].endswith(f', "{deck}"')
    drop_page_cache()
    assert deck.stat().st_size > 0 and complete(deck)
    assert slide_count(deck) == slide_count(DECK) - 1


def test_in_place_edits_killed_at_random_times_leave_a_complete_deck(tmp_path):
    deck = tmp_path / "deck.pptx"
    shutil.copyfile(LOOP_DECK, deck)
    chance = random.Random(19)
    texts = set()
    for _ in range(12):
        with subprocess.Popen([sys.executable, "-c", EDIT_LOOP, str(deck)], stdout=subprocess.PIPE, text=True) as child:
            assert child.stdout is not None and child.stdout.readline() == "edited\n"
            time.sleep(chance.random() * 0.3)
            child.send_signal(signal.SIGKILL)
        drop_page_cache()
        assert deck.stat().st_size > 0 and complete(deck)
        text = Presentation(str(deck)).slides[0].shapes[0].text_frame.text
        assert re.fullmatch(r"edit \d+", text)
        texts.add(text)
    assert len(texts) > 1  # killed at different points
