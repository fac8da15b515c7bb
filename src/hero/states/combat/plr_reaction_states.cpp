#include "hero/states/combat/plr_reaction_states.h"

#include <algorithm>
#include <limits>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/entity_orient.h"
#include "anim/als/machine/als_state_machine.h"
#include "entity/actor/actor.h"
#include "entity/events/event_callback.h"
#include "entity/model/entity_names.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/attacks/attack_roster.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/player_jump_info.h"
#include "hero/interface/hero_world.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/line_info.h"

using namespace hero_state;

namespace {

const vector3d world_up(0.0f, 1.0f, 0.0f);

// On a wall the hero's up axis lies within this of the horizontal; in
// combat and in a second hit anything below a floor's up counts.
constexpr float wall_up_limit = 0.7f;
// A hit of this reaction level or more is a heavy one.
constexpr int32_t heavy_hit_level = 4;
// Squared distance from the kept surface point beyond which the hero needs a
// transition to get back onto it.
constexpr float crawl_back_reach_sq = 4.0f;
// Below this stick magnitude a zip goes straight up.
constexpr float zip_up_stick = 0.1f;
// Each RECOVER press adds this much credit (seconds).
constexpr float credit_per_press = 1.0f;
// Credit that recovers at once.
constexpr float credit_to_recover = 2.5f;
// More presses than these pass the landing's and the air recovery's tests.
constexpr int32_t presses_to_end_landing = 5;
constexpr int32_t presses_to_recover = 0;
// The standing update run when a way out hands the hero back to standing.
constexpr float settle_step = 0.01f;

const string_hash& attack_recover_time_name() {
  static const string_hash h("attack_recover_time");
  return h;
}
const string_hash& block_exit_switch_time_name() {
  static const string_hash h("BLOCK_EXIT_SWITCH_TIME");
  return h;
}
const string_hash& no_gravity_name() {
  static const string_hash h("no_gravity");
  return h;
}

bool handles(enhanced_state& s, uint32_t code) { return s.handles_exit_code(code, false); }

void set_gravity(actor* a, bool on) {
  physical_interface* ph = physical_of(a);
  if (ph != nullptr) ph->set_gravity_enabled(on);
}

// The time layer 0 has spent in its current state (0 without the layer).
float layer0_state_time(const enhanced_state& s) {
  als::state_machine* layer = als_layer0_for(s);
  return layer != nullptr ? layer->get_anim_time() : 0.0f;
}

}  // namespace

// ---- death ----

void plr_death_state::register_state_id(actor* hero) { announce_hero_state_id(hero, hero_state_death, false); }

void plr_death_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                               uint32_t arg) {
  death_state::activate(m, n, previous, arg);
  actor* a = get_actor();
  register_state_id(a);
  ai_core* core = get_ai_core();
  standing_interface* si = standing_of(a);
  if (si != nullptr && core != nullptr && !core->water_boxes.empty())
    si->set_bit(standing_interface::flag_allow_swimming, true);
}

void plr_death_state::deactivate(const state_graph_node* next) {
  death_state::deactivate(next);
  standing_interface* si = standing_of(get_actor());
  if (si != nullptr) si->set_bit(standing_interface::flag_allow_swimming, false);
}

// ---- wounded ----

void plr_wounded_state::register_state_id(actor* hero) { announce_hero_state_id(hero, hero_state_wounded, false); }

void plr_wounded_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                 uint32_t arg) {
  wounded_state::activate(m, n, previous, arg);
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_of(a);
  // The interface hears who hit him and the hit's two reaction levels
  // (ground, air) from the damage interface's last damage.
  // TODO(hero): a hit of level heavy_hit_level or more on either would start
  // the interface's heavy-hit timer, a blend from 6 s to 2 s, but the
  // fraction that blends it is not known, so no heavy hit starts it.
  if (pi != nullptr) {
    if (const damage_interface* d = damage_interface_of(a))
      pi->note_hit_by(d->last_damage.attacker, d->last_damage.reaction_b, d->last_damage.reaction_a);
  }
  register_state_id(a);
  wall_reaction = 0;

  // Whether the hit holds him on the wall he was on depends on where he
  // came from: from the wall states a wall (neither floor nor ceiling);
  // from combat or a second hit anything that is not a floor (he may be
  // fighting upside down on a ceiling).
  const float u = row(a, 1).y;
  const uint32_t from = pi != nullptr ? pi->previous_state_id : hero_state_none;
  bool on_wall = false;
  switch (from) {
    case hero_state_crawl:
    case hero_state_wall_grind:
    case hero_state_wall_sprint:
    case hero_state_wall_plant:
      on_wall = u >= -wall_up_limit && u <= wall_up_limit;
      break;
    case hero_state_combat:
    case hero_state_wounded:
      on_wall = u <= wall_up_limit;
      break;
    default:
      break;
  }
  if (on_wall) {
    set_gravity(a, false);
    standing_interface* si = standing_of(a);
    if (si != nullptr) si->set_bit(standing_interface::flag_adv_standing, true);
    wall_reaction = 1;
  }
  if (pi != nullptr) {
    pi->unsuppress_swing_control();
    pi->set_double_jump_available(true);
  }
}

uint32_t plr_wounded_state::wall_recovery_exit() {
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_of(a);
  if (pi == nullptr) return EXIT_WITH_CRAWL;
  const line_info* surface = pi->get_line_record();
  if (surface == nullptr) return EXIT_WITH_CRAWL;
  const vector3d d = vector3d_sub(position(a), surface->hit_position);
  return vector3d_dot(d, d) >= crawl_back_reach_sq ? uint32_t{EXIT_WITH_TRANSITION} : uint32_t{EXIT_WITH_CRAWL};
}

uint32_t plr_wounded_state::choose_exit(float dt, float recover_time) {
  quellan_dvx_player_interface* pi = player_for(*this);
  if (pi == nullptr) return NO_EXIT;

  // An animation that blocks the evades and the block until a switch time
  // still lets him attack, jump and the rest.
  bool found = false;
  als::state_machine* layer = als_layer0_for(*this);
  const float block_time =
      layer != nullptr ? layer->get_float_param_or_default(block_exit_switch_time_name().value, 0.0f, &found) : 0.0f;
  if (!(found && block_time > 0.0f)) {
    if (handles(*this, EXIT_WITH_EVADE) && pi->wants_evade()) return EXIT_WITH_EVADE;
    if (handles(*this, EXIT_WITH_WALL_EVADE) && pi->wants_ground_evade()) return EXIT_WITH_WALL_EVADE;
    if (handles(*this, EXIT_WITH_BLOCK) && pi->wants_block(0.0f)) return EXIT_WITH_BLOCK;
  }
  if (handles(*this, EXIT_WITH_ATTACK) && player_interface_has_chosen_attack(*pi))
    return EXIT_WITH_ATTACK;
  if (handles(*this, EXIT_WITH_JUMP) && pi->frame_input_query(dt)) return EXIT_WITH_JUMP;
  if (handles(*this, EXIT_WITH_SWING) && pi->try_swing()) return EXIT_WITH_SWING;
  if (handles(*this, EXIT_WITH_ZIP) && pi->try_zip(false, false)) {
    // TODO(hero): a zip while the wall zip's timer runs is a wall zip
    // (jump_kind_wall_zip); what starts that timer, and for how long, is
    // not known, so the interface keeps none (wall_zip_pending).
    int32_t kind = jump_kind_zip;
    if (move_magnitude(pi) < zip_up_stick) kind = jump_kind_air_zip_up;
    pi->set_jump_kind(kind);
    pi->set_double_jump_available(true);
    return EXIT_WITH_ZIP;
  }
  if (handles(*this, EXIT_WITH_WALL_SPRINT) &&
      pi->wants_wall_sprint(dt, command(pi, player_command_wall_sprint_attach), false))
    return EXIT_WITH_WALL_SPRINT;
  if (handles(*this, EXIT_WITH_CRAWL) && pi->try_attach_crawl(0, nullptr, false, true, true) &&
      als_int_param(*this, hero_anim_hash(hero_anim::allow_exit_to_crawl).value, 1) != 0)
    return wall_recovery_exit();
  return NO_EXIT;
}

uint32_t plr_wounded_state::frame_advance(float dt) {
  frame_refs_scope refs(*this);
  const uint32_t exit = wounded_state::frame_advance(dt);
  quellan_dvx_player_interface* pi = player_for(*this);
  if (exit != NO_EXIT) {
    if (wall_reaction == 0 || pi == nullptr) return exit;
    // Hit again on the wall: he stays stuck to it for the next reaction.
    if (exit == EXIT_WITH_DAMAGED) {
      pi->set_timed_flag_a(true, 0.0f);
      return exit;
    }
    if (pi->try_attach_crawl(0, nullptr, true, true, false)) return wall_recovery_exit();
    return exit;
  }

  // He may act only once the reaction has run long enough; an animation
  // that names no recover time lets the shared reaction end it.
  const float recover_time =
      als_float_param(*this, attack_recover_time_name().value, std::numeric_limits<float>::max());
  if (layer0_state_time(*this) < recover_time) return NO_EXIT;

  const uint32_t chosen = choose_exit(dt, recover_time);
  if (chosen == NO_EXIT) return NO_EXIT;

  standing_interface* si = standing_for(*this);
  if (si != nullptr && (si->flags & standing_interface::flag_allow_manage) == 0) {
    si->set_bit(standing_interface::flag_allow_manage, true);
    si->manage_standing(settle_step, true, 1.0f);
  }
  if (wall_reaction != 0) {
    if (pi != nullptr) pi->set_timed_flag_a(true, 0.0f);
    // Back onto the wall he keeps off gravity; anything else restores it.
    if (chosen != EXIT_WITH_CRAWL && chosen != EXIT_WITH_TRANSITION) set_gravity(get_actor(), true);
  }
  return chosen;
}

// ---- stun ----

plr_stun_state::plr_stun_state()
    : was_standing(0), gravity_was_on(0), pad_stun_{}, anim_action_events(), recover_control(nullptr) {}

void plr_stun_state::post_unmash() {
  stun_state::post_unmash();
  anim_action_events = event_callback_ref();
  recover_control = nullptr;
}

void plr_stun_state::release_members() {
  actor* a = get_actor();
  if (a != nullptr && anim_action_events.callback_id != 0) anim_action_events.remove(a->handle, event_id::ANIM_ACTION);
  anim_action_events = event_callback_ref();
  stun_state::release_members();
}

void plr_stun_state::register_state_id(actor* hero) {
  // A stun in the air shows as a fall.
  announce_hero_state_id(hero, was_standing != 0 ? hero_state_wounded : hero_state_falling, false);
}

void plr_stun_state::bind_recover_control(uint32_t) {
  recover_control = handles(*this, EXIT_WITH_RECOVER) ? command(player_of(get_actor()), player_command_recover)
                                                      : nullptr;
}

void plr_stun_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                              uint32_t arg) {
  stun_state::activate(m, n, previous, arg);
  actor* a = get_actor();
  const standing_interface* si = standing_of(a);
  const physical_interface* ph = physical_of(a);
  was_standing = si != nullptr && si->is_standing() ? 1 : 0;
  gravity_was_on = ph != nullptr && (ph->flags & physical_interface::flag_gravity) != 0 ? 1 : 0;
  register_state_id(a);
  bind_recover_control(0);
  if (a != nullptr) {
    anim_action_events.add(a->handle, event_id::ANIM_ACTION, event_count_callback, 0);
    anim_action_events.count = 0;
  }
  if (als_int_param(*this, no_gravity_name().value, 0) != 0) set_gravity(a, false);
}

void plr_stun_state::deactivate(const state_graph_node* next) {
  stun_state::deactivate(next);
  actor* a = get_actor();
  if (a != nullptr) anim_action_events.remove(a->handle, event_id::ANIM_ACTION);
  anim_action_events = event_callback_ref();
  set_gravity(a, gravity_was_on != 0);
}

void plr_stun_state::update_movement_params(als_inode* als) {
  stun_state::update_movement_params(als);
  actor* a = get_actor();
  set_vector(als, als_param_id::DESIRED_FORWARD_VECTOR, row(a, 2));
  const quellan_dvx_player_interface* pi = player_of(a);
  const float speed = pi != nullptr ? pi->get_run_speed_pct() : 0.0f;
  set_float(als, als_param_id::DESIRED_SPEED, speed);
  set_float(als, als_param_id::DESIRED_SPEED_PCT, speed);
}

uint32_t plr_stun_state::frame_advance(float dt) {
  frame_refs_scope refs(*this);
  uint32_t exit = stun_state::frame_advance(dt);
  actor* a = get_actor();
  if (exit == NO_EXIT) {
    const standing_interface* si = standing_for(*this);
    const damage_interface* d = damage_interface_of(a);
    bool found = false;
    als::state_machine* layer = als_layer0_for(*this);
    const float early =
        layer != nullptr
            ? layer->get_float_param_or_default(hero_anim_hash(hero_anim::EARLY_EXIT_SWITCH_TIME).value, 0.0f, &found)
            : 0.0f;
    if (was_standing == 0 && si != nullptr && si->is_standing())
      exit = EXIT_WITH_LAND;
    else if (d != nullptr && d->hit_points.current <= 0 && handles(*this, EXIT_WITH_DEATH))
      exit = EXIT_WITH_DEATH;
    else if (found && early <= 0.0f)
      exit = EXIT_WITH_SUCCESS;
  }
  // The animation's action moment hands gravity back (every frame after).
  if (anim_action_events.count > 0) set_gravity(a, gravity_was_on != 0);
  return exit;
}

// ---- exploded ----

plr_exploded_state::plr_exploded_state()
    : recover_control(nullptr), recovery_presses(0), recovery_credit(0.0f), dodge_allowed(0), pad_exploded_{} {}

void plr_exploded_state::post_unmash() {
  exploded_state::post_unmash();
  recovery_credit = 0.0f;
}

void plr_exploded_state::register_state_id(actor* hero) { announce_hero_state_id(hero, hero_state_exploded, false); }

void plr_exploded_state::bind_controls(uint32_t) {
  recover_control = handles(*this, EXIT_WITH_RECOVER) ? command(player_of(get_actor()), player_command_recover)
                                                      : nullptr;
  dodge_allowed = handles(*this, EXIT_WITH_DODGE) ? 1 : 0;
}

void plr_exploded_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                  uint32_t arg) {
  exploded_state::activate(m, n, previous, arg);
  actor* a = get_actor();
  register_state_id(a);
  bind_controls(0);
  recovery_presses = 0;
  recovery_credit = 0.0f;

  quellan_dvx_player_interface* pi = player_of(a);
  if (pi == nullptr || a == nullptr) return;
  const uint32_t from = pi->previous_state_id;
  if (from == hero_state_crawl || from == hero_state_wall_sprint) {
    // Thrown off a wall: a recovery sends him back toward it.
    set_recovery_aim(position(a));
    return;
  }
  bool upright = from == hero_state_swing;
  if (!upright && pi->swing_hold() != 0) {
    pi->swing_hold() = 0;
    upright = true;
  }
  if (upright) {
    entity_orient_to(a, vector3d(0.0f, 0.0f, 0.0f), world_up, 0);
    physical_interface* ph = physical_of(a);
    if (ph != nullptr) {
      ph->set_gravity_vector(vector3d(0.0f, -1.0f, 0.0f));
      ph->set_gravity_enabled(true);
    }
  }
}

bool plr_exploded_state::is_landing_done(float dt) {
  return exploded_state::is_landing_done(dt) || recovery_credit >= credit_to_recover ||
         recovery_presses > presses_to_end_landing;
}

bool plr_exploded_state::should_recover(float dt) {
  return exploded_state::should_recover(dt) || recovery_credit >= credit_to_recover ||
         recovery_presses > presses_to_recover;
}

uint32_t plr_exploded_state::frame_advance(float dt) {
  frame_refs_scope refs(*this);
  recovery_credit = std::max(0.0f, recovery_credit - dt);
  if (recover_control != nullptr && freshly_pressed(recover_control, true)) {
    ++recovery_presses;
    recovery_credit += credit_per_press;
  }
  const uint32_t exit = exploded_state::frame_advance(dt);
  quellan_dvx_player_interface* pi = player_for(*this);
  if (dodge_allowed != 0 && pi != nullptr && hero_world().is_dodge_requested(*pi, dt)) return EXIT_WITH_DODGE;
  return exit;
}
