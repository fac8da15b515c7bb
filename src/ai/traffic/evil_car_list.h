#pragma once
// The process-wide list of vehicles that carry an occupant of a criminal
// team (AI team group 2), which the hero's car combat and the other AI read
// to follow hostile cars. Kept as entity handles, so a vehicle removed from
// the world simply stops resolving and is pruned at the next update.
//
// The list has its own recursive lock, which ranks after the seat lock:
// callers hold the seat lock (the seat records are read here without taking
// it again) and this lock is taken inside it.
//
// The list is deleted when the last car module goes (evil_car_list_clear).
// The trackers live above the AI: the hero camera hands track_evil_cars the
// step that makes sure an entity has one.

#include <cstdint>
#include <vector>

class actor;
class entity_base;
struct vector3d;

// A vehicle with seats, a positive occupant count and, in one of its six
// seats, an actor with an AI core whose team is in group 2. An occupant
// without an AI core does not count.
bool is_evil_car(entity_base* vehicle);

// Under the list's lock: drops the entries that no longer resolve or are no
// longer evil, then appends the vehicle when it was not listed and is evil
// (the list is made on first use). A null vehicle only prunes.
void update_evil_car_list(entity_base* vehicle);

// A copy of the listed handles, in order, taken under the list's lock.
std::vector<uint32_t> evil_car_list_snapshot();
// Under the list's lock, pruning the entries that no longer resolve: the
// listed vehicle that is not disabled nearest to the point, strictly within
// the radius; null when none.
entity_base* find_nearest_evil_car(const vector3d& point, float radius);

// Makes sure the entity has a tracker (the HUD's, kind 2, ranges 50 and
// 250 when made).
using evil_car_tracker_ensure = void (*)(uint32_t vehicle_handle);

// Every listed vehicle that is still evil (picked under the seat lock and
// the list's) gets its tracker through ensure, called once the locks are
// left. A null ensure or a missing list does nothing.
void track_evil_cars(evil_car_tracker_ensure ensure);

// The hero's aim at an evil car, under the list's lock: every listed
// vehicle is rated from a frame on the actor's position and up axis that
// looks along facing (distance band a to b, height band 1 - b to b, cone
// cosine c, any elevation, the search flags). The vehicle whose rating is
// highest, and above 0, goes to out, and the answer is true; out is 0 and
// the answer false when the list is empty or missing, or nothing rated
// above 0.
bool find_best_evil_car_target(uint32_t& out, actor* searcher, float a, float b, float c, uint32_t flags,
                               const vector3d& facing);

// Empties and frees the list (tests, and the end of the car modules).
void evil_car_list_clear();
