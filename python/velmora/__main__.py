# __main__.py - `python -m velmora`: the velmora command line.
from velmora.cli import main

raise SystemExit(main())
