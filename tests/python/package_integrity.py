# package_integrity - what a package must satisfy to open without a repair prompt, as far as its wiring goes:
# relationship targets exist, relationship ids named by parts exist, every part has a content type, section lists
# name listed slides; and which parts no relationship chain from the package root reaches.
from __future__ import annotations

import posixpath
import zipfile
from pathlib import Path

from lxml import etree

REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships"
CT_NS = "http://schemas.openxmlformats.org/package/2006/content-types"
P_NS = "http://schemas.openxmlformats.org/presentationml/2006/main"
P14_NS = "http://schemas.microsoft.com/office/powerpoint/2010/main"
PARSER = etree.XMLParser(resolve_entities=False, huge_tree=True, recover=False)


def rels_part_of(part: str) -> str:
    folder, name = posixpath.split(part)
    return posixpath.join(folder, "_rels", name + ".rels")


def source_of(rels_part: str) -> str | None:
    """The part a relationship part belongs to ("" for the package's own), None for a misplaced one."""
    folder, name = posixpath.split(rels_part)
    if posixpath.basename(folder) != "_rels" or not name.endswith(".rels"):
        return None
    return posixpath.join(posixpath.dirname(folder), name[: -len(".rels")]).lstrip("/")


def resolve(source: str, target: str) -> str | None:
    """The part name a relative or absolute target names from `source`; None when it leaves the package."""
    if target.startswith("/"):
        joined = target
    else:
        joined = posixpath.join("/" + posixpath.dirname(source), target)
    parts: list[str] = []
    for piece in joined.split("/"):
        if piece in ("", "."):
            continue
        if piece == "..":
            if not parts:
                return None
            parts.pop()
        else:
            parts.append(piece)
    return "/".join(parts)


class Package:
    def __init__(self, path: Path):
        with zipfile.ZipFile(path) as archive:
            self.data = {i.filename: archive.read(i) for i in archive.infolist() if not i.is_dir()}
        self.parts = set(self.data)

    def xml(self, name: str):
        try:
            return etree.fromstring(self.data[name], PARSER)
        except (etree.XMLSyntaxError, KeyError, ValueError):
            return None

    def relationships(self, source: str) -> list[tuple[str, str, str, str | None]]:
        """(id, type, target, resolved part or None when external or outside) of `source` ("" for the package)."""
        root = self.xml(rels_part_of(source) if source else "_rels/.rels")
        out = []
        if root is None:
            return out
        for rel in root.iter(f"{{{PKG_REL_NS}}}Relationship"):
            target = rel.get("Target", "")
            external = rel.get("TargetMode") == "External"
            out.append((rel.get("Id", ""), rel.get("Type", ""), target, None if external else resolve(source, target)))
        return out


def integrity_problems(path: Path) -> list[str]:
    """Every wiring fault of the package, one line each (an empty list for a sound package)."""
    package = Package(Path(path))
    problems: list[str] = []
    ct = package.xml("[Content_Types].xml")
    defaults = {d.get("Extension", "").lower() for d in ct.iter(f"{{{CT_NS}}}Default")} if ct is not None else set()
    overrides = {o.get("PartName", "") for o in ct.iter(f"{{{CT_NS}}}Override")} if ct is not None else set()
    for part in sorted(package.parts - {"[Content_Types].xml"}):
        name = posixpath.basename(part)
        extension = name.rsplit(".", 1)[1].lower() if "." in name else ""
        if "/" + part not in overrides and extension not in defaults:
            problems.append(f"{part}: no content type")
    for override in sorted(overrides):
        if override.lstrip("/") not in package.parts:
            problems.append(f"content type override for missing part {override}")
    for rels in sorted(p for p in package.parts if p.endswith(".rels")):
        source = source_of(rels)
        if source is None:
            continue
        if source and source not in package.parts:
            problems.append(f"{rels}: relationships of a missing part")
        for rid, _type, target, resolved in package.relationships(source):
            if resolved is not None and resolved not in package.parts:
                problems.append(f"{rels}: {rid} targets missing part {target}")
    for part in sorted(p for p in package.parts if p.endswith(".xml")):
        root = package.xml(part)
        if root is None:
            continue
        ids = {r[0] for r in package.relationships(part)}
        for element in root.iter():
            for key, value in element.attrib.items():
                if key.startswith(f"{{{REL_NS}}}") and value and value not in ids:
                    problems.append(f"{part}: {etree.QName(element).localname} names missing relationship {value}")
    presentation = package.xml("ppt/presentation.xml")
    if presentation is not None:
        slide_ids = {s.get("id") for s in presentation.iter(f"{{{P_NS}}}sldId")}
        for entry in presentation.iter(f"{{{P14_NS}}}sldId"):
            if entry.get("id") not in slide_ids:
                problems.append(f"ppt/presentation.xml: section names missing slide id {entry.get('id')}")
    return problems


def unreachable_parts(path: Path) -> set[str]:
    """Parts that no chain of internal relationships from the package root reaches."""
    package = Package(Path(path))
    reached: set[str] = set()
    todo = [""]
    while todo:
        source = todo.pop()
        for _rid, _type, _target, resolved in package.relationships(source):
            if resolved is not None and resolved in package.parts and resolved not in reached:
                reached.add(resolved)
                todo.append(resolved)
    wiring = {p for p in package.parts if p.endswith(".rels")} | {"[Content_Types].xml"}
    return package.parts - reached - wiring
