// chart_data.h - new data for a chart: its categories and series written into the chart part's
// caches and formulas and into the cells of its embedded workbook.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/record.h"
#include "package/relationships.h"
#include "zip/reader.h"

namespace velmora::charts {

/// One category label: a text, or a number (its decimal text) that a numeric category axis
/// and the workbook keep as a number.
struct Category {
  std::string text;
  bool number = false;
};

/// One series: its name and one value per category, each a finite decimal number's text or
/// absent for a gap.
struct Series {
  std::string name;
  std::vector<std::optional<std::string>> values;
};

struct ChartData {
  std::vector<Category> categories;
  std::vector<Series> series;  ///< in the order the chart shows them
};

/// Reads {"categories": [...], "series": {"name": [numbers or null, ...], ...}}: series in the
/// object's order (for nlohmann::json, whose objects sort their keys, the names' order; an
/// ordered_json keeps the order of the text), or a list of [name, values] pairs in list order. Throws InvalidInput for a
/// shape other than that, no categories, no series, a series whose length differs from the
/// others' or from the number of categories, a number that is not finite, and text no XML
/// part can carry.
ChartData chart_data_from_json(const nlohmann::json& data);
ChartData chart_data_from_json(const nlohmann::ordered_json& data);

/// What update_chart did.
struct ChartUpdateFacts {
  std::string chart_type;           ///< the local name of the first plot ("barChart", "pieChart"...)
  uint64_t series_before = 0;       ///< series the chart had
  uint64_t series_count = 0;        ///< series it has now
  uint64_t category_count = 0;
  uint64_t series_added = 0;        ///< copied from the last series, its formatting kept
  uint64_t series_removed = 0;      ///< the last series removed
  bool formulas_written = false;    ///< the series point at cells (c:f); false when they hold literal data
  std::optional<std::string> sheet_name;  ///< the sheet the formulas name
  bool workbook_updated = false;    ///< the embedded workbook's cells were rewritten
  uint64_t cells_written = 0;
  uint64_t cells_cleared = 0;       ///< old data cells beyond the new data
  uint64_t tables_resized = 0;      ///< workbook tables whose range follows the data
};

struct ChartUpdate {
  std::string chart_xml;
  std::optional<std::string> workbook;  ///< the new workbook bytes, when one was given
  ChartUpdateFacts facts;
};

/// The chart part `chart_xml` (c:chartSpace: bar, line, pie, doughnut, area, radar, scatter,
/// stock and surface plots, 3-D forms included) showing `data`, and its embedded `workbook`
/// (the package bytes) holding it:
/// - each series' name (c:tx), categories (c:cat, c:xVal) and values (c:val, c:yVal) are
///   written as references (c:strRef / c:numRef, a numeric category axis kept numeric when
///   every category is a number; multi-level categories become one level) whose formulas
///   follow the layout of the first series (its sheet, its first value cell, series in
///   columns or in rows) and whose caches hold the data (format codes kept);
/// - extra series are copies of the chart's last series (new idx and order, formatting
///   kept), series beyond the data are removed from the end; data points and labels of
///   points beyond the new categories go;
/// - the workbook's cells the formulas name are written, the cells of the old ranges outside
///   the new ones cleared, and a table of the sheet over the old data made to cover the new.
/// Without a workbook the caches alone are written (the facts say so). A chart whose series
/// hold literal data gets literal data. Throws InvalidInput for a chartEx part, a chart
/// without series or with a bubble plot ("chart type {} is not supported"), a formula that
/// is not one range of one sheet when a workbook is given, Xml for malformed XML, and the
/// workbook update's errors.
ChartUpdate update_chart(std::string_view chart_xml, std::optional<std::string_view> workbook,
                         const ChartData& data);

/// The chart part a graphic frame shows: the target of the relationship its c:chart names.
struct ChartLocation {
  std::string chart_part;
  /// The embedded workbook (the chart's /package relationship), when the package holds it.
  std::optional<std::string> workbook_part;
};

/// The relationship id the c:chart of a graphic frame's element text names; absent when the
/// frame shows no chart.
std::optional<std::string> chart_relationship_id(std::string_view frame_xml);

/// The part an internal chart (or chartEx) relationship `id` among `slide_relationships` (those of
/// `slide_part`) leads to; absent when there is no such relationship.
std::optional<std::string> chart_part_of(const std::vector<package::RelationshipSummary>& slide_relationships,
                                         std::string_view slide_part, std::string_view id);

/// The first part an internal /package relationship among `chart_relationships` (those of
/// `chart_part`) leads to for which `exists` holds: the chart's embedded workbook.
std::optional<std::string> embedded_workbook_of(const std::vector<package::RelationshipSummary>& chart_relationships,
                                                std::string_view chart_part,
                                                const std::function<bool(const std::string&)>& exists);

/// The chart of the graphic frame `frame_xml` (its element text) on `slide_part`. Throws
/// InvalidInput "the shape ... shows no chart" and "chart relationship {} ... is missing".
ChartLocation locate_chart(const zip::Archive& package, std::string_view slide_part, std::string_view frame_xml,
                           std::string_view shape);

/// The embedded workbook of `chart_part`, when its /package relationship leads to a part the
/// package holds.
std::optional<std::string> embedded_workbook_part(const zip::Archive& package, std::string_view chart_part);

/// A chart part of a package and its embedded workbook with new data: the parts to write.
struct ChartPartUpdate {
  std::string chart_xml;
  std::optional<std::string> workbook_part;   ///< set when the workbook was rewritten
  std::optional<std::string> workbook_bytes;  ///< its new bytes
  ChartUpdateFacts facts;
};

/// update_chart on the part `chart_part` of `package` and the workbook its /package
/// relationship embeds, if the package holds it. Errors as update_chart, about the chart part
/// (a workbook's own parts named where they are at fault); InvalidInput "chart part {} is
/// missing".
ChartPartUpdate update_chart_part(const zip::Archive& package, std::string_view chart_part, const ChartData& data);

/// What set_chart_data did (engine record).
struct ChartDataSummary {
  std::string path;
  std::string slide_part;
  std::optional<uint64_t> shape_id;
  std::string chart_part;
  std::optional<std::string> workbook_part;
  std::string chart_type;
  uint64_t series_before = 0;
  uint64_t series_count = 0;
  uint64_t category_count = 0;
  uint64_t series_added = 0;
  uint64_t series_removed = 0;
  bool formulas_written = false;
  std::optional<std::string> sheet_name;
  bool workbook_updated = false;
  uint64_t cells_written = 0;
  uint64_t cells_cleared = 0;
  uint64_t tables_resized = 0;
};

constexpr auto record_fields(const ChartDataSummary*) {
  using S = ChartDataSummary;
  return std::tuple{json::field("path", &S::path),
                    json::field("slide_part", &S::slide_part),
                    json::field("shape_id", &S::shape_id),
                    json::field("chart_part", &S::chart_part),
                    json::field("workbook_part", &S::workbook_part),
                    json::field("chart_type", &S::chart_type),
                    json::field("series_before", &S::series_before),
                    json::field("series_count", &S::series_count),
                    json::field("category_count", &S::category_count),
                    json::field("series_added", &S::series_added),
                    json::field("series_removed", &S::series_removed),
                    json::field("formulas_written", &S::formulas_written),
                    json::field("sheet_name", &S::sheet_name),
                    json::field("workbook_updated", &S::workbook_updated),
                    json::field("cells_written", &S::cells_written),
                    json::field("cells_cleared", &S::cells_cleared),
                    json::field("tables_resized", &S::tables_resized)};
}

}  // namespace velmora::charts
