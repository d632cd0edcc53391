#!/usr/bin/env bash
# demo.sh - sets up, then runs the main job on the bundled sample deck: a summary, text
# replaced, shapes added, an edit batch, a slide duplicated and one deleted, the result checked.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
python3 scripts/demo.py "${1:-samples/sample.pptx}" "${2:-build/demo}"
