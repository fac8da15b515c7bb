#pragma once
// The action AI's vehicles: the set of vehicles the civilian and action AI
// keeps track of (the ones whose occupants it drives, chases and fights
// from), and whether a vehicle carries someone hostile to a team. The hero's
// combat target list registers a record for every vehicle of the set that
// carries a hostile occupant.
//
// The car modules file a vehicle here as they take it and take it out as
// they let it go; a vehicle stays filed while any module still holds it.

#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"

class entity_base;

// Files a vehicle's handle once (0 is never filed), counting its holders;
// a removal takes one holder off and the handle leaves with the last.
void action_ai_vehicles_add(uint32_t handle);
void action_ai_vehicles_remove(uint32_t handle);
void action_ai_vehicles_clear();
// A copy of the set in filing order, taken under the set's lock, so the
// caller may make records (and the set may change) while it walks it.
std::vector<uint32_t> action_ai_vehicles_snapshot();
// The filed vehicle nearest the point within the radius that still resolves
// to a live entity, or null; of two at one distance the first filed.
entity_base* find_nearest_vehicle(const vector3d& point, float radius);

// The entity's occupant interface seats an occupant with an AI core whose
// team hates the given team (the hero's). A team of 20 (none) is hated by
// nobody; an entity without seats carries no one.
bool has_hostile_occupant(entity_base* e, uint32_t team);
