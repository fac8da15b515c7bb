// The tracker table's two frame steps, each for 1,000 frames.
//
// The update: entity_tracker_table::update with 192 trackers
// (their markers, icons, rings and pulses) and 50 city-life trackers (their
// centres, the switching by the hero's distance and the radar's zoom) for
// 1,000 frames, against the same loop in the same run with the trackers'
// slots read without the pool lock. The city-life trackers' own upkeep (which
// finds its members' trackers through the table) runs alike in both.
//
// The placement: the HUD's late step placing the same 192 trackers
// (occlusion, projection, the icon widgets' arrows, frames, positions and
// distance texts), against the floor in the same run: the same two matrix
// projections, is_sphere_culled calls and widget position writes for the
// same points, written plainly.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "entity_world_bench_scope.h"
#include "core/math/vector4.h"
#include "render/city/occlusion/occlusion_queries.h"
#include "render/city/passes/world_view_setup.h"
#include "render/city/view/world_view.h"
#include "ui/radar/poi_placement.h"
#include "ui/radar/poi_widget.h"
#include "core/strings/string_hash.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/trackers/entity_tracker.h"

namespace {

constexpr int trackers = 192;
constexpr int city_lives = 50;
constexpr int frames = 1000;
constexpr float dt = 1.0f / 30.0f;

struct scene {
  std::vector<std::unique_ptr<entity>> props;
  entity_tracker_table table;

  scene() {
    g_world_view.frustum.count = 0;
    uint32_t seed = 161;
    auto next = [&seed](float half) {
      seed = seed * 1664525u + 1013904223u;
      return (static_cast<float>(seed >> 8) / 16777216.0f * 2.0f - 1.0f) * half;
    };
    for (int i = 0; i < trackers; ++i) {
      props.push_back(std::make_unique<entity>(string_hash("tracker_bench_prop"), entity_base::flag_visible));
      props.back()->set_abs_position(vector3d(next(400.0f), next(20.0f), next(400.0f)));
      entity_tracker* t = table.lookup(table.create_tracker(props.back()->handle, nullptr));
      t->set_poi_icon(i % 19);
      t->set_poi_active(i % 3 != 0);
    }
    // Each event gathers three of the tracked entities.
    for (int c = 0; c < city_lives; ++c) {
      city_life_tracker* life = table.find_city_life_tracker(table.create_city_life_tracker(15, 31));
      for (int k = 0; k < 3; ++k) life->register_entity(props[(c * 3 + k) % trackers]->handle);
    }
  }

  // The camera 50 units behind the origin looking down +z, a 640 x 480
  // projection; the hero upright at the origin.
  static tracker_view view() {
    tracker_view v;
    const vector3d eye(0.0f, 10.0f, -50.0f);
    look_at_matrix(v.view, eye, vector3d(0.0f, 10.0f, 0.0f), vector3d(0.0f, 1.0f, 0.0f));
    std::memset(&v.projection, 0, sizeof v.projection);
    v.projection.m[0][0] = 320.0f / std::tan(0.6f);
    v.projection.m[2][0] = 320.0f;
    v.projection.m[1][1] = -320.0f / std::tan(0.6f);
    v.projection.m[2][1] = 240.0f;
    v.projection.m[2][2] = 1.0f;
    v.projection.m[2][3] = 1.0f;
    v.camera = eye;
    v.fov_degrees = 69.0f;
    return v;
  }

  // The hero walks a circle through the events.
  static vector3d hero_at(int frame) {
    const float a = static_cast<float>(frame) * 0.01f;
    return vector3d(200.0f * std::cos(a), 0.0f, 200.0f * std::sin(a));
  }
};

scene* g_scene = nullptr;

// The table's update with each slot read straight from the pool.
void unlocked_update(entity_tracker_table& table, const vector3d& hero) {
  const tracker_handle_pool& pool = table.pool;
  for (const auto& [entity, handle] : table.entity_map) {
    const tracker_handle_pool::slot& s = pool.slots[handle & pool.mask];
    if (s.handle != handle || s.tracker == nullptr) continue;
    entity_tracker& t = *s.tracker;
    if (entity_from_handle(t.entity) != nullptr && t.marker != nullptr && (t.marker->icon == 2 || t.marker->icon == 10))
      benchmark::DoNotOptimize(t.marker->colour);
    t.update(dt);
  }
  for (auto& [id, c] : table.city_life_map)
    if (c != nullptr) c->update(dt);
  bool near = false;
  for (auto& [id, c] : table.city_life_map) {
    if (c == nullptr || c->marker == nullptr) continue;
    const bool is_near = vector3d_length_squared(vector3d_sub(c->marker->position, hero)) <= 1600.0f;
    near = near || is_near;
    c->marker->enabled = is_near ? 0 : 1;
    for (entity_handle m : c->members) {
      auto it = table.entity_map.find(m);
      if (it == table.entity_map.end()) continue;
      const tracker_handle_pool::slot& s = pool.slots[it->second & pool.mask];
      if (s.handle == it->second && s.tracker != nullptr && s.tracker->marker != nullptr)
        s.tracker->marker->enabled = is_near ? 1 : 0;
    }
  }
  IGO3DRadarWidget& radar = IGO3DRadarWidget::instance();
  if (near)
    radar.StartZoomIn();
  else
    radar.StartZoomOut();
}

void BM_table_update(benchmark::State& state) {
  scene& s = *g_scene;
  for (auto _ : state)
    for (int f = 0; f < frames; ++f) s.table.update(dt, scene::hero_at(f));
}

void BM_unlocked(benchmark::State& state) {
  scene& s = *g_scene;
  for (auto _ : state)
    for (int f = 0; f < frames; ++f) unlocked_update(s.table, scene::hero_at(f));
}

void BM_placement(benchmark::State& state) {
  scene& s = *g_scene;
  const tracker_view v = scene::view();
  for (auto _ : state)
    for (int f = 0; f < frames; ++f) s.table.place_on_screen(v);
}

void BM_placement_floor(benchmark::State& state) {
  scene& s = *g_scene;
  const tracker_view v = scene::view();
  std::vector<IGO3DPoiSimpleWidget*> icons;
  for (const auto& p : s.props)
    if (entity_tracker* t = s.table.lookup(s.table.find_by_entity(p->handle)); t != nullptr && t->poi != nullptr)
      icons.push_back(t->poi->icon_widget);
  for (auto _ : state)
    for (int f = 0; f < frames; ++f)
      for (size_t i = 0; i < s.props.size(); ++i) {
        vector3d p;
        s.props[i]->get_abs_position(p);
        const bool culled = is_sphere_culled(p, 3.0f);
        const vector4 e = vector4_transform(vector4(p.x, p.y, p.z, 1.0f), v.view);
        const vector4 c = vector4_transform(vector4(e.x, e.y, e.z, 1.0f), v.projection);
        const float inv = c.w != 0.0f ? 1.0f / c.w : 0.0f;
        if (i < icons.size()) icons[i]->SetPosition2D(c.x * inv, c.y * inv + (culled ? 1.0f : 0.0f));
      }
}

BENCHMARK(BM_placement)->Name("tracker_placement/ruvade/192_trackers_1000_frames")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_placement_floor)->Name("tracker_placement/floor/192_trackers_1000_frames")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_table_update)->Name("tracker_table/ruvade/192_trackers_50_city_life_1000_frames")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_unlocked)->Name("tracker_table/no_lock/192_trackers_50_city_life_1000_frames")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return entity_world_bench_main(argc, argv, g_scene, {"no_lock", "floor"}); }
