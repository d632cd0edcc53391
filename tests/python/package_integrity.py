# package_integrity - the tests' view of the package check: wiring faults as lines, and the orphaned parts.
from __future__ import annotations

from pathlib import Path

from velmora.check import check_package


def integrity_problems(path: Path) -> list[str]:
    """Every fault the package check finds except orphaned parts, one "part: kind: detail" line each
    (an empty list for a sound package)."""
    return [f"{f['part']}: {f['kind']}: {f['detail']}" for f in check_package(path)["findings"]
            if f["kind"] != "orphaned-part"]


def unreachable_parts(path: Path) -> set[str]:
    """Parts that no chain of internal relationships from the package root reaches."""
    return {f["part"] for f in check_package(path)["findings"] if f["kind"] == "orphaned-part"}
