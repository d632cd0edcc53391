// chart_data.cpp - reading and checking the categories and series a caller gives a chart.
#include "charts/chart_data.h"

#include <charconv>
#include <cmath>

#include "error.h"
#include "text/xml_chars.h"
#include "workbook/update_plan.h"

namespace velmora::charts {
namespace {

using nlohmann::json;

// A finite number's decimal text: integers exactly, floats as the shortest text that reads back.
template <class Json>
std::optional<std::string> number_text(const Json& value, const std::string& where) {
  // Null gives an empty optional, which stands for a missing value. A bool is rejected before the
  // number checks so that it gets its own message.
  if (value.is_null()) return std::nullopt;
  if (value.is_boolean()) throw_invalid_input(where + " must be a number or null, not a bool");
  // Unsigned is tested before integer because nlohmann's is_number_integer is also true for
  // unsigned values. This way a value such as 18446744073709551615 is written exactly instead of
  // going through int64_t.
  if (value.is_number_unsigned()) return std::to_string(value.template get<uint64_t>());
  if (value.is_number_integer()) return std::to_string(value.template get<int64_t>());
  if (value.is_number_float()) {
    const double number = value.template get<double>();
    if (!std::isfinite(number)) {
      throw_invalid_input(where + " is not a finite number: " + (std::isnan(number) ? "nan" : number > 0 ? "inf" : "-inf"));
    }
    // std::to_chars without a format writes the shortest text that reads back to the same double,
    // so 0.1 becomes "0.1". A double's longest such text fits in 32 bytes.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, result.ptr);
  }
  // Strings, arrays and objects end here.
  throw_invalid_input(where + " must be a number or null, not " + std::string(value.type_name()));
}

template <class Json>
Category category_of(const Json& value, size_t index) {
  const std::string where = "category " + std::to_string(index);
  if (value.is_string()) {
    const std::string& text = value.template get_ref<const std::string&>();
    text::check_writable_text(text, where, false);
    return {text, false};
  }
  // value is a number here, so number_text never returns nullopt and the dereference holds.
  if (value.is_number()) return {*number_text(value, where), true};
  throw_invalid_input(where + " must be a str or a number, not " + std::string(value.type_name()));
}

template <class Json>
Series series_of(const std::string& name, const Json& values) {
  text::check_writable_text(name, "series name " + name, false);
  if (!values.is_array()) {
    throw_invalid_input("series " + name + " must be a list of numbers, not " + std::string(values.type_name()));
  }
  Series series{name, {}};
  series.values.reserve(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    series.values.push_back(number_text(values[i], "series " + name + " value " + std::to_string(i)));
  }
  return series;
}

template <class Json>
ChartData read_chart_data(const Json& data) {
  if (!data.is_object()) throw_invalid_input("chart data must be a dict with categories and series");
  for (const auto& [key, value] : data.items()) {
    if (key != "categories" && key != "series") throw_invalid_input("chart data has an unknown key: " + key);
  }
  ChartData chart;
  const auto categories = data.find("categories");
  if (categories == data.end() || !categories->is_array()) throw_invalid_input("chart data categories must be a list");
  for (size_t i = 0; i < categories->size(); ++i) chart.categories.push_back(category_of((*categories)[i], i));
  const auto series = data.find("series");
  if (series == data.end()) throw_invalid_input("chart data has no series");
  // A dict gives the series in the iteration order of the json type. A list of pairs keeps the
  // given order and allows repeated names.
  if (series->is_object()) {
    for (const auto& [name, values] : series->items()) chart.series.push_back(series_of(name, values));
  } else if (series->is_array()) {
    for (const Json& pair : *series) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string()) {
        throw_invalid_input("chart data series must be a dict or a list of [name, values] pairs");
      }
      chart.series.push_back(series_of(pair[0].template get<std::string>(), pair[1]));
    }
  } else {
    throw_invalid_input("chart data series must be a dict or a list of [name, values] pairs");
  }
  // A missing categories key fails earlier. An empty list fails here.
  if (chart.categories.empty()) throw_invalid_input("chart data has no categories");
  if (chart.series.empty()) throw_invalid_input("chart data has no series");
  // Every series must match the first one's length, and that length must equal the category count.
  // For example, with 3 categories, series a with 3 values and b with 2 fails on unequal length,
  // naming a and b.
  const size_t first = chart.series.front().values.size();
  for (const Series& s : chart.series) {
    if (s.values.size() != first) {
      throw_invalid_input("chart series are of unequal length: " + chart.series.front().name + " has " +
                          std::to_string(first) + " values, " + s.name + " has " + std::to_string(s.values.size()));
    }
  }
  if (first != chart.categories.size()) {
    throw_invalid_input("chart series have " + std::to_string(first) + " values for " +
                        std::to_string(chart.categories.size()) + " categories");
  }
  // Each present value's text is checked again with workbook::is_finite_number.
  for (const Series& s : chart.series) {
    for (const auto& value : s.values) {
      if (value && !workbook::is_finite_number(*value)) throw_invalid_input("series " + s.name + " value is not a finite number");
    }
  }
  return chart;
}

}  // namespace

// nlohmann::json keeps object keys sorted, while ordered_json keeps them in input order, so a dict
// of series follows that order.
ChartData chart_data_from_json(const nlohmann::json& data) { return read_chart_data(data); }
ChartData chart_data_from_json(const nlohmann::ordered_json& data) { return read_chart_data(data); }

}  // namespace velmora::charts
