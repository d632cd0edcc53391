// edits_json.cpp - reading an edit batch from its JSON text into edit operations.
#include "batch/edits_json.h"

#include <array>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "batch/edit_values.h"
#include "json/arguments.h"

namespace velmora::batch {
namespace {

using nlohmann::json;

// The members of one JSON object of the batch: an edit, or a record nested
// in one (`spacing`, `properties`, a spacing value). Every failure names the
// member and where the object sits.
class Members {
 public:
  /// A reader of one JSON value as a T, naming the member in its failure.
  template <class T>
  using Read = T (Members::*)(const json&, std::string_view, bool) const;

  // `element` is the edit's position in the top-level array and `path` the dotted route to a
  // nested record; both feed only failure messages.
  Members(const json& object, size_t element, std::string path = {})
      : object_(object), element_(element), path_(std::move(path)) {}

  [[noreturn]] void fail(const std::string& message) const {
    // For element 3 and path "spacing.line_spacing" the suffix reads " in `spacing.line_spacing`
    // at element 3 of the top-level array"; with no path the "in" part is left out.
    std::string where = " at element " + std::to_string(element_) + " of the top-level array";
    if (!path_.empty()) where = " in `" + path_ + "`" + where;
    throw velmora::json::JsonArgumentError(message + where);
  }

  /// The member, or nullptr when it is left out.
  const json* find(std::string_view name) const {
    // The pointer returned refers into the document, which must outlive this reader since object_
    // is held by reference.
    const auto found = object_.find(name);
    return found == object_.end() ? nullptr : &*found;
  }

  const json& required(std::string_view name) const {
    const json* value = find(name);
    if (value == nullptr) fail("missing field `" + std::string(name) + "`");
    return *value;
  }

  // For `bold` given as 3 with nullable true the message is "invalid type: expected a boolean or
  // null as `bold`, found 3".
  [[noreturn]] void wrong_type(std::string expected, bool nullable, std::string_view name, const json& value) const {
    if (nullable) expected += " or null";
    fail("invalid type: expected " + expected + " as `" + std::string(name) + "`, found " + value.dump());
  }

  // Readers of one JSON value; `nullable` only words the failure.
  uint64_t unsigned_value(const json& value, std::string_view name, bool nullable = false) const {
    // A negative integer or any fraction fails here, since only a non-negative integer is stored
    // as unsigned by the JSON library.
    if (!value.is_number_unsigned()) wrong_type("an unsigned integer", nullable, name, value);
    return value.get<uint64_t>();
  }
  int64_t integer_value(const json& value, std::string_view name, bool nullable = false) const {
    // A signed value always fits; an unsigned one fits only up to the int64 maximum, so 2^63 fails
    // while -5 passes; a fractional number fails as not integer.
    const bool fits = value.is_number_integer() &&
                      (!value.is_number_unsigned() ||
                       value.get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max()));
    if (!fits) wrong_type("a signed 64-bit integer", nullable, name, value);
    return value.get<int64_t>();
  }
  double number_value(const json& value, std::string_view name, bool nullable = false) const {
    // Any JSON number passes, integers included, and is converted to double.
    if (!value.is_number()) wrong_type("a number", nullable, name, value);
    return value.get<double>();
  }
  bool boolean_value(const json& value, std::string_view name, bool nullable = false) const {
    if (!value.is_boolean()) wrong_type("a boolean", nullable, name, value);
    return value.get<bool>();
  }
  std::string string_value(const json& value, std::string_view name, bool nullable = false) const {
    if (!value.is_string()) wrong_type("a string", nullable, name, value);
    return value.get<std::string>();
  }

  // These shorthands require the member: left out fails with "missing field", present but mistyped
  // fails with the type message.
  uint64_t u64(std::string_view name) const { return unsigned_value(required(name), name); }
  int64_t i64(std::string_view name) const { return integer_value(required(name), name); }
  double number(std::string_view name) const { return number_value(required(name), name); }
  bool boolean(std::string_view name) const { return boolean_value(required(name), name); }
  std::string string(std::string_view name) const { return string_value(required(name), name); }

  /// A boolean that reads as false when left out.
  bool flag(std::string_view name) const {
    // Only a left-out member reads as false; null or any other non-boolean fails the boolean
    // check.
    const json* value = find(name);
    return value != nullptr && boolean_value(*value, name);
  }

  /// A member typed "or null": left out or null reads as absent.
  template <class T>
  std::optional<T> nullable(std::string_view name, Read<T> read) const {
    const json* value = find(name);
    if (value == nullptr || value->is_null()) return std::nullopt;
    // nullable is passed as true so the failure says "or null".
    return (this->*read)(*value, name, true);
  }
  std::optional<bool> nullable_boolean(std::string_view name) const { return nullable(name, &Members::boolean_value); }
  std::optional<int64_t> nullable_i64(std::string_view name) const { return nullable(name, &Members::integer_value); }
  std::optional<std::string> nullable_string(std::string_view name) const {
    return nullable(name, &Members::string_value);
  }

  /// A set_* flag and its value folded into a change: flag false leaves the
  /// property unchanged, true sets the value or, for null, clears it.
  template <class T>
  text::Change<T> change(bool set, std::optional<T> value) const {
    // Three outcomes: flag false gives nullopt (unchanged), flag true with a null value gives an
    // engaged optional holding nullopt (clear), flag true with a value sets it.
    if (!set) return std::nullopt;
    return std::optional<std::optional<T>>(std::move(value));
  }

  /// An array member whose items are read by `read`; left out reads as empty
  /// when `optional`.
  template <class T>
  std::vector<T> list(std::string_view name, Read<T> read, bool optional = false) const {
    std::vector<T> items;
    // When not optional, required throws before the null test below can be reached.
    const json* value = optional ? find(name) : &required(name);
    if (value == nullptr) return items;
    if (!value->is_array()) wrong_type("an array", false, name, *value);
    for (size_t i = 0; i < value->size(); ++i) {
      // Each item is named with its index, such as `slide_indices[2]`, so a bad item is reported
      // precisely.
      items.push_back((this->*read)((*value)[i], std::string(name) + "[" + std::to_string(i) + "]", false));
    }
    return items;
  }

  /// An object member mapping names to values read by `read`; left out
  /// reads as empty.
  template <class T>
  std::map<std::string, T> map(std::string_view name, Read<T> read, bool optional) const {
    std::map<std::string, T> entries;
    // With optional false a left-out member fails as missing rather than reading as empty.
    const json* value = optional ? find(name) : &required(name);
    if (value == nullptr) return entries;
    if (!value->is_object()) wrong_type("an object", false, name, *value);
    for (const auto& [key, item] : value->items()) {
      // Entries are named `<name>.<key>` in failures; std::map keeps them ordered by key.
      entries.emplace(key, (this->*read)(item, std::string(name) + "." + key, false));
    }
    return entries;
  }

  /// The members of a nested record; nullopt when it is left out (or null,
  /// where `nullable`).
  std::optional<Members> record(std::string_view name, bool nullable) const {
    const json* value = find(name);
    // A null is accepted as absent only when nullable; otherwise it falls through and fails the
    // object check.
    if (value == nullptr || (nullable && value->is_null())) return std::nullopt;
    if (!value->is_object()) wrong_type("an object", nullable, name, *value);
    // Paths nest by dots: `spacing` at top level, then `spacing.line_spacing` one record down.
    return Members(*value, element_, path_.empty() ? std::string(name) : path_ + "." + std::string(name));
  }

  // Every edit kind but reorder_slides names its slide this way.
  uint64_t slide() const { return u64("slide_index"); }

 private:
  const json& object_;
  size_t element_;
  std::string path_;
};

// The members that run formatting and paragraph font patches share.
template <class Patch>
Patch character_changes(const Members& m) {
  // Separate statements run in this order, so the first missing member reported is set_bold, then
  // bold, and so on; set_color alone may be left out, reading as false.
  Patch patch;
  patch.bold = m.change(m.boolean("set_bold"), m.nullable_boolean("bold"));
  patch.italic = m.change(m.boolean("set_italic"), m.nullable_boolean("italic"));
  patch.underline = m.change(m.boolean("set_underline"), m.nullable_boolean("underline"));
  patch.size = m.change(m.boolean("set_size"), m.nullable_i64("size"));
  patch.name = m.change(m.boolean("set_name"), m.nullable_string("name"));
  // Both arguments of change are always read, so a mistyped value fails even when its set_* flag
  // is false.
  patch.color = m.change(m.flag("set_color"), m.nullable_string("color"));
  return patch;
}

// Adds the two paragraph-only members to the shared character changes; both of their flags may be
// left out.
text::ParagraphFontPatch paragraph_font(const Members& m) {
  auto patch = character_changes<text::ParagraphFontPatch>(m);
  patch.fill_type = m.change(m.flag("set_fill_type"), m.nullable_string("fill_type"));
  patch.language_id = m.change(m.flag("set_language"), m.nullable_string("language_id"));
  return patch;
}

// {"kind": "clear"}, {"kind": "emu", "value": integer} or {"kind": "multiple", "value": number}.
std::optional<text::ParagraphSpacingValue> spacing_value(const Members& spacing, std::string_view name) {
  // Spacing values are nullable: left out or null means that value is not part of the change.
  const std::optional<Members> m = spacing.record(name, true);
  if (!m) return std::nullopt;
  const std::string kind = m->string("kind");
  using Kind = text::ParagraphSpacingValue::Kind;
  // Kind is matched exactly; an emu value must be an integer, a multiple value any number with the
  // emu slot left 0.
  if (kind == "clear") return text::ParagraphSpacingValue{Kind::Clear};
  if (kind == "emu") return text::ParagraphSpacingValue{Kind::Emu, m->i64("value")};
  if (kind == "multiple") return text::ParagraphSpacingValue{Kind::Multiple, 0, m->number("value")};
  // fail never returns, so no value is needed after it.
  m->fail("unknown variant `" + kind + "`, expected one of `clear`, `emu`, `multiple`");
}

text::ParagraphPropertiesPatch paragraph_properties(const Members& m) {
  text::ParagraphPropertiesPatch patch;
  patch.alignment = m.change(m.boolean("set_alignment"), m.nullable_string("alignment"));
  // level is required and read even when set_level is false; it is applied only when the flag is
  // set.
  const bool set_level = m.boolean("set_level");
  const uint64_t level = m.u64("level");
  if (set_level) patch.level = level;
  // spacing is optional but not nullable: left out leaves the patch's spacing default, while null
  // fails as "expected an object".
  if (const std::optional<Members> spacing = m.record("spacing", false)) {
    patch.spacing = {spacing_value(*spacing, "line_spacing"), spacing_value(*spacing, "space_before"),
                     spacing_value(*spacing, "space_after")};
  }
  return patch;
}

text::TextFramePropertiesPatch text_frame_properties(const Members& m) {
  // Left out properties give a default patch; null fails the object check.
  const std::optional<Members> p = m.record("properties", false);
  if (!p) return {};
  // The braced return evaluates left to right, so margins are read and reported before word_wrap,
  // vertical_anchor and auto_size.
  return {p->map("margins", &Members::integer_value, true),
          p->change(p->flag("set_word_wrap"), p->nullable_string("word_wrap")),
          p->change(p->flag("set_vertical_anchor"), p->nullable_string("vertical_anchor")),
          p->change(p->flag("set_auto_size"), p->nullable_string("auto_size"))};
}

using EditReader = EditOperation (*)(const Members&);

// Edits of one run whose single value is `Name` (boolean or null).
template <class Edit, const char* Name>
EditOperation run_flag(const Members& m) {
  // A null or left-out value becomes an absent optional in the edit.
  return Edit{m.slide(), m.u64("run_index"), m.nullable_boolean(Name)};
}
// Named arrays give each member name the static address a const char* template parameter needs; a
// string literal cannot be one.
constexpr char bold[] = "bold";
constexpr char italic[] = "italic";
constexpr char underline[] = "underline";

// Edits of one table row or column: `Index` is "row_index" or "col_index".
template <class Edit, const char* Index>
EditOperation table_line(const Members& m) {
  // Index is the member read for the row or column position.
  return Edit{m.slide(), m.u64("table_index"), m.u64(Index)};
}
constexpr char row_index[] = "row_index";
constexpr char col_index[] = "col_index";

// The 30 edit types by their "type" names. Braced initialisers evaluate
// left to right, so members are read (and missing ones reported) in the
// order written here.
constexpr std::array<std::pair<std::string_view, EditReader>, 30> readers{{
    {"reorder_slides",
     [](const Members& m) -> EditOperation {
       // slide_indices is required and every item must be an unsigned integer; an empty array is
       // accepted here.
       return ReorderSlides{m.list("slide_indices", &Members::unsigned_value)};
     }},
    {"delete_shape",
     [](const Members& m) -> EditOperation { return DeleteShape{m.slide(), m.u64("shape_index")}; }},
    {"delete_group_shape_child",
     [](const Members& m) -> EditOperation {
       return DeleteGroupShapeChild{m.slide(), m.u64("group_shape_id"), m.u64("child_shape_id")};
     }},
    {"set_shape_text",
     [](const Members& m) -> EditOperation {
       return SetShapeText{m.slide(), m.u64("shape_index"), m.string("replacement")};
     }},
    {"set_group_shape_child_text",
     [](const Members& m) -> EditOperation {
       return SetGroupShapeChildText{m.slide(), m.u64("group_index"), m.u64("child_index"), m.string("replacement")};
     }},
    {"set_group_shape_child_paragraph_text",
     [](const Members& m) -> EditOperation {
       return SetGroupShapeChildParagraphText{m.slide(), m.u64("group_index"), m.u64("child_index"),
                                              m.u64("paragraph_index"), m.string("replacement")};
     }},
    {"set_group_shape_child_run_text",
     [](const Members& m) -> EditOperation {
       return SetGroupShapeChildRunText{m.slide(),
                                        m.u64("group_index"),
                                        m.u64("child_index"),
                                        m.u64("paragraph_index"),
                                        m.u64("run_index"),
                                        m.string("replacement")};
     }},
    {"set_paragraph_text",
     [](const Members& m) -> EditOperation {
       return SetParagraphText{m.slide(), m.u64("shape_index"), m.u64("paragraph_index"), m.string("replacement")};
     }},
    {"replace_text_run",
     [](const Members& m) -> EditOperation {
       return ReplaceTextRun{m.slide(), m.u64("run_index"), m.string("replacement")};
     }},
    {"set_text_run_bold", run_flag<SetTextRunBold, bold>},
    {"set_text_run_italic", run_flag<SetTextRunItalic, italic>},
    {"set_text_run_underline", run_flag<SetTextRunUnderline, underline>},
    {"set_text_run_font_size",
     [](const Members& m) -> EditOperation {
       return SetTextRunFontSize{m.slide(), m.u64("run_index"), m.nullable_i64("size")};
     }},
    {"set_text_run_font_name",
     [](const Members& m) -> EditOperation {
       return SetTextRunFontName{m.slide(), m.u64("run_index"), m.nullable_string("name")};
     }},
    {"set_text_run_formatting",
     [](const Members& m) -> EditOperation {
       return SetTextRunFormatting{m.slide(), m.u64("run_index"), character_changes<text::TextRunFormattingPatch>(m)};
     }},
    {"append_paragraph_text",
     [](const Members& m) -> EditOperation {
       return AppendParagraphText{m.slide(), m.u64("shape_index"), m.string("text")};
     }},
    {"append_text_run",
     [](const Members& m) -> EditOperation {
       return AppendTextRun{m.slide(), m.u64("shape_index"), m.u64("paragraph_index"), m.string("text")};
     }},
    {"insert_paragraph_line_break",
     [](const Members& m) -> EditOperation {
       return InsertParagraphLineBreak{m.slide(), m.u64("shape_index"), m.u64("paragraph_index"),
                                       m.u64("run_slot")};
     }},
    {"set_paragraph_properties",
     [](const Members& m) -> EditOperation {
       return SetParagraphProperties{m.slide(), m.u64("shape_index"), m.u64("paragraph_index"),
                                     paragraph_properties(m)};
     }},
    {"set_paragraph_font_properties",
     [](const Members& m) -> EditOperation {
       return SetParagraphFontProperties{m.slide(), m.u64("shape_index"), m.u64("paragraph_index"),
                                         paragraph_font(m)};
     }},
    {"set_shape_geometry",
     [](const Members& m) -> EditOperation {
       // Coordinates are read as signed integers; their ranges are checked afterwards by
       // check_edit_values.
       return SetShapeGeometry{m.slide(),     m.u64("shape_index"), m.i64("x_emu"),
                               m.i64("y_emu"), m.i64("cx_emu"),      m.i64("cy_emu")};
     }},
    {"set_group_shape_child_geometry",
     [](const Members& m) -> EditOperation {
       return SetGroupShapeChildGeometry{m.slide(),      m.u64("group_index"), m.u64("child_index"),
                                         m.i64("x_emu"), m.i64("y_emu"),       m.i64("cx_emu"),
                                         m.i64("cy_emu")};
     }},
    {"set_text_frame_properties",
     [](const Members& m) -> EditOperation {
       return SetTextFrameProperties{m.slide(), m.u64("shape_index"), text_frame_properties(m)};
     }},
    {"replace_table_cell_text",
     [](const Members& m) -> EditOperation {
       return ReplaceTableCellText{m.slide(), m.u64("table_index"), m.u64("row_index"), m.u64("col_index"),
                                   m.string("replacement")};
     }},
    {"set_table_cell_merge",
     [](const Members& m) -> EditOperation {
       // paragraphs may be left out and reads as an empty list; kind is read as any string.
       return SetTableCellMerge{m.slide(),
                                m.u64("table_index"),
                                m.u64("row_min"),
                                m.u64("row_max"),
                                m.u64("col_min"),
                                m.u64("col_max"),
                                m.string("kind"),
                                m.list("paragraphs", &Members::string_value, true)};
     }},
    {"set_table_style_flags",
     [](const Members& m) -> EditOperation {
       // flags is required and must be an object whose every value is a boolean.
       return SetTableStyleFlags{m.slide(), m.u64("table_index"), m.map("flags", &Members::boolean_value, false)};
     }},
    {"insert_table_row", table_line<InsertTableRow, row_index>},
    {"delete_table_row", table_line<DeleteTableRow, row_index>},
    {"insert_table_column", table_line<InsertTableColumn, col_index>},
    {"delete_table_column", table_line<DeleteTableColumn, col_index>},
}};

// Lists the names in table order, each in backticks and joined by ", ".
[[noreturn]] void unknown_type(const Members& m, const std::string& type) {
  std::string expected;
  for (const auto& [name, read] : readers) {
    // The first name gets no leading comma because expected is still empty.
    expected += (expected.empty() ? "`" : ", `") + std::string(name) + "`";
  }
  m.fail("unknown variant `" + type + "`, expected one of " + expected);
}

// The reader is built before the object check so even that failure names its element.
EditOperation read_edit(const json& item, size_t element) {
  const Members m(item, element);
  // fail throws, so no member is looked up on a non-object.
  if (!item.is_object()) m.fail("invalid type: expected an edit operation object, found " + item.dump());
  const std::string type = m.string("type");
  for (const auto& [name, read] : readers) {
    // Search is linear over the table and the first exact name wins.
    if (name == type) return read(m);
  }
  // An unknown or wrongly cased type ends here; unknown_type throws.
  unknown_type(m, type);
}

}  // namespace

// Parsing errors come from parse_json_document, shape and value errors from read_edit_operations.
EditOperations parse_edit_operations(std::string_view text) {
  return read_edit_operations(velmora::json::parse_json_document(text));
}

// A non-array top level has no element to name, so its message is built here rather than through
// Members.
EditOperations read_edit_operations(const json& document) {
  if (!document.is_array()) {
    throw velmora::json::JsonArgumentError("invalid type: expected an array at the top level, found " +
                                           document.dump());
  }
  EditOperations edits;
  // Each item's index becomes the element number in its failure; reading stops at the first bad
  // item.
  edits.reserve(document.size());
  for (size_t i = 0; i < document.size(); ++i) edits.push_back(read_edit(document[i], i));
  // Values are checked once the whole batch has its shape, so a malformed
  // document is reported as such wherever its fault lies.
  for (const EditOperation& edit : edits) check_edit_values(edit);
  // Reached only when every edit has both its shape and its values accepted.
  return edits;
}

}  // namespace velmora::batch
