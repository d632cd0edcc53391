"""velmora - exact, fast inspection and editing of PowerPoint packages.

The engine is the extension module ``velmora_native``; this package holds the
tools built on it: the ``velmora`` command line, the package check and the
JSON Schema of edit batches.
"""
from __future__ import annotations


def __getattr__(name: str) -> str:
    # The version is looked up on first use: reading the distribution's metadata
    # costs more than the rest of the command line's start.
    if name != "__version__":
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
    from importlib import metadata

    try:
        version = metadata.version("velmora-py")
    except metadata.PackageNotFoundError:  # running from a source tree
        version = "0+unknown"
    globals()["__version__"] = version
    return version
