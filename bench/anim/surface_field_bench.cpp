// The crawl IK's surface distance field with its cache warm, against the same
// corner samples kept in a std::unordered_map keyed by their grid points:
//
//   surface_field_lookup/ruvade         field_value: the eight corners from
//                                       the cache (hash chain, use-list move)
//                                       and the trilinear interpolation
//   surface_field_lookup/unordered_map  the same corners found in the map and
//                                       the same interpolation
//
// and a steady crawl over an inner corner of a floor and a wall, trimmed each
// frame as the crawl IK does: its time per frame, and the share of corner
// look-ups that hit the cache ("hit_ratio").

#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "anim/ik/crawl/crawl_ik_lock.h"
#include "anim/ik/crawl/surface_field.h"
#include "app/anim_links/als_game_link.h"
#include "bench_ratio.h"
#include "physics/collision/static_world/static_world_test_support.h"

namespace {

// The world: a floor, a wall, a ceiling and a pillar, box leaves of a
// static tree loaded into the active region table.
std::vector<static_box_leaf_desc> world() {
  using static_world_test::box_leaf;
  return {box_leaf({-20, -1, -20}, {20, 0, 20}), box_leaf({3, -20, -20}, {4, 20, 20}),
          box_leaf({-20, 3, -20}, {20, 4, 20}), box_leaf({0, 0, 1}, {0.5f, 3, 1.5f})};
}

struct installed_world {
  installed_world() {
    install_als_game_services();
    list = als_game_source().gather(&centre, 6.0f, nullptr, crawl_gather_query_flags);
  }
  ~installed_world() {
    als_game_source().list_free(&list);
    remove_als_game_services();
  }
  static_world_test::loaded_world loaded{world()};
  vector3d centre{1.5f, 1.0f, 0.5f};
  collision_object_list* list = nullptr;
};

// Points over a patch near the floor, the wall and the pillar: 16 x 8 x 16
// of them, a few hundred cells.
std::vector<vector3d> query_points() {
  std::vector<vector3d> points;
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < 8; ++j)
      for (int k = 0; k < 16; ++k)
        points.emplace_back(1.0f + 0.13f * i, 0.05f + 0.11f * j, -0.5f + 0.09f * k);
  return points;
}

struct grid_key {
  int32_t x, y, z;
  bool operator==(const grid_key&) const = default;
};
struct grid_key_hash {
  size_t operator()(const grid_key& k) const {
    size_t h = std::hash<int32_t>()(k.x);
    h ^= std::hash<int32_t>()(k.y) + 0x9e3779b9u + (h << 6) + (h >> 2);
    h ^= std::hash<int32_t>()(k.z) + 0x9e3779b9u + (h << 6) + (h >> 2);
    return h;
  }
};

void field_lookup_ruvade(benchmark::State& state) {
  installed_world w;
  crawl_ik_lock_guard lock;
  surface_distance_cache_trim(true);
  const std::vector<vector3d> points = query_points();
  for (const vector3d& p : points) field_value(p, w.list);  // warm
  float sum = 0.0f;
  for (auto _ : state) {
    for (const vector3d& p : points) sum += field_value(p, w.list);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * points.size()));
  surface_distance_cache_trim(true);
}

void field_lookup_unordered_map(benchmark::State& state) {
  installed_world w;
  const std::vector<vector3d> points = query_points();
  std::unordered_map<grid_key, float, grid_key_hash> map;
  auto cell = [](const vector3d& p, grid_key& origin) {
    origin = {static_cast<int32_t>(std::floor(p.x * 10.0f)), static_cast<int32_t>(std::floor(p.y * 10.0f)),
              static_cast<int32_t>(std::floor(p.z * 10.0f))};
    return vector3d(p.x * 10.0f - static_cast<float>(origin.x), p.y * 10.0f - static_cast<float>(origin.y),
                    p.z * 10.0f - static_cast<float>(origin.z));
  };
  for (const vector3d& p : points) {  // warm: the same samples
    grid_key o;
    cell(p, o);
    for (int k = 0; k < 8; ++k) {
      const grid_key key{o.x + ((k >> 2) & 1), o.y + ((k >> 1) & 1), o.z + (k & 1)};
      if (map.count(key)) continue;
      const vector3d corner(0.1f * static_cast<float>(key.x), 0.1f * static_cast<float>(key.y),
                            0.1f * static_cast<float>(key.z));
      const float d = nearest_surface_distance(w.list, corner, nullptr);
      map[key] = d < surface_distance_far ? d : surface_distance_far;
    }
  }
  float sum = 0.0f;
  for (auto _ : state) {
    for (const vector3d& p : points) {
      grid_key o;
      const vector3d f = cell(p, o);
      float v[8];
      for (int k = 0; k < 8; ++k) v[k] = map.find({o.x + ((k >> 2) & 1), o.y + ((k >> 1) & 1), o.z + (k & 1)})->second;
      sum += field_interpolate(f, v);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * points.size()));
}

// One crawler going round a loop on the floor into the wall, up and back:
// per frame a walk of 0.1 with its heading turning, then the frame's trim.
void steady_crawl(benchmark::State& state) {
  installed_world w;
  crawl_ik_lock_guard lock;
  surface_distance_cache_trim(true);
  crawl_surface_frame f{};
  f.position = vector3d(1.5f, 0.4f, 0.0f);
  f.up = vector3d(0, 1, 0);
  f.forward = vector3d(1, 0, 0);
  f.body_height = 0.4f;
  f.headroom = 0.3f;
  const crawl_surface_frame start = f;
  uint64_t hits = 0, created = 0;
  int frame = 0;
  for (auto _ : state) {
    surface_walk(f, 0.1f, w.list, false);
    surface_distance_cache& c = surface_distance_cache_instance();
    hits += c.hits;
    created += c.created;
    surface_distance_cache_trim(false);
    if (++frame % 40 == 0) f = start;  // round the loop again
    else if (frame % 40 == 20) f.forward = vector3d(-f.forward.x, -f.forward.y, -f.forward.z);
  }
  const double lookups = static_cast<double>(hits + created);
  state.counters["hit_ratio"] = lookups > 0 ? static_cast<double>(hits) / lookups : 0.0;
  surface_distance_cache_trim(true);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("surface_field_lookup/ruvade", field_lookup_ruvade)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("surface_field_lookup/unordered_map", field_lookup_unordered_map)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("surface_steady_crawl/ruvade", steady_crawl)->Unit(benchmark::kMicrosecond);
  return bench_ratio_main(argc, argv, {"unordered_map"});
}
