// The hero's defence inputs, the blocked-attack record, the block timers,
// the surface attach's animation set-up and the swing's ground avoidance.
#include "hero/interface/hero_defence.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/crawl/crawl_layer_inode.h"
#include "ai/names/state_exit_code.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "hero/interface/moves/hero_crawl_search.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player/swing_param_block.h"
#include "hero/player_interface/carry_actions.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/webs/web_line.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/line_info.h"
#include "resources/classes/mash_name_hash.h"

namespace {

// The player kind both the evade gates and the block gate ask for; with another kind they answer
// false, except for a forced evade, which is decided before the kind is looked at.
constexpr int32_t hero_player_kind = 1;
// Written at the start of the ground avoidance, so a call that finds nothing to do also wipes out
// an exit code left from an earlier frame.
constexpr int32_t no_exit = 106;
// Either of the two bits makes a control's release report worthless for re-arming, see rearm.
constexpr uint16_t control_disabled_bits = game_control::flag_disabled | game_control::flag_disabled_2;
// Below this speed the velocity has no direction worth keeping.
constexpr float still_speed = 1e-4f;
// A direction this close to the contact normal (or its opposite) has no
// part along the ground to skim with.
constexpr float along_normal = 0.99f;

}  // namespace

// Sorts a damage source by the first weapon interface found in its table, so one that is both gun
// and melee weapon counts as a gun. The damage is written as 0 on every path, which lets the
// caller add it without a check of its own. A null source and one without a table both give none.
hero_blocked_source_kind hero_source_by_interfaces(entity_base* source, int32_t* damage) {
  *damage = 0;
  entity_interface_table* table = source != nullptr ? source->interfaces : nullptr;
  if (table == nullptr) return hero_blocked_source_kind::none;
  if (interface_table_get(table, interface_type_gun_weapon) != nullptr) return hero_blocked_source_kind::gun;
  if (interface_table_get(table, interface_type_thrown_weapon) != nullptr) return hero_blocked_source_kind::thrown;
  if (interface_table_get(table, interface_type_melee_weapon) != nullptr) return hero_blocked_source_kind::melee;
  return hero_blocked_source_kind::none;
}

// The hero's crawl layer module keeps the attach line and its transition
// flags.
void hero_tell_crawl_layer(actor* hero, const line_info& line, bool from_transition) {
  // No hero, or a hero without a crawl layer, is no error: the attach goes on and the layer is
  // simply not told.
  crawl_layer_inode* layer = hero != nullptr ? find_crawl_layer(ai_core_of(hero)) : nullptr;
  if (layer == nullptr) return;
  layer->transition_line.start = line.start;
  layer->transition_line.end = line.end;
  layer->transition_line.hit_position = line.hit_position;
  layer->transition_line.hit_normal = line.hit_normal;
  layer->transition_outer_edge = from_transition ? 1 : 0;
  // A new attach starts its transition from the beginning, so what the last one left in these two
  // flags must not survive.
  layer->transition_second_surface = 0;
  layer->transition_started = 0;
}

// A blocked move's damage comes from its record's "damage" value when its
// word 2 bit 31 says so.
bool hero_move_damage_from_param(const param_block_creatable_class* block) {
  const combo_move_data* move = combo_move_data_of(block);
  return move != nullptr && move->flag(2, 31);
}
// Gives 0 both for a block that holds no move record and for a record without the value, so a
// caller can't tell the two apart from the result. The blocked-attack record asks
// hero_move_damage_from_param first and reads this only when that says yes.
int32_t hero_move_record_damage(const param_block_creatable_class* block) {
  const combo_move_data* move = combo_move_data_of(block);
  return move != nullptr ? move->params().get_int(mash_name_hash("damage"), 0, nullptr) : 0;
}

namespace {

// A missing control counts as up, which means it also arms its gate in rearm.
bool is_down(const game_control* c) { return c != nullptr && c->is_down(false); }

// A gate is armed again once its control is up, or when the control, not
// switched off, reports that it was just let go.
void rearm(const game_control* c, uint8_t& armed) {
  // The release report matters when a control was let go and pressed again between two looks: it
  // is down both times, and only the flag shows that it was up. This function never disarms;
  // whoever starts the move has to do that.
  const bool released = c != nullptr && (c->flags & control_disabled_bits) == 0 &&
                        (c->flags & game_control::flag_released) != 0;
  if (released || !is_down(c)) armed = 1;
}

// Reads the magnitude by its byte offset inside the axis control; memcpy keeps that read clear of
// alignment and aliasing trouble. Without an axis control the stick counts as centred, so no
// unforced evade can start.
float stick_deflection(const quellan_dvx_player_interface& q) {
  if (q.axis_controls[0] == nullptr) return 0.0f;
  float m = 0.0f;
  std::memcpy(&m, reinterpret_cast<const uint8_t*>(q.axis_controls[0]) + player_axis_magnitude_offset, sizeof m);
  return m;
}

// The common body of both evade gates. They differ only in the control they read and share one
// evade_armed, so each call may arm the flag the other gate reads. A forced evade answers before
// rearm runs and therefore leaves the flag untouched.
bool evade_gate(quellan_dvx_player_interface& q, int32_t command) {
  if (q.forced_evade.active != 0) return true;
  const game_control* c = q.get_logical_control(command);
  rearm(c, q.evade_armed);
  if (q.evade_armed == 0 || q.is_evade_locked() || q.get_player_kind() != hero_player_kind) return false;
  if (!is_down(c)) return false;
  // The comparison is strict: a deflection of exactly 0.3 is not pushed, while 0.31 is.
  return stick_deflection(q) > hero_defence_stick_push;
}

// The class check comes before the static_cast, so a module of another class in that slot gives
// null instead of a wrongly typed pointer. Callers must expect null.
als_inode* hero_als(entity_base* owner) {
  ai_core* core = owner != nullptr ? ai_core_of(owner) : nullptr;
  info_node* module = core != nullptr ? core->get_inode(10) : nullptr;
  return module != nullptr && module->is_a(als_inode::mash_class_hash) ? static_cast<als_inode*>(module) : nullptr;
}

}  // namespace

// Nothing in the game keeps what these answer: their defaults are its answer.
const service_default_declared hero_defence_weapon_identifier_declared{
    hero_world, "weapon_identifier", "blocked moves carry no weapon record"};
const service_default_declared hero_defence_weapon_variance_sample_declared{
    hero_world, "weapon_variance_sample", "blocked moves carry no weapon record"};

// The move records, the crawl layer and the crawl line check are the hero's
// and the AI's own.
const service_default_declared defence_damage_from_param_declared{hero_world, "move_damage_from_param",
                                                                  "the combo move record's own flag"};
const service_default_declared defence_move_damage_declared{hero_world, "move_damage",
                                                            "the combo move record's own damage value"};
const service_default_declared defence_crawl_layer_declared{hero_world, "tell_crawl_layer",
                                                            "the hero's own crawl layer module"};
const service_default_declared defence_probe_ground_declared{hero_world, "probe_ground",
                                                             "the hero's own crawl line check"};

bool quellan_dvx_player_interface::wants_ground_evade() { return evade_gate(*this, player_command_evade); }

bool quellan_dvx_player_interface::wants_evade() { return evade_gate(*this, player_command_air_evade); }

// Arming comes first, before any reason to refuse, so a control let go while the hero carries
// something still arms the gate for the next press. The float argument is not used.
bool quellan_dvx_player_interface::wants_block(float) {
  const game_control* c = get_logical_control(player_command_block);
  rearm(c, block_armed);
  if (block_armed == 0 || get_player_kind() != hero_player_kind) return false;
  if (!is_down(c) || player_interface_is_carrying(*this)) return false;
  // An unpushed stick always blocks; a pushed one would rather evade, so
  // it blocks only while no evade can start.
  if (!(stick_deflection(*this) > hero_defence_stick_push)) return true;
  return !is_evade_locked();
}

// Records one attack on the hero and returns whether it was blocked. A move decides the damage if
// there is one, and only without a move is the source classified. While he is not blocking, the
// call just ends the running chain and leaves the other fields as they were, so the last record
// can still be read afterwards.
bool quellan_dvx_player_interface::register_blocked_attack(entity_base* attacker, uint32_t,
                                                           const param_block_creatable_class* move,
                                                           const weapon_record* weapon, entity_base* source,
                                                           entity_base* source_owner, uint32_t) {
  uint8_t& blocking = block_flags[0];
  uint8_t& blocking_continues = block_flags[2];
  if (blocking == 0) {
    blocking_continues = 0;
    return false;
  }
  const hero_world_services& s = hero_world();
  // These defaults stand for an attack without a weapon: identifier 0 and variance 1. They are
  // reset for each blocked attack, unlike the summed damage in block_values[1].
  block_word = 0;
  block_values[0] = 1.0f;
  counterable = 0;
  float value = 0.0f;
  if (move != nullptr) {
    if (s.move_damage_from_param(move)) {
      value = static_cast<float>(s.move_damage(move));
      if (weapon != nullptr) {
        block_word = s.weapon_identifier(weapon);
        block_values[0] = s.weapon_variance_sample(weapon);
      }
    } else {
      value = hero_unnamed_move_damage;
    }
    // A not-a-number damage is "not 0" as well.
    const bool named_weapon = weapon != nullptr && s.weapon_identifier(weapon) != hero_no_weapon_id;
    // A named damage of 0 can still be countered if the weapon has an identifier of its own. A
    // move that names no damage counts 10001 and so passes without a weapon.
    counterable = named_weapon || value != 0.0f ? 1 : 0;
  } else if (source != nullptr) {
    int32_t damage = 0;
    switch (s.classify_source(source, &damage)) {
      case hero_blocked_source_kind::gun:
        // A shot is blocked but never countered.
        value = static_cast<float>(damage);
        break;
      case hero_blocked_source_kind::thrown:
        value = static_cast<float>(damage);
        counterable = 1;
        break;
      case hero_blocked_source_kind::melee:
        // The damage from the source is dropped here, so a melee source adds 0 to the chain and is
        // known by its identifier alone.
        block_word = hero_melee_weapon_id;
        counterable = 1;
        break;
      case hero_blocked_source_kind::none:
        break;
    }
  }
  // The owner counts only together with a source. Unlike the attacker's handle below, this one is
  // cleared to 0 when either is missing.
  block_handles[1] = source != nullptr && source_owner != nullptr ? source_owner->handle : 0;
  if (attacker != nullptr) {
    block_handles[0] = attacker->handle;
    // An attack that can't be countered leaves the earlier counter target in place; only the
    // attacker's handle above follows each blocked attack that has one.
    if (counterable != 0) block_entity = attacker->handle;
  }
  // The old sum is added only while the chain runs, and must be read before the next line
  // overwrites it. Blocks of 20 and then 15 leave 35.
  if (blocking_continues != 0) value += block_values[1];
  block_values[1] = value;
  blocking_continues = 1;
  return true;
}

void quellan_dvx_player_interface::keep_block_timers() {
  // In every other state the timers are put back on each call, so they can hold a running value
  // only while the hero blocks.
  if (state_id != hero_state_blocking) reset_block_limits();
}

// Passes one attach line to three places: the animation parameters, the hero's own line record and
// the crawl layer. The last two are written even when no animation module is found.
void quellan_dvx_player_interface::begin_surface_attach(const line_info& line, bool from_transition) {
  if (als_inode* als = hero_als(owner)) {
    const vector3d scale = render_scale_of(owner);
    als->set_float_param(als_param_id::CRAWL_TYPE, 0.0f, 0);
    als->set_float_param(als_param_id::CRAWL_TRANSITION_TYPE, from_transition ? 1.0f : 0.0f, 0);
    als->set_vector_param(als_param_id::ATTACH_NORMAL, line.hit_normal, 0);
    als->set_vector_param(als_param_id::ATTACH_POINT, line.hit_position, 0);
    // Half the render scale along z: a scale of 1.6 asks for a distance of 0.8.
    als->set_float_param(als_param_id::DESIRED_DISTANCE, 0.5f * scale.z, 0);
  }
  line_info* surface = get_line_record();
  // Only the two ends, the hit position and the hit normal are copied. Other results in the line,
  // such as its hit entity, do not reach the record.
  surface->start = line.start;
  surface->end = line.end;
  surface->hit_position = line.hit_position;
  surface->hit_normal = line.hit_normal;
  set_crawl_transition_outer_edge(from_transition);
  set_crawl_transition_second_surface(false);
  set_crawl_transition_started(false);
  entity_base* e = owner;
  // The cast needs the is_actor check; an owner that is no actor is passed as null, which the
  // hero's own answer takes as nothing to tell.
  hero_world().tell_crawl_layer(e != nullptr && e->is_actor() ? static_cast<actor*>(e) : nullptr, line,
                                  from_transition);
}

// Looks for ground under a swinging hero, then either asks for a landing or turns the swing into a
// slide along the ground. Until the landing test is passed only the exit code is written, so each
// earlier return leaves body and webs alone.
void quellan_dvx_player_interface::avoid_ground_while_swinging(float boost) {
  pending_exit_code = no_exit;
  // A hero loaded without his swing block has no avoidance to ask for.
  if (swing_params == nullptr || swing_params->avoid_ground == 0) return;
  entity_base* e = owner;
  if (e == nullptr || e->world_po == nullptr) return;
  standing_interface* standing = find_standing_interface(e);
  if (standing == nullptr) return;

  const matrix4x4& po = *e->world_po;
  const vector3d at = po_axis(po, 3);
  // The probe runs straight down in world space from the hero's position by his floor offset: from
  // y 1 with an offset of 1.2 it ends at -0.2.
  line_info probe(at, vector3d_sub(at, vector3d{0.0f, standing->get_floor_offset(), 0.0f}));
  if (!hero_world().probe_ground(probe)) return;
  const vector3d n = probe.hit_normal;
  // A normal whose y is exactly 0.7 is too steep to count as ground. Written as a negated
  // comparison, the test turns away a not-a-number as well.
  if (!(n.y > hero_avoid_ground_normal_y)) return;
  // Goes by the y of the hero's up axis: at 0.5 or below he lands, above it he skims.
  if (!(po_axis(po, 1).y > hero_avoid_ground_land_up_y)) {
    pending_exit_code = EXIT_WITH_LAND;
    return;
  }

  const vector3d contact = probe.hit_position;
  for (web_line* w : webs) {
    if (w == nullptr || !w->swing_active()) continue;
    const float d = vector3d_distance(w->anchor.get_anchor_position(), contact);
    // Ropes are only ever shortened here. The hero is about to be moved to the contact, and a rope
    // longer than its distance from there would hang slack; length and limit are set together so
    // that they agree.
    if (d < w->anchor.length) {
      w->anchor.length = d;
      w->length_limit = d;
    }
  }
  e->set_abs_position(contact);
  standing->clear_standing();
  physical_interface* physical = find_physical_interface(e);
  if (physical == nullptr) return;
  physical->set_attached_flag(true);
  physical->set_held_contact_point(contact);
  physical->set_held_contact_normal(n);

  const vector3d forward = po_axis(po, 2);
  vector3d v;
  physical->get_velocity(v);
  const float speed = v.length();
  // The speed test also guards the division: a hero at rest takes his facing instead of dividing
  // by 0.
  vector3d direction = speed < still_speed ? forward : vector3d_scale(v, 1.0f / speed);
  const float along = vector3d_dot(direction, n);
  if (along > along_normal)
    direction = vector3d_scale(forward, -1.0f);
  else if (along < -along_normal)
    direction = forward;
  // Forward along the ground: the direction with its part along the normal
  // taken out.
  vector3d skim = vector3d_sub(direction, vector3d_scale(n, vector3d_dot(direction, n)));
  // Making the vector a unit again gives back the full speed instead of losing the part that
  // pointed into the ground. A velocity of (0, -3, 12) on level ground becomes about 12.37 along
  // z.
  skim = vector3d_unit_or_self(skim);
  // The boost comes on top of the minimum: a speed of 3 with a boost of 0.5 gives 8 + 5 = 13.
  const float skim_speed = std::max(speed, hero_avoid_ground_min_speed) + hero_avoid_ground_boost_gain * boost;
  physical->set_velocity(vector3d_scale(skim, skim_speed));
  // Gravity is turned along the skim as well, so that it no longer points down into the ground the
  // hero is held to.
  physical->set_gravity_vector(skim);
}
