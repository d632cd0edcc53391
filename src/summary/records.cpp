// records.cpp - the flat teardown of shape trees.
#include "summary/records.h"

#include <utility>

namespace velmora::summary {

ShapeSummary::~ShapeSummary() {
  if (children.empty()) return;
  // Move every descendant into one flat list before it is destroyed, so no
  // destructor ever runs with a non-empty `children`.
  std::vector<ShapeSummary> pending = std::move(children);
  while (!pending.empty()) {
    ShapeSummary last = std::move(pending.back());
    pending.pop_back();
    for (ShapeSummary& child : last.children) pending.push_back(std::move(child));
    last.children.clear();
  }
}

}  // namespace velmora::summary
