// element_stream.cpp - streaming one element's children while new ones are placed and old ones dropped.
#include "text/element_stream.h"

#include <algorithm>

#include "xml/attributes.h"
#include "xml/escape.h"

namespace velmora::text {

// The caller has already written the element's start tag, so depth starts at 1. Each start tag
// raises the depth and each end tag lowers it. The function returns after writing the end tag that
// brings the depth to 0. For example, after `<a>`, the input `<b/><c>x</c></a>` stops right after
// `</a>`. Empty-element tags never call is_start here, so they leave the depth unchanged.
void copy_to_end(xml::Reader& reader, std::string& out) {
  size_t depth = 1;
  for (;;) {
    const xml::Event event = reader.next();
    if (event.kind == xml::EventKind::Eof) return;  // the reader reports unclosed elements itself
    out += event.raw;
    if (event.is_start()) {
      ++depth;
    } else if (event.is_end() && --depth == 0) {
      return;
    }
  }
}

// Text and other non-tag events are written as they come. The returned tag is not written, so the
// caller can keep it, replace it or put something before it.
xml::Event next_child_or_end(xml::Reader& reader, std::string& out) {
  for (;;) {
    xml::Event event = reader.next();
    if (event.is_tag() || event.is_end() || event.kind == xml::EventKind::Eof) return event;
    out += event.raw;
  }
}

// Expects a tag ending in "/>". Both characters go: `<a:pPr lvl="1"/>` gives `<a:pPr lvl="1"`, and
// callers append ">" themselves.
std::string_view without_empty_mark(std::string_view empty_tag) noexcept {
  // "<x .../>" minus its "/": what stays before ">" is blank or attributes.
  return empty_tag.substr(0, empty_tag.size() - 2);
}

void stream_children(xml::Reader& reader, std::string& out, PendingChildren& pending, const ChildHook& hook) {
  for (;;) {
    const xml::Event event = reader.next();
    if (event.kind == xml::EventKind::Eof) return;
    // Every child is consumed whole below, so any end tag met at this level is the element's own.
    // Waiting new children are written just before it.
    if (event.is_end()) {
      pending.flush(out);
      out += event.raw;
      return;
    }
    if (!event.is_tag()) {
      out += event.raw;
      continue;
    }
    // This runs before the hook, so new children that the schema order puts earlier land before
    // this one, even when the hook drops or rewrites it.
    pending.before_child(event.local_name(), out);
    switch (hook ? hook(event, reader, out) : ChildFate::Keep) {
      case ChildFate::Keep:
        out += event.raw;
        if (event.is_start()) copy_to_end(reader, out);
        break;
      case ChildFate::Drop:
        // An empty-element child has no content to skip.
        if (event.is_start()) xml::skip_current_element(reader);
        break;
      case ChildFate::Written:
        break;
    }
  }
}

void edit_leading_child(xml::Reader& reader, std::string& out, std::string_view local,
                        const std::function<void(const xml::Event&)>& existing,
                        const std::function<void()>& absent) {
  const xml::Event first = next_child_or_end(reader, out);
  if (first.is_tag() && first.local_name() == local) {
    existing(first);
  } else {
    absent();
    out += first.raw;
    // A non-tag here is the element's end tag or Eof. In either case nothing is left to copy.
    if (!first.is_tag()) return;  // the element's own end tag
    if (first.is_start()) copy_to_end(reader, out);
  }
  // Copies from after the first child, or after what `existing` consumed, through the element's
  // end tag.
  copy_to_end(reader, out);
}

bool PropertiesEdit::drops(std::string_view local_name) const {
  return (drop_fills && is_fill_property(local_name)) || std::ranges::find(dropped, local_name) != dropped.end();
}

void PropertiesEdit::write_new(std::string& out, std::string_view qualified_name) const {
  out += '<';
  out += qualified_name;
  for (const auto& [key, value] : attributes) {
    if (!value) continue;
    out += ' ';
    out += key;
    out += "=\"";
    xml::append_escaped_attribute(out, *value);
    out += '"';
  }
  if (children.empty() && !open_when_empty) {
    out += "/>";
    return;
  }
  out += '>';
  for (const auto& child : children) out += child.second;
  out += "</";
  out += qualified_name;
  out += '>';
}

std::string PropertiesEdit::rewritten_tag(const xml::Event& tag) const {
  if (attributes.empty()) return std::string(tag.raw);
  std::vector<xml::OptionalAttributeUpdate> updates;
  updates.reserve(attributes.size());
  for (const auto& [key, value] : attributes) {
    updates.emplace_back(key, value ? std::optional<std::string_view>(*value) : std::nullopt);
  }
  return xml::rewrite_event_optional_attributes(tag, updates);
}

void PropertiesEdit::rewrite(const xml::Event& tag, xml::Reader& reader, std::string& out) const {
  const std::string rewritten = rewritten_tag(tag);
  if (tag.is_empty()) {
    if (children.empty() && !open_when_empty) {
      out += rewritten;
      return;
    }
    out += without_empty_mark(rewritten);
    out += '>';
    for (const auto& child : children) out += child.second;
    out += "</";
    out += tag.name();
    out += '>';
    return;
  }
  out += rewritten;
  PendingChildren pending(*order);
  for (const auto& [local, xml] : children) pending.add(local, xml);
  stream_children(reader, out, pending, [this](const xml::Event& child, xml::Reader&, std::string&) {
    return drops(child.local_name()) ? ChildFate::Drop : ChildFate::Keep;
  });
}

}  // namespace velmora::text
