// cell_text.cpp - cell text replacement and table inspection on a slide's event stream.
#include "table/cell_text.h"

#include <algorithm>
#include <utility>

#include "error.h"
#include "package/package.h"
#include "package/slide_list.h"
#include "table/cursor.h"
#include "text/runs.h"
#include "text/xml_chars.h"
#include "xml/number.h"
#include "xml/reader.h"

namespace velmora::table {

namespace {

// The value of the attribute named exactly `key`, as written.
std::optional<std::string_view> raw_value(const xml::Event& element, std::string_view key) {
  for (const xml::Attribute& attribute : element.attributes()) {
    if (attribute.key == key) return attribute.value;
  }
  return std::nullopt;
}

// Absent or not a number gives 1, so rowSpan="3" yields 3 while a missing rowSpan or rowSpan="x"
// yields 1.
uint64_t span_or_one(const xml::Event& tc, std::string_view key) {
  const std::optional<std::string_view> value = raw_value(tc, key);
  return value ? xml::parse_u64(*value).value_or(1) : 1;
}

// An absent attribute is a nullopt that equals neither string, so it reads as false, as does any
// spelling other than "true" or "1", such as "True".
bool merge_flag(const xml::Event& tc, std::string_view key) {
  const std::optional<std::string_view> value = raw_value(tc, key);
  return value == "true" || value == "1";
}

uint64_t length_or_zero(const xml::Event& element, std::string_view key) {
  const std::optional<std::string_view> value = raw_value(element, key);
  return value ? xml::parse_u64(*value).value_or(0) : 0;
}

// The run around the text element being read, in the cell being replaced.
struct RunContext {
  // Reader depth once the run's start tag is read; child elements of the run sit at depth + 1.
  size_t depth = 0;  // reader depth with the run open; 0 outside a run
  std::string_view name;
  std::string_view properties;
  // Offset of an rPr start tag, kept until its end tag gives the slice of the whole element.
  size_t properties_begin = 0;
};

// One pass over a slide that writes the texts of `cells` into their cells.
class CellTextPass {
 public:
  CellTextPass(std::string_view slide_xml, const CellTextEdits& cells)
      : input_(slide_xml), cells_(cells), reader_(slide_xml) {
    // The output is about the size of the input, plus a little for the new text.
    out_.reserve(slide_xml.size() + 64);
  }

  // Every event is copied to the output as written, except character data inside a target cell's
  // text element; the tag and end handlers run before the copy, so written texts land just before
  // the event that triggered them.
  text::SlideXmlEdit run() {
    for (xml::Event event = reader_.next(); event.kind != xml::EventKind::Eof; event = reader_.next()) {
      if (event.is_tag()) {
        on_tag(event);
      } else if (event.is_end()) {
        on_end(event);
      } else if (in_text_ && texts_ != nullptr && is_character_data(event)) {
        on_character_data();
        continue;
      }
      out_ += event.raw;
    }
    return {std::move(out_), count_};
  }

 private:
  static bool is_character_data(const xml::Event& event) {
    return event.kind == xml::EventKind::Text || event.kind == xml::EventKind::Reference ||
           event.kind == xml::EventKind::CData;
  }

  void on_tag(const xml::Event& event) {
    // The cursor steps first, so a tc start already has its table, row and cell indices when
    // enter_cell reads them.
    cursor_.step(event);
    const std::string_view name = event.local_name();
    if (name == "tc" && event.is_start()) {
      enter_cell();
      return;
    }
    if (texts_ == nullptr) return;
    if (name == "r" && event.is_start()) {
      run_ = {reader_.depth(), event.name(), {}, 0};
    } else if (name == "rPr" && run_.depth != 0 && reader_.depth() == run_.depth + (event.is_start() ? 1 : 0)) {
      if (event.is_start()) run_.properties_begin = event.offset;
      else run_.properties = event.raw;
    } else if (name == "t" && event.is_start()) {
      in_text_ = true;
      text_name_ = event.name();
      // Only a text element that is a direct child of a run gets the RunSplit; a text element
      // elsewhere is written without one.
      text_in_run_ = run_.depth != 0 && reader_.depth() == run_.depth + 1;
    }
  }

  void on_end(const xml::Event& event) {
    const std::string_view name = event.local_name();
    if (name == "t" && in_text_) {
      // A text element with no character data still receives the texts at its end, unless the cell
      // already got them.
      if (texts_ != nullptr && !received_) write_texts();
      in_text_ = false;
    } else if (texts_ != nullptr && name == "rPr" && run_.depth != 0 && reader_.depth() == run_.depth) {
      // The properties run from the recorded start tag offset through the end of this closing tag.
      run_.properties = input_.substr(run_.properties_begin, event.offset + event.raw.size() - run_.properties_begin);
    } else if (texts_ != nullptr && name == "r" && reader_.depth() + 1 == run_.depth) {
      run_ = {};
    }
    cursor_.step(event);
    // Stepping past the cell end first lets the cursor say whether a cell is still open; when none
    // is, later runs are not edited.
    if (name == "tc" && !cursor_.cell()) texts_ = nullptr;
  }

  void enter_cell() {
    // A cell that is missing from the map, or has an empty list, is not a target.
    const auto found = cells_.find({*cursor_.table(), *cursor_.row(), *cursor_.cell()});
    texts_ = found == cells_.end() || found->second.empty() ? nullptr : &found->second;
    // Reset per cell, so each target cell receives its texts exactly once.
    received_ = false;
    run_ = {};
  }

  // The first piece of old text in the cell gives way to the texts; the rest is dropped.
  void on_character_data() {
    if (!received_) write_texts();
  }

  // The last text of the cell, then the line breaks of the earlier ones as
  // empty runs, latest first: what writing them one after another leaves.
  void write_texts() {
    const std::vector<std::string>& texts = *texts_;
    for (size_t i = 0; i + 1 < texts.size(); ++i) text::check_writable_text(texts[i], "text");
    const text::RunSplit split{run_.name, text_name_, run_.properties};
    const text::RunSplit* how = text_in_run_ ? &split : nullptr;
    text::append_run_text(out_, texts.back(), how);
    // Counts down from the second-to-last text to the first. For texts {"a\vb", "c"}, "c" is
    // written, then a run holding one '\v'; the count grows by 2.
    for (size_t i = texts.size() - 1; i-- > 0;) {
      const auto breaks = static_cast<size_t>(std::count(texts[i].begin(), texts[i].end(), '\v'));
      if (breaks != 0) text::append_run_text(out_, std::string(breaks, '\v'), how);
    }
    received_ = true;
    count_ += texts.size();
  }

  std::string_view input_;
  const CellTextEdits& cells_;
  xml::Reader reader_;
  TableCursor cursor_;
  std::string out_;
  uint64_t count_ = 0;
  // Points into cells_, which the caller owns for the whole pass.
  const std::vector<std::string>* texts_ = nullptr;  // the texts of the cell being read, if it is a target
  // Whether the current target cell has already had its texts written.
  bool received_ = false;
  bool in_text_ = false;
  bool text_in_run_ = false;
  std::string_view text_name_;
  RunContext run_;
};

// Reads one table's grid, rows and merge flags.
class TableReader {
 public:
  explicit TableReader(uint64_t table_index) : index_(table_index) {}

  // False once the table has ended.
  bool take(const xml::Event& event) {
    cursor_.step(event);
    // Before the table this returns true so reading goes on; after the table has been found and
    // left it returns false.
    if (!cursor_.in_table(index_)) return !found_;
    found_ = true;
    const std::string_view name = event.local_name();
    if (event.is_tag()) {
      on_tag(event, name);
    } else if (event.is_end() && name == "tblGrid") {
      in_grid_ = false;
    }
    return true;
  }

  std::optional<TableInspection> result() {
    if (!found_) return std::nullopt;
    // Column and row counts are the sizes of the collected grid widths and row heights.
    table_.column_count = table_.column_widths.size();
    table_.row_count = table_.row_heights.size();
    // Moves the inspection out, so it is meant to be called once.
    return std::move(table_);
  }

 private:
  void on_tag(const xml::Event& event, std::string_view name) {
    if (name == "tblGrid" && event.is_start()) {
      in_grid_ = true;
    } else if (name == "gridCol" && in_grid_) {
      table_.column_widths.push_back(length_or_zero(event, "w"));
    } else if (name == "tr" && cursor_.row()) {
      table_.row_heights.push_back(length_or_zero(event, "h"));
      // Each row opens a list of cells that the following tc starts are appended to.
      table_.row_cells.emplace_back();
    } else if (name == "tc" && cursor_.cell()) {
      table_.row_cells.back().push_back(extract_cell_merge_flags(event));
    }
  }

  uint64_t index_;
  TableCursor cursor_;
  TableInspection table_;
  bool found_ = false;
  bool in_grid_ = false;
};

}  // namespace

CellMergeFlags extract_cell_merge_flags(const xml::Event& tc_start) {
  return {span_or_one(tc_start, "rowSpan"), span_or_one(tc_start, "gridSpan"), merge_flag(tc_start, "vMerge"),
          merge_flag(tc_start, "hMerge")};
}

std::optional<TableInspection> find_slide_table(std::string_view slide_xml, uint64_t table_index) {
  xml::Reader reader(slide_xml);
  TableReader table(table_index);
  // The end of the input after the table began ends the table too.
  while (!reader.at_end()) {
    // A false return means the table ended, so the rest of the slide is not read.
    if (!table.take(reader.next())) break;
  }
  return table.result();
}

TableInspection inspect_slide_table(std::string_view slide_xml, uint64_t table_index) {
  std::optional<TableInspection> table = find_slide_table(slide_xml, table_index);
  // The error carries the asked-for index in decimal, such as "table index 4 was not found".
  if (!table) throw_invalid_input("table index " + std::to_string(table_index) + " was not found");
  return std::move(*table);
}

text::SlideXmlEdit replace_table_cell_text_in_slide(std::string_view slide_xml, uint64_t table_index,
                                                    uint64_t row_index, uint64_t col_index,
                                                    std::string_view replacement) {
  // One cell with one text, so the multi-cell pass gives a count of 0 or 1.
  const CellTextEdits cells{{{table_index, row_index, col_index}, {std::string(replacement)}}};
  return replace_table_cell_texts_in_slide(slide_xml, cells);
}

text::SlideXmlEdit replace_table_cell_texts_in_slide(std::string_view slide_xml, const CellTextEdits& cells) {
  return CellTextPass(slide_xml, cells).run();
}

TableCellReplacementSummary replace_table_cell_text(const std::string& input, const std::string& output,
                                                    uint64_t slide_index, uint64_t table_index,
                                                    uint64_t row_index, uint64_t col_index,
                                                    const std::string& replacement) {
  // Checked before the output parent is prepared or the package is opened, so bad text touches no
  // file.
  text::check_writable_text(replacement, "replacement");
  package::prepare_output_parent(output);
  const zip::Archive package = package::open_package(input);
  const std::optional<std::string> slide_part = package::slide_part_at_index(package, slide_index);
  const CellTextEdits cells{{{table_index, row_index, col_index}, {replacement}}};
  const package::ReencodeOutcome outcome = package::write_package_reencoding_with_edit(
      package, output, [&](std::string_view name) { return slide_part && name == *slide_part; },
      [&](std::string_view bytes) {
        text::SlideXmlEdit edit = replace_table_cell_texts_in_slide(bytes, cells);
        return package::EntryEdit{std::move(edit.xml), edit.count};
      });
  // The package facts come from the rewrite outcome; the indices echo the request.
  return {output,     slide_index,          table_index,          row_index,
          col_index, outcome.count, outcome.facts.part_count, outcome.facts.has_vba};
}

}  // namespace velmora::table
