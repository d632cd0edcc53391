// deflate_ahead.cpp - new parts deflated on a second thread while the caller goes on, taken by the writer.
#include "zip/deflate_ahead.h"

#include <system_error>
#include <utility>

#include "work_sharing.h"

namespace velmora::zip {

DeflatedContent deflated_content(WholeDeflater& deflater, std::string_view content, int level) {
  return {crc32(0, content), std::string(deflater.deflate(content, level))};
}

DeflateAhead::DeflateAhead(int level) : level_(level) {}

DeflateAhead::~DeflateAhead() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void DeflateAhead::add(std::string_view content) {
  {
    const std::lock_guard lock(mutex_);
    jobs_.push_back({content, State::Queued, {}});
    if (!started_) {
      started_ = true;
      try {
        if (a_core_is_free()) thread_ = std::thread([this] { run(); });
      } catch (const std::system_error&) {
        // No thread to be had: the writer deflates everything itself.
      }
    }
  }
  changed_.notify_all();
}

std::optional<DeflatedContent> DeflateAhead::take(std::string_view content, int level) {
  if (level != level_) return std::nullopt;
  std::unique_lock lock(mutex_);
  for (Job& job : jobs_) {
    if (job.content.data() != content.data() || job.content.size() != content.size()) continue;
    if (job.state == State::Queued) {
      job.state = State::Claimed;  // the caller deflates it now; the thread passes it by
      return std::nullopt;
    }
    changed_.wait(lock, [&] { return job.state != State::Running; });
    if (job.state != State::Done) return std::nullopt;
    job.state = State::Claimed;
    return std::move(job.result);
  }
  return std::nullopt;
}

void DeflateAhead::run() {
  WholeDeflater deflater;
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stop_ || next_ < jobs_.size(); });
    if (stop_) return;
    Job& job = jobs_[next_++];
    if (job.state != State::Queued) continue;
    job.state = State::Running;
    lock.unlock();
    DeflatedContent result;
    bool done = false;
    try {
      result = deflated_content(deflater, job.content, level_);
      done = true;
    } catch (...) {
      // Left to the caller, which deflates it again and meets the failure itself.
    }
    lock.lock();
    job.result = std::move(result);
    job.state = done ? State::Done : State::Failed;
    changed_.notify_all();
  }
}

}  // namespace velmora::zip
