// sheet_update.h - one streaming pass over a worksheet that writes the planned cells into it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "workbook/shared_strings.h"
#include "workbook/update_plan.h"
#include "xml/event.h"
#include "xml/reader.h"

namespace velmora::workbook {

/// What a worksheet may hold beyond the form that every spreadsheet application writes.
struct SheetRules {
  /// Rows and cells without `r`, as SpreadsheetML allows: a row without one follows the
  /// previous row (the first is row 1), a cell without one the previous cell of its row (the
  /// first is column A). Without it they throw "worksheet row has no index" and "worksheet
  /// cell has no reference".
  bool positions_from_order = false;
  /// An updated or cleared cell's formula goes with the rest of its old content. Without it
  /// such a cell throws "worksheet cell to update holds a formula". Even with it, the cell
  /// that holds the formula of a shared-formula group or of an array or data table over
  /// several cells throws "cell {} holds the formula of a shared formula, array or data
  /// table over {}": the other cells of the group read it.
  bool formulas_overwritten = false;
};

/// Rewrites a worksheet's XML event by event: updated cells get their new content, cleared
/// cells lose theirs, new cells and rows are placed in key order among the existing ones,
/// `dimension` grows to cover the written cells and an existing row's `spans` to cover its
/// new cells. New elements take the prefix of `sheetData`. Every other event is copied as
/// read.
class WorksheetCellRewriter {
 public:
  /// `plan` must outlive the rewriter. With a `table`, texts become shared strings (appended
  /// to it when new); without one, inline strings.
  WorksheetCellRewriter(const UpdatePlan& plan, SharedStringTable* table, SheetRules rules = {});

  using Output = std::function<void(std::string_view)>;

  /// Rewrites the worksheet `xml`, handing the result to `output` in order, in pieces of
  /// about 64 KiB, as it goes. Throws Xml for malformed XML and InvalidInput
  /// "worksheet row has no index", "worksheet cell has no reference", "worksheet cell
  /// reference is outside its row", "worksheet rows are out of order", "worksheet cells
  /// are out of order", "worksheet cell to update holds a formula", "worksheet has no
  /// sheetData", "worksheet has more than one sheetData" or "worksheet sheetData is not
  /// a child of its worksheet" (nested deeper than a child of the root element), possibly
  /// after part of the result has been handed over.
  void rewrite(std::string_view xml, const Output& output);
  /// The rewritten worksheet as one string; the errors of the streaming rewrite.
  std::string rewrite(std::string_view xml);

  /// Hands every piece of a worksheet's XML, in order, to the function it is given.
  using Source = std::function<void(const Output&)>;
  /// As rewrite, for a worksheet that `source` hands over in pieces: only a window of a few
  /// hundred KiB of it is held at a time, unless a single construct is longer.
  void rewrite_pieces(const Source& source, const Output& output);

  /// Cells written as shared-string references, and updated or cleared cells that were.
  uint64_t strings_added() const noexcept { return strings_added_; }
  uint64_t strings_removed() const noexcept { return strings_removed_; }
  /// Updated or cleared cells that held a formula (SheetRules::formulas_overwritten).
  uint64_t formulas_removed() const noexcept { return formulas_removed_; }

 private:
  using Pending = std::pair<CellKey, const CellWrite*>;

  /// Rewrites the events `reader` has, up to its end or the end of its piece.
  void take(xml::Reader& reader, const Output& output);
  /// Checks that every cell was written and hands over the rest of the output.
  void finish(const Output& output);
  void on_event(const xml::Event& event);
  void skip(const xml::Event& event);
  void on_sheet_data(const xml::Event& event);
  void on_row(const xml::Event& event);
  void on_cell(const xml::Event& event);
  void on_end(const xml::Event& event);

  /// `start_tag` (a start tag without "t") followed by the value's content and end tag.
  void write_cell(std::string start_tag, const CellWrite& value);
  /// New cells of `row` left of `bound` (all when absent).
  void write_cells_in_row(uint32_t row, std::optional<uint32_t> bound);
  /// New rows numbered below `bound` (all when absent).
  void write_rows_before(std::optional<uint32_t> bound);
  /// The `dimension` tag, its range grown to cover every planned value.
  std::string dimension_start(const xml::Event& element) const;
  /// A row's tag, its spans grown to cover its new cells.
  std::string row_start(const xml::Event& element, uint32_t row) const;

  const Pending* next_pending() const { return cursor_ < pending_.size() ? &pending_[cursor_] : nullptr; }
  std::string name(std::string_view local) const { return prefix_ + std::string(local); }

  const UpdatePlan& plan_;
  SharedStringTable* table_;
  SheetRules rules_;
  CellKey skipped_cell_;  // the cell whose old content is being skipped
  std::vector<Pending> pending_;
  size_t cursor_ = 0;
  std::string out_;
  std::string prefix_;
  bool in_sheet_data_ = false;
  bool sheet_data_seen_ = false;
  size_t ancestors_ = 0;  // elements open around the current event
  std::optional<uint32_t> row_;          // the row being read, inside a row element
  std::optional<uint32_t> last_row_;     // the previous row element's number
  std::optional<uint32_t> last_column_;  // the previous cell's column in the current row
  size_t skip_depth_ = 0;
  uint64_t strings_added_ = 0;
  uint64_t strings_removed_ = 0;
  uint64_t formulas_removed_ = 0;
};

}  // namespace velmora::workbook
