// edit_operation.cpp - the slide an edit applies to.
#include "batch/edit_operation.h"

namespace velmora::batch {

std::optional<uint64_t> slide_index_of(const EditOperation& edit) noexcept {
  return std::visit(
      [](const auto& e) -> std::optional<uint64_t> {
        if constexpr (std::is_same_v<std::decay_t<decltype(e)>, ReorderSlides>) {
          return std::nullopt;
        } else {
          return e.slide_index;
        }
      },
      edit);
}

}  // namespace velmora::batch
