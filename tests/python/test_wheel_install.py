# test_wheel_install - run from the wheel's own virtual environment (scripts/test.sh), the suite tests the
# installed wheel: the modules come from that environment's site-packages, their shared objects need nothing
# beyond what the manylinux platform provides, and neither a compiler nor the build tools are reachable.
from __future__ import annotations

import importlib.metadata
import os
import re
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

import pytest

WHEEL_VENV = os.environ.get("VELMORA_WHEEL_VENV")
pytestmark = pytest.mark.skipif(not WHEEL_VENV or not sys.platform.startswith("linux"),
                                reason="runs only from the wheel's virtual environment (scripts/test.sh)")

ROOT = Path(__file__).resolve().parents[2]
# The system libraries every manylinux policy lets a wheel use (the C and C++ runtimes, zlib), and
# the loader's own entries.
ALLOWED = {"libc.so.6", "libm.so.6", "libdl.so.2", "librt.so.1", "libpthread.so.0", "libstdc++.so.6",
           "libgcc_s.so.1", "libz.so.1", "linux-vdso.so.1", "ld-linux-x86-64.so.2", "ld-linux-aarch64.so.1"}


def extension_modules() -> list[Path]:
    import velmora
    import velmora._engine
    import velmora_native

    return [Path(module.__file__ or "").resolve() for module in (velmora, velmora._engine, velmora_native)]


def site_folders() -> set[Path]:
    return {Path(sysconfig.get_paths()[key]).resolve() for key in ("purelib", "platlib")}


def test_the_modules_come_from_the_fresh_environment_not_the_source_tree() -> None:
    venv = Path(WHEEL_VENV or "").resolve()
    assert Path(sys.prefix).resolve() == venv and sys.prefix != sys.base_prefix
    # A fresh environment: the interpreter's own site-packages (where setup.sh installs) are not visible.
    config = (venv / "pyvenv.cfg").read_text(encoding="utf-8")
    assert re.search(r"include-system-site-packages\s*=\s*false", config)
    for path in extension_modules():
        assert any(path.is_relative_to(folder) for folder in site_folders()), path
        assert not path.is_relative_to(ROOT / "python") and path.parent != ROOT, path
    # Installed from the repaired wheel: a manylinux tag, not the plain linux_* one of a raw build.
    tags = [line.split(":", 1)[1].strip() for line in
            (importlib.metadata.distribution("velmora-py").read_text("WHEEL") or "").splitlines()
            if line.startswith("Tag:")]
    # The command line the wheel declares is installed with it and runs.
    command = subprocess.run([str(venv / "bin" / "velmora"), "--help"], capture_output=True, text=True, check=False)
    assert command.returncode == 0 and "summarize" in command.stdout, command.stderr
    assert tags and all(re.fullmatch(r"cp\d+-cp\d+-manylinux_\d+_\d+_(x86_64|aarch64)", tag) for tag in tags), tags


def test_the_shared_objects_need_only_the_platform_libraries() -> None:
    ldd = shutil.which("ldd") or "/usr/bin/ldd"
    modules = [path for path in extension_modules() if path.suffix == ".so"]
    assert len(modules) == 2
    grafted = [folder / "velmora_py.libs" for folder in site_folders()]
    for module in modules:
        listing = subprocess.run([ldd, str(module)], capture_output=True, text=True, check=True).stdout
        assert "not found" not in listing, listing
        for line in listing.splitlines():
            name, _, found = line.strip().partition(" => ")
            if Path(name.split()[0]).name in ALLOWED:
                continue
            # Anything beyond the platform's set must have been copied into the wheel by auditwheel.
            location = Path(found.split(" (")[0]).resolve()
            assert any(location.is_relative_to(folder) for folder in grafted), line


def test_no_compiler_or_build_tool_is_on_the_path() -> None:
    assert [tool for tool in ("cc", "gcc", "g++", "c++", "clang", "cmake", "ninja", "make", "pkg-config")
            if shutil.which(tool)] == []
    assert "LD_LIBRARY_PATH" not in os.environ
