// part_stream.h - new parts deflated and written into an archive on a second thread while the caller
// makes the next ones, so a report's slides cost the time of making them, not of making and packing them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "zip/writer.h"

namespace velmora::fill {

/// Writes DEFLATE entries into `writer` on a thread of its own, in the order they are added. The writer
/// belongs to the stream from construction until finish() returns: the caller must not touch it meanwhile.
/// At most `max_waiting` bytes of content wait to be written; add() blocks while more do, so memory stays
/// flat however many parts pass through. A failure on the thread (a duplicate name, a part too large, a
/// sink that cannot write) is thrown again by the next add() or by finish(). Destroyed before finish(), the
/// stream drops what still waits and stops: the archive is then incomplete and must be discarded.
class PartStream {
 public:
  PartStream(zip::Writer& writer, int level, size_t max_waiting = size_t{1} << 20);
  ~PartStream();
  PartStream(const PartStream&) = delete;
  PartStream& operator=(const PartStream&) = delete;

  /// Queues the part `name` with `content`, deflated at the stream's level.
  void add(std::string name, std::string content);
  /// Waits until every queued part is written and ends the thread; the writer is the caller's again.
  void finish();

 private:
  void run();
  void rethrow_failure();  // with the lock held

  zip::Writer& writer_;
  const int level_;
  const size_t max_waiting_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<std::string, std::string>> queue_;
  size_t waiting_ = 0;  // content bytes queued or being written
  bool closing_ = false;
  bool adder_waits_ = false;   // add() sleeps until the thread has written enough
  bool writer_waits_ = false;  // the thread sleeps until a part comes
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace velmora::fill
