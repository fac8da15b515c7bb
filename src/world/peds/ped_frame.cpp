#include "world/peds/ped_frame.h"

#include "core/base/process_flags.h"
#include "core/base/stub_log.h"
#include "world/peds/ped_job_types.h"

namespace {
bool pos_searches_submitted = false;
bool quad_searches_submitted = false;
}  // namespace

void ped_spawn_search_wait_once() {
  if (pos_searches_submitted) {
    pos_searches_submitted = false;
    jq_wait(ped_spawn_pos_search_job_type, false, false);
  }
  if (quad_searches_submitted) {
    quad_searches_submitted = false;
    jq_wait(ped_spawn_quad_search_job_type, false, false);
  }
}

void ped_spawn_search_submit(const jq_job& job, bool quad) {
  jq_job copy = job;
  if (copy.descriptor == nullptr) copy.descriptor = quad ? &ped_spawn_quad_search_jqCallback : &ped_spawn_pos_search_jqCallback;
  copy.type_id = quad ? ped_spawn_quad_search_job_type : ped_spawn_pos_search_job_type;
  if (!jobs_enabled || copy.type_id < 0) {
    copy.descriptor->callback(&copy);
    return;
  }
  jq_submit(copy, jq_priority_normal);
  (quad ? quad_searches_submitted : pos_searches_submitted) = true;
}

void ped_frame_advance(float dt) {
  stub_call("ped_frame_advance", dt);
  ped_spawn_search_wait_once();
}

void ped_spawn_search() {
  stub_call("ped_spawn_search");
  ped_spawn_search_wait_once();
}

void spawn_frame_advance(float dt) { stub_call("spawn_frame_advance", dt); }

void fake_ped_textures_reset() { stub_call("fake_ped_textures_reset"); }
