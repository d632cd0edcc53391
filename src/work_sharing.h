// work_sharing.h - a list of independent items worked through by the caller's thread and one more.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <system_error>
#include <thread>
#include <type_traits>

namespace velmora {

/// Work on this many bytes in all, split into more than one item, is worth a second thread.
/// Below it (a few small slides) the thread's start and hand-over cost more than the overlap
/// saves (measured on the corpus decks with a batch: 25 KB over ten slides ran 4% slower,
/// 150 KB and more 14% to 25% faster).
inline constexpr uint64_t min_shared_bytes = 64 * 1024;

/// True when `items` items of `bytes` in all are worth sharing with a second thread.
inline bool worth_a_second_thread(size_t items, uint64_t bytes) { return items >= 2 && bytes >= min_shared_bytes; }

/// The operations running in this process, counted by whoever runs them (the module's call
/// frame counts its calls). A second thread helps a call only where a core would otherwise
/// stand idle: with a call running on every core (a pool of threads working through many
/// files), it would only take time from the others.
inline std::atomic<unsigned> operations_running{0};

/// Counts an operation as running for as long as it stands.
class OperationRunning {
 public:
  OperationRunning() noexcept { operations_running.fetch_add(1, std::memory_order_relaxed); }
  ~OperationRunning() { operations_running.fetch_sub(1, std::memory_order_relaxed); }
  OperationRunning(const OperationRunning&) = delete;
  OperationRunning& operator=(const OperationRunning&) = delete;
};

/// True when fewer operations run than the machine has cores, so that a second thread would
/// find one of its own.
inline bool a_core_is_free() {
  static const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return operations_running.load(std::memory_order_relaxed) < cores;
}

/// Calls `work(k, state)` for the items k = 0 .. count - 1 on the caller's thread and on a
/// second thread started for the purpose where a core is free (a_core_is_free). Each thread takes the next item not yet taken, so
/// items are taken in order, and keeps one default-made `State` for the items it takes (a
/// deflater, a scratch buffer). `work` returning false stops the sharing: neither thread
/// takes another item, and the items already taken are finished. `work` must not throw; it
/// keeps a failure with its item and returns false. Without a free core or a thread to be had,
/// the caller's thread works through every item.
template <class State, class Work>
void share_with_a_second_thread(size_t count, Work&& work) {
  // Nothing may escape a thread's run: the state is made without failing, and `work` keeps its failures.
  static_assert(std::is_nothrow_default_constructible_v<State>);
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  const auto run = [&] {
    State state{};
    for (size_t k = next++; k < count && !stop.load(); k = next++) {
      if (!work(k, state)) stop = true;
    }
  };
  std::thread helper;
  try {
    if (a_core_is_free()) helper = std::thread(run);
  } catch (const std::system_error&) {
    // No second thread: the caller's does it all.
  }
  run();
  if (helper.joinable()) helper.join();
}

}  // namespace velmora
