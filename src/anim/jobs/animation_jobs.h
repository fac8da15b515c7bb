#pragma once
// The frame's animation work lists and their submission as jobs: pre-event
// signals, controller updates, animation signals, animation events, poses in
// passes through the pose arena, then motion compensators, each step waiting
// for its jobs before the next.

#include <cstdint>

#include "core/base/service_table.h"

struct animation_controller_handle;
struct controller_layer;
class actor;
struct jq_job;
namespace als {
class state_machine;
class motion_compensator;
}  // namespace als

inline constexpr uint32_t animation_work_list_capacity = 500;
// More entries than this go out as multi_ jobs of ten.
inline constexpr uint32_t animation_single_job_limit = 20;
inline constexpr uint32_t animation_multi_job_entries = 10;
inline constexpr uint32_t animation_pose_arena_bytes = 131072;
inline constexpr uint32_t animation_pose_arena_alignment = 16;
inline constexpr uint32_t animation_pose_bytes_per_bone = 64;

// The frame's work lists, filled by the logic systems' frame updates (under
// the animation batch lock) and emptied at the end of animation_submit_jobs.
// An entry beyond a list's capacity is dropped, with one report per list and
// frame.
void animation_manager_add_pre_event(als::state_machine* machine, float dt);
void animation_manager_add_controller(animation_controller_handle* handle, float dt);
void animation_manager_add_layer(controller_layer* layer);  // null: the layer had nothing to play
void animation_manager_add_event(als::state_machine* machine);
void animation_manager_add_mocomp(als::motion_compensator* mocomp, float dt);
uint32_t animation_manager_controller_count();
// An owner destroyed while the lists wait for their jobs (an event or signal
// callback that destroys its actor): the entries of its controller (and of
// the controller's layers), of a state machine or of a motion compensator
// are cleared, so that the steps still to run pass over them.
void animation_manager_forget_controller(animation_controller_handle* handle);
void animation_manager_forget_machine(als::state_machine* machine);
void animation_manager_forget_mocomp(als::motion_compensator* mocomp);
// Empties every list (also re-arms the overflow reports).
void animation_manager_clear();

// What the jobs read of the logic systems' state machines and motion
// compensators, installed by the logic system. Until it is, a machine has no
// controller, layer or events; a motion compensator runs its own update.
// TODO(anim): the logic systems' machines, their event processing and the
// motion compensators' update.
struct animation_job_services {
  animation_controller_handle* (*machine_controller)(als::state_machine* machine);
  int32_t (*machine_layer)(als::state_machine* machine);
  // The machine's animation event processing over a stretch of phase, on the
  // entered state's first (list 0) or second (list 1) event list.
  void (*process_events)(als::state_machine* machine, uint32_t list, float from, float to, actor* owner);
  void (*mocomp_update)(als::motion_compensator* mocomp, float dt);
  // The manager's end-of-animation step, after every step of the frame.
  void (*end_of_animation)();
};
extern service_table<animation_job_services> animation_jobs;

// Submits the frame's animation work; with use_jobs false (or another
// animation batch open, or jobs off) every callback runs inline in list
// order.
void animation_submit_jobs(bool use_jobs);

// Queues the signal job of one layer (or with immediate runs it at once) when
// the controller exists, has no external driver, is not update-disabled and
// the layer has a track.
void submit_layer_signal(animation_controller_handle* handle, uint32_t layer, bool immediate);

// The job callbacks.
void animation_signal_job(jq_job* job);
void multi_animation_signal_job(jq_job* job);
void pre_animation_event_signal_job(jq_job* job);
void multi_pre_animation_event_signal_job(jq_job* job);
void animation_event_signal_job(jq_job* job);
void multi_animation_event_signal_job(jq_job* job);
void als_mocomp_job(jq_job* job);

// The pose arena's passes of the last animation_submit_jobs (for tests and
// diagnostics).
uint32_t animation_pose_passes_last_frame();
