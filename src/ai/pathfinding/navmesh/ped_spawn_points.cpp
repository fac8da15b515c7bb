/*
 * Keeps one process-wide list of raw pointers to points that carry the spawn bit, and has the
 * pathfinder forget points as they leave. Registering and unregistering both test the bit, so it
 * must not change in between or the entry stays behind. The list owns nothing, and the forget step
 * here just counts calls in a static record.
 */
#include "ai/pathfinding/navmesh/ped_spawn_points.h"

#include <algorithm>

#include "ai/pathfinding/navmesh/region_points.h"

namespace {

std::vector<base_region_point*>& spawn_points() {
  static std::vector<base_region_point*> list;
  return list;
}

bool is_spawn_point(const base_region_point* p) {
  return p != nullptr && (pf_region_point_flags(p) & pf_point_flag_ped_spawn) != 0;
}

void remove_all(base_region_point* p) {
  std::vector<base_region_point*>& list = spawn_points();
  // std::remove packs the kept entries to the front and erase cuts the tail; if p is absent,
  // nothing changes.
  list.erase(std::remove(list.begin(), list.end(), p), list.end());
}

}  // namespace

uint16_t pf_region_point_flags(const base_region_point* p) { return static_cast<uint16_t>(p->kind & 0xFFFFu); }

const std::vector<base_region_point*>& ped_spawn_point_list() { return spawn_points(); }
std::vector<base_region_point*> ped_spawn_point_list_copy() { return spawn_points(); }

void pf_region_point_register(base_region_point* p) {
  if (is_spawn_point(p)) spawn_points().push_back(p);
}

void pf_region_point_unregister(base_region_point* p) {
  if (p == nullptr) return;
  pf_forget_point(p);
  if (is_spawn_point(p)) remove_all(p);
}

void pf_region_points_unregister(base_region_point* const* points, uint32_t count) {
  if (points == nullptr || count == 0) return;
  pf_wait_pending_jobs();
  // Counting down this way stops without wrapping the unsigned index: a count of 3 visits 2, 1, 0.
  for (uint32_t i = count; i-- > 0;) {
    base_region_point* p = points[i];
    if (p == nullptr) continue;
    pf_forget_point_references(p);
    if (is_spawn_point(p)) remove_all(p);
  }
}

pf_forget_recording& pf_forget_record() {
  static pf_forget_recording record;
  return record;
}

void pf_wait_pending_jobs() { ++pf_forget_record().waits; }

void pf_forget_point_references(const base_region_point* p) {
  pf_forget_recording& record = pf_forget_record();
  ++record.forgets;
  if (record.forgotten.size() < pf_forget_recording::kept) record.forgotten.push_back(p);
}

void pf_forget_point(const base_region_point* p) {
  pf_wait_pending_jobs();
  pf_forget_point_references(p);
}
