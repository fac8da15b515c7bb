/*
 * Answers nearest and within-radius queries from handles kept in squared-distance order around the
 * last sort point. A query uses the triangle inequality to bound how far down that order an answer
 * can lie, then either measures that prefix or sorts afresh around its own point. The member
 * functions take no lock themselves; the free functions hold the list's lock for the whole call.
 */
#include "world/missions/hospital_list.h"

#include <algorithm>
#include <cmath>

#include "ai/civilian/reactions/civilian_reactions.h"
#include "entity/model/entity_base.h"
#include "entity/handles/entity_handle.h"

namespace {

entity_base* alive(uint32_t handle) { return entity_base_from_handle(handle); }

// Dereferences e unchecked, so callers resolve the handle and rule out null first.
float distance_sq(entity_base* e, const vector3d& p) {
  vector3d at;
  e->get_abs_position(at);
  float dx = at.x - p.x, dy = at.y - p.y, dz = at.z - p.z;
  return dx * dx + dy * dy + dz * dz;
}

float distance(const vector3d& a, const vector3d& b) {
  float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

bool hospital_list_near(const vector3d& p, float radius) {
  hospital_list& list = hospital_list::instance();
  recursive_lock_guard hold(&list.lock);
  return list.any_within(p, radius);
}

bool hospital_list_exists() {
  hospital_list& list = hospital_list::instance();
  recursive_lock_guard hold(&list.lock);
  return list.any_live();
}

hospital_list& hospital_list::instance() {
  static hospital_list list;
  return list;
}

void hospital_list::add(entity_base* e) { add_handle(e != nullptr ? e->handle : 0); }

// The 0.0f is a placeholder that breaks the sorted order, hence dirty. Duplicates are not filtered
// out.
void hospital_list::add_handle(uint32_t handle) {
  dirty = true;
  entries.push_back(entry{0.0f, handle});
}

// distance_sq stays as it was, so the order still holds and dirty need not be set.
void hospital_list::remove_handle(uint32_t handle) {
  for (entry& e : entries)
    if (e.handle == handle) e.handle = 0;
}

void hospital_list::clear() {
  entries.clear();
  dirty = false;
  sort_position = vector3d(0.0f, 0.0f, 0.0f);
}

void hospital_list::full_sort(const vector3d& p) {
  dirty = false;
  // A dead entry takes the last live entry of the list; dead entries at the
  // end are dropped.
  size_t n = entries.size();
  for (size_t i = 0; i < n; ++i) {
    if (alive(entries[i].handle) != nullptr) continue;
    while (n > i + 1 && alive(entries[n - 1].handle) == nullptr) --n;
    if (n > i + 1) {
      // The loop above stopped at a live entry, so n - 1 is safe to move. With entries 1, 4 and 5
      // of six dead, n falls to 4, entry 3 fills slot 1 and n becomes 3.
      entries[i] = entries[n - 1];
      --n;
    } else {
      n = i;
    }
  }
  entries.resize(n);
  // Must follow the resize: only live entries remain, so alive() gives no null here.
  for (entry& e : entries) e.distance_sq = distance_sq(alive(e.handle), p);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const entry& a, const entry& b) { return a.distance_sq < b.distance_sq; });
  sort_position = p;
}

uint32_t hospital_list::count_within(float bound) const {
  // upper_bound keeps entries exactly at the bound in the count.
  auto end = std::upper_bound(entries.begin(), entries.end(), bound,
                              [](float b, const entry& e) { return b < e.distance_sq; });
  return static_cast<uint32_t>(end - entries.begin());
}

uint32_t hospital_list::get_closest(const vector3d& p) {
  if (entries.empty()) return 0;
  entity_base* first = alive(entries[0].handle);
  // Without a live first entry there is no d0 to bound the search with, so a sort is forced.
  if (first == nullptr) dirty = true;
  if (dirty) {
    full_sort(p);
    return entries.empty() ? 0 : entries[0].handle;
  }
  if (entries.size() == 1) return entries[0].handle;

  float d0 = std::sqrt(distance_sq(first, p));
  float m = distance(p, sort_position);
  float r = std::min(m, d0);
  // A hospital nearer than the first one lay, at the sort, within d0 + m
  // of sort_position, and d0 + m never exceeds sqrt(first's distance_sq) +
  // 2r; a reach of one r would miss hospitals the query has moved towards.
  float reach = std::sqrt(entries[0].distance_sq) + 2.0f * r;
  uint32_t candidates = count_within(reach * reach);
  // Integer division: two entries give a threshold of 0 and always re-sort here. With nine entries
  // 10 apart, sorted at 0, a query at 14 reaches 28, finds three candidates and sorts; at 6 it
  // reaches 12 and measures two.
  if (candidates >= static_cast<uint32_t>(entries.size()) / 3) {
    full_sort(p);
    return entries.empty() ? 0 : entries[0].handle;
  }
  uint32_t best = entries[0].handle;
  float best_sq = d0 * d0;
  for (uint32_t i = 1; i < candidates; ++i) {
    entity_base* e = alive(entries[i].handle);
    if (e == nullptr) continue;
    float d = distance_sq(e, p);
    if (d < best_sq) {
      best_sq = d;
      best = entries[i].handle;
    }
  }
  return best;
}

bool hospital_list::any_live() {
  // Erasing keeps the survivors' order, so dirty and sort_position stay valid.
  entries.erase(std::remove_if(entries.begin(), entries.end(), [](const entry& e) { return alive(e.handle) == nullptr; }),
                entries.end());
  return !entries.empty();
}

bool hospital_list::any_within(const vector3d& p, float radius) {
  if (entries.empty()) return false;
  const float radius_sq = radius * radius;
  if (dirty) {
    full_sort(p);
    return !entries.empty() && radius_sq >= entries[0].distance_sq;
  }
  float m = distance(p, sort_position);
  float reach = m + radius;
  float bound = reach * reach;
  // Anything within radius of p lay within m + radius of sort_position, and later entries are no
  // nearer than the first, even if the first is dead.
  if (entries[0].distance_sq > bound) return false;
  // The first hospital is at most its sorted distance plus m from p. Sorted at 0 with a hospital
  // there, p at 2 and radius 3 leave inner 1, which settles it unmeasured.
  if (alive(entries[0].handle) != nullptr && radius >= m) {
    float inner = radius - m;
    if (inner * inner >= entries[0].distance_sq) return true;
  }
  uint32_t candidates = count_within(bound);
  if (candidates < static_cast<uint32_t>(entries.size()) / 2) {
    for (uint32_t i = 0; i < candidates; ++i) {
      entity_base* e = alive(entries[i].handle);
      if (e != nullptr && distance_sq(e, p) <= radius_sq) return true;
    }
    return false;
  }
  dirty = true;
  full_sort(p);
  return !entries.empty() && radius_sq >= entries[0].distance_sq;
}

void add_static_hospital(uint32_t entity_handle) {
  hospital_list& list = hospital_list::instance();
  recursive_lock_guard guard(&list.lock);
  list.add_handle(entity_handle);
}

void remove_static_hospital(uint32_t entity_handle) {
  hospital_list& list = hospital_list::instance();
  recursive_lock_guard guard(&list.lock);
  list.remove_handle(entity_handle);
}

uint32_t get_closest_hospital(const vector3d& position) {
  hospital_list& list = hospital_list::instance();
  recursive_lock_guard guard(&list.lock);
  return list.get_closest(position);
}
