#pragma once
// The crawl IK's process-wide state: it serves one crawler at a time. Every
// access goes through crawl_ik_lock (a non-recursive spin lock): take it
// with spin_lock_acquire, release it with crawl_ik_unlock.

#include <cstdint>

#include "anim/ik/crawl/crawl_ik_lock.h"
#include "anim/ik/crawl/crawl_ik_solvers.h"
#include "anim/jobs/animation_runtime_services.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

class entity_base;

// The limbs, in this order everywhere: left hand, right hand, left foot,
// right foot.
inline constexpr int crawl_limb_count = 4;
inline constexpr uint32_t crawl_ik_max_bones = 128;

// The four limb ends as animated this frame, and what the last pass kept for
// the next one to compare against.
struct crawl_limb_pose {
  matrix4x4 limb_matrices[crawl_limb_count];   // animated limb ends, in the crawler's entity space
  vector3d limb_local_positions[crawl_limb_count];  // x sideways, y height, z forward, entity space
  vector3d limb_world_positions[crawl_limb_count];  // animated limb ends in the world
  vector3d targets[crawl_limb_count];           // the last pass's final world targets
  vector3d planted_positions[crawl_limb_count];  // last accepted targets, in the limb root's frame
  uint8_t planted[crawl_limb_count];             // a planted position is held
  matrix4x4 root_matrices[crawl_limb_count];     // the limb roots' world matrices after the last pass
  float floor_offset;                            // the crawler's floor offset at capture

  // The matrices become identity; the rest is left as it is (zero in the
  // process-wide instances).
  crawl_limb_pose();
  void assign(const crawl_limb_pose& other) { *this = other; }
  // The crawler's hands and feet as animated this frame (from its own bone
  // matrices, not the buffer) and its floor offset (0 without a standing
  // interface). A crawler without bones has its limb ends at its origin.
  void capture(entity_base* crawler);
};

// The gathered collision geometry around the crawler, rebuilt every frame
// by the frame preparation.
using crawl_collision_query = collision_object_list;

struct crawl_ik_state {
  uint32_t crawl_ik_lock;  // 0 free, 1 held
  int32_t job_type = -1;  // the crawl IK's job type in the job queue; -1 while not registered
  crawl_surface_frame* surface;  // owned; null when no crawl has found a surface
  bool surface_found;
  int32_t disabled;  // the state's "disable_ik_crawl": non-zero makes the pass do nothing
  entity_base* crawler;  // the entity the move last placed, not owned
  crawl_collision_query* query;
  bool request_pending;
  bool results_ready;
  bool previous_pose_valid;  // set at the end of every pass
  bool saved_physics_enabled;
  matrix4x4 surface_frame_matrix;  // the crawler's surface point: rows side, up, forward; zero position
  vector3d start_point, start_normal, start_forward;
  matrix4x4 bone_buffer[crawl_ik_max_bones];  // the crawler's bones in entity space
  crawl_limb_pose previous_pose, current_pose;
  crawl_hand_reference hand_reference;  // the pass's, read afresh every pass
};

extern crawl_ik_state crawl_ik;

// The frame's forward becomes the part of direction in its surface plane,
// normalised; a direction along the up leaves it.
void crawl_surface_frame_realign_forward(crawl_surface_frame& frame, const vector3d& direction);
