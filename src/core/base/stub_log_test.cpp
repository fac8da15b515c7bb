/*
 * Checks that frame steps reach the call log only while the trace is on, and that nested scopes
 * restore the switch. The log and the switch are process-wide, so each test clears the log first
 * and expects the trace to be off when it ends.
 */
#include "core/base/stub_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/call_log.h"

namespace {

// Flattens each record to "call" or "call args", in log order, so a test can compare plain
// strings.
std::vector<std::string> engine_records() {
  std::vector<std::string> out;
  for (const platform::call_record& r : platform::call_log_snapshot())
    if (r.channel == "engine") out.push_back(r.args.empty() ? r.call : r.call + " " + r.args);
  return out;
}

TEST(FrameTrace, IsOffUnlessATestTurnsItOn) {
  ASSERT_FALSE(frame_trace_on());
  platform::call_log_clear();
  frame_trace("step_without_time");
  frame_trace("step_with_time", 0.25f);
  EXPECT_TRUE(engine_records().empty());
  // Session calls record whatever the switch says.
  stub_call("session_call");
  EXPECT_EQ(engine_records(), std::vector<std::string>{"session_call"});
}

TEST(FrameTrace, AScopeTurnsItOnAndPutsItBackAsItWas) {
  platform::call_log_clear();
  {
    frame_trace_scope outer;
    {
      // The inner scope saves true, because the outer one has already set the switch, so its end
      // leaves tracing on.
      frame_trace_scope inner;
      frame_trace("inner_step");
    }
    EXPECT_TRUE(frame_trace_on());  // the inner scope leaves the outer one's state
    frame_trace("outer_step", 0.1f);
  }
  EXPECT_FALSE(frame_trace_on());
  frame_trace("after_step");
  EXPECT_EQ(engine_records(), (std::vector<std::string>{"inner_step", "outer_step " + stub_arg(0.1f)}));
}

}  // namespace
