// Start-up and shut-down of the job queue with every module's job type.

#include <algorithm>

#include "ai/locomotion/ai_avoidance.h"
#include "ai/framework/ai_job_types.h"
#include "ai/traffic/vehicle_lod_job_type.h"
#include "anim/animation_job_types.h"
#include "anim/ikcrawl_job_type.h"
#include "audio/game_sound.h"
#include "app/app.h"
#include "core/base/process_flags.h"
#include "core/jobs/job_list.h"
#include "core/jobs/job_queue.h"
#include "core/locks/recursive_lock.h"
#include "interfaces/interface_job_types.h"
#include "entity/frame/simple_rotators.h"
#include "physics/collision_job_types.h"
#include "render/world/entity_sphere_region_job_type.h"
#include "world/effects/particle_job_type.h"
#include "world/peds/ped_job_types.h"
#include "world/objects/trigger_enter_job_type.h"

namespace {

// Registration order is fixed; unregistration runs in the same order.
struct job_type_entry {
  void (*register_type)();
  void (*unregister_type)();
};

const job_type_entry job_types[] = {
    {register_animation_event_signal_job_type, unregister_animation_event_signal_job_type},
    {register_multi_animation_event_signal_job_type, unregister_multi_animation_event_signal_job_type},
    {register_pre_animation_event_signal_job_type, unregister_pre_animation_event_signal_job_type},
    {register_multi_pre_animation_event_signal_job_type, unregister_multi_pre_animation_event_signal_job_type},
    {register_animation_controller_job_type, unregister_animation_controller_job_type},
    {register_multi_animation_controller_job_type, unregister_multi_animation_controller_job_type},
    {register_animation_signal_job_type, unregister_animation_signal_job_type},
    {register_multi_animation_signal_job_type, unregister_multi_animation_signal_job_type},
    {register_animation_pose_job_type, unregister_animation_pose_job_type},
    {register_als_job_type, unregister_als_job_type},
    {register_als_mocomp_job_type, unregister_als_mocomp_job_type},
    {register_multi_als_mocomp_job_type, unregister_multi_als_mocomp_job_type},
    {register_ai_inode_determiner_job_type, unregister_ai_inode_determiner_job_type},
    {register_ai_inode_job_type, unregister_ai_inode_job_type},
    {register_post_ai_inode_job_type, unregister_post_ai_inode_job_type},
    {register_ai_core_job_type, unregister_ai_core_job_type},
    {register_pre_ai_core_job_type, unregister_pre_ai_core_job_type},
    {register_standing_job_type, unregister_standing_job_type},
    {simple_rotators_register_job_type, simple_rotators_unregister_job_type},
    {register_damage_interface_job_type, unregister_damage_interface_job_type},
    {register_prop_collisions_job_type, unregister_prop_collisions_job_type},
    {register_ragdoll_collisions_job_type, unregister_ragdoll_collisions_job_type},
    {register_physical_interface_job_type, unregister_physical_interface_job_type},
    {register_ped_job_type, unregister_ped_job_type},
    {register_vendor_job_type, unregister_vendor_job_type},
    {register_fake_ped_job_type, unregister_fake_ped_job_type},
    {register_ped_spawn_pos_search_job_type, unregister_ped_spawn_pos_search_job_type},
    {register_ped_spawn_quad_search_job_type, unregister_ped_spawn_quad_search_job_type},
    {register_trigger_enter_job_type, unregister_trigger_enter_job_type},
    {register_ai_avoidance_job_type, unregister_ai_avoidance_job_type},
    {register_entity_sphere_region_helper_job_type, unregister_entity_sphere_region_helper_job_type},
    {register_game_sound_job_type, unregister_game_sound_job_type},
    {register_vehicle_lod_job_type, unregister_vehicle_lod_job_type},
    {register_particle_frame_advance_job_type, unregister_particle_frame_advance_job_type},
    {register_ikcrawl_job_type, unregister_ikcrawl_job_type},
};

}  // namespace

void app_register_job_types() {
  jobs_enabled = true;
  jq_init();
  jq_set_job_capacity(1024);
  jq_set_job_type_capacity(256);
  jq_set_worker_count(std::min<int32_t>(processor_count, 3));
  global_recursive_locks_init();
  job_lists_start();
  for (const job_type_entry& entry : job_types) entry.register_type();
}

void app_unregister_job_types() {
  for (const job_type_entry& entry : job_types) entry.unregister_type();
  job_lists_stop();
  jq_stop();
  jq_shutdown();
}
