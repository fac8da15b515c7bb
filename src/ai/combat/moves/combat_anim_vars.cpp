/*
 * Computes the numbers, vectors and hashes a fighter's animation state machine reads in combat:
 * who the targets are, how they stand, and where the fighter should face, tilt and move.
 * update_als_target_params clears the angles and deltas, hands the first target that resolves to
 * update_als_primary_target_params, then adds attack outcomes and defence types. The three
 * movement updates are gated by flags of the move. Given a move, each picks a value from targets,
 * input or stored state, lets the move's script callback replace it, and writes it to layer 0.
 * Angles go out in degrees.
 */
#include "ai/combat/moves/combat_anim_vars.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "ai/combat/targets/combat_own_targets.h"
#include "ai/combat/moves/move_script.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_flag_set.h"
#include "ai/framework/combat/combat_state.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/locomotion/als_inode.h"
#include "ai/pathfinding/target_point.h"
#include "ai/slim/ai_flag_dictionary.h"
#include "ai/teams/ai_team_relations.h"
#include "anim/als/rules/als_rule_sources.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/als_variable_names.h"
#include "core/math/scalar/angles.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"
#include "entity/model/entity_base.h"
#include "interfaces/base/team_numbers.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision_geometry.h"

using namespace combat_detail;

namespace {

const vector3d world_up(0.0f, 1.0f, 0.0f);
const vector3d zero(0.0f, 0.0f, 0.0f);

// A row of the entity's world transform as stored (x 0, up 1, forward 2).
vector3d row(const entity_base* e, int r, const vector3d& fallback) {
  // The fallback covers both a missing entity and one without a world transform, so callers may
  // pass a null fighter. The row keeps whatever scale the matrix has; unit_row is the normalised
  // form.
  if (e == nullptr || e->world_po == nullptr) return fallback;
  const auto& m = e->world_po->m;
  return vector3d(m[r][0], m[r][1], m[r][2]);
}
vector3d unit_row(const entity_base* e, int r, const vector3d& fallback) {
  return vector3d_unit(row(e, r, fallback));
}
vector3d x_axis(const entity_base* e) { return row(e, 0, vector3d(1.0f, 0.0f, 0.0f)); }
vector3d up_axis(const entity_base* e) { return row(e, 1, world_up); }
vector3d forward_axis(const entity_base* e) { return row(e, 2, vector3d(0.0f, 0.0f, 1.0f)); }

// d normalised when it is long enough to have a direction, else fallback.
vector3d direction_or(const vector3d& d, const vector3d& fallback) {
  // The threshold is on the squared length, so anything up to 0.01 units long takes the fallback.
  return vector3d_length_squared(d) > 0.0001f ? vector3d_unit(d) : fallback;
}

als_inode* als_of_entity(entity_base* e) {
  if (e == nullptr || !e->is_actor()) return nullptr;
  return als_of_core(ai_core_of(e));
}

// The flag of the AI flag set of the entity's slim-actor behaviour module.
bool slim_flag(entity_base* entity, const char* flag_name) {
  // The named flag counts only together with is_slim_actor: an entity that has the flag but is not
  // marked slim answers false. The hash of the slim name is kept in a static, while that of
  // flag_name is worked out on each call because it varies.
  if (entity == nullptr || !entity->is_actor()) return false;
  ai_flag_set* flags = ai_core_basic_flags(ai_core_of(entity));
  if (flags == nullptr) return false;
  static const uint32_t slim_name = string_hash("is_slim_actor").value;
  const int32_t slim = ai_flag_dictionary::instance()->find(slim_name);
  const int32_t flag = ai_flag_dictionary::instance()->find(string_hash(flag_name).value);
  return flags->get(slim) && flags->get(flag);
}

// The four-quadrant arctangent, 0 for a zero vector whatever the signs of
// its zeros (the library answers pi for (-0, -0), which would read as
// "behind" for a target straight above).
float bearing(float y, float x) { return y == 0.0f && x == 0.0f ? 0.0f : std::atan2(y, x); }

float as_float(bool on) { return on ? 1.0f : 0.0f; }

// The string parameter of the entity's script data, hashed (0 without one).
string_hash script_data_hash(entity_base* e, const char* name) {
  generic_interface* data = entity_get_interface(e, interface_type_script_data);
  const char* text = nullptr;
  if (data == nullptr || !data->get_string(string_hash(name), text, 0) || text == nullptr) return string_hash();
  return string_hash(text);
}

// The floor probe decides whenever there is a physical interface, and a reading of 2 or more
// counts as airborne. The standing flag is consulted only without one, and an entity with neither
// interface counts as grounded.
bool airborne(entity_base* t) {
  if (physical_interface* ph = find_physical_interface(t)) return ph->probe_floor(true, false) >= 2.0f;
  if (standing_interface* si = find_standing_interface(t)) return (si->flags & standing_interface::flag_standing) == 0;
  return false;
}

// Standing management on while the fighter is off the floor.
bool managed_off_floor(const entity_base* e) {
  const standing_interface* si = find_standing_interface(e);
  return si != nullptr && (si->flags & standing_interface::flag_allow_manage) != 0 &&
         (si->flags & standing_interface::flag_standing) == 0;
}

// Not the opposite of managed_off_floor: both answer false for an entity with no standing
// interface, or for one that is off the floor with management switched off.
bool on_floor(const entity_base* e) {
  const standing_interface* si = find_standing_interface(e);
  return si != nullptr && (si->flags & standing_interface::flag_standing) != 0;
}

// Runs the move's vector callback on value when one is bound.
void run_vector_callback(combat_state* state, const combo_move_data* move, combat_callback::index callback,
                         vector3d* value) {
  // value is both argument and result: the script is given the vector chosen so far and may
  // replace it. Without a move there is no callback to look up and the vector stays as it is.
  if (move == nullptr) return;
  move_script_call(state, callback)
      .vector(*value)
      .number(move->get_script_move_id())
      .targets()
      .values()
      .run_for_vector(value);
}

// The point the fighter faces or tilts towards (false: none): the average
// of the targets that are not evading it, or the target nearest to that
// average.
bool target_point(combat_state& s, const combo_move_data* move, entity_base* self, vector3d* out) {
  // With this flag only the first target that resolves is considered. If that one is evading,
  // count stays 0 and the answer is false, even when later targets could have been used.
  const bool first_only = move_flag(move, 2, 2);
  vector3d sum(0.0f, 0.0f, 0.0f);
  float count = 0.0f;
  std::vector<entity_base*> resolved;
  const std::vector<entity_handle> targets = own_targets(s);
  for (entity_handle h : targets) {
    entity_base* t = resolve(h);
    if (t == nullptr) continue;
    // Evading targets are kept here although they add nothing to the average, so the
    // nearest-target search below can still pick one of them.
    resolved.push_back(t);
    if (!is_evading_attacker(t, self, nullptr, nullptr)) {
      sum = vector3d_add(sum, position_of(t));
      count += 1.0f;
    }
    if (first_only) break;
  }
  // Every resolved target is evading, or none resolved. out has not been touched, so the caller
  // has to supply its own value.
  if (count == 0.0f) return false;
  if (count > 1.01f) sum = vector3d_scale(sum, 1.0f / count);
  if (first_only) {
    *out = sum;
    return true;
  }
  // Picks a real target rather than the empty middle of a group. With three targets at x = 0, 4
  // and 5 the average is 3, and the one at 4 is returned. On a tie the earlier target wins.
  float best = 0.0f;
  bool found = false;
  for (entity_base* t : resolved) {
    const float d = vector3d_length_squared(vector3d_sub(position_of(t), sum));
    if (!found || d < best) {
      best = d;
      *out = position_of(t);
      found = true;
    }
  }
  return found;
}

// unit(v) when v has a direction that does not lie along the up axis.
bool usable_direction(const vector3d& v, const vector3d& up, vector3d* out) {
  // On failure out keeps its old value, which callers use as their default. The negated comparison
  // also turns away a NaN length.
  if (!(vector3d_length_squared(v) > 0.0001f)) return false;
  const vector3d u = vector3d_unit(v);
  // A cosine of 0.99 is about 8 degrees, so directions that close to the up axis, or to its
  // opposite, are refused: they say almost nothing about which way to turn.
  if (!(std::fabs(vector3d_dot(u, vector3d_unit(up))) < 0.99f)) return false;
  *out = u;
  return true;
}

}  // namespace

// Expects an angle no lower than minus one turn, such as the result of bearing, because a single
// turn is added. For example -pi/2 becomes 3pi/2 and comes out as 270.
float combat_wrapped_degrees(float radians) {
  if (radians < 0.0f) radians += two_pi;
  float d = radians * degrees_per_float_pi_radian;
  // A tiny negative angle may round up to a whole turn.
  if (d >= 360.0f) d -= 360.0f;
  return d;
}

// Angle of the unit vector d in a full circle seen from the side, where y is up and z is forward:
// 0 ahead, 90 overhead, 180 behind, 270 below.
float combat_up_angle(const vector3d& d, const vector3d& y, const vector3d& z) {
  float sine = vector3d_dot(d, y);
  // Rounding can push the dot product of two unit vectors slightly past 1, where asin returns NaN.
  if (sine > 1.0f) sine = 1.0f;
  if (sine < -1.0f) sine = -1.0f;
  // u is the angle down from the up axis. For a target 30 degrees above the horizon u is 60,
  // giving 30 in front and 150 behind. For one 30 degrees below, u is 120, giving 330 in front and
  // 210 behind.
  const float u = 90.0f - std::asin(sine) * degrees_per_float_pi_radian;
  if (vector3d_dot(d, z) > 0.0f) return u <= 90.0f ? 90.0f - u : 450.0f - u;
  return u + 90.0f;
}

// True when e is dodging or blocking this attacker. An entity never evades itself, and both
// entities must be present.
bool is_evading_attacker(entity_base* e, entity_base* attacker, bool* dodging, bool* blocking) {
  if (e == nullptr || attacker == nullptr || e == attacker || !e->is_actor() || ai_core_of(e) == nullptr)
    return false;
  bool dodge = false;
  bool block = false;
  entity_handle evaded = 0;
  // A player interface takes precedence; the CPU combat node is looked at only when there is none.
  if (player_interface* pi = player_interface_of(e)) {
    dodge = pi->is_dodging_attack();
    block = pi->is_blocking_attack();
    evaded = pi->get_evaded_attacker();
  } else if (cpu_combat_inode* cpu = cpu_combat_inode_of(e)) {
    dodge = (cpu->defence_flags & cpu_combat_inode::defence_dodging) != 0;
    block = (cpu->defence_flags & cpu_combat_inode::defence_blocking) != 0;
    evaded = cpu->evaded_attacker;
  } else {
    return false;
  }
  // The two outputs are written only past this point, so a caller that reads them has to
  // initialise them. They are also filled in when the evasion turns out to be aimed at somebody
  // else and the result is false.
  if (!dodge && !block) return false;
  if (dodging != nullptr) *dodging = dodge;
  if (blocking != nullptr) *blocking = block;
  // A zero handle means the evasion is not tied to one attacker and holds against all of them.
  return evaded == 0 || resolve(evaded) == attacker;
}

// ---- the target variables ------------------------------------------------------------------------

namespace {

// An empty name written to a layer's hash variable (as als_inode::set_hash_param).
void set_hash_on(als::state_machine* m, uint32_t index) {
  if (m != nullptr) m->set_hash_variable(index, string_hash().value);
}

}  // namespace

void combat_state::update_als_target_params(als_inode* als, const combo_move_data*) {
  if (als == nullptr) return;
  actor* self = get_actor();
  const int32_t layer = get_combat_layer();
  // The layer's machine, looked up once for the thirty-odd writes.
  als::state_machine* lm = als->get_layer_machine(layer);

  string_hash category;
  get_combat_als_category(&category);
  string_hash current;
  if (lm != nullptr)
    lm->get_state_name(&current);
  else
    current = string_hash();
  using write = als_inode::float_write;
  // Cleared before the targets are looked at, so the angles on this layer do not survive from an
  // earlier update when no target can be resolved. The deltas below are cleared for the same
  // reason.
  const write opening[] = {{als_var::COMBAT_ACTIVE, as_float(current == category)},
                           {als_var::COMBAT_TARGET_ANGLE, 0.0f},
                           {als_var::COMBAT_TARGET_FACING_ANGLE, 0.0f},
                           {als_var::COMBAT_TARGET_UP_ANGLE, 0.0f},
                           {als_var::COMBAT_TARGET_TILT_ANGLE, 0.0f},
                           {als_var::COMBAT_SECONDARY_TARGET_ANGLE, 0.0f},
                           {als_var::COMBAT_NEXT_TARGET_ANGLE, 0.0f},
                           {als_var::COMBAT_NEXT_SECONDARY_TARGET_ANGLE, 0.0f}};
  als->set_float_params_on(lm, opening, std::size(opening), layer);
  for (uint32_t v : {als_var::COMBAT_PRIMARY_TARGET_DELTA, als_var::COMBAT_PRIMARY_TARGET_DELTA_NORM,
                     als_var::COMBAT_NEXT_PRIMARY_TARGET_DELTA, als_var::COMBAT_NEXT_PRIMARY_TARGET_DELTA_NORM})
    als->set_vector_param_on(lm, v, zero, layer);

  // Only the owner's job changes its lists: one copy serves the whole
  // update.
  const std::vector<entity_handle> targets = own_targets(*this);
  if (targets.empty()) {
    // The two hash writes go to the machine alone (no watcher sees them),
    // so the four numbers go as one run.
    set_hash_on(lm, als_var::COMBAT_PRIMARY_TARGET_ID);
    set_hash_on(lm, als_var::COMBAT_PRIMARY_TARGET_VAR_ID);
    const write none[] = {{als_var::COMBAT_RECOVERY_TIME, recovery_time},
                          {als_var::COMBAT_NUM_TARGETS, 0.0f},
                          {als_var::COMBAT_PRIMARY_TARGET_STUNNED, 0.0f},
                          {als_var::COMBAT_PRIMARY_TARGET_TYPE, -2.0f}};
    als->set_float_params_on(lm, none, std::size(none), layer);
  } else {
    als->set_float_param_on(lm, als_var::COMBAT_RECOVERY_TIME, recovery_time, layer);
    const vector3d up = unit_row(self, 1, world_up);
    const vector3d forward = unit_row(self, 2, vector3d(0.0f, 0.0f, 1.0f));
    // Counts the handles in the list, including those that no longer resolve to an entity.
    als->set_float_param_on(lm, als_var::COMBAT_NUM_TARGETS, static_cast<float>(targets.size()), layer);
    size_t primary_index = targets.size();
    entity_base* primary = nullptr;
    // The primary is the first handle that still resolves, not necessarily the first in the list.
    // Its index is kept so that the target after it can be found.
    for (size_t i = 0; i < targets.size() && primary == nullptr; ++i)
      if ((primary = resolve(targets[i])) != nullptr) primary_index = i;
    if (primary != nullptr) {
      // Has to come after the clearing above, because it fills in several of the same variables.
      update_als_primary_target_params(als, primary);
      const vector3d me = position_of(self);
      const vector3d d = direction_or(vector3d_sub(position_of(primary), me), forward);
      // Only the handle directly after the primary is tried as the second target. If there is
      // none, or it does not resolve, both directions stay equal.
      vector3d d2 = d;
      if (primary_index + 1 < targets.size())
        if (entity_base* next = resolve(targets[primary_index + 1]))
          d2 = direction_or(vector3d_sub(position_of(next), me), d);
      // The bearing of the second target about the up axis, measured from
      // the primary (from the fighter's forward axis when the primary is
      // almost straight above or below).
      const vector3d facing = vector3d_length_squared(vector3d_cross(up, d)) < 0.01f ? forward : d;
      // A facing parallel to up would leave the side axis undefined. The squared cross product
      // limit of 0.01 is a sine of 0.1, so the forward axis takes over once the primary is within
      // about 6 degrees of the up axis.
      matrix4x4 m;
      m.set_from_facing_up(facing, up, me);
      const vector3d mx(m.m[0][0], m.m[0][1], m.m[0][2]);
      const vector3d mz(m.m[2][0], m.m[2][1], m.m[2][2]);
      // A second target along the frame's side axis reads 90, one on the opposite side 270.
      als->set_float_param_on(lm, als_var::COMBAT_SECONDARY_TARGET_ANGLE,
                           combat_wrapped_degrees(bearing(vector3d_dot(d2, mx), vector3d_dot(d2, mz))), layer);
    }
  }

  // The hash write between them goes to the machine alone: no watcher sees
  // it, so the numbers around it go as one run.
  set_hash_on(lm, als_var::COMBAT_NEXT_PRIMARY_TARGET_ID);
  // The COMBAT_NEXT entries, COMBAT_HIT_TARGET, COMBAT_SECONDARY_CHAIN_SIZE and
  // COMBAT_SAME_PRIMARY_TARGET are fixed values here. The others copy the fighter's own fields,
  // with any non-zero attack flag written as exactly 1.
  const write outcome[] = {
      {als_var::COMBAT_NEXT_NUM_TARGETS, 0.0f},
      {als_var::COMBAT_NEXT_PRIMARY_TARGET_STUNNED, 0.0f},
      {als_var::COMBAT_NEXT_PRIMARY_TARGET_TYPE, -2.0f},
      {als_var::COMBAT_NEXT_PRIMARY_TARGET_SEAT, -1.0f},
      {als_var::COMBAT_HIT_TARGET, 0.0f},
      {als_var::COMBAT_ATTACK_APPLIED, as_float(attack_applied != 0)},
      {als_var::COMBAT_ATTACK_CONNECTED, as_float(attack_connected != 0)},
      {als_var::COMBAT_PREV_ATTACK_CONNECTED, as_float(prev_attack_connected != 0)},
      {als_var::COMBAT_ATTACK_MISSED, as_float(attack_missed != 0)},
      {als_var::COMBAT_PREV_ATTACK_MISSED, as_float(prev_attack_missed != 0)},
      {als_var::COMBAT_ATTACK_DODGED, as_float(attack_dodged != 0)},
      {als_var::COMBAT_PREV_ATTACK_DODGED, as_float(prev_attack_dodged != 0)},
      {als_var::COMBAT_ATTACK_BLOCKED, as_float(attack_blocked != 0)},
      {als_var::COMBAT_PREV_ATTACK_BLOCKED, as_float(prev_attack_blocked != 0)},
      {als_var::COMBAT_CHAIN_SIZE, static_cast<float>(chain_size)},
      {als_var::COMBAT_SECONDARY_CHAIN_SIZE, 0.0f},
      {als_var::COMBAT_SAME_PRIMARY_TARGET, 1.0f},
      {als_var::COMBAT_MOVES_WITH_SAME_PRIMARY_TARGET, static_cast<float>(moves_with_same_primary_target)}};
  als->set_float_params_on(lm, outcome, std::size(outcome), layer);

  // Both stay at -1 for a fighter that has neither a player interface nor a CPU combat node.
  float dodge_type = -1.0f;
  float block_type = -1.0f;
  if (player_interface* pi = combat_frame_player(self)) {
    dodge_type = static_cast<float>(pi->get_dodge_type());
    block_type = static_cast<float>(pi->get_block_type());
  } else if (cpu_combat_inode* cpu = self != nullptr ? cpu_combat_inode_of(self) : nullptr) {
    dodge_type = static_cast<float>(cpu->get_dodge_type());
    block_type = static_cast<float>(cpu->get_block_type());
  }
  const write defence[] = {{als_var::COMBAT_DODGE_TYPE, dodge_type}, {als_var::COMBAT_BLOCK_TYPE, block_type}};
  als->set_float_params_on(lm, defence, std::size(defence), layer);
}

void combat_state::update_als_primary_target_params(als_inode* als, entity_base* t) {
  if (als == nullptr || t == nullptr) return;
  actor* self = get_actor();
  // The writes of this method go to layer 0, whichever combat layer the caller works on.
  constexpr int32_t layer = 0;

  const damage_interface* damage = damage_interface_of(t);
  als->set_float_param(als_var::COMBAT_PRIMARY_TARGET_STUNNED, as_float(damage != nullptr && damage->is_stunned()),
                       layer);

  ai_core* my_core = self != nullptr ? ai_core_of(self) : nullptr;
  const uint32_t my_team = my_core != nullptr ? ai_core_get_team(my_core) : no_team;
  ai_core* their_core = t->is_actor() ? ai_core_of(t) : nullptr;
  // Stays -2 for a target that has neither an AI core nor a manipulable-object interface. An actor
  // supplies its own number, 0 by default, while manipulable objects give -1, or -3 for a vehicle.
  float type = -2.0f;
  float enemy = 0.0f;
  if (their_core != nullptr) {
    static const uint32_t target_type = string_hash("combat_target_type").value;
    type = static_cast<float>(their_core->params.get_int(target_type, 0, nullptr));
    const uint32_t their_team = ai_core_get_team(their_core);
    // The relation is 1 for a hated team and -1 for a liked one. It stays 0 when the teams are
    // neutral or when either side has no team. Hate is tested first, so it wins if both hold.
    if (my_team != no_team && their_team != no_team) {
      if (ai_team_hates(my_team, their_team))
        enemy = 1.0f;
      else if (ai_team_likes(my_team, their_team))
        enemy = -1.0f;
    }
  } else if (entity_get_interface(t, interface_type_manip_obj) != nullptr) {
    // TODO(interfaces): the interface's class number from the entity's
    // data; where the data holds it is not known, so every manipulable
    // object counts as class 0.
    const int32_t class_number = 0;
    type = !t->is_vehicle() && class_number < 3 ? -1.0f : -3.0f;
  }
  als->set_float_param(als_var::COMBAT_PRIMARY_TARGET_TYPE, type, layer);
  als->set_float_param(als_var::COMBAT_PRIMARY_IS_ENEMY, enemy, layer);

  // These three are written only for a hero with a player interface; for other targets this method
  // leaves them alone.
  if (t->is_hero())
    if (player_interface* pi = player_interface_of(t)) {
      als->set_float_param(als_var::COMBAT_TARGET_IN_RARURORED_MODE, as_float(pi->is_in_rarurored_mode()), layer);
      als->set_float_param(als_var::COMBAT_TARGET_SWINGING, as_float(pi->is_swinging()), layer);
      als->set_float_param(als_var::COMBAT_TARGET_SWING_ATTACK, as_float(pi->get_swing_attack() != 0), layer);
    }

  als->set_float_param(als_var::COMBAT_PRIMARY_TARGET_ALLOW_GRAPPLE, as_float(combat_target_in_grapple_grab(t)), layer);
  als->set_float_param(als_var::COMBAT_PRIMARY_TARGET_ALLOW_BEATDOWN, as_float(combat_target_in_tackle_grab(t)), layer);
  als->set_float_param(als_var::COMBAT_PRIMARY_TARGET_ALLOW_MOMENTUM,
                       as_float(combat_target_allows_momentum(t, self)), layer);
  als->set_float_param(als_var::COMBAT_PRIMARY_TARGET_ALLOW_OLD_WEB_FIRE,
                       as_float(combat_target_allows_old_web_fire(t)), layer);
  als->set_float_param(als_var::COMBAT_PRIMARY_TARGET_ALLOW_FRIENDLY_WEBCAST,
                       as_float(slim_flag(t, "allow_friendly_webcast")), layer);

  if (t->is_actor()) {
    const bool in_air = airborne(t);
    als->set_float_param(als_var::COMBAT_TARGET_AIRBORNE, as_float(in_air), layer);
    const vector3d their_up = up_axis(t);
    // The up axis is within about 45 degrees of vertical, either upright or upside down, so the
    // state depends only on being in the air (1) or not (0).
    if (their_up.y > 0.7f || their_up.y < -0.7f) {
      als->set_float_param(als_var::COMBAT_TARGET_STATE, in_air ? 1.0f : 0.0f, layer);
    } else if (als_inode* theirs = als_of_core(their_core)) {
      // Lying tilted: on a wall when close to it and well above the ground.
      als::state_machine* machine = theirs->get_layer_machine(0);
      if (machine != nullptr) {
        // Both heights are read from the target's own layer 0 machine, not from the fighter's.
        // State 2 is written only when the wall is nearer than 2 and the ground is further than 2;
        // otherwise nothing is written to COMBAT_TARGET_STATE on this path.
        const float wall = als_rule_variable_value(machine, theirs->get_system(), als_var::HEIGHT_ABOVE_WALL);
        const float ground = als_rule_variable_value(machine, theirs->get_system(), als_var::HEIGHT_ABOVE_GROUND);
        if (wall < 2.0f && ground > 2.0f) als->set_float_param(als_var::COMBAT_TARGET_STATE, 2.0f, layer);
      }
    }
    als->set_hash_param(als_var::COMBAT_PRIMARY_TARGET_SKELETON,
                        string_hash(record_name_hash(static_cast<const actor*>(t))), layer);
  } else {
    als->set_float_param(als_var::COMBAT_TARGET_AIRBORNE, 0.0f, layer);
    als->set_float_param(als_var::COMBAT_TARGET_STATE, 0.0f, layer);
  }

  als->set_hash_param(als_var::COMBAT_PRIMARY_TARGET_ID, script_data_hash(t, "Combat_ID"), layer);
  als->set_hash_param(als_var::COMBAT_PRIMARY_TARGET_VAR_ID, script_data_hash(t, "Variant_ID"), layer);

  // Points from the fighter to the target, in world space and at full length.
  const vector3d d = vector3d_sub(position_of(t), position_of(self));
  als->set_vector_param(als_var::COMBAT_PRIMARY_TARGET_DELTA, d, layer);
  als->set_vector_param(als_var::COMBAT_PRIMARY_TARGET_DELTA_NORM, vector3d_unit(d), layer);
  const vector3d x = unit_row(self, 0, vector3d(1.0f, 0.0f, 0.0f));
  const vector3d y = unit_row(self, 1, world_up);
  const vector3d z = unit_row(self, 2, vector3d(0.0f, 0.0f, 1.0f));
  // If the two positions coincide, the fighter's forward axis stands in, and the target angle
  // comes out as 0, straight ahead.
  const vector3d dir = direction_or(d, z);
  // Measured about the fighter's up axis: 0 ahead, 90 along its x axis. A target on the opposite
  // side gives atan2(-1, 0), or -90, which is wrapped to 270.
  als->set_float_param(als_var::COMBAT_TARGET_ANGLE,
                       combat_wrapped_degrees(bearing(vector3d_dot(dir, x), vector3d_dot(dir, z))), layer);
  als->set_float_param(als_var::COMBAT_TARGET_UP_ANGLE, combat_up_angle(dir, y, z), layer);
  // r is level and at right angles to the line of sight. A target whose up axis leans away from
  // the fighter gives a tilt of 0, towards it 180, along r 90. An upright target at the same
  // height has no component on either axis and relies on bearing answering 0.
  const vector3d r = vector3d_unit(vector3d_cross(world_up, dir));
  const vector3d their_up = up_axis(t);
  als->set_float_param(als_var::COMBAT_TARGET_TILT_ANGLE,
                       combat_wrapped_degrees(bearing(vector3d_dot(their_up, r), vector3d_dot(their_up, dir))),
                       layer);
  // Looks from the target back to the fighter, in the target's own axes: 0 means it faces the
  // fighter, 180 that its back is turned.
  const vector3d back = vector3d_scale(dir, -1.0f);
  als->set_float_param(
      als_var::COMBAT_TARGET_FACING_ANGLE,
      combat_wrapped_degrees(bearing(vector3d_dot(back, x_axis(t)), vector3d_dot(back, forward_axis(t)))), layer);
}

// ---- the movement variables ----------------------------------------------------------------------

void combat_state::update_als_facing(als_inode* als, const combo_move_data* mv) {
  if (als == nullptr) return;
  // A move must carry this flag to steer the facing. A null move is let through and handled by the
  // fallback for having no target.
  if (mv != nullptr && !mv->flag(4, 8)) return;
  actor* self = get_actor();
  const vector3d me = position_of(self);
  const vector3d up = up_axis(self);
  vector3d f = forward_axis(self);
  // The sources are tried in order: throw target, stick input, launch target, combat targets.
  // decided stops the search, while no_target sends it to the fallback below. If neither is set, f
  // holds the choice.
  bool decided = false;
  bool no_target = false;

  static const string_hash use_throw("use_throw_target_for_facing");
  if (als->get_int_param(use_throw.value, 0, 0, nullptr) != 0)
    if (entity_base* thrown = resolve(throw_target)) {
      f = vector3d_unit(vector3d_sub(position_of(thrown), me));
      decided = true;
    }
  // This also keeps a null move out of the next block, which reads its flags without checking.
  if (!decided && mv == nullptr) no_target = true;
  if (!decided && !no_target) {
    // The second flag asks for input only while both move values are zero or less; the first asks
    // for it unconditionally.
    const bool along_input = mv->flag(5, 18) || (mv->flag(5, 19) && move_value(5) <= 0.0f && move_value(11) <= 0.0f);
    if (along_input) {
      if (player_interface* pi = self != nullptr ? player_interface_of(self) : nullptr)
        if (pi->axis_controls[0] != nullptr) {
          // The magnitude sits at a byte offset inside the control, so it is copied out rather
          // than read through a cast pointer, which could break aliasing or alignment rules.
          float magnitude = 0.0f;
          std::memcpy(&magnitude, reinterpret_cast<const uint8_t*>(pi->axis_controls[0]) + player_axis_magnitude_offset,
                      sizeof magnitude);
          // With the stick at rest, f remains the fighter's current forward axis, so the facing
          // does not change.
          if (magnitude > 0.0001f) f = *pi->get_movement_direction();
        }
    } else if (mv->flag(6, 3) && vector3d_length_squared(launch_target) != 0.0f) {
      // A launch point straight above or below, or on top of the fighter, gives no usable
      // direction, and the current forward axis is kept.
      usable_direction(vector3d_sub(launch_target, me), up, &f);
    } else if (own_targets_empty(*this)) {
      // Leaves before anything is written: the desired forward vector keeps its earlier value, the
      // callback does not run, and held partners are not updated.
      if (mv->flag(5, 11)) return;
      no_target = true;
    } else {
      vector3d point;
      // There are targets, but none that can be faced, for instance because all of them are
      // evading. The facing stored for the move's start is used instead.
      if (!target_point(*this, mv, self, &point))
        f = move_start_facing;
      else
        usable_direction(vector3d_sub(point, me), up, &f);
    }
  }
  if (no_target) {
    // Off the floor the facing follows the current motion or stays as it is; in other cases it
    // returns to the facing stored for the move's start.
    if (managed_off_floor(self)) {
      string_hash category;
      get_combat_als_category(&category);
      string_hash current;
      als->get_state_name(&current, get_combat_layer());
      if (mv != nullptr && mv->flag(5, 7)) {
        f = forward_axis(self);
      } else if (mv == nullptr && !(current == category)) {
        f = forward_axis(self);
      } else if (physical_interface* ph = find_physical_interface(self)) {
        vector3d v;
        ph->get_velocity(v);
        // Removes the part of the velocity along the fighter's up axis, so that falling does not
        // tip the facing. With up at (0, 1, 0), a velocity of (3, -5, 4) becomes (3, 0, 4) and the
        // facing (0.6, 0, 0.8). Hardly any sideways speed keeps the forward axis.
        const vector3d n = vector3d_unit(up);
        const vector3d h = vector3d_add_scaled(v, n, -vector3d_dot(v, n));
        f = direction_or(h, forward_axis(self));
      } else {
        f = forward_axis(self);
      }
    } else {
      f = move_start_facing;
    }
  }

  // Runs before the writes, so the fighter and everyone synced to it receive the same vector,
  // including any change made by the script.
  run_vector_callback(this, mv, combat_callback::get_als_facing, &f);
  als->set_vector_param(als_var::DESIRED_FORWARD_VECTOR, f, 0);

  // The partner held in the sync turns with the fighter.
  if (target_sync_active != 0)
    if (entity_base* partner = resolve(sync_target))
      if (als_inode* theirs = als_of_entity(partner)) theirs->set_vector_param(als_var::DESIRED_FORWARD_VECTOR, f, 0);
  // With this flag the vector also goes to each animation slaved to the fighter's. Slaves with no
  // owner, or whose owner has no such node, are passed over.
  if (mv != nullptr && mv->flag(4, 27) && self != nullptr && self->anim_controller != nullptr &&
      self->anim_controller->has_sync_slaves())
    if (std::vector<animation_controller_handle*>* slaves = self->anim_controller->get_sync_slaves())
      for (animation_controller_handle* slave : *slaves)
        if (als_inode* theirs = slave != nullptr ? als_of_entity(slave->get_owner()) : nullptr)
          theirs->set_vector_param(als_var::DESIRED_FORWARD_VECTOR, f, 0);
}

void combat_state::update_als_up(als_inode* als, const combo_move_data* mv) {
  if (als == nullptr) return;
  if (mv != nullptr && !mv->flag(4, 9) && !mv->flag(4, 10) && !mv->flag(4, 20)) return;
  actor* self = get_actor();
  vector3d u = up_axis(self);
  // Without a move the fighter simply holds its present up axis; no callback is run.
  if (mv == nullptr) {
    als->set_vector_param(als_var::DESIRED_UP_VECTOR, u, 0);
    return;
  }
  if (mv->flag(4, 10)) {
    u = world_up;
  } else if (mv->flag(4, 20)) {
    // Takes the up axis of the first target that resolves and is not evading. If there is none,
    // the fighter's own up axis remains.
    for (entity_handle h : own_targets(*this)) {
      entity_base* t = resolve(h);
      if (t == nullptr || is_evading_attacker(t, self, nullptr, nullptr)) continue;
      u = up_axis(t);
      break;
    }
  } else {
    vector3d point;
    // Reached when only the first of the three flags is set: the fighter leans so that the target
    // lies at right angles to its up vector.
    if (target_point(*this, mv, self, &point)) {
      vector3d v = vector3d_sub(point, position_of(self));
      if (vector3d_length_squared(v) > 0.0001f) {
        v = vector3d_unit(v);
        // The direction at right angles to the line of sight within its
        // vertical plane.
        matrix4x4 m;
        // With a target ahead and 45 degrees above, the sight line is (0, 0.71, 0.71) and the
        // wanted up vector (0, 0.71, -0.71), leaning back. A level sight line gives the world's
        // up.
        m.set_from_facing_up(world_up, v, position_of(self));
        const vector3d c(m.m[2][0], m.m[2][1], m.m[2][2]);
        // An up vector within about 8 degrees of the forward axis, in either direction, could not
        // form an orientation with it, so the present one is kept.
        if (std::fabs(vector3d_dot(c, forward_axis(self))) < 0.99f) u = c;
      }
    }
  }
  run_vector_callback(this, mv, combat_callback::get_als_up, &u);
  als->set_vector_param(als_var::DESIRED_UP_VECTOR, u, 0);
}

void combat_state::update_als_position(als_inode* als, const combo_move_data* mv) {
  if (als == nullptr) return;
  if (mv != nullptr && !mv->flag(4, 7)) return;
  actor* self = get_actor();
  const vector3d me = position_of(self);
  // Applies only when no destination is worked out from a target. The path that finds one writes 0
  // regardless of this flag.
  const float disable_mocomp = mv != nullptr && mv->flag(4, 3) ? 0.0f : 1.0f;
  vector3d p = me;
  // A null move gets an empty list and so takes the branch without targets.
  const std::vector<entity_handle> targets = mv != nullptr ? own_targets(*this) : std::vector<entity_handle>();

  if (mv != nullptr && !targets.empty()) {
    const vector3d yn = vector3d_unit(up_axis(self));
    vector3d offset(0.0f, 0.0f, 0.0f);
    mv->get_set_als_position_offset(&offset, nullptr);
    vector3d sum(0.0f, 0.0f, 0.0f);
    float n = 0.0f;
    entity_base* first = nullptr;
    for (entity_handle h : targets) {
      entity_base* e = resolve(h);
      if (e == nullptr) continue;
      // Evading targets are left out only if the move has this flag; otherwise they count like the
      // rest.
      if (!(mv->flag(2, 8) && is_evading_attacker(e, self, nullptr, nullptr))) {
        vector3d member(0.0f, 0.0f, 0.0f);
        bool has_member = false;
        // For a conglomerate the aim can be the member named by its damage interface. A name that
        // is not found, or a member without a position, leaves has_member false and the usual
        // target point is used. The member matters only when the move has no offset.
        if (mv->flag(4, 24) && e->is_conglomerate())
          if (const damage_interface* d = damage_interface_of(e)) {
            const conglomerate* c = static_cast<const conglomerate*>(e);
            const int16_t index = c->find_member_index(d->get_target_member_name());
            has_member = index >= 0 && c->get_member_abs_position(index, member);
          }
        vector3d contribution;
        if (vector3d_length_squared(offset) <= 0.0001f) {
          if (has_member)
            contribution = member;
          else
            compute_target_point(contribution, e, self);
        } else {
          vector3d turned;
          // The offset is taken in the target's own axes, so the point turns with the target.
          if (mv->flag(4, 29)) {
            turned = vector3d_add(vector3d_add(vector3d_scale(x_axis(e), offset.x), vector3d_scale(up_axis(e), offset.y)),
                                  vector3d_scale(forward_axis(e), offset.z));
          } else {
            // Otherwise the offset follows the level line from fighter to target, and only its y
            // and z are used. With an offset of (0, 1, 2) and the target along +z, turned is (0,
            // 1, -2): one unit up and two units back towards the fighter.
            vector3d h2 = vector3d_flat(vector3d_sub(position_of(e), me));
            if (vector3d_length_squared(h2) < 0.0001f) {
              const vector3d fw = forward_axis(self);
              // Used when the two stand on one vertical line. A fighter facing straight up has no
              // level forward direction, but its negated up axis points where it faced before
              // tipping back.
              h2 = fw.y <= 0.9999f ? vector3d_flat(fw) : vector3d_flat(vector3d_scale(up_axis(self), -1.0f));
            }
            h2 = vector3d_unit(h2);
            turned = vector3d(-offset.z * h2.x, offset.y, -offset.z * h2.z);
          }
          if (mv->flag(4, 30)) {
            // The bounds are queried from a point 10 units out along the offset, and the offset is
            // then added to the result. Without this flag it is added to the target's position,
            // whatever the target's size.
            const vector3d from = vector3d_add_scaled(position_of(e), vector3d_unit(turned), 10.0f);
            compute_target_point_by_bounds(contribution, e, from);
            contribution = vector3d_add(contribution, turned);
          } else {
            contribution = vector3d_add(position_of(e), turned);
          }
        }
        sum = vector3d_add(sum, contribution);
        n += 1.0f;
        if (first == nullptr) first = e;
      }
      // Ends after the first target that resolves, even if it was left out for evading; n is then
      // still 0.
      if (mv->flag(2, 2)) break;
    }
    // No target contributed, so the fighter stays where it is.
    if (n == 0.0f) {
      als->set_float_param(als_var::DISABLE_MOCOMP_MOVEMENT, disable_mocomp, 0);
      p = me;
    } else {
      // A fighter on the floor is moved only within its own floor plane, unless the move has the
      // flag that permits height changes.
      const bool flat = on_floor(self) && !mv->flag(3, 5);
      if (n > 1.01f) sum = vector3d_scale(sum, 1.0f / n);
      vector3d q;
      const bool capsule_target = first != nullptr && first->is_actor() && first->get_colgeom() != nullptr &&
                                  first->get_colgeom()->get_geometry_kind() == colgeom_kind_capsule;
      // q is the fighter's own reference point, from which the gap to the target is measured. It
      // comes from a query 5 units ahead for a single target, or from a 40-unit segment along the
      // up axis through the average point for the rest.
      if ((mv->flag(2, 2) && first != nullptr) || (targets.size() <= 1 && capsule_target))
        compute_target_point_by_bounds(q, self, vector3d_add_scaled(me, forward_axis(self), 5.0f));
      else
        compute_target_point_by_segment(q, self, vector3d_add_scaled(sum, yn, 20.0f),
                                        vector3d_add_scaled(sum, yn, -20.0f));
      vector3d d1 = vector3d_sub(sum, q);
      if (flat) d1 = vector3d_add_scaled(d1, yn, -vector3d_dot(d1, yn));
      // With no gap to give a direction, the target is treated as lying behind the fighter. A
      // desired distance of 2 then places the destination 2 units forward.
      if (vector3d_length_squared(d1) < 0.0001f) d1 = vector3d_scale(forward_axis(self), -1.0f);
      d1 = vector3d_unit(d1);
      vector3d d2 = vector3d_sub(sum, q);
      if (flat) d2 = vector3d_add_scaled(d2, yn, -vector3d_dot(d2, yn));
      float l = d2.length();
      if (vector3d_dot(d2, d1) < 0.0f) l = -l;
      // Moves the fighter's origin by the gap less the distance the move wants to keep. A gap of 5
      // with a desired distance of 1.5 goes 3.5 towards the target; a gap of 1 gives -0.5, a step
      // back.
      p = vector3d_add_scaled(me, d1, l - mv->get_desired_distance());
      als->set_float_param(als_var::DISABLE_MOCOMP_MOVEMENT, 0.0f, 0);
    }
  } else {
    // In the air the fighter keeps its present position, since returning to the start point would
    // pull it back along its flight.
    p = managed_off_floor(self) ? me : move_start_point;
    als->set_float_param(als_var::DISABLE_MOCOMP_MOVEMENT, disable_mocomp, 0);
  }

  run_vector_callback(this, mv, combat_callback::get_als_position, &p);
  als->set_vector_param(als_var::DESIRED_DESTINATION, p, 0);
  // Stored after the callback, so it matches the destination actually written. The early returns
  // above leave the previous value in place.
  last_als_position = p;
}
