#pragma once
// Entry points of subsystems that are not built yet record each call in the
// "engine" channel of the call log, so the orders the frame and the session
// keep can be read back while the subsystems themselves are still to come.
// Time steps are written with "%.9g", which gives a float back exactly.
//
// Calls made once per session (start-up, shut-down, session changes) record
// always. The steps of every frame record only while the frame trace is on:
// a normal run pays one relaxed load per step and formats and locks nothing.
// Tests that read a frame's order turn it on with a frame_trace_scope.

#include <atomic>
#include <string>

// The text stub_call writes for a time step.
std::string stub_arg(float seconds);

void stub_call(const char* name);
void stub_call(const char* name, float seconds);
void stub_call(const char* name, const std::string& args);

// ---- the frame trace ----

extern std::atomic<bool> frame_trace_switch;

inline bool frame_trace_on() { return frame_trace_switch.load(std::memory_order_relaxed); }

// A frame step's record, made only while the trace is on. Callers with
// arguments to format test frame_trace_on() first.
inline void frame_trace(const char* name) {
  if (frame_trace_on()) stub_call(name);
}
inline void frame_trace(const char* name, float seconds) {
  if (frame_trace_on()) stub_call(name, seconds);
}

// Turns the frame trace on for its lifetime and back to what it was after.
class frame_trace_scope {
 public:
  frame_trace_scope() : was_(frame_trace_switch.exchange(true, std::memory_order_relaxed)) {}
  ~frame_trace_scope() { frame_trace_switch.store(was_, std::memory_order_relaxed); }
  frame_trace_scope(const frame_trace_scope&) = delete;
  frame_trace_scope& operator=(const frame_trace_scope&) = delete;

 private:
  bool was_;
};
