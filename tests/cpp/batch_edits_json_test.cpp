// batch_edits_json_test.cpp - reading `edits_json` into edit operations, and what it refuses.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>

#include "batch/edit_operation.h"
#include "batch/edits_json.h"
#include "error.h"
#include "json/arguments.h"

namespace velmora::batch {
namespace {

using json::JsonArgumentError;
using text::ParagraphSpacingValue;
using Kind = text::ParagraphSpacingValue::Kind;

// Takes a whole batch text, which the cases show must be a top-level JSON array, and returns its
// operations in order. Each refusal surfaces as a thrown exception, either JsonArgumentError or a
// VelmoraError.
EditOperations read(const std::string& text) {
  return parse_edit_operations(text);
}

// Change<T> states, spelled as the records hold them.
template <class T>
text::Change<T> set(T value) {
  // Builds the "set to value" state of a Change<T>: the outer optional is engaged and holds an
  // engaged inner optional. For example, set<int64_t>(254000) means that the size becomes 254000.
  // An empty outer optional (std::nullopt) is the third state, which means "leave unchanged".
  return std::optional<std::optional<T>>(std::optional<T>(std::move(value)));
}
// Builds the "clear" state: the outer optional is engaged but the inner one is empty. A JSON null
// under a raised set_ flag reads as this state, for example "set_italic": true with "italic":
// null.
template <class T>
text::Change<T> cleared() {
  return std::optional<std::optional<T>>(std::optional<T>());
}

// One accepting case: the text of a single batch element and the operation it must read as.
struct Reading {
  std::string edit;  // one element of the batch
  // Compared in two ways, first by variant alternative and then by the variant's ==, so that a
  // wrong alternative is reported on its own.
  EditOperation expected;
};

// gtest calls this to describe a failing parameter, so the failure shows the JSON input rather
// than the raw bytes of the variant inside.
void PrintTo(const Reading& c, std::ostream* out) { *out << c.edit; }

class EditReadingTest : public testing::TestWithParam<Reading> {};

// Wraps the element in brackets, because the reader accepts only a top-level array. The test then
// expects exactly one operation back.
TEST_P(EditReadingTest, ReadsTheRecord) {
  const EditOperations edits = read("[" + GetParam().edit + "]");
  ASSERT_EQ(edits.size(), 1u);
  // Checking index() first gives a readable mismatch when the reader chose the wrong operation
  // type. The == below can only report true or false.
  EXPECT_EQ(edits[0].index(), GetParam().expected.index());
  EXPECT_TRUE(edits[0] == GetParam().expected);
}

// The patch that the first set_text_run_formatting case must produce, in member order. Bold is set
// to true. Italic is cleared, because its flag is raised and its value is null. Underline stays
// unchanged (nullopt) because set_underline is false, even though "underline" is given. Size, name
// and colour are set.
const text::TextRunFormattingPatch full_run_patch{set(true), cleared<bool>(), std::nullopt, set<int64_t>(254000),
                                                  set<std::string>("Arial"), set<std::string>("FF0000")};

// One case or more for each of the 30 type names. The cases also fix several rules. Member order
// is free and unknown members are skipped. An omitted or null bold, italic or underline reads as
// empty. A false set_ flag ignores its value, but a flag that is raised or absent decides the
// outcome: set_name true without "name" clears, and colour, fill and language stay unchanged when
// their flags are absent. Spacing kind "clear" ignores its value. Positions and extents at their
// limits are accepted, as is the largest 64-bit slide index.
INSTANTIATE_TEST_SUITE_P(
    EveryType, EditReadingTest,
    testing::Values(
        Reading{R"({"type": "reorder_slides", "slide_indices": [2, 0, 1]})", ReorderSlides{{2, 0, 1}}},
        Reading{R"({"shape_index": 4, "comment": {"ignored": [1]}, "type": "delete_shape", "slide_index": 1})",
                DeleteShape{1, 4}},
        Reading{R"({"type": "delete_group_shape_child", "slide_index": 0, "group_shape_id": 7, "child_shape_id": 9})",
                DeleteGroupShapeChild{0, 7, 9}},
        Reading{R"({"type": "set_shape_text", "slide_index": 2, "shape_index": 3, "replacement": "a\u000bb"})",
                SetShapeText{2, 3, "a\vb"}},
        Reading{R"({"type": "set_group_shape_child_text", "slide_index": 0, "group_index": 1, "child_index": 2,
                    "replacement": "x"})",
                SetGroupShapeChildText{0, 1, 2, "x"}},
        Reading{R"({"type": "set_group_shape_child_paragraph_text", "slide_index": 0, "group_index": 1,
                    "child_index": 2, "paragraph_index": 3, "replacement": "x"})",
                SetGroupShapeChildParagraphText{0, 1, 2, 3, "x"}},
        Reading{R"({"type": "set_group_shape_child_run_text", "slide_index": 0, "group_index": 1, "child_index": 2,
                    "paragraph_index": 3, "run_index": 4, "replacement": ""})",
                SetGroupShapeChildRunText{0, 1, 2, 3, 4, ""}},
        Reading{R"({"type": "set_paragraph_text", "slide_index": 0, "shape_index": 1, "paragraph_index": 2,
                    "replacement": "p"})",
                SetParagraphText{0, 1, 2, "p"}},
        Reading{R"({"type": "replace_text_run", "slide_index": 0, "run_index": 5, "replacement": "r"})",
                ReplaceTextRun{0, 5, "r"}},
        Reading{R"({"type": "set_text_run_bold", "slide_index": 0, "run_index": 1, "bold": true})",
                SetTextRunBold{0, 1, true}},
        Reading{R"({"type": "set_text_run_bold", "slide_index": 0, "run_index": 1})", SetTextRunBold{0, 1, {}}},
        Reading{R"({"type": "set_text_run_italic", "slide_index": 0, "run_index": 1, "italic": false})",
                SetTextRunItalic{0, 1, false}},
        Reading{R"({"type": "set_text_run_underline", "slide_index": 0, "run_index": 1, "underline": null})",
                SetTextRunUnderline{0, 1, {}}},
        Reading{R"({"type": "set_text_run_font_size", "slide_index": 0, "run_index": 1, "size": 304800})",
                SetTextRunFontSize{0, 1, 304800}},
        Reading{R"({"type": "set_text_run_font_name", "slide_index": 0, "run_index": 1, "name": "Calibri"})",
                SetTextRunFontName{0, 1, "Calibri"}},
        // set_underline false leaves underline unchanged, whatever its value.
        Reading{R"({"type": "set_text_run_formatting", "slide_index": 0, "run_index": 2,
                    "set_bold": true, "bold": true, "set_italic": true, "italic": null,
                    "set_underline": false, "underline": true, "set_size": true, "size": 254000,
                    "set_name": true, "name": "Arial", "set_color": true, "color": "FF0000"})",
                SetTextRunFormatting{0, 2, full_run_patch}},
        Reading{R"({"type": "set_text_run_formatting", "slide_index": 0, "run_index": 2, "set_bold": false,
                    "set_italic": false, "set_underline": false, "set_size": false, "set_name": true, "color": "red"})",
                SetTextRunFormatting{0, 2, {.name = cleared<std::string>()}}},
        Reading{R"({"type": "append_paragraph_text", "slide_index": 0, "shape_index": 1, "text": "t"})",
                AppendParagraphText{0, 1, "t"}},
        Reading{R"({"type": "append_text_run", "slide_index": 0, "shape_index": 1, "paragraph_index": 2, "text": "t"})",
                AppendTextRun{0, 1, 2, "t"}},
        Reading{R"({"type": "insert_paragraph_line_break", "slide_index": 0, "shape_index": 1, "paragraph_index": 2,
                    "run_slot": 3})",
                InsertParagraphLineBreak{0, 1, 2, 3}},
        Reading{R"({"type": "set_paragraph_properties", "slide_index": 0, "shape_index": 1, "paragraph_index": 2,
                    "set_alignment": true, "alignment": "ctr", "set_level": false, "level": 99,
                    "spacing": {"line_spacing": {"kind": "multiple", "value": 1.5},
                                "space_before": {"kind": "emu", "value": 12700},
                                "space_after": {"kind": "clear", "value": "not read"}}})",
                SetParagraphProperties{0, 1, 2,
                                       {set<std::string>("ctr"),
                                        std::nullopt,
                                        {ParagraphSpacingValue{Kind::Multiple, 0, 1.5},
                                         ParagraphSpacingValue{Kind::Emu, 12700},
                                         ParagraphSpacingValue{Kind::Clear}}}}},
        Reading{R"({"type": "set_paragraph_properties", "slide_index": 0, "shape_index": 1, "paragraph_index": 2,
                    "set_alignment": true, "alignment": null, "set_level": true, "level": 0,
                    "spacing": {"line_spacing": null, "space_after": {"kind": "multiple", "value": 2}}})",
                SetParagraphProperties{
                    0, 1, 2, {cleared<std::string>(), 0u, {{}, {}, ParagraphSpacingValue{Kind::Multiple, 0, 2.0}}}}},
        Reading{R"({"type": "set_paragraph_properties", "slide_index": 0, "shape_index": 1, "paragraph_index": 2,
                    "set_alignment": false, "set_level": false, "level": 0})",
                SetParagraphProperties{0, 1, 2, {}}},
        Reading{R"({"type": "set_paragraph_font_properties", "slide_index": 0, "shape_index": 1, "paragraph_index": 2,
                    "set_bold": true, "bold": false, "set_italic": false, "set_underline": true, "underline": null,
                    "set_size": true, "size": 152400, "set_name": false, "name": "ignored", "set_color": true,
                    "color": null, "set_fill_type": true, "fill_type": "solid", "set_language": true,
                    "language_id": "en-US"})",
                SetParagraphFontProperties{0, 1, 2,
                                           {set(false), std::nullopt, cleared<bool>(), set<int64_t>(152400),
                                            std::nullopt, cleared<std::string>(), set<std::string>("solid"),
                                            set<std::string>("en-US")}}},
        Reading{R"({"type": "set_paragraph_font_properties", "slide_index": 0, "shape_index": 1, "paragraph_index": 2,
                    "set_bold": false, "set_italic": false, "set_underline": false, "set_size": false,
                    "set_name": false, "fill_type": "solid", "language_id": "en-US"})",
                SetParagraphFontProperties{0, 1, 2, {}}},
        Reading{R"({"type": "set_shape_geometry", "slide_index": 0, "shape_index": 1, "x_emu": -914400,
                    "y_emu": -27273042329600, "cx_emu": 0, "cy_emu": 27273042316900})",
                SetShapeGeometry{0, 1, -914400, -27273042329600, 0, 27273042316900}},
        Reading{R"({"type": "set_group_shape_child_geometry", "slide_index": 0, "group_index": 1, "child_index": 2,
                    "x_emu": 10, "y_emu": 20, "cx_emu": 30, "cy_emu": 40})",
                SetGroupShapeChildGeometry{0, 1, 2, 10, 20, 30, 40}},
        Reading{R"({"type": "set_text_frame_properties", "slide_index": 0, "shape_index": 1,
                    "properties": {"margins": {"lIns": 91440, "tIns": 0}, "set_word_wrap": true, "word_wrap": "none",
                                   "set_vertical_anchor": true, "vertical_anchor": null, "auto_size": "shape"}})",
                SetTextFrameProperties{0,
                                       1,
                                       {{{"lIns", 91440}, {"tIns", 0}},
                                        set<std::string>("none"),
                                        cleared<std::string>(),
                                        std::nullopt}}},
        Reading{R"({"type": "set_text_frame_properties", "slide_index": 0, "shape_index": 1})",
                SetTextFrameProperties{0, 1, {}}},
        Reading{R"({"type": "replace_table_cell_text", "slide_index": 0, "table_index": 1, "row_index": 2,
                    "col_index": 3, "replacement": "c"})",
                ReplaceTableCellText{0, 1, 2, 3, "c"}},
        Reading{R"({"type": "set_table_cell_merge", "slide_index": 0, "table_index": 1, "row_min": 0, "row_max": 1,
                    "col_min": 2, "col_max": 3, "kind": "merge", "paragraphs": ["A", "B"]})",
                SetTableCellMerge{0, 1, 0, 1, 2, 3, "merge", {"A", "B"}}},
        Reading{R"({"type": "set_table_cell_merge", "slide_index": 0, "table_index": 1, "row_min": 0, "row_max": 1,
                    "col_min": 2, "col_max": 3, "kind": "split"})",
                SetTableCellMerge{0, 1, 0, 1, 2, 3, "split", {}}},
        Reading{R"({"type": "set_table_style_flags", "slide_index": 0, "table_index": 1,
                    "flags": {"bandCol": true, "firstRow": false}})",
                SetTableStyleFlags{0, 1, {{"bandCol", true}, {"firstRow", false}}}},
        Reading{R"({"type": "insert_table_row", "slide_index": 0, "table_index": 1, "row_index": 2})",
                InsertTableRow{0, 1, 2}},
        Reading{R"({"type": "delete_table_row", "slide_index": 0, "table_index": 1, "row_index": 2})",
                DeleteTableRow{0, 1, 2}},
        Reading{R"({"type": "insert_table_column", "slide_index": 0, "table_index": 1, "col_index": 2})",
                InsertTableColumn{0, 1, 2}},
        Reading{R"({"type": "delete_table_column", "slide_index": 18446744073709551615, "table_index": 1,
                    "col_index": 2})",
                DeleteTableColumn{18446744073709551615u, 1, 2}}));

// Checks two edges of the batch: the empty array, and element order across different types.
TEST(EditBatchReading, KeepsTheBatchOrderAndReadsTheEmptyBatch) {
  // An empty batch is not an error; it yields no operations.
  EXPECT_TRUE(read("[]").empty());
  const EditOperations edits = read(R"([{"type": "delete_shape", "slide_index": 3, "shape_index": 0},
                                        {"type": "reorder_slides", "slide_indices": []},
                                        {"type": "insert_table_row", "slide_index": 1, "table_index": 0, "row_index": 0}])");
  // One operation for each element, in document order. The empty slide_indices of reorder_slides
  // is accepted.
  ASSERT_EQ(edits.size(), 3u);
  EXPECT_EQ(slide_index_of(edits[0]), 3u);
  // reorder_slides names no single slide, so slide_index_of gives nullopt for it. The other two
  // operations report the slide_index they were read with.
  EXPECT_EQ(slide_index_of(edits[1]), std::nullopt);
  EXPECT_EQ(slide_index_of(edits[2]), 1u);
}

// One refusing case: the complete document (not wrapped, unlike Reading) and the exact what() text
// expected.
struct Refusal {
  std::string text;
  std::string message;
};

// Prints the refused document, so that a case which was wrongly accepted, or which gave a
// different message, can be identified.
void PrintTo(const Refusal& c, std::ostream* out) { *out << c.text; }

class EditRefusalTest : public testing::TestWithParam<Refusal> {};

// Documents of the wrong shape are JSON argument errors; values no slide
// can carry are invalid input ("invalid input: ..." in the message).
TEST_P(EditRefusalTest, NamesTheFaultAndWhereItIs) {
  // Reaching FAIL means that read returned normally, which means the document was wrongly
  // accepted. An exception of any other type escapes, and gtest reports it as a failure.
  try {
    read(GetParam().text);
    FAIL() << "accepted " << GetParam().text;
  } catch (const JsonArgumentError& error) {
    EXPECT_EQ(std::string(error.what()), GetParam().message);
  } catch (const VelmoraError& error) {
    EXPECT_EQ(error.kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(std::string(error.what()), GetParam().message);
  }
}

// The type list exactly as the unknown-variant message spells it, in this order. A new or renamed
// operation type changes the expected message, so this string must change with it.
const std::string all_types =
    "`reorder_slides`, `delete_shape`, `delete_group_shape_child`, `set_shape_text`, `set_group_shape_child_text`, "
    "`set_group_shape_child_paragraph_text`, `set_group_shape_child_run_text`, `set_paragraph_text`, "
    "`replace_text_run`, `set_text_run_bold`, `set_text_run_italic`, `set_text_run_underline`, "
    "`set_text_run_font_size`, `set_text_run_font_name`, `set_text_run_formatting`, `append_paragraph_text`, "
    "`append_text_run`, `insert_paragraph_line_break`, `set_paragraph_properties`, "
    "`set_paragraph_font_properties`, `set_shape_geometry`, `set_group_shape_child_geometry`, "
    "`set_text_frame_properties`, `replace_table_cell_text`, `set_table_cell_merge`, `set_table_style_flags`, "
    "`insert_table_row`, `delete_table_row`, `insert_table_column`, `delete_table_column`";

// The locator suffix for errors in the first element. The number counts positions in the top-level
// array from 0, so the second element reads "element 1".
const std::string at0 = " at element 0 of the top-level array";

// A set_paragraph_properties edit whose spacing is `spacing`.
std::string with_spacing(const std::string& spacing) {
  return R"([{"type": "set_paragraph_properties", "slide_index": 0, "shape_index": 0, "paragraph_index": 0,
             "set_alignment": false, "set_level": false, "level": 0, "spacing": )" +
         spacing + "}]";
}

// Malformed documents, grouped by the comments inside the list. The document itself must be an
// array, and each element must be an object. The type must be present, must be a string and must
// match exactly, including case. Required members include flags and values that are never used,
// such as set_name and level. Numbers must fit their type: 1.0 is not an unsigned integer, and
// 2^64 is echoed back in double form. Errors inside nested objects add "in `<path>`" before the
// element locator. Found values are echoed as compact JSON, so {"type": "delete_shape"} appears
// without spaces.
INSTANTIATE_TEST_SUITE_P(
    Shapes, EditRefusalTest,
    testing::Values(
        // The document.
        Refusal{R"({"type": "delete_shape"})",
                R"(invalid type: expected an array at the top level, found {"type":"delete_shape"})"},
        Refusal{R"("[]")", R"(invalid type: expected an array at the top level, found "[]")"},
        Refusal{R"([{"type": "reorder_slides", "slide_indices": []}, []])",
                "invalid type: expected an edit operation object, found [] at element 1 of the top-level array"},
        // The type.
        Refusal{R"([{"slide_index": 0, "shape_index": 0}])", "missing field `type`" + at0},
        Refusal{R"([{"type": null}])", "invalid type: expected a string as `type`, found null" + at0},
        Refusal{R"([{"type": "delete_shapes", "slide_index": 0, "shape_index": 0}])",
                "unknown variant `delete_shapes`, expected one of " + all_types + at0},
        Refusal{R"([{"type": "Delete_shape", "slide_index": 0, "shape_index": 0}])",
                "unknown variant `Delete_shape`, expected one of " + all_types + at0},
        // Required members, and the ones read as false or empty when left out.
        Refusal{R"([{"type": "set_shape_text", "slide_index": 0, "shape_index": 0}])",
                "missing field `replacement`" + at0},
        Refusal{R"([{"type": "delete_shape", "shape_index": 0}])", "missing field `slide_index`" + at0},
        Refusal{R"([{"type": "reorder_slides", "slide_index": 0}])", "missing field `slide_indices`" + at0},
        Refusal{R"([{"type": "set_text_run_formatting", "slide_index": 0, "run_index": 0, "set_bold": false,
                     "set_italic": false, "set_underline": false, "set_size": false}])",
                "missing field `set_name`" + at0},
        Refusal{R"([{"type": "set_paragraph_properties", "slide_index": 0, "shape_index": 0, "paragraph_index": 0,
                     "set_alignment": false, "set_level": false}])",
                "missing field `level`" + at0},
        Refusal{R"([{"type": "set_table_style_flags", "slide_index": 0, "table_index": 0}])",
                "missing field `flags`" + at0},
        // Duplicates, counted from the right element even after nested records.
        Refusal{R"([{"type": "set_table_style_flags", "slide_index": 0, "table_index": 0, "flags": {"firstRow": true}},
                    {"type": "set_shape_text", "slide_index": 0, "shape_index": 0, "replacement": "a",
                     "replacement": "b"}])",
                "duplicate field `replacement` at element 1 of the top-level array"},
        Refusal{R"([{"type": "delete_shape", "type": "delete_shape", "slide_index": 0, "shape_index": 0}])",
                "duplicate field `type`" + at0},
        Refusal{with_spacing(R"({"line_spacing": null, "line_spacing": {"kind": "clear"}})"),
                "duplicate field `line_spacing`" + at0},
        Refusal{R"([{"type": "set_table_style_flags", "slide_index": 0, "table_index": 0,
                     "flags": {"bandRow": true, "bandRow": false}}])",
                "duplicate field `bandRow`" + at0},
        // Types of members.
        Refusal{R"([{"type": "delete_shape", "slide_index": 0, "shape_index": -1}])",
                "invalid type: expected an unsigned integer as `shape_index`, found -1" + at0},
        Refusal{R"([{"type": "delete_shape", "slide_index": 1.0, "shape_index": 0}])",
                "invalid type: expected an unsigned integer as `slide_index`, found 1.0" + at0},
        Refusal{R"([{"type": "delete_shape", "slide_index": 18446744073709551616, "shape_index": 0}])",
                "invalid type: expected an unsigned integer as `slide_index`, found 1.8446744073709552e+19" + at0},
        Refusal{R"([{"type": "reorder_slides", "slide_indices": [0, -1]}])",
                "invalid type: expected an unsigned integer as `slide_indices[1]`, found -1" + at0},
        Refusal{R"([{"type": "reorder_slides", "slide_indices": 0}])",
                "invalid type: expected an array as `slide_indices`, found 0" + at0},
        Refusal{R"([{"type": "set_shape_geometry", "slide_index": 0, "shape_index": 0, "x_emu": 0, "y_emu": 0,
                     "cx_emu": 9223372036854775808, "cy_emu": 0}])",
                "invalid type: expected a signed 64-bit integer as `cx_emu`, found 9223372036854775808" + at0},
        Refusal{R"([{"type": "set_text_run_bold", "slide_index": 0, "run_index": 0, "bold": "true"}])",
                R"(invalid type: expected a boolean or null as `bold`, found "true")" + at0},
        Refusal{R"([{"type": "set_text_run_font_size", "slide_index": 0, "run_index": 0, "size": 12.5}])",
                "invalid type: expected a signed 64-bit integer or null as `size`, found 12.5" + at0},
        Refusal{R"([{"type": "set_text_run_formatting", "slide_index": 0, "run_index": 0, "set_bold": null,
                     "set_italic": false, "set_underline": false, "set_size": false, "set_name": false}])",
                "invalid type: expected a boolean as `set_bold`, found null" + at0},
        Refusal{R"([{"type": "set_text_run_formatting", "slide_index": 0, "run_index": 0, "set_bold": false,
                     "set_italic": false, "set_underline": false, "set_size": false, "set_name": false,
                     "set_color": 1}])",
                "invalid type: expected a boolean as `set_color`, found 1" + at0},
        Refusal{R"([{"type": "set_table_cell_merge", "slide_index": 0, "table_index": 0, "row_min": 0,
                     "row_max": 0, "col_min": 0, "col_max": 0, "kind": "merge", "paragraphs": ["a", 1]}])",
                "invalid type: expected a string as `paragraphs[1]`, found 1" + at0},
        Refusal{R"([{"type": "set_table_style_flags", "slide_index": 0, "table_index": 0, "flags": {"firstRow": 1}}])",
                "invalid type: expected a boolean as `flags.firstRow`, found 1" + at0},
        Refusal{R"([{"type": "set_text_frame_properties", "slide_index": 0, "shape_index": 0, "properties": null}])",
                "invalid type: expected an object as `properties`, found null" + at0},
        Refusal{R"([{"type": "set_text_frame_properties", "slide_index": 0, "shape_index": 0,
                     "properties": {"margins": {"lIns": "1"}}}])",
                R"(invalid type: expected a signed 64-bit integer as `margins.lIns`, found "1" in `properties`)" + at0},
        Refusal{R"([{"type": "set_text_frame_properties", "slide_index": 0, "shape_index": 0,
                     "properties": {"set_auto_size": true, "auto_size": 1}}])",
                "invalid type: expected a string or null as `auto_size`, found 1 in `properties`" + at0},
        // Paragraph spacing and its kinds.
        Refusal{with_spacing("[]"), "invalid type: expected an object as `spacing`, found []" + at0},
        Refusal{with_spacing(R"({"space_before": 12700})"),
                "invalid type: expected an object or null as `space_before`, found 12700 in `spacing`" + at0},
        Refusal{with_spacing(R"({"line_spacing": {"value": 1}})"),
                "missing field `kind` in `spacing.line_spacing`" + at0},
        Refusal{with_spacing(R"({"line_spacing": {"kind": "percent", "value": 1}})"),
                "unknown variant `percent`, expected one of `clear`, `emu`, `multiple` in `spacing.line_spacing`" +
                    at0},
        Refusal{with_spacing(R"({"space_after": {"kind": "Emu", "value": 1}})"),
                "unknown variant `Emu`, expected one of `clear`, `emu`, `multiple` in `spacing.space_after`" + at0},
        Refusal{with_spacing(R"({"space_after": {"kind": "emu"}})"),
                "missing field `value` in `spacing.space_after`" + at0},
        Refusal{with_spacing(R"({"space_after": {"kind": "emu", "value": 1.5}})"),
                "invalid type: expected a signed 64-bit integer as `value`, found 1.5 in `spacing.space_after`" + at0},
        Refusal{with_spacing(R"({"space_after": {"kind": "multiple", "value": "1.5"}})"),
                R"(invalid type: expected a number as `value`, found "1.5" in `spacing.space_after`)" + at0}));

// Duplicate members are refused by the general argument parser, not only by the edit reader. Here
// a document named placeholders_json is given straight to parse_json_argument.
TEST(EditBatchReading, RefusesADuplicateMemberOfAnyArgumentDocument) {
  try {
    // The duplicate sits in the second object, so the locator must name element 1, not element 0.
    json::parse_json_argument("placeholders_json", R"([{"placeholder_type": "body"},
                                                       {"placeholder_idx": "1", "placeholder_idx": "2"}])");
    FAIL() << "accepted a duplicate member";
  } catch (const JsonArgumentError& error) {
    EXPECT_STREQ(error.what(), "duplicate field `placeholder_idx` at element 1 of the top-level array");
  }
  // The same name in two objects, or at two levels, is no duplicate.
  EXPECT_EQ(read(R"([{"type": "set_table_style_flags", "slide_index": 0, "table_index": 0, "flags": {"type": true}},
                     {"type": "delete_shape", "slide_index": 0, "shape_index": 0}])")
                .size(),
            2u);
}

// Well-formed documents whose values are refused as InvalidInput. These messages carry no element
// locator. Text members may not hold U+0000, U+0001, U+001F or U+FFFF. Positions must lie in
// -27273042329600..27273042316900, and extents in 0..27273042316900. The limits themselves are
// accepted by the reading cases. Font size must be 12700..50800126, the name must not be empty,
// and colour, fill type, level (0..8) and line-spacing multiple (up to 132) are checked only when
// their flags are raised. Margin names must be ones the reader knows, such as lIns.
INSTANTIATE_TEST_SUITE_P(
    Values, EditRefusalTest,
    testing::Values(
        Refusal{R"([{"type": "set_shape_text", "slide_index": 0, "shape_index": 0, "replacement": "a\u0001"}])",
                "invalid input: replacement holds U+0001, a character XML cannot carry"},
        Refusal{R"([{"type": "replace_table_cell_text", "slide_index": 0, "table_index": 0, "row_index": 0,
                    "col_index": 0, "replacement": "\uffff"}])",
                "invalid input: replacement holds U+FFFF, a character XML cannot carry"},
        Refusal{R"([{"type": "append_text_run", "slide_index": 0, "shape_index": 0, "paragraph_index": 0,
                    "text": "\u0000"}])",
                "invalid input: text holds U+0000, a character XML cannot carry"},
        Refusal{R"([{"type": "set_table_cell_merge", "slide_index": 0, "table_index": 0, "row_min": 0,
                    "row_max": 0, "col_min": 0, "col_max": 1, "kind": "merge", "paragraphs": ["ok", "\u001f"]}])",
                "invalid input: paragraphs holds U+001F, a character XML cannot carry"},
        Refusal{R"([{"type": "set_shape_geometry", "slide_index": 0, "shape_index": 0, "x_emu": -27273042329601,
                    "y_emu": 0, "cx_emu": 0, "cy_emu": 0}])",
                "invalid input: x_emu -27273042329601 is not accepted: a position must be "
                "-27273042329600..27273042316900 EMU"},
        Refusal{R"([{"type": "set_shape_geometry", "slide_index": 0, "shape_index": 0, "x_emu": 0,
                    "y_emu": 27273042316901, "cx_emu": 0, "cy_emu": 0}])",
                "invalid input: y_emu 27273042316901 is not accepted: a position must be "
                "-27273042329600..27273042316900 EMU"},
        Refusal{R"([{"type": "set_group_shape_child_geometry", "slide_index": 0, "group_index": 0,
                    "child_index": 0, "x_emu": 0, "y_emu": 0, "cx_emu": -1, "cy_emu": 0}])",
                "invalid input: cx_emu -1 is not accepted: an extent must be 0..27273042316900 EMU"},
        Refusal{R"([{"type": "set_shape_geometry", "slide_index": 0, "shape_index": 0, "x_emu": 0, "y_emu": 0,
                    "cx_emu": 0, "cy_emu": 27273042316901}])",
                "invalid input: cy_emu 27273042316901 is not accepted: an extent must be 0..27273042316900 EMU"},
        // The values of the single-property setters and of the patches, where they are set.
        Refusal{R"([{"type": "set_text_run_font_size", "slide_index": 0, "run_index": 0, "size": 12699}])",
                "invalid input: size 12699 is not accepted: a font size must be 12700..50800126 EMU (1 to 4000 "
                "points)"},
        Refusal{R"([{"type": "set_text_run_font_name", "slide_index": 0, "run_index": 0, "name": ""}])",
                R"(invalid input: name "" is not accepted: expected a typeface name)"},
        Refusal{R"([{"type": "set_text_run_formatting", "slide_index": 0, "run_index": 0, "set_bold": false,
                     "set_italic": false, "set_underline": false, "set_size": false, "set_name": false,
                     "set_color": true, "color": "red"}])",
                R"(invalid input: color "red" is not accepted: expected six hexadecimal digits of an RGB colour, )"
                "such as FF0000"},
        Refusal{R"([{"type": "set_paragraph_font_properties", "slide_index": 0, "shape_index": 0, "paragraph_index": 0,
                     "set_bold": false, "set_italic": false, "set_underline": false, "set_size": false,
                     "set_name": false, "set_fill_type": true, "fill_type": "gradient"}])",
                R"(invalid input: fill_type "gradient" is not accepted: expected solid or background)"},
        Refusal{R"([{"type": "set_paragraph_properties", "slide_index": 0, "shape_index": 0, "paragraph_index": 0,
                     "set_alignment": false, "set_level": true, "level": 9}])",
                "invalid input: level 9 is not accepted: an outline level must be 0..8"},
        Refusal{with_spacing(R"({"line_spacing": {"kind": "multiple", "value": 200}})"),
                "invalid input: line_spacing 200 is not accepted: a spacing multiple must be 0 to 132 (times the "
                "line height)"},
        Refusal{R"([{"type": "set_text_frame_properties", "slide_index": 0, "shape_index": 0,
                     "properties": {"margins": {"left": 0}}}])",
                "invalid input: unsupported text frame margin attribute: left"}));

// The first element only has a bad value, and the second element lacks replacement. A
// JsonArgumentError is thrown, not InvalidInput. This shows that the shape of every element is
// read before the value of any element is checked, so a structural fault later in the batch wins
// over a value fault earlier in it.
TEST(EditBatchReading, ReportsAMalformedEditBeforeABadValueElsewhere) {
  EXPECT_THROW(read(R"([{"type": "set_shape_text", "slide_index": 0, "shape_index": 0, "replacement": "\u0001"},
                        {"type": "set_shape_text", "slide_index": 0, "shape_index": 0}])"),
               JsonArgumentError);
}

}  // namespace
}  // namespace velmora::batch
