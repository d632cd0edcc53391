// engine_records.cpp - the result records of both modules described from
// their member declarations: each record's name and, per member, its name and
// Python type. The typed dictionaries of velmora.results are checked against
// this description, so they cannot drift from what the engine builds.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "batch/addressed_edits.h"
#include "batch/apply.h"
#include "charts/chart_data.h"
#include "engine.h"
#include "error.h"
#include "json/pretty_writer.h"
#include "json/record.h"
#include "media/movies.h"
#include "media/ole.h"
#include "media/pictures.h"
#include "objects.h"
#include "package/inspect.h"
#include "package/relationships.h"
#include "shapes/add_placeholders.h"
#include "shapes/lookup.h"
#include "shapes/summaries.h"
#include "slides/add_slide.h"
#include "slides/deep_duplicate.h"
#include "slides/delete.h"
#include "summary/presentation.h"
#include "summary/records.h"
#include "table/cell_text.h"
#include "table/create.h"
#include "text/slide_text_edits.h"
#include "workbook/update.h"

namespace velmora::engine {
namespace {

// The Python name of each record; a record left out here does not compile
// as a member of one that is listed.
template <class T>
constexpr std::string_view kRecordName{};
#define VELMORA_RECORD_NAME(Type, Name) \
  template <>                          \
  constexpr std::string_view kRecordName<Type> = Name
VELMORA_RECORD_NAME(package::PartRecord, "PartRecord");
VELMORA_RECORD_NAME(package::PackageManifest, "PackageManifest");
VELMORA_RECORD_NAME(package::RelationshipSummary, "RelationshipSummary");
VELMORA_RECORD_NAME(summary::TransformSummary, "TransformSummary");
VELMORA_RECORD_NAME(summary::ParagraphFieldSummary, "ParagraphFieldSummary");
VELMORA_RECORD_NAME(summary::TableSummary, "TableSummary");
VELMORA_RECORD_NAME(summary::ShapeSummary, "ShapeSummary");
VELMORA_RECORD_NAME(summary::SlideSummary, "SlideSummary");
VELMORA_RECORD_NAME(summary::PresentationSummary, "PresentationSummary");
VELMORA_RECORD_NAME(batch::EditBatchSummary, "EditBatchSummary");
VELMORA_RECORD_NAME(media::MovieAddSummary, "MovieAddSummary");
VELMORA_RECORD_NAME(media::OleObjectAddSummary, "OleObjectAddSummary");
VELMORA_RECORD_NAME(media::ImageAddSummary, "ImageAddSummary");
VELMORA_RECORD_NAME(media::ImageReplacementSummary, "ImageReplacementSummary");
VELMORA_RECORD_NAME(shapes::PlaceholderShapeAddSummary, "PlaceholderShapeAddSummary");
VELMORA_RECORD_NAME(shapes::PlaceholderShapeBatchAddSummary, "PlaceholderShapeBatchAddSummary");
VELMORA_RECORD_NAME(shapes::ShapeAddSummary, "ShapeAddSummary");
VELMORA_RECORD_NAME(shapes::PresetShapeAddSummary, "PresetShapeAddSummary");
VELMORA_RECORD_NAME(slides::SlideAddSummary, "SlideAddSummary");
VELMORA_RECORD_NAME(slides::SlideDeleteSummary, "SlideDeleteSummary");
VELMORA_RECORD_NAME(table::TableCellReplacementSummary, "TableCellReplacementSummary");
VELMORA_RECORD_NAME(table::TableAddSummary, "TableAddSummary");
VELMORA_RECORD_NAME(text::TextReplacementSummary, "TextReplacementSummary");
VELMORA_RECORD_NAME(text::ShapeTextSetSummary, "ShapeTextSetSummary");
VELMORA_RECORD_NAME(text::ParagraphTextSetSummary, "ParagraphTextSetSummary");
VELMORA_RECORD_NAME(text::TextRunReplacementSummary, "TextRunReplacementSummary");
// --- session: edits by shape id or name, pictures ---
VELMORA_RECORD_NAME(batch::AddressedEditsSummary, "AddressedEditsSummary");
VELMORA_RECORD_NAME(shapes::ShapeOutline, "ShapeOutline");
VELMORA_RECORD_NAME(shapes::SlideOutline, "SlideOutline");
VELMORA_RECORD_NAME(media::PictureReplacementSummary, "PictureReplacementSummary");
VELMORA_RECORD_NAME(workbook::WorkbookUpdateSummary, "WorkbookUpdateSummary");
// --- slides: duplication ---
VELMORA_RECORD_NAME(slides::PartCopy, "PartCopy");
VELMORA_RECORD_NAME(slides::SlideDuplicateSummary, "SlideDuplicateSummary");
// --- charts: chart data ---
VELMORA_RECORD_NAME(charts::ChartDataSummary, "ChartDataSummary");
#undef VELMORA_RECORD_NAME

// Every record either module returns, at the top or inside another.
using Records = std::tuple<
    package::PartRecord, package::PackageManifest, package::RelationshipSummary, summary::TransformSummary,
    summary::ParagraphFieldSummary, summary::TableSummary, summary::ShapeSummary, summary::SlideSummary,
    summary::PresentationSummary, batch::EditBatchSummary, media::MovieAddSummary, media::OleObjectAddSummary,
    media::ImageAddSummary, media::ImageReplacementSummary, shapes::PlaceholderShapeAddSummary,
    shapes::PlaceholderShapeBatchAddSummary, shapes::ShapeAddSummary, shapes::PresetShapeAddSummary,
    slides::SlideAddSummary, slides::SlideDeleteSummary, table::TableCellReplacementSummary, table::TableAddSummary,
    text::TextReplacementSummary, text::ShapeTextSetSummary, text::ParagraphTextSetSummary,
    text::TextRunReplacementSummary,
    // --- session ---
    batch::AddressedEditsSummary, shapes::ShapeOutline, shapes::SlideOutline, media::PictureReplacementSummary,
    // --- workbook ---
    workbook::WorkbookUpdateSummary,
    // --- slides: duplication ---
    slides::PartCopy, slides::SlideDuplicateSummary,
    // --- charts ---
    charts::ChartDataSummary>;

template <class T>
inline constexpr bool is_optional_v = false;
template <class T>
inline constexpr bool is_optional_v<std::optional<T>> = true;
template <class T>
inline constexpr bool is_vector_v = false;
template <class T>
inline constexpr bool is_vector_v<std::vector<T>> = true;

// The Python type of a member value, as velmora.results writes it.
template <class T>
std::string python_type() {
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    return "str";
  } else if constexpr (std::is_same_v<T, bool>) {
    return "bool";
  } else if constexpr (std::is_integral_v<T>) {
    return "int";
  } else if constexpr (std::is_floating_point_v<T>) {
    return "float";
  } else if constexpr (is_optional_v<T>) {
    return "Optional[" + python_type<typename T::value_type>() + "]";
  } else if constexpr (is_vector_v<T>) {
    return "List[" + python_type<typename T::value_type>() + "]";
  } else {
    static_assert(json::DescribedRecord<T> && !kRecordName<T>.empty(), "a record member needs a listed record");
    return std::string(kRecordName<T>);
  }
}

struct MemberType {
  std::string_view name;
  std::string type;
};

struct RecordType {
  std::string_view name;
  std::vector<MemberType> members;
};

constexpr auto record_fields(const MemberType*) {
  return std::tuple{json::field("name", &MemberType::name), json::field("type", &MemberType::type)};
}

constexpr auto record_fields(const RecordType*) {
  return std::tuple{json::field("name", &RecordType::name), json::field("members", &RecordType::members)};
}

template <class T>
RecordType describe() {
  RecordType record{kRecordName<T>, {}};
  json::for_each_field<T>([&](const auto& field) {
    using Value = std::remove_cvref_t<decltype(field.get(std::declval<const T&>()))>;
    record.members.push_back({field.name, python_type<Value>()});
  });
  return record;
}

Outcome record_types(const Args&) {
  std::vector<RecordType> records;
  [&]<size_t... I>(std::index_sequence<I...>) {
    (records.push_back(describe<std::tuple_element_t<I, Records>>()), ...);
  }(std::make_index_sequence<std::tuple_size_v<Records>>{});
  return native::object_result(std::move(records));
}

constexpr FunctionRow kRows[] = {
    {"_record_types", "", &record_types},
};

const EngineGroup group("records", &add_rows<kRows, std::size(kRows)>);

// --- record texts: results written to sit inside the command line's list ---
// The command line prints the results of many files as one JSON list, each
// result the value of a record member two levels deep. These calls write the
// same pretty JSON as velmora_native's *_json functions, indented `depth`
// levels deeper, as bytes: the list takes them as they are, without
// re-indenting or encoding them again in the interpreter.

constexpr uint64_t kMaxDepth = 64;

template <class Record>
Outcome nested_text(const Record& record, uint64_t depth) {
  json::PrettyWriter out(depth);
  write_json(out, record);
  return {out.take(), true};
}

uint64_t depth_of(const Args& a, size_t i) {
  const uint64_t depth = a.u64(i);
  if (depth > kMaxDepth) {
    throw_invalid_input("depth " + std::to_string(depth) + " is above " + std::to_string(kMaxDepth));
  }
  return depth;
}

constexpr FunctionRow kTextRows[] = {
    {"_summary_text", "path, depth",
     [](const Args& a) { return nested_text(summary::summarize_presentation(a.text(0)), depth_of(a, 1)); }},
    {"_slide_summary_text", "path, slide_index, depth",
     [](const Args& a) { return nested_text(summary::summarize_slide_at_index(a.text(0), a.u64(1)), depth_of(a, 2)); }},
    {"_inspect_text", "path, depth",
     [](const Args& a) { return nested_text(package::inspect_package(a.text(0)), depth_of(a, 1)); }},
};

// Parts are read as velmora_native reads them (UTF-8 alone), so the texts and
// the errors are velmora_native's, only indented deeper.
int add_text_rows(PyObject* module) {
  return PyModule_AddFunctions(module,
                               native::method_table<kTextRows, std::size(kTextRows), native::Module::Native>());
}

const EngineGroup text_group("record texts", &add_text_rows);

}  // namespace
}  // namespace velmora::engine
