// edits_batch_fuzz.cpp - reads arbitrary text as `edits_json` and applies the batch to a slide: a small fixed one, or the fuzzed slide after a NUL byte.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "batch/apply.h"
#include "batch/edits_json.h"
#include "fuzz_support.h"
#include "json/arguments.h"
#include "xml/escape.h"
#include "xml/reader.h"
#include "xml/utf8.h"

using namespace velmora;
using fuzz::check;

namespace {

/// A slide with one of each thing the edits address: a text box of two
/// paragraphs, a picture, a group of two shapes, a table and a connector.
constexpr std::string_view kSlide =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<p:sld xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
    R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:cSld><p:spTree>)"
    R"(<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>)"
    R"(<p:sp><p:nvSpPr><p:cNvPr id="2" name="Text 1"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr>)"
    R"(<p:spPr><a:xfrm><a:off x="10" y="20"/><a:ext cx="300" cy="400"/></a:xfrm></p:spPr>)"
    R"(<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US" b="1"/><a:t>One</a:t></a:r>)"
    R"(<a:r><a:t> two</a:t></a:r></a:p><a:p><a:pPr algn="ctr"/><a:r><a:t>Three</a:t></a:r><a:br/>)"
    R"(<a:fld id="{1}" type="slidenum"><a:t>4</a:t></a:fld></a:p></p:txBody></p:sp>)"
    R"(<p:pic><p:nvPicPr><p:cNvPr id="3" name="Picture"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>)"
    R"(<p:blipFill><a:blip r:embed="rId2"/></p:blipFill><p:spPr/></p:pic>)"
    R"(<p:grpSp><p:nvGrpSpPr><p:cNvPr id="4" name="Group"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>)"
    R"(<p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="10" cy="10"/><a:chOff x="0" y="0"/>)"
    R"(<a:chExt cx="10" cy="10"/></a:xfrm></p:grpSpPr>)"
    R"(<p:sp><p:nvSpPr><p:cNvPr id="5" name="A"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>)"
    R"(<p:txBody><a:bodyPr/><a:p><a:r><a:t>a</a:t></a:r></a:p></p:txBody></p:sp>)"
    R"(<p:sp><p:nvSpPr><p:cNvPr id="6" name="B"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>)"
    R"(<p:txBody><a:bodyPr/><a:p><a:endParaRPr/></a:p></p:txBody></p:sp></p:grpSp>)"
    R"(<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="7" name="Table"/><p:cNvGraphicFramePr/><p:nvPr/>)"
    R"(</p:nvGraphicFramePr><p:xfrm><a:off x="0" y="0"/><a:ext cx="200" cy="100"/></p:xfrm>)"
    R"(<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table"><a:tbl>)"
    R"(<a:tblPr firstRow="1"/><a:tblGrid><a:gridCol w="100"/><a:gridCol w="100"/></a:tblGrid>)"
    R"(<a:tr h="50"><a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>c11</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc>)"
    R"(<a:tc><a:txBody><a:bodyPr/><a:p><a:endParaRPr/></a:p></a:txBody><a:tcPr/></a:tc></a:tr>)"
    R"(<a:tr h="50"><a:tc><a:txBody><a:bodyPr/><a:p><a:endParaRPr/></a:p></a:txBody><a:tcPr/></a:tc>)"
    R"(<a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>c22</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc></a:tr>)"
    R"(</a:tbl></a:graphicData></a:graphic></p:graphicFrame>)"
    R"(<p:cxnSp><p:nvCxnSpPr><p:cNvPr id="8" name="Line"/><p:cNvCxnSpPr><a:stCxn id="2" idx="0"/>)"
    R"(</p:cNvCxnSpPr><p:nvPr/></p:nvCxnSpPr><p:spPr/></p:cxnSp>)"
    R"(</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>)";

/// The edits as read from `text`: JsonArgumentError for a document of the
/// wrong shape, InvalidInput for a value no slide can carry, nothing else.
std::optional<batch::EditOperations> read_edits(std::string_view text) {
  try {
    return batch::parse_edit_operations(text);
  } catch (const json::JsonArgumentError&) {
    return std::nullopt;
  } catch (const VelmoraError& error) {
    check(error.kind() == ErrorKind::InvalidInput);
    return std::nullopt;
  }
}

/// Every attribute value of the tags our tokenizer reads, unescaped.
std::set<std::string> attribute_values(std::string_view slide) {
  std::set<std::string> values;
  xml::Reader reader(slide);
  fuzz::succeeds([&] {
    for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
      for (const xml::Attribute& attribute : event.attributes()) {
        if (std::optional<std::string> value = xml::unescape(attribute.value)) values.insert(std::move(*value));
      }
    }
  });
  return values;
}

bool only_slide_edits(const batch::EditOperations& edits) {
  for (const batch::EditOperation& edit : edits) {
    if (std::holds_alternative<batch::ReorderSlides>(edit) || std::holds_alternative<batch::DeleteShape>(edit) ||
        std::holds_alternative<batch::DeleteGroupShapeChild>(edit)) {
      return false;
    }
  }
  return true;
}

/// The edits one after the other, each by its own routine: the batch folds
/// runs of formatting edits and of cell texts into one pass, and must give
/// the same slide.
std::optional<std::string> one_by_one(std::string_view slide, const batch::EditOperations& edits) {
  std::string xml(slide);
  const bool done = fuzz::succeeds([&] {
    for (const batch::EditOperation& edit : edits) xml = batch::apply_to_slide(xml, edit).xml;
  });
  if (!done) return std::nullopt;
  return xml;
}

void check_outcome(std::string_view slide, const batch::EditOperations& edits, const batch::SlideEditOutcome& outcome) {
  // Edits never break a slide that our tokenizer reads, nor its encoding.
  if (fuzz::reads_to_end(slide)) check(fuzz::reads_to_end(outcome.xml));
  if (xml::is_valid_utf8(slide)) check(xml::is_valid_utf8(outcome.xml));
  // Nothing changed leaves the slide byte for byte.
  if (outcome.count == 0 && outcome.relationship_ids.empty()) check(outcome.xml == slide);
  // The ids a deletion leaves unused are attribute values of the slide.
  const std::set<std::string> values = attribute_values(slide);
  for (const std::string& id : outcome.relationship_ids) check(values.contains(id));
  if (only_slide_edits(edits)) {
    const std::optional<std::string> sequential = one_by_one(slide, edits);
    check(sequential && *sequential == outcome.xml);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> parts =
      fuzz::sections(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::optional<batch::EditOperations> edits = read_edits(parts[0]);
  if (!edits) return 0;
  const std::string_view slide = parts.size() > 1 ? parts[1] : kSlide;
  batch::SlideEditOutcome outcome;
  if (fuzz::succeeds([&] { outcome = batch::apply_slide_edit_operations(slide, *edits); })) {
    check_outcome(slide, *edits, outcome);
  } else if (only_slide_edits(*edits)) {
    check(!one_by_one(slide, *edits));
  }
  return 0;
}
