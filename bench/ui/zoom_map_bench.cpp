// The zoom map's point work against its floors in the same run:
//  - zoom_map_draw: IGO3DZoomMap::Draw over a full table of 450 points (the
//    active list copied each frame, so that a point added or removed while
//    drawing cannot disturb the walk) for 1,000 frames, against the same
//    frame terms and the same per-point step walking the active list in
//    place. Goal: within 1.3x.
//  - zoom_map_alloc: AllocPoi's worst case, every slot but the one just
//    below the cursor in use, so the search runs to the top and wraps round
//    to it (and RemovePoi giving it back), against a free list of slot
//    numbers popped and pushed back. The ratio is recorded, not held to.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench_ratio.h"
#include "entity/handles/entity_handle.h"
#include "hero/cameras/camera.h"
#include "ui/zoommap/igo_zoom_map.h"

namespace {

constexpr int frames = 1000;

camera* g_free_camera = nullptr;

struct scene {
  scene() {
    entity_handle_table_init();
    free_camera = std::make_unique<camera>(string_hash("BENCH_ZOOM_FREE_CAM"), nullptr);
    matrix4x4 at;
    at.set_identity();
    at.m[3][1] = 800.0f;
    free_camera->set_rel_po(at);
    g_free_camera = free_camera.get();
    ui_game_services s = ui_game_links();
    s.free_camera = []() -> camera* { return g_free_camera; };
    ui_game_links.install(s);

    map = std::make_unique<IGO3DZoomMap>();
    map->Init();
    map->open = 1;
    map->filter_mode = 1;
    map->tilt = 0.6f;
    // Points all over the screen, of every kind the map draws.
    uint32_t seed = 450;
    auto next = [&seed](float range) {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / 16777216.0f * range;
    };
    for (int i = 0; i < IGO3DZoomMap::poi_count; ++i) {
      const int32_t kind = i % 5 == 0 ? 32 : 30 + i % 20;
      const int32_t slot = map->AddPoi(vector3d(next(1000.0f) - 500.0f, 0.0f, next(1000.0f) - 500.0f), kind, 0);
      map->points[slot].screen_x = next(640.0f);
      map->points[slot].screen_y = next(480.0f);
    }
  }
  ~scene() {
    ui_game_links.reset();
    g_free_camera = nullptr;
  }
  std::unique_ptr<camera> free_camera;
  std::unique_ptr<IGO3DZoomMap> map;
};

scene* g_scene = nullptr;

void BM_draw(benchmark::State& state) {
  IGO3DZoomMap& map = *g_scene->map;
  for (auto _ : state) {
    for (int f = 0; f < frames; ++f) map.Draw();
    benchmark::DoNotOptimize(map.selected_point);
  }
}

void BM_draw_in_place(benchmark::State& state) {
  IGO3DZoomMap& map = *g_scene->map;
  for (auto _ : state) {
    for (int f = 0; f < frames; ++f) {
      zoom_map_draw_view view;
      zoom_map_poi* under_centre = nullptr;
      if (map.BeginPointDraw(&view))
        for (zoom_map_poi* p : map.active_points) map.DrawPoint(p, view, under_centre);
      map.EndPointDraw(view, under_centre);
    }
    benchmark::DoNotOptimize(map.selected_point);
  }
}

// Every slot in use but slot 0, the cursor at 1: each allocation scans the
// 449 slots above it before it wraps round to slot 0.
void BM_alloc_wrap(benchmark::State& state) {
  IGO3DZoomMap map;
  for (int i = 0; i < IGO3DZoomMap::poi_count; ++i) map.AddPoi(vector3d(1.0f, 0.0f, 0.0f), 30, 0);
  map.RemovePoi(0);
  for (auto _ : state) {
    map.alloc_cursor = 1;
    const int32_t slot = map.AllocPoi();
    benchmark::DoNotOptimize(slot);
    map.points[slot].index = slot;
    map.points[slot].type = 30;
    map.RemovePoi(slot);
  }
}

// The reference: free slots kept on a stack of numbers.
void BM_alloc_free_list(benchmark::State& state) {
  std::vector<int32_t> free_slots;
  free_slots.reserve(IGO3DZoomMap::poi_count);
  free_slots.push_back(0);
  std::vector<int32_t> kinds(IGO3DZoomMap::poi_count, 30);
  kinds[0] = zoom_map_poi::free_type;
  for (auto _ : state) {
    const int32_t slot = free_slots.back();
    free_slots.pop_back();
    kinds[slot] = 30;
    benchmark::DoNotOptimize(slot);
    kinds[slot] = zoom_map_poi::free_type;
    free_slots.push_back(slot);
  }
  benchmark::DoNotOptimize(kinds.data());
}

BENCHMARK(BM_draw)->Name("zoom_map_draw/ruvade/450_points_1000_frames")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_draw_in_place)->Name("zoom_map_draw/in_place/450_points_1000_frames")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_alloc_wrap)->Name("zoom_map_alloc/ruvade/worst_case_wrap")->Unit(benchmark::kNanosecond);
BENCHMARK(BM_alloc_free_list)->Name("zoom_map_alloc/free_list/worst_case_wrap")->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
  scene s;
  g_scene = &s;
  const int result = bench_ratio_interleaved_main(argc, argv, {"in_place", "free_list"});
  g_scene = nullptr;
  return result;
}
