/*
 * Runs the hero's attack moves on top of the shared combat state. Activation stores the player's
 * current attack index, the first move to start consumes it, and later moves take the player's
 * current attack; the attack record supplies the targets and the control whose button is watched.
 * Each frame the shared state runs first, then the hero's part passes the move's flags to the
 * player interface and may turn the result into a crawl, zip or swing exit. Hits feed the combo
 * counter and the meters. Deactivation undoes the wall hold, camera hints and suit lock that the
 * state set up.
 */
#include "hero/states/combat/plr_combat_state.h"

#include <cmath>

#include "interfaces/base/quest_event_sink.h"
#include "ai/civilian/car/action_ai_vehicles.h"
#include "ai/civilian/car/ai_car_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/entity_orient.h"
#include "ai/data/state_graph.h"
#include "anim/als/rules/als_rule_sources.h"
#include "anim/als/machine/als_state_machine.h"
#include "core/math/matrix4x4.h"
#include "core/math/scalar/angles.h"
#include "core/math/scalar/fast_math.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "entity/model/measures/entity_position.h"
#include "hero/interface/hero_hud.h"
#include "hero/interface/hero_move_start.h"
#include "hero/interface/hero_world.h"
#include "hero/names/hero_names.h"
#include "hero/player/hero_upgrades.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/attacks/attack_roster.h"
#include "hero/player_interface/carry_actions.h"
#include "hero/player_interface/attacks/combo_move_tracker_hooks.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/attacks/plr_combat_attack.h"
#include "hero/player_interface/webs/web_line.h"
#include "hero/progression/combo_move_tracker.h"
#include "hero/states/combat/hero_combat_services.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/base/team_numbers.h"
#include "interfaces/combo_interface.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/hits/damage_receive.h"
#include "interfaces/occupant_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/script_data_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/line_info.h"

using namespace hero_state;
namespace flags = plr_combat_flags;

namespace {

// Attack records are looked up for stored kinds 0 to 37; 38 lies one past that range and means
// that no attack is pending.
constexpr int32_t no_attack = 38;
// For this kind the attack record's tag is handed out as well, as the script move.
constexpr int32_t scripted_move_kind = 21;
// Standing flag bit 0x8: clinging to a surface.
constexpr uint32_t standing_on_surface = standing_interface::flag_adv_standing;
constexpr uint32_t special_meter = 0;
constexpr float special_move_cost = 300.0f;
constexpr int32_t combat_ended_event = 3;
constexpr int32_t zip_jump_kind = 10;
// The move argument the held button's group goes to.
constexpr uint32_t held_group_arg = 47;

entity_base* resolve(entity_handle h) { return entity_base_from_handle(h); }

// A missing move reads as having no flags, so callers can pass the result of layer_move without a
// check of their own.
bool flag(const combo_move_data* m, combo_move_flag f) { return m != nullptr && m->flag(f); }

// A move that starts timer B is the webcast: the approach runs while the
// hero's attack timer B does, so each frame of the move renews it for one
// more frame (0.033 s).
constexpr float attack_timer_b_frame = 0.033f;

// A hand's web (0 or 1) is attached.
bool hand_web_active(quellan_dvx_player_interface& pi, int32_t hand) {
  const web_line* w = pi.get_web(hand);
  return w != nullptr && w->line_out();
}

// The zip target (0: none): the hit entity of the zip record.
entity_handle zip_target(quellan_dvx_player_interface& pi) {
  const line_info* zip = pi.get_jump_line_block();
  return zip != nullptr ? zip->hit_entity : 0;
}

// The target's damage interface's two reward values: the tracker value and
// the meter reward. They are the damage code's two reward values of the
// victim, the ones its combat reward record names (23 and 17 when none
// does), asked of the damage path as the kill experience asks for them.
void reward_values(const damage_interface& d, int32_t values[2]) {
  values[0] = 23;
  values[1] = 17;
  interfaces_game().quest_experience_pools(d.owner, values);
}
int32_t tracker_value(const damage_interface& d) {
  int32_t values[2];
  reward_values(d, values);
  return values[0];
}
int32_t meter_reward(const damage_interface& d) {
  int32_t values[2];
  reward_values(d, values);
  return values[1];
}

// A friendly puppet handed over: when the hero's AI has a carry module and
// the target's has one in its "puppet_facing_state", the hero's takes the
// target's puppet link, forced. TODO(ai): not known: what a puppet link
// is in the carry module (it keeps its carrier and its lists of carried
// actors and objects, and none of them is named the puppet's link), so
// what passes to the hero's module and what the forced take skips; until
// it is known nothing changes hands.
void take_puppet_link(ai_core*, ai_core*) {}

// The seat of an actor's AI that sits in a car (its car module, kind 7,
// says it is inside): true with the seat number.
bool car_seat(ai_core* core, int32_t* seat) {
  // The cast relies on kind 7 being the car module. The seat is written only on success, so the
  // caller's value is untouched when the answer is false.
  constexpr uint32_t car_module_kind = 7;
  const auto* car = core != nullptr ? static_cast<const ai_car_inode*>(core->get_inode(car_module_kind)) : nullptr;
  if (car == nullptr || car->inside == 0) return false;
  *seat = static_cast<int32_t>(car->seat);
  return true;
}


// The fallback covers both a missing move and a move without the parameter.
int32_t move_int(const combo_move_data* m, const char* name, int32_t fallback) {
  return m != nullptr ? m->params().get_int(string_hash(name).value, fallback, nullptr) : fallback;
}
// Zero stands for a missing move as well as a missing parameter, and callers use it as "not
// named".
uint32_t move_hash(const combo_move_data* m, const char* name) {
  uint32_t out = 0;
  if (m != nullptr) m->params().get_hash(&out, string_hash(name).value, 0, nullptr);
  return out;
}

uint32_t class_of(const state_graph_node* n) { return n != nullptr ? n->class_hash : 0u; }

// The next states after which the hero is stood up out of a web hang.
bool knocked_down(const state_graph_node* next) {
  // A teardown with no next state counts as a knock-down, so the hero is stood up then too.
  if (next == nullptr) return true;
  static const string_hash wounded("wounded_state");
  const uint32_t c = next->class_hash;
  return c == hero_class_hash(hero_class::plr_exploded_state).value ||
         c == hero_class_hash(hero_class::plr_wounded_state).value || c == wounded.value;
}

// The next states that keep the hero on the vehicle he rides.
bool keeps_vehicle(const state_graph_node* next) {
  // With no next state there is nothing to carry on the ride, so the hero is taken off the
  // vehicle.
  if (next == nullptr) return false;
  static const string_hash shared_combat("combat_state");
  const uint32_t c = class_of(next);
  return c == hero_class_hash(hero_class::plr_car_combat_attack_state).value ||
         c == hero_class_hash(hero_class::plr_car_combat_wounded_state).value ||
         c == hero_class_hash(hero_class::plr_car_combat_state).value ||
         c == hero_class_hash(hero_class::plr_combat_state).value || c == shared_combat.value;
}

// Gives the angle of v from facing towards x, in degrees from 0 up to 360. Along facing is 0 and
// along x is 90; opposite x, atan2 gives -90, which the added turn makes 270. The length of v
// cancels out, but x and facing must be equally long. Any part of v at right angles to both is
// ignored.
float bearing(const vector3d& v, const vector3d& x, const vector3d& facing) {
  float a = std::atan2(vector3d_dot(v, x), vector3d_dot(v, facing));
  if (a < 0.0f) a += two_pi;
  return a * degrees_per_radian;
}

// The limit is on the squared length, so a vector of about 0.01 units or shorter is taken to have
// no usable direction, and the fallback comes back as it is, not normalised.
vector3d unit_or(const vector3d& v, const vector3d& fallback) {
  return vector3d_length_squared(v) > 0.0001f ? vector3d_unit(v) : fallback;
}

// The hit kind a move's hit counts as on the combo: the move's own words
// and where the hero stands.
int32_t hit_kind(const combo_move_data* move, entity_base* hero) {
  return get_combo_kind(move != nullptr ? move->flags[3] : 0u, hero);
}

// The groups of move arguments 41-45: the commands whose press sets each.
struct press_group {
  uint32_t arg;
  uint32_t commands[2];
  // How many of the two command slots are in use. Loops must stop here: the grapple group has one
  // command, and its second slot is filler.
  uint32_t count;
};
constexpr press_group press_groups[] = {
    {41, {player_command_combat_jump_attack, player_command_combat_boost_air_attack}, 2},
    {42, {player_command_combat_light_melee, player_command_combat_boost_speed_attack}, 2},
    {43, {player_command_combat_heavy_melee, player_command_combat_boost_power_attack}, 2},
    {44, {player_command_combat_grapple, 0}, 1},
    {45, {player_command_combat_light_ranged, player_command_combat_boost_web_attack}, 2},
};

}  // namespace

// Sends the hero's heading about the world's up axis as a fraction of a turn. A signed angle of
// -90 degrees becomes 270 and goes out as 0.75, so the blend never sees a negative value.
void hero_heading_blend(actor* a, als_inode* als) {
  if (a == nullptr || als == nullptr) return;
  const vector3d up(0.0f, 1.0f, 0.0f);
  float heading = signed_angle_about_axis(vector3d(0.0f, 0.0f, 1.0f), row(a, 2), up) * degrees_per_radian;
  if (heading < 0.0f) heading += 360.0f;
  set_float(als, als_param_id::META_LINEAR_BLEND_AMOUNT, heading / 360.0f);
}

plr_combat_state::plr_combat_state()
    : attack_kind(no_attack),
      attack_control(nullptr),
      attack_button_held(0),
      move_flag_a(0),
      move_flag_b(0),
      pad_plr_combat_(0) {}

quellan_dvx_player_interface* plr_combat_state::player() const { return player_for(*this); }

// Read afresh from animation layer 0 on each call, so the answer can differ between two calls once
// the animation changes moves. It is null at least when there is no animation inode, and callers
// must allow for that.
const combo_move_data* plr_combat_state::layer_move() const {
  als_inode* als = als_for(*this);
  return als != nullptr ? combo_move_data_of(als->get_combo_move_data(0)) : nullptr;
}

// ---- activation and deactivation ----

void plr_combat_state::stop_on_surface() {
  // The player is used unchecked, so callers must already know there is one; activate calls this
  // after its own null check. The standing bit and gravity are restored by deactivate, while timed
  // flag A is dropped by the frame code when the state exits.
  quellan_dvx_player_interface* pi = player();
  pi->set_timed_flag_a(true, 0.0f);
  if (standing_interface* si = standing_for(*this)) si->set_bit(standing_on_surface, true);
  if (physical_interface* ph = physical_for(*this)) {
    ph->set_gravity_enabled(false);
    ph->cancel_velocity(vector3d(0.0f, 0.0f, 0.0f), true);
  }
}

void plr_combat_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                uint32_t arg) {
  combat_state::activate(m, n, previous, arg);
  actor* a = get_actor();
  announce_hero_state_id(a, hero_state_combat, false);
  // The attack fields are reset before the player is looked up, so an actor without a player still
  // starts with no control, no held button and no pending attack.
  attack_control = nullptr;
  attack_button_held = move_flag_a = move_flag_b = 0;
  quellan_dvx_player_interface* pi = player();
  // A copy is kept because it belongs to the first move alone: on_move_started uses it once and
  // puts it back to no_attack.
  attack_kind = pi != nullptr ? pi->get_current_attack_index() : no_attack;
  if (pi == nullptr) return;
  // Coming from one of these wall states the hero must stay where he clings. Gravity left on would
  // pull him off the wall as the attack begins.
  const int32_t before = pi->get_previous_state_id();
  if (before == hero_state_crawl || before == hero_state_wall_grind || before == hero_state_wall_sprint ||
      before == hero_state_wall_plant)
    stop_on_surface();
  // Paired with the unlock in deactivate; update_move_params opens the lock for a moment between
  // moves.
  pi->lock_suit_mode(true, -1.0f);
  // Set here as well as in each frame, so that the heading is in place before the first hero frame
  // has run.
  hero_heading_blend(a, als_for(*this));
}

void plr_combat_state::deactivate(const state_graph_node* next) {
  // Undone whether or not stop_on_surface ran, since the state keeps no record of it. Leaving
  // gravity off would carry the wall hold into the next state.
  if (standing_interface* si = standing_for(*this)) si->set_bit(standing_on_surface, false);
  physical_interface* ph = physical_for(*this);
  if (ph != nullptr) ph->set_gravity_enabled(true);
  quellan_dvx_player_interface* pi = player();
  if (pi != nullptr) {
    player_interface_reset_attacks(*pi, true);
    // The move's camera hints are rewritten only while a move is playing in this state, so they
    // have to be cleared here or the last move's hints would outlive the fight.
    pi->set_cam_focus_on_next_webcast_target(false);
    pi->set_cam_ignore_sync(false);
    pi->set_cam_use_hero_only(false);
    pi->set_cam_use_anchor(false);
    pi->set_cam_use_midpoint(false);
    pi->set_cam_hint_6(false);
    pi->set_cam_hint_7(false);
    pi->set_webcast_target(0);
  }
  quest_event_sink().quest_game_event(combat_ended_event);
  actor* a = get_actor();
  // Applies when the attack came from a swing and the hero is being knocked down or torn down. The
  // up axis and gravity are reset together, to +Y and -Y, so that they agree again.
  if (pi != nullptr && pi->swing_hold() != 0 && knocked_down(next)) {
    entity_orient_to(a, vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 1.0f, 0.0f), 0);
    if (ph != nullptr) ph->gravity_direction = vector3d(0.0f, -1.0f, 0.0f);
  }
  if (pi != nullptr) {
    // Moving on to another car combat state, or to a plain combat state, keeps the ride. Any other
    // successor takes him off the vehicle and clears the handle, so the two records of the ride
    // end together.
    entity_base* vehicle = resolve(pi->get_car_combat_vehicle());
    if (vehicle != nullptr && !keeps_vehicle(next)) {
      hero_set_car_rider(vehicle, a, false);
      pi->set_car_combat_vehicle(0);
    }
    pi->unlock_suit_mode();
  }
  // The shared deactivation comes last, after the hero's own cleanup has read the player and
  // physics state.
  combat_state::deactivate(next);
}

// ---- the attack kind and the pending attack ----

int32_t plr_combat_state::choose_move_request(float, int32_t* script_move) {
  // Reports the player's attack index as it is now, where get_initial_move_request reports the one
  // stored at activation. When the index is 21 the record's tag goes to script_move; without a
  // record script_move keeps the caller's value.
  quellan_dvx_player_interface* pi = player();
  if (pi == nullptr) return no_attack;
  const int32_t kind = pi->get_current_attack_index();
  if (kind == scripted_move_kind && script_move != nullptr) {
    if (const plr_combat_attack* at = pi->get_attack(kind)) *script_move = static_cast<int32_t>(at->tag);
  }
  return kind;
}

int32_t plr_combat_state::get_initial_move_request(int32_t* script_move) {
  if (attack_kind == scripted_move_kind && script_move != nullptr) {
    quellan_dvx_player_interface* pi = player();
    if (const plr_combat_attack* at = pi != nullptr ? pi->get_attack(attack_kind) : nullptr)
      *script_move = static_cast<int32_t>(at->tag);
  }
  // An empty request is answered with 0 here, whereas choose_move_request passes 38 through, so
  // the two results cannot be tested in the same way.
  return attack_kind == no_attack ? 0 : attack_kind;
}

void plr_combat_state::on_move_started() {
  quellan_dvx_player_interface* pi = player();
  if (pi == nullptr) return;
  const combo_move_data* m = layer_move();
  plr_combat_attack* attack = nullptr;
  // The first move after activation takes the stored kind, and clearing it sends the following
  // moves to the player's current attack.
  if (attack_kind != no_attack) {
    // The range test keeps an index outside 0 to 37 away from the record lookup; such a kind
    // starts the move without an attack.
    attack = attack_kind >= 0 && attack_kind < no_attack ? pi->get_attack(attack_kind) : nullptr;
    attack_kind = no_attack;
  } else {
    attack = pi->get_current_attack();
  }
  attack_control = nullptr;
  if (attack != nullptr) {
    // A move flagged to keep its targets goes on with the list already held, but it still takes
    // over the new attack's control below.
    if (!flag(m, flags::keeps_targets) && attack->targets != nullptr) {
      // A record whose entity has gone still uses up its place.
      int32_t n = m != nullptr ? m->get_max_targets() : 1;
      // Records are taken from the front, up to the move's limit. With a limit of 2 and three
      // records, the third is never looked at; with a limit of 0 none is added. A missing move
      // allows one.
      for (const target_hit_info& hit : *attack->targets) {
        if (n <= 0) break;
        add_target(hit.handle);
        --n;
      }
    }
    attack_control = attack->control;
  }
  // Sampled at once, so the held state is right for the new control from the start of the move. A
  // null control is passed when there was no attack.
  attack_button_held = is_down(attack_control) ? 1 : 0;
  // Kept to the end because the attack pointer was obtained from the player whose attacks are
  // reset here. Nothing may read the record after this call.
  player_interface_reset_attacks(*pi, false);
}

// ---- the move ----

void plr_combat_state::update_move_params(const combo_move_data* m, bool move_started) {
  move_flag_a = 0;
  // Sampled again for the new move. This is what lets the held flag rise again after a release,
  // since the frame code can only lower it.
  attack_button_held = is_down(attack_control) ? 1 : 0;
  quellan_dvx_player_interface* pi = player();
  if (m != nullptr && pi != nullptr) {
    if (m->flag(flags::left_step)) pi->note_left_step();
    if (m->flag(flags::right_step)) pi->note_right_step();
    // Taken once per call for a move that carries the flag, so calling this twice for one move
    // would charge 300 twice.
    if (m->flag(flags::costs_special_meter)) hero_subtract_from_meter(special_meter, special_move_cost);
    if (const uint32_t name = move_hash(m, "combo_move_name"); name != 0) hero_hud().show_move_start(name);
    if (!m->flag(flags::keeps_suit_lock)) {
      // A suit change pressed during the last move happens here, between
      // moves.
      pi->unlock_suit_mode();
      // Locked again straight away, so the opening between moves lasts no longer than the unlock
      // call itself.
      pi->lock_suit_mode(true, -1.0f);
    }
  }
  move_flag_b = 0;
  combat_state::update_move_params(m, move_started);
  // The weapon choice follows the shared call so that the upgrade ranks have the last word on the
  // pair.
  if (m == nullptr || weapon_pair == nullptr) return;
  static const char* const ranks[3][3] = {
      {"rank4_weapon_upgrade_id", "rank4_weapon_to_use", "rank4_weapon_to_use_2"},
      {"rank3_weapon_upgrade_id", "rank3_weapon_to_use", "rank3_weapon_to_use_2"},
      {"rank2_weapon_upgrade_id", "rank2_weapon_to_use", "rank2_weapon_to_use_2"},
  };
  // Ranks are tried from the highest down, and the first one bought wins. With ranks 2 and 3
  // bought, rank 4 is passed over, rank 3 sets the weapons and rank 2 is never looked at. With
  // none bought the pair stays as the shared call left it. Reordering the table would let a lower
  // rank hide a higher one.
  for (const auto& rank : ranks) {
    const int32_t upgrade = hero_world().get_upgrade_id(move_hash(m, rank[0]));
    // A negative id means there is no upgrade to own, so the purchase is not asked about.
    if (upgrade < 0 || !hero_world().is_upgrade_purchased(upgrade)) continue;
    // Both names are written together. A rank that names one weapon therefore sets the other to
    // hash 0 and does not keep the earlier one.
    weapon_pair->weapon_to_use = string_hash(move_hash(m, rank[1]));
    weapon_pair->weapon_to_use_2 = string_hash(move_hash(m, rank[2]));
    return;
  }
}

// A float holds whole numbers exactly up to 16,777,216, so ordinary damage comes back unchanged;
// 16,777,217 would come back one lower.
int32_t plr_combat_state::get_damage(const combo_move_data* m, entity_base* target) {
  // The hero's hits are not scaled; the damage still passes through a
  // float as a scaled one would.
  return static_cast<int32_t>(static_cast<float>(combat_state::get_damage(m, target)));
}

// Splits one reward between two meters: a tenth to the combo's own and half to the hero's special
// meter. The default reward of 17 adds 1.7 and 8.5. The no_meter_reward flag stops the hero's
// share alone, and a reward of zero or less pays neither.
void plr_combat_state::pay_meter_reward(combo_interface& combo, const combo_move_data* m, float reward) {
  if (reward <= 0.0f) return;
  combo.meter += reward * 0.1f;
  if (!flag(m, flags::no_meter_reward)) hero_add_to_meter(special_meter, reward * 0.5f);
}

bool plr_combat_state::apply_move_momentum(const combo_move_data* m) {
  // Refused before the shared code runs, so a move that needs the button gets no momentum at all
  // once it is released.
  if (flag(m, flags::momentum_needs_button) && attack_button_held == 0) return false;
  return combat_state::apply_move_momentum(m);
}

bool plr_combat_state::hit_target(entity_base* target, const combo_move_data* m, uint32_t a, uint32_t b, uint32_t c) {
  // Must be read before the shared hit, which may kill the target; the puppet test below asks
  // whether it was alive when the blow landed.
  const bool was_alive = target != nullptr && target->is_alive();
  quellan_dvx_player_interface* pi = player();
  if (target != nullptr && pi != nullptr) {
    // The player interface may redirect the hit to another entity. From here on damage, combo and
    // events concern that entity; if the handle does not resolve, the original target stays.
    if (entity_base* owner = resolve(pi->resolve_hit_target(target->handle))) target = owner;
  }
  // Runs even without a target or player. The hero's additions below need both, and none of them
  // changes the result returned.
  const bool result = combat_state::hit_target(target, m, a, b, c);
  if (target == nullptr || pi == nullptr) return result;
  actor* hero = get_actor();
  ai_core* hero_ai = get_ai_core();
  const bool is_actor = target->is_actor();
  ai_core* target_ai = is_actor ? ai_core_of(target) : nullptr;

  // A friendly puppet the move frees.
  if (flag(m, flags::frees_puppet) && !player_interface_is_carrying(*pi) && is_actor && was_alive &&
      target_ai != nullptr) {
    // Both sides must have a team, and the hero's team must like the target's, before the puppet
    // counts as friendly.
    const uint32_t hero_team = ai_core_get_team(hero_ai);
    const uint32_t team = ai_core_get_team(target_ai);
    if (hero_team != no_team && team != no_team && actor_ai().team_likes(hero_team, team))
      take_puppet_link(hero_ai, target_ai);
  }
  if (target_ai != nullptr) pi->set_grab_target(target->handle);

  damage_interface* d = is_actor ? damage_interface_of(target) : nullptr;
  // Leaves out invulnerable targets and those already dead. Dead takes both signs, no hit points
  // and a cleared alive flag, so a target at zero points whose flag is still set is reported.
  if (d != nullptr && direct_hit[0] == 0 && direct_hit[1] == 0 &&
      (target->flags2 & entity_base::flags2_invulnerable) == 0 &&
      !(d->hit_points.current <= 0 && (d->flags & damage_interface::flag_alive) == 0)) {
    const int32_t id = move_int(m, "combo_move_type_id", -1);
    // A move without a type id is reported under 999, so the tracker is never given -1.
    report_combo_move_a(id == -1 ? 999 : id, static_cast<float>(tracker_value(*d)));
  }

  // The combo and the meter.
  combo_interface* combo = combo_interface_of(hero);
  bool counts = false;
  if (is_actor && combo != nullptr) {
    // A vehicle builds the combo only when someone inside is hated by the hero's team, so hitting
    // an empty car does not count. Any other actor needs an AI.
    if (target->is_vehicle()) {
      const occupant_interface* o = occupant_interface_of(target);
      counts = o != nullptr && o->has_hated_occupant(static_cast<int32_t>(ai_core_get_team(hero_ai)));
    } else {
      counts = target_ai != nullptr;
    }
  }
  if (counts) {
    // The counter value has three cases: above zero raises the count and renews the active time,
    // below zero renews the time without counting, and exactly zero does neither. A missing move
    // counts as 1.
    const float v = m != nullptr ? m->get_combo_counter_value() : 1.0f;
    if (v > 0.0f) combo->inc_combo_counter(v, hit_kind(m, hero));
    if (v != 0.0f) {
      const float delay = m != nullptr ? m->get_combo_counter_delay() : -1.0f;
      // A negative delay means the move sets none, and 10/30, about 0.333, is used. A delay of
      // exactly 0 is kept.
      combo->set_active_value(delay < 0.0f ? 10.0f / 30.0f : delay);
    }
    // Paid even when the counter value is zero. A target without a damage interface gives a reward
    // of 0, which pays nothing.
    pay_meter_reward(*combo, m, d != nullptr ? static_cast<float>(meter_reward(*d)) : 0.0f);
  }

  if (target_ai != nullptr && hero != nullptr) {
    static const string_hash ground("GROUND_HIT"), wall("WALL_HIT"), air("AIR_HIT");
    // The three flags are tested separately, so one move can raise more than one of these events.
    if (flag(m, flags::ground_hit_event)) hero->raise_event(ground.value);
    if (flag(m, flags::wall_hit_event)) hero->raise_event(wall.value);
    if (flag(m, flags::air_hit_event)) hero->raise_event(air.value);
  }
  pi->set_airborne_hint(false);
  pi->set_target_timer(true);
  return result;
}

// ---- the frame ----

uint32_t plr_combat_state::frame_advance(float dt) {
  // The scope object is named so that it lives until the function returns, covering both the
  // shared frame and the hero's part after it. The shared frame is an argument of the call, so it
  // has finished before after_shared_frame begins.
  frame_refs_scope refs(*this);
  return after_shared_frame(dt, combat_state::frame_advance(dt));
}

uint32_t plr_combat_state::after_shared_frame(float dt, uint32_t exit) {
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player();
  // Without a player just the final translation applies: a failure becomes a fall, as on the last
  // line of this method.
  if (pi == nullptr) return exit == EXIT_WITH_FAILURE ? uint32_t{EXIT_WITH_FALL} : exit;
  als_inode* als = als_for(*this);
  hero_heading_blend(a, als);

  const combo_move_data* m = layer_move();
  if (m != nullptr) {
    void (quellan_dvx_player_interface::*const hints[7])(bool) = {
        &quellan_dvx_player_interface::set_cam_focus_on_next_webcast_target,
        &quellan_dvx_player_interface::set_cam_ignore_sync,
        &quellan_dvx_player_interface::set_cam_use_hero_only,
        &quellan_dvx_player_interface::set_cam_use_anchor,
        &quellan_dvx_player_interface::set_cam_use_midpoint,
        &quellan_dvx_player_interface::set_cam_hint_6,
        &quellan_dvx_player_interface::set_cam_hint_7,
    };
    // Paired by index, so the setters must stay in the same order as flags::move_hints. Each hint
    // is written true or false every frame, which drops it as soon as a move without it plays.
    // With no move the last values stay.
    for (int i = 0; i < 7; ++i) (pi->*hints[i])(m->flag(flags::move_hints[i]));
    // Timer A is the hit-list timer, a countdown from 1.0.
    if (m->flag(flags::starts_move_timer_a)) pi->hit_list_timer = 1.0f;
    if (m->flag(flags::starts_move_timer_b)) {
      pi->set_combat_pulse(true);
      pi->attack_timer_b = attack_timer_b_frame;
    }
    if (m->flag(flags::sets_move_latch)) pi->set_move_flag(1);
  }
  // The first target is the hero's attack target, which the combat camera
  // modes frame.
  pi->combat_target = first_target();
  // While he fights the combat camera stays wanted; it lets go a few
  // seconds after his last combat frame, sooner the more enemies are engaged.
  pi->set_combat_camera(true);

  // The hero can be steered in the air during an air move once attack_applied is set, or when
  // there is no target to stay lined up with. Standing on something rules it out.
  if (m != nullptr && m->flag(flags::air_move) && (attack_applied != 0 || targets_empty()) && a != nullptr &&
      a->is_hero()) {
    standing_interface* si = standing_for(*this);
    if (si != nullptr && !si->is_standing()) {
      // Where is_quellan gives 1 no vehicle is searched for; otherwise the nearest one within 10
      // units is the reference, and it may be null.
      entity_base* reference = pi->is_quellan() == 1 ? nullptr : find_nearest_vehicle(position(a), 10.0f);
      pi->air_control(dt, reference, false);
    }
  }

  // This can only lower the flag. Releasing and pressing again within a move does not count as
  // holding, until update_move_params samples the button for the next move.
  if (attack_button_held != 0) attack_button_held = is_down(attack_control) ? 1 : 0;

  // The state is ending. If the wall hold is wanted and the graph routes a crawl, a successful
  // attach replaces the exit with a crawl; a failed one keeps the original exit. The attach is
  // tested last because it acts on the hero. The hold is then dropped either way, while a damaged
  // exit skips this block and keeps it.
  if (exit != NO_EXIT && exit != EXIT_WITH_DAMAGED) {
    if (pi->is_timed_flag_a() && handles_exit_code(EXIT_WITH_CRAWL, false) && exit != EXIT_WITH_CRAWL &&
        pi->try_attach_crawl(0, nullptr, false, false, false))
      exit = EXIT_WITH_CRAWL;
    pi->set_timed_flag_a(false, 0.0f);
  }
  if (exit == NO_EXIT) {
    entity_base* zip = resolve(zip_target(*pi));
    // The zip is attempted last, after the cheaper tests, because success commits the hero to it.
    // A target that no longer resolves or is dead never gets that far.
    if (handles_exit_code(EXIT_WITH_ZIP, false) && zip != nullptr && zip->is_alive() &&
        pi->try_zip(true, false)) {
      pi->set_jump_kind(zip_jump_kind);
      exit = EXIT_WITH_ZIP;
    } else {
      for (int32_t hand = 0; hand < 2; ++hand) {
        if (!hand_web_active(*pi, hand)) continue;
        // TODO(hero): the tether step of a hand web held through an attack
        // names its effect (the hero kept within the web's length of its
        // anchor, a tether force) but no force, stiffness or rule for how
        // far past the length he may go, so none is applied; the line's
        // own frame keeps swinging it.
        break;
      }
      // The swing state's attack exit sets the swing hold: the byte is the
      // attack from a swing.
      if (pi->swing_hold() != 0) {
        const game_control* swing = command(pi, player_command_swing);
        // A disabled swing control cannot end the hold: the release counts only while neither
        // disabled flag is set.
        if (swing != nullptr &&
            (swing->flags & (game_control::flag_disabled | game_control::flag_disabled_2)) == 0 &&
            (swing->flags & game_control::flag_released) != 0)
          exit = EXIT_WITH_SWING;
        // A hand of -1 means there is none to swap. The check runs even when the release above has
        // just chosen the swing exit.
        const int32_t hand = pi->get_swing_hand();
        if (hand != -1 && als != nullptr) {
          static const string_hash swing_hand_name = hero_anim_hash(hero_anim::swing_hand);
          static const string_hash web_shoot_name = hero_anim_hash(hero_anim::WEB_SHOOT);
          static const string_hash swing_hand2_name("swing_hand2");
          static const string_hash refire_name("refire_on_swap");
          // The current hand is the default, so an animation that does not name a hand causes no
          // swap.
          int32_t wanted = als->get_int_param(swing_hand_name.value, 0, hand, nullptr);
          bool shoot_found = false;
          const float shoot = als->get_state_float_param(web_shoot_name.value, 0, 0.0f, &shoot_found, 0);
          bool refire = false;
          // A negative web shoot value switches to the second hand parameter, with the first as
          // its default. With hand 0, no swing_hand and a swing_hand2 of 1, wanted goes from 0 to
          // 1 and the hands swap. Refire is read only when this second parameter leads to a
          // different hand.
          if (shoot_found && shoot < 0.0f) {
            wanted = als->get_int_param(swing_hand2_name.value, 0, wanted, nullptr);
            if (wanted != hand) refire = als->get_int_param(refire_name.value, 0, 0, nullptr) != 0;
          }
          if (wanted != hand) pi->swap_hands(refire);
        }
      }
    }
    // The animation may ask for the hero to stick to the wall when the
    // move ends; the request outlives the state.
    static const string_hash stick_name("should_stick_to_wall");
    // The answer has three values: 1 asks for the hold, 0 cancels it, and -1, meaning not given,
    // leaves it alone. The flag set here is the one the crawl attempt above tests when a later
    // frame ends the state.
    const int32_t s = als != nullptr ? als->get_int_param(stick_name.value, 0, -1, nullptr) : -1;
    if (s == 1) pi->set_timed_flag_a(true, 0.0f);
    if (s == 0) pi->set_timed_flag_a(false, 0.0f);
  }
  return exit == EXIT_WITH_FAILURE ? uint32_t{EXIT_WITH_FALL} : exit;
}

// ---- the animation's target parameters ----

void plr_combat_state::update_als_target_params(als_inode* als, const combo_move_data* m) {
  // The shared parameters go first, so the hero's values win wherever both write the same one.
  combat_state::update_als_target_params(als, m);
  quellan_dvx_player_interface* pi = player();
  actor* self = get_actor();
  if (pi == nullptr || als == nullptr) return;
  const vector3d x_axis = vector3d_unit(row(self, 0));
  const vector3d up = vector3d_unit(row(self, 1));
  const vector3d facing = vector3d_unit(row(self, 2));
  const vector3d here = position(self);

  const plr_combat_attack* attack = pi->get_current_attack();
  const bool stick = move_magnitude(pi) > 0.0001f;
  const vector3d stick_dir = move_direction(pi);
  vector3d to_next = attack != nullptr ? attack->facing : (stick ? stick_dir : facing);
  const vector3d stick_way = stick ? stick_dir : to_next;
  vector3d to_second = to_next;

  entity_base* next = attack != nullptr && attack->has_targets() ? resolve(attack->targets->front().handle) : nullptr;
  if (next != nullptr) {
    const vector3d delta = vector3d_sub(entity_abs_position(next), here);
    to_next = delta;
    entity_base* second = attack->targets->size() > 1 ? resolve((*attack->targets)[1].handle) : nullptr;
    // Without a second target the first stands in, so the secondary angle is then measured to the
    // primary target.
    to_second = second != nullptr ? vector3d_sub(entity_abs_position(second), here) : to_next;
    set_float(als, als_param_id::COMBAT_NEXT_NUM_TARGETS, static_cast<float>(attack->targets->size()));
    // Compared only when the state already holds a target; otherwise there is nothing for the next
    // one to be the same as.
    if (!targets_empty())
      set_float(als, als_param_id::COMBAT_SAME_PRIMARY_TARGET, next->handle == first_target() ? 1.0f : 0.0f);
    if (const damage_interface* d = damage_interface_of(next))
      set_float(als, als_param_id::COMBAT_NEXT_PRIMARY_TARGET_STUNNED, d->is_stunned() ? 1.0f : 0.0f);
    if (generic_interface* g = entity_get_interface(next, interface_type_script_data)) {
      static const string_hash combat_id("Combat_ID");
      const char* text = "";
      static_cast<script_data_interface*>(g)->get_string(combat_id, text, 0);
      als::state_machine* layer0 = als_layer0_for(*this);
      if (layer0 == nullptr) layer0 = als->get_layer_machine(0);
      // The id is a hash, so it is set on the layer's state machine directly and not through the
      // float setter used for its neighbours.
      if (layer0 != nullptr)
        layer0->set_hash_variable(als_param_id::COMBAT_NEXT_PRIMARY_TARGET_ID, string_hash(text != nullptr ? text : "").value);
    }
    ai_core* next_ai = next->is_actor() ? ai_core_of(next) : nullptr;
    // A target with an AI gives its own combat_target_type, 0 when it has none. One without gets a
    // negative number, -1 for a manipulable object and -2 for anything else, which sets it apart
    // from that default.
    if (next_ai != nullptr) {
      static const string_hash target_type("combat_target_type");
      set_float(als, als_param_id::COMBAT_NEXT_PRIMARY_TARGET_TYPE,
                static_cast<float>(next_ai->params.get_int(target_type.value, 0, nullptr)));
      int32_t seat = 0;
      if (car_seat(next_ai, &seat))
        set_float(als, als_param_id::COMBAT_NEXT_PRIMARY_TARGET_SEAT, static_cast<float>(seat));
    } else {
      set_float(als, als_param_id::COMBAT_NEXT_PRIMARY_TARGET_TYPE,
                entity_get_interface(next, interface_type_manip_obj) != nullptr ? -1.0f : -2.0f);
    }
    set_float(als, als_param_id::COMBAT_NEXT_PRIMARY_TARGET_ALLOW_GRAPPLE,
              combat_target_in_grapple_grab(next) ? 1.0f : 0.0f);
    set_float(als, als_param_id::COMBAT_NEXT_PRIMARY_TARGET_ALLOW_BEATDOWN,
              combat_target_in_tackle_grab(next) ? 1.0f : 0.0f);
    set_float(als, als_param_id::COMBAT_NEXT_PRIMARY_TARGET_ALLOW_MOMENTUM,
              combat_target_allows_momentum(next, self) ? 1.0f : 0.0f);
    set_float(als, als_param_id::COMBAT_PRIMARY_TARGET_ALLOW_OLD_WEB_FIRE,
              combat_target_allows_old_web_fire(next) ? 1.0f : 0.0f);
    // Sent before to_next is normalised below, so the first vector keeps the distance and the
    // second gives the direction alone.
    set_vector(als, als_param_id::COMBAT_NEXT_PRIMARY_TARGET_DELTA, delta);
    set_vector(als, als_param_id::COMBAT_NEXT_PRIMARY_TARGET_DELTA_NORM, vector3d_unit(delta));
  }
  to_next = unit_or(to_next, facing);
  // Has to follow the line above, since the fallback must already be a unit vector.
  to_second = unit_or(to_second, to_next);

  // The target's frame: facing the next target, upright with the hero;
  // straight above or below him it has no sideways axis, and his own frame
  // stands in.
  vector3d frame_x = x_axis, frame_facing = facing;
  // For unit vectors the squared cross product is the squared sine of the angle between them. The
  // limit of 0.01 is a sine of 0.1, so a target within about 5.7 degrees of the up axis, above or
  // below, uses the hero's own frame.
  if (vector3d_length_squared(vector3d_cross(to_next, up)) >= 0.01f) {
    matrix4x4 frame;
    frame.set_from_facing_up(to_next, up, here);
    frame_x = vector3d(frame.m[0][0], frame.m[0][1], frame.m[0][2]);
    frame_facing = vector3d(frame.m[2][0], frame.m[2][1], frame.m[2][2]);
  }
  set_float(als, als_param_id::COMBAT_NEXT_TARGET_ANGLE, bearing(to_next, x_axis, facing));
  // The first angle is measured from the hero's facing, this one and the next from the direction
  // of the target. With a level target to his right the first is 90, and a stick pushed straight
  // at that target gives 0 here.
  set_float(als, als_param_id::COMBAT_NEXT_TARGET_STICK_ANGLE, bearing(stick_way, frame_x, frame_facing));
  set_float(als, als_param_id::COMBAT_NEXT_SECONDARY_TARGET_ANGLE, bearing(to_second, frame_x, frame_facing));

  const bool held = attack_button_held != 0;
  set_float(als, als_param_id::COMBAT_BUTTON_HELD, held ? 1.0f : 0.0f);
  als::state_machine* layer0 = als_layer0_for(*this);
  if (layer0 == nullptr) layer0 = als->get_layer_machine(0);
  const uint32_t through = als_param_id::COMBAT_BUTTON_HELD_THROUGH_STATE;
  bool through_on = held;
  // Once the variable is set it can only fall: the new value needs the button held now and the old
  // value above zero. Held, released and held again for the next move gives 1, 0, 0. An unset
  // variable starts afresh from the held flag.
  if (layer0 != nullptr && layer0->is_variable_set(through))
    through_on = held && als_rule_variable_value(layer0, als->get_system(), through) > 0.0f;
  set_float(als, through, through_on ? 1.0f : 0.0f);
  // The chain size wraps at four, so a chain of 5 is sent as 1.
  set_float(als, als_param_id::COMBAT_SECONDARY_CHAIN_SIZE, static_cast<float>(chain_size % 4));
  set_float(als, als_param_id::COMBAT_RECOVERY_TIME, hero_move_start(*pi).recovery_time);
  set_float(als, als_param_id::COMBAT_DESIRED_BRANCH, static_cast<float>(pi->get_buffered_branch()));
}

// ---- the move arguments and the special targets ----

void plr_combat_state::update_move_values(const combo_move_data* m, als_inode* als, float value) {
  combat_state::update_move_values(m, als, value);
  quellan_dvx_player_interface* pi = player();
  // Each argument is written on every update, as 1 or 0, so a press does not linger into the next
  // one. Either command of a group is enough, and the second is not asked once the first has been
  // pressed.
  for (const press_group& g : press_groups) {
    bool pressed = false;
    for (uint32_t i = 0; i < g.count; ++i) pressed = pressed || freshly_pressed(command(pi, g.commands[i]), true);
    set_move_value(g.arg, pressed ? 1.0f : 0.0f);
  }
  set_move_value(46, attack_button_held != 0 ? 1.0f : 0.0f);
  if (attack_button_held == 0 || attack_control == nullptr) return;
  for (const press_group& g : press_groups)
    for (uint32_t i = 0; i < g.count; ++i)
      if (command(pi, g.commands[i]) == attack_control) {
        // The held button is matched by its control, so its group number is what gets stored: a
        // heavy melee attack still held gives 43. The first matching group ends the search. With
        // nothing held this argument is not written here.
        set_move_value(held_group_arg, static_cast<float>(g.arg));
        return;
      }
}

// Supplies a move's target from the player's lock or focus. True means one target was appended;
// false leaves the list untouched. When a move carries both flags the lock is tried first, and the
// focus is used only if there is no lock target.
bool plr_combat_state::custom_gather_targets(const combo_move_data* m, std::vector<target_hit_info>& out) {
  quellan_dvx_player_interface* pi = player();
  if (m == nullptr || pi == nullptr) return false;
  if (m->flag(flags::targets_web_lock)) {
    if (const entity_handle h = pi->get_lock_target(); h != 0) {
      out.push_back(target_hit_info{h, -1.0f, -10000.0f, 0});
      return true;
    }
  }
  if (m->flag(flags::targets_focus)) {
    if (const entity_handle h = pi->get_focus_target(); h != 0) {
      out.push_back(target_hit_info{h, -1.0f, -10000.0f, 0});
      return true;
    }
  }
  return false;
}
