# test_demo - the README's main job runs on the bundled deck, and every package it writes opens and checks clean.
from __future__ import annotations

import re
import subprocess
import sys
from pathlib import Path

import pptx
import velmora_native

from velmora.check import check_package

ROOT = Path(__file__).resolve().parents[2]


def test_demo_edits_the_sample_deck_and_every_step_checks_clean(tmp_path: Path) -> None:
    run = subprocess.run([sys.executable, str(ROOT / "scripts" / "demo.py"), str(ROOT / "samples" / "sample.pptx"),
                          str(tmp_path)], capture_output=True, text=True, check=False)
    assert run.returncode == 0, run.stderr + run.stdout
    assert "5 replacements of 'AutoGen'" in run.stdout
    steps = sorted(tmp_path.glob("*.pptx"))
    assert [step.name for step in steps] == ["1-replaced.pptx", "2-text-box.pptx", "3-shape.pptx", "4-batch.pptx",
                                             "5-duplicated.pptx", "6-deleted.pptx"]
    for step in steps:
        assert check_package(str(step))["ok"], step.name
    final = pptx.Presentation(str(steps[-1]))
    assert len(final.slides) == 6
    assert "Velmora" in final.slides[0].shapes[0].text_frame.text


def test_readme_documents_every_function() -> None:


    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    section = readme[readme.index("## The 71 functions"):readme.index("## Errors")]
    documented = set(re.findall(r"`([a-z_0-9]+)\(", section))
    functions = {name for name in dir(velmora_native) if callable(getattr(velmora_native, name))
                 and not name.startswith("_")}
    assert documented == functions
