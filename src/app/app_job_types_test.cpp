#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/call_log.h"
#include "app/app.h"
#include "core/base/process_flags.h"
#include "core/jobs/job_queue.h"
#include "core/jobs/job_type.h"
#include "win32/kernel_control.h"

namespace {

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
  jobs_enabled = false;
  platform::call_log_clear();
  app_register_job_types();
  EXPECT_TRUE(jobs_enabled);
  EXPECT_EQ(jq_worker_count(), 3);  // min(processors, 3)
  EXPECT_EQ(job_type_records("register"), registration_order);
  // A fresh table hands out its ids in order, so each type's id is its place.
  std::vector<std::string> listed;
  int32_t place = 0;
  for (const job_type* type : app_job_types()) {
    listed.push_back(type->name);
    EXPECT_EQ(type->id, place++) << type->name;
  }
  EXPECT_EQ(listed, registration_order);

  app_unregister_job_types();
  EXPECT_EQ(job_type_records("unregister"), registration_order);  // the same order, not reversed
  for (const job_type* type : app_job_types()) EXPECT_EQ(type->id, -1) << type->name;
  EXPECT_EQ(jq_worker_count(), 0);
  processor_count = 1;
}

TEST(AppJobTypes, OneProcessorGivesOneWorker) {
  processor_count = 1;
  app_register_job_types();
  EXPECT_EQ(jq_worker_count(), 1);
  app_unregister_job_types();
}

}  // namespace
