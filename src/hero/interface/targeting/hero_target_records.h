#pragma once
// What the hero's target records ask of the areas above the hero, and the
// two candidate filters of the hero's lock-on searches.
//
// The target records themselves (focus, lock-on, lock and side, webcast,
// secondary, soft and grab targets, the target timer, the hit list, the
// collision restore and the small operations beside them) are operations of
// the hero's interface (hero/player/quellan_dvx_player_interface.h, "target
// records"), with their bodies in hero_target_records.cpp.

#include <cstdint>

#include "core/base/service_table.h"
#include "hero/interface/hero_world.h"
#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"

class entity_base;
struct ai_core;
struct entity_tracker;

// The HUD's entity trackers and the camera's combat level, which the UI
// installs (the webcast's target note among them). The defaults record the call and answer nothing: no tracker, no
// level.
struct hero_target_services {
  // entity_tracker_find: the entity's tracker, or null.
  entity_tracker* (*find_tracker)(entity_handle h);
  // entity_tracker_get_or_create: the entity's tracker, made when
  // it has none; kind 5 lets the tracker choose its kind from the entity's
  // relation to the hero.
  entity_tracker* (*get_or_create_tracker)(entity_handle h, int32_t kind);
  // The tracker's targeting flag.
  void (*set_tracker_targeting)(entity_tracker* tracker, bool on);
  // entity_tracker_is_valid_target: registered, its entity alive,
  // and it may be locked on to.
  bool (*is_valid_tracker_target)(entity_tracker* tracker);
  // Where the tracker shows its entity; false without a place.
  bool (*tracker_position)(entity_tracker* tracker, vector3d* out);
  // The camera's combat level number (0 or less: none).
  int32_t (*combat_level)();
  // entity_tracker_pick: a target to lock on to (the current
  // tracker or null; the word is 0; long_hold for the long press), or null.
  entity_tracker* (*pick_tracker)(entity_tracker* current, int32_t word, bool long_hold);
  // entity_tracker_pick_by_direction: the next target from the
  // tracker in the stick's direction (x, y, 0) seen from the camera (its
  // position and x, y, z axes), or null.
  entity_tracker* (*pick_tracker_by_direction)(entity_tracker* from, const vector3d& camera_position,
                                               const vector3d& camera_x, const vector3d& camera_y,
                                               const vector3d& camera_z, const vector3d& stick);
  // The entity a tracker follows (0 for none).
  entity_handle (*tracker_entity)(entity_tracker* tracker);
  // The input manager's current device: true for the keyboard and
  // mouse, with its axes 7 and 8; false for a pad or no device.
  bool (*keyboard_mouse_axes)(float* axis_7, float* axis_8);
  // entity_tracker_note_target: the webcast's target that counters the hero
  // (kind 1) becomes one the trackers and the camera's list hold.
  void (*note_target)(entity_handle target, int32_t kind);
};
extern service_table<hero_target_services> hero_target_world;

// The kind an entity's tracker is made with when it decides itself.
inline constexpr int32_t tracker_kind_by_relation = 5;

// The lock-on searches' candidate filters (true: the candidate may be
// chosen). A candidate fails when it is an actor inside a car; when the hero
// has a player interface, an actor that does not stand on the ground fails
// while it is in the hero's hit list, and either side target fails. The
// second filter also fails the current lock target.
bool hero_target_filter(entity_base* hero, entity_base* candidate);
bool hero_target_filter_not_lock_target(entity_base* hero, entity_base* candidate);

// While one lives (on this thread), the two filters above asked about its
// hero take the hero's player interface it looked up once, rather than
// looking it up for every candidate. A search holds one while it offers its
// candidates; the hero's interfaces must not change meanwhile. Scopes nest.
class quellan_dvx_player_interface;
class hero_target_filter_scope {
 public:
  explicit hero_target_filter_scope(entity_base* hero);
  ~hero_target_filter_scope();
  hero_target_filter_scope(const hero_target_filter_scope&) = delete;
  hero_target_filter_scope& operator=(const hero_target_filter_scope&) = delete;

 private:
  friend bool hero_target_filter(entity_base*, entity_base*);
  friend bool hero_target_filter_not_lock_target(entity_base*, entity_base*);
  entity_base* hero_;
  const quellan_dvx_player_interface* interface_;
  const hero_target_filter_scope* outer_;
};
