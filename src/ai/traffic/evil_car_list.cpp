/*
 * Keeps a shared list of handles of cars with a villain aboard and answers searches over it.
 * update_evil_car_list is the one place that adds entries, and it also drops those that no longer
 * qualify. Between updates a listed car may have lost its villain, which track_evil_cars checks
 * again but find_nearest_evil_car does not. One lock guards both the list pointer and its
 * contents, and readers treat a null list like an empty one.
 */
#include "ai/traffic/evil_car_list.h"

#include <memory>

#include "ai/civilian/car/ai_car_inode.h"
#include "ai/behaviours/target_search/target_rating.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/teams/ai_team_relations.h"
#include "core/locks/recursive_lock.h"
#include "entity/actor/actor.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "entity/kinds/vehicle.h"
#include "entity/model/entity_base.h"
#include "interfaces/base/team_numbers.h"
#include "interfaces/occupant_interface.h"

namespace {

constexpr uint32_t criminal_team_group = ai_team_group_villains;

recursive_lock g_list_lock{};
std::unique_ptr<std::vector<uint32_t>> g_list;

entity_base* resolve(uint32_t handle) { return handle != 0 ? entity_base_from_handle(handle) : nullptr; }

}  // namespace

bool is_evil_car(entity_base* vehicle) {
  if (vehicle == nullptr) return false;
  occupant_interface* seats = occupant_interface_of(vehicle);
  if (seats == nullptr || seats->occupant_count <= 0) return false;
  for (uint32_t s = 0; s < occupant_interface::seat_count; ++s) {
    // An empty seat or a vanished occupant gives null and is passed over; the loop goes through
    // the seats rather than stopping at occupant_count, since occupied seats need not come first.
    entity_base* e = resolve(seats->seats[s]);
    if (e == nullptr || !e->is_actor()) continue;
    const ai_core* core = static_cast<actor*>(e)->get_ai_core();
    if (core == nullptr || core->team == no_team) continue;
    if (ai_team_in_group(core->team, criminal_team_group)) return true;
  }
  return false;
}

void update_evil_car_list(entity_base* vehicle) {
  recursive_lock_guard guard(&g_list_lock);
  const uint32_t handle = vehicle != nullptr ? vehicle->handle : 0;
  bool met = false;
  if (g_list != nullptr) {
    std::vector<uint32_t>& list = *g_list;
    // Survivors move down in place. kept never passes the read position, so no unread entry is
    // overwritten: 5, 6, 7 with 6 gone becomes 5, 7, 7 and the resize cuts the tail.
    size_t kept = 0;
    for (uint32_t h : list) {
      entity_base* e = resolve(h);
      if (e == nullptr || !is_evil_car(e)) continue;
      // Set only for an entry that stays, which keeps a handle from being listed twice.
      if (h == handle) met = true;
      list[kept++] = h;
    }
    list.resize(kept);
  }
  if (met || vehicle == nullptr || !is_evil_car(vehicle)) return;
  if (g_list == nullptr) g_list = std::make_unique<std::vector<uint32_t>>();
  g_list->push_back(handle);
}

entity_base* find_nearest_evil_car(const vector3d& point, float radius) {
  recursive_lock_guard guard(&g_list_lock);
  if (g_list == nullptr) return nullptr;
  std::vector<uint32_t>& list = *g_list;
  size_t kept = 0;
  entity_base* best = nullptr;
  // Distances are compared squared: radius 10 gives 100, and a car exactly 10 away is not taken.
  float best_d = radius * radius;
  for (uint32_t h : list) {
    entity_base* e = resolve(h);
    if (e == nullptr) continue;
    // Kept before the tests below, so a car this search passes over stays listed.
    list[kept++] = h;
    if (!e->is_vehicle() || ai_world().condition(static_cast<vehicle*>(e)) == 1) continue;
    vector3d p(0.0f, 0.0f, 0.0f);
    e->get_abs_position(p);
    const float dx = p.x - point.x, dy = p.y - point.y, dz = p.z - point.z;
    const float d = dx * dx + dy * dy + dz * dz;
    if (d < best_d) {
      best_d = d;
      best = e;
    }
  }
  list.resize(kept);
  return best;
}

void track_evil_cars(evil_car_tracker_ensure ensure) {
  if (ensure == nullptr) return;
  // The cars are picked under the seat lock and the list's (in their rank):
  // the camera's frame holds neither. The trackers are made after both are
  // left, as making one takes the HUD's and the combat targets' locks, which
  // no seat or list holder should wait on; a car gone meanwhile gets none.
  std::vector<uint32_t> evil;
  {
    recursive_lock_guard seats(&g_occupant_lock);
    recursive_lock_guard guard(&g_list_lock);
    if (g_list == nullptr) return;
    for (uint32_t h : *g_list)
      if (is_evil_car(resolve(h))) evil.push_back(h);
  }
  for (uint32_t h : evil) ensure(h);
}

bool find_best_evil_car_target(uint32_t& out, actor* searcher, float a, float b, float c, uint32_t flags,
                               const vector3d& facing) {
  out = 0;
  recursive_lock_guard guard(&g_list_lock);
  if (g_list == nullptr || g_list->empty()) return false;
  vector3d origin, own_facing, up;
  // The searcher gives only the position and up axis; its own facing is fetched but the caller's
  // facing builds the frame.
  target_viewpoint_of(searcher, origin, own_facing, up);
  matrix4x4 frame;
  frame.set_from_facing_up(facing, up, origin);
  const vector3d at(frame.m[3][0], frame.m[3][1], frame.m[3][2]);
  const vector3d frame_up(frame.m[1][0], frame.m[1][1], frame.m[1][2]);
  const vector3d frame_facing(frame.m[2][0], frame.m[2][1], frame.m[2][2]);
  float best = 0.0f;
  for (uint32_t h : *g_list) {
    target_hit_info hit(h);
    // The height band follows from b: 30 gives -29 to 30. Ratings must beat the best so far, so
    // the earlier entry wins a tie.
    const float score =
        target_search_results::collect(&hit, searcher, at, frame_facing, frame_up, a, b, 1.0f - b, b, c, -1.0f, flags,
                                       nullptr, nullptr, 0, target_search_results::no_team);
    if (score > best) {
      best = score;
      out = h;
    }
  }
  return out != 0;
}

std::vector<uint32_t> evil_car_list_snapshot() {
  recursive_lock_guard guard(&g_list_lock);
  // The copy can be walked without the lock, but it is not pruned, so its handles may no longer
  // resolve.
  return g_list != nullptr ? *g_list : std::vector<uint32_t>{};
}

void evil_car_list_clear() {
  recursive_lock_guard guard(&g_list_lock);
  // Leaves the pointer null; the next update that finds an evil car makes a new list.
  g_list.reset();
}
