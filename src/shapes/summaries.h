// summaries.h - the result records of the operations that add shapes and groups to a slide.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "json/record.h"

namespace velmora::shapes {

/// What an operation that added one shape (or group) reports.
struct ShapeAddSummary {
  std::string path;        ///< the output path as passed
  uint64_t slide_index = 0;
  std::string slide_part;  ///< the slide part that was edited
  uint64_t shape_id = 0;   ///< the id of the new shape
  uint64_t part_count = 0; ///< entries written
  bool has_vba = false;
};

/// The same with the preset geometry as passed: for the operation that adds
/// two auto shapes and a connector, the connector's preset and id.
struct PresetShapeAddSummary {
  std::string path;
  uint64_t slide_index = 0;
  std::string slide_part;
  std::string preset_geometry;
  uint64_t shape_id = 0;
  uint64_t part_count = 0;
  bool has_vba = false;
};

using TextBoxAddSummary = ShapeAddSummary;
using FreeformShapeAddSummary = ShapeAddSummary;
using GroupShapeAddSummary = ShapeAddSummary;
using AutoShapeAddSummary = PresetShapeAddSummary;
using ConnectorAddSummary = PresetShapeAddSummary;

constexpr auto record_fields(const ShapeAddSummary*) {
  return std::tuple{json::field("path", &ShapeAddSummary::path),
                    json::field("slide_index", &ShapeAddSummary::slide_index),
                    json::field("slide_part", &ShapeAddSummary::slide_part),
                    json::field("shape_id", &ShapeAddSummary::shape_id),
                    json::field("part_count", &ShapeAddSummary::part_count),
                    json::field("has_vba", &ShapeAddSummary::has_vba)};
}

constexpr auto record_fields(const PresetShapeAddSummary*) {
  return std::tuple{json::field("path", &PresetShapeAddSummary::path),
                    json::field("slide_index", &PresetShapeAddSummary::slide_index),
                    json::field("slide_part", &PresetShapeAddSummary::slide_part),
                    json::field("preset_geometry", &PresetShapeAddSummary::preset_geometry),
                    json::field("shape_id", &PresetShapeAddSummary::shape_id),
                    json::field("part_count", &PresetShapeAddSummary::part_count),
                    json::field("has_vba", &PresetShapeAddSummary::has_vba)};
}

}  // namespace velmora::shapes
