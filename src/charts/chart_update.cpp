// chart_update.cpp - a chart part's series rewritten for new data, and the workbook cells behind them.
#include <algorithm>
#include <array>
#include <map>

#include "charts/chart_data.h"
#include "charts/workbook_tables.h"
#include "error.h"
#include "workbook/cell_reference.h"
#include "workbook/update.h"
#include "xml/attributes.h"
#include "xml/concat.h"
#include "xml/escape.h"
#include "xml/reader.h"
#include "zip/reader.h"
#include "zip/sink.h"

namespace velmora::charts {
namespace {

using workbook::CellKey;

// Plots whose series are c:ser with c:tx, c:cat (or c:xVal) and c:val (or c:yVal).
constexpr std::array<std::string_view, 15> kSupportedPlots{
    "barChart",    "bar3DChart",  "lineChart",  "line3DChart", "pieChart",     "pie3DChart",   "doughnutChart",
    "ofPieChart",  "areaChart",   "area3DChart", "radarChart", "scatterChart", "stockChart",   "surfaceChart",
    "surface3DChart"};

// Plot names are matched exactly against the local name, with its prefix already removed, by a
// linear scan of the fixed list.
bool supported(std::string_view plot) {
  return std::find(kSupportedPlots.begin(), kSupportedPlots.end(), plot) != kSupportedPlots.end();
}

// Half-open byte offsets [begin, end) into the chart XML the element was read from.
struct Range {
  size_t begin = 0;
  size_t end = 0;
  std::string_view text(std::string_view xml) const { return xml.substr(begin, end - begin); }
};

// A direct child of a ser element: its local name and the range of the whole element, from its
// start tag through its end tag, or the single empty tag.
struct Child {
  std::string local;
  Range range;
};

// A ser element's full range, its start tag's end and its prefix. The prefix lets rewritten
// children use the same namespace prefix as the original, including an empty one.
struct SeriesElement {
  Range range;
  size_t start_tag_end = 0;  // just past the ser start tag
  std::string prefix;        // "c:" as the element is written
  std::vector<Child> children;
};

// A plot element's local name, such as barChart, and its ser elements in document order.
struct Plot {
  std::string local;
  std::vector<SeriesElement> series;
};

// The plots of the chart's plot area with their direct c:ser children and the children of each.
std::vector<Plot> read_plots(std::string_view xml) {
  // Ancestors of the open plotArea, plot and ser elements; kClosed when none is open. (Plain
  // numbers: g++ sees optionals here as maybe uninitialized.)
  constexpr size_t kClosed = static_cast<size_t>(-1);
  xml::Reader reader(xml);
  std::vector<Plot> plots;
  size_t plot_area = kClosed, plot = kClosed, ser = kClosed;
  std::optional<Child> child;
  for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
    if (event.is_tag()) {
      // At a start tag, depth() already counts the tag itself, so subtracting one gives the number
      // of enclosing elements; for an empty tag depth() is used as is.
      const size_t ancestors = reader.depth() - (event.is_start() ? 1 : 0);
      const std::string_view local = event.local_name();
      if (plot_area == kClosed && local == "plotArea" && event.is_start()) {
        plot_area = ancestors;
      } else if (plot_area != kClosed && plot == kClosed && ancestors == plot_area + 1 && local.ends_with("Chart")) {
        plots.push_back({std::string(local), {}});
        if (event.is_start()) plot = ancestors;
      } else if (plot != kClosed && ser == kClosed && ancestors == plot + 1 && local == "ser" && event.is_start()) {
        SeriesElement element;
        element.range.begin = event.offset;
        element.start_tag_end = event.offset + event.raw.size();
        const std::string_view name = event.name();
        // The prefix is the qualified name minus the local name: "c:ser" gives "c:", an unprefixed
        // ser gives "".
        element.prefix = std::string(name.substr(0, name.size() - local.size()));
        plots.back().series.push_back(std::move(element));
        ser = ancestors;
      } else if (ser != kClosed && ancestors == ser + 1) {
        Child c{std::string(local), {event.offset, event.offset + event.raw.size()}};
        if (event.is_empty()) {
          plots.back().series.back().children.push_back(std::move(c));
        } else {
          child = std::move(c);
        }
      }
    } else if (event.is_end()) {
      // At an end tag, depth() no longer counts the closed element, so it equals that element's
      // ancestor count.
      const size_t ancestors = reader.depth();
      const size_t end = event.offset + event.raw.size();
      if (child && ser != kClosed && ancestors == ser + 1) {
        child->range.end = end;
        plots.back().series.back().children.push_back(std::move(*child));
        child.reset();
      } else if (ser != kClosed && ancestors == ser) {
        plots.back().series.back().range.end = end;
        ser = kClosed;
      } else if (plot != kClosed && ancestors == plot) {
        plot = kClosed;
      } else if (plot_area != kClosed && ancestors == plot_area) {
        // Scanning stops at the end of the first plotArea; nothing after it is read.
        break;
      }
    }
  }
  return plots;
}

// What a data source element (c:tx, c:cat, c:val...) holds: the kind of its first child, the
// formula (unescaped) and the cache's format code (as written).
struct Source {
  // An empty kind means the element had no child tag.
  std::string kind;  // strRef, numRef, multiLvlStrRef, strLit, numLit, v
  std::optional<std::string> formula;
  std::optional<std::string> format_code;
};

// `fragment` is one whole source element such as c:tx, which sits at depth 0. Its first child, at
// ancestor count 1, gives the kind. The first f and the first formatCode at any depth are
// captured.
Source read_source(std::string_view fragment) {
  Source source;
  xml::Reader reader(fragment);
  std::string_view capturing;
  std::string text;
  for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
    if (event.is_tag()) {
      const size_t ancestors = reader.depth() - (event.is_start() ? 1 : 0);
      if (ancestors == 1 && source.kind.empty()) source.kind = std::string(event.local_name());
      const std::string_view local = event.local_name();
      if (event.is_start() && ((local == "f" && !source.formula) || (local == "formatCode" && !source.format_code))) {
        capturing = local;
        text.clear();
      }
    } else if (!capturing.empty() && (event.kind == xml::EventKind::Text || event.kind == xml::EventKind::Reference ||
                                      event.kind == xml::EventKind::CData)) {
      // Raw text, entity references and CDATA are joined as written; only the formula is unescaped
      // afterwards.
      text += event.raw;
    } else if (!capturing.empty() && event.is_end()) {
      if (capturing == "f") {
        // When the text cannot be unescaped, the raw text is kept as the formula.
        source.formula = xml::unescape(text).value_or(text);
      } else {
        source.format_code = text;  // kept as written, escaped
      }
      capturing = {};
    }
  }
  return source;
}

// A formula naming one range of one sheet: "Sheet1!$A$2:$A$5", "'My sheet'!$B$1", "[1]Sheet1!A2".
struct SheetRange {
  std::string prefix;  // as written before "!"
  std::string sheet;   // the sheet's name, unquoted
  CellKey first;
  CellKey last;
};

// Outer spaces and parentheses are stripped, so "(Sheet1!$A$2:$A$5)" parses like
// "Sheet1!$A$2:$A$5". A leading "[...]" book reference is skipped but stays part of the prefix.
std::optional<SheetRange> parse_formula(std::string_view formula) {
  while (!formula.empty() && (formula.front() == ' ' || formula.front() == '(')) formula.remove_prefix(1);
  while (!formula.empty() && (formula.back() == ' ' || formula.back() == ')')) formula.remove_suffix(1);
  SheetRange range;
  size_t bang = std::string_view::npos;
  size_t i = 0;
  if (!formula.empty() && formula.front() == '[') {
    i = formula.find(']');
    if (i == std::string_view::npos) return std::nullopt;
    ++i;
  }
  const size_t sheet_start = i;
  // In a quoted sheet name a doubled quote stands for one, so "'Q1''s data'!$B$1" gives the sheet
  // Q1's data and the prefix "'Q1''s data'". An unclosed quote runs to the end and fails the bang
  // test below.
  if (i < formula.size() && formula[i] == '\'') {
    std::string name;
    for (++i; i < formula.size(); ++i) {
      if (formula[i] == '\'') {
        if (i + 1 < formula.size() && formula[i + 1] == '\'') {
          name += '\'';
          ++i;
          continue;
        }
        break;
      }
      name += formula[i];
    }
    if (i + 1 >= formula.size() || formula[i + 1] != '!') return std::nullopt;
    bang = i + 1;
    range.sheet = name;
  } else {
    bang = formula.find('!', i);
    if (bang == std::string_view::npos) return std::nullopt;
    range.sheet = std::string(formula.substr(sheet_start, bang - sheet_start));
  }
  // An empty sheet name, as in "!A1" or "''!A1", is not a sheet range.
  if (range.sheet.empty()) return std::nullopt;
  range.prefix = std::string(formula.substr(0, bang));
  const std::string_view cells = formula.substr(bang + 1);
  // A comma, a second sheet reference or a space after the bang means a union or something other
  // than one range, so the formula is rejected.
  if (cells.find_first_of(",! ") != std::string_view::npos) return std::nullopt;
  const size_t colon = cells.find(':');
  const auto first = workbook::parse_cell_reference(cells.substr(0, colon));
  const auto last = colon == std::string_view::npos ? first : workbook::parse_cell_reference(cells.substr(colon + 1));
  if (!first || !last) return std::nullopt;
  // The corners are normalised, so a reversed "B5:A2" yields first A2 and last B5.
  range.first = {std::min(first->row, last->row), std::min(first->column, last->column)};
  range.last = {std::max(first->row, last->row), std::max(first->column, last->column)};
  return range;
}

// Dollar signs before both the column letters and the row make the reference absolute in both
// parts.
std::string absolute(CellKey key) {
  return xml::concat({"$", workbook::column_letters(key.column), "$", std::to_string(key.row)});
}

// Where the data goes: series in columns (points down the rows) or in rows.
struct Layout {
  std::string prefix;
  std::string sheet;
  bool by_column = true;
  CellKey first_value;                  // series 0, point 0
  std::optional<uint32_t> category_line;  // the column (by column) or row of the categories
  std::optional<uint32_t> name_line;      // the row (by column) or column of the names

  // By column, series s takes the column s to the right of the first value and point p the row p
  // below it. With first_value B2, series 1, point 2 is C4; by row the roles swap.
  CellKey value(size_t series, size_t point) const {
    const auto s = static_cast<uint32_t>(series), p = static_cast<uint32_t>(point);
    return by_column ? CellKey{first_value.row + p, first_value.column + s}
                     : CellKey{first_value.row + s, first_value.column + p};
  }
  // Categories share the rows (by column) or columns (by row) of the values, on their own line;
  // absent when the chart did not read categories from this sheet.
  std::optional<CellKey> category(size_t point) const {
    if (!category_line) return std::nullopt;
    const auto p = static_cast<uint32_t>(point);
    return by_column ? CellKey{first_value.row + p, *category_line} : CellKey{*category_line, first_value.column + p};
  }
  std::optional<CellKey> name(size_t series) const {
    if (!name_line) return std::nullopt;
    const auto s = static_cast<uint32_t>(series);
    return by_column ? CellKey{*name_line, first_value.column + s} : CellKey{first_value.row + s, *name_line};
  }
  // A one-cell range is written without ":", as in "Sheet1!$B$1".
  std::string formula(CellKey first, CellKey last) const {
    std::string out = prefix + "!" + absolute(first);
    if (last != first) out += ":" + absolute(last);
    return out;
  }
};

struct OldSeries {
  Source name, categories, values;
};

// The layout the first series' formulas show; absent when it holds literal data or its
// value formula is not one range.
std::optional<Layout> layout_of(const std::vector<OldSeries>& series) {
  // Only the first series' value formula fixes the sheet, the prefix and the anchor cell; a chart
  // whose first series holds literal values has no layout.
  if (series.empty() || !series.front().values.formula) return std::nullopt;
  const std::optional<SheetRange> values = parse_formula(*series.front().values.formula);
  if (!values) return std::nullopt;
  Layout layout;
  layout.prefix = values->prefix;
  layout.sheet = values->sheet;
  layout.first_value = values->first;
  const bool tall = values->last.row > values->first.row, wide = values->last.column > values->first.column;
  const std::optional<SheetRange> categories =
      series.front().categories.formula ? parse_formula(*series.front().categories.formula) : std::nullopt;
  // The orientation is read from the shape of the first value range. A single row spanning columns
  // means series in rows; a single column, or a block, keeps series in columns.
  if (wide && !tall) {
    layout.by_column = false;
  } else if (!tall && !wide && categories) {
    layout.by_column = categories->first.column == categories->last.column;
  } else if (!tall && !wide && series.size() > 1 && series[1].values.formula) {
    if (const auto second = parse_formula(*series[1].values.formula)) layout.by_column = second->first.row == values->first.row;
  }
  // Names and categories go to the workbook only where the chart read them from it: a guessed
  // cell could hold something else of the user's.
  if (categories && categories->sheet == values->sheet) {
    layout.category_line = layout.by_column ? categories->first.column : categories->first.row;
  }
  const std::optional<SheetRange> name =
      series.front().name.formula ? parse_formula(*series.front().name.formula) : std::nullopt;
  if (name && name->sheet == values->sheet) {
    layout.name_line = layout.by_column ? name->first.row : name->first.column;
  }
  return layout;
}

// The caches and references written for the new data.
class SeriesWriter {
 public:
  // The writer keeps references to `data` and `layout`, so both must outlive it. Numeric
  // categories need every category to be a number.
  SeriesWriter(const ChartData& data, const std::optional<Layout>& layout) : data_(data), layout_(layout) {
    numeric_categories_ = std::all_of(data.categories.begin(), data.categories.end(),
                                      [](const Category& c) { return c.number; });
  }

  // With no name cell, the name is a literal c:v inside c:tx. Otherwise it is a strRef naming that
  // one cell, with a one-point cache holding the name.
  std::string name(std::string_view p, size_t s) const {
    const std::string& text = data_.series[s].name;
    const std::optional<CellKey> cell = layout_ ? layout_->name(s) : std::nullopt;
    if (!cell) return xml::concat({"<", p, "tx><", p, "v>", xml::xml_escape(text), "</", p, "v></", p, "tx>"});
    std::string out = xml::concat({"<", p, "tx><", p, "strRef><", p, "f>", xml::xml_escape(layout_->formula(*cell, *cell)),
                                   "</", p, "f><", p, "strCache><", p, "ptCount val=\"1\"/><", p, "pt idx=\"0\"><", p,
                                   "v>", xml::xml_escape(text), "</", p, "v></", p, "pt></", p, "strCache></", p,
                                   "strRef></", p, "tx>"});
    return out;
  }

  // c:cat or c:xVal; a numeric axis stays numeric when every category is a number.
  std::string categories(std::string_view p, std::string_view element, const Source& old) const {
    const size_t n = data_.categories.size();
    // The old source must also be numeric, so text categories, or an axis that was already text,
    // are written as strings.
    const bool numeric = numeric_categories_ && (old.kind == "numRef" || old.kind == "numLit");
    const std::optional<CellKey> first = layout_ ? layout_->category(0) : std::nullopt;
    std::string out = xml::concat({"<", p, element, ">"});
    const std::string_view ref = numeric ? "numRef" : "strRef";
    // With a category cell the points go in a cache under a reference; without one they are a
    // literal (strLit or numLit) directly inside the element.
    const std::string_view cache = first ? (numeric ? "numCache" : "strCache") : (numeric ? "numLit" : "strLit");
    if (first) {
      // The formula spans category(0) to category(n-1); with first_value B2, categories in column
      // A and 4 points, it reads A2:A5.
      out += xml::concat({"<", p, ref, "><", p, "f>", xml::xml_escape(layout_->formula(*first, *layout_->category(n - 1))),
                          "</", p, "f>"});
    }
    out += xml::concat({"<", p, cache, ">"});
    if (numeric) {
      // The old format code is inserted as written, already escaped, and defaults to General.
      out += xml::concat({"<", p, "formatCode>", old.format_code.value_or("General"), "</", p, "formatCode>"});
    }
    out += xml::concat({"<", p, "ptCount val=\"", std::to_string(n), "\"/>"});
    for (size_t j = 0; j < n; ++j) {
      out += xml::concat({"<", p, "pt idx=\"", std::to_string(j), "\"><", p, "v>",
                          xml::xml_escape(data_.categories[j].text), "</", p, "v></", p, "pt>"});
    }
    out += xml::concat({"</", p, cache, ">"});
    if (first) out += xml::concat({"</", p, ref, ">"});
    out += xml::concat({"</", p, element, ">"});
    return out;
  }

  // c:val or c:yVal.
  std::string values(std::string_view p, std::string_view element, const Source& old, size_t s) const {
    const size_t n = data_.categories.size();
    // Values are always numeric: a numRef with a numCache when a layout exists, otherwise a
    // numLit.
    const std::string_view cache = layout_ ? "numCache" : "numLit";
    std::string out = xml::concat({"<", p, element, ">"});
    if (layout_) {
      out += xml::concat({"<", p, "numRef><", p, "f>", xml::xml_escape(layout_->formula(layout_->value(s, 0), layout_->value(s, n - 1))),
                          "</", p, "f>"});
    }
    out += xml::concat({"<", p, cache, "><", p, "formatCode>", old.format_code.value_or("General"), "</", p,
                        "formatCode><", p, "ptCount val=\"", std::to_string(n), "\"/>"});
    const Series& series = data_.series[s];
    for (size_t j = 0; j < n; ++j) {
      // A gap writes no pt, while ptCount still gives the full count n, so the chart shows a
      // missing point there.
      if (!series.values[j]) continue;
      // Values are inserted unescaped; they are decimal number texts.
      out += xml::concat({"<", p, "pt idx=\"", std::to_string(j), "\"><", p, "v>", *series.values[j], "</", p, "v></", p,
                          "pt>"});
    }
    out += xml::concat({"</", p, cache, ">"});
    if (layout_) out += xml::concat({"</", p, "numRef>"});
    out += xml::concat({"</", p, element, ">"});
    return out;
  }

 private:
  const ChartData& data_;
  const std::optional<Layout>& layout_;
  bool numeric_categories_ = false;
};

// `fragment` without the c:dPt and c:dLbl elements (at any depth) whose c:idx is `points` or more.
std::string without_points_beyond(std::string_view fragment, size_t points) {
  // A dPt or dLbl element is buffered from its start tag to its matching end, together with
  // everything nested inside it. Once complete, it is emitted or dropped according to its first
  // idx.
  xml::Reader reader(fragment);
  std::string out;
  out.reserve(fragment.size());
  struct Held {
    std::string text;
    size_t ancestors = 0;
    std::optional<uint64_t> idx;
  };
  std::optional<Held> held;
  for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
    if (held) {
      held->text += event.raw;
      if (event.is_tag() && !held->idx && event.local_name() == "idx") {
        const auto v = xml::raw_attribute(event, "val");
        held->idx = v ? xml::attribute_u64(*v) : std::nullopt;
        // A missing or unreadable idx val counts as 0, so the element is kept. An element with no
        // idx at all is kept as well.
        if (!held->idx) held->idx = 0;
      }
      // The end whose depth equals the held element's ancestor count is that element's own end;
      // nested ends are deeper. With points 3, a dLbl with idx 4 is dropped and one with idx 2
      // kept.
      if (event.is_end() && reader.depth() == held->ancestors) {
        if (!held->idx || *held->idx < points) out += held->text;
        held.reset();
      }
      continue;
    }
    if (event.is_start() && (event.local_name() == "dPt" || event.local_name() == "dLbl")) {
      held = Held{std::string(event.raw), reader.depth() - 1, std::nullopt};
      continue;
    }
    out += event.raw;
  }
  return out;
}

// The unique ids of a copied series (c16:uniqueId) made new, from the series' idx.
std::string with_new_unique_ids(std::string_view fragment, uint64_t idx) {
  xml::Reader reader(fragment);
  std::string out;
  out.reserve(fragment.size());
  for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
    if (event.is_tag() && event.local_name() == "uniqueId") {
      char id[40];
      std::snprintf(id, sizeof id, "{5645C0C1-0000-4000-8000-%012llX}", static_cast<unsigned long long>(idx));
      const std::array<xml::AttributeUpdate, 1> set{{{"val", id}}};
      out += xml::with_raw_attributes(event, {}, set);
      continue;
    }
    out += event.raw;
  }
  return out;
}

// Reads the val of the first direct child with the given local name; a missing or non-numeric val
// gives absent.
std::optional<uint64_t> child_val(std::string_view xml, const SeriesElement& ser, std::string_view local) {
  for (const Child& c : ser.children) {
    if (c.local != local) continue;
    const auto v = xml::tag_attribute(c.range.text(xml), "val");
    return v ? xml::attribute_u64(*v) : std::nullopt;
  }
  return std::nullopt;
}

bool is_category(std::string_view local) { return local == "cat" || local == "xVal"; }
bool is_value(std::string_view local) { return local == "val" || local == "yVal"; }

// The series `source` rewritten as series `s` of the new data; `new_idx` for a copy.
std::string rewrite_series(std::string_view xml, const SeriesElement& source, const OldSeries& old, size_t s,
                           const SeriesWriter& writer, std::optional<uint64_t> new_idx,
                           std::optional<uint64_t> new_order, size_t points, bool scatter) {
  // The series is rebuilt from its own start tag. The text between children and after the last one
  // is copied, so whitespace and the end tag stay as written.
  const std::string& p = source.prefix;
  std::string out(xml.substr(source.range.begin, source.start_tag_end - source.range.begin));
  size_t cursor = source.start_tag_end;
  const bool has_tx = std::any_of(source.children.begin(), source.children.end(), [](const Child& c) { return c.local == "tx"; });
  const bool has_cat = std::any_of(source.children.begin(), source.children.end(), [](const Child& c) { return is_category(c.local); });
  bool values_written = false;
  for (const Child& c : source.children) {
    out += xml.substr(cursor, c.range.begin - cursor);  // blanks between children
    cursor = c.range.end;
    const std::string_view text = c.range.text(xml);
    // idx and order are rewritten only for copies; a series kept in place retains its own.
    if (c.local == "idx" && new_idx) {
      out += xml::concat({"<", p, "idx val=\"", std::to_string(*new_idx), "\"/>"});
    } else if (c.local == "order" && new_order) {
      out += xml::concat({"<", p, "order val=\"", std::to_string(*new_order), "\"/>"});
    } else if (c.local == "tx") {
      out += writer.name(p, s);
    } else if (is_category(c.local)) {
      out += writer.categories(p, c.local, old.categories);
    } else if (is_value(c.local)) {
      // A series without categories gets them inserted just before its values, as xVal in a
      // scatter plot and cat otherwise.
      if (!has_cat) out += writer.categories(p, scatter ? "xVal" : "cat", old.categories);
      out += writer.values(p, c.local, old.values, s);
      values_written = true;
    } else if (c.local == "dPt" || c.local == "dLbls") {
      // Point formatting and labels are filtered so none remain for points beyond the new category
      // count.
      out += without_points_beyond(text, points);
    } else if (c.local == "extLst" && new_idx) {
      out += with_new_unique_ids(text, *new_idx);
    } else {
      out += text;
    }
    // A series without tx gets its name right after order, keeping the idx, order, tx sequence of
    // a series' children.
    if (!has_tx && c.local == "order") out += writer.name(p, s);
  }
  if (!values_written) throw_invalid_input("a chart series has no values (c:val)");
  out += xml.substr(cursor, source.range.end - cursor);
  return out;
}

// The cells of a range, bounded: a range of more than a million cells is not cleared.
void add_cells(const SheetRange& range, std::vector<CellKey>& cells) {
  // The count is computed in 64 bits before it is bounded; A1:B3 gives 3 × 2 = 6 cells, listed row
  // by row.
  const uint64_t count = uint64_t{range.last.row - range.first.row + 1} * (range.last.column - range.first.column + 1);
  if (count > 1'000'000) return;
  for (uint32_t r = range.first.row; r <= range.last.row; ++r) {
    for (uint32_t c = range.first.column; c <= range.last.column; ++c) cells.push_back({r, c});
  }
}

}  // namespace

ChartUpdate update_chart(std::string_view xml, std::optional<std::string_view> workbook_bytes, const ChartData& data) {
  {
    // The first tag must be a chartSpace. A cx: prefix or a cx namespace declaration on it marks a
    // chartEx part, which is refused.
    xml::Reader reader(xml);
    for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
      if (!event.is_tag()) continue;
      if (event.local_name() != "chartSpace") throw_invalid_input("the part is not a chart (" + std::string(event.name()) + ")");
      if (event.name().starts_with("cx:") || xml::raw_attribute(event, "xmlns:cx")) {
        throw_invalid_input("chart type chartEx is not supported");
      }
      break;
    }
    // A pivot chart's data is its pivot table's, which the workbook recomputes.
    for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
      if (event.is_tag() && event.local_name() == "pivotSource" && reader.depth() - (event.is_start() ? 1 : 0) == 1) {
        throw_invalid_input("chart type pivot chart is not supported");
      }
    }
  }
  const std::vector<Plot> plots = read_plots(xml);
  ChartUpdate result;
  std::vector<const SeriesElement*> series;
  // Records whether the very last series belongs to a scatter plot; copies are made from that
  // series.
  bool scatter_last = false;
  for (const Plot& plot : plots) {
    // Any plot outside the list refuses the whole chart, a bubbleChart included. The reported
    // chart type is the first plot's.
    if (!supported(plot.local)) throw_invalid_input("chart type " + plot.local + " is not supported");
    if (result.facts.chart_type.empty()) result.facts.chart_type = plot.local;
    for (const SeriesElement& s : plot.series) {
      series.push_back(&s);
      scatter_last = plot.local == "scatterChart";
    }
  }
  if (plots.empty()) throw_invalid_input("the chart has no plot");
  if (series.empty()) throw_invalid_input("the chart has no series to take the data");

  std::vector<OldSeries> old;
  old.reserve(series.size());
  for (const SeriesElement* s : series) {
    OldSeries o;
    for (const Child& c : s->children) {
      if (c.local == "tx") o.name = read_source(c.range.text(xml));
      if (is_category(c.local)) o.categories = read_source(c.range.text(xml));
      if (is_value(c.local)) o.values = read_source(c.range.text(xml));
    }
    old.push_back(std::move(o));
  }
  const std::optional<Layout> layout = layout_of(old);
  // A chart with literal values has no formula, so it passes here and its workbook is returned
  // unchanged below. Only an unplaceable formula is an error.
  if (workbook_bytes && !layout && old.front().values.formula) {
    throw_invalid_input("the chart's value formula " + *old.front().values.formula +
                        " is not one range of one sheet, so the workbook's data cannot be placed");
  }
  if (layout) {
    // Values laid out from the first series' cells must not run over the categories or names.
    const uint32_t along = layout->by_column ? layout->first_value.column : layout->first_value.row;
    const uint32_t down = layout->by_column ? layout->first_value.row : layout->first_value.column;
    // Names the along/down axes of the grid. By column with values from column B, categories in
    // column D and 3 series: D lies 2 columns past B, and 2 < 3 means the new values would cover
    // the categories.
    if (layout->category_line && *layout->category_line >= along && *layout->category_line - along < data.series.size()) {
      throw_invalid_input("the chart's categories lie where its series' values would go: " +
                          *old.front().categories.formula);
    }
    if (layout->name_line && *layout->name_line >= down && *layout->name_line - down < data.categories.size()) {
      throw_invalid_input("the chart's series names lie where its values would go: " + *old.front().name.formula);
    }
  }
  const SeriesWriter writer(data, layout);
  const size_t points = data.categories.size();
  const size_t wanted = data.series.size();
  result.facts.series_before = series.size();
  result.facts.series_count = wanted;
  result.facts.category_count = points;
  result.facts.formulas_written = layout.has_value();
  if (layout) result.facts.sheet_name = layout->sheet;

  // Only series that stay are scanned, so copies get numbers above the kept ones. With kept idx 0,
  // 1, 2 and 5 wanted, the copies get idx 3 and 4.
  uint64_t max_idx = 0, max_order = 0;
  for (size_t i = 0; i < std::min(wanted, series.size()); ++i) {
    max_idx = std::max(max_idx, child_val(xml, *series[i], "idx").value_or(0));
    max_order = std::max(max_order, child_val(xml, *series[i], "order").value_or(0));
  }
  // Pieces of the new part: (range replaced, text), applied from the end.
  std::vector<std::pair<Range, std::string>> edits;
  for (size_t i = 0; i < series.size(); ++i) {
    const SeriesElement& s = *series[i];
    // A series is treated as scatter when it has yVal, whatever its plot.
    const bool scatter = std::any_of(s.children.begin(), s.children.end(), [](const Child& c) { return c.local == "yVal"; });
    if (i < wanted) {
      edits.push_back({s.range, rewrite_series(xml, s, old[i], i, writer, std::nullopt, std::nullopt, points, scatter)});
    } else {
      // Removed with the blanks before it.
      Range removed = s.range;
      while (removed.begin > 0 && (xml[removed.begin - 1] == ' ' || xml[removed.begin - 1] == '\n' ||
                                   xml[removed.begin - 1] == '\r' || xml[removed.begin - 1] == '\t')) {
        --removed.begin;
      }
      edits.push_back({removed, ""});
      ++result.facts.series_removed;
    }
  }
  // All copies are rewritten from the last series with its old sources and inserted as one edit at
  // its end. That empty range begins after the last series' own in-place edit, so it is applied
  // first and does not shift it.
  if (wanted > series.size()) {
    const SeriesElement& last = *series.back();
    std::string added;
    for (size_t i = series.size(); i < wanted; ++i) {
      const uint64_t k = i - series.size() + 1;
      added += rewrite_series(xml, last, old.back(), i, writer, max_idx + k, max_order + k, points, scatter_last);
      ++result.facts.series_added;
    }
    edits.push_back({Range{last.range.end, last.range.end}, std::move(added)});
  }
  std::sort(edits.begin(), edits.end(), [](const auto& a, const auto& b) { return a.first.begin > b.first.begin; });
  result.chart_xml = std::string(xml);
  for (const auto& [range, text] : edits) result.chart_xml.replace(range.begin, range.end - range.begin, text);

  if (workbook_bytes && layout) {
    // Old data cells first (cleared), then the new ones: the last update of a cell wins.
    std::vector<workbook::WorkbookCellUpdate> updates;
    std::vector<CellKey> old_cells;
    // Old cells come from every old series, removed ones included, but only from ranges on the
    // layout's sheet; they are sorted and made unique for the membership test.
    for (const OldSeries& o : old) {
      for (const Source* source : {&o.name, &o.categories, &o.values}) {
        if (!source->formula) continue;
        if (const auto range = parse_formula(*source->formula); range && range->sheet == layout->sheet) {
          add_cells(*range, old_cells);
        }
      }
    }
    std::sort(old_cells.begin(), old_cells.end());
    old_cells.erase(std::unique(old_cells.begin(), old_cells.end()), old_cells.end());
    std::vector<CellKey> new_cells;
    // Category and name cells are written only where the chart read categories or names from this
    // sheet.
    for (size_t j = 0; j < points; ++j) {
      if (const auto cell = layout->category(j)) {
        const Category& c = data.categories[j];
        updates.push_back({workbook::cell_reference(*cell),
                           c.number ? workbook::WorkbookCellValue{workbook::Number{c.text}}
                                    : workbook::WorkbookCellValue{workbook::Text{c.text}}});
        new_cells.push_back(*cell);
      }
    }
    for (size_t s = 0; s < wanted; ++s) {
      if (const auto cell = layout->name(s)) {
        updates.push_back({workbook::cell_reference(*cell), workbook::Text{data.series[s].name}});
        new_cells.push_back(*cell);
      }
      for (size_t j = 0; j < points; ++j) {
        const CellKey cell = layout->value(s, j);
        const auto& value = data.series[s].values[j];
        // A gap clears its cell, so an old value cannot remain where the chart shows none.
        updates.push_back({workbook::cell_reference(cell), value ? workbook::WorkbookCellValue{workbook::Number{*value}}
                                                                 : workbook::WorkbookCellValue{workbook::Clear{}}});
        new_cells.push_back(cell);
      }
    }
    std::sort(new_cells.begin(), new_cells.end());
    std::vector<workbook::WorkbookCellUpdate> clears;
    // An old cell that no new update touches is cleared. The clears are placed ahead of the
    // updates, and cells_written counts every update, gap clears included.
    for (const CellKey& cell : old_cells) {
      if (!std::binary_search(new_cells.begin(), new_cells.end(), cell)) {
        clears.push_back({workbook::cell_reference(cell), workbook::Clear{}});
      }
    }
    result.facts.cells_cleared = clears.size();
    result.facts.cells_written = updates.size();
    clears.insert(clears.end(), std::make_move_iterator(updates.begin()), std::make_move_iterator(updates.end()));

    workbook::WorkbookUpdateOptions options;
    options.rules.positions_from_order = true;
    options.rules.formulas_overwritten = true;
    options.application_limits = true;
    // The workbook package is read from the given bytes and rewritten into a memory sink. The sink
    // is reserved at the original size plus 1024 bytes.
    const zip::Archive package = zip::Archive::open_memory(*workbook_bytes);
    zip::MemorySink sink;
    sink.reserve(workbook_bytes->size() + 1024);
    workbook::update_workbook(package, sink, layout->sheet, clears, options);
    result.workbook = sink.take();
    result.facts.workbook_updated = true;
    // A table over the data in the usual layout (names across row 1 right of the categories'
    // column) covers the new data, its columns named as their header cells.
    const CellKey& v = layout->first_value;
    // This applies only when the names row lies directly above the first value and the categories
    // column directly to its left.
    if (layout->by_column && layout->name_line && layout->category_line && *layout->name_line + 1 == v.row &&
        *layout->category_line + 1 == v.column) {
      // The leading absent entry stands for the categories column; one name follows per series.
      std::vector<std::optional<std::string>> names{std::nullopt};
      for (const Series& s : data.series) names.push_back(s.name);
      // The table runs from the corner cell at the names row and categories column to the last
      // value. With values from B2, 3 points and 2 series, that is A1 to C4.
      const CellKey last{v.row + static_cast<uint32_t>(points) - 1, v.column + static_cast<uint32_t>(wanted) - 1};
      result.facts.tables_resized =
          resize_data_tables(*result.workbook, layout->sheet, {*layout->name_line, *layout->category_line}, last, names);
    }
  } else if (workbook_bytes) {
    // Without a layout the workbook is handed back unchanged and workbook_updated stays false.
    result.workbook = std::string(*workbook_bytes);
  }
  return result;
}

}  // namespace velmora::charts
