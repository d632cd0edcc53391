// part_stream.cpp - the writing thread of PartStream.
#include "fill/part_stream.h"

namespace velmora::fill {

PartStream::PartStream(zip::Writer& writer, int level, size_t max_waiting)
    : writer_(writer), level_(level), max_waiting_(max_waiting), thread_([this] { run(); }) {}

PartStream::~PartStream() {
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
    // Waiting parts are dropped, so the thread stops after the part it may be writing instead of
    // writing the rest.
    queue_.clear();
  }
  changed_.notify_all();
  // After finish() the thread is already joined and no longer joinable, so the join is skipped.
  if (thread_.joinable()) thread_.join();
}

void PartStream::rethrow_failure() {
  if (failure_) std::rethrow_exception(failure_);  // sticky: every later call fails too
}

void PartStream::add(std::string name, std::string content) {
  std::unique_lock lock(mutex_);
  // One part larger than the bound still passes, alone.
  if (!(failure_ || waiting_ == 0 || waiting_ + content.size() <= max_waiting_)) {
    adder_waits_ = true;
    changed_.wait(lock, [&] { return failure_ || waiting_ == 0 || waiting_ + content.size() <= max_waiting_; });
    adder_waits_ = false;
  }
  rethrow_failure();
  waiting_ += content.size();
  queue_.emplace_back(std::move(name), std::move(content));
  const bool wake = writer_waits_;
  lock.unlock();
  if (wake) changed_.notify_all();  // a syscall only when the thread sleeps
}

void PartStream::finish() {
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  const std::lock_guard lock(mutex_);
  rethrow_failure();
}

void PartStream::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    if (!closing_ && queue_.empty()) {
      writer_waits_ = true;
      changed_.wait(lock, [&] { return closing_ || !queue_.empty(); });
      writer_waits_ = false;
    }
    // The queue is empty here only when closing, so finish() joins only after every queued part
    // has been taken and written.
    if (queue_.empty()) return;
    std::pair<std::string, std::string> part = std::move(queue_.front());
    queue_.pop_front();
    // The lock is released during the write so that add() can queue the next part meanwhile.
    lock.unlock();
    std::exception_ptr failure;
    try {
      writer_.add_file(part.first, part.second, zip::Method::Deflate, zip::DosDateTime{}, level_);
    } catch (...) {
      failure = std::current_exception();
    }
    const size_t size = part.second.size();
    part = {};  // freed before the next part is taken
    lock.lock();
    // Subtracted only after the write, so waiting_ also counts the part being written.
    waiting_ -= size;
    if (failure) {
      failure_ = failure;
      // Clearing the queue and zeroing waiting_ makes a blocked add() wake and rethrow instead of
      // waiting for bytes that will never be written.
      queue_.clear();
      waiting_ = 0;
    }
    if (failure || adder_waits_) changed_.notify_all();
    if (failure) return;
  }
}

}  // namespace velmora::fill
