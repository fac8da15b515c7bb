#include "hero/cameras/targets/combat_target_hero.h"

#include <algorithm>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/locomotion/als_inode.h"
#include "hero/interface/targeting/hero_target_records.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/traversal/anchor_queries.h"
#include "hero/traversal/swing_anchor_finder.h"
#include "interfaces/player/player_interface.h"

combat_target_hero_view combat_target_hero_view::of(entity_base* hero) {
  return of_interface(hero != nullptr ? player_interface_of(hero) : nullptr);
}

combat_target_hero_view combat_target_hero_view::of_interface(player_interface* p) {
  combat_target_hero_view v;
  v.pi = p != nullptr ? quellan_dvx_cast(p) : nullptr;
  return v;
}

int32_t combat_target_hero_view::state_id() const { return pi != nullptr ? pi->get_state_id() : 0; }

bool combat_target_hero_view::uses_anchor() const { return pi != nullptr && pi->get_cam_use_anchor(); }

bool combat_target_hero_view::swing_pole(vector3d& a, vector3d& b) const {
  if (pi == nullptr) return false;
  pole_record pole;
  pole.pole = pi->pole_swing().pole;
  pole.owner = pi->pole_swing().pole_owner;
  if (!pole_is_valid(pole)) return false;
  a = pole_get_point_a(pole);
  b = pole_get_point_b(pole);
  return true;
}

bool combat_target_hero_view::current_anchor(vector3d& out) const {
  const hero_hand_record* r = pi != nullptr ? pi->get_current_anchor() : nullptr;
  if (r == nullptr) return false;
  out = r->anchor_point;
  return true;
}

vector3d combat_target_hero_view::velocity() const {
  return pi != nullptr ? pi->average_velocity : vector3d{0.0f, 0.0f, 0.0f};
}

bool combat_target_hero_view::in_senses() const {
  float reach = 0.0f;
  return pi != nullptr && pi->get_senses_reach(reach);
}

bool combat_target_hero_view::is_swinging() const { return pi != nullptr && pi->is_swinging(); }

// The hero's combat state keeps the first entry of its target list here.
entity_handle combat_target_hero_view::attack_target() const { return pi != nullptr ? pi->combat_target : 0; }

// The last attacker and its two hit strengths, which the hero's wounded
// reaction stores.
entity_handle combat_target_hero_view::last_attacker() const { return pi != nullptr ? pi->get_last_attacker() : 0; }
void combat_target_hero_view::last_hit_strengths(int32_t& a, int32_t& b) const {
  a = b = 0;
  if (pi != nullptr) pi->get_last_hit_strengths(a, b);
}

entity_handle combat_target_hero_view::web_target() const { return pi != nullptr ? pi->get_web_target_entity() : 0; }

// The approach value is the attack timer B that a webcast move keeps at
// 0.033 s while its approach flag is on.
bool combat_target_hero_view::is_webcast_approach_on() const { return pi != nullptr && pi->attack_timer_b > 0.003f; }
bool combat_target_hero_view::is_webcast_attack_on() const { return pi != nullptr && pi->is_webcast_blend_on(); }
bool combat_target_hero_view::is_webcast_attack_full() const { return pi != nullptr && pi->is_webcast_blend_full(); }
float combat_target_hero_view::webcast_attack_blend() const {
  return pi != nullptr ? std::clamp(pi->get_webcast_blend(), 0.0f, 1.0f) : 0.0f;
}

entity_handle combat_target_hero_view::zlock_entity() const { return pi != nullptr ? pi->get_current_target() : 0; }
void combat_target_hero_view::set_zlock_target(entity_handle h) const {
  if (pi != nullptr) pi->set_current_target(h);
}
bool combat_target_hero_view::combat_camera_on() const { return pi != nullptr && pi->is_combat_camera_on(); }
void combat_target_hero_view::set_combat_camera(bool on) const {
  if (pi != nullptr) pi->set_combat_camera(on);
}
int32_t combat_target_hero_view::webcast_kind() const { return pi != nullptr ? pi->get_webcast_style() : 0; }
// The interface keeps one web-cast target; the second slot stays empty.
entity_handle combat_target_hero_view::webcast_target(int32_t i) const {
  return pi != nullptr && i == 0 ? pi->get_webcast_target() : 0;
}
entity_handle combat_target_hero_view::car_combat_vehicle() const {
  return pi != nullptr ? pi->get_car_combat_vehicle() : 0;
}
// TODO(hero): which two of the hero's web-line records these are, and where
// a record keeps its line kind (an entity is answered for kinds 2 and 3), is
// not known; the view answers no entity.
entity_handle combat_target_hero_view::first_line_target() const { return 0; }
entity_handle combat_target_hero_view::second_line_target() const { return 0; }

// The soft target is the threat entity: remembered 3, 0.5, 3 or 5 s by
// kind, and a change of it moves the hero's held record (on_target_changed).
void combat_target_hero_view::set_threat_entity(entity_handle h, int32_t kind) const {
  if (pi != nullptr) pi->set_soft_target(h, kind);
}

bool combat_target_actor_is_wounded(ai_core* core) {
  auto* als = static_cast<als_inode*>(core != nullptr ? core->get_inode(ai_inode_als) : nullptr);
  if (als == nullptr) return false;
  static const string_hash wounded("Wounded");
  string_hash current;
  return als->get_state_name(&current, 0)->value == wounded.value;
}

bool combat_target_actor_is_puppet_facing(ai_core* core) {
  return core != nullptr && hero_world().puppet_facing(core);
}
