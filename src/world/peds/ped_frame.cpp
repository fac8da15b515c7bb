#include "world/peds/ped_frame.h"

#include "core/base/stub_log.h"
#include "render/ngl/ngl_record.h"
#include "world/peds/ped_job_types.h"

void ped_spawn_search_wait_once() {
  ped_spawn_pos_search_job_type.wait();
  ped_spawn_quad_search_job_type.wait();
}

void ped_frame_advance(float dt) {
  frame_trace("ped_frame_advance", dt);
  ped_spawn_search_wait_once();
}

void ped_spawn_search() {
  frame_trace("ped_spawn_search");
  ped_spawn_search_wait_once();
}

void spawn_frame_advance(float dt) { frame_trace("spawn_frame_advance", dt); }

void fake_ped_textures_reset() { stub_call("fake_ped_textures_reset"); }

void fake_peds_draw() { ngl_record_call("fake_peds_draw"); }
