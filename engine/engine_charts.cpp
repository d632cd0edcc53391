// engine_charts.cpp - charts: new categories and series for a chart named by its slide and shape.
#include <string>
#include <vector>

#include "batch/addressed_edits.h"
#include "charts/chart_data.h"
#include "engine.h"
#include "error.h"
#include "objects.h"
#include "package/package.h"
#include "package/slide_list.h"
#include "shapes/lookup.h"
#include "xml/concat.h"

namespace velmora::engine {
namespace {

// Reads, by position, the input path (0), the output path (1), the slide and shape references (2,
// 3) and the new chart data (4); the three JSON arguments are parsed before the package is opened,
// so malformed ones fail first.
Outcome set_chart_data(const Args& a) {
  const shapes::SlideReference slide = batch::slide_reference_of(a.data(2));
  const shapes::ShapeReference shape = batch::shape_reference_of(a.data(3));
  const charts::ChartData data = charts::chart_data_from_json(a.data(4));
  const std::string& output = a.text(1);
  package::prepare_output_parent(output);
  const zip::Archive package = package::open_package(a.text(0));

  charts::ChartDataSummary summary;
  summary.path = output;
  summary.slide_part = shapes::slide_part_of(package::slide_parts(package), slide);
  const std::string slide_xml = package::read_required_part(package, summary.slide_part);
  // The lookup runs through about_part with the slide's part name; its result is the chart's
  // location, and it also fills in summary.shape_id.
  const charts::ChartLocation location = about_part(summary.slide_part, [&] {
    const std::vector<shapes::ShapeElement> elements = shapes::slide_shape_elements(slide_xml);
    const shapes::ResolvedShape resolved = shapes::resolve_shape(elements, shape, summary.slide_part);
    // Only the first copy the resolution returns is used: its id goes into the summary, and its
    // byte range [begin, end) in slide_xml is the element that locate_chart searches.
    const shapes::ShapeElement& first = elements[resolved.copies.front()];
    summary.shape_id = first.id;
    // Only a graphicFrame can show a chart, so any other kind of shape is rejected, with the shape
    // described as the caller gave it.
    if (first.kind != "graphicFrame") {
      throw_invalid_input(xml::concat({"the shape with ", shape.describe(), " on slide ", summary.slide_part,
                                       " shows no chart"}));
    }
    // The string_view points into slide_xml, which stays alive until the function returns.
    return charts::locate_chart(package, summary.slide_part,
                                std::string_view(slide_xml).substr(first.begin, first.end - first.begin),
                                shape.describe());
  });
  summary.chart_part = location.chart_part;
  summary.workbook_part = location.workbook_part;
  // Not const: its chart XML and workbook bytes are moved into the rewrite plan below.
  charts::ChartPartUpdate update = charts::update_chart_part(package, location.chart_part, data);
  const charts::ChartUpdateFacts& facts = update.facts;
  summary.chart_type = facts.chart_type;
  summary.series_before = facts.series_before;
  summary.series_count = facts.series_count;
  summary.category_count = facts.category_count;
  summary.series_added = facts.series_added;
  summary.series_removed = facts.series_removed;
  summary.formulas_written = facts.formulas_written;
  summary.sheet_name = facts.sheet_name;
  summary.workbook_updated = facts.workbook_updated;
  summary.cells_written = facts.cells_written;
  summary.cells_cleared = facts.cells_cleared;
  summary.tables_resized = facts.tables_resized;

  package::RewritePlan plan;
  plan.replaced.emplace(location.chart_part, std::move(update.chart_xml));
  // The workbook is rewritten only when the update names a workbook part, and workbook_bytes is
  // then dereferenced without a check.
  if (update.workbook_part) plan.replaced.emplace(*update.workbook_part, std::move(*update.workbook_bytes));
  package::write_package_file(package, output, plan);
  return native::object_result(std::move(summary));
}

// The argument string gives the Python names in the order that a.text and a.data read them.
constexpr FunctionRow kRows[] = {
    {"set_chart_data", "input, output, slide_data, shape_data, chart_data", &set_chart_data},
};

// Registered during static initialisation, and added to the module when it is imported.
const EngineGroup group("charts", &add_rows<kRows, std::size(kRows)>);

}  // namespace
}  // namespace velmora::engine
