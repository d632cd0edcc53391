# test_caller_text - caller text that XML cannot carry is refused before any file is touched; U+000B is a line break.
from __future__ import annotations

import json

import pytest
import velmora_native
from pptx import Presentation

from shape_package_checks import CORPUS

DECK = CORPUS / "mkd-test-chart-table.pptx"
REFUSED = "a character XML cannot carry"

# function, arguments after the slide index with {} where the text goes, the parameter named in the message.
WRITERS = {
    "text box": ("add_slide_text_box_with_text_json", [1, 2, 3, 4, "{}"], "text"),
    "auto shape": ("add_slide_auto_shape_with_text_json", ["rect", 1, 2, 3, 4, "{}"], "text"),
    "auto shape options": ("add_slide_auto_shape_with_options_json", ["rect", 1, 2, 3, 4, "{}", "[]"], "text"),
    "table cell texts": ("add_slide_table_with_cell_texts_json", [1, 1, 0, 0, 9, 9, "[[0, 0, {}]]"],
                         "a string of cell_texts_json"),
    "guide name": ("add_slide_auto_shape_with_options_json", ["rect", 1, 2, 3, 4, None, '[[{}, 1]]'],
                   "a string of adjustment_guides_json"),
    "placeholder spec": ("add_slide_placeholder_shapes_json", ['[{"placeholder_type": {}}]'],
                         "a string of placeholders_json"),
}


def call(function, args, value, output):
    filled = [value if a == "{}" else
              a.replace("{}", json.dumps(value)) if isinstance(a, str) and a.startswith("[") else a for a in args]
    return getattr(velmora_native, function)(str(DECK), str(output), 0, *filled)


@pytest.mark.parametrize("code_point", [0x0, 0x1, 0x8, 0x1F, 0xFFFE, 0xFFFF])
@pytest.mark.parametrize("writer", WRITERS.values(), ids=WRITERS.keys())
def test_characters_xml_cannot_carry_are_refused_before_any_file(writer, code_point, tmp_path):
    function, args, what = writer
    with pytest.raises(RuntimeError) as caught:
        call(function, args, f"a{chr(code_point)}b", tmp_path / "out" / "deck.pptx")
    assert str(caught.value) == f"invalid input: {what} holds U+{code_point:04X}, {REFUSED}"
    assert not (tmp_path / "out").exists()


def test_lone_surrogate_is_invalid_input(tmp_path):
    with pytest.raises(RuntimeError) as caught:
        velmora_native.add_slide_text_box_with_text_json(str(DECK), str(tmp_path / "out.pptx"), 0, 1, 2, 3, 4,
                                                          "ok\ud800")
    assert str(caught.value) == f"invalid input: text holds a lone surrogate U+D800, {REFUSED}"
    assert not (tmp_path / "out.pptx").exists()


def test_vertical_tab_is_a_line_break_that_summaries_and_python_pptx_read_back(tmp_path):
    output = tmp_path / "out.pptx"
    text = "one\vtwo\nthree"
    velmora_native.add_slide_text_box_with_text_json(str(DECK), str(output), 0, 1, 2, 3, 4, text)
    summary = json.loads(velmora_native.summarize_slide_at_index_json(str(output), 0))
    assert summary["shapes"][-1]["text"] == text
    shape = Presentation(str(output)).slides[0].shapes[-1]
    assert [p.text for p in shape.text_frame.paragraphs] == ["one\vtwo", "three"]


def test_line_break_in_an_attribute_value_is_refused(tmp_path):
    with pytest.raises(RuntimeError) as caught:
        velmora_native.add_slide_auto_shape_with_options_json(str(DECK), str(tmp_path / "o.pptx"), 0, "rect", 1, 2,
                                                              3, 4, None, '[["a\\u000bb", 1]]')
    assert str(caught.value) == f"invalid input: a string of adjustment_guides_json holds U+000B, {REFUSED}"
