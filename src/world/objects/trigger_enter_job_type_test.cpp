/*
 * Checks that registering the job type replaces the trigger manager's leftover enter-test state.
 * The job queue is started first and shut down last, with registration and unregistration between.
 */
#include "world/objects/trigger_enter_job_type.h"

#include <gtest/gtest.h>

namespace {

// Whatever a previous run left, registration starts the tests afresh.
TEST(TriggerEnterJobType, RegistrationSetsTheTriggerManagersStateAndCallback) {
  jq_init();
  jq_set_job_type_capacity(8);
  // Non-zero counters and flags and a null callback are planted here, so a registration that
  // skipped one of these fields would fail below instead of passing on values that were already
  // right.
  trigger_manager_enter_state.counters[0] = 5;
  trigger_manager_enter_state.counters[1] = 6;
  for (uint8_t& flag : trigger_manager_enter_state.flags) flag = 1;
  trigger_manager_enter_state.enter_callback = nullptr;
  register_trigger_enter_job_type();
  EXPECT_GE(trigger_enter_job_type, 0);
  EXPECT_EQ(trigger_manager_enter_state.job_type, trigger_enter_job_type);
  EXPECT_EQ(trigger_enter_jqCallback.job_type, trigger_enter_job_type);
  EXPECT_EQ(trigger_enter_jqCallback.self, &trigger_enter_jqCallback);
  EXPECT_EQ(trigger_manager_enter_state.counters[0], 0u);
  EXPECT_EQ(trigger_manager_enter_state.counters[1], 0u);
  for (uint8_t flag : trigger_manager_enter_state.flags) EXPECT_EQ(flag, 0);
  EXPECT_EQ(trigger_manager_enter_state.enter_callback, &trigger_enter_job);
  EXPECT_EQ(trigger_enter_jqCallback.base.callback, &trigger_enter_job);
  unregister_trigger_enter_job_type();
  EXPECT_EQ(trigger_enter_job_type, -1);
  jq_shutdown();
}

}  // namespace
