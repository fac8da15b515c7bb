#include "anim/ik/crawl/surface_field.h"

#include <cmath>
#include <limits>

#include "anim/controller/animation_controller.h"
#include "core/debug/debug.h"
#include "entity/model/entity_math.h"


bool surface_walk_went_wrong = false;

namespace {

constexpr float grid_step = 0.1f;
constexpr float same_key_squared = 9.999999e-9f;

float dot(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(const vector3d& v) { return std::sqrt(dot(v, v)); }

// v without its part along the axis (a unit vector).
vector3d reject(const vector3d& v, const vector3d& axis) { return v3_sub(v, v3_scale(axis, dot(v, axis))); }

vector3d unit(vector3d v) {
  v.normalize();
  return v;
}

// The nearer whole number, the lower one on a tie.
int32_t grid_round(float v) {
  const float scaled = v * surface_grid_scale;
  const float lo = std::floor(scaled);
  return static_cast<int32_t>(scaled - lo > 0.5f ? lo + 1.0f : lo);
}

controller_element_pool& sample_pool() {
  static controller_element_pool& pool = *new controller_element_pool(
      sizeof(surface_distance_sample), 16, surface_distance_pool_block_limit);
  return pool;
}

surface_distance_cache cache_storage{};

bool same_key(const vector3d& a, const vector3d& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz < same_key_squared;
}

// The first sample of the chain whose key is p's, or null. A float sum of
// squares is never below one of its terms, so a sample whose x lies the key's
// distance from p's is passed over without the rest of the sum.
[[gnu::always_inline]] inline surface_distance_sample* find_in_chain(surface_distance_sample* s, const vector3d& p) {
  for (; s; s = s->chain_next) {
    const float dx = s->position.x - p.x;
    if (dx * dx < same_key_squared && same_key(s->position, p)) return s;
  }
  return nullptr;
}

// What each corner of a cell adds to the hash of the cell's origin.
constexpr uint32_t corner_hash_steps[8] = {0u,       1348817u,          75331u,          1348817u + 75331u,
                                           1u,       1348817u + 1u,     75331u + 1u,     1348817u + 75331u + 1u};

uint32_t bucket_of(int32_t ix, int32_t iy, int32_t iz) {
  return (static_cast<uint32_t>(iz) * 1348817u + static_cast<uint32_t>(iy) * 75331u + static_cast<uint32_t>(ix)) &
         (surface_distance_bucket_count - 1u);
}

// The last cell visited with all eight corners cached, and the count of
// changes to the use list and the hash when it was: while no change came
// since, its corners are the eight most recently used in visiting order, so
// visiting it again moves nothing.
struct last_cell_memo {
  uint32_t changes;
  uint32_t at_changes;
  bool valid;
  int32_t ix, iy, iz;
  surface_distance_sample* corners[8];
};
last_cell_memo last_cell{};

void unlink_use(surface_distance_sample* s) {
  ++last_cell.changes;
  s->previous->next = s->next;
  s->next->previous = s->previous;
}

void push_most_recent(surface_distance_cache& c, surface_distance_sample* s) {
  ++last_cell.changes;
  s->previous = &c.use_list;
  s->next = c.use_list.next;
  c.use_list.next->previous = s;
  c.use_list.next = s;
}

// Moves a cached sample to the most recently used end of the use list, whose
// current head the caller keeps in `head` (the list's own head is then
// reloaded only where something else may have changed it).
void move_to_most_recent(surface_distance_cache& c, surface_distance_sample* s, surface_distance_sample*& head) {
  if (head == s) return;
  ++last_cell.changes;
  s->previous->next = s->next;
  s->next->previous = s->previous;
  s->previous = &c.use_list;
  s->next = head;
  head->previous = s;
  c.use_list.next = s;
  head = s;
}

// A corner's value: the distance to the nearest surface, a corner with none
// in reach counted as far.
float sample_field(const vector3d& corner, const collision_object_list* query) {
  const float d = nearest_surface_distance(query, corner, nullptr);
  return d < surface_distance_far ? d : surface_distance_far;
}


}  // namespace

namespace {

// A corner not in the cache: sampled, and cached unless the pool is
// exhausted (its value still serves then).
float cache_new_corner(surface_distance_cache& c, const vector3d& corner, uint32_t bucket,
                       const collision_object_list* query, surface_distance_sample** cached) {
  *cached = nullptr;
  const float value = sample_field(corner, query);
  if (bucket >= surface_distance_bucket_count) {
    debug_printf("hash_index out of range in tlFixedHash::compute_hash");
    return value;
  }
  auto* s = static_cast<surface_distance_sample*>(sample_pool().take());
  if (!s) return value;
  s->position = corner;
  s->w = 0.0f;
  s->value = value;
  push_most_recent(c, s);
  s->chain_next = c.buckets[bucket];
  c.buckets[bucket] = s;
  ++c.created;
  *cached = s;
  return value;
}

// The corner's value through the cache, its bucket given: a cached sample
// becomes the most recently used and counts a hit (into `hits`, which the
// caller adds to the cache's counter). `head` is the use list's head, kept
// up to date for the next call; `verify` is the cache's flag.
[[gnu::always_inline]] inline float cached_corner(surface_distance_cache& c, const vector3d& corner, uint32_t bucket,
                                                  const collision_object_list* query, surface_distance_sample** cached,
                                                  surface_distance_sample*& head, uint32_t& hits, bool verify) {
  surface_distance_sample* s = find_in_chain(c.buckets[bucket], corner);
  if (!s) {
    const float value = cache_new_corner(c, corner, bucket, query, cached);
    head = c.use_list.next;
    return value;
  }
  move_to_most_recent(c, s, head);
  ++hits;
  *cached = s;
  return verify ? sample_field(corner, query) : s->value;
}

}  // namespace

float surface_distance_corner(const vector3d& corner, const collision_object_list* query) {
  surface_distance_cache& c = surface_distance_cache_instance();
  surface_distance_sample* cached;
  surface_distance_sample* head = c.use_list.next;
  return cached_corner(c, corner, tlFixedHash::compute_hash(corner, surface_distance_bucket_count), query, &cached,
                       head, c.hits, c.verify);
}

namespace {

// The field's gradient (world units) at fraction f of a cell with values v.
vector3d cell_gradient(const vector3d& f, const float v[8]) {
  const float fx[2] = {1.0f - f.x, f.x}, fy[2] = {1.0f - f.y, f.y}, fz[2] = {1.0f - f.z, f.z};
  vector3d g(0, 0, 0);
  for (int k = 0; k < 8; ++k) {
    const int ix = (k >> 2) & 1, iy = (k >> 1) & 1, iz = k & 1;
    const float sx = ix ? 1.0f : -1.0f, sy = iy ? 1.0f : -1.0f, sz = iz ? 1.0f : -1.0f;
    g.x += v[k] * sx * fy[iy] * fz[iz];
    g.y += v[k] * fx[ix] * sy * fz[iz];
    g.z += v[k] * fx[ix] * fy[iy] * sz;
  }
  return v3_scale(g, surface_grid_scale);
}

}  // namespace

surface_distance_cache& surface_distance_cache_instance() {
  surface_distance_cache& c = cache_storage;
  if (!c.use_list.next) {
    c.use_list.next = c.use_list.previous = &c.use_list;
    c.keep_count = surface_distance_keep_count;
  }
  return c;
}

uint32_t surface_distance_cache_size() {
  surface_distance_cache& c = surface_distance_cache_instance();
  uint32_t n = 0;
  for (surface_distance_sample* s = c.use_list.next; s != &c.use_list; s = s->next) ++n;
  return n;
}

uint32_t tlFixedHash::compute_hash(const vector3d& p, uint32_t bucket_count) {
  const uint32_t rx = static_cast<uint32_t>(grid_round(p.x));
  const uint32_t ry = static_cast<uint32_t>(grid_round(p.y));
  const uint32_t rz = static_cast<uint32_t>(grid_round(p.z));
  return (rz * 1348817u + ry * 75331u + rx) & (bucket_count - 1u);
}

bool tlFixedHash::remove(surface_distance_cache& c, const vector3d& p, surface_distance_sample** out) {
  const uint32_t bucket = compute_hash(p, surface_distance_bucket_count);
  for (surface_distance_sample** link = &c.buckets[bucket]; *link; link = &(*link)->chain_next) {
    surface_distance_sample* s = *link;
    if (!same_key(s->position, p)) continue;
    ++last_cell.changes;
    *link = s->chain_next;
    if (out)
      *out = s;
    else
      sample_pool().give(s);
    return true;
  }
  return false;
}

surface_distance_sample* fixed_position_hash_find(const vector3d& p) {
  surface_distance_cache& c = surface_distance_cache_instance();
  return find_in_chain(c.buckets[tlFixedHash::compute_hash(p, surface_distance_bucket_count)], p);
}

vector3d field_cell_samples(const vector3d& p, const collision_object_list* query, float values[8]) {
  surface_distance_cache& c = surface_distance_cache_instance();
  const float gx = std::floor(p.x * surface_grid_scale), gy = std::floor(p.y * surface_grid_scale),
              gz = std::floor(p.z * surface_grid_scale);
  const int32_t ix = static_cast<int32_t>(gx), iy = static_cast<int32_t>(gy), iz = static_cast<int32_t>(gz);
  last_cell_memo& m = last_cell;
  if (m.valid && m.at_changes == m.changes && m.ix == ix && m.iy == iy && m.iz == iz && !c.verify) {
    for (int k = 0; k < 8; ++k) values[k] = m.corners[k]->value;
    c.hits += 8;
  } else {
    // The corners' grid coordinates give their buckets without rounding again.
    const float xs[2] = {gx * grid_step, (gx + 1.0f) * grid_step}, ys[2] = {gy * grid_step, (gy + 1.0f) * grid_step},
                zs[2] = {gz * grid_step, (gz + 1.0f) * grid_step};
    const uint32_t base = bucket_of(ix, iy, iz);
    surface_distance_sample* head = c.use_list.next;
    const bool verify = c.verify;
    uint32_t hits = 0;
    bool all_cached = true;
    // Unrolled, each corner's position, bucket and slot are constants apart.
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
      const vector3d corner(xs[(k >> 2) & 1], ys[(k >> 1) & 1], zs[k & 1]);
      const uint32_t bucket = (base + corner_hash_steps[k]) & (surface_distance_bucket_count - 1u);
      surface_distance_sample* sample;
      values[k] = cached_corner(c, corner, bucket, query, &sample, head, hits, verify);
      m.corners[k] = sample;
      all_cached = all_cached && sample;
    }
    c.hits += hits;
    m.valid = all_cached;
    m.at_changes = m.changes;
    m.ix = ix;
    m.iy = iy;
    m.iz = iz;
  }
  const vector3d origin(gx * grid_step, gy * grid_step, gz * grid_step);
  const vector3d f = v3_scale(v3_sub(p, origin), surface_grid_scale);
  // The cell origin is rounded: keep the fraction inside the cell.
  auto clamp01 = [](float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); };
  return vector3d(clamp01(f.x), clamp01(f.y), clamp01(f.z));
}

float field_interpolate(const vector3d& f, const float v[8]) {
  const float fx[2] = {1.0f - f.x, f.x}, fy[2] = {1.0f - f.y, f.y}, fz[2] = {1.0f - f.z, f.z};
  float sum = 0.0f;
  for (int k = 0; k < 8; ++k) sum += v[k] * fx[(k >> 2) & 1] * fy[(k >> 1) & 1] * fz[k & 1];
  return sum;
}

float field_value(const vector3d& p, const collision_object_list* query) {
  float v[8];
  const vector3d f = field_cell_samples(p, query, v);
  return field_interpolate(f, v);
}

vector3d project_to_level(const vector3d& start, float level, const collision_object_list* query) {
  vector3d q = start;
  for (int pass = 0; pass < 3; ++pass) {
    vector3d step(0, 0, 0);
    for (int i = 0; i < 5; ++i) {
      float v[8];
      const vector3d f = field_cell_samples(q, query, v);
      const float value = field_interpolate(f, v);
      vector3d g = cell_gradient(f, v);
      const float g_length = length(g);
      if (g_length > 0.0001f) g = v3_scale(g, 1.0f / g_length);
      step = v3_scale(g, level - value);
      if (std::fabs(value - level) < 0.005f || g_length <= 0.0001f) break;
      q = v3_add(q, step);
    }
    if (pass == 2) break;
    const float step_length = length(step);
    if (step_length < 0.0001f) break;
    // Pull back toward the start along the surface, at most 0.03 a pass.
    const vector3d n = v3_scale(step, 1.0f / step_length);
    const vector3d t = reject(v3_sub(start, q), n);
    const float t_length = length(t);
    if (t_length < 0.0001f) break;
    q = v3_add(q, v3_scale(t, std::fmin(t_length, 0.03f) / t_length));
  }
  return q;
}

void surface_point_and_normal(const vector3d& p, float level, float offset, const collision_object_list* query,
                              const vector3d& fallback, vector3d* normal, vector3d* point) {
  const vector3d q = project_to_level(p, level + offset, query);
  *point = q;
  vector3d n = v3_sub(q, p);
  if (vector3d_length_squared(n) < 9.999999e-9f) n = vector3d_perpendicular(fallback);
  n.normalize();
  *normal = n;
}

void surface_walker_set_direction(crawl_surface_frame& walker, const vector3d& direction) {
  const vector3d t = reject(direction, walker.up);
  if (length(t) < 0.0001f) return;
  walker.forward = unit(t);
}

void surface_walker_step(crawl_surface_frame& walker, float distance, const collision_object_list* query,
                         vector3d* out) {
  vector3d point;
  surface_point_and_normal(walker.position, walker.body_height, walker.headroom, query, walker.forward, &walker.up,
                           &point);
  walker.forward = unit(reject(walker.forward, walker.up));
  walker.position = v3_add(walker.position, v3_scale(walker.forward, distance));
  surface_point_and_normal(walker.position, walker.body_height, walker.headroom, query, walker.forward, &walker.up,
                           &point);
  walker.position = v3_sub(point, v3_scale(walker.up, walker.headroom));
  surface_point_and_normal(walker.position, walker.body_height, walker.headroom, query, walker.forward, &walker.up,
                           &point);
  walker.forward = unit(reject(walker.forward, walker.up));
  *out = point;
}

void surface_walk(crawl_surface_frame& walker, float distance, const collision_object_list* query,
                  bool keep_heading) {
  collision_object_list* gathered = nullptr;
  if (!query) {
    gathered = als_game_source().gather(&walker.position, crawl_gather_radius, walker.owner,
                                        crawl_gather_query_flags);
    query = gathered;
  }
  const float max_step = std::fmin(0.9f * walker.body_height, 0.1f);
  const bool backwards = distance < 0.0f;
  if (backwards) {
    walker.forward = v3_scale(walker.forward, -1.0f);
    distance = -distance;
  }
  const vector3d plane_normal = v3_cross(walker.up, walker.forward);
  const vector3d start = walker.position;
  bool finished = false;
  for (int i = 0; i < 30; ++i) {
    const float remaining = distance - length(v3_sub(walker.position, start));
    if (remaining < 0.0001f) {
      finished = true;
      break;
    }
    const float step = std::fmin(remaining, max_step);
    const vector3d before = walker.position;
    vector3d point;
    surface_walker_step(walker, step, query, &point);
    if (length(v3_sub(walker.position, before)) > 1.5f * step) surface_walk_went_wrong = true;
    if (!keep_heading) continue;
    vector3d t = reject(walker.forward, plane_normal);
    if (length(t) < 0.0001f) {
      finished = true;
      break;
    }
    t = reject(t, walker.up);
    if (length(t) > 0.0001f) walker.forward = unit(t);
  }
  if (!finished && distance - length(v3_sub(walker.position, start)) >= 0.0001f) surface_walk_went_wrong = true;
  if (backwards) walker.forward = v3_scale(walker.forward, -1.0f);
  if (gathered) als_game_source().list_free(&gathered);
}

void surface_distance_cache_trim(bool evict_all) {
  surface_distance_cache& c = surface_distance_cache_instance();
  c.created = 0;
  c.hits = 0;
  surface_distance_sample* s = c.use_list.next;
  if (!evict_all) {
    for (uint32_t kept = 0; kept < c.keep_count; ++kept) {
      if (s == &c.use_list) return;
      s = s->next;
    }
  }
  while (s != &c.use_list) {
    surface_distance_sample* next = s->next;
    unlink_use(s);
    if (!tlFixedHash::remove(c, s->position, nullptr)) debug_printf("surface distance sample missing from its bucket");
    s = next;
  }
}
