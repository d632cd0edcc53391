// placement.h - where new children go among an element's existing ones: the
// schema order of DrawingML text elements and the rule that places by it.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::text {

/// The children of an element in schema order, as groups of local names
/// (names of one group share a place, such as the six fills of run
/// properties).
class ChildOrder {
 public:
  ChildOrder(std::initializer_list<std::initializer_list<std::string_view>> groups);
  /// The place of a local name in the order; absent for a name the order
  /// does not know.
  std::optional<size_t> rank(std::string_view local_name) const noexcept;

 private:
  std::vector<std::vector<std::string_view>> groups_;
};

/// a:rPr and a:defRPr (text character properties): a:ln, one fill,
/// effects, a:highlight, underline line, underline fill, a:latin, a:ea,
/// a:cs, a:sym, a:hlinkClick, a:hlinkMouseOver, a:rtl, a:extLst.
const ChildOrder& run_properties_order();
/// a:pPr: spacings, bullet colour, size, font and kind, a:tabLst, a:defRPr, a:extLst.
const ChildOrder& paragraph_properties_order();
/// a:bodyPr: a:prstTxWarp, auto-fit, 3-D, a:extLst.
const ChildOrder& body_properties_order();
/// a:p: a:pPr, runs, line breaks and fields, a:endParaRPr.
const ChildOrder& paragraph_order();

/// The six fill elements of shape and text properties.
bool is_fill_property(std::string_view local_name) noexcept;

/// New children of one element waiting for their place while its existing
/// children stream past. Each waits until the first existing child that the
/// order puts after it and is written directly before that child; whatever
/// still waits is written before the element's end tag. Existing children
/// keep their order; new children come out in schema order.
class PendingChildren {
 public:
  explicit PendingChildren(const ChildOrder& order) : order_(&order) {}

  /// Queues `xml`, a new child whose local name is `local_name`.
  void add(std::string_view local_name, std::string xml);
  /// At a direct child's start or empty-element tag, before it is written:
  /// writes to `out` the waiting children that belong before it.
  void before_child(std::string_view local_name, std::string& out);
  /// At the element's end tag: writes everything still waiting.
  void flush(std::string& out);
  bool empty() const noexcept { return waiting_.empty(); }

 private:
  struct Child {
    size_t rank;
    std::string xml;
  };
  const ChildOrder* order_;
  std::vector<Child> waiting_;  // sorted by rank, stable
};

}  // namespace velmora::text
