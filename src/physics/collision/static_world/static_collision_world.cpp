#include "physics/collision/static_world/static_collision_world.h"

#include <cfloat>
#include <cmath>

#include "physics/collision/static_world/region_lists.h"
#include "physics/collision/static_world/static_collision_data.h"

#include "physics/collision/subdivision/subdivision_walk.h"

namespace {

struct table {
  active_region_entry entries[active_region_count];
  table() {
    for (auto& e : entries) {
      for (int i = 0; i < 3; ++i) {
        e.min[i] = FLT_MAX;
        e.max[i] = -FLT_MAX;
      }
      e.region_index = active_region_free;
    }
  }
};

table& the_table() {
  static table t;
  return t;
}

void store_index(active_region_entry& e, uint16_t index) {
  __atomic_store_n(&e.region_index, index, __ATOMIC_RELEASE);
}

void store_bound(float& to, float value) { __atomic_store(&to, &value, __ATOMIC_RELAXED); }

void free_entry(active_region_entry& e) {
  // Index first: a reader that still sees the old index read the old bounds.
  store_index(e, active_region_free);
  __atomic_thread_fence(__ATOMIC_RELEASE);
  for (int i = 0; i < 3; ++i) {
    store_bound(e.min[i], FLT_MAX);
    store_bound(e.max[i], -FLT_MAX);
  }
}

active_region_entry* find(uint16_t region_index) {
  if (region_index == active_region_free) return nullptr;
  for (auto& e : the_table().entries)
    if (active_region_entry_index(e) == region_index) return &e;
  return nullptr;
}

}  // namespace

const active_region_entry* active_region_table() { return the_table().entries; }

uint16_t active_region_entry_index(const active_region_entry& entry) {
  return __atomic_load_n(&entry.region_index, __ATOMIC_ACQUIRE);
}

const active_region_entry* active_region_find(uint16_t region_index) { return find(region_index); }

bool active_region_take(uint16_t region_index, const vector3d& min, const vector3d& max) {
  if (region_index == active_region_free) return false;
  if (find(region_index) != nullptr) return true;
  for (auto& e : the_table().entries) {
    if (active_region_entry_index(e) != active_region_free) continue;
    const float lo[3] = {min.x, min.y, min.z}, hi[3] = {max.x, max.y, max.z};
    for (int i = 0; i < 3; ++i) {
      store_bound(e.min[i], lo[i]);
      store_bound(e.max[i], hi[i]);
    }
    store_index(e, region_index);  // release: the bounds are seen first
    return true;
  }
  return false;
}

void active_region_release(uint16_t region_index) {
  active_region_entry* e = find(region_index);
  if (e == nullptr) return;
  free_entry(*e);
  // A walk that selected the region before it was freed may still be in
  // its tree: wait for the walks in flight.
  subdivision_walks_drain();
}

void active_region_table_reset() {
  for (auto& e : the_table().entries) free_entry(e);
}

// ---- pre-selection ----

namespace {

// The smaller and the larger of two coordinates, a NaN giving way to the
// other as with std::fmin and std::fmax, without a call into the library
// (a line check asks for six of them).
float lower(float a, float b) { return b < a || a != a ? b : a; }
float higher(float a, float b) { return b > a || a != a ? b : a; }

// Appends each active region whose bounds meet [lo, hi] on every axis
// (faces count), in table order.
void select_regions(const float lo[3], const float hi[3], region_hit_list& out) {
  for (const active_region_entry& e : the_table().entries) {
    const uint16_t index = active_region_entry_index(e);
    if (index == active_region_free) continue;
    bool meets = true;
    for (int k = 0; k < 3 && meets; ++k) meets = lo[k] <= e.max[k] && e.min[k] <= hi[k];
    if (!meets) continue;
    void* region = region_bounds_region(index);
    if (region == nullptr || out.count < 0 || out.count >= region_hit_list::capacity) continue;
    out.regions[out.count++] = region;
  }
}

}  // namespace

void subdivision_traverse_sphere(const vector3d& centre, float radius, region_hit_list& out) {
  const float lo[3] = {centre.x - radius, centre.y - radius, centre.z - radius};
  const float hi[3] = {centre.x + radius, centre.y + radius, centre.z + radius};
  select_regions(lo, hi, out);
}

void subdivision_visit_sphere(const vector3d& centre, float radius, region_hit_list& out) {
  subdivision_traverse_sphere(centre, radius, out);
}

void subdivision_visit_segment(const vector3d& p0, const vector3d& p1, region_hit_list& out, const vector3d& margin) {
  const float lo[3] = {lower(p0.x, p1.x) - margin.x, lower(p0.y, p1.y) - margin.y, lower(p0.z, p1.z) - margin.z};
  const float hi[3] = {higher(p0.x, p1.x) + margin.x, higher(p0.y, p1.y) + margin.y,
                       higher(p0.z, p1.z) + margin.z};
  select_regions(lo, hi, out);
}

// ---- a region's tree ----

void static_colgeom_root_visit_segment(const void* root, const vector3d& p0, const vector3d& p1,
                                       subdivision_visitor& visitor) {
  if (const subdivision_tree_header* tree = static_colgeom_root_tree(root)) subdivision_query_box(p0, p1, tree, visitor);
}

void static_colgeom_root_visit_point(const void* root, const vector3d& point, subdivision_visitor& visitor) {
  if (const subdivision_tree_header* tree = static_colgeom_root_tree(root))
    subdivision_query_box(point, point, tree, visitor);
}
