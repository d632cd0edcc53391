// element_stream.h - streaming one element's children while new ones are
// placed, old ones dropped, and its properties element rewritten or created.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/placement.h"
#include "xml/event.h"
#include "xml/reader.h"

namespace velmora::text {

/// Called inside an element, after its start tag (and any complete children)
/// were written: copies the events up to and including its end tag.
void copy_to_end(xml::Reader& reader, std::string& out);

/// Called right after an element's start tag was written: writes back the
/// events before its first child tag and returns that tag, or the element's
/// end tag when it has no child, unwritten.
xml::Event next_child_or_end(xml::Reader& reader, std::string& out);

/// `<name k="v">` for the empty-element tag `<name k="v"/>`, blanks kept.
std::string_view without_empty_mark(std::string_view empty_tag) noexcept;

/// What becomes of a direct child met while an element's children stream.
enum class ChildFate {
  Keep,     ///< written back as read, content and all
  Drop,     ///< left out, content and all
  Written,  ///< the hook wrote it and consumed its content
};
using ChildHook = std::function<ChildFate(const xml::Event& child, xml::Reader& reader, std::string& out)>;

/// Called right after an element's start tag was written: streams its
/// children up to and including its end tag. Each direct child tag first
/// lets `pending` write the new children that belong before it, then goes
/// to `hook` (none: every child is kept). Whatever still waits is written
/// before the end tag.
void stream_children(xml::Reader& reader, std::string& out, PendingChildren& pending, const ChildHook& hook);

/// Called right after an element's start tag was written: when its first
/// child has local name `local`, `existing` gets that tag (and must consume
/// its content when it is a start tag); otherwise `absent` writes what goes
/// before the first child. Then everything up to the element's end tag is
/// copied.
void edit_leading_child(xml::Reader& reader, std::string& out, std::string_view local,
                        const std::function<void(const xml::Event&)>& existing,
                        const std::function<void()>& absent);

/// Attribute changes in order: a value sets the attribute, none removes it.
using AttributeChanges = std::vector<std::pair<std::string_view, std::optional<std::string>>>;

/// The change of one properties element (a:rPr, a:defRPr, a:pPr, a:bodyPr):
/// its attributes, children of it removed, and new children placed by the
/// schema order.
struct PropertiesEdit {
  const ChildOrder* order = nullptr;
  AttributeChanges attributes;
  bool drop_fills = false;                   ///< existing fill elements go
  std::vector<std::string_view> dropped;     ///< local names of other existing children that go
  std::vector<std::pair<std::string_view, std::string>> children;  ///< (local name, XML), in schema order
  bool open_when_empty = false;              ///< an empty-element tag opens even without new children

  /// A new element `qualified_name`: the attributes that carry a value, in
  /// order, then the new children (empty-element tag when there are none
  /// and `open_when_empty` is false).
  void write_new(std::string& out, std::string_view qualified_name) const;
  /// An existing tag rewritten; for a start tag its children are streamed
  /// up to and including its end tag.
  void rewrite(const xml::Event& tag, xml::Reader& reader, std::string& out) const;
  bool drops(std::string_view local_name) const;

 private:
  std::string rewritten_tag(const xml::Event& tag) const;
};

}  // namespace velmora::text
