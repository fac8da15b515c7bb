#pragma once
// The ped job's activity step: from a ped's distance to the camera and to
// the focus (the hero, or the camera without one) it decides whether a
// dormant ped is brought back near the camera, and whether an active ped
// keeps full detail, drops to reduced detail or goes back to the pool; and
// it keeps the frame's ped counts. Jobs of many peds run it at once on the
// job queue's threads: the counts are the only shared state it writes, and
// only through interlocked operations. The cap tests read them without a
// lock, so a frame may pass a cap by the number of jobs running.

#include <cstdint>

#include "core/math/vector3d.h"
#include "win32/win_kernel.h"

class ped;

// The three positions the ped manager's frame hands every ped job.
struct ped_activity_view {
  vector3d focus;
  vector3d camera;
  vector3d camera_axis;
};

struct ped_activity_counts {
  volatile LONG active;        // active peds this frame (not in cars)
  volatile LONG in_cars;       // active peds in cars this frame
  volatile LONG brought_back;  // dormant peds brought back since the last reset
};
extern ped_activity_counts g_ped_activity_counts;

struct ped_activity_tunables {
  float keep_distance;  // beyond this from both camera and focus a ped is far
  float far_distance;   // horizontally from the camera, times far_scale
  float far_scale;      // 1.0, or 0.5 while the camera is below height 0
  float height_limit;   // with the camera below 0, farther above or below is culled
  float near_band;      // within it collisions and detail follow the ped's wishes
  float close_band;     // within it: collisions on, full detail
  LONG ped_cap;
  LONG first_activation;
};
extern ped_activity_tunables g_ped_activity_tunables;

// Bits of the wander module's flag word that the step reads and sets.
inline constexpr uint32_t ped_wander_locked_full = 1u << 11;
inline constexpr uint32_t ped_wander_no_close_avoidance = 1u << 19;
inline constexpr uint32_t ped_wander_animation_reduced = 1u << 20;
inline constexpr uint32_t ped_wander_kept_reduced = 1u << 21;
inline constexpr uint32_t ped_wander_collisions_at_reduced = 1u << 22;
inline constexpr uint32_t ped_wander_placed = 1u << 25;

// What the step asks of a ped.
struct ped_activity_ops {
  // Flag bit 9 set and second-flag bit 12 clear.
  bool (*is_active)(ped* p);
  // The wander module's flag word (null without a wander module).
  uint32_t* (*wander_flags)(ped* p);
  // The wander module's attachment asks for full detail (its flag bit 1).
  bool (*attachment_forces_full_detail)(ped* p);
  bool (*in_car)(ped* p);
  void (*position)(ped* p, vector3d& out);
  bool (*place)(ped* p, const vector3d& camera, const vector3d& camera_axis, bool anew, bool check_distance);
  void (*reset)(ped* p);
  bool (*may_be_culled)(ped* p);
  // ped_set_collisions: nothing when the collision state is `on` already.
  void (*set_collisions)(ped* p, bool on, bool avoidance);
  // ped_set_animation_detail: the controller's update and detail switches,
  // then the animation logic system's update-off switch with !update_on.
  void (*set_animation_detail)(ped* p, bool detail_on, bool update_on);
  // The flag word of interface 15 of the ped's table (null without it).
  uint32_t* (*interface_15_flags)(ped* p);
  // The entity's virtual link test.
  bool (*link_test)(ped* p);
};
// The operations in force for the ped jobs: the ped manager's, over the
// pooled peds' entities.
const ped_activity_ops& ped_activity_ped_ops();

// The ped manager's frame, before it submits the jobs: the frame's counts
// start at 0 and the far scale follows the camera's height.
void ped_activity_frame_begin(const vector3d& camera);
// On a change of game mode the brought-back count restarts at 1.
void ped_activity_mode_changed();

// The step: the value the ped job returns.
bool ped_activity_step(ped* p, const ped_activity_view& view, const ped_activity_ops& ops);
