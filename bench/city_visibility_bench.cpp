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
#include "fixtures/city_writer.h"
#include "fixtures/collision_writers.h"
#include "physics/collision/box_leaf.h"
#include "physics/collision/lego_record.h"
#include "physics/collision/region_lists.h"
#include "physics/collision/static_collision_data.h"
#include "render/ngl/ngl_mesh.h"
#include "render/ngl/ngl_record.h"
#include "render/world/camera_render_data.h"
#include "render/world/camera_render_services.h"
#include "render/world/frame_render_data.h"
#include "render/world/occlusion/occlusion_state.h"
#include "render/world/passes/render_data_handover.h"
#include "render/world/render_setup.h"
#include "render/world/world_region_services.h"

namespace {

constexpr uint32_t city_side = 30;
constexpr double frame_ms = 16.6;

// A block of bytes at a 16-byte boundary.
struct aligned_block {
  // The root object of a collision image (collision_writers.h) and the bytes
  // after it, as a district's binding finds them.
  explicit aligned_block(const std::vector<uint8_t>& image) : storage(image.size() + 16) {
    auto at = (reinterpret_cast<uintptr_t>(storage.data()) + 15) & ~uintptr_t{15};
    std::memcpy(reinterpret_cast<uint8_t*>(at), image.data(), image.size());
    data = reinterpret_cast<uint8_t*>(at) + collision_image_root;
    size = static_cast<uint32_t>(image.size() - collision_image_root);
  }
  std::vector<uint8_t> storage;
  uint8_t* data;
  uint32_t size;
};

// One section at a world sphere; the section's sphere round its own centre.
struct bench_mesh {
  bench_mesh(const float sphere[4]) {
    std::memset(static_cast<void*>(&mesh), 0, sizeof mesh);
    std::memset(static_cast<void*>(&section), 0, sizeof section);
    mesh.section_count = 1;
    mesh.sections = &slot;
    mesh.sphere = {sphere[0], sphere[1], sphere[2], sphere[3]};
    mesh.last_frame = -1;
    section.sphere = mesh.sphere;  // region meshes lie in world space
    slot = {1, &section};
  }
  nglMesh mesh;
  nglMeshSection section;
  nglMeshSectionSlot slot;
};

struct bench_region {
  alignas(16) uint8_t box[box_leaf_max_bytes] = {};
  uint32_t stamp = 0;
  std::unique_ptr<aligned_block> collision;
  std::unique_ptr<aligned_block> legos;
  std::vector<std::unique_ptr<bench_mesh>> meshes;
  std::unique_ptr<bench_mesh> lamp;
  std::vector<uint16_t> connections;
};

struct bench_city {
  explicit bench_city(const city_layout_desc& desc) : layout(city_generate(desc)) {
    regions.resize(layout.regions.size());
    for (size_t i = 0; i < regions.size(); ++i) {
      const city_region_layout& r = layout.regions[i];
      bench_region& b = regions[i];
      aabb_large_leaf_init(b.box, 0, 0, nullptr, vector3d(r.centre[0], r.centre[1], r.centre[2]),
                           vector3d(r.half_extents[0], r.half_extents[1], r.half_extents[2]));
      b.collision = std::make_unique<aligned_block>(static_colgeom_write(city_region_static_collision(r)));
      static_colgeom_root_fix_up(b.collision->data, b.collision->size);
      b.legos = std::make_unique<aligned_block>(lego_map_write(city_region_legos(r)));
      lego_map_fix_up(b.legos->data, b.legos->size);
      for (const ngl_mesh_desc& m : city_region_meshes(layout, r)) b.meshes.push_back(std::make_unique<bench_mesh>(m.sphere));
      b.lamp = std::make_unique<bench_mesh>(city_lamp_mesh(layout, r).sphere);
      // Every street lamp is drawn as the region's lamp mesh.
      auto* map = reinterpret_cast<lego_map_root_node*>(b.legos->data);
      auto* records = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(map->legos));
      const auto lamp = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&b.lamp->mesh));
      for (uint32_t k = 0; k < map->small_count; ++k) std::memcpy(records + 32 * k + lego_render_object_at, &lamp, 4);
      if (r.column > 0) b.connections.push_back(static_cast<uint16_t>(i - 1));
      if (r.column + 1 < desc.columns) b.connections.push_back(static_cast<uint16_t>(i + 1));
      if (r.row > 0) b.connections.push_back(static_cast<uint16_t>(i - desc.columns));
      if (r.row + 1 < desc.rows) b.connections.push_back(static_cast<uint16_t>(i + desc.columns));
    }
    // The region map over the regions' bounds, as the region table builds it.
    block_bytes.resize(1 << 20);
    block = {static_cast<uint32_t>(block_bytes.size() - 16), 8,
             reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block_bytes.data()) + 15) & ~uintptr_t{15}),
             nullptr};
    block.cursor = block.base;
    std::vector<region_bounds_record> items(regions.size());
    for (size_t i = 0; i < regions.size(); ++i) {
      items[i].region = &regions[i];
      leaf_node_get_world_aabb(regions[i].box, items[i].min, items[i].max);
    }
    map = region_grid_build(&block, items.data(), static_cast<uint32_t>(items.size()), 16);
  }

  bench_region* at(const vector3d& p) {
    const float size = layout.desc.region_size;
    if (p.x < 0 || p.z < 0) return nullptr;
    const auto c = static_cast<uint32_t>(p.x / size), r = static_cast<uint32_t>(p.z / size);
    if (c >= layout.desc.columns || r >= layout.desc.rows) return nullptr;
    return &regions[r * layout.desc.columns + c];
  }

  city_layout layout;
  std::vector<bench_region> regions;
  std::vector<uint8_t> block_bytes;
  region_list_block block{};
  region_grid* map = nullptr;
};

bench_city* the_city = nullptr;
matrix4x4 camera_matrix;

bench_region* of(const region* r) { return reinterpret_cast<bench_region*>(const_cast<region*>(r)); }
region* as_region(bench_region* r) { return reinterpret_cast<region*>(r); }

world_region_services bench_answers() {
  world_region_services s = {};
  s.is_loaded = [](const region* r) { return r != nullptr; };
  s.ground_height = [](const region*) { return 0.0f; };
  s.visibility_stamp = [](region* r) { return &of(r)->stamp; };
  s.bounds_leaf = [](const region* r) -> const void* { return of(r)->box; };
  s.static_leaf_tree = [](const region* r) { return static_colgeom_root_tree(of(r)->collision->data); };
  s.render_data = [](const region* r) -> const void* { return of(r)->legos->data; };
  s.mesh_count = [](const region* r) { return static_cast<uint32_t>(of(r)->meshes.size()); };
  s.mesh = [](const region* r, uint32_t i) -> void* { return &of(r)->meshes[i]->mesh; };
  s.lighting_word = [](const region*) { return 0u; };
  s.light_grid = [](const region*) -> const void* { return nullptr; };
  s.connection_count = [](const region* r) { return static_cast<uint32_t>(of(r)->connections.size()); };
  s.connected_region = [](const region* r, uint32_t i) {
    return as_region(&the_city->regions[of(r)->connections[i]]);
  };
  s.region_map = []() -> const void* { return the_city->map; };
  s.district_for_point = [](const vector3d& p) { return as_region(the_city->at(p)); };
  return s;
}

camera_render_services bench_camera() {
  camera_render_services s = {};
  s.view = [](camera*, camera_render_view* out) {
    out->entity = nullptr;
    out->world = &camera_matrix;
    out->fov = 69.0f;
    out->lens = 1.0f;
    return true;
  };
  s.find_district = [](const vector3d& p) { return as_region(the_city->at(p)); };
  return s;
}

// A camera 40 units up, turned 30 degrees off the street's line (+x towards
// +z), so that two sides and the roof of most buildings face it, and pitched
// a little down.
void place_camera(float x, float z) {
  camera_matrix.set_identity();
  const float pitch = -0.25f, yaw = 0.5236f;
  const float cp = std::cos(pitch), sp = std::sin(pitch), cy = std::cos(yaw), sy = std::sin(yaw);
  const vector3d forward(cp * cy, sp, cp * sy);
  const vector3d right(sy, 0.0f, -cy);  // up x forward for a left-handed frame
  const vector3d up(forward.y * right.z - forward.z * right.y, forward.z * right.x - forward.x * right.z,
                    forward.x * right.y - forward.y * right.x);
  camera_matrix.m[0][0] = right.x, camera_matrix.m[0][1] = right.y, camera_matrix.m[0][2] = right.z;
  camera_matrix.m[1][0] = up.x, camera_matrix.m[1][1] = up.y, camera_matrix.m[1][2] = up.z;
  camera_matrix.m[2][0] = forward.x, camera_matrix.m[2][1] = forward.y, camera_matrix.m[2][2] = forward.z;
  camera_matrix.m[3][0] = x, camera_matrix.m[3][1] = 40.0f, camera_matrix.m[3][2] = z;
}

// The benchmark's city, built once: Google Benchmark runs the function more
// than once, and the figures are the frame's, not the set-up's. A downtown
// of 30 x 30 regions of 250 units, each with 24 x 24 plots of about 10
// units round 4-unit alleys, towers 30 to 180 units tall on them: from 40
// units up, the view offers more occluder faces than the 300 the quad store
// keeps, so every frame fills it.
bench_city& downtown() {
  static std::unique_ptr<bench_city> city;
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
    city = std::make_unique<bench_city>(desc);
  }
  return *city;
}

void BM_CityVisibilityFrame(benchmark::State& state) {
  the_city = &downtown();
  scoped_install<world_region_services> regions(world_regions, bench_answers());
  scoped_install<camera_render_services> cameras(camera_render, bench_camera());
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
