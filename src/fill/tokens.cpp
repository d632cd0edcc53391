// tokens.cpp - "{{name}}" tokens of a slide or notes part: found across runs, replaced by text or by
// paragraphs, those no value names reported with the shape that holds them.
#include <algorithm>
#include <iterator>
#include <set>

#include "error.h"
#include "fill/steps.h"
#include "text/cross_run_replace.h"
#include "xml/attributes.h"
#include "xml/concat.h"
#include "xml/escape.h"
#include "xml/reader.h"

namespace velmora::fill {

namespace {

// Stands between two stretches of a paragraph's text that a match cannot join (a break, a field).
constexpr char kBoundary = '\x01';

struct Paragraph {
  size_t begin = 0;
  size_t end = 0;
  std::string text;  // the runs' text, kBoundary where something else stands between runs
  std::string shape;
};

void append_text(std::string& out, const xml::Event& event) {
  if (event.kind == xml::EventKind::Text) {
    if (const std::optional<std::string> text = xml::xml_text_content(event)) out += *text;
  } else if (event.kind == xml::EventKind::Reference) {
    if (const std::optional<std::string> text = xml::xml_reference_content(event)) out += *text;
  } else if (event.kind == xml::EventKind::CData) {
    out += event.content();
  }
}

// Every paragraph (a:p with content) of the part, with its text and the
// name of the shape that holds it: the last shape name read before it (a
// shape's non-visual properties come before its text, and a group's members
// each name themselves).
std::vector<Paragraph> paragraphs(std::string_view xml) {
  std::vector<Paragraph> found;
  xml::Reader reader(xml);
  std::string shape;
  size_t depth = 0;  // the open paragraph's depth, 0 outside
  bool in_text = false;
  Paragraph current;
  for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
    if (depth == 0) {
      if (event.is_tag() && event.local_name() == "cNvPr") {
        shape = xml::unescape(xml::drawingml_attribute(event, "name").value_or("")).value_or("");
      } else if (event.is_start() && event.local_name() == "p") {
        depth = reader.depth();
        current = Paragraph{event.offset, 0, {}, shape};
      }
      continue;
    }
    if (event.is_end() && reader.depth() < depth) {
      current.end = event.offset + event.raw.size();
      found.push_back(std::move(current));
      depth = 0;
      in_text = false;
      continue;
    }
    if (event.is_tag() && reader.depth() == depth + (event.is_start() ? 1 : 0)) {
      const std::string_view name = event.local_name();
      if (name == "r") continue;
      if (name != "pPr" && name != "endParaRPr") current.text += kBoundary;
      if (event.is_start()) xml::skip_current_element(reader);
      continue;
    }
    if (event.is_tag() && event.local_name() == "t") {
      in_text = event.is_start();
    } else if (event.is_end() && event.local_name() == "t") {
      in_text = false;
    } else if (in_text) {
      append_text(current.text, event);
    }
  }
  return found;
}

struct TokenAt {
  std::string name;
  bool split = false;
};

// The tokens of a paragraph's text, left to right.
std::vector<TokenAt> tokens_in(std::string_view text) {
  std::vector<TokenAt> tokens;
  size_t open = text.find("{{");
  while (open != std::string_view::npos) {
    const size_t close = text.find("}}", open + 2);
    if (close == std::string_view::npos) break;
    // "{{a {{b}}": the token is the innermost one.
    open = text.rfind("{{", close - 2);
    std::string_view inner = text.substr(open + 2, close - open - 2);
    if (!inner.empty() && inner.find_first_of("{}") == std::string_view::npos) {
      TokenAt token;
      token.split = inner.find(kBoundary) != std::string_view::npos;
      std::ranges::copy_if(inner, std::back_inserter(token.name), [](char c) { return c != kBoundary; });
      if (!token.name.empty()) tokens.push_back(std::move(token));
    }
    open = text.find("{{", close + 2);
  }
  return tokens;
}

std::string in_shape(std::string_view shape) {
  return shape.empty() ? std::string() : xml::concat({" (shape \"", shape, "\")"});
}

}  // namespace

TokenEdit fill_tokens(std::string_view xml, const TokenValues& values, const std::vector<text::TextPair>& pairs_of_texts,
                      std::string_view where) {
  TokenEdit edit;
  if (xml.find("{{") == std::string_view::npos) {
    edit.xml = xml;
    return edit;
  }
  // The common case in one pass: no list token stands in the part, and once the texts are in, no token
  // is left (none unknown, none split). Otherwise the part is read paragraph by paragraph below.
  const bool has_lists = std::ranges::any_of(values, [&](const auto& value) {
    return value.second.list && xml.find(xml::concat({"{{", value.first, "}}"})) != std::string_view::npos;
  });
  if (!has_lists && !pairs_of_texts.empty()) {
    text::CrossRunEdit made = text::replace_across_runs(xml, pairs_of_texts);
    if (!made.changed) made.xml = xml;
    if (made.xml.find("{{") == std::string::npos) {
      for (const uint64_t count : made.matches) edit.replaced += count;
      edit.xml = std::move(made.xml);
      return edit;
    }
  }
  const std::vector<Paragraph> found = paragraphs(xml);
  std::vector<std::pair<const Paragraph*, const TokenValues::value_type*>> lists;
  std::vector<text::TextPair> pairs;
  std::set<std::string, std::less<>> paired;
  for (const Paragraph& paragraph : found) {
    for (const TokenAt& token : tokens_in(paragraph.text)) {
      if (token.split) {
        throw_invalid_input(xml::concat({"token {{", token.name, "}} on ", where, in_shape(paragraph.shape),
                                         " is split by a line break or a field; write it in one piece"}));
      }
      const auto value = values.find(token.name);
      if (value == values.end()) {
        edit.unknown.push_back({xml::concat({"{{", token.name, "}}"}), paragraph.shape});
        continue;
      }
      if (value->second.list) {
        if (paragraph.text != xml::concat({"{{", token.name, "}}"})) {
          throw_invalid_input(xml::concat({"token {{", token.name, "}} on ", where, in_shape(paragraph.shape),
                                           " takes a list of paragraphs, so it must stand alone in its paragraph"}));
        }
        lists.emplace_back(&paragraph, &*value);
      } else if (paired.insert(token.name).second) {
        pairs.push_back({xml::concat({"{{", token.name, "}}"}), value->second.items.front()});
      }
    }
  }
  std::string out;
  if (lists.empty()) {
    out = xml;
  } else {
    size_t at = 0;
    for (const auto& [paragraph, value] : lists) {
      out.append(xml.substr(at, paragraph->begin - at));
      const std::string_view source = xml.substr(paragraph->begin, paragraph->end - paragraph->begin);
      const std::vector<std::string> empty{""};
      const std::vector<std::string>& items = value->second.items.empty() ? empty : value->second.items;
      for (const std::string& item : items) {
        const std::vector<text::TextPair> one{{xml::concat({"{{", value->first, "}}"}), item}};
        text::CrossRunEdit made = text::replace_across_runs(source, one);
        if (made.changed) {
          out += made.xml;
        } else {
          out.append(source);
        }
      }
      ++edit.replaced;
      at = paragraph->end;
    }
    out.append(xml.substr(at));
  }
  if (!pairs.empty()) {
    text::CrossRunEdit made = text::replace_across_runs(out, pairs);
    for (const uint64_t count : made.matches) edit.replaced += count;
    if (made.changed) out = std::move(made.xml);
  }
  edit.xml = std::move(out);
  return edit;
}

}  // namespace velmora::fill
