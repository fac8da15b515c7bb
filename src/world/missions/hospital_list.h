#pragma once
// The hospitals of the city (entities that scripts register), with a nearest
// search that avoids measuring every hospital on every query: the list stays
// sorted by distance from the point of its last full sort, and a query only
// re-sorts when the point has moved far enough that many entries could have
// changed order. Queries come from scripts and from the civilian AI.

#include <cstdint>
#include <vector>

#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"

class entity_base;

class hospital_list {
 public:
  struct entry {
    float distance_sq;  // to sort_position at the last full sort
    uint32_t handle;    // 0 once removed
  };

  // The process-wide list.
  static hospital_list& instance();

  // Appends {0, handle} and asks for a full sort at the next query.
  void add(entity_base* e);
  void add_handle(uint32_t handle);
  // Every entry holding the handle gets 0; the entries stay until a sort
  // drops them.
  void remove_handle(uint32_t handle);

  // The hospital nearest p (its handle), 0 when there is none.
  uint32_t get_closest(const vector3d& p);
  // Whether a live hospital lies within radius of p.
  bool any_within(const vector3d& p, float radius);
  // Whether any live hospital exists; entries whose entity has gone are
  // dropped while it looks (the order of the rest kept).
  bool any_live();

  // Drops entries whose entity has gone, measures the rest from p and
  // sorts them by distance; p becomes sort_position.
  void full_sort(const vector3d& p);
  // Empties the list (tests, new session).
  void clear();

  recursive_lock lock = {};  // taken by the script functions and the AI
  bool dirty = false;
  vector3d sort_position{0.0f, 0.0f, 0.0f};
  std::vector<entry> entries;

 private:
  // Entries whose distance_sq is at most bound (entries are sorted).
  uint32_t count_within(float bound) const;
};

// What the civilians' medical emergencies ask of the process-wide list
// (under its lock, as every AI reader takes it): whether a live hospital
// lies within radius of p, and whether any does.
bool hospital_list_near(const vector3d& p, float radius);
bool hospital_list_exists();

// Script functions "add_static_hospital(entity)", "remove_static_hospital(entity)"
// and "get_closest_hospital(vector3d)" (entity handle, 0 when none), under
// the list's lock: the bodies of the script natives of those names
// (natives/missions/script/game_natives.h).
void add_static_hospital(uint32_t entity_handle);
void remove_static_hospital(uint32_t entity_handle);
uint32_t get_closest_hospital(const vector3d& position);
