#pragma once
// The record pools of the collision geometry's queries: the three snapshot
// node kinds here, and the list elements that carry snapshot nodes back to a
// query and the contact records, which are the collision frame's scratch
// pools (physics/collision_frame.h). Each is a named locked pool that grows
// by blocks; nothing is cleared on either path, so a taker writes every
// field it needs.

#include <cstdint>

#include "entity/model/entity_pool.h"
#include "physics/collision_frame.h"

entity_pool& capsule_snapshot_pool();
entity_pool& convex_hull_snapshot_pool();
entity_pool& tri_snapshot_pool();

// Gives every element of a list back, and each node through its kind's
// release operation.
void primitive2_list_release(primitive2_list_t* head);

// Gives back every record of a contact list.
void closest_points_pair_free_list(closest_points_pair_t* head);
