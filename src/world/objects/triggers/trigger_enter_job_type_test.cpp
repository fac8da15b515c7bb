/*
 * Puts stale values in the global enter state, registers the job type on a live job queue, and
 * checks that registration rewrote the state.
 */
#include "world/objects/triggers/trigger_enter_job_type.h"

#include <gtest/gtest.h>

namespace {

// Whatever a previous run left, registration starts the tests afresh.
TEST(TriggerEnterJobType, RegistrationSetsTheTriggerManagersStateAndCallback) {
  jq_init();
  jq_set_job_type_capacity(8);
  // Non-zero values first, so the zero checks below cannot pass on the state's initial values.
  trigger_manager_enter_state.counters[0] = 5;
  trigger_manager_enter_state.counters[1] = 6;
  for (uint8_t& flag : trigger_manager_enter_state.flags) flag = 1;
  trigger_manager_enter_state.enter_callback = nullptr;
  // Registration also runs the hook that copies the id into the enter state, so both must agree
  // afterwards.
  trigger_enter_job_type.register_type();
  EXPECT_GE(trigger_enter_job_type.id, 0);
  EXPECT_EQ(trigger_manager_enter_state.job_type, trigger_enter_job_type.id);
  EXPECT_EQ(trigger_manager_enter_state.counters[0], 0u);
  EXPECT_EQ(trigger_manager_enter_state.counters[1], 0u);
  for (uint8_t flag : trigger_manager_enter_state.flags) EXPECT_EQ(flag, 0);
  EXPECT_EQ(trigger_manager_enter_state.enter_callback, &trigger_enter_job);
  EXPECT_EQ(trigger_enter_job_type.descriptor.callback, &trigger_enter_job);
  trigger_enter_job_type.unregister_type();
  EXPECT_EQ(trigger_enter_job_type.id, -1);
  jq_shutdown();
}

}  // namespace
