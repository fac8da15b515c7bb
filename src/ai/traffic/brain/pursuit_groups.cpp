/*
 * Keeps a process-wide list of pursuit groups keyed by target handle, and numbers the members
 * within each role. Joining finds or creates the target's group, adding or removing a member
 * renumbers the others, and leaving deletes a group once it is empty. The remaining functions are
 * small readers that take the chase code from a record or entity to its target, brain record or
 * transform row.
 */
#include "ai/traffic/brain/pursuit_groups.h"

#include <algorithm>

#include "ai/traffic/brain/ai_vehicle_record.h"
#include "ai/traffic/vehicle_ai.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"

namespace {

std::vector<pursuit_group*> g_groups;

}  // namespace

pursuit_member* pursuit_group::add_member(uint32_t vehicle_handle) {
  auto* m = new pursuit_member;
  m->vehicle = vehicle_handle;
  m->group = this;
  members.push_back(m);
  renumber();
  return m;
}

// Deletes the member, so a pointer to it kept elsewhere, such as a record's, must not be used
// afterwards.
void pursuit_group::remove_member(uint32_t vehicle_handle) {
  const auto it = std::find_if(members.begin(), members.end(),
                               [vehicle_handle](const pursuit_member* m) { return m->vehicle == vehicle_handle; });
  if (it == members.end()) return;
  delete *it;
  members.erase(it);
  renumber();
}

void pursuit_group::renumber() {
  int32_t next[4] = {0, 0, 0, 0};
  // Roles 1, 1, 0, 1 in list order get indices 0, 1, 0, 2. A role of 4 or more has no counter
  // here, so that member keeps its old index.
  for (pursuit_member* m : members)
    if (m->role < 4) m->index = next[m->role]++;
}

int32_t pursuit_group::count_role(uint32_t role) const {
  return static_cast<int32_t>(
      std::count_if(members.begin(), members.end(), [role](const pursuit_member* m) { return m->role == role; }));
}

pursuit_member* pursuit_group_join(uint32_t vehicle_handle, uint32_t target_handle) {
  auto it = std::find_if(g_groups.begin(), g_groups.end(),
                         [target_handle](const pursuit_group* g) { return g->target == target_handle; });
  pursuit_group* g;
  if (it != g_groups.end()) {
    g = *it;
  } else {
    g = new pursuit_group;
    g->target = target_handle;
    g_groups.push_back(g);
  }
  return g->add_member(vehicle_handle);
}

void pursuit_group_leave(pursuit_member* member) {
  if (member == nullptr) return;
  const uint32_t vehicle = member->vehicle;
  for (auto it = g_groups.begin(); it != g_groups.end(); ++it) {
    pursuit_group* g = *it;
    const bool holds = std::any_of(g->members.begin(), g->members.end(),
                                   [vehicle](const pursuit_member* m) { return m->vehicle == vehicle; });
    if (!holds) continue;
    g->remove_member(vehicle);
    if (g->members.empty()) {
      // The erase invalidates the iterator, so the loop must not go on after it; g was copied out
      // beforehand and can still be deleted.
      g_groups.erase(it);
      delete g;
    }
    return;
  }
}

const std::vector<pursuit_group*>& pursuit_groups() { return g_groups; }

pursuit_group* ai_vehicle_record::pursuit_group_of() const { return pursuit != nullptr ? pursuit->group : nullptr; }

entity_base* purpose_entity_of(const ai_vehicle_record& record) {
  return record.held != 0 ? nullptr : entity_base_from_handle(record.purpose_argument);
}

entity_base* chase_target_of(const ai_vehicle_record& record) {
  return record.purpose == vehicle_purpose_chase ? purpose_entity_of(record) : nullptr;
}

ai_vehicle_record* brain_record_of(const entity_base* e) {
  const vehicle_ai* ai = vehicle_ai_of(e);
  return ai != nullptr ? ai->record : nullptr;
}

vector3d entity_row(const entity_base* e, int row) {
  if (e == nullptr || e->world_po == nullptr) return vector3d(0.0f, 0.0f, 0.0f);
  return po_axis(*e->world_po, row);
}
