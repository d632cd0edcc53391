# test_api_replace_text - velmora.replace_text: matches across the runs of a paragraph, read back with python-pptx and lxml.
"""Small decks made with python-pptx hold paragraphs whose runs split the searched text (bold,
language, spell-check marks); the results are read with python-pptx and lxml, never with velmora.
Real decks: every corpus deck gets a common word and a letter replaced, and python-pptx must read
the text that replacing segment by segment on its own paragraph texts gives."""
from __future__ import annotations

import json
import re
import zipfile
from pathlib import Path

import pytest
from lxml import etree
from pptx import Presentation
from pptx.util import Emu

import velmora
import velmora_native
from edit_targets import common_word
from helpers import CORPUS, odp_slide_texts, read_with_python_pptx, soffice
from package_integrity import integrity_problems
from shape_package_checks import all_shapes, slide_schema_faults
from velmora.cli import main

A = "http://schemas.openxmlformats.org/drawingml/2006/main"
MC = "http://schemas.openxmlformats.org/markup-compatibility/2006"
P14 = "http://schemas.microsoft.com/office/powerpoint/2010/main"
SLIDE1 = "ppt/slides/slide1.xml"

BOLD, ITALIC, PLAIN = {"b": "1"}, {"i": "1"}, {}
MISSPELT, ENGLISH = {"lang": "en-US", "err": "1"}, {"lang": "en-US"}


# --- decks and readers -----------------------------------------------------------------------------

def make_deck(path: Path, paragraphs, slides: int = 1, notes: str | None = None) -> Path:
    """`slides` slides, each with one text box whose paragraphs hold the runs given as (text, rPr attributes)."""
    deck = Presentation()
    for _ in range(slides):
        slide = deck.slides.add_slide(deck.slide_layouts[6])
        frame = slide.shapes.add_textbox(Emu(0), Emu(0), Emu(5_000_000), Emu(1_000_000)).text_frame
        for index, runs in enumerate(paragraphs):
            paragraph = frame.paragraphs[0] if index == 0 else frame.add_paragraph()
            for text, attributes in runs:
                run = paragraph.add_run()
                run.text = text
                for key, value in attributes.items():
                    run._r.get_or_add_rPr().set(key, value)
        if notes is not None:
            slide.notes_slide.notes_text_frame.text = notes
    deck.save(path)
    return path


def rewrite_part(path: Path, part: str, change) -> Path:
    """The package at `path` with `part`'s text passed through `change`, in place."""
    with zipfile.ZipFile(path) as archive:
        entries = [(info, archive.read(info)) for info in archive.infolist()]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for info, data in entries:
            archive.writestr(info, change(data.decode()).encode() if info.filename == part else data)
    return path


def runs_of(path: Path, slide: int = 0, shape: int = 0) -> list[list[tuple[str, dict]]]:
    """Per paragraph of the shape, its runs as python-pptx reads them: (text, rPr attributes)."""
    frame = Presentation(str(path)).slides[slide].shapes[shape].text_frame
    return [[(run.text, dict(run._r.rPr.attrib) if run._r.rPr is not None else {}) for run in paragraph.runs]
            for paragraph in frame.paragraphs]


def parts_of(path: Path) -> dict[str, bytes]:
    with zipfile.ZipFile(path) as archive:
        return {info.filename: archive.read(info) for info in archive.infolist()}


def assert_only_changed(before: Path, after: Path, changed: set[str]) -> None:
    """Every part but `changed` has its bytes; the changed ones differ."""
    old, new = parts_of(before), parts_of(after)
    assert list(old) == list(new)
    assert {name for name in old if old[name] != new[name]} == changed


def replace(tmp_path: Path, deck: Path, replacements, **options):
    output = tmp_path / "out" / "edited.pptx"
    return velmora.replace_text(deck, output, replacements, **options), output


# --- matching and rewriting within a paragraph ---------------------------------------------------------

# (runs of one paragraph, replacements, runs read back, matches per pair, runs removed)
CASES = {
    "start run's formatting": ([("{{na", BOLD), ("me}}", ITALIC), (" world", PLAIN)], {"{{name}}": "Ada"},
                               [("Ada", BOLD), (" world", PLAIN)], [1], 1),
    "spell-check marks": ([("Quar", MISSPELT), ("terly", ENGLISH), (" report", ENGLISH)], {"Quarterly": "Annual"},
                          [("Annual", MISSPELT), (" report", ENGLISH)], [1], 1),
    "three runs, both ends kept": ([("ab", BOLD), ("cd", ITALIC), ("ef", PLAIN)], {"bcde": "Z"},
                                   [("aZ", BOLD), ("f", PLAIN)], [1], 1),
    "inside one run": ([("Hello ", BOLD), ("wide world", ITALIC)], {"wide": "big"},
                       [("Hello ", BOLD), ("big world", ITALIC)], [1], 0),
    "empty replacement": ([("ab", BOLD), ("cd", ITALIC)], {"bc": ""}, [("a", BOLD), ("d", ITALIC)], [1], 0),
    "start run emptied": ([("x", BOLD), ("yz", ITALIC)], {"xy": ""}, [("z", ITALIC)], [1], 1),
    "two pairs, many matches": ([("2025 {{na", BOLD), ("me}} 2", ITALIC), ("025", PLAIN)],
                                {"{{name}}": "Ada", "2025": "2026"}, [("2026 Ada", BOLD), (" 2026", ITALIC)], [1, 2], 1),
    "overlap: the leftmost wins": ([("a b", BOLD), (" c", PLAIN)], {"b c": "Y", "a b": "X"},
                                   [("X", BOLD), (" c", PLAIN)], [0, 1], 0),
    "same start: the longest wins": ([("abca", BOLD), ("b", PLAIN)], {"ab": "1", "abc": "2"}, [("21", BOLD)],
                                     [1, 1], 1),
    "replaced text is not searched again": ([("aa", BOLD), ("a", PLAIN)], {"a": "aa"},
                                            [("aaaa", BOLD), ("aa", PLAIN)], [3], 0),
    "markup characters": ([("<a", BOLD), ("&b>", PLAIN)], {"<a&b>": "\"x\" & 'y' <z>"},
                          [("\"x\" & 'y' <z>", BOLD)], [1], 1),
    "case-sensitive": ([("Ca", BOLD), ("t", PLAIN)], {"cat": "dog"}, [("Ca", BOLD), ("t", PLAIN)], [0], 0),
}


@pytest.mark.parametrize("case", CASES)
def test_matches_across_runs(case, tmp_path):
    runs, replacements, expected, matches, removed = CASES[case]
    deck = make_deck(tmp_path / "in.pptx", [runs, [("untouched", ITALIC)]])
    result, output = replace(tmp_path, deck, replacements)
    assert runs_of(output) == [expected, [("untouched", ITALIC)]]
    assert [pair["matches"] for pair in result["pairs"]] == matches
    assert [[pair["search"], pair["replacement"]] for pair in result["pairs"]] == [list(p) for p in replacements.items()]
    assert (result["matches"], result["runs_removed"]) == (sum(matches), removed)
    assert result["parts"] == [{"part": SLIDE1, "kind": "slide", "slide_index": 0, "matches": sum(matches),
                                "pair_matches": matches, "runs_removed": removed, "changed": sum(matches) > 0}]
    assert_only_changed(deck, output, {SLIDE1} if sum(matches) else set())
    assert integrity_problems(output) == []


def test_a_paragraph_emptied_keeps_its_properties_and_no_runs(tmp_path):
    deck = make_deck(tmp_path / "in.pptx", [[("{{gone", BOLD), ("}}", ITALIC)], [("kept", PLAIN)]])
    rewrite_part(deck, SLIDE1, lambda xml: xml.replace("<a:p><a:r>", '<a:p><a:pPr algn="ctr"/><a:r>', 1))
    result, output = replace(tmp_path, deck, {"{{gone}}": ""})
    assert result["runs_removed"] == 2
    paragraphs = Presentation(str(output)).slides[0].shapes[0].text_frame.paragraphs
    assert [(p.text, len(p.runs)) for p in paragraphs] == [("", 0), ("kept", 1)]
    assert paragraphs[0]._p.pPr.get("algn") == "ctr"
    before, after = parts_of(deck)[SLIDE1], parts_of(output)[SLIDE1]
    assert slide_schema_faults(after) == slide_schema_faults(before) == {}


# (paragraph content, replacements, paragraph text read back by python-pptx, matches)
SPLITTERS = {
    "line break splits": ("<a:r><a:t>foo</a:t></a:r><a:br/><a:r><a:t>bar</a:t></a:r>", {"foobar": "x"},
                          "foo\vbar", 0),
    "text either side of a break": ("<a:r><a:t>foo</a:t></a:r><a:br/><a:r><a:t>bar</a:t></a:r>",
                                    {"foo": "1", "bar": "2"}, "1\v2", 2),
    "field splits, its text untouched": ('<a:r><a:t>Slide </a:t></a:r><a:fld id="{B6F15528-21DE-4FAA-801E-634DDDAF4B2B}"'
                                         ' type="slidenum"><a:t>1</a:t></a:fld><a:r><a:t>0 of 1</a:t></a:r>',
                                         {"Slide 10": "x", "1": "one"}, "Slide 10 of one", 1),
    "references and CDATA are text": ("<a:r><a:t>Tom &amp; Je</a:t></a:r><a:r><a:t><![CDATA[rry]]>&#33;</a:t></a:r>",
                                      {"Tom & Jerry!": "T&J"}, "T&J", 1),
    "white space and comments between runs": ("<a:r><a:t>ab</a:t></a:r>\n  <!-- x --><a:r><a:t>cd</a:t></a:r>",
                                              {"bc": "-"}, "a-d", 1),
}


@pytest.mark.parametrize("case", SPLITTERS)
def test_what_splits_a_paragraph_text(case, tmp_path):
    content, replacements, expected, matches = SPLITTERS[case]
    deck = make_deck(tmp_path / "in.pptx", [[("PLACEHOLDER", PLAIN)]])
    rewrite_part(deck, SLIDE1, lambda xml: re.sub(r"<a:p><a:r>.*?</a:r>", lambda _: "<a:p>" + content, xml, count=1))
    result, output = replace(tmp_path, deck, replacements)
    assert Presentation(str(output)).slides[0].shapes[0].text_frame.paragraphs[0].text == expected
    assert result["matches"] == matches
    assert_only_changed(deck, output, {SLIDE1} if matches else set())


def test_a_line_break_in_the_replacement_splits_the_start_run(tmp_path):
    deck = make_deck(tmp_path / "in.pptx", [[("Dear {{na", BOLD), ("me}},", ITALIC)]])
    _, output = replace(tmp_path, deck, {"{{name}}": "Ada\vLovelace"})
    paragraph = Presentation(str(output)).slides[0].shapes[0].text_frame.paragraphs[0]
    assert paragraph.text == "Dear Ada\vLovelace,"
    assert [(run.text, run.font.bold) for run in paragraph.runs] == [("Dear Ada", True), ("Lovelace", True),
                                                                     (",", None)]


# --- where: tables, groups, alternate content, notes, the slides chosen -----------------------------------

def wrap_in_alternate_content(xml: str) -> str:
    """The slide's first shape (the text box) shown twice: as an mc:Choice and as its mc:Fallback."""
    start = xml.index("<p:sp>")
    end = xml.index("</p:sp>", start) + len("</p:sp>")
    shape = xml[start:end]
    block = (f'<mc:AlternateContent xmlns:mc="{MC}"><mc:Choice xmlns:p14="{P14}" Requires="p14">{shape}</mc:Choice>'
             f"<mc:Fallback>{shape}</mc:Fallback></mc:AlternateContent>")
    return xml[:start] + block + xml[end:]


def test_tables_groups_and_both_branches_of_alternate_content(tmp_path):
    deck = Presentation()
    slide = deck.slides.add_slide(deck.slide_layouts[6])
    box = slide.shapes.add_textbox(Emu(0), Emu(0), Emu(3_000_000), Emu(500_000)).text_frame.paragraphs[0]
    for text in ("Q1 {{to", "ken}}"):
        box.add_run().text = text
    group = slide.shapes.add_group_shape()
    member = group.shapes.add_textbox(Emu(0), Emu(600_000), Emu(3_000_000), Emu(500_000)).text_frame.paragraphs[0]
    for text in ("grouped {{tok", "en}}"):
        member.add_run().text = text
    cell = slide.shapes.add_table(1, 2, Emu(0), Emu(1_200_000), Emu(4_000_000), Emu(400_000)).table.cell(0, 1)
    paragraph = cell.text_frame.paragraphs[0]
    for text in ("cell {", "{token}}"):
        paragraph.add_run().text = text
    path = tmp_path / "in.pptx"
    deck.save(path)
    rewrite_part(path, SLIDE1, wrap_in_alternate_content)

    result, output = replace(tmp_path, path, {"{{token}}": "T"})
    # The box is counted once though both branches hold it.
    assert result["matches"] == 3 and result["runs_removed"] == 4
    root = etree.fromstring(parts_of(output)[SLIDE1])
    branches = [root.find(f".//{{{MC}}}{name}") for name in ("Choice", "Fallback")]
    assert [[t.text for t in branch.iter(f"{{{A}}}t")] for branch in branches] == [["Q1 T"], ["Q1 T"]]
    shapes = list(all_shapes(Presentation(str(output)).slides[0].shapes))
    texts = [s.text_frame.text for s in shapes if s.has_text_frame]
    assert texts == ["grouped T"]  # python-pptx does not see into alternate content
    table = next(s for s in shapes if s.has_table).table
    assert [c.text for c in table.rows[0].cells] == ["", "cell T"]
    assert slide_schema_faults(parts_of(output)[SLIDE1]) == slide_schema_faults(parts_of(path)[SLIDE1])
    assert integrity_problems(output) == []


def test_notes_only_when_asked(tmp_path):
    deck = make_deck(tmp_path / "in.pptx", [[("{{x}}", PLAIN)]], slides=2, notes="say {{x}} twice: {{x}}")
    notes = [n for n in parts_of(deck) if n.startswith("ppt/notesSlides/notesSlide") and n.endswith(".xml")]
    slides = [SLIDE1, "ppt/slides/slide2.xml"]
    result, output = replace(tmp_path, deck, {"{{x}}": "y"})
    assert [(p["part"], p["kind"]) for p in result["parts"]] == [(s, "slide") for s in slides]
    assert_only_changed(deck, output, set(slides))

    assert sorted(notes) == ["ppt/notesSlides/notesSlide1.xml", "ppt/notesSlides/notesSlide2.xml"]

    result, output = replace(tmp_path, deck, {"{{x}}": "y"}, notes=True, slides=1)
    assert [(p["part"], p["kind"], p["slide_index"], p["matches"]) for p in result["parts"]] == [
        (slides[1], "slide", 1, 1), ("ppt/notesSlides/notesSlide2.xml", "notes", 1, 2)]
    read = Presentation(str(output)).slides
    assert [s.notes_slide.notes_text_frame.text for s in read] == ["say {{x}} twice: {{x}}", "say y twice: y"]
    assert [s.shapes[0].text_frame.text for s in read] == ["{{x}}", "y"]
    assert integrity_problems(output) == []


@pytest.mark.parametrize("slides, changed", [
    (None, [0, 1, 2]), (0, [0]), ([2, 0], [0, 2]), ("ppt/slides/slide2.xml", [1]), ([1, "ppt/slides/slide2.xml"], [1]),
])
def test_slides_by_index_or_part(slides, changed, tmp_path):
    deck = make_deck(tmp_path / "in.pptx", [[("{{x", BOLD), ("}}", PLAIN)]], slides=3)
    result, output = replace(tmp_path, deck, {"{{x}}": "y"}, slides=slides)
    assert [p["slide_index"] for p in result["parts"]] == changed
    assert [s.shapes[0].text_frame.text for s in Presentation(str(output)).slides] == [
        "y" if i in changed else "{{x}}" for i in range(3)]


# --- refusals: nothing written ---------------------------------------------------------------------

@pytest.mark.parametrize("replacements, options, message", [
    ({"x": "a\x01b"}, {}, "replacement holds U+0001, a character XML cannot carry"),
    ({"x\x02": "y"}, {}, "search holds U+0002, a character XML cannot carry"),
    ({"": "y"}, {}, "a search text is empty"),
    ({"a\vb": "y"}, {}, "holds a line break (U+000B); matches never cross one"),
    ([("x", "1"), ("x", "2")], {}, "search text x is given twice"),
    ({"x": 5}, {}, "a replacement must be a str, not number"),
    ([("x",)], {}, "replacements must be [search, replacement] pairs"),
    ({"x": "y"}, {"slides": [3]}, "slide index 3 was not found"),
    ({"x": "y"}, {"slides": [-1]}, "slide index -1 is negative"),
    ({"x": "y"}, {"slides": ["ppt/slides/slide9.xml"]}, "slide part ppt/slides/slide9.xml was not found"),
    ({"x": "y"}, {"slides": [1.5]}, "a slide is an index or a part name, not number"),
])
def test_refused_before_anything_is_written(replacements, options, message, tmp_path):
    deck = make_deck(tmp_path / "in.pptx", [[("x", PLAIN)]])
    with pytest.raises(RuntimeError) as error:
        replace(tmp_path, deck, replacements, **options)
    assert str(error.value).startswith("invalid input: ") and message in str(error.value)
    assert error.value.kind == "invalid_input"
    assert not (tmp_path / "out" / "edited.pptx").exists()


def test_a_text_is_not_a_list_of_pairs(tmp_path):
    deck = make_deck(tmp_path / "in.pptx", [[("x", PLAIN)]])
    with pytest.raises(TypeError, match="not str"):
        replace(tmp_path, deck, "x")
    assert not (tmp_path / "out").exists()


def test_a_malformed_slide_fails_about_its_part(tmp_path):
    deck = make_deck(tmp_path / "in.pptx", [[("x", PLAIN)]], slides=2)
    rewrite_part(deck, "ppt/slides/slide2.xml", lambda xml: xml.replace("</p:sld>", ""))
    with pytest.raises(RuntimeError) as error:
        replace(tmp_path, deck, {"x": "y"})
    assert error.value.kind == "xml" and error.value.part == "ppt/slides/slide2.xml"
    assert list((tmp_path / "out").iterdir()) == []


def test_no_replacements_writes_the_deck_unchanged(tmp_path):
    deck = make_deck(tmp_path / "in.pptx", [[("x", PLAIN)]])
    result, output = replace(tmp_path, deck, {})
    assert (result["matches"], result["parts_changed"]) == (0, 0)
    assert_only_changed(deck, output, set())


# --- real decks ------------------------------------------------------------------------------------

def test_bundled_sample_title_across_a_spell_check_mark(sample_deck, tmp_path):
    result, output = replace(tmp_path, sample_deck, {"AutoGen: Enabling": "AutoGen: Powering"})
    assert result["matches"] == 1 and result["parts_changed"] == 1
    title = Presentation(str(output)).slides[0].shapes.title.text_frame.paragraphs[0]
    assert title.text == "AutoGen: Powering Next-Gen LLM Applications via Multi-Agent Conversation"
    assert title.runs[0]._r.rPr.get("err") == "1"  # the start run's properties, spell-check mark and all
    assert integrity_problems(output) == integrity_problems(sample_deck)


DECKS = sorted(p for p in CORPUS.iterdir() if p.suffix in {".pptx", ".pptm", ".potx", ".potm", ".ppsx"}
               and "BROKEN" not in p.name and "HOSTILE" not in p.name)


def segment_replaced_text(paragraph, pattern: re.Pattern, pairs: dict[str, str]) -> str:
    """A paragraph's text as python-pptx reads it, with the pairs replaced (leftmost, then longest) in
    each stretch of runs between line breaks, fields and other elements; field text stays."""
    pieces: list[str] = []
    segment: list[str] = []

    def flush() -> None:
        pieces.append(pattern.sub(lambda m: pairs[m.group()], "".join(segment)))
        segment.clear()

    for child in paragraph._p:
        tag = etree.QName(child).localname if isinstance(child.tag, str) else None
        if tag == "r":
            segment.append("".join(t.text or "" for t in child.iterfind(f"{{{A}}}t")))
        elif tag is not None:
            flush()
            if tag == "br":
                pieces.append("\v")
            elif tag == "fld":
                pieces.append("".join(t.text or "" for t in child.iterfind(f"{{{A}}}t")))
    flush()
    return "".join(pieces)


def paragraphs_of(slide):
    for shape in all_shapes(slide.shapes):
        if shape.has_text_frame:
            yield from shape.text_frame.paragraphs
        if getattr(shape, "has_table", False):
            for row in shape.table.rows:
                for cell in row.cells:
                    yield from cell.text_frame.paragraphs


@pytest.mark.parametrize("deck", DECKS, ids=lambda p: p.name)
def test_corpus_deck_reads_as_replaced_segment_by_segment(deck, tmp_path):
    before = read_with_python_pptx(deck, tmp_path)
    if before is None or not len(before.slides):
        pytest.skip("python-pptx cannot read this deck, or it has no slide")
    word = common_word(deck) or "the"
    pairs = {word: "Vélmora & <co>", "e": "3"}
    pattern = re.compile("|".join(re.escape(s) for s in sorted(pairs, key=len, reverse=True)))
    output = tmp_path / "out" / f"edited{deck.suffix}"
    result = velmora.replace_text(deck, output, pairs)
    expected = [[segment_replaced_text(p, pattern, pairs) for p in paragraphs_of(slide)] for slide in before.slides]
    after = read_with_python_pptx(output, tmp_path / "out")
    assert [[p.text for p in paragraphs_of(slide)] for slide in after.slides] == expected
    changed = {p["part"] for p in result["parts"] if p["changed"]}
    assert_only_changed(deck, output, changed)
    old, new = parts_of(deck), parts_of(output)
    for part in changed:
        assert slide_schema_faults(new[part]) - slide_schema_faults(old[part]) == {}, part
    assert integrity_problems(output) == integrity_problems(deck)


@pytest.mark.skipif(soffice() is None, reason="LibreOffice is not installed")
def test_libreoffice_shows_the_new_text(sample_deck, tmp_path):
    made = make_deck(tmp_path / "made.pptx", [[("Quar", MISSPELT), ("terly {{na", BOLD), ("me}}", ITALIC)]])
    rewrite_part(made, SLIDE1, wrap_in_alternate_content)
    decks = {"sample": (sample_deck, {"AutoGen: Enabling": "AutoGen: Powering"}, "AutoGen: Powering Next-Gen"),
             "made": (made, {"Quarterly": "Annual", "{{name}}": "Ada"}, "Annual Ada"),
             "chart": (CORPUS / "mkd-test-chart-table.pptx", {"e": "€"}, "€")}
    outputs = []
    for name, (source, pairs, _) in decks.items():
        outputs.append(tmp_path / "out" / f"{name}.pptx")
        velmora.replace_text(source, outputs[-1], pairs)
    texts = odp_slide_texts(outputs, tmp_path / "lo")
    for name, (_, _, shown) in decks.items():
        first_slide = texts[name][0]
        assert any(shown in text for text in first_slide), (name, first_slide)


# --- the command line ------------------------------------------------------------------------------

def cli(capsys, *argv) -> tuple[int, str, str]:
    status = main([str(arg) for arg in argv])
    captured = capsys.readouterr()
    return status, captured.out, captured.err


def test_command_line_is_the_api_call(tmp_path, capsys):
    deck = make_deck(tmp_path / "deck.pptx", [[("{{na", BOLD), ("me}} 2025", PLAIN)]], slides=2, notes="{{name}}")
    expected, reference = replace(tmp_path, deck, [("{{name}}", "Ada"), ("2025", "2026")], slides=[1], notes=True)
    status, out, err = cli(capsys, "replace-text", "-s", "{{name}}", "-r", "Ada", "-s", "2025", "-r", "2026",
                           "--slide", "ppt/slides/slide2.xml", "--notes", deck, "-o", tmp_path / "cli")
    assert (status, err) == (0, "")
    output = tmp_path / "cli" / "deck.pptx"
    assert json.loads(out) == {**expected, "path": str(output)}
    assert expected["matches"] == 3 and output.read_bytes() == reference.read_bytes()


def test_command_line_per_element_is_the_native_call(tmp_path, capsys):
    deck = make_deck(tmp_path / "deck.pptx", [[("{{na", BOLD), ("me}} {{name}}", PLAIN)]])
    expected = velmora_native.replace_slide_text_at_index_json(str(deck), str(tmp_path / "native.pptx"), 0,
                                                               "{{name}}", "Ada")
    status, out, _ = cli(capsys, "replace-text", "--per-element", "-s", "{{name}}", "-r", "Ada", "--slide", 0, deck,
                         "-o", tmp_path / "cli")
    assert status == 0 and json.loads(out) == {**json.loads(expected), "path": str(tmp_path / "cli" / "deck.pptx")}
    assert json.loads(expected)["replacements"] == 1  # the split one is not found this way


@pytest.mark.parametrize("argv, message", [
    (["-s", "a", "-s", "b", "-r", "c"], "2 --search and 1 --replacement given"),
    (["--per-element", "-s", "a", "-r", "b", "-s", "c", "-r", "d"], "--per-element takes one -s/-r pair"),
    (["--per-element", "-s", "a", "-r", "b", "--notes"], "--per-element takes one -s/-r pair"),
])
def test_command_line_usage_errors(argv, message, tmp_path, capsys):
    deck = make_deck(tmp_path / "deck.pptx", [[("a", PLAIN)]])
    status, out, err = cli(capsys, "replace-text", *argv, deck, "-o", tmp_path / "out")
    assert (status, out) == (2, "") and message in err
    assert not (tmp_path / "out").exists()
