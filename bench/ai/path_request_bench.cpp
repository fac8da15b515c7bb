// Path requests on a city of 4 x 4 regions (16 x 16 quads of 2 units each,
// joined by connectors along every shared border): 1000 random start/goal
// pairs, the request alone and the request with its walk stepped to the
// goal (simple stepping: the walker goes through each cell of every stage
// in turn). Before timing, every walk's centroid path is measured against the
// optimal centroid path of a Dijkstra search over the same cells (neighbours
// and connectors): the mean and worst ratios are reported, with the share
// of pairs that reached the goal.
//
// The relocation of 256 actors' path location modules, one frame each,
// walking a few units a frame, against forcing the region search for every
// actor every frame (what the cache and the relocation timer save).
//
// On an open floor of the same city (one region of 2,000 cells, away from
// the blocks), 1000 more random pairs: the request, then the points the path
// hands a walker one at a time (its look-ahead stepping through the cell
// portals, the walker taken to reach each point), measured on the ground
// plane from start to goal against the optimal centroid path and, with
// REFERENCE_DETOUR, against Detour's findPath + findStraightPath between the
// same points on a tile built from the same triangles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <queue>
#include <random>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/pathfinding/locate/locate_cell.h"
#include "ai/pathfinding/locate/path_location_inode.h"
#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/navmesh/navmesh_lookups.h"
#include "ai/pathfinding/navmesh/navmesh_queries.h"
#include "ai/pathfinding/navmesh/region_kit_test_support.h"
#include "ai/pathfinding/ai_path.h"
#include "ai/pathfinding/path_request.h"
#include "bench_ratio.h"
#ifdef BENCH_HAVE_DETOUR
#include "detour_floor.h"
#endif
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr int pair_count = 1000;
constexpr uint32_t columns = 4, rows = 4, quads = 16;
constexpr float spacing = 2.0f;
constexpr uint32_t actor_count = 256;
constexpr uint32_t walk_step_limit = 10000;
// The open floor: 40 x 25 quads of 1 unit, well clear of the blocks.
constexpr uint32_t floor_columns = 40, floor_rows = 25;
constexpr qp_vec3 floor_origin{1000.0f, 0.0f, 1000.0f};

vector3d centroid(const navmesh_cell* c) {
  vector3d p;
  cell_centroid(c, &p);
  return p;
}

float distance(const vector3d& a, const vector3d& b) {
  const vector3d d(a.x - b.x, a.y - b.y, a.z - b.z);
  return std::sqrt(vector3d_length_squared(d));
}

struct city_world {
  city_world() {
    std::vector<qp_city_region> city = qp_city(columns, rows, quads, spacing);
    for (const qp_city_region& c : city) {
      region* r = kit.add(c.name, pf_region_flag_active, true, {c.box_min.x, c.box_min.y, c.box_min.z},
                          {c.box_max.x, c.box_max.y, c.box_max.z});
      ai_pf_region_graph* g = kit.load_and_bind(c.graph, r);
      regions.push_back(r);
      for (uint32_t i = 0; i < g->get_navmesh(0)->cell_count(); ++i) cells.push_back(g->get_navmesh(0)->cells[i]);
    }
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c = 0; c < columns; ++c) {
        if (c + 1 < columns) region_kit::connect(regions[c + r * columns], regions[c + 1 + r * columns]);
        if (r + 1 < rows) region_kit::connect(regions[c + r * columns], regions[c + (r + 1) * columns]);
      }
    std::mt19937 rng(75);
    std::uniform_int_distribution<size_t> pick(0, cells.size() - 1);
    for (int i = 0; i < pair_count; ++i) pairs.push_back({cells[pick(rng)], cells[pick(rng)]});

    floor = kit.add("open_floor", pf_region_flag_active, true, {floor_origin.x - 1, -10, floor_origin.z - 1},
                    {floor_origin.x + floor_columns + 1, 10, floor_origin.z + floor_rows + 1});
    floor_source = qp_grid_floor(floor_columns, floor_rows, 1.0f, floor_origin, kit.at(floor).name_hash, 0);
    qp_compute_bounds(floor_source);
    qp_graph g;
    g.navmeshes = {floor_source};
    floor_mesh = kit.load_and_bind(g, floor)->get_navmesh(0);
    std::uniform_int_distribution<uint32_t> pick_floor(0, floor_mesh->cell_count() - 1);
    for (int i = 0; i < pair_count; ++i) floor_pairs.push_back({pick_floor(rng), pick_floor(rng)});
  }
  static vector3d over(const navmesh_cell* c) {
    vector3d p = centroid(c);
    p.y += 0.5f;
    return p;
  }

  region_kit kit;
  std::vector<region*> regions;
  std::vector<navmesh_cell*> cells;
  std::vector<std::pair<navmesh_cell*, navmesh_cell*>> pairs;
  region* floor = nullptr;
  qp_navmesh floor_source;  // the triangles the floor's image was written from
  navmesh* floor_mesh = nullptr;
  std::vector<std::pair<uint32_t, uint32_t>> floor_pairs;  // cell indices
};

city_world& world() {
  static city_world w;
  return w;
}

// The cells a walk stands on, in order, or empty when it failed. Simple
// stepping hands out one cell's portal a step, so the walker's cell after
// each step is every cell of every stage in turn.
std::vector<const navmesh_cell*> walk(const navmesh_cell* from, const navmesh_cell* to, uint32_t* steps) {
  ai_path p;
  path_request_compute(p, 0, city_world::over(from), city_world::over(to), 1, 0);
  std::vector<const navmesh_cell*> visited;
  auto visit = [&visited](const navmesh_cell* c) {
    if (c != nullptr && (visited.empty() || visited.back() != c)) visited.push_back(c);
  };
  // The request hands out the first point: the start cell is left already.
  visit(from);
  visit(p.current_cell);
  uint32_t n = 0;
  while (p.has_more_points() && n < walk_step_limit) {
    vector3d next;
    p.get_next_point(next, p.next_point);
    visit(p.current_cell);
    ++n;
  }
  if (steps != nullptr) *steps = n;
  if (p.status != 0 || (p.request_flags & path_request_stage_lost) != 0) visited.clear();
  return visited;
}

// The optimal centroid path over neighbours and connectors.
double oracle_length(const navmesh_cell* from, const navmesh_cell* to) {
  using item = std::pair<double, const navmesh_cell*>;
  std::priority_queue<item, std::vector<item>, std::greater<>> open;
  std::unordered_map<const navmesh_cell*, double> cost;
  cost[from] = 0.0;
  open.push({0.0, from});
  while (!open.empty()) {
    const auto [g, c] = open.top();
    open.pop();
    if (g > cost[c]) continue;
    if (c == to) return g;
    std::vector<const navmesh_cell*> next(c->neighbor, c->neighbor + 3);
    for (int32_t e = 0; e < 3; ++e) next.push_back(navmesh_connector_target_cell(c->owner, c, e));
    for (const navmesh_cell* n : next) {
      if (n == nullptr) continue;
      const double d = g + static_cast<double>(distance(centroid(c), centroid(n)));
      auto it = cost.find(n);
      if (it == cost.end() || d < it->second) {
        cost[n] = d;
        open.push({d, n});
      }
    }
  }
  return -1.0;
}

struct length_figures {
  double mean_ratio = 0.0, worst_ratio = 0.0, reached = 0.0, steps = 0.0;
};

const length_figures& lengths() {
  static const length_figures f = [] {
    length_figures r;
    city_world& w = world();
    int counted = 0, reached = 0;
    double sum = 0.0, steps = 0.0;
    for (const auto& [a, b] : w.pairs) {
      uint32_t n = 0;
      const std::vector<const navmesh_cell*> cells = walk(a, b, &n);
      steps += n;
      if (cells.empty()) continue;
      ++reached;
      if (cells.back() != b) continue;
      double ours = 0.0;
      for (size_t i = 1; i < cells.size(); ++i) ours += distance(centroid(cells[i - 1]), centroid(cells[i]));
      const double best = oracle_length(a, b);
      if (best <= 0.0) continue;
      const double ratio = ours / best;
      sum += ratio;
      r.worst_ratio = std::max(r.worst_ratio, ratio);
      ++counted;
    }
    r.mean_ratio = counted > 0 ? sum / counted : 0.0;
    r.reached = static_cast<double>(reached) / pair_count;
    r.steps = steps / pair_count;
    return r;
  }();
  return f;
}

float ground_distance(const vector3d& a, const vector3d& b) {
  const float dx = b.x - a.x, dz = b.z - a.z;
  return std::sqrt(dx * dx + dz * dz);
}

// The points the path hands a walker who reaches each one, from the start
// to the goal, measured on the ground plane; -1 when the walk does not end
// at the goal.
double point_walk_length(const vector3d& from, const vector3d& to, uint32_t* points) {
  ai_path p;
  path_request_compute(p, 0, from, to, 0, 0);
  if (p.status != 0) return -1.0;
  vector3d at = from;
  double length = 0.0;
  uint32_t n = 0;
  while (p.has_more_points() && n < walk_step_limit) {
    vector3d next;
    p.get_next_point(next, at);
    length += ground_distance(at, next);
    at = next;
    ++n;
  }
  if (points != nullptr) *points = n;
  if (p.status != 0 || n >= walk_step_limit) return -1.0;
  length += ground_distance(at, to);
  return length;
}

struct floor_figures {
  double oracle_mean = 0.0, oracle_worst = 0.0;
  double detour_mean = -1.0, detour_worst = -1.0, detour_within = -1.0;
  double reached = 0.0, points = 0.0;
};

const floor_figures& floor_lengths() {
  static const floor_figures f = [] {
    floor_figures r;
    city_world& w = world();
#ifdef BENCH_HAVE_DETOUR
    detour_floor detour(w.floor_source);
    double detour_sum = 0.0, detour_worst = 0.0;
    int detour_counted = 0, detour_within = 0;
#endif
    int counted = 0, reached = 0;
    double sum = 0.0, points = 0.0;
    for (const auto& [ia, ib] : w.floor_pairs) {
      const navmesh_cell* a = get_cell(w.floor_mesh, static_cast<int32_t>(ia));
      const navmesh_cell* b = get_cell(w.floor_mesh, static_cast<int32_t>(ib));
      const vector3d from = city_world::over(a), to = city_world::over(b);
      uint32_t n = 0;
      const double ours = point_walk_length(from, to, &n);
      points += n;
      if (ours < 0.0) continue;
      ++reached;
      const double best = oracle_length(a, b);
      if (best > 0.0) {
        sum += ours / best;
        r.oracle_worst = std::max(r.oracle_worst, ours / best);
        ++counted;
      }
#ifdef BENCH_HAVE_DETOUR
      if (detour.ok() && detour.search(ia, ib, centroid(a), centroid(b)) > 0) {
        const double straight = detour.straight_length(centroid(a), centroid(b));
        if (straight > 0.0) {
          const double ratio = ours / straight;
          detour_sum += ratio;
          detour_worst = std::max(detour_worst, ratio);
          detour_within += ratio <= 1.25 ? 1 : 0;
          ++detour_counted;
        }
      }
#endif
    }
    r.oracle_mean = counted > 0 ? sum / counted : 0.0;
    r.reached = static_cast<double>(reached) / pair_count;
    r.points = points / pair_count;
#ifdef BENCH_HAVE_DETOUR
    if (detour_counted > 0) {
      r.detour_mean = detour_sum / detour_counted;
      r.detour_worst = detour_worst;
      r.detour_within = static_cast<double>(detour_within) / detour_counted;
    }
#endif
    return r;
  }();
  return f;
}

void floor_request_and_points(benchmark::State& state) {
  city_world& w = world();
  const floor_figures& f = floor_lengths();
  uint64_t points = 0;
  for (auto _ : state) {
    for (const auto& [ia, ib] : w.floor_pairs) {
      uint32_t n = 0;
      benchmark::DoNotOptimize(point_walk_length(city_world::over(get_cell(w.floor_mesh, static_cast<int32_t>(ia))),
                                                 city_world::over(get_cell(w.floor_mesh, static_cast<int32_t>(ib))),
                                                 &n));
      points += n;
    }
  }
  state.SetItemsProcessed(state.iterations() * pair_count);
  state.counters["points_per_request"] = f.points;
  state.counters["points_per_s"] = benchmark::Counter(static_cast<double>(points), benchmark::Counter::kIsRate);
  state.counters["reached"] = f.reached;
  state.counters["length_vs_oracle_mean"] = f.oracle_mean;
  state.counters["length_vs_oracle_worst"] = f.oracle_worst;
  // -1 without the reference.
  state.counters["length_vs_detour_mean"] = f.detour_mean;
  state.counters["length_vs_detour_worst"] = f.detour_worst;
  state.counters["within_1.25_of_detour"] = f.detour_within;
}

void request_only(benchmark::State& state) {
  city_world& w = world();
  for (auto _ : state) {
    for (const auto& [a, b] : w.pairs) {
      ai_path p;
      path_request_compute(p, 0, city_world::over(a), city_world::over(b), 0, 0);
      benchmark::DoNotOptimize(p.cell_route.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * pair_count);
}

void request_and_walk(benchmark::State& state) {
  city_world& w = world();
  const length_figures& f = lengths();
  uint64_t steps = 0;
  for (auto _ : state) {
    for (const auto& [a, b] : w.pairs) {
      uint32_t n = 0;
      benchmark::DoNotOptimize(walk(a, b, &n).size());
      steps += n;
    }
  }
  state.SetItemsProcessed(state.iterations() * pair_count);
  state.counters["steps_per_request"] = f.steps;
  state.counters["steps_per_s"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
  state.counters["reached"] = f.reached;
  state.counters["length_vs_oracle_mean"] = f.mean_ratio;
  state.counters["length_vs_oracle_worst"] = f.worst_ratio;
}

// 256 actors, each walking back and forth across a few cells of the city,
// one relocation a frame at 30 frames a second.
struct relocation_world {
  relocation_world() {
    city_world& w = world();
    std::mt19937 rng(41);
    std::uniform_int_distribution<size_t> pick(0, w.cells.size() - 1);
    std::uniform_real_distribution<float> heading(0.0f, 6.2831853f);
    for (uint32_t i = 0; i < actor_count; ++i) {
      actors.push_back(std::make_unique<ai_test::ai_actor>("walker"));
      ai_test::ai_actor& a = *actors.back();
      a.core->owner = &a;
      modules.push_back(std::make_unique<path_location_inode>());
      path_location_inode& m = *modules.back();
      m.set_owner(a.core);
      m.params().set_int(mash_name_hash("cache_type"), 1);
      // Standing on the floor.
      vector3d c = centroid(w.cells[pick(rng)]);
      c.y += 0.05f;
      const float h = heading(rng);
      // 4 m/s for 16 frames out and back.
      std::vector<vector3d> path;
      for (int f = 0; f < 32; ++f) {
        const float t = static_cast<float>(f < 16 ? f : 32 - f) * (4.0f / 30.0f);
        vector3d p(c.x + std::cos(h) * t, c.y, c.z + std::sin(h) * t);
        path.push_back(p);
      }
      paths.push_back(std::move(path));
    }
  }
  ~relocation_world() {
    for (auto& a : actors) a->core->path_location = nullptr;
  }
  std::vector<std::unique_ptr<ai_test::ai_actor>> actors;
  std::vector<std::unique_ptr<path_location_inode>> modules;
  std::vector<std::vector<vector3d>> paths;
};

relocation_world& relocation() {
  static relocation_world r;
  return r;
}

void relocate_frames(benchmark::State& state, bool forced) {
  relocation_world& r = relocation();
  uint32_t frame = 0;
  uint64_t found = 0;
  for (auto _ : state) {
    for (uint32_t i = 0; i < actor_count; ++i) {
      r.actors[i]->set_abs_position(r.paths[i][frame % 32]);
      path_location_inode* m = r.modules[i].get();
      if (forced) {
        vector3d p;
        r.actors[i]->get_abs_position(p);
        found += path_location_find_cell(m, p, nullptr, true, world_up, 0, true, true) != nullptr ? 1 : 0;
      } else {
        path_location_relocate(m, 1.0f / 30.0f);
        found += m->current_cell() != nullptr ? 1 : 0;
      }
    }
    ++frame;
  }
  state.counters["on_a_cell"] = static_cast<double>(found) / (static_cast<double>(state.iterations()) * actor_count);
}

void register_all() {
  benchmark::RegisterBenchmark("path_request/ruvade/request_1000_pairs", request_only)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("path_request/ruvade/request_and_walk_1000_pairs", request_and_walk)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("path_request/ruvade/open_floor_points_1000_pairs", floor_request_and_points)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("relocate_256_actors/ruvade/frame",
                               [](benchmark::State& s) { relocate_frames(s, false); })
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("relocate_256_actors/region_search/frame",
                               [](benchmark::State& s) { relocate_frames(s, true); })
      ->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
  register_all();
  return bench_ratio_main(argc, argv, {"region_search"});
}
