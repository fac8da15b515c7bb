#pragma once
// Spectacle points of interest: spheres in the world, fixed or following an
// entity, that tell the city's inhabitants something is going on there.
// Kinds 1 and 3 are watched by civilians, 4 and 5 are found together, 6
// nearest-first, 7 keeps traffic, spawned peds and real zombies out and 8
// fades the zombie pictures inside. Kinds 1, 5 and 7 are also announced to
// the traffic lanes through two sphere queues (add and remove, each a
// spectacle_sphere_list of the lanes) that the spectacle frame hands on once
// per frame.
//
// Locks: `spectacle_lock` (recursive) guards the table, every point and
// both queues. The frame never calls into the lanes (which take the region
// search lock) while holding it.

#include <cstdint>

#include "ai/traffic/road/traffic_lanes.h"
#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"

// The kinds by name.
enum spectacle_kind : uint32_t {
  spectacle_none = 0,
  spectacle_violence = 1,
  spectacle_generic = 2,
  spectacle_waiting = 3,
  spectacle_cheer = 4,
  spectacle_watch = 5,
  spectacle_look_at_me = 6,
  spectacle_no_spawn = 7,
  spectacle_clear_zombie_cards = 8,
};

inline constexpr int32_t spectacle_slot_count = 200;
// The kinds announced to the sphere queues: 1, 5 and 7.
inline constexpr uint32_t spectacle_announced_kinds = 0xa2;

struct spectacle_point {
  vector3d point;                // as given when added
  vector3d registered_position;  // where it was last announced
  uint32_t kind;
  float tag;           // only recognises the same point added again
  int32_t slot;
  float radius;        // current; shrinks by shrink_rate per second
  float shrink_rate;   // minus the absolute value given; 0 for a steady point
  float start_radius;
  uint32_t entity;     // handle followed, 0 for a fixed point

  // A point of an announced kind posts (registered position, start radius)
  // to the remove queue. Points live only in their slot: a copy would post
  // the removal a second time.
  spectacle_point() = default;
  ~spectacle_point();
  spectacle_point(const spectacle_point&) = delete;
  spectacle_point& operator=(const spectacle_point&) = delete;
};

extern recursive_lock spectacle_lock;

// ---- the table ----

// Adds a point, or refreshes the one held for the same entity and kind (with
// an entity) or the same kind, tag, radius and place (without); the slot, or
// -1 when the table is full.
int32_t spectacle_add_point_of_interest(float x, float y, float z, uint32_t kind, float radius, float tag,
                                        uint32_t entity, float shrink);
// The slot when a point was removed, else -1.
int32_t spectacle_remove_point_of_interest(int32_t slot);
// Each new point a slot takes gets the slot's next generation (a refresh of
// the point keeps it), so a holder of a slot index can tell its own point
// from one that took the slot after its own went (shrunk away, or its
// entity gone). The generation of the slot's point: 1 to
// spectacle_generation_mask, 0 for an empty slot or one outside the table.
inline constexpr uint32_t spectacle_generation_mask = 0x00ffffffu;
uint32_t spectacle_slot_generation(int32_t slot);
// As spectacle_remove_point_of_interest, but only while the slot holds the
// point of that generation; -1 otherwise.
int32_t spectacle_remove_point_of_generation(int32_t slot, uint32_t generation);
// Removes the points whose entity no longer resolves.
void spectacle_remove_dead();
// Recomputes the highest used slot (-1 when none); makes the table first.
void spectacle_update_highest();
// Makes the 200 empty slots once.
void spectacle_table_ensure();
int32_t spectacle_highest_slot();
// The point in the slot, or null. The caller holds spectacle_lock while it
// reads the point.
const spectacle_point* spectacle_point_at(int32_t slot);
// Deletes every point (each announced kind posts its removal) and empties
// both queues: the session's end, and tests.
void spectacle_table_clear();

// ---- queries (radius scale s: covered when (r s)^2 >= XZ distance^2) ----

// The entity's world position while the handle resolves, else the point.
void spectacle_point_position(const spectacle_point& p, vector3d& out);
bool spectacle_point_contains(const vector3d& position, uint32_t kind);
// The first covering point of kind 1 or 3 in slot order.
bool spectacle_find_watchable(const vector3d& position, float scale, vector3d* out_position, uint32_t* out_kind);
// The mean position of every covering point of kind 1 or 3; kind and entity
// of the last one in slot order.
bool spectacle_average_watchable(const vector3d& position, float scale, vector3d* out_average,
                                 uint32_t* out_kind, uint32_t* out_count, uint32_t* out_entity);
// The first covering point of kind 4 or 5.
bool spectacle_find_kind_4_5(const vector3d& position, float scale, vector3d* out_position, uint32_t* out_kind);
// The nearest covering point of kind 6 (the first on a tie).
bool spectacle_find_nearest_kind_6(const vector3d& position, float scale, vector3d* out_position,
                                   uint32_t* out_entity);

// ---- the sphere queues ----

// queue < 1: the remove queue, else the add queue; a full queue drops it.
void spectacle_event_queue_push(float x, float y, float z, float radius, int32_t queue);
// Copies of the queues, for tests.
spectacle_sphere_list spectacle_queue_copy(int32_t queue);

// ---- the frame ----

// Ages the points (radius by shrink rate times dt, never below 0), removes
// those shrunk to 0, those whose entity is gone and those whose followed
// actor is dead, and counts an announced point again (a removal at its
// registered position, an addition where it is now) once it is more than
// half its start radius away from where it was registered. A removal or a
// move that finds no room in the queues waits for the next frame, so every
// addition the lanes saw is matched by one removal. Then both queues go to
// the lanes' spectacle weights: they are copied and emptied under
// spectacle_lock, and the lanes are updated after it is released.
void spectacle_frame_advance(float dt);
