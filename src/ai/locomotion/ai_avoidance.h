#pragma once
// AI avoidance: its job type, the frame step that submits the avoidance jobs
// and the wait for them. The jobs of one frame run across the frame's end:
// the next application tick waits for them first thing (and so does the next
// frame's step before it submits new ones).
//
// TODO(ai): the avoidance jobs of the actors, submitted by the frame step,
// and their callback.

#include <cstdint>

#include "ai/core/info_node.h"
#include "core/jobs/job_type.h"
#include "core/math/vector3d.h"
#include "resources/mash/mash_vector.h"

// Its jobs are queued with ai_avoidance_job_type.submit (inline while jobs
// are off).
extern job_type ai_avoidance_job_type;

// Waits for the avoidance jobs submitted since the last wait, if any; the
// flags are jq_wait's.
void ai_avoidance_wait_jobs_once(int set_work_event, int set_second_event);

// The world frame's avoidance step: waits for the previous jobs, then
// submits this frame's.
void ai_avoidance_frame_advance();

// The avoidance module (kind 11) as the goto states consult it: once a
// frame `avoid` is asked with the goto's measurements; afterwards either its
// steering vector replaces the goto's direction, or it offers a detour (a
// route the goto copies into its layer's path points), or neither.
// TODO(ai): the probes, requests, hold and lerp behind `avoid`; until they
// come it answers "direction unchanged" (no steer, no detour).
class avoidance_inode : public info_node {
  MASH_CLASS_GLUE(avoidance_inode, "avoidance_inode", info_node)

 public:
  avoidance_inode() : steering(0.0f, 0.0f, 0.0f), detour{}, steering_active(0), detour_ready(0) {}
  explicit avoidance_inode(mash_in_place_t t) : info_node(t) {}
  ~avoidance_inode() override { detour.release(); }

  void avoid(const vector3d& direction, float distance, float horizontal, float vertical, const vector3d& target,
             bool on_final_leg, bool flatten, bool surface_based, float radius, float speed, float dt, bool strafe);
  bool is_steering() const { return steering_active != 0; }
  bool has_detour() const { return detour_ready != 0; }

  vector3d steering;              // replaces the direction while steering
  mash_vector<vector3d> detour;   // reverse visiting order, as routes are
  uint8_t steering_active;
  uint8_t detour_ready;
};
