"""velmora - exact, fast inspection and editing of PowerPoint packages.

The engine is the extension module ``velmora_native``; this package holds the
tools built on it: the ``velmora`` command line, the package check and the
JSON Schema of edit batches.
"""
from importlib import metadata as _metadata

try:
    __version__ = _metadata.version("velmora-py")
except _metadata.PackageNotFoundError:  # running from a source tree
    __version__ = "0+unknown"
