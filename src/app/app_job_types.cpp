// Start-up and shut-down of the job queue with every module's job type.

#include <algorithm>

#include "ai/locomotion/walking/ai_avoidance.h"
#include "ai/framework/ai_job_types.h"
#include "ai/traffic/vehicle_lod_job_type.h"
#include "anim/jobs/animation_job_types.h"
#include "anim/jobs/ikcrawl_job_type.h"
#include "audio/game_sound.h"
#include "app/app.h"
#include "core/base/process_flags.h"
#include "core/jobs/job_list.h"
#include "core/jobs/job_type.h"
#include "core/locks/recursive_lock.h"
#include "interfaces/runtime/interface_job_types.h"
#include "entity/frame/simple_rotators.h"
#include "physics/collision_job_types.h"
#include "render/city/entity_sphere_region_job_type.h"
#include "world/effects/particles/particle_job_type.h"
#include "world/peds/crowd/ped_job_types.h"
#include "world/objects/triggers/trigger_enter_job_type.h"

namespace {

// The one list of the job types. The order is fixed: registration and
// unregistration both run down it (unregistration is not reversed).
job_type* const job_types[] = {
    &animation_event_signal_job_type,
    &multi_animation_event_signal_job_type,
    &pre_animation_event_signal_job_type,
    &multi_pre_animation_event_signal_job_type,
    &animation_controller_job_type,
    &multi_animation_controller_job_type,
    &animation_signal_job_type,
    &multi_animation_signal_job_type,
    &animation_pose_job_type,
    &als_job_type,
    &als_mocomp_job_type,
    &multi_als_mocomp_job_type,
    &ai_inode_determiner_job_type,
    &ai_inode_job_type,
    &post_ai_inode_job_type,
    &ai_core_job_type,
    &pre_ai_core_job_type,
    &standing_job_type,
    &simple_rotators_job_type,
    &damage_interface_job_type,
    &prop_collisions_job_type,
    &ragdoll_collisions_job_type,
    &physical_interface_job_type,
    &ped_job_type,
    &vendor_job_type,
    &fake_ped_job_type,
    &ped_spawn_pos_search_job_type,
    &ped_spawn_quad_search_job_type,
    &trigger_enter_job_type,
    &ai_avoidance_job_type,
    &entity_sphere_region_helper_job_type,
    &game_sound_job_type,
    &vehicle_lod_job_type,
    &particle_frame_advance_job_type,
    &ikcrawl_job_type,
};

}  // namespace

// The span views the static table itself, so it stays valid for the life of the process, and each
// type's current id can be read through its pointers.
std::span<job_type* const> app_job_types() { return job_types; }

// The queue is set up first, then the job lists, then the types, so nothing is registered before
// the lists its module fills exist.
void app_register_job_types() {
  jobs_enabled = true;
  jq_init();
  jq_set_job_capacity(1024);
  jq_set_job_type_capacity(256);
  // The smaller number wins: 8 processors with a limit of 3 give 3 workers, 1 processor gives 1,
  // and a limit of 0 gives none. Naming int32_t lets the two operands differ in integer type.
  jq_set_worker_count(std::min<int32_t>(processor_count, app_worker_limit));
  global_recursive_locks_init();
  job_lists_start();
  // A fresh table numbers types as they come, so the first entry gets id 0 and the crawl IK, last
  // of 35, gets 34. An entry inserted midway shifts the id of each one after it.
  for (job_type* type : job_types) {
    // The crawl IK keeps its type's id in its own state.
    if (type == &ikcrawl_job_type)
      crawl_ik_register_job();
    else
      type->register_type();
  }
}

void app_unregister_job_types() {
  // Takes the same branch as registration, because the crawl IK's id has to be cleared where it is
  // kept.
  for (job_type* type : job_types) {
    if (type == &ikcrawl_job_type)
      crawl_ik_unregister_job();
    else
      type->unregister_type();
  }
  // The lists go only after the last type is unregistered, and before the queue stops.
  job_lists_stop();
  jq_stop();
  jq_shutdown();
}
