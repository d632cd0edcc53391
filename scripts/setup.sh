#!/usr/bin/env bash
# setup.sh - installs what building and testing velmora needs, then builds
# and installs the velmora_native module. Safe to run again: it installs only
# what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

debian_packages=(g++ cmake ninja-build zlib1g-dev libdeflate-dev libssl-dev nlohmann-json3-dev libgtest-dev)
# strace lets the tests see the order of the syncs and renames an edit in place makes.
debian_packages+=(strace)
# LibreOffice Impress converts edited decks to PDF and Calc edited workbooks to
# CSV in the Python tests; their recommended extras are not needed for that.
office_packages=(libreoffice-impress libreoffice-calc)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
apt_updated=0

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q ' installed$'; }

# install_missing [apt-get options] -- packages: installs those not installed yet, quietly.
install_missing() {
  local options=() missing=() pkg
  while [ "$1" != "--" ]; do options+=("$1"); shift; done
  shift
  for pkg in "$@"; do installed "$pkg" || missing+=("$pkg"); done
  ((${#missing[@]})) || return 0
  echo "setup: installing ${missing[*]}"
  if ((!apt_updated)); then "${sudo_cmd[@]}" apt-get update -qq; apt_updated=1; fi
  # env, not a variable assignment before sudo: sudo would drop it from the environment.
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${options[@]}" "${missing[@]}" >/dev/null
}

install_missing -- "${debian_packages[@]}"
install_missing --no-install-recommends -- "${office_packages[@]}"

python3 -m pip install -q --disable-pip-version-check --root-user-action=ignore "scikit-build-core>=0.10" pytest python-pptx lxml openpyxl \
  jsonschema mypy "dask[distributed]" pypdfium2 Pillow
# Built in build/ (kept between runs, so rebuilds are incremental).
python3 -m pip install -q --disable-pip-version-check --root-user-action=ignore --no-build-isolation \
  -Cbuild-dir=build/python -Ccmake.define.VELMORA_WERROR="${VELMORA_WERROR:-OFF}" .
