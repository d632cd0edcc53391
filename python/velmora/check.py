# check.py - read-only integrity check of a presentation package: what PowerPoint would repair or refuse.
"""Read-only integrity check of a presentation package (PPTX, PPTM, POTX, PPSX, ...).

``check_package(path, schemas=None)`` opens the package, changes nothing, and returns::

    {"path": str, "ok": bool, "findings": [{"kind": str, "part": str, "detail": str}, ...]}

``ok`` is true when there are no findings. Findings are sorted by part, kind and detail.
``part`` is the ZIP entry name the finding is about. The kinds are stable:

``unreadable-part``
    An entry that cannot be read out of the archive (bad checksum, unsupported compression,
    encryption), or an XML part larger than the check reads (``MAX_XML_PART_BYTES``).
``malformed-xml``
    An XML part that is not well-formed. Document type declarations count as malformed:
    packages must not carry them, and refusing them keeps entity expansion out.
``duplicate-part``
    Two entries whose names are equal when compared case-insensitively, as part names are.
``missing-content-type``
    A part that neither a ``Default`` (by extension) nor an ``Override`` of
    ``[Content_Types].xml`` gives a content type.
``override-without-part``
    An ``Override`` of ``[Content_Types].xml`` naming a part that is not in the package.
``duplicate-relationship-id``
    A relationship id defined twice in one relationship part.
``dangling-relationship``
    An internal relationship whose target is not in the package. Targets resolve as URI references do:
    percent-escapes decoded, a fragment dropped, part names compared case-insensitively.
``relationships-without-part``
    A relationship part whose source part is not in the package.
``missing-relationship-id``
    An attribute in the relationships namespace (``r:id``, ``r:embed``, ``r:link``, ``r:pict``,
    ``r:dm``, ...) naming an id that the part's relationship part does not define.
``orphaned-part``
    A part that no chain of internal relationships from the package root reaches
    (``[Content_Types].xml`` and relationship parts are not parts in this sense).
``duplicate-shape-id``
    A shape id (``cNvPr/@id``) used by more than one shape of a slide, group members included.
    The alternatives of one ``mc:AlternateContent`` describe one shape and may share its id.
``slide-id-out-of-range``
    A ``p:sldId/@id`` of the presentation outside 256..2147483647.
``duplicate-slide-id``
    A slide id listed twice in the presentation's slide id list.
``section-names-unlisted-slide``
    A section of the presentation naming a slide id that the slide id list does not hold.
``schema-fault``
    Only with ``schemas``: a fault the ECMA-376 transitional schemas find in a slide part, after
    markup compatibility is applied (``mc:AlternateContent`` alternatives and ignorable extension
    content resolved as a consumer that knows only the schemas' namespaces would). Forms that
    PowerPoint itself writes or reads are forgiven: integer ``a:buSzPct`` values, ``pitchFamily``
    values outside the enumeration, negative chart axis ids, the boolean ``builtIn`` attribute of
    sounds (``p:sndTgt``, ``p:snd``, ``a:snd``, ``a:wavAudioFile``) that the standard's first
    edition defined, and elements of foreign namespaces (ones the schemas do not define, such as
    ``com:legacyDrawing``) where the schema takes any element (``a:graphicData``).
``strict-not-validated``
    Only with ``schemas``: slides in the Strict vocabulary (ISO/IEC 29500 Strict,
    ``http://purl.oclc.org/ooxml/presentationml/main``), which the transitional schemas do not
    describe and which are therefore not validated. One finding about the presentation part (the
    first such slide when there is none), saying how many slides were left out.

A file that cannot be opened raises ``OSError``; a file that is not a ZIP archive, or a ZIP archive
without ``[Content_Types].xml``, raises ``ValueError`` (naming an entry whose name differs only in
letter case, such as ``[content_types].xml``, when there is one). Parsing uses the standard library only;
``lxml`` is needed only for ``schemas``, and a clear ``RuntimeError`` says so when it is missing.
"""
from __future__ import annotations

import os
import posixpath
import re
import threading
import zipfile
from collections import Counter
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any, Callable, Dict, Iterable, Iterator, Union
from urllib.parse import unquote
from xml.parsers import expat

Finding = Dict[str, str]  # {"kind", "part", "detail"}
Attributes = Dict[str, str]  # an element's attributes by "{namespace}local" name
StrPath = Union[str, "os.PathLike[str]"]
# lxml ships no annotations: its elements and the module itself are untyped values here.
LxmlElement = Any
LxmlModule = Any

MAX_XML_PART_BYTES = 256 * 1024 * 1024
MAX_SCHEMA_FAULTS_PER_PART = 20
CHUNK = 1 << 20

CONTENT_TYPES = "[Content_Types].xml"
PACKAGE_RELS = "_rels/.rels"
CT_NS = "http://schemas.openxmlformats.org/package/2006/content-types"
PKG_REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships"
MC_NS = "http://schemas.openxmlformats.org/markup-compatibility/2006"
REL_NAMESPACES = (
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
    "http://purl.oclc.org/ooxml/officeDocument/relationships",
)
P_TRANSITIONAL = "http://schemas.openxmlformats.org/presentationml/2006/main"
P_STRICT = "http://purl.oclc.org/ooxml/presentationml/main"
P_NAMESPACES = (P_TRANSITIONAL, P_STRICT)
P14_NS = "http://schemas.microsoft.com/office/powerpoint/2010/main"
A_NAMESPACES = ("http://schemas.openxmlformats.org/drawingml/2006/main", "http://purl.oclc.org/ooxml/drawingml/main")
SLIDE_TYPE = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml"
SLIDE_NAME = re.compile(r"ppt/slides/slide\d+\.xml", re.IGNORECASE)
MIN_SLIDE_ID, MAX_SLIDE_ID = 256, 2147483647


def _finding(kind: str, part: str, detail: str) -> Finding:
    return {"kind": kind, "part": part, "detail": detail}


# ------------------------------------------------------------------ part names

def rels_part_of(part: str) -> str:
    """The relationship part of `part` ("" names the package itself)."""
    if not part:
        return PACKAGE_RELS
    folder, name = posixpath.split(part)
    return posixpath.join(folder, "_rels", name + ".rels")


def source_of(rels_part: str) -> str | None:
    """The part a relationship part belongs to ("" for the package's own), None for a misplaced one."""
    folder, name = posixpath.split(rels_part)
    if posixpath.basename(folder) != "_rels" or not name.endswith(".rels"):
        return None
    return posixpath.join(posixpath.dirname(folder), name[: -len(".rels")])


def resolve(source: str, target: str) -> str:
    """The part name a relative or absolute target names from `source`, resolved as URI references are
    (dot segments above the root are dropped, so "../x" from the package root names "x"). A fragment is
    dropped; a target that is only a fragment names `source` itself."""
    target = target.split("#", 1)[0]
    if not target:
        return source
    joined = target if target.startswith("/") else posixpath.join("/" + posixpath.dirname(source), target)
    pieces: list[str] = []
    for piece in joined.split("/"):
        if piece == "..":
            del pieces[-1:]
        elif piece not in ("", "."):
            pieces.append(piece)
    return "/".join(pieces)


# ------------------------------------------------------------------ XML scanning

class _Refused(Exception):
    pass


class _Unreadable(Exception):
    pass


def _refuse_doctype(*_args: object) -> None:
    raise _Refused("document type declarations are not allowed in a package part")


def _qualified(name: str) -> str:
    return "{" + name if "}" in name else name


def scan_xml(chunks: Iterable[bytes], start: Callable[[str, Attributes], None],
             end: Callable[[str], None] | None = None) -> None:
    """Streams an XML part through expat, calling start("{ns}local", attributes) and end("{ns}local").
    Raises ValueError with the parser's message when the part is not well-formed."""
    parser = expat.ParserCreate(namespace_separator="}")
    parser.SetParamEntityParsing(expat.XML_PARAM_ENTITY_PARSING_NEVER)
    parser.StartDoctypeDeclHandler = _refuse_doctype
    parser.EntityDeclHandler = _refuse_doctype
    parser.StartElementHandler = lambda name, attrs: start(
        _qualified(name), {_qualified(k): v for k, v in attrs.items()})
    if end is not None:
        parser.EndElementHandler = lambda name: end(_qualified(name))
    try:
        for chunk in chunks:
            parser.Parse(chunk, False)
        parser.Parse(b"", True)
    except expat.ExpatError as error:
        raise ValueError(f"not well-formed: {expat.ErrorString(error.code)} "
                         f"(line {error.lineno}, column {error.offset + 1})") from None
    except _Refused as error:
        raise ValueError(str(error)) from None


def _split(tag: str) -> tuple[str, str]:
    if tag.startswith("{"):
        namespace, _, local = tag[1:].partition("}")
        return namespace, local
    return "", tag


@dataclass
class _PartFacts:
    """What one streamed XML part says, as far as the checks need it."""

    relationship_refs: list[tuple[str, str, str]] = field(default_factory=list)  # element, attribute, id
    relationships: list[Attributes] = field(default_factory=list)  # attributes of each Relationship of a .rels part
    defaults: dict[str, str] = field(default_factory=dict)  # lowercase extension: content type
    overrides: list[tuple[str, str]] = field(default_factory=list)  # (part name as written, content type)
    slide_ids: list[str] = field(default_factory=list)  # p:sldIdLst/p:sldId/@id
    section_slide_ids: list[str] = field(default_factory=list)  # p14:sldId/@id
    shape_ids: Counter[str] = field(default_factory=Counter)
    root: str = ""


class _ShapeIds:
    """Counts the cNvPr ids of the shapes of a shape tree. The alternatives of one mc:AlternateContent
    describe one shape and count once; pictures inside a graphic object (an OLE object's preview
    picture) are not shapes of the slide."""

    def __init__(self, counter: Counter[str]) -> None:
        self.counters: list[Counter[str]] = [counter]  # the id scope of the slide, then one per open alternative
        self.blocks: list[list[Counter[str]]] = []  # the finished alternatives of each open mc:AlternateContent
        self.frames: list[str] = []  # "block" or "alternative", innermost last
        self.graphic_depth = 0

    def _inside(self, frame: str) -> bool:
        return bool(self.frames) and self.frames[-1] == frame

    def start(self, namespace: str, local: str, attrs: Attributes) -> None:
        if namespace in A_NAMESPACES and local == "graphicData":
            self.graphic_depth += 1
        elif namespace == MC_NS and local == "AlternateContent":
            self.blocks.append([])
            self.frames.append("block")
        elif namespace == MC_NS and local in ("Choice", "Fallback") and self._inside("block"):
            self.counters.append(Counter())
            self.frames.append("alternative")
        elif namespace in P_NAMESPACES and local == "cNvPr" and not self.graphic_depth \
                and not self._inside("block"):
            self.counters[-1][attrs.get("id", "")] += 1

    def end(self, namespace: str, local: str) -> None:
        if namespace in A_NAMESPACES and local == "graphicData":
            self.graphic_depth -= 1
        elif namespace == MC_NS and local in ("Choice", "Fallback") and self._inside("alternative"):
            self.frames.pop()
            self.blocks[-1].append(self.counters.pop())
        elif namespace == MC_NS and local == "AlternateContent" and self._inside("block"):
            self.frames.pop()
            merged: Counter[str] = Counter()
            for alternative in self.blocks.pop():  # an id repeated within one alternative stays repeated
                for shape_id, count in alternative.items():
                    merged[shape_id] = max(merged[shape_id], count)
            self.counters[-1].update(merged)


def collect_facts(chunks: Iterable[bytes]) -> _PartFacts:
    """Streams one XML part and gathers its relationship references, relationships, content types,
    slide ids and shape ids. Raises ValueError when the part is not well-formed."""
    facts = _PartFacts()
    shapes = _ShapeIds(facts.shape_ids)
    slide_lists = [0]

    def start(tag: str, attrs: Attributes) -> None:
        namespace, local = _split(tag)
        facts.root = facts.root or tag
        for key, value in attrs.items():
            key_namespace, key_local = _split(key)
            if value and key_namespace in REL_NAMESPACES:
                facts.relationship_refs.append((local, key_local, value))
        if namespace == PKG_REL_NS and local == "Relationship":
            facts.relationships.append(attrs)
        elif namespace == CT_NS and local == "Default":
            facts.defaults[attrs.get("Extension", "").lower()] = attrs.get("ContentType", "")
        elif namespace == CT_NS and local == "Override":
            facts.overrides.append((attrs.get("PartName", ""), attrs.get("ContentType", "")))
        elif namespace in P_NAMESPACES and local == "sldIdLst":
            slide_lists[0] += 1
        elif namespace in P_NAMESPACES and local == "sldId" and slide_lists[0]:
            facts.slide_ids.append(attrs.get("id", ""))
        elif namespace == P14_NS and local == "sldId":
            facts.section_slide_ids.append(attrs.get("id", ""))
        shapes.start(namespace, local, attrs)

    def end(tag: str) -> None:
        namespace, local = _split(tag)
        if namespace in P_NAMESPACES and local == "sldIdLst":
            slide_lists[0] -= 1
        shapes.end(namespace, local)

    scan_xml(chunks, start, end)
    return facts


# ------------------------------------------------------------------ the package

READ_ERRORS = (zipfile.BadZipFile, NotImplementedError, RuntimeError, EOFError, OSError, ValueError)


class _Package:
    """The entries of an open archive; the facts of its XML parts are read once, on demand."""

    def __init__(self, archive: zipfile.ZipFile) -> None:
        self.archive = archive
        self.infos: dict[str, zipfile.ZipInfo] = {}
        self.findings: list[Finding] = []
        self.by_folded: dict[str, str] = {}
        for info in archive.infolist():
            if info.is_dir():
                continue
            folded = info.filename.casefold()
            if folded in self.by_folded:
                self.findings.append(_finding("duplicate-part", info.filename,
                                              f"the package already has a part named {self.by_folded[folded]}"))
                continue
            self.by_folded[folded] = info.filename
            self.infos[info.filename] = info
        self.facts: dict[str, _PartFacts | None] = {}

    def find(self, name: str | None) -> str | None:
        """The entry a part name denotes: as written, percent-decoded, then case-insensitively."""
        if name is None:
            return None
        for candidate in (name, unquote(name)):
            if candidate in self.infos:
                return candidate
            if candidate.casefold() in self.by_folded:
                return self.by_folded[candidate.casefold()]
        return None

    def _too_large(self, name: str) -> bool:
        size = self.infos[name].file_size
        if size > MAX_XML_PART_BYTES:
            self.findings.append(_finding("unreadable-part", name, f"an XML part of {size} bytes, more than "
                                          f"the {MAX_XML_PART_BYTES} the check reads"))
        return size > MAX_XML_PART_BYTES

    def _unreadable(self, name: str, error: Exception) -> None:
        self.findings.append(_finding("unreadable-part", name, f"cannot be read from the archive: {error}"))

    def read(self, name: str) -> bytes | None:
        """The bytes of an XML part; None when it is too large or cannot be read (both noted)."""
        if self._too_large(name):
            return None
        try:
            return self.archive.read(self.infos[name])
        except READ_ERRORS as error:
            self._unreadable(name, error)
            return None

    def xml(self, name: str | None) -> _PartFacts | None:
        """The facts of an XML part, streamed; None when it is absent, or unreadable or malformed (noted)."""
        if name is None or name not in self.infos:
            return None
        if name not in self.facts:
            self.facts[name] = None if self._too_large(name) else self._parse(name)
        return self.facts[name]

    def _chunks(self, name: str) -> Iterator[bytes]:
        try:
            with self.archive.open(self.infos[name]) as stream:
                yield from iter(lambda: stream.read(CHUNK), b"")
        except READ_ERRORS as error:
            raise _Unreadable(error) from None

    def _parse(self, name: str) -> _PartFacts | None:
        try:
            return collect_facts(self._chunks(name))
        except _Unreadable as error:
            self._unreadable(name, error.args[0])
        except ValueError as error:
            self.findings.append(_finding("malformed-xml", name, str(error)))
        return None

    def relationships(self, source: str) -> list[Attributes]:
        facts = self.xml(self.find(rels_part_of(source)))
        return facts.relationships if facts is not None else []

    def internal_targets(self, source: str) -> list[tuple[Attributes, str]]:
        """(relationship, part name its target resolves to) of each internal relationship of `source`."""
        return [(rel, resolve(source, rel.get("Target", ""))) for rel in self.relationships(source)
                if rel.get("TargetMode", "Internal") != "External"]


# ------------------------------------------------------------------ the checks

def _content_types(package: _Package) -> dict[str, str]:
    """Each part's content type (parts without one are left out), noting parts without one and
    overrides for parts that are not there."""
    table = package.xml(CONTENT_TYPES)
    if table is None:
        return {}
    overridden: dict[str, str] = {}
    for part_name, content_type in table.overrides:
        found = package.find(part_name.lstrip("/"))
        if found is None:
            package.findings.append(_finding("override-without-part", CONTENT_TYPES,
                                             f"an Override names {part_name}, which is not in the package"))
        else:
            overridden[found] = content_type
    types: dict[str, str] = {}
    for name in package.infos:
        base = posixpath.basename(name)
        extension = base.rpartition(".")[2].lower() if "." in base else ""
        if name == CONTENT_TYPES:
            continue
        if name in overridden:
            types[name] = overridden[name]
        elif extension in table.defaults:
            types[name] = table.defaults[extension]
        else:
            package.findings.append(_finding("missing-content-type", name,
                                             "neither a Default nor an Override gives it a content type"))
    return types


def _is_xml(name: str, content_type: str | None) -> bool:
    if content_type is None:
        return name.lower().endswith((".xml", ".rels"))
    return content_type.endswith("+xml") or content_type in ("application/xml", "text/xml")


def _check_relationship_parts(package: _Package) -> None:
    for rels in sorted(package.infos):
        source = source_of(rels)
        if source is None or package.xml(rels) is None:
            continue
        if source and package.find(source) is None:
            package.findings.append(_finding("relationships-without-part", rels,
                                             f"the relationships of {source}, which is not in the package"))
        ids = Counter(rel.get("Id", "") for rel in package.relationships(source))
        for rid, count in sorted(ids.items()):
            if count > 1:
                package.findings.append(_finding("duplicate-relationship-id", rels, f"{rid} is defined {count} times"))
        for rel, resolved in package.internal_targets(source):
            if package.find(resolved) is None:
                package.findings.append(_finding("dangling-relationship", rels, f"{rel.get('Id', '')} targets "
                                                 f"{rel.get('Target', '')}, which is not in the package"))


def _check_relationship_refs(package: _Package, xml_parts: list[str]) -> None:
    for part in xml_parts:
        facts = package.xml(part)
        if facts is None or not facts.relationship_refs:
            continue
        rels = package.find(rels_part_of(part))
        if rels is not None and package.xml(rels) is None:
            continue  # its relationships cannot be read: that is the finding
        ids = {rel.get("Id", "") for rel in package.relationships(part)}
        for element, attribute, rid in facts.relationship_refs:
            if rid not in ids:
                package.findings.append(_finding("missing-relationship-id", part,
                                                 f"{element}/@r:{attribute} names {rid}, which its relationships "
                                                 "do not define"))


def _check_reachability(package: _Package) -> None:
    reached: set[str] = set()
    todo = [""]
    while todo:
        source = todo.pop()
        for _rel, resolved in package.internal_targets(source):
            found = package.find(resolved)
            if found is not None and found not in reached:
                reached.add(found)
                todo.append(found)
    for name in sorted(package.infos):
        if name != CONTENT_TYPES and source_of(name) is None and name not in reached:
            package.findings.append(_finding("orphaned-part", name,
                                             "no chain of relationships from the package root reaches it"))


def _check_shape_ids(package: _Package, slides: list[str]) -> None:
    for slide in slides:
        facts = package.xml(slide)
        if facts is None:
            continue
        for shape_id, count in sorted(facts.shape_ids.items()):
            if count > 1:
                package.findings.append(_finding("duplicate-shape-id", slide, f"shape id {shape_id} is used "
                                                 f"by {count} shapes"))


def _main_part(package: _Package) -> str | None:
    for rel, resolved in package.internal_targets(""):
        if rel.get("Type", "").endswith("/officeDocument"):
            return package.find(resolved)
    return None


def _check_slide_ids(package: _Package) -> None:
    main = _main_part(package)
    facts = package.xml(main)
    if main is None or facts is None:
        return
    for slide_id, count in sorted(Counter(facts.slide_ids).items()):
        if not (re.fullmatch(r"[0-9]{1,12}", slide_id) and MIN_SLIDE_ID <= int(slide_id) <= MAX_SLIDE_ID):
            package.findings.append(_finding("slide-id-out-of-range", main, f"slide id {slide_id!r} is not in "
                                             f"{MIN_SLIDE_ID}..{MAX_SLIDE_ID}"))
        if count > 1:
            package.findings.append(_finding("duplicate-slide-id", main, f"slide id {slide_id} is listed "
                                             f"{count} times"))
    listed = set(facts.slide_ids)
    for slide_id in sorted(set(facts.section_slide_ids) - listed):
        package.findings.append(_finding("section-names-unlisted-slide", main, f"a section names slide id "
                                         f"{slide_id}, which the slide id list does not hold"))


def _root_of(package: _Package, part: str) -> str:
    facts = package.xml(part)
    return facts.root if facts is not None else ""


def _differently_cased(archive: zipfile.ZipFile, name: str) -> str:
    """"; it has X, whose name differs in letter case" for the entries named `name` but for letter case
    ("" when there are none)."""
    found = sorted({info.filename for info in archive.infolist()
                    if info.filename.casefold() == name.casefold() and info.filename != name})
    if not found:
        return ""
    listed = " and ".join(found)
    return f"; it has {listed}, whose name differs in letter case"


def check_package(path: StrPath, schemas: StrPath | None = None) -> dict[str, Any]:
    """Checks the package at `path` without changing it; see the module documentation for the result
    and the kinds of finding. `schemas` is a folder of the ECMA-376 transitional schemas (holding
    pml.xsd, directly or in ecma376-transitional/); with it, slide parts are validated too."""
    validator = slide_validator(schemas) if schemas is not None else None
    try:
        archive = zipfile.ZipFile(path)
    except zipfile.BadZipFile as error:
        raise ValueError(f"{path}: not a ZIP archive ({error})") from None
    with archive:
        package = _Package(archive)
        if CONTENT_TYPES not in package.infos:
            raise ValueError(f"{path}: not a package (the archive has no {CONTENT_TYPES}"
                             f"{_differently_cased(archive, CONTENT_TYPES)})")
        types = _content_types(package)
        xml_parts = sorted(n for n in package.infos if n != CONTENT_TYPES and source_of(n) is None
                           and _is_xml(n, types.get(n)))
        slides = [n for n in xml_parts if types.get(n) == SLIDE_TYPE or SLIDE_NAME.fullmatch(n)]
        _check_relationship_parts(package)
        _check_relationship_refs(package, xml_parts)
        _check_reachability(package)
        _check_shape_ids(package, slides)
        _check_slide_ids(package)
        if validator is not None:
            strict = [slide for slide in slides if _root_of(package, slide) == f"{{{P_STRICT}}}sld"]
            if strict:
                about = _main_part(package) or strict[0]
                package.findings.append(_finding(
                    "strict-not-validated", about, f"{len(strict)} of {len(slides)} slides are in the Strict "
                    f"vocabulary ({P_STRICT}), which the transitional schemas do not describe: not validated"))
            for slide in slides:
                if package.xml(slide) is not None and slide not in strict:
                    data = package.read(slide)
                    if data is not None:
                        package.findings.extend(_finding("schema-fault", slide, fault) for fault in validator(data))
    findings = sorted(package.findings, key=lambda f: (f["part"], f["kind"], f["detail"]))
    return {"path": str(path), "ok": not findings, "findings": findings}


# ------------------------------------------------------------------ schema validation of slides (lxml)

SHORT_PREFIXES = {
    P_TRANSITIONAL: "p:", A_NAMESPACES[0]: "a:", REL_NAMESPACES[0]: "r:",
    "http://schemas.openxmlformats.org/drawingml/2006/picture": "pic:",
    "http://schemas.openxmlformats.org/drawingml/2006/chart": "c:",
    "http://schemas.openxmlformats.org/drawingml/2006/diagram": "dgm:",
}
# Forms that PowerPoint writes itself and reads everywhere, although the published schema's types
# refuse them: bullet sizes as integers in thousandths of a percent, any byte as a font's pitch family.
FORGIVEN: tuple[tuple[re.Pattern[str], Callable[[int], bool]], ...] = (
    (re.compile(r"Element 'a:buSzPct', attribute 'val': \[facet 'pattern'\] The value '(\d+)'"),
     lambda value: 25000 <= value <= 400000),
    (re.compile(r"Element '[^']+', attribute 'pitchFamily': \[facet 'enumeration'\] The value '(-?\d+)'"),
     lambda value: -128 <= value <= 127),
)
# Elements of a foreign namespace (one the schemas do not define) where the schema takes any element:
# PowerPoint writes and reads such content inside a:graphicData (com:legacyDrawing, which names a
# shape of the slide's VML drawing), while the schema's strict wildcard demands a declaration that no
# schema of the folder holds. An undeclared element of a namespace the schemas define stays a fault.
FOREIGN_IN_WILDCARD = re.compile(r"Element '\{([^}]*)\}[^']*': No matching global element declaration available, "
                                 r"but demanded by the strict wildcard\.")
# Attributes the standard's first edition defined and later editions dropped; PowerPoint writes and
# reads them still. The sounds' builtIn flag: (namespace, element) -> the attribute's accepted values.
FIRST_EDITION_ATTRIBUTES: dict[tuple[str, str], dict[str, frozenset[str]]] = {
    (namespace, local): {"builtIn": frozenset({"true", "false", "1", "0"})}
    for namespace, local in ((P_TRANSITIONAL, "sndTgt"), (P_TRANSITIONAL, "snd"),
                             (A_NAMESPACES[0], "snd"), (A_NAMESPACES[0], "wavAudioFile"))
}
_schema_lock = threading.Lock()
_compiled: dict[Path, tuple[Any, frozenset[str]]] = {}


class _McFault(Exception):
    pass


def _pml_xsd(schemas: StrPath) -> Path:
    folder = Path(schemas)
    for candidate in (folder / "pml.xsd", folder / "ecma376-transitional" / "pml.xsd"):
        if candidate.is_file():
            return candidate.resolve()
    raise ValueError(f"{schemas}: no ECMA-376 transitional schema folder (pml.xsd not found there "
                     "nor in its ecma376-transitional folder)")


def _compile(xsd: Path, etree: LxmlModule) -> tuple[Any, frozenset[str]]:
    """The compiled schema and the target namespaces it covers (those of every file it imports)."""
    parser = etree.XMLParser(resolve_entities=False, no_network=True)
    namespaces: set[str] = set()
    seen: set[Path] = set()
    todo = [xsd]
    while todo:
        current = todo.pop()
        if current in seen or not current.is_file():
            continue
        seen.add(current)
        root = etree.parse(str(current), parser).getroot()
        namespaces.add(root.get("targetNamespace", ""))
        for node in root:
            location = node.get("schemaLocation") if isinstance(node.tag, str) else None
            if node.tag in ("{http://www.w3.org/2001/XMLSchema}import", "{http://www.w3.org/2001/XMLSchema}include") \
                    and location and "://" not in location:
                todo.append((current.parent / location).resolve())
    schema = etree.XMLSchema(etree.parse(str(xsd), parser))
    return schema, frozenset(namespaces | {MC_NS, "http://www.w3.org/XML/1998/namespace"})


def _prefixed_namespaces(element: LxmlElement, value: str | None, what: str) -> set[str]:
    namespaces: set[str] = set()
    for prefix in (value or "").split():
        if prefix not in element.nsmap:
            raise _McFault(f"{what} names the undeclared prefix {prefix!r}")
        namespaces.add(element.nsmap[prefix])
    return namespaces


def _consume_markup_compatibility(element: LxmlElement, ignorable: frozenset[str], understood: frozenset[str],
                                  etree: LxmlModule) -> None:
    """Rewrites `element` in place as a consumer that understands only `understood` reads it: one
    alternative of each mc:AlternateContent, ignorable content and mc: attributes dropped."""
    ignorable = ignorable | _prefixed_namespaces(element, element.get(f"{{{MC_NS}}}Ignorable"), "mc:Ignorable")
    for namespace in _prefixed_namespaces(element, element.get(f"{{{MC_NS}}}MustUnderstand"), "mc:MustUnderstand"):
        if namespace not in understood:
            raise _McFault(f"mc:MustUnderstand requires {namespace}, which the schemas do not cover")
    for name in list(element.attrib):
        namespace = etree.QName(name).namespace
        if namespace == MC_NS or (namespace in ignorable and namespace not in understood):
            del element.attrib[name]
    for child in list(element):
        if not isinstance(child.tag, str):
            continue
        namespace, local = _split(child.tag)
        if namespace == MC_NS:
            if local != "AlternateContent":
                raise _McFault(f"mc:{local} outside mc:AlternateContent")
            _splice(element, child, _chosen_alternative(child, ignorable, understood, etree))
        elif namespace in ignorable and namespace not in understood:
            element.remove(child)
        else:
            _consume_markup_compatibility(child, ignorable, understood, etree)


def _chosen_alternative(block: LxmlElement, ignorable: frozenset[str], understood: frozenset[str],
                        etree: LxmlModule) -> list[LxmlElement]:
    """The processed children of the first mc:Choice whose required namespaces are all understood,
    else of the mc:Fallback, else nothing."""
    ignorable = ignorable | _prefixed_namespaces(block, block.get(f"{{{MC_NS}}}Ignorable"), "mc:Ignorable")
    for branch in block:
        if not isinstance(branch.tag, str):
            continue
        namespace, local = _split(branch.tag)
        if namespace != MC_NS or local not in ("Choice", "Fallback"):
            raise _McFault(f"{branch.tag} inside mc:AlternateContent")
        if local == "Fallback" or _prefixed_namespaces(branch, branch.get("Requires"), "mc:Choice/@Requires") \
                <= understood:
            _consume_markup_compatibility(branch, ignorable, understood, etree)
            return list(branch)
    return []


def _splice(parent: LxmlElement, old: LxmlElement, replacement: list[LxmlElement]) -> None:
    index = parent.index(old)
    parent.remove(old)
    for offset, node in enumerate(replacement):
        parent.insert(index + offset, node)


def _readable(message: str) -> str:
    for namespace, prefix in SHORT_PREFIXES.items():
        message = message.replace("{" + namespace + "}", prefix)
    return message


def _drop_first_edition_attributes(root: LxmlElement) -> None:
    """Removes the first-edition attributes (with values that edition allowed) that the schemas no
    longer describe, so that they are not judged by them."""
    tags = [f"{{{namespace}}}{local}" for namespace, local in FIRST_EDITION_ATTRIBUTES]
    for element in root.iter(*tags):
        for name, values in FIRST_EDITION_ATTRIBUTES[_split(element.tag)].items():
            if element.get(name) is not None and element.get(name).strip() in values:
                del element.attrib[name]


def _forgiven(message: str, understood: frozenset[str]) -> bool:
    foreign = FOREIGN_IN_WILDCARD.match(message)
    if foreign:
        return foreign.group(1) not in understood
    for pattern, accepted in FORGIVEN:
        match = pattern.match(message)
        if match and accepted(int(match.group(1))):
            return True
    return False


def slide_validator(schemas: StrPath) -> Callable[[bytes], list[str]]:
    """A function giving the schema faults of a slide part's bytes (an empty list for a valid slide).
    Needs lxml; the schema is compiled once per folder and shared between threads."""
    try:
        from lxml import etree  # type: ignore[import-untyped]
    except ImportError:
        raise RuntimeError("checking slides against schemas needs lxml, which is not installed "
                           "(pip install lxml)") from None
    xsd = _pml_xsd(schemas)
    with _schema_lock:
        if xsd not in _compiled:
            _compiled[xsd] = _compile(xsd, etree)
        schema, understood = _compiled[xsd]
    parser = etree.XMLParser(resolve_entities=False, no_network=True, huge_tree=True, load_dtd=False)

    def faults(data: bytes) -> list[str]:
        try:
            root = etree.fromstring(data, parser)
        except etree.XMLSyntaxError:
            return []  # reported as malformed-xml
        if root.tag == f"{{{P_STRICT}}}sld":
            return []  # Strict vocabulary: the transitional schemas do not describe it
        if root.tag != f"{{{P_TRANSITIONAL}}}sld":
            return [f"the root element is {root.tag}, not p:sld"]
        try:
            _consume_markup_compatibility(root, frozenset(), understood, etree)
        except _McFault as fault:
            return [f"markup compatibility: {fault}"]
        _drop_first_edition_attributes(root)
        with _schema_lock:
            schema.validate(root)
            errors = [(e.line, _readable(e.message)) for e in schema.error_log]
        out = [f"line {line}: {message}" for line, message in errors if not _forgiven(message, understood)]
        if len(out) > MAX_SCHEMA_FAULTS_PER_PART:
            out[MAX_SCHEMA_FAULTS_PER_PART:] = [f"and {len(out) - MAX_SCHEMA_FAULTS_PER_PART} more schema faults"]
        return out

    return faults
