#pragma once
// Finding damageable actors: every actor within a radius that passes a set
// of tests, the live actors of one damage type number, the damage zone a
// segment crosses. The queries only find; callers damage what they found
// while still holding the damage lock.

#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"

class damage_interface;
class entity_base;
struct damage_zone;

// matches_query's tests.
inline constexpr uint32_t damage_query_alive = 0x1;
inline constexpr uint32_t damage_query_shown = 0x2;
inline constexpr uint32_t damage_query_stunned = 0x4;
inline constexpr uint32_t damage_query_not_stunned = 0x8;
inline constexpr uint32_t damage_query_still_target = 0x10;
inline constexpr uint32_t damage_query_ai = 0x20;
inline constexpr uint32_t damage_query_visual_centre = 0x40;
inline constexpr uint32_t damage_query_geometry = 0x100;
inline constexpr uint32_t damage_query_destructible = 0x200;

// The subdivision is searched no wider than this (100 / sqrt(12)); what is
// found is still tested against the full radius.
inline constexpr float damage_query_search_cap = 28.8675f;

// Empties the victim list, fills it with every registered damage interface
// within the radius that passes matches_query, and answers the count. The
// caller holds the damage lock. The victims come in the entity grid's walk
// order, each once.
//
// With a refused list, the query also empties it and lists there, in the
// same order, every other entity its walk met: those without a damage
// interface and those matches_query refused. A caller that must test
// entities the walk may not have met (an AI actor the grid does not hold)
// can take an entity absent from both lists as untested, and need not test
// again one refused here under the same hold of the damage lock.
uint32_t damage_radius_query(const vector3d& centre, float radius, uint32_t flags,
                             std::vector<entity_base*>* refused = nullptr);
// damage_radius_query around the entity's world position; 0 (and an empty
// victim list) for a null entity. The caller holds the damage lock.
uint32_t gather_entities_around(entity_base* e, float radius, uint32_t flags);
// The victim list of the last radius query. The caller holds the damage lock.
const std::vector<damage_interface*>& damage_victim_list();
// Frees the victim list (shut-down).
void damage_victim_list_free();

// True when the calling thread holds the damage lock; the readers of the
// victim list assert it.
bool damage_lock_held();
// The damage lock ranks before the AI actor-list lock and the seat lock:
// the damage path takes both under it (the AI is told of the hit, a vehicle
// destroyed in a death empties its seats), so a thread that held either and
// only then took the damage lock could deadlock with one in the damage
// path. False when the calling thread holds one of them and not yet the
// damage lock; damage_lock_enter asserts it. Entering again is always
// allowed.
//
// The AI frame holds the AI actor-list lock on its thread for the whole
// frame, and that thread runs jobs of the frame itself while it waits for
// them (all of them with jobs off). Such a job is one of the frame's, as on
// a worker, and no job of an open frame waits for the actor-list lock (the
// frame's thread would wait for it in turn): so inside a job callback the
// frame's own hold, lent here while the frame is open, does not count.
bool damage_lock_order_allows_entry();
void damage_lock_order_lend_frame_hold();
void damage_lock_order_end_frame_hold();

// The handles of live actors whose damage type number matches, in the world
// lists' order, and the same sorted by increasing squared distance from the
// position.
void damage_get_entities_of_type(std::vector<uint32_t>& out, int32_t type_number);
void damage_get_sorted_entities_of_type(std::vector<uint32_t>& out, int32_t type_number, const vector3d& position);

// The zone of the ten a segment crosses nearest its start; false when the
// segment misses the owner's visual sphere or every zone.
bool damage_zone_hit_test(damage_zone* const* zones, const entity_base* owner, const vector3d& start,
                          const vector3d& end, vector3d* hit, vector3d* normal, int32_t* zone_index);
