# test_file_errors - inputs that are not files, outputs the caller may not write, and failures that carry their subject.
from __future__ import annotations

import ast
import os
import pwd
import select
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

import pytest
import velmora_native

import zipcraft
from helpers import CORPUS, error_context, listing, package_variant, sha256_file
from zipcraft import DEFLATED, Entry

DECK = CORPUS / "oo-new-en-US.pptx"
ENCRYPTED = CORPUS / "tika-BROKEN-encrypted-passtika.pptx"
OLE2 = "an OLE2 compound document (an encrypted or legacy binary Office file), not a ZIP package"
MODULE_DIR = Path(velmora_native.__file__).parent


def denied(path) -> tuple:
    """The refusal of an output at path that the caller may not write, as error_context gives it."""
    return "io error: Permission denied (os error 13)", "io", str(path), None


def run_isolated(code: str, *, timeout: float = 20) -> subprocess.CompletedProcess:
    """Runs `code` in a fresh interpreter that imports this build of the module; a call that blocks
    fails the test through the timeout instead of hanging it."""
    env = {**os.environ, "PYTHONPATH": str(MODULE_DIR)}
    return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, timeout=timeout,
                          check=False)


def refusal_in_child(call: str) -> tuple:
    """The RuntimeError's (text, kind, path, part) of `call` (a velmora_native call as Python text), run by
    run_isolated."""
    finished = run_isolated(f"import velmora_native\ntry:\n    {call}\nexcept RuntimeError as e:\n"
                            "    print(repr((str(e), e.kind, e.path, e.part)))\n")
    assert finished.returncode == 0, finished.stderr
    return ast.literal_eval(finished.stdout.strip())


def call_as_user(user: str, function, *args, timeout: float = 20) -> tuple | str:
    """Calls function(*args) in a forked child that has dropped to `user`; returns the RuntimeError's
    (text, kind, path, part)."""
    account = pwd.getpwnam(user)
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            os.close(read_end)
            os.setgid(account.pw_gid)
            os.setuid(account.pw_uid)
            try:
                function(*args)
                message = "no error"
            except RuntimeError as error:
                message = repr(error_context(error))
            os.write(write_end, message.encode())
        finally:
            os._exit(0)
    os.close(write_end)
    with os.fdopen(read_end, "rb") as reader:
        ready, _, _ = select.select([reader], [], [], timeout)
        message = reader.read().decode() if ready else "timed out"
    os.waitpid(pid, 0)
    return ast.literal_eval(message) if message.startswith("(") else message


def make_not_a_file(kind: str, path: Path) -> Path:
    """A FIFO, a listening socket or a folder at `path`, or the device /dev/null."""
    if kind == "fifo":
        os.mkfifo(path)
    elif kind == "socket":
        listener = socket.socket(socket.AF_UNIX)
        listener.bind(str(path))  # the socket file outlives the closed socket
        listener.close()
    elif kind == "dir":
        path.mkdir()
    else:
        return Path(kind)
    return path


# What is given as the input, and the detail of the refusal after "io error: " (the path is on the exception).
NOT_FILES = {
    "fifo without a peer": ("fifo", "not a regular file (a FIFO)"),
    "character device": ("/dev/null", "not a regular file (a character device)"),
    "directory": ("dir", "Is a directory (os error 21)"),
}


@pytest.mark.parametrize("kind", NOT_FILES.values(), ids=NOT_FILES.keys())
@pytest.mark.parametrize("call", ["inspect", "edit input", "caller file"])
def test_inputs_that_are_not_regular_files_fail_at_once(tmp_path, kind, call):
    made, detail = kind
    path = make_not_a_file(made, tmp_path / "deck.pptx")
    output = tmp_path / "out" / "result.pptx"
    calls = {
        "inspect": f"velmora_native.inspect_package_json({str(path)!r})",
        "edit input": f"velmora_native.roundtrip_package_json({str(path)!r}, {str(output)!r})",
        "caller file": f"velmora_native.add_slide_image_json({str(DECK)!r}, {str(output)!r}, 0, {str(path) + '.png'!r},"
                       " 0, 0, 10, 10)",
    }
    if call == "caller file":
        # The image is the odd file; its name needs an image extension to get as far as opening it.
        if made == "/dev/null":
            pytest.skip("no image-named device to point at")
        path.rename(Path(str(path) + ".png"))
        path = Path(str(path) + ".png")
    assert refusal_in_child(calls[call]) == (f"io error: {detail}", "io", str(path), None)
    assert not output.exists()
    if made == "fifo":
        assert stat.S_ISFIFO(path.stat().st_mode), "the FIFO is left as it was"


# An input socket fails to open (ENXIO); as an output it is refused as the others are.
OUTPUTS_NOT_FILES = {**NOT_FILES, "socket": ("socket", "not a regular file (a socket)")}


@pytest.mark.parametrize("kind", OUTPUTS_NOT_FILES.values(), ids=OUTPUTS_NOT_FILES.keys())
@pytest.mark.parametrize("call", ["round trip", "edit", "edit through a link"])
def test_outputs_that_are_not_regular_files_are_refused_at_once(tmp_path, kind, call):
    # Only a regular file is replaced: a FIFO, device or socket is neither written into nor
    # renamed over, and a FIFO without a reader does not block the call.
    made, detail = kind
    output = make_not_a_file(made, tmp_path / "out.pptx")
    if call == "edit through a link":
        (tmp_path / "link.pptx").symlink_to(output)
        output = tmp_path / "link.pptx"
    calls = {
        "round trip": f"velmora_native.roundtrip_package_json({str(DECK)!r}, {str(output)!r})",
        "edit": f"velmora_native.add_slide_text_box_json({str(DECK)!r}, {str(output)!r}, 0, 0, 0, 10, 10)",
    }
    calls["edit through a link"] = calls["edit"]
    before = listing(tmp_path)
    assert refusal_in_child(calls[call]) == (f"io error: {detail}", "io", str(output), None)
    assert listing(tmp_path) == before
    if made == "fifo":
        assert stat.S_ISFIFO((tmp_path / "out.pptx").stat().st_mode)
    if made == "socket":
        assert stat.S_ISSOCK((tmp_path / "out.pptx").stat().st_mode)


@pytest.fixture
def protected_output(tmp_path):
    output = tmp_path / "protected.pptx"
    output.write_bytes(b"previous content")
    output.chmod(0o444)
    return output


def test_write_protected_output_is_refused_untouched(tmp_path, protected_output):
    # A 0444 file is refused for every caller, root included, as a truncating open by its owner would be.
    link = tmp_path / "link.pptx"
    link.symlink_to(protected_output.name)
    before = listing(tmp_path)
    for output in (protected_output, link):
        with pytest.raises(RuntimeError) as caught:
            velmora_native.roundtrip_package_json(str(DECK), str(output))
        assert error_context(caught.value) == denied(output)
        with pytest.raises(RuntimeError) as caught:
            velmora_native.add_slide_text_box_json(str(DECK), str(output), 0, 0, 0, 10, 10)
        assert error_context(caught.value) == denied(output)
    assert protected_output.read_bytes() == b"previous content"
    assert stat.S_IMODE(protected_output.stat().st_mode) == 0o444
    assert listing(tmp_path) == before


def test_write_protected_input_is_not_edited_in_place(tmp_path):
    deck = tmp_path / "deck.pptx"
    deck.write_bytes(DECK.read_bytes())
    deck.chmod(0o444)
    digest = sha256_file(deck)
    with pytest.raises(RuntimeError) as caught:
        velmora_native.add_slide_text_box_json(str(deck), str(deck), 0, 0, 0, 10, 10)
    assert error_context(caught.value) == denied(deck)
    assert sha256_file(deck) == digest
    assert listing(tmp_path) == ["deck.pptx"]


def _unprivileged_user() -> str | None:
    if os.geteuid() != 0:
        return None
    try:
        pwd.getpwnam("nobody")
    except KeyError:
        return None
    return "nobody"


@pytest.mark.skipif(_unprivileged_user() is None, reason="needs root and the user nobody to drop to")
def test_output_the_caller_may_not_write_is_refused():
    # A root-owned 0644 file in a folder everyone may write: an unprivileged caller could put a
    # new file in its place by renaming, but may not truncate and write it, so it is refused.
    folder = Path(tempfile.mkdtemp(prefix="velmora-perm-"))
    try:
        folder.chmod(0o777)
        output = folder / "owned-by-root.pptx"
        output.write_bytes(b"previous content")
        output.chmod(0o644)
        message = call_as_user(_unprivileged_user(), velmora_native.roundtrip_package_json, str(DECK), str(output))
        assert message == denied(output)
        assert output.read_bytes() == b"previous content"
        assert listing(folder) == ["owned-by-root.pptx"]
    finally:
        shutil.rmtree(folder)


def test_encrypted_deck_is_recognised(tmp_path):
    assert ENCRYPTED.read_bytes()[:8] == bytes.fromhex("D0CF11E0A1B11AE1")
    for call in (lambda: velmora_native.inspect_package_json(str(ENCRYPTED)),
                 lambda: velmora_native.summarize_presentation_json(str(ENCRYPTED)),
                 lambda: velmora_native.roundtrip_package_json(str(ENCRYPTED), str(tmp_path / "out.pptx"))):
        with pytest.raises(RuntimeError) as caught:
            call()
        assert error_context(caught.value) == (f"zip error: {OLE2}", "zip", str(ENCRYPTED), None)
    assert listing(tmp_path) == []


def test_archive_failures_carry_the_file_and_entry_failures_the_entry(tmp_path):
    junk = tmp_path / "junk.pptx"
    junk.write_bytes(b"not an archive at all")
    with pytest.raises(RuntimeError) as caught:
        velmora_native.inspect_package_json(str(junk))
    assert error_context(caught.value) == (
        "zip error: invalid Zip archive: Could not find central directory end", "zip", str(junk), None)

    cases = {
        "entry is smaller than its declared size": Entry("ppt/slides/slide1.xml", b"<p:sld/>", size=100),
        "entry is larger than its declared size":
            Entry("ppt/slides/slide1.xml", b"<p:sld/>" * 100, method=DEFLATED, size=10),
        "invalid checksum": Entry("ppt/media/image1.png", b"png", crc=1),
    }
    for detail, entry in cases.items():
        deck = tmp_path / "corrupt.pptx"
        zipcraft.write(deck, [Entry("[Content_Types].xml", b"<Types/>"), entry])
        with pytest.raises(RuntimeError) as caught:
            velmora_native.inspect_package_json(str(deck))
        assert error_context(caught.value) == ("io error: " + detail, "io", str(deck), entry.name)

    encrypted_entry = tmp_path / "entry.pptx"
    zipcraft.write(encrypted_entry, [Entry("ppt/a.xml", b"<a/>", flags=zipcraft.FLAG_ENCRYPTED)])
    with pytest.raises(RuntimeError) as caught:
        velmora_native.inspect_package_json(str(encrypted_entry))
    assert error_context(caught.value) == (
        "zip error: unsupported Zip archive: encrypted files are not supported", "zip", str(encrypted_entry), "ppt/a.xml")
    assert zipfile.is_zipfile(encrypted_entry)


SLIDE = "ppt/slides/slide1.xml"
NOT_UTF8 = "stream did not contain valid UTF-8"
NOT_FOUND = "specified file not found in archive"
# id: (the part changed, None to leave it out, the call, its arguments after the input and
# output paths, the refusal's text and kind). The text is the one documented; the part is on the exception.
PART_FAILURES = {
    "summary, presentation not UTF-8": ("ppt/presentation.xml", b"<p:presentation>\xff</p:presentation>",
                                        "summarize_presentation_json", None, f"io error: {NOT_UTF8}", "io"),
    "text box, slide not UTF-8": (SLIDE, b"<p:sld>\xff</p:sld>", "add_slide_text_box_json", (0, 0, 0, 10, 10),
                                  f"io error: {NOT_UTF8}", "io"),
    "blank slide, slide relationships not UTF-8": (
        "ppt/slides/_rels/slide1.xml.rels", b"<Relationships>\xff</Relationships>", "add_blank_slide_json", (),
        f"io error: {NOT_UTF8}", "io"),
    "blank slide, presentation relationships missing": (
        "ppt/_rels/presentation.xml.rels", None, "add_blank_slide_json", (), f"zip error: {NOT_FOUND}", "zip"),
    "duplicate, content types missing": ("[Content_Types].xml", None, "duplicate_slide_json", (SLIDE,),
                                         f"zip error: {NOT_FOUND}", "zip"),
    "batch, presentation missing": ("ppt/presentation.xml", None, "apply_edit_batch_json",
                                    ('[{"type": "reorder_slides", "slide_indices": [0]}]',),
                                    f"zip error: {NOT_FOUND}", "zip"),
}


@pytest.mark.parametrize("part, content, function, args, message, kind", PART_FAILURES.values(),
                         ids=PART_FAILURES.keys())
def test_missing_and_undecodable_parts_are_on_the_exception(tmp_path, part, content, function, args, message, kind):
    deck = package_variant(DECK, tmp_path / "deck.pptx", {part: content})
    output = tmp_path / "out" / "result.pptx"
    call_args = (str(deck),) if args is None else (str(deck), str(output), *args)
    with pytest.raises(RuntimeError) as caught:
        getattr(velmora_native, function)(*call_args)
    assert error_context(caught.value) == (message, kind, str(deck), part)
    assert caught.value.__notes__ == [f"while processing {part} of {deck}"]
    assert not output.exists()
