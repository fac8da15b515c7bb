// The city's visibility per frame: the camera render-data update (view set-up,
// frustum, region pass, region meshes, LOD records, occluder pass) and its
// render-data job (occluder selection, shadow tree, depth grid, legos, the
// thinning of the section lists), the job run on this thread, over a
// generated city of 30 x 30 regions, dense enough that every frame fills the
// occluder quad store (300 quads, the first that pass in list order). The camera
// moves 2 units along a street each frame. Reported in ms a frame and as a
// share of a 16.6 ms frame (frame_percent; the goal: at most 15), with the
// frame's visible regions, occluder boxes and quads, the region mesh
// records the job kept and the legos it picked.
//
// The regions are the benchmark's own records behind the region answers the
// renderer reads (the region table holds at most 800), each with its bounds
// leaf, its fixed-up static collision tree and lego map from the city
// writer, and one in-memory mesh per building.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/base/process_flags.h"
#include "core/base/service_table.h"
#include "core/jobs/job_queue.h"
#include "core/math/matrix4x4.h"
#include "fixtures/city/city_writer.h"
#include "fixtures/physics_data/collision_writers.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "physics/collision/static_world/lego_record.h"
#include "physics/collision/static_world/region_lists.h"
#include "physics/collision/static_world/static_collision_data.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/city/render_data/camera_render_data.h"
#include "render/render_game_services.h"
#include "render/city/render_data/frame_render_data.h"
#include "render/city/occlusion/occlusion_state.h"
#include "render/city/passes/render_data_handover.h"
#include "render/city/render_setup.h"
#include "render/city/visibility/city_view_test_support.h"

namespace {

using namespace city_view_fixture;

constexpr uint32_t city_side = 30;
constexpr double frame_ms = 16.6;

// The benchmark's city, built once: Google Benchmark runs the function more
// than once, and the figures are the frame's, not the set-up's. A downtown
// of 30 x 30 regions of 250 units, each with 24 x 24 plots of about 10
// units round 4-unit alleys, towers 30 to 180 units tall on them: from 40
// units up, the view offers more occluder faces than the 300 the quad store
// keeps, so every frame fills it.
memory_city& downtown() {
  static std::unique_ptr<memory_city> city;
  if (!city) {
    city_layout_desc desc;
    desc.columns = desc.rows = city_side;
    // Regions of 250 units: the region pass keeps the first 20 regions it
    // meets under the view's 800-unit ground polygon, and at this size all
    // of them fit.
    desc.region_size = 250.0f;
    desc.plots_per_side = 24;
    desc.street = 2.0f;
    desc.min_height = 30.0f;
    desc.max_height = 180.0f;
    city = std::make_unique<memory_city>(desc);
  }
  return *city;
}

void BM_CityVisibilityFrame(benchmark::State& state) {
  the_city = &downtown();
  scoped_install<region_record_services> regions(region_records, region_answers());
  scoped_install<render_game_services> cameras(render_game, camera_answers());
  // A job queue without workers: the world render's wait runs the frame's
  // job on this thread, so the figure is one thread's work.
  const bool jobs_were = jobs_enabled;
  jobs_enabled = true;
  jq_init();
  jq_set_job_type_capacity(8);
  render_setup();
  ngl_reset_frame();
  // The game keeps no record of the renderer's calls (only tests read it).
  const bool recording_was = ngl_recording();
  ngl_set_recording(false);
  // Along the alley down the middle of a row of regions, from the city's
  // west side two thirds of the way across; every run walks the same
  // frames.
  const float street_z = 250.0f * 15.0f + 125.0f, start_x = 600.0f, end_x = 5000.0f;
  float x = start_x;
  uint64_t quads = 0, visible = 0, meshes = 0, boxes = 0, legos = 0, full = 0, frames = 0;
  const auto began = std::chrono::steady_clock::now();
  for (auto _ : state) {
    place_camera(x, street_z);
    camera_render_data_update(render_data_update_point, reinterpret_cast<camera*>(&camera_matrix));
    if (g_frame_render_data != nullptr) render_data_job_finish(*g_frame_render_data);
    const uint32_t q = occluder_quads_this_frame();
    quads += q;
    if (q >= static_cast<uint32_t>(occluder_quad_capacity)) ++full;
    if (g_frame_render_data != nullptr) {
      visible += g_frame_render_data->visible_regions.count;
      meshes += g_frame_render_data->region_meshes.count;
      boxes += g_frame_render_data->occluder_boxes.count;
      legos += g_frame_render_data->sphere_legos.count + g_frame_render_data->box_legos.count;
    }
    ++frames;
    x += 2.0f;
    if (x > end_x) x = start_x;
    ngl_reset_frame();
  }
  const double n = frames != 0 ? static_cast<double>(frames) : 1.0;
  state.counters["occluder_quads"] = static_cast<double>(quads) / n;
  // The share of frames whose quad store was full.
  state.counters["frames_at_quad_limit"] = static_cast<double>(full) / n;
  state.counters["occluder_boxes"] = static_cast<double>(boxes) / n;
  state.counters["visible_regions"] = static_cast<double>(visible) / n;
  state.counters["region_mesh_records"] = static_cast<double>(meshes) / n;
  state.counters["legos_picked"] = static_cast<double>(legos) / n;
  // The share of a 16.6 ms frame, in per cent, from the loop's own clock.
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
  state.counters["frame_percent"] = 100.0 * ms / n / frame_ms;
  ngl_set_recording(recording_was);
  render_teardown();
  jq_shutdown();
  jobs_enabled = jobs_were;
  the_city = nullptr;
}
BENCHMARK(BM_CityVisibilityFrame)->Unit(benchmark::kMillisecond);

}  // namespace
