// records.h - the summary records of presentations, slides, shapes and tables, and their members.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "json/record.h"
#include "package/relationships.h"

namespace velmora::summary {

/// A position and size in EMU.
struct TransformSummary {
  int64_t x = 0;
  int64_t y = 0;
  int64_t cx = 0;
  int64_t cy = 0;

  bool operator==(const TransformSummary&) const = default;
};

/// One field of a paragraph, placed among the paragraph's runs and breaks.
struct ParagraphFieldSummary {
  uint64_t run_slot = 0;            ///< runs before the field in its paragraph
  uint64_t line_breaks_before = 0;  ///< line breaks before the field in its paragraph
  std::string text;                 ///< the field's text elements, concatenated

  bool operator==(const ParagraphFieldSummary&) const = default;
};

/// One table: the cell texts row by row (a cell's paragraphs joined by "\n").
struct TableSummary {
  std::vector<std::vector<std::string>> rows;
  uint64_t row_count = 0;
  uint64_t col_count = 0;  ///< the longest row; 0 without rows

  bool operator==(const TableSummary&) const = default;
};

/// One shape of a shape tree; a group carries its members in `children`.
///
/// Groups can nest arbitrarily deep, so the record is move-only and its
/// destructor takes the member tree apart with an explicit stack instead of
/// recursing through nested vectors.
struct ShapeSummary {
  std::optional<std::string> id;
  std::optional<std::string> name;
  std::string kind;  ///< shape, picture, movie, graphic_frame, ole_object, group, connector or unknown
  bool is_placeholder = false;
  std::optional<std::string> placeholder_type;
  std::optional<std::string> placeholder_idx;
  std::string text;  ///< `paragraphs` joined with "\n"
  std::vector<std::string> paragraphs;
  std::vector<std::vector<std::string>> paragraph_runs;
  std::vector<std::vector<uint64_t>> paragraph_line_breaks;
  std::vector<std::vector<ParagraphFieldSummary>> paragraph_fields;
  std::vector<std::vector<std::optional<bool>>> paragraph_run_bold;
  std::vector<std::vector<std::optional<bool>>> paragraph_run_italic;
  std::vector<std::vector<std::optional<bool>>> paragraph_run_underline;
  std::vector<std::vector<std::optional<int64_t>>> paragraph_run_font_size;
  std::vector<std::vector<std::optional<std::string>>> paragraph_run_font_name;
  std::vector<TableSummary> tables;
  std::vector<std::string> relationship_ids;  ///< sorted by bytes, no duplicates
  bool has_chart = false;
  bool has_picture = false;
  bool has_group = false;
  std::optional<TransformSummary> transform;
  std::optional<TransformSummary> effective_transform;  ///< after the enclosing groups' scaling
  std::vector<ShapeSummary> children;

  ShapeSummary() = default;
  ShapeSummary(ShapeSummary&&) noexcept = default;
  ShapeSummary& operator=(ShapeSummary&&) noexcept = default;
  ShapeSummary(const ShapeSummary&) = delete;
  ShapeSummary& operator=(const ShapeSummary&) = delete;
  ~ShapeSummary();
};

/// One slide: its texts, shapes, tables, notes and relationships.
struct SlideSummary {
  std::string part;
  std::vector<std::string> texts;
  std::vector<ShapeSummary> shapes;
  std::vector<TableSummary> tables;
  std::vector<std::string> notes;
  std::vector<package::RelationshipSummary> relationships;
  std::vector<package::RelationshipSummary> image_relationships;
  std::vector<package::RelationshipSummary> chart_relationships;
  std::vector<package::RelationshipSummary> comment_relationships;
  std::vector<package::RelationshipSummary> media_relationships;
  std::vector<package::RelationshipSummary> ole_relationships;
  bool has_transition = false;
  bool has_timing = false;
};

/// Every slide of a presentation, in presentation order.
struct PresentationSummary {
  std::string path;
  uint64_t slide_count = 0;
  std::vector<SlideSummary> slides;
  bool has_vba = false;
};

// Each record's members in output order; absent values are null. A shape's
// group members come last and are walked without recursion (json::nested).

constexpr auto record_fields(const TransformSummary*) {
  return std::tuple{json::field("x", &TransformSummary::x),
                    json::field("y", &TransformSummary::y),
                    json::field("cx", &TransformSummary::cx),
                    json::field("cy", &TransformSummary::cy)};
}

constexpr auto record_fields(const ParagraphFieldSummary*) {
  return std::tuple{json::field("run_slot", &ParagraphFieldSummary::run_slot),
                    json::field("line_breaks_before", &ParagraphFieldSummary::line_breaks_before),
                    json::field("text", &ParagraphFieldSummary::text)};
}

constexpr auto record_fields(const TableSummary*) {
  return std::tuple{json::field("rows", &TableSummary::rows),
                    json::field("row_count", &TableSummary::row_count),
                    json::field("col_count", &TableSummary::col_count)};
}

constexpr auto record_fields(const ShapeSummary*) {
  return std::tuple{json::field("id", &ShapeSummary::id),
                    json::field("name", &ShapeSummary::name),
                    json::field("kind", &ShapeSummary::kind),
                    json::field("is_placeholder", &ShapeSummary::is_placeholder),
                    json::field("placeholder_type", &ShapeSummary::placeholder_type),
                    json::field("placeholder_idx", &ShapeSummary::placeholder_idx),
                    json::field("text", &ShapeSummary::text),
                    json::field("paragraphs", &ShapeSummary::paragraphs),
                    json::field("paragraph_runs", &ShapeSummary::paragraph_runs),
                    json::field("paragraph_line_breaks", &ShapeSummary::paragraph_line_breaks),
                    json::field("paragraph_fields", &ShapeSummary::paragraph_fields),
                    json::field("paragraph_run_bold", &ShapeSummary::paragraph_run_bold),
                    json::field("paragraph_run_italic", &ShapeSummary::paragraph_run_italic),
                    json::field("paragraph_run_underline", &ShapeSummary::paragraph_run_underline),
                    json::field("paragraph_run_font_size", &ShapeSummary::paragraph_run_font_size),
                    json::field("paragraph_run_font_name", &ShapeSummary::paragraph_run_font_name),
                    json::field("tables", &ShapeSummary::tables),
                    json::field("relationship_ids", &ShapeSummary::relationship_ids),
                    json::field("has_chart", &ShapeSummary::has_chart),
                    json::field("has_picture", &ShapeSummary::has_picture),
                    json::field("has_group", &ShapeSummary::has_group),
                    json::field("transform", &ShapeSummary::transform),
                    json::field("effective_transform", &ShapeSummary::effective_transform),
                    json::nested("children", &ShapeSummary::children)};
}

constexpr auto record_fields(const SlideSummary*) {
  return std::tuple{json::field("part", &SlideSummary::part),
                    json::field("texts", &SlideSummary::texts),
                    json::field("shapes", &SlideSummary::shapes),
                    json::field("tables", &SlideSummary::tables),
                    json::field("notes", &SlideSummary::notes),
                    json::field("relationships", &SlideSummary::relationships),
                    json::field("image_relationships", &SlideSummary::image_relationships),
                    json::field("chart_relationships", &SlideSummary::chart_relationships),
                    json::field("comment_relationships", &SlideSummary::comment_relationships),
                    json::field("media_relationships", &SlideSummary::media_relationships),
                    json::field("ole_relationships", &SlideSummary::ole_relationships),
                    json::field("has_transition", &SlideSummary::has_transition),
                    json::field("has_timing", &SlideSummary::has_timing)};
}

constexpr auto record_fields(const PresentationSummary*) {
  return std::tuple{json::field("path", &PresentationSummary::path),
                    json::field("slide_count", &PresentationSummary::slide_count),
                    json::field("slides", &PresentationSummary::slides),
                    json::field("has_vba", &PresentationSummary::has_vba)};
}

}  // namespace velmora::summary
