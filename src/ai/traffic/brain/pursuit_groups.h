#pragma once
// Pursuit groups: all the vehicles chasing one target. Each member takes a
// role (behind the target in its lane, or in the lane beside it on the inner
// or the outer side) and an index within its role; the lead of a role has
// index 0. Groups have no lock of their own: every change is made under the
// collision_lock (purpose changes, chase frames, a record's destruction).

#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"

class entity_base;
struct ai_vehicle_record;
struct pursuit_group;

// Roles of a member.
inline constexpr uint32_t pursuit_role_unassigned = 0;  // just joined
inline constexpr uint32_t pursuit_role_behind = 1;      // in the target's lane
inline constexpr uint32_t pursuit_role_inner = 2;       // in the lane with the next lower index
inline constexpr uint32_t pursuit_role_outer = 3;       // in the lane with the next higher index

struct pursuit_member {
  uint32_t vehicle = 0;  // entity handle of the chasing vehicle
  pursuit_group* group = nullptr;
  uint32_t role = pursuit_role_unassigned;
  int32_t index = -1;  // place within the role; -1 until numbered
};

struct pursuit_group {
  uint32_t target = 0;                    // entity handle of the chased vehicle
  std::vector<pursuit_member*> members;  // joining order unless re-ordered; owned

  // A new member (role 0, index -1) at the end, then the group renumbered.
  pursuit_member* add_member(uint32_t vehicle_handle);
  // Frees the member of that vehicle (nothing when absent), then renumbers.
  void remove_member(uint32_t vehicle_handle);
  // Walking the members in order, each takes the next index of its role.
  void renumber();
  int32_t count_role(uint32_t role) const;
};

// The group of the target (the first with it, or a new one at the end of the
// process-wide list) with a new member for the vehicle.
pursuit_member* pursuit_group_join(uint32_t vehicle_handle, uint32_t target_handle);
// Takes the member's vehicle out of the first group that holds it and frees
// the member; a group left empty is destroyed.
void pursuit_group_leave(pursuit_member* member);
// The process-wide list, first made first.
const std::vector<pursuit_group*>& pursuit_groups();

// ---- what the chase and slam states read of their target ----
// The entity of the purpose argument while chasing (purpose 4, not held),
// else null.
entity_base* chase_target_of(const ai_vehicle_record& record);
// The entity of the purpose argument, null while held.
entity_base* purpose_entity_of(const ai_vehicle_record& record);
// The brain record of a vehicle entity, or null.
ai_vehicle_record* brain_record_of(const entity_base* e);
// A row of the entity's world transform (0 x, 2 forward, 3 position); zero
// without a transform.
vector3d entity_row(const entity_base* e, int row);
