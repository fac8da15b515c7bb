// The spawn table manager's default position search over eight loaded
// regions of 2,000 spawn points each, with 30 held positions and 50 no-spawn
// zones, against a brute-force reference that judges every point of every
// region in full (drawing the same start of each region from rand()) and
// then takes the first that passes in the search's order. Each pass reseeds
// the generator, so both choose the same point; before the run they must
// agree on it for every seed, or the run refuses to report.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ai/pathfinding/navmesh/region_points.h"
#include "bench_ratio.h"
#include "world/peds/spawn_tables/regions/region_spawn_interface.h"
#include "world/peds/spawn_tables/placement/spawn_position_search.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"
#include "world/peds/spawn_tables/placement/spawn_zone_registries.h"

namespace {

constexpr int region_count = 8;
constexpr uint32_t points_per_region = 2000;
constexpr uint32_t held_count = 30;
constexpr uint32_t zone_count = 50;
constexpr uint32_t type = 3;
constexpr uint32_t seeds = 256;

// In the view ahead of the hero, never hidden: a steady stand-in for the
// renderer, which has no frame here.
bool ahead_in_view(const vector3d& c, float) { return c.z > 0.0f; }
bool never_culled(const vector3d&, float) { return false; }
const spawn_view_tests view_tests{ahead_in_view, never_culled};

struct scene {
  scene() {
    uint32_t state = 4242;
    auto next = [&state] {
      state = state * 1664525u + 1013904223u;
      return static_cast<float>(state >> 8) / 16777216.0f;
    };
    for (int r = 0; r < region_count; ++r) {
      std::vector<base_region_point*> group;
      for (uint32_t i = 0; i < points_per_region; ++i) {
        auto p = std::make_unique<region_road_point>();
        p->position = vector3d(next() * 1600.0f - 800.0f, next() * 40.0f, next() * 1600.0f - 800.0f);
        group.push_back(p.get());
        points.push_back(std::move(p));
      }
      spawn_point_group_set(&regions[r], type, group);
      table[r] = &regions[r];
    }
    for (uint32_t i = 0; i < held_count; ++i) {
      held.emplace_back();
      held.back().position = vector3d(next() * 600.0f - 300.0f, 0.0f, next() * 600.0f - 300.0f);
      manager.borrowed_positions.push_back(&held.back());
    }
    for (uint32_t i = 0; i < zone_count; ++i) {
      const std::string name = "zone" + std::to_string(i);
      manager.selection.no_spawn_zones.add(
          name.c_str(),
          make_sphere_zone(name.c_str(), vector3d(next() * 800.0f - 400.0f, 0.0f, next() * 800.0f - 400.0f), 25.0f));
    }
  }
  ~scene() {
    for (auto& r : regions) spawn_point_groups_forget(&r);
  }
  spawn_table_manager manager;
  region_spawn_interface regions[region_count]{};
  region_spawn_interface* table[region_count] = {};
  std::vector<std::unique_ptr<region_road_point>> points;
  std::deque<reserved_spawn_position> held;
  spawn_search_view view{vector3d(0, 0, 0), vector3d(0, 0, 1)};
};
scene* g_scene = nullptr;

// The search's own answer for a seed: the chosen point's position, given
// back at once as a script's query does.
bool ours(unsigned seed, vector3d& at) {
  srand(seed);
  reserved_spawn_position* out = nullptr;
  if (!find_free_position_from(g_scene->manager, g_scene->table, region_count, g_scene->view, &out, type)) return false;
  at = out->position;
  g_scene->manager.release_position(out);
  return true;
}

// Every rule judged for every point, from plain formulas, with no early exit.
bool passes(const vector3d& c) {
  const spawn_table_manager& m = g_scene->manager;
  const vector3d& p = g_scene->view.hero;
  const vector3d& n = g_scene->view.forward;
  const float l = m.lookahead_distance;
  bool ok = true;
  for (const reserved_spawn_position* h : m.owned_positions)
    ok &= std::hypot(h->position.x - c.x, h->position.z - c.z) >= 90.0f;
  for (const reserved_spawn_position* h : m.borrowed_positions)
    ok &= std::hypot(h->position.x - c.x, h->position.z - c.z) >= 90.0f;
  ok &= !m.selection.is_in_no_spawn_zone(c);
  const float ground = std::hypot(p.x - c.x, p.z - c.z);
  const float ahead = std::sqrt(std::pow(p.x + n.x * l - c.x, 2.0f) + std::pow(n.y * l, 2.0f) +
                                std::pow(p.z + n.z * l - c.z, 2.0f));
  if (ground * ground < 19600.0f) {
    ok &= !view_tests.in_view(c, 5.0f) || view_tests.culled(c, 5.0f);
    ok &= ahead * ahead > m.spawn_min_distance * m.spawn_min_distance &&
          ahead * ahead < m.spawn_max_distance * m.spawn_max_distance;
  }
  const float further = std::sqrt(std::pow(p.x + 2 * n.x * l - c.x, 2.0f) + std::pow(2 * n.y * l, 2.0f) +
                                  std::pow(p.z + 2 * n.z * l - c.z, 2.0f));
  ok &= further * further < m.despawn_distance * m.despawn_distance;
  return ok;
}

bool reference(unsigned seed, vector3d& at) {
  srand(seed);
  bool found = false;
  for (int r = 0; r < region_count; ++r) {
    const std::vector<base_region_point*>* group = spawn_point_group_find(g_scene->table[r], type);
    const uint32_t count = static_cast<uint32_t>(group->size());
    const uint32_t start = static_cast<uint32_t>(rand()) % count;
    std::vector<bool> pass(count);
    for (uint32_t i = 0; i < count; ++i) pass[i] = passes((*group)[i]->position);
    for (uint32_t k = 0; k < count && !found; ++k) {
      const uint32_t i = (start + k) % count;
      if (pass[i]) {
        at = (*group)[i]->position;
        found = true;
      }
    }
    if (found) break;
  }
  return found;
}

void search(benchmark::State& st) {
  vector3d at;
  unsigned seed = 0;
  for (auto _ : st) benchmark::DoNotOptimize(ours(++seed % seeds, at));
}
BENCHMARK(search)->Name("find_free_position_8x2000/ruvade")->Unit(benchmark::kMicrosecond);

void brute(benchmark::State& st) {
  vector3d at;
  unsigned seed = 0;
  for (auto _ : st) benchmark::DoNotOptimize(reference(++seed % seeds, at));
}
BENCHMARK(brute)->Name("find_free_position_8x2000/brute")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  spawn_view_tests_set(&view_tests);
  int result = 0;
  {
    scene s;
    g_scene = &s;
    uint32_t differ = 0, found = 0;
    for (unsigned seed = 0; seed < seeds; ++seed) {
      vector3d a{}, b{};
      const bool fa = ours(seed, a), fb = reference(seed, b);
      differ += (fa != fb || (fa && (a.x != b.x || a.y != b.y || a.z != b.z))) ? 1u : 0u;
      found += fa ? 1u : 0u;
    }
    std::printf("%u of %u seeds found a point; %u chose differently\n", found, seeds, differ);
    if (differ != 0) return 1;
    result = bench_ratio_main(argc, argv, {"brute"});
    g_scene = nullptr;
  }
  spawn_view_tests_set(nullptr);
  return result;
}
