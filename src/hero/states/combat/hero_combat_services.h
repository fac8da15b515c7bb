#pragma once
// What the hero's combat state asks of the hero's player interface, of his
// AI and of the areas above the hero beyond the operations those already
// have.
//
// Each default is the existing operation where there is one. Where the
// operation, its record or its area is not built yet the default answers
// as a game without it would (no vehicle, no puppet, no quest, a reward of
// 0) and names the area that completes it, so the state already asks in the
// right place with the right arguments. Tests install answers of their own
// (service_table's scoped_install).

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"

class damage_interface;
class entity_base;
class quellan_dvx_player_interface;
struct ai_core;

struct hero_combat_services {
  using pi_t = quellan_dvx_player_interface;

  // ---- the hero interface ----
  // The handle of the vehicle the hero rides on top of (0: none) and its
  // setter: his car combat vehicle, which the car combat transition sets
  // and the car states and the combat state drop when he leaves the car.
  entity_handle (*ridden_vehicle)(pi_t& pi);
  void (*set_ridden_vehicle)(pi_t& pi, entity_handle h);
  // The factor the hero's hits are scaled by (1.0 for the hero).
  float (*damage_scale)(pi_t& pi);
  // The combat state's first target, told to the hero (0: none): his
  // attack target, which the combat camera modes frame.
  void (*set_combat_target)(pi_t& pi, entity_handle h);
  // Move timer A (a countdown from 1.0: the hit-list timer), move timer B
  // (a countdown from 0.033 s: the combat pulse and the attack timer B that
  // runs the webcast approach) and the move latch.
  void (*start_move_timer_a)(pi_t& pi);
  void (*start_move_timer_b)(pi_t& pi);
  void (*set_move_latch)(pi_t& pi);
  // The byte the swing state sets when it leaves for an attack (the swing
  // hold).
  bool (*attack_from_swing)(pi_t& pi);
  // A hand's web (0 or 1) is attached, and its tether step while the hero
  // fights. TODO(hero): the tether step of a hand web held through an
  // attack; the interface's own frame keeps swinging the line meanwhile.
  bool (*hand_web_active)(pi_t& pi, int32_t hand);
  void (*update_hand_web)(pi_t& pi, float dt, int32_t hand);
  // The combat recovery time and the desired combo branch.
  // TODO(hero): the recovery time of the interface's combat record.
  float (*recovery_time)(pi_t& pi);
  int32_t (*desired_branch)(pi_t& pi);
  // The web lock target (0: none).
  entity_handle (*web_lock_target)(pi_t& pi);
  // The zip target (0: none): the hit entity of the zip record.
  entity_handle (*zip_target)(pi_t& pi);

  // ---- the meters ----
  // Meter changes: the meter manager's, which changes on the main thread
  // only; a change asked for on a job worker is kept until the next change
  // asked for on the main thread (or apply_queued_meter_changes).
  void (*add_to_meter)(uint32_t type, float amount);
  void (*subtract_from_meter)(uint32_t type, float amount);

  // ---- other areas ----
  // A move that hit, noted on the combo-move tracker by its type id (the
  // tracker queues a note made off the main thread).
  void (*report_move)(int32_t type_id, float value);
  // The quest manager hears a game event (3: a combat ended).
  // TODO(world): quest_manager::on_game_event.
  void (*quest_game_event)(int32_t event);
  // The combo-move tracker widget shows the move's name.
  void (*show_move_name)(uint32_t name_hash);
  // The vehicle's rider taken off (attach false) or set (the rider now
  // is hero_attack_world's vehicle_rider): the car's occupant record's
  // car combat target, which tells the old and the new rider.
  void (*set_rider)(entity_base* vehicle, entity_base* rider, bool attach);
  // The target's damage interface's two reward values: the tracker value
  // and the meter reward. TODO(interfaces): the two integer fields.
  int32_t (*tracker_value)(const damage_interface& d);
  int32_t (*meter_reward)(const damage_interface& d);
  // A friendly puppet handed over: when the hero's AI has a carry module
  // and the target's has one in its "puppet_facing_state", the hero's takes
  // the target's puppet link, forced. TODO(ai): carry_inode::take_link.
  void (*take_puppet_link)(ai_core* hero, ai_core* target);
  // The seat of an actor's AI that sits in a car: true with the seat
  // number. TODO(ai): the car module (kind 7).
  bool (*car_seat)(ai_core* core, int32_t* seat);
  // The vehicle nearest a point within the range (null: none), the air
  // thrust's reference for a player that is not the hero.
  // TODO(ai): the civilian AI's nearest-vehicle query.
  entity_base* (*nearest_vehicle)(const vector3d& point, float range, int32_t flags);
};
extern service_table<hero_combat_services> hero_combat;

// Applies the meter changes kept off the main thread, in their order
// (main thread only): the hero's frame calls it first thing each frame.
void apply_queued_meter_changes();
