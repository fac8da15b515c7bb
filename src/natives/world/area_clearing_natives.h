#pragma once
// The script functions that make room: test a box in front of a point for
// static geometry and entities (hiding what is in it when the box looks
// upward), and move an entity to a position with what a teleport needs
// (its riders set down, its own standing cleared, its regions refreshed).

#include <span>

#include "core/math/vector3d.h"
#include "script/library/script_core_natives.h"

class entity_base;
struct script_stack;

std::span<const script_core_native> area_clearing_natives();

// clear_area_of_entities' work: true when the box in front of the point is
// free, its hideable entities hidden when the direction looks upward.
bool clear_area_of_entities(const vector3d& point, const vector3d& direction, float size);

// Moves the entity to the position as the position natives do: riders of
// an actor that goes 100 units or more are set down, the calling thread's
// stack decides whether the free debug camera may move, a ragdoll keeps
// its place, and the entity files itself under the regions of its new one
// (an actor at once when tracking).
void move_entity_with_riders(entity_base* e, const vector3d& position, bool tracking, const script_stack* caller);
