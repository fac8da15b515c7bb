/*
 * Checks the start and stop of the job queue by running the real registration and unregistration
 * and reading back the engine's call log, the ids in the types and the queue's worker count. The
 * log gives the order of calls, so a test clears it before the step it wants to look at. Processor
 * count, worker limit and the queue are process-wide, so each test that starts the queue also
 * stops it and puts back the settings it changed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/call_log.h"
#include "app/app.h"
#include "core/base/process_flags.h"
#include "core/jobs/job_list.h"
#include "core/jobs/job_queue.h"
#include "core/jobs/job_type.h"
#include "win32/kernel/kernel_control.h"

namespace {

// Keeps the arguments of the engine records whose call name matches exactly, in log order, so
// comparing the result with a list checks names, order and number at once.
std::vector<std::string> job_type_records(const char* call) {
  std::vector<std::string> names;
  for (const platform::call_record& r : platform::call_log_snapshot())
    if (r.channel == "engine" && r.call == call) names.push_back(r.args);
  return names;
}

// The order the game relies on.
const std::vector<std::string> registration_order = {
    "animation_event_signal_jqCallback", "multi_animation_event_signal_jqCallback",
    "pre_animation_event_signal_jqCallback", "multi_pre_animation_event_signal_jqCallback",
    "animation_controller_jqCallback", "multi_animation_controller_jqCallback", "animation_signal_jqCallback",
    "multi_animation_signal_jqCallback", "animation_pose_jqCallback", "als_jqCallback", "als_mocomp_jqCallback",
    "multi_als_mocomp_jqCallback", "ai_inode_determiner_jqCallback", "ai_inode_jqCallback",
    "post_ai_inode_jqCallback", "ai_core_jqCallback", "pre_ai_core_jqCallback", "standing_jqCallback",
    "simple_rotators_jqCallback", "damage_interface_jqCallback", "prop_collisions_jqCallback",
    "ragdoll_collisions_jqCallback", "physical_interface_jqCallback", "ped_jqCallback", "vendor_jqCallback",
    "fake_ped_jqCallback", "ped_spawn_pos_search_jqCallback", "ped_spawn_quad_search_jqCallback",
    "trigger_enter_jqCallback", "ai_avoidance_jqCallback", "entity_sphere_region_helper_jqCallback",
    "game_sound_jqCallback", "vehicle_lod_jqCallback", "particle_frame_advance_jqCallback", "ikcrawl_jqCallback",
};

TEST(AppJobTypes, EveryJobTypeIsRegisteredAndUnregisteredInOneOrder) {
  processor_count = 8;
  // Cleared first so that the check below shows registration itself turning jobs on.
  jobs_enabled = false;
  platform::call_log_clear();
  app_register_job_types();
  EXPECT_TRUE(jobs_enabled);
  EXPECT_EQ(jq_worker_count(), 3);  // min(processors, 3)
  EXPECT_EQ(job_type_records("register"), registration_order);
  // A fresh table hands out its ids in order, so each type's id is its place.
  std::vector<std::string> listed;
  int32_t place = 0;
  // Walks the table beside a counter from 0, which ties each id to its position as well as to its
  // name.
  for (const job_type* type : app_job_types()) {
    listed.push_back(type->name);
    EXPECT_EQ(type->id, place++) << type->name;
  }
  EXPECT_EQ(listed, registration_order);

  app_unregister_job_types();
  // The log still holds the registrations; filtering by call name keeps them out of this
  // comparison.
  EXPECT_EQ(job_type_records("unregister"), registration_order);  // the same order, not reversed
  // An id of -1 marks a type as not registered.
  for (const job_type* type : app_job_types()) EXPECT_EQ(type->id, -1) << type->name;
  EXPECT_EQ(jq_worker_count(), 0);
  processor_count = 1;
}

// The heap lists are made before the first registration and freed after the
// last unregistration, each in one order; the static ones start empty.
TEST(AppJobTypes, TheModulesJobListsAreMadeAndFreedInOrder) {
  processor_count = 1;
  jq_job junk = {};
  // Leaves a job in a static list before start-up, so the size of 0 checked later shows that
  // starting empties it.
  job_list_append(&game_sound_submitted_jobs, junk);
  platform::call_log_clear();
  app_register_job_types();
  const std::vector<std::string> lists = {"ai_avoidance", "ped_spawn_search", "particle"};
  EXPECT_EQ(job_type_records("job_list_create"), lists);
  ASSERT_NE(ai_avoidance_submitted_jobs, nullptr);
  ASSERT_NE(ped_spawn_search_submitted_jobs, nullptr);
  ASSERT_NE(particle_submitted_jobs, nullptr);
  EXPECT_EQ(job_list_size(ai_avoidance_submitted_jobs), 0u);
  EXPECT_EQ(job_list_size(&game_sound_submitted_jobs), 0u);
  // The storage pointer must be gone too, not just the count.
  EXPECT_EQ(game_sound_submitted_jobs.begin, nullptr);
  std::vector<platform::call_record> records = platform::call_log_snapshot();
  // Gives the index of the first matching engine record, or -1 when there is none. It captures the
  // vector by reference, so after the log is taken again below it searches the new records.
  auto first_of = [&](const char* call) {
    for (size_t i = 0; i < records.size(); ++i)
      if (records[i].channel == "engine" && records[i].call == call) return static_cast<long>(i);
    return -1L;
  };
  EXPECT_LT(first_of("job_list_create"), first_of("register"));

  // The list has to grow to take forty jobs, and it is left full so that shut-down frees a list
  // that still holds entries.
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(job_list_append(particle_submitted_jobs, junk));
  EXPECT_EQ(job_list_size(particle_submitted_jobs), 40u);

  platform::call_log_clear();
  app_unregister_job_types();
  EXPECT_EQ(job_type_records("job_list_destroy"), lists);
  records = platform::call_log_snapshot();
  long last_unregister = -1;
  // Each match overwrites the last, leaving the index of the final unregistration; the first list
  // freed must come after it.
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].call == "unregister") last_unregister = static_cast<long>(i);
  EXPECT_GT(first_of("job_list_destroy"), last_unregister);
  EXPECT_EQ(ai_avoidance_submitted_jobs, nullptr);
  EXPECT_EQ(ped_spawn_search_submitted_jobs, nullptr);
  EXPECT_EQ(particle_submitted_jobs, nullptr);
}

TEST(AppJobTypes, OneProcessorGivesOneWorker) {
  processor_count = 1;
  const int32_t default_limit = app_worker_limit;
  // Sets the limit above the processor count, so the processor count decides.
  app_worker_limit = 3;
  app_register_job_types();
  EXPECT_EQ(jq_worker_count(), 1);
  app_unregister_job_types();
  app_worker_limit = default_limit;
}

// The queue starts one worker a processor, at most the limit: three by
// default, fewer when the command line asks for fewer.
TEST(AppJobTypes, TheWorkersAreTheProcessorsUpToTheLimit) {
  const int32_t default_limit = app_worker_limit;
  EXPECT_EQ(default_limit, 3);
  // Rows cover both sides of the minimum: 2 processors under a limit of 3 give 2, 15 give 3, and a
  // limit of 0 gives 0 even with 8.
  const struct {
    uint8_t processors;
    int32_t limit;
    int32_t workers;
  } cases[] = {{1, default_limit, 1}, {2, default_limit, 2}, {4, default_limit, 3}, {15, default_limit, 3},
               {8, 0, 0},           {8, 1, 1},             {1, 0, 0}};
  // Every row runs a full start and stop, so the queue is also shown to come up again after a
  // shut-down.
  for (const auto& c : cases) {
    processor_count = c.processors;
    app_worker_limit = c.limit;
    app_register_job_types();
    // The cast makes the message print a number, since a uint8_t would be streamed as a character.
    EXPECT_EQ(jq_worker_count(), c.workers) << int(c.processors) << " processors, limit " << c.limit;
    app_unregister_job_types();
  }
  app_worker_limit = default_limit;
  processor_count = 1;
}

}  // namespace
