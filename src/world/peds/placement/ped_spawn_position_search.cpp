#include "world/peds/placement/ped_spawn_position_search.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>
#include <cstdlib>

#include "ai/civilian/sidewalk_link.h"
#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/navmesh/region_graph.h"
#include "ai/traffic/road/road_network.h"
#include "core/jobs/job_batch.h"
#include "core/locks/recursive_lock.h"
#include "crt/crt.h"
#include "entity/model/services/game_state.h"
#include "render/city/world_clock.h"
#include "world/peds/crowd/ped_job_types.h"
#include "world/peds/crowd/ped_settings.h"
#include "world/peds/placement/ped_spawn_search.h"
#include "world/peds/placement/viewer_spawn_placement.h"

namespace {

constexpr uint32_t probes = 4;
constexpr uint32_t phases = 16;

struct sweep_state {
  recursive_lock lock{};
  bool started = false;
  float radius = 0.0f;
  float step = 10.0f;
  uint32_t phase = 0;
};
sweep_state& sweep() {
  static sweep_state s;
  return s;
}
std::atomic<uint32_t> g_generation{0};

// Each pair's searches draw from a generator of their own (the run time's,
// seeded 1 like a thread's): a job runs on whichever thread takes it, the
// waiting main thread included, and must leave that thread's draws as they
// were, or a run would no longer repeat.
uint32_t g_search_rand_state[2] = {1, 1};
struct own_draws {
  explicit own_draws(uint32_t& state) : kept(crt_rand_state()), own(state) { srand(own); }
  ~own_draws() {
    own = crt_rand_state();
    srand(kept);
  }
  uint32_t kept;
  uint32_t& own;
};

// The nearest usable segment of one phase of the network to the probe (the
// first on a tie), or null.
const road_segment* nearest_segment(const vector3d& probe, uint32_t phase) {
  const road_segment* best = nullptr;
  float best_d2 = 0.0f;
  for (uint32_t i = phase; i < g_road_network->segments.count; i += phases) {
    const road_segment* s = road_network_segment(i);
    if (s == nullptr || !sidewalk_segment_usable(s)) continue;
    const float d2 = road_segment_distance_sq(s, probe.x, probe.y, probe.z);
    if (best == nullptr || d2 < best_d2) {
      best = s;
      best_d2 = d2;
    }
  }
  return best;
}

// The leg along one side, and on an odd draw the other side's.
sidewalk_link leg_of(uint16_t segment) {
  const uint32_t side = (rand() & 1) != 0 ? 1u : 0u;
  return sidewalk_link::from_segment(segment, side);
}

constexpr float quad_inner_radius = 20.0f;
constexpr uint32_t quad_tests = 4;
uint32_t g_quad_cursor = 0;
ped_spawn_quad_request g_quad_request{{0, 0, 0}, nullptr, 0.0f, 0};

void quad_job(jq_job* job) {
  if (auto* r = reinterpret_cast<ped_spawn_quad_request*>(job->payload[0])) ped_spawn_quad_search(*r);
}

void search_job(jq_job* job) {
  if (const auto* r = reinterpret_cast<const ped_spawn_position_request*>(job->payload[0]))
    ped_spawn_position_search(*r);
}

// The shared sweep's next radius and phase for a search.
void take_sweep_step(const ped_spawn_position_request& request, float& radius, uint32_t& phase) {
  const float maximum = request.position.y < 20.0f ? 300.0f : 750.0f;
  {
    sweep_state& s = sweep();
    recursive_lock_guard hold(&s.lock);
    if (!s.started) {
      s.started = true;
      s.radius = request.start_radius;
      s.step = 10.0f;
    }
    if (s.radius >= maximum)
      s.step = -10.0f;
    else if (s.radius <= 60.0f)
      s.step = 10.0f;
    s.radius += s.step;
    radius = s.radius;
    phase = s.phase;
    s.phase = (s.phase + probes) % phases;
  }
}

}  // namespace

void ped_spawn_position_search_reset() {
  recursive_lock_guard hold(&sweep().lock);
  sweep().started = false;
}

void ped_spawn_position_search(const ped_spawn_position_request& request) {
  if (request.pair > 1) return;
  own_draws draws(g_search_rand_state[request.pair]);
  float radius = request.sweep_radius;
  uint32_t phase = request.sweep_phase;
  int32_t ring = request.ring_start;
  if (request.swept == 0) {
    take_sweep_step(request, radius, phase);
    ring = spawn_direction_ring_take(static_cast<int32_t>(probes));
  }
  // The older result of the pair is free: its readers take the newer one.
  ped_spawn_search_result& a = g_ped_spawn_results[request.pair][0];
  ped_spawn_search_result& b = g_ped_spawn_results[request.pair][1];
  ped_spawn_search_result& out = a.generation.load(std::memory_order_acquire) <=
                                         b.generation.load(std::memory_order_acquire)
                                     ? a
                                     : b;
  for (sidewalk_link& slot : out.slots) slot = sidewalk_link();
  out.position = request.position;
  for (uint32_t i = 0; i < probes; ++i) {
    vector3d offset;
    spawn_direction_ring_at(offset, static_cast<int32_t>(i), radius, ring);
    ring = spawn_direction_ring_next(ring);
    const vector3d probe = vector3d_add(request.position, offset);
    phase = (phase + 1) % phases;
    if (g_road_network == nullptr) continue;
    const road_segment* s = nearest_segment(probe, phase);
    if (s == nullptr) continue;
    const sidewalk_link first = leg_of(s->index);
    out.slots[2 * i] = first;
    // The second from the segment's other end.
    out.slots[2 * i + 1] = (rand() & 1) != 0 ? leg_of(s->index).reversed() : first.reversed();
  }
  out.publish(g_generation.fetch_add(1, std::memory_order_relaxed) + 1);
}

// A search scans a quarter of the network's segments (four probes, a
// sixteenth each): about 2 ns a segment and 0.3 us besides (a 30 x 30-block
// grid's 1,860 segments take 4 us a search, a 100 x 100 one's 20,200 take
// 40 us). Handing it to a worker costs the world thread about 8 us (the
// capacity scene's searches took 10 us a frame at 3 workers against 1 us
// inline), so a search goes to the workers only from about 20 us of
// scanning, some 10,000 segments, and runs here below it.
constexpr jq_spread_rule search_rule{10000, 1};

void ped_spawn_position_search_submit(ped_spawn_position_request& request) {
  take_sweep_step(request, request.sweep_radius, request.sweep_phase);
  request.ring_start = spawn_direction_ring_take(static_cast<int32_t>(probes));
  request.swept = 1;
  jq_job job{};
  job.payload[0] = reinterpret_cast<uint32_t>(&request);
  if (jq_spread_pays(search_rule, g_road_network != nullptr ? g_road_network->segments.count : 0))
    ped_spawn_pos_search_job_type.submit(job, 2);
  else
    ped_spawn_pos_search_job_type.run_here(job);
}

void ped_spawn_quad_search(ped_spawn_quad_request& request) {
  const std::vector<navmesh_cell*> cells = world_marked_cells();
  request.cell = nullptr;
  const uint32_t n = static_cast<uint32_t>(cells.size());
  if (n != 0) {
    const float s = ped_radius_scale();
    const float outer2 = ped_spawn_radius() * ped_spawn_radius() * s * s;
    const float inner2 = quad_inner_radius * quad_inner_radius * s * s;
    for (uint32_t taken = 0; taken <= quad_tests; ++taken) {
      if (g_quad_cursor >= n) g_quad_cursor = 0;
      request.cell = cells[g_quad_cursor++];
      if (taken == quad_tests) break;
      vector3d c;
      cell_centroid(request.cell, &c);
      const float dx = c.x - request.position.x, dz = c.z - request.position.z;
      const float d2 = dx * dx + dz * dz;
      if (d2 <= outer2 && inner2 <= d2 && std::fabs(c.y - request.position.y) <= ped_height_limit()) break;
    }
  }
  const world_clock* clock = game_clock();
  request.answer_time = clock != nullptr ? clock->get_scaled_time() : 0.0f;
  request.pending = 0;
}

void ped_spawn_quad_search_submit(ped_spawn_quad_request& request) {
  request.pending = 1;
  jq_job job{};
  job.payload[0] = reinterpret_cast<uint32_t>(&request);
  // At most five cells tested: well under the cost of a hand-over to a
  // worker at any size of the marked list, so it always runs here.
  ped_spawn_quad_search_job_type.run_here(job);
}

navmesh_cell* ped_spawn_quad_result_cell() {
  const std::vector<navmesh_cell*>& cells = world_marked_cells();
  navmesh_cell* cell = g_quad_request.cell;
  return cell != nullptr && std::find(cells.begin(), cells.end(), cell) != cells.end() ? cell : nullptr;
}

void ped_spawn_quad_search_request(const vector3d& position) {
  g_quad_request.position = position;
  ped_spawn_quad_search_submit(g_quad_request);
}

job_type ped_spawn_quad_search_job_type{"ped_spawn_quad_search_jqCallback", quad_job};

job_type ped_spawn_pos_search_job_type{"ped_spawn_pos_search_jqCallback", search_job};
