/*
 * Forwards each stub call to the call log under one channel, turning a time step into text first;
 * the trace switch starts off, so frame steps record nothing by default.
 */
#include "core/base/stub_log.h"

#include <cstdio>

#include "common/call_log.h"

std::string stub_arg(float seconds) {
  char text[32];
  snprintf(text, sizeof(text), "%.9g", static_cast<double>(seconds));
  return text;
}

void stub_call(const char* name) { platform::call_log_record("engine", name); }

void stub_call(const char* name, float seconds) { platform::call_log_record("engine", name, stub_arg(seconds)); }

void stub_call(const char* name, const std::string& args) { platform::call_log_record("engine", name, args); }

std::atomic<bool> frame_trace_switch{false};
