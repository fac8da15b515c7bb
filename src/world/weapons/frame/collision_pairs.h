#pragma once
// The collision pair list: timed records of two entities that have just
// touched, so that their contact is handled once rather than every frame
// they stay in touch. Hits of vehicles (vehicle_frame.h) and of thrown
// objects add records (the thrown objects' from the entity interfaces,
// through the manip services the app installs); the weapons' frame job ages
// them and drops each one whose
// time is up. One global list; its lock guards every use.

#include <cstdint>

struct collision_pair {
  uint32_t a;  // entity handles
  uint32_t b;
  uint32_t flag;
  float seconds_left;
};

// Appends a record.
void collision_pair_add(uint32_t a, uint32_t b, uint32_t flag, float seconds);
// The first record of the pair in either order, copied out; false when none.
bool collision_pair_find(uint32_t a, uint32_t b, collision_pair* out);
// Counts every record's time down by dt (clamped at 0), in list order, and
// removes those whose time is then 0.
void collision_pair_list_frame_advance(float dt);
uint32_t collision_pair_count();
// Every record dropped (the end of a session).
void collision_pair_list_clear();
