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

#include "hero/interface/hero_hud.h"
#include "hero/interface/hero_world.h"
#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"

class entity_base;
struct ai_core;
struct entity_tracker;

// The HUD's entity trackers and the camera's combat level are members of
// hero_hud (hero/interface/hero_hud.h).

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
