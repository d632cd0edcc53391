// placement.cpp - the schema order of DrawingML text elements and the placement rule.
#include "text/placement.h"

#include <algorithm>

namespace velmora::text {

// Each group becomes one rank, in the order given, so the position of a group in the list is the
// schema order. The names inside a group are alternatives that share that rank. The string_views
// are kept as given, so they must outlive the order; every caller below passes string literals.
ChildOrder::ChildOrder(std::initializer_list<std::initializer_list<std::string_view>> groups) {
  for (const auto& group : groups) groups_.emplace_back(group);
}

// Linear search that returns the index of the first group holding the name. For example, in
// run_properties_order "gradFill" gives 1, "latin" gives 6, and a name found in no group gives
// nullopt.
std::optional<size_t> ChildOrder::rank(std::string_view local_name) const noexcept {
  for (size_t i = 0; i < groups_.size(); ++i) {
    if (std::find(groups_[i].begin(), groups_[i].end(), local_name) != groups_[i].end()) return i;
  }
  return std::nullopt;
}

const ChildOrder& run_properties_order() {
  // Built once on first use and shared by every caller through the returned reference.
  static const ChildOrder order{{"ln"},
                                {"noFill", "solidFill", "gradFill", "blipFill", "pattFill", "grpFill"},
                                {"effectLst", "effectDag"},
                                {"highlight"},
                                {"uLnTx", "uLn"},
                                {"uFillTx", "uFill"},
                                {"latin"},
                                {"ea"},
                                {"cs"},
                                {"sym"},
                                {"hlinkClick"},
                                {"hlinkMouseOver"},
                                {"rtl"},
                                {"extLst"}};
  return order;
}

const ChildOrder& paragraph_properties_order() {
  static const ChildOrder order{{"lnSpc"},
                                {"spcBef"},
                                {"spcAft"},
                                {"buClrTx", "buClr"},
                                {"buSzTx", "buSzPct", "buSzPts"},
                                {"buFontTx", "buFont"},
                                {"buNone", "buAutoNum", "buChar", "buBlip"},
                                {"tabLst"},
                                {"defRPr"},
                                {"extLst"}};
  return order;
}

const ChildOrder& body_properties_order() {
  static const ChildOrder order{
      {"prstTxWarp"}, {"noAutofit", "normAutofit", "spAutoFit"}, {"scene3d"}, {"sp3d", "flatTx"}, {"extLst"}};
  return order;
}

const ChildOrder& paragraph_order() {
  static const ChildOrder order{{"pPr"}, {"r", "br", "fld"}, {"endParaRPr"}};
  return order;
}

bool is_fill_property(std::string_view local_name) noexcept {
  // The same six names as the second group of run_properties_order.
  return local_name == "noFill" || local_name == "solidFill" || local_name == "gradFill" ||
         local_name == "blipFill" || local_name == "pattFill" || local_name == "grpFill";
}

void PendingChildren::add(std::string_view local_name, std::string xml) {
  // A name outside the order goes last, before the end tag.
  const size_t rank = order_->rank(local_name).value_or(SIZE_MAX);
  // upper_bound places the new child after every queued child of equal rank, so children of one
  // rank keep the order they were added in. For example, ranks [1, 6] plus a new 6 become [1, 6,
  // 6].
  const auto at = std::upper_bound(waiting_.begin(), waiting_.end(), rank,
                                   [](size_t r, const Child& child) { return r < child.rank; });
  waiting_.insert(at, Child{rank, std::move(xml)});
}

void PendingChildren::before_child(std::string_view local_name, std::string& out) {
  if (waiting_.empty()) return;
  const std::optional<size_t> existing = order_->rank(local_name);
  // The test is strictly less than. A queued child whose rank equals the existing child's rank
  // keeps waiting, so it is written after that child. For example, with queued ranks [1, 6] and an
  // existing "latin" (rank 6), only rank 1 is written here.
  if (!existing) return;  // an unknown child gives no hint of where it stands
  size_t written = 0;
  while (written < waiting_.size() && waiting_[written].rank < *existing) out += waiting_[written++].xml;
  // Only the written prefix is removed; the rest keep their sorted order for later children or for
  // flush.
  waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(written));
}

void PendingChildren::flush(std::string& out) {
  // Writes everything still queued, including children with unknown names, in the order they are
  // queued.
  for (const Child& child : waiting_) out += child.xml;
  waiting_.clear();
}

}  // namespace velmora::text
