// work_sharing_test - items shared with a second thread: each taken once and in order, the work
// stopped by an item, per-thread state, and the rule for when a second thread is worth it.
#include "work_sharing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace velmora {
namespace {

struct Counter {
  int items = 0;
};

TEST(WorkSharingTest, EveryItemIsTakenOnceAndByTwoThreadsAtMost) {
  for (const size_t count : {size_t{0}, size_t{1}, size_t{2}, size_t{1000}}) {
    std::vector<std::atomic<int>> taken(count);
    std::mutex guard;
    std::set<std::thread::id> threads;
    std::atomic<int> counted{0};
    share_with_a_second_thread<Counter>(count, [&](size_t k, Counter& counter) {
      ++taken[k];
      counted += ++counter.items == 1 ? 0 : 1;  // each thread's own state, counting from one
      const std::lock_guard lock(guard);
      threads.insert(std::this_thread::get_id());
      return true;
    });
    for (size_t k = 0; k < count; ++k) EXPECT_EQ(taken[k].load(), 1) << k << " of " << count;
    EXPECT_LE(threads.size(), 2u);
    EXPECT_EQ(static_cast<size_t>(counted.load()) + threads.size(), count);
  }
}

TEST(WorkSharingTest, AnItemThatStopsTheWorkLeavesEveryEarlierItemDone) {
  for (int run = 0; run < 200; ++run) {
    constexpr size_t count = 64;
    const size_t failing = static_cast<size_t>(run) % count;
    std::vector<std::atomic<int>> done(count);
    share_with_a_second_thread<Counter>(count, [&](size_t k, Counter&) {
      if (k == failing) return false;
      ++done[k];
      return true;
    });
    // Items are taken in order and every item taken is finished, so all before the one that
    // stopped the work are done, whichever thread took them.
    for (size_t k = 0; k < failing; ++k) ASSERT_EQ(done[k].load(), 1) << k << " before " << failing;
    EXPECT_EQ(done[failing].load(), 0);
  }
}

TEST(WorkSharingTest, WithAnOperationRunningOnEveryCoreTheCallersThreadDoesItAll) {
  std::vector<std::unique_ptr<OperationRunning>> running;
  while (a_core_is_free()) running.push_back(std::make_unique<OperationRunning>());
  EXPECT_EQ(running.size(), std::max(1u, std::thread::hardware_concurrency()));
  std::mutex guard;
  std::set<std::thread::id> threads;
  share_with_a_second_thread<Counter>(100, [&](size_t, Counter&) {
    const std::lock_guard lock(guard);
    threads.insert(std::this_thread::get_id());
    return true;
  });
  EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
  running.pop_back();
  EXPECT_TRUE(a_core_is_free());
}

TEST(WorkSharingTest, ASecondThreadIsWorthItForMoreThanOneItemOfEnoughBytes) {
  EXPECT_FALSE(worth_a_second_thread(1, uint64_t{1} << 30));
  EXPECT_FALSE(worth_a_second_thread(2, min_shared_bytes - 1));
  EXPECT_TRUE(worth_a_second_thread(2, min_shared_bytes));
}

}  // namespace
}  // namespace velmora
