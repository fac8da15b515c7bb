/*
 * Runs the peds' share of a world frame as a fixed sequence, first waiting out the spawn searches,
 * then ageing the spectacle points, rebuilding the sidewalk candidates and running the ped jobs;
 * the spawner and fake ped entry points only trace or record their call.
 */
#include "world/peds/ped_frame.h"

#include "ai/civilian/sidewalk/sidewalk_link.h"
#include "ai/civilian/attractions/attraction_points.h"
#include "core/base/stub_log.h"
#include "render/ngl/ngl_record.h"
#include "world/peds/ped_activity.h"
#include "world/peds/ped_job_types.h"

void ped_spawn_search_wait_once() {
  ped_spawn_pos_search_job_type.wait();
  ped_spawn_quad_search_job_type.wait();
}

void ped_jobs_run(ped* const* peds, uint32_t count, const ped_activity_view& view) {
  ped_activity_frame_begin(view.camera);
  for (uint32_t i = 0; i < count; ++i) {
    jq_job job{};
    // The payload words carry plain 32-bit addresses, so neither the ped nor the view is copied
    // for the job.
    job.payload[0] = reinterpret_cast<uint32_t>(peds[i]);
    job.payload[1] = reinterpret_cast<uint32_t>(&view);
    ped_job_type.submit(job);
  }
  ped_job_type.wait();
}

void ped_frame_advance(float dt) {
  frame_trace("ped_frame_advance", dt);
  ped_spawn_search_wait_once();
  spectacle_frame_advance(dt);
  sidewalk_candidates_rebuild();
  // TODO(world): the ped pool, and the focus (the hero's position, else the
  // camera's), camera position and axis the ped manager takes each frame.
  static const ped_activity_view no_view = {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}};
  // With a count of zero the null array is never read, yet the activity frame still begins and the
  // wait still runs.
  ped_jobs_run(nullptr, 0, no_view);
}

void ped_spawn_search() {
  frame_trace("ped_spawn_search");
  ped_spawn_search_wait_once();
}

void spawn_frame_advance(float dt) { frame_trace("spawn_frame_advance", dt); }

void fake_ped_textures_reset() { stub_call("fake_ped_textures_reset"); }

void fake_peds_draw() { ngl_record_call("fake_peds_draw"); }
