# test_stubs - the typed stubs of velmora_native: the same functions and parameters as the module's own text
# signatures, the types the module accepts, and a type checker that takes correct calls and catches wrong ones.
from __future__ import annotations

import ast
import importlib.util
import inspect
import io
import os
import re
import subprocess
import sys
from pathlib import Path

import openpyxl
import pytest
import velmora_native

ROOT = Path(__file__).resolve().parents[2]
STUB_FOLDER = ROOT / "python"
STUB = STUB_FOLDER / "velmora_native.pyi"


def stub_functions() -> dict[str, ast.FunctionDef]:
    tree = ast.parse(STUB.read_text(encoding="utf-8"))
    return {node.name: node for node in tree.body if isinstance(node, ast.FunctionDef)}


def module_functions() -> dict[str, object]:
    return {name: value for name, value in vars(velmora_native).items() if inspect.isbuiltin(value)}


def stub_parameters(node: ast.FunctionDef) -> list[tuple[str, object]]:
    """(name, default) per parameter; inspect.Parameter.empty where there is no default."""
    args = node.args
    assert not (args.posonlyargs or args.vararg or args.kwonlyargs or args.kwarg), node.name
    defaults = [inspect.Parameter.empty] * (len(args.args) - len(args.defaults))
    defaults += [ast.literal_eval(default) for default in args.defaults]
    return [(arg.arg, default) for arg, default in zip(args.args, defaults)]


def test_the_stub_has_every_function_with_the_parameters_of_its_text_signature():
    stubs, functions = stub_functions(), module_functions()
    assert len(functions) == 71
    assert list(stubs) == list(functions)  # none missing, none extra, in the module's order
    for name, function in functions.items():
        signature = inspect.signature(function)
        expected = [(param.name, param.default) for param in signature.parameters.values()]
        assert all(param.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD for param in signature.parameters.values())
        assert stub_parameters(stubs[name]) == expected, name
        doc = ast.get_docstring(stubs[name])
        assert doc and "\n" not in doc, name


def test_the_stub_is_what_the_generator_writes_from_the_built_module():
    """The generator asks the module which type each parameter takes (see scripts/native_stubs.py); a function
    table changed without regenerating the stub shows here."""
    spec = importlib.util.spec_from_file_location("native_stubs", ROOT / "scripts" / "native_stubs.py")
    assert spec is not None and spec.loader is not None
    generator = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(generator)
    assert generator.stub_text(velmora_native) == STUB.read_text(encoding="utf-8")


def test_results_are_json_text_except_the_workbook_bytes():
    returns = {name: ast.unparse(node.returns) for name, node in stub_functions().items() if node.returns}
    assert {name for name, result in returns.items() if result == "bytes"} == {"update_workbook_cells"}
    assert set(returns.values()) == {"str", "bytes"} and len(returns) == 71
    workbook = io.BytesIO()
    openpyxl.Workbook().save(workbook)
    assert isinstance(velmora_native.update_workbook_cells(workbook.getvalue(), "Sheet", "[]"), bytes)
    assert isinstance(velmora_native.build_info_json(), str)


GOOD = """\
from typing import List
import velmora_native

summary: str = velmora_native.summarize_slide_at_index_json("deck.pptx", 0)
velmora_native.delete_slides_json("in.pptx", "out.pptx", ["ppt/slides/slide2.xml"])
velmora_native.delete_slides_json("in.pptx", "out.pptx", ("ppt/slides/slide2.xml",), ordered_survivor_parts=None)
velmora_native.add_slide_placeholder_shape_json("in.pptx", "out.pptx", 0, "body", None, None, None)
velmora_native.add_slide_connected_connector_json(
    "in.pptx", "out.pptx", 0, "straightConnector1", 0, 0, 10, 10, begin_shape_id=2, begin_cxn_pt_idx=None,
    end_shape_id=None, end_cxn_pt_idx=None)
velmora_native.add_slide_freeform_shape_json("in.pptx", "out.pptx", 0, -5, -5, 10, 10, 100, 100, "[]")
children: List[int] = [0, 1]
velmora_native.group_slide_existing_group_children_json("in.pptx", "out.pptx", 0, 1, children)
workbook: bytes = velmora_native.update_workbook_cells(b"PK", "Sheet1", '[["A1", "n", "1"]]')
"""

# Wrong calls, one a line, with the error code the checker must give for that line.
BAD = [
    ('velmora_native.summarize_slide_at_index_json("deck.pptx", "0")', "arg-type"),
    ('velmora_native.update_workbook_cells("book.xlsx", "Sheet1", "[]")', "arg-type"),
    ('velmora_native.add_slide_text_box_json("in.pptx", "out.pptx", 0, 0, 0, 0)', "call-arg"),
    ('velmora_native.add_slide_auto_shape_json("in.pptx", "out.pptx", 0, "rect", 0, 0, 1, 1, text="x")', "call-arg"),
    ('velmora_native.add_slide_table_json("in.pptx", "out.pptx", None, 1, 1, 0, 0, 1, 1)', "arg-type"),
    ('velmora_native.delete_slides_json("in.pptx", "out.pptx", [1])', "list-item"),
    ('velmora_native.apply_edit_batch_json("in.pptx", "out.pptx", [{"type": "delete_shape"}])', "arg-type"),
    ("result: bytes = velmora_native.build_info_json()", "assignment"),
]


def run_mypy(tmp_path: Path, target: Path, cwd: Path) -> subprocess.CompletedProcess[str]:
    """mypy --strict on target, with the stubs on its path and the configuration cwd holds, if any."""
    env = {**os.environ, "MYPYPATH": str(STUB_FOLDER)}
    command = [sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--show-error-codes",
               "--cache-dir", str(tmp_path / "cache"), str(target)]
    return subprocess.run(command, capture_output=True, text=True, env=env, cwd=cwd, timeout=300)


def mypy(tmp_path: Path, source: str) -> subprocess.CompletedProcess[str]:
    example = tmp_path / "example.py"
    example.write_text(source, encoding="utf-8")
    return run_mypy(tmp_path, example, cwd=tmp_path)


def test_a_type_checker_takes_correct_calls(tmp_path):
    checked = mypy(tmp_path, GOOD)
    assert checked.returncode == 0, checked.stdout + checked.stderr


def test_the_package_passes_strict_type_checks(tmp_path):
    """The command line, the package check and the schema check, against the module's stubs, with the
    repository's mypy settings (the third-party packages that ship no annotations)."""
    checked = run_mypy(tmp_path, STUB_FOLDER / "velmora", cwd=ROOT)
    assert checked.returncode == 0, checked.stdout + checked.stderr


def test_a_type_checker_catches_each_wrong_call(tmp_path):
    checked = mypy(tmp_path, "import velmora_native\n" + "".join(line + "\n" for line, _ in BAD))
    assert checked.returncode == 1, checked.stdout + checked.stderr
    found = {int(line): code for line, code in re.findall(r"example\.py:(\d+): error: .*\[([\w-]+)\]", checked.stdout)}
    assert found == {number: code for number, (_, code) in enumerate(BAD, start=2)}, checked.stdout
