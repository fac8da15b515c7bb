#include "world/peds/crowd/ped_frame.h"

#include <cstdlib>
#include <vector>

#include "ai/civilian/attraction_points.h"
#include "ai/civilian/sidewalk_link.h"
#include "core/base/stub_log.h"
#include "core/jobs/job_batch.h"
#include "entity/model/entity.h"
#include "world/peds/crowd/fake_peds.h"
#include "world/peds/crowd/ped_activity.h"
#include "world/peds/crowd/ped_job_types.h"
#include "world/peds/crowd/ped_manager.h"
#include "world/peds/placement/ped_spawn_position_search.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/crowd/scripted_ped_lists.h"
#include "world/peds/placement/viewer_spawn_placement.h"
#include "entity/model/services/game_state.h"
#include "render/city/world_clock.h"

namespace {

// The camera that renders: its position and, with a transform, its forward
// (the z axis); false without a camera.
bool camera_view(vector3d* position, vector3d* forward) {
  const entity_base* c = game_current_camera();
  if (c == nullptr) return false;
  c->get_abs_position(*position);
  if (c->world_po != nullptr) *forward = vector3d(c->world_po->m[2][0], c->world_po->m[2][1], c->world_po->m[2][2]);
  return true;
}

// The frame's view, read by the jobs until they are waited for.
ped_activity_view g_view = {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}};

// The live entities of a list; handles that no longer resolve leave it.
std::vector<entity*> live_entities(std::vector<uint32_t>& handles) {
  std::vector<entity*> out;
  out.reserve(handles.size());
  size_t kept = 0;
  for (uint32_t h : handles) {
    entity_base* e = entity_base_from_handle(h);
    if (e == nullptr || !e->is_entity()) continue;
    handles[kept++] = h;
    out.push_back(static_cast<entity*>(e));
  }
  handles.resize(kept);
  return out;
}

void vendor_job(jq_job* job) {
  auto* e = reinterpret_cast<entity*>(job->payload[0]);
  const auto* view = reinterpret_cast<const ped_activity_view*>(job->payload[1]);
  if (e != nullptr && view != nullptr) vendor_update_lod(e, view->focus, view->camera, view->camera_axis);
}

// The two searches' requests: near (pooled peds), far (impostors).
ped_spawn_position_request g_requests[2];

}  // namespace

job_type vendor_job_type{"vendor_jqCallback", vendor_job};

void ped_spawn_search_wait_once() {
  ped_spawn_pos_search_job_type.wait();
  ped_spawn_quad_search_job_type.wait();
}

// A ped's frame is about a tenth of a microsecond (the capacity scene's
// 48 take 6 us a frame inline), a vendor's less, one job each; handing them
// to the workers costs the world thread about 10 us, so a pass goes to
// them only from about 20 us of work (see jq_spread_rule) and runs inline
// below it.
constexpr jq_spread_rule ped_spread_rule{256, 1};

void ped_jobs_run(ped* const* peds, uint32_t count, const ped_activity_view& view) {
  ped_activity_frame_begin(view.camera);
  const bool spread = jq_spread_pays(ped_spread_rule, count);
  for (uint32_t i = 0; i < count; ++i) {
    jq_job job{};
    job.payload[0] = reinterpret_cast<uint32_t>(peds[i]);
    job.payload[1] = reinterpret_cast<uint32_t>(&view);
    if (spread)
      ped_job_type.submit(job);
    else
      ped_job_type.run_here(job);
  }
  ped_job_type.wait();
  g_peds_in_play_count = g_ped_activity_counts.active;
}

void ped_frame_advance(float dt) {
  frame_trace("ped_frame_advance", dt);
  ped_spawn_search_wait_once();
  spectacle_frame_advance(dt);
  sidewalk_candidates_rebuild();

  vector3d camera(0, 0, 0), forward(0, 0, 1);
  if (!camera_view(&camera, &forward)) forward = vector3d(0, 0, 1);
  vector3d focus = camera;
  if (entity* hero = game_hero_entity()) hero->get_abs_position(focus);
  g_view = {focus, camera, forward};

  std::vector<entity*> peds = live_entities(ped_lists().peds);
  if (g_peds_enabled == 0) {
    for (entity* e : peds)
      if (e->is_visible_now()) ped_reset(e);
    ped_jobs_run(nullptr, 0, g_view);
  } else {
    ped_jobs_run(reinterpret_cast<ped* const*>(peds.data()), static_cast<uint32_t>(peds.size()), g_view);
  }
  const std::vector<entity*> vendors = live_entities(ped_lists().vendors);
  const bool spread_vendors = jq_spread_pays(ped_spread_rule, static_cast<uint32_t>(vendors.size()));
  for (entity* v : vendors) {
    jq_job job{};
    job.payload[0] = reinterpret_cast<uint32_t>(v);
    job.payload[1] = reinterpret_cast<uint32_t>(&g_view);
    if (spread_vendors)
      vendor_job_type.submit(job);
    else
      vendor_job_type.run_here(job);
  }
  vendor_job_type.wait();
  float scale = game_time_scale();
  if (!(scale >= 0.01f)) scale = 0.01f;
  fake_peds_frame(dt * scale, focus, camera, forward);
}

void ped_spawn_search() {
  frame_trace("ped_spawn_search");
  ped_spawn_search_wait_once();
  vector3d camera(0, 0, 0), forward(0, 0, 1);
  if (!camera_view(&camera, &forward)) return;
  // Visible spawns are allowed unless the hero moves fast across the ground.
  uint8_t allow_visible = 1;
  if (entity* hero = game_hero_entity()) {
    vector3d velocity;
    hero->get_abs_velocity(velocity);
    if (velocity.x * velocity.x + velocity.z * velocity.z > 225.0f) allow_visible = 0;
  }
  if ((rand() & 3) == 0) {
    g_requests[0] = {camera, forward, 100.0f, 20.0f, ped_spawn_pair_full, 0};
    ped_spawn_position_search_submit(g_requests[0]);
  }
  g_requests[1] = {camera, forward, 500.0f, 60.0f, ped_spawn_pair_fake, allow_visible};
  ped_spawn_position_search_submit(g_requests[1]);
  ped_spawn_quad_search_request(camera);
}

void spawn_frame_advance(float dt) { frame_trace("spawn_frame_advance", dt); }

// TODO(population): what the impostor crowd's textures keep that a reset
// clears is not known; the call is recorded.
void fake_ped_textures_reset() { stub_call("fake_ped_textures_reset"); }
