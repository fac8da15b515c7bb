#include "ai/traffic/road/road_network.h"

#include <atomic>
#include <cmath>
#include <vector>

#include "core/debug/debug.h"
#include "core/jobs/job_checker.h"
#include "core/locks/recursive_lock.h"
#include "core/memory/heap.h"
#include "core/strings/string_hash.h"
#include "entity/model/services/entity_world_services.h"
#include "resources/resource_key.h"
#include "resources/packs/resource_context.h"
#include "entity/model/services/game_state.h"

gb_map* g_road_network = nullptr;
uint32_t g_road_network_bytes = 0;
uint8_t g_road_permutations[10][8];

namespace {

// What the load's check found unusable, by index.
std::vector<uint8_t> g_bad_segments;
std::vector<uint8_t> g_bad_intersections;

constexpr float largest_float = 3.4028235e38f;

vector3d sub(const vector3d& a, const vector3d& b) { return vector3d_sub(a, b); }
vector3d mul(const vector3d& v, float s) { return vector3d_scale(v, s); }

void shuffle_permutations() {
  uint32_t state = 3429;
  for (auto& row : g_road_permutations) {
    for (uint8_t i = 0; i < 8; ++i) row[i] = i;
    for (int n = 0; n < 100; ++n) {
      state = state * 1664525u + 1013904223u;
      const uint32_t i = (state >> 16) & 7u;
      state = state * 1664525u + 1013904223u;
      const uint32_t j = (state >> 16) & 7u;
      const uint8_t t = row[i];
      row[i] = row[j];
      row[j] = t;
    }
  }
}

// One pass over the indices the lanes and the sidewalks follow: a segment
// with a bad point or profile carries nothing; an intersection with a bad
// point is none; a node or intersection reference out of range already
// reads as none through the accessors, and is only counted.
void check_indices(const gb_map& m, const char* level_name) {
  const uint32_t points = m.points.count;
  g_bad_segments.assign(m.segments.count, 0);
  g_bad_intersections.assign(m.intersections.count, 0);
  uint32_t bad_segments = 0, bad_intersections = 0, bad_references = 0;
  for (uint32_t i = 0; i < m.segments.count; ++i) {
    const road_segment* s = m.segments.data[i];
    if (s == nullptr || s->point_a >= points || s->point_b >= points || s->profile >= m.profiles.count ||
        m.profiles.data[s->profile] == nullptr) {
      g_bad_segments[i] = 1;
      ++bad_segments;
      continue;
    }
    for (uint16_t x : s->intersection)
      if (x >= m.intersections.count) ++bad_references;
    for (const auto& end : s->node)
      for (uint16_t n : end)
        if (n != road_segment::none && n >= m.nodes.count) ++bad_references;
  }
  for (uint32_t i = 0; i < m.intersections.count; ++i) {
    const road_intersection* x = m.intersections.data[i];
    if (x == nullptr || x->point >= points) {
      g_bad_intersections[i] = 1;
      ++bad_intersections;
      continue;
    }
    for (uint16_t s : x->segments)
      if (s >= m.segments.count) ++bad_references;
  }
  for (uint32_t i = 0; i < m.nodes.count; ++i) {
    const road_node* n = m.nodes.data[i];
    if (n == nullptr) continue;
    for (uint16_t s : n->segment)
      if (s != road_segment::none && s >= m.segments.count) ++bad_references;
  }
  if (bad_segments + bad_intersections + bad_references != 0)
    debug_printf("load_road_network: the road network of %s has %u unusable segments, %u unusable intersections "
                 "and %u references out of range; they carry no lanes\n",
                 level_name, bad_segments, bad_intersections, bad_references);
}

bool node_missing(const gb_map& m, uint16_t n) { return n >= m.nodes.count || m.nodes.data[n] == nullptr; }

vector3d point_of(uint16_t i) { return g_road_network->points.data[i]; }

// The perpendicular (-dz, 0, dx) of a direction, unit.
vector3d perpendicular(const vector3d& d) { return vector3d_unit(vector3d(-d.z, 0.0f, d.x)); }

// The segment's end points in the sense of its direction byte, and the
// direction from the first to the second.
void traversal(const road_segment* s, uint8_t direction, vector3d& first, vector3d& second) {
  first = point_of(direction == 1 ? s->point_b : s->point_a);
  second = point_of(direction == 1 ? s->point_a : s->point_b);
}

const road_profile& widths_of(const road_segment* s) { return *g_road_network->profiles.data[s->profile]; }

float full_width(const road_profile& w) { return w.sidewalk_width + 0.2f + w.road_width + w.median_offset; }

// Where the node sits on a segment: the end and the side of its slot.
bool node_slot(const road_segment* s, uint32_t node, uint32_t& end, uint32_t& side) {
  for (end = 0; end < 2; ++end)
    for (side = 0; side < 2; ++side)
      if (s->node[end][side] == node) return true;
  return false;
}

void free_state(road_node* n) {
  if (n->state == nullptr) return;
  heap_free(n->state->source);
  heap_free(n->state);
  n->state = nullptr;
}

}  // namespace

gb_map* load_road_network(const char* level_name) {
  if (g_road_network != nullptr) unload_road_network();
  const char* name = level_name != nullptr ? level_name : "";
  uint32_t size = 0;
  auto* m = static_cast<gb_map*>(
      resource_find(resource_key(compute_string_hash(name), gb_map_resource_type), &size, nullptr));
  if (m == nullptr) {
    debug_printf("load_road_network: the level %s has no road network; no traffic runs\n", name);
    return nullptr;
  }
  return road_network_use(m, name, size);
}

gb_map* road_network_use(gb_map* m, const char* level_name, uint32_t bytes) {
  if (g_road_network != nullptr) unload_road_network();
  if (m == nullptr) return nullptr;
  const char* name = level_name != nullptr ? level_name : "";
  g_road_network = m;
  g_road_network_bytes = bytes;
  check_indices(*m, name);
  for (uint32_t i = 0; i < m->segments.count; ++i) {
    road_segment* s = m->segments.data[i];
    if (s == nullptr) continue;
    for (uint32_t side = 0; side < 2; ++side) {
      if ((s->side_flags[side] & road_segment::side_closed) != 0) continue;
      if (node_missing(*m, s->node[0][side]) || node_missing(*m, s->node[1][side]))
        s->side_flags[side] |= road_segment::side_open;
    }
  }
  shuffle_permutations();
  return m;
}

void unload_road_network() {
  gb_map* m = g_road_network;
  if (m == nullptr) return;
  for (uint32_t i = 0; i < m->segments.count; ++i) {
    road_segment* s = m->segments.data[i];
    if (s == nullptr || s->sidewalk_cache == nullptr) continue;
    // TODO(population): what the sidewalk code keeps in a segment's run-time
    // cache is not known, so nothing makes one; a cache is freed here as one
    // heap block.
    heap_free(s->sidewalk_cache);
    s->sidewalk_cache = nullptr;
  }
  for (uint32_t i = 0; i < m->nodes.count; ++i)
    if (road_node* n = m->nodes.data[i]) free_state(n);
  g_road_network = nullptr;
  g_road_network_bytes = 0;
  g_bad_segments.clear();
  g_bad_intersections.clear();
}

road_segment* road_network_segment(uint32_t index) {
  const gb_map* m = g_road_network;
  if (m == nullptr || index >= m->segments.count) return nullptr;
  if (index < g_bad_segments.size() && g_bad_segments[index] != 0) return nullptr;
  return m->segments.data[index];
}

road_node* road_network_node(uint32_t index) {
  const gb_map* m = g_road_network;
  if (m == nullptr || index >= m->nodes.count) return nullptr;
  return m->nodes.data[index];
}

road_intersection* road_network_intersection(uint32_t index) {
  const gb_map* m = g_road_network;
  if (m == nullptr || index >= m->intersections.count) return nullptr;
  if (index < g_bad_intersections.size() && g_bad_intersections[index] != 0) return nullptr;
  return m->intersections.data[index];
}

road_profile* road_network_profile(const road_segment* s) {
  const gb_map* m = g_road_network;
  if (m == nullptr || s == nullptr || s->profile >= m->profiles.count) return nullptr;
  return m->profiles.data[s->profile];
}

bool road_segment_points(const road_segment* s, vector3d& a, vector3d& b) {
  const gb_map* m = g_road_network;
  if (m == nullptr || s == nullptr || s->point_a >= m->points.count || s->point_b >= m->points.count) return false;
  a = m->points.data[s->point_a];
  b = m->points.data[s->point_b];
  return true;
}

bool road_intersection_point(const road_intersection* x, vector3d& p) {
  const gb_map* m = g_road_network;
  if (m == nullptr || x == nullptr || x->point >= m->points.count) return false;
  p = m->points.data[x->point];
  return true;
}

// ---- corner curves ----

namespace {

// The cubic Hermite point of the curve's two points and tangents at t.
vector3d hermite_point(const road_node_state& c, float t) {
  const float t2 = t * t, t3 = t2 * t;
  const float h00 = 2.0f * t3 - 3.0f * t2 + 1.0f;
  const float h10 = t3 - 2.0f * t2 + t;
  const float h01 = 3.0f * t2 - 2.0f * t3;
  const float h11 = t3 - t2;
  vector3d r = mul(c.segment_point[0], h00);
  r = vector3d_add_scaled(r, c.tangent[0], h10);
  r = vector3d_add_scaled(r, c.segment_point[1], h01);
  return vector3d_add_scaled(r, c.tangent[1], h11);
}

}  // namespace

vector3d corner_curve_evaluate(const road_node_state& c, float t) {
  // A straight position's curve is its one point, whatever t.
  if (c.source != nullptr && (c.source->flags & 8) != 0) return c.segment_point[0];
  return hermite_point(c, t);
}

void corner_curve_build(road_node_state& c, const road_position& r) {
  c.stamp = 0;
  const road_segment* a = road_network_segment(r.segment_a);
  const road_segment* b = road_network_segment(r.segment_b);
  const vector3d v = r.vertex < g_road_network->points.count ? point_of(r.vertex) : vector3d(0, 0, 0);
  c.position = v;
  c.segment_point[0] = c.segment_point[1] = v;
  c.tangent[0] = c.tangent[1] = vector3d(0, 0, 0);
  c.corner = v;
  c.corner_w = 0.0f;
  if ((r.flags & 4) != 0 || a == nullptr || b == nullptr) return;
  vector3d a0, a1, b0, b1;
  traversal(a, r.direction_a, a0, a1);
  traversal(b, r.direction_b, b0, b1);
  const vector3d da = sub(a1, a0), db = sub(b1, b0);
  const vector3d pa = perpendicular(da), pb = perpendicular(db);
  const road_profile& wa = widths_of(a);
  const road_profile& wb = widths_of(b);
  // The far edges of the two sidewalks, and where they meet.
  const vector3d la = vector3d_add_scaled(point_of(a->point_a), pa, -full_width(wa));
  const vector3d lb = vector3d_add_scaled(point_of(b->point_a), pb, -full_width(wb));
  const float cross = da.x * db.z - da.z * db.x;
  vector3d p0;
  if (cross != 0.0f) {
    const float t = ((lb.x - la.x) * db.z - (lb.z - la.z) * db.x) / cross;
    p0 = vector3d_add_scaled(la, da, t);
  } else {
    // Parallel edges: the corner stands off the shared point by the
    // narrower sidewalk's segment.
    const bool use_a = wb.sidewalk_width > wa.sidewalk_width;
    p0 = vector3d_add_scaled(v, use_a ? pa : pb, -full_width(use_a ? wa : wb));
  }
  c.position = p0;
  c.segment_point[0] = vector3d_add_scaled(p0, pa, wa.sidewalk_width + 0.2f);
  c.segment_point[1] = vector3d_add_scaled(p0, pb, wb.sidewalk_width + 0.2f);
  const vector3d t1 = mul(vector3d_unit(da), -1.0f);
  const vector3d t2 = mul(vector3d_unit(db), -1.0f);
  const float k = 2.0f * (1.0f - vector3d_dot(t1, t2)) * 1.3f;
  c.tangent[0] = mul(t1, k * (wa.sidewalk_width + 0.2f));
  c.tangent[1] = mul(t2, k * (wb.sidewalk_width + 0.2f));
  // The state's source is not set yet (its caller sets it after the build).
  c.corner = hermite_point(c, 0.5f);
}

namespace {

// A node's state as published by build_road_node_state, or null.
road_node_state* published_state(road_node* n) {
  jq_checker::hide();
  road_node_state* c = std::atomic_ref<road_node_state*>(n->state).load(std::memory_order_acquire);
  jq_checker::unhide();
  if (c != nullptr) jq_checker::happens_after(&n->state);
  return c;
}

}  // namespace

road_node_state* build_road_node_state(uint32_t node_index) {
  road_node* n = road_network_node(node_index);
  if (n == nullptr) return nullptr;
  free_state(n);
  auto* r = static_cast<road_position*>(heap_alloc(sizeof(road_position)));
  auto* c = static_cast<road_node_state*>(heap_alloc(sizeof(road_node_state)));
  *r = road_position{};
  r->segment_a = n->segment[0];
  r->segment_b = n->segment[1];
  r->curve = c;
  // A node on side 0 of a segment lies on the side its direction-0 lanes
  // take, which the corner curve reaches walking the segment from b to a.
  const road_segment* a = road_network_segment(n->segment[0]);
  const road_segment* b = road_network_segment(n->segment[1]);
  uint32_t end = 0, side = 0;
  if (a != nullptr && node_slot(a, node_index, end, side)) {
    r->direction_a = side == 0 ? 1 : 0;
    r->vertex = end == 0 ? a->point_a : a->point_b;
  } else if (a != nullptr) {
    r->vertex = a->point_a;
  } else {
    r->flags = 4;
  }
  if (b != nullptr && node_slot(b, node_index, end, side)) r->direction_b = side == 0 ? 1 : 0;
  if (b == nullptr) r->flags = 4;
  if (a == nullptr && b != nullptr) r->vertex = b->point_a;
  corner_curve_build(*c, *r);
  c->source = r;
  // Readers outside the build lock take the state through this release
  // store; the thread checker, which cannot see atomics, is told the build
  // happens before them and is not shown the pointer word itself.
  jq_checker::happens_before(&n->state);
  jq_checker::hide();
  std::atomic_ref<road_node_state*>(n->state).store(c, std::memory_order_release);
  jq_checker::unhide();
  return c;
}

void build_all_road_node_states() {
  const gb_map* m = g_road_network;
  if (m == nullptr) return;
  for (uint32_t i = 0; i < m->nodes.count; ++i)
    if (m->nodes.data[i] != nullptr && m->nodes.data[i]->state == nullptr) build_road_node_state(i);
}

// Serialises the making of a state asked for before the lane build made
// them all: the crowd's batches ask for their links' corners on the job
// threads, and two threads making one node's state would lose one of them.
static recursive_lock road_state_build_lock{};

road_node_state* road_node_get_state(uint32_t node_index) {
  road_node* n = road_network_node(node_index);
  if (n == nullptr) return nullptr;
  road_node_state* c = published_state(n);
  // The lane build made every state; one asked for before it (the main
  // thread's set-up) is made here, once.
  if (c == nullptr) {
    recursive_lock_guard hold(&road_state_build_lock);
    c = published_state(n);
    if (c == nullptr) c = build_road_node_state(node_index);
  }
  // The stamp says the state was used this frame; every thread that asks
  // writes the same frame number, so the stores may race harmlessly. Only
  // the first asker of a frame writes (the line stays shared after it), and
  // the thread checker, which cannot see atomics, is shown neither access.
  const uint32_t frame = game_frame();
  std::atomic_ref<uint32_t> stamp(c->stamp);
  jq_checker::hide();
  if (stamp.load(std::memory_order_relaxed) != frame) stamp.store(frame, std::memory_order_relaxed);
  jq_checker::unhide();
  return c;
}

float road_segment_distance_sq(const road_segment* s, float x, float y, float z) {
  static_cast<void>(y);
  vector3d a, b;
  if (!road_segment_points(s, a, b)) return largest_float;
  const float dx = b.x - a.x, dz = b.z - a.z;
  const float l2 = dx * dx + dz * dz;
  float t = l2 < 1e-12f ? 0.0f : ((z - a.z) * dz + (x - a.x) * dx) / l2;
  if (t < 0.0f) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  const float ex = a.x + t * dx - x, ez = a.z + t * dz - z;
  return ex * ex + ez * ez;
}
