#!/usr/bin/env bash
# test.sh - sets up, then runs every test: the C++ unit tests (GoogleTest),
# a replay of the fuzz seeds, and the Python suite against the repaired wheel
# (scripts/wheel.sh) installed in a fresh virtual environment without a compiler.
# Warnings are errors here, as in CI.
set -euo pipefail
cd "$(dirname "$0")/.."
export VELMORA_WERROR=ON
scripts/setup.sh

cmake -S . -B build/cpp -G Ninja -DVELMORA_BUILD_MODULE=OFF -DVELMORA_BUILD_TESTS=ON \
  -DVELMORA_BUILD_FUZZERS=ON -DVELMORA_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/cpp
ctest --test-dir build/cpp --output-on-failure -j2
# Each fuzz target replays the seeds of its reader: zip_*_fuzz the files in
# fuzz/corpus/zip/, xml_*_fuzz those in fuzz/corpus/xml/, and so on.
for target in build/cpp/fuzz/*_fuzz; do
  seeds="fuzz/corpus/$(basename "$target" | cut -d_ -f1)"
  if [ -d "$seeds" ]; then find "$seeds" -type f -print0 | xargs -0 -r "$target" >/dev/null; fi
done

# The wheel, installed with its test dependencies from PyPI into a virtual environment made afresh
# each run (pip's download cache is kept), that sees neither the interpreter's own packages nor
# the source tree: pytest runs from a folder of its own under build/, with a PATH holding only
# the environment's programs and the few the tests call (LibreOffice and what its launcher uses).
scripts/wheel.sh >/dev/null
venv="$PWD/build/wheel-venv"
rm -rf "$venv"
python3 -m venv "$venv"
"$venv/bin/pip" install -q --disable-pip-version-check build/wheelhouse/velmora_py-*.whl \
  pytest python-pptx lxml openpyxl jsonschema mypy "dask[distributed]" pypdfium2 Pillow
# The programs the tests call: LibreOffice (its launcher uses the shell tools after it), bash
# and head for a pipe, strace for the syncs of an edit in place, unshare and mount for a small
# private file system (and true, to probe for one), cat and ls to look into it.
mkdir -p "$venv/tools" "$venv/run"
for tool in soffice libreoffice sh dirname basename ls sed awk grep uname which bash head cat true strace unshare mount; do
  if command -v "$tool" >/dev/null; then ln -sf "$(command -v "$tool")" "$venv/tools/$tool"; fi
done
# Arguments naming a test file or folder of the repository are made absolute for the new folder;
# without one, the whole suite runs.
arguments=()
named=0
for argument in "$@"; do
  if [[ "$argument" != -* && -e "${argument%%::*}" ]]; then
    named=1
    [[ "$argument" == /* ]] || argument="$PWD/$argument"
  fi
  arguments+=("$argument")
done
((named)) || arguments=("$PWD/tests/python" "${arguments[@]}")
root=$PWD
cd "$venv/run"
env -u LD_LIBRARY_PATH PATH="$venv/bin:$venv/tools" VELMORA_WHEEL_VENV="$venv" \
  "$venv/bin/python" -m pytest -q --rootdir "$root" -c "$root/pyproject.toml" "${arguments[@]}"
