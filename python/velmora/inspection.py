"""Reading a package without changing it."""
from __future__ import annotations

import os
from typing import Union, cast

from velmora import _engine
from velmora.results import PackageManifest

PathLike = Union[str, "os.PathLike[str]"]


def inspect(path: PathLike) -> PackageManifest:
    """Every part of the package at `path`: name, size, SHA-256 and kind."""
    return cast(PackageManifest, _engine.inspect(os.fspath(path)))
