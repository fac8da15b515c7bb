#include "anim/jobs/animation_frame.h"

#include "anim/als/frame/als_frame_registry.h"
#include "anim/jobs/animation_jobs.h"
#include "anim/mocomp/animation_add_on.h"
#include "core/base/stub_log.h"

bool animation_step_done = false;

void animation_frame_advance(float dt) {
  frame_trace("animation_frame_advance", dt);
  // The logic systems' frame pass fills the work lists (its groups submit
  // their own animation jobs as they go); what is left queued goes out here.
  als::als_frame_pass(dt);
  animation_submit_jobs(true);
}

void mocomp_frame_advance(float dt) {
  frame_trace("mocomp_frame_advance", dt);
  animation_add_on_update_all(dt);
}
