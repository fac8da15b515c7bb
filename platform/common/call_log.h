// One ordered log of calls across every stand-in, so tests can check the
// orders the engine must keep (shut-down order, device calls per draw, sound
// start-up order). Inert unless read: recording is cheap and bounded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct call_record {
  uint64_t sequence;    // process-wide, rising
  uint32_t thread_id;   // host_thread_id of the caller, as GetCurrentThreadId gives it
  std::string channel;  // "win32", "twl", "xinput", "d3d9", "wwise", "adclient", "engine", ...
  std::string call;     // the call's name, e.g. "XInputSetState"
  std::string args;     // a short rendering of the arguments and result
};

// Appends one record; `args` is kept as given (a temporary is moved in, not
// copied). Thread-safe.
void call_log_record(const char* channel, const char* call, std::string args = std::string());

// The raw arguments of a call recorded often (a sound object's position
// every frame): kept as words and written out as the record's `args` only
// when the log is read, by the recorder's own `format`.
struct call_words {
  static constexpr size_t most = 12;
  uint32_t words[most];
};
using call_words_format = std::string (*)(const call_words& words);
// Appends one record whose args `format` writes from `words` when read.
// `channel` and `call` must be string literals (kept as pointers). Thread-safe.
void call_log_record_words(const char* channel, const char* call, call_words_format format, const call_words& words);

// A copy of every record since the last clear (or start), in order.
std::vector<call_record> call_log_snapshot();

// Only the calls of one channel, names only, in order ("" = every channel).
std::vector<std::string> call_log_calls(const char* channel = "");

void call_log_clear();

// Keeps at most this many records (oldest dropped); default 1,000,000.
void call_log_set_capacity(size_t records);

}  // namespace platform
