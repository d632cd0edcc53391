// deflate_ahead.h - new parts deflated on a second thread while the caller goes on, taken by the writer.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "zip/deflate.h"

namespace velmora::zip {

/// A content deflated as Writer::add_file deflates it: its CRC-32 and raw DEFLATE stream.
struct DeflatedContent {
  uint32_t crc = 0;
  std::string packed;
};

/// `content` deflated by `deflater` at zlib `level`, with its CRC-32.
DeflatedContent deflated_content(WholeDeflater& deflater, std::string_view content, int level);

/// Deflates the contents it is given on a second thread, in the order given, while the
/// caller goes on with its other work (the edits of the next slides, the copy of the
/// entries before a new part), so that a writer that reaches a content later takes its
/// stream instead of deflating it then. Same bytes as deflating in turn: the same
/// compressor at the same level.
///
/// The caller keeps each content alive and unchanged until this object is gone. A content
/// the thread has not started when it is taken is left to the caller (take() returns
/// nothing), so the caller never waits for a thread that waits for a core; one the thread
/// is deflating is waited for. A failure on the thread (out of memory) is left to the
/// caller the same way, which then fails where it would have failed anyway. No thread to
/// be had, or every core already running a call (a_core_is_free): everything is left to the
/// caller.
class DeflateAhead {
 public:
  /// Contents are deflated at zlib `level` (0-9), the level the writer will ask for.
  explicit DeflateAhead(int level = new_content_level());
  ~DeflateAhead();
  DeflateAhead(const DeflateAhead&) = delete;
  DeflateAhead& operator=(const DeflateAhead&) = delete;

  /// Queues `content`; the thread starts with the first content.
  void add(std::string_view content);
  /// The stream of `content` (the same bytes in memory as were added) at `level`, when the
  /// thread has it or is making it; nothing for a content not added, not started, failed,
  /// or asked for at another level.
  std::optional<DeflatedContent> take(std::string_view content, int level);

 private:
  enum class State { Queued, Running, Done, Failed, Claimed };
  struct Job {
    std::string_view content;
    State state = State::Queued;
    DeflatedContent result;
  };
  void run();

  const int level_;
  std::mutex mutex_;  // guards what follows
  std::condition_variable changed_;
  std::deque<Job> jobs_;  // references stay valid as jobs are added at the back
  size_t next_ = 0;       // the first job the thread has not looked at
  bool stop_ = false;
  bool started_ = false;  // a thread was tried (it may not have been had)
  std::thread thread_;
};

}  // namespace velmora::zip
