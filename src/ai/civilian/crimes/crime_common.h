#pragma once
// What the street-crime states share: the aggressor module of the state's
// actor, the two locks every crime step holds (the aggressor's own, then its
// victim's record lock, in that order), the victim's core, the scare a victim
// is left with, the facing along a line between two actors, and the test of
// the state a deactivation leads to.

#include <cstdint>
#include <initializer_list>

#include "core/math/vector3d.h"

class ai_civilian_agressor_inode;
struct ai_core;
struct recursive_lock;
struct state_graph_node;

// The aggressor module (kind 16) of a core, or null.
ai_civilian_agressor_inode* crime_aggressor_of(const ai_core* core);
// The core of the aggressor's found target, or null.
ai_core* crime_victim_core(ai_civilian_agressor_inode* aggressor);

// Holds the aggressor's lock and then, when its found target has a civilian
// module, that module's lock, for a scope; nothing without an aggressor.
class crime_lock {
 public:
  explicit crime_lock(ai_civilian_agressor_inode* aggressor);
  ~crime_lock();
  crime_lock(const crime_lock&) = delete;
  crime_lock& operator=(const crime_lock&) = delete;

 private:
  recursive_lock* own;
  recursive_lock* victim;
};

// The victim scared by the aggressor's actor for its fear module's default
// time; nothing without a victim core or a fear module.
void crime_scare_victim(ai_civilian_agressor_inode* aggressor);

// The state a deactivation leads to is of one of the classes (class name
// hashes); false without a next state.
bool crime_next_is(const state_graph_node* next, std::initializer_list<uint32_t> classes);

// Turns the core's actor along the unit direction from `from` to `to`, at
// once (turn rate 0); nothing without a locomotion layer.
void crime_face_along(ai_core* core, const vector3d& from, const vector3d& to);
