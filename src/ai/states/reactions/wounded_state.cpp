/*
 * Carries an actor through the reaction to a hit, from the push and the animation request to the
 * exit code that ends it. Activation reads the kept damage once, turns it into a knock direction,
 * durations and scales, pushes the body, then writes the animation variables before it requests
 * the reaction's state. Each later frame runs the base step, deals fall or wall damage when the
 * layer changes state, measures the velocity and picks an exit. Exits pass through finish, which
 * refreshes the animation variables, or through fall_test, which chooses between falling and
 * success. The knock direction and the measured velocity are shared by these steps, so their order
 * matters.
 */
#include "ai/states/reactions/wounded_state.h"

#include <cmath>
#include <cstring>

#include "ai/behaviours/rappel/rappel_rope.h"
#include "ai/combat/hits/ragdoll_impulse.h"
#include "ai/states/reactions/stun_state.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/ai_core_internal.h"
#include "ai/framework/states/state_machine.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/framework/states/bases/ai_damage_services.h"
#include "ai/framework/ai_job_types.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/names/state_exit_code.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/als_variable_names.h"
#include "core/base/stub_log.h"
#include "core/math/scalar/angles.h"
#include "core/math/scalar/fast_math.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "interfaces/damage/hits/damage_info.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "interfaces/time_interface.h"
#include "physics/collision_geometry.h"
#include "physics/game/physics_lock.h"
#include "physics/game/ragdoll/ragdoll.h"
#include "render/city/world_clock.h"
#include "resources/classes/mash_name_hash.h"
#include "entity/model/services/game_state.h"

// The variable numbers are pinned at compile time: a name inserted in the middle of the list would
// shift the later ones and stop the build here instead of writing to the wrong variable.
static_assert(als_var::HIT_REACT_LEVEL == 80 && als_var::AIR_HIT_REACT_LEVEL == 81);
static_assert(als_var::WOUNDED_STUN_DURATION == 82 && als_var::WOUNDED_KNOCKDOWN_DURATION == 83);
static_assert(als_var::KNOCKBACK_SCALE == 84 && als_var::AIR_KNOCKDOWN_SCALE == 89);
static_assert(als_var::HIT_REACT_DIRECTION == 90 && als_var::HAD_WALL_COLLISION == 120);
static_assert(als_var::COLLISION_LATERAL_SPEED == 122 && als_var::DESIRED_FORWARD_VECTOR == 143);
static_assert(als_var::PHYS_PRIM_FORCE_DIR == 149);

namespace {

const vector3d world_up(0.0f, 1.0f, 0.0f);

// Below this time factor the frame has no unscaled length.
constexpr float least_time_factor = 0.0001f;
// A ragdoll run this long in the reaction ends it.
constexpr float ragdoll_reaction_time = 1.5f;
// A contact normal with more vertical part than this is a floor or ceiling.
constexpr float wall_normal_limit = 0.7f;
// An actor whose up axis has less vertical part than this lies down.
constexpr float lying_up_limit = 0.7f;
// The wall-recovery point is snapped to from this close.
constexpr float wall_snap_reach = 1.5f;
// The second flag word's bits that keep a reaction from ending in a fall.
constexpr uint32_t no_fall_flags2 = (1u << 17) | (1u << 18);
// Compared with the locomotion layer's own type parameter; on a match the layer's ignore_gravity
// setting is read.
constexpr uint32_t loco_type_stationary_surface = 6;

// The flag words of a move read by the reaction (words 1, 3 and 5 of six).
constexpr uint32_t move_word1_airborne = 1u << 5;
// Handed to cancel_velocity as its second argument when the move also names a self-cancel
// direction.
constexpr uint32_t move_word1_forced_self_cancel = 1u << 15;
constexpr uint32_t move_word3_start_fall_timer = 1u << 11;
constexpr uint32_t move_word3_self_cancel = 1u << 15;
// Tested before the facing bit below, so a move that carries both takes the knock direction from
// the attacker's motion.
constexpr uint32_t move_word5_knock_from_motion = 1u << 17;
constexpr uint32_t move_word5_knock_from_facing = 1u << 21;

uint32_t h(const char* text) { return mash_name_hash(text); }

// The hashes of the names read by the reaction. They are computed together when the table is
// built, so the reads made each frame compare and look up numbers without hashing text again.
struct names {
  uint32_t wounded = h("Wounded");
  uint32_t als_category = h("als_category");
  uint32_t zip_fly = h("Zip_Fly");
  uint32_t combat = h("Combat");
  uint32_t wounded_dir = h("WOUNDED_DIR");
  uint32_t wall_recovery = h("wall_recovery");
  uint32_t roof_recovery = h("roof_recovery");
  uint32_t force_wall_face = h("force_wall_face");
  uint32_t do_fall_damage = h("do_fall_damage_on_enter");
  uint32_t do_wall_damage = h("do_wall_damage_on_enter");
  uint32_t fall_damage_min = h("fall_damage_min");
  uint32_t wall_damage_min = h("wall_damage_min");
  uint32_t maintain_fall_velocity = h("maintain_prev_anim_fall_velocity");
  uint32_t final_fall_velocity = h("final_anim_fall_velocity");
  uint32_t allow_knockback = h("mocomp_allow_knockback_scale");
  uint32_t allow_knockdown = h("mocomp_allow_knockdown_scale");
  uint32_t self_cancel_dir = h("self_cancel_velocity_dir");
  uint32_t loco_inode_type = h("loco_inode_type");
  uint32_t ignore_gravity = h("ignore_gravity");
};
// The table is built on the first call, not at program start, so it does not depend on the order
// in which static objects of other files are initialised.
const names& n() {
  static const names table;
  return table;
}

// Row i of the world matrix: 0 is the side, 1 the up and 2 the forward axis. Without an entity or
// a placement the matching world axis is returned, so callers get a usable direction and need no
// null test.
vector3d axis(const entity_base* e, int i) {
  if (e == nullptr || e->world_po == nullptr) return vector3d(i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f);
  const matrix4x4& m = *e->world_po;
  return vector3d(m.m[i][0], m.m[i][1], m.m[i][2]);
}
vector3d position_of(const entity_base* e) {
  vector3d p(0.0f, 0.0f, 0.0f);
  if (e != nullptr) e->get_abs_position(p);
  return p;
}
vector3d unit(vector3d v) {
  v.normalize();
  return v;
}
vector3d scale(const vector3d& v, float s) { return vector3d(v.x * s, v.y * s, v.z * s); }
vector3d neg(const vector3d& v) { return vector3d(-v.x, -v.y, -v.z); }
vector3d add(const vector3d& a, const vector3d& b) { return vector3d(a.x + b.x, a.y + b.y, a.z + b.z); }
vector3d sub(const vector3d& a, const vector3d& b) { return vector3d(a.x - b.x, a.y - b.y, a.z - b.z); }
bool finite(const vector3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// A direction through the rotation rows of a matrix.
vector3d turn(const vector3d& v, const matrix4x4& m) {
  // The vector is multiplied from the left, row by row, and the translation row is left out, so a
  // direction keeps its length under a pure rotation.
  return vector3d(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                  v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                  v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]);
}

// The push of a ground reaction by its hit react level.
vector3d level_impulse(int32_t level, const vector3d& horizontal, const vector3d& up) {
  // Horizontal and up are expected as unit vectors, which makes the factors the speeds themselves.
  // Level 3 with horizontal (1, 0, 0) and up (0, 1, 0) gives (0.5, 1.1, 0), mostly lift, while
  // level 6 gives (1.2, 0.85, 0), mostly push. A level without a case of its own, such as 8, gets
  // the plain horizontal push with no lift.
  switch (level) {
    case 0:
      return scale(add(horizontal, up), 0.85f);
    case 1:
    case 2:
    case 7:
      return add(horizontal, scale(up, 0.85f));
    case 3:
    case 5:
    case 16:
    case 18:
      return add(scale(horizontal, 0.5f), scale(up, 1.1f));
    case 4:
    case 14:
    case 15:
    case 17:
      return scale(add(horizontal, up), 1.3f);
    case 6:
    case 19:
      return add(scale(horizontal, 1.2f), scale(up, 0.85f));
    default:
      return horizontal;
  }
}

// A missing module reads as 0, which the callers take as a flag that is not set.
int32_t als_int(als_inode* module, uint32_t name) {
  return module != nullptr ? module->get_int_param(name, 0, 0, nullptr) : 0;
}
float als_float(als_inode* module, uint32_t name) {
  return module != nullptr ? module->get_float_param_or_default(name, 0, 0.0f, nullptr) : 0.0f;
}
vector3d als_vector(als_inode* module, uint32_t name) {
  vector3d out(0.0f, 0.0f, 0.0f);
  if (module != nullptr) module->get_vector_param(&out, name, 0, vector3d(0.0f, 0.0f, 0.0f), nullptr);
  return out;
}
const combo_move_data* layer_move(als_inode* module) {
  return module != nullptr ? combo_move_data_of(module->get_combo_move_data(0)) : nullptr;
}
// Words are counted from 1, so word 3 is flags[2]. A null move has no bits set, which lets callers
// pass the result of layer_move unchecked.
bool move_bit(const combo_move_data* move, int word, uint32_t bit) {
  return move != nullptr && (move->flags[word - 1] & bit) != 0;
}

// The game's second time factor (the global dilation); 1 without a clock.
float second_time_factor() {
  const world_clock* clock = game_clock();
  return clock != nullptr ? clock->dilation : 1.0f;
}

// The record is static because callers keep references to it; a local one would be gone when they
// read it.
const damage_info& default_damage() {
  static const damage_info info;
  return info;
}

}  // namespace

// ---- the hit's record ----

float speed_variance::random_value() const { return float_variance{base, variance}.random_value(); }

// Runs linearly from base - variance at low_speed to base + variance at high_speed and stays at
// those ends outside the range. With base 1, variance 0.25 and speeds 2 to 6, a speed of 5 gives t
// = 0.75 and the value 1.125.
float speed_variance::value_for_speed(float s) const {
  float t;
  if (low_speed < high_speed) {
    t = (s - low_speed) / (high_speed - low_speed);
    // Written as a negated test so that a NaN, which fails every comparison, also ends up as 0.
    if (!(t > 0.0f)) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
  } else {
    // With equal or reversed limits the division above would be by zero or run backwards, so the
    // value becomes a step: the low end up to and including low_speed, the high end above it.
    t = s > low_speed ? 1.0f : 0.0f;
  }
  return (base - variance) * (1.0f - t) + (base + variance) * t;
}

// The entry is copied byte by byte because it is stored as another type; reading it through a cast
// pointer would break the aliasing rules. The index is not checked, and the reaction asks for 0 to
// 2.
speed_variance reaction_scale_entry(const quat3_record& reaction, int32_t i) {
  speed_variance v;
  std::memcpy(&v, reaction.entries[i], sizeof v);
  return v;
}

// The low byte alone decides; the higher bits of the word are masked off and may hold anything.
bool reaction_scales_by_speed(const quat3_record& reaction) { return (reaction.last & 0xFFu) != 0; }

// Tells a real kept hit from the defaults, which reaction_damage_of hands out without saying so.
bool has_reaction_damage(const actor* a) {
  const damage_interface* d = a != nullptr ? damage_interface_of(a) : nullptr;
  return d != nullptr && d->kept_damage != nullptr;
}

namespace {

// The kept damage of a damage interface already found (null: the defaults).
const damage_info& kept_damage_of(const damage_interface* d) {
  return d != nullptr && d->kept_damage != nullptr ? *d->kept_damage : default_damage();
}

}  // namespace

// The reference is valid for any actor, null included, but it may point into the damage
// interface's own record, so it should not be held beyond the life of that record.
const damage_info& reaction_damage_of(const actor* a) {
  return kept_damage_of(a != nullptr ? damage_interface_of(a) : nullptr);
}

// The record holds the move as an integer, turned back into a pointer here. Callers must test for
// null, since a hit need not come from a move.
const combo_move_data* reaction_attack_move(const damage_info& info) {
  return reinterpret_cast<const combo_move_data*>(static_cast<uintptr_t>(info.attack));
}

// ---- the state ----

// The damage interface's quick-death byte: where the interface keeps it and
// what sets it are not known, so no death is quick.
const service_default_declared wounded_quick_death{ai_damage, "quick_death",
                                                   "where the quick-death byte is kept and what sets it are not known"};

wounded_state::wounded_state()
    : knock_direction(0.0f, 0.0f, 0.0f),
      last_position(0.0f, 0.0f, 0.0f),
      velocity(0.0f, 0.0f, 0.0f),
      anim_fall_velocity(0.0f, 0.0f, 0.0f),
      stun_duration(0.0f),
      knockdown_duration(0.0f),
      knockback_scale(0.0f),
      knockup_scale(0.0f),
      knockdown_scale(0.0f),
      air_knockback_scale(0.0f),
      air_knockup_scale(0.0f),
      air_knockdown_scale(0.0f),
      air_hit_react_level(0.0f) {}

// The node may name its own category; 0 means it does not, and "Wounded" stands in. Activation
// requests this state and frame_advance compares the playing state with it, so both have to ask
// here or the reaction would take its own animation for a foreign one.
string_hash* wounded_state::get_als_category(string_hash* out) {
  const uint32_t named = node_hash(get_node(), n().als_category);
  *out = string_hash(named != 0 ? named : n().wounded);
  return out;
}

void wounded_state::activate(state_machine* m, const state_graph_node* node, const state_graph_node* previous,
                             uint32_t argument) {
  reaction_drop_rope(m != nullptr ? m->get_ai_core() : nullptr);
  attack_enabled_state::activate(m, node, previous, argument);
  actor* self = get_actor();

  // The start direction is the horizontal part of his facing. Within about 26 degrees of the
  // vertical (a vertical part beyond 0.9) little of that is left, so the up axis is used, negated
  // when he faces down.
  vector3d start = axis(self, 2);
  if (start.y > 0.9f)
    start = axis(self, 1);
  else if (start.y < -0.9f)
    start = neg(axis(self, 1));
  start.y = 0.0f;
  // The first measured velocity is the start direction itself, unscaled.
  velocity = start;
  knock_direction = unit(start);
  // The first frame measures its velocity from this point; a position left from an earlier
  // activation would show up as one huge jump.
  last_position = position_of(self);

  // One look-up of the damage interface serves the kept hit and the
  // overkill test.
  const damage_interface* d = self != nullptr ? damage_interface_of(self) : nullptr;
  const damage_info& hit = kept_damage_of(d);
  entity_base* attacker = entity_base_from_handle(hit.attacker);

  // A body with overkill left gets the ragdoll impulse and any other the ground push. The ground
  // push makes the same overkill test itself, so the two do not add up.
  if (d != nullptr && d->overkill.current > 0)
    apply_wounded_ragdoll_impulse(self, hit.direction, hit.type != 0, 1.0f);
  else
    apply_ground_reaction_impulse(attacker, hit.position, hit.direction, ground_reaction(hit));

  // Without a move the knock direction is the reverse of the hit. With a move but no attacker to
  // be found, the start direction set above stays.
  const combo_move_data* attack = reaction_attack_move(hit);
  if (attack == nullptr) {
    knock_direction = neg(hit.direction);
  } else if (attacker != nullptr) {
    if ((attack->flags[4] & move_word5_knock_from_motion) != 0) {
      if (physical_interface* aph = find_physical_interface(attacker)) {
        vector3d v;
        aph->get_velocity(v);
        v.y = 0.0f;
        // The squared length is compared, so the attacker must move faster than 1 unit per second
        // across the ground. Below that his heading means little and the start direction is kept.
        if (v.length_squared() > 1.0f) knock_direction = neg(unit(v));
      }
    } else if ((attack->flags[4] & move_word5_knock_from_facing) != 0) {
      knock_direction = neg(axis(attacker, 2));
    } else {
      knock_direction = neg(hit.direction);
    }
  }

  // One value of the ground reaction serves as both durations; the animation graph gets them as
  // separate variables.
  stun_duration = knockdown_duration = ground_reaction(hit).value;

  physical_interface* attacker_ph = attacker != nullptr ? find_physical_interface(attacker) : nullptr;
  float attacker_speed = 0.0f;
  if (attacker_ph != nullptr) {
    vector3d v;
    attacker_ph->get_velocity(v);
    attacker_speed = v.length();
  }
  // Fills back, up and down scales from entries 0, 1 and 2. Scaling by speed needs an attacker
  // whose speed can be read; without his physical interface the value is drawn at random even when
  // the record asks for speed.
  auto scales = [&](const quat3_record& r, float* out3) {
    const bool by_speed = reaction_scales_by_speed(r) && attacker_ph != nullptr;
    for (int32_t i = 0; i < 3; ++i) {
      const speed_variance e = reaction_scale_entry(r, i);
      out3[i] = by_speed ? e.value_for_speed(attacker_speed) : e.random_value();
    }
  };
  float ground[3];
  float air[3];
  scales(ground_reaction(hit), ground);
  scales(air_reaction(hit), air);
  knockback_scale = ground[0];
  knockup_scale = ground[1];
  knockdown_scale = ground[2];
  air_knockback_scale = air[0];
  air_knockup_scale = air[1];
  air_knockdown_scale = air[2];
  air_hit_react_level = static_cast<float>(hit_react_level(air_reaction(hit)));

  als_inode* module = ai_als_module(get_ai_core());
  const combo_move_data* own_move = layer_move(module);
  als::state_machine* layer = module != nullptr ? module->get_layer_machine(0) : nullptr;
  if (layer != nullptr && layer->accepts_requests()) {
    // The variables go in before the request so that the state being entered already finds this
    // hit's direction, level and scales, not those of the last one.
    update_als_variables(module);
    set_hit_react_variables(module);
    string_hash category;
    get_als_category(&category);
    module->request_state(category, static_cast<int32_t>(get_als_layer()), 0, true, true, 0);
    // A tiny forced step makes the layer take the request at once instead of on its next update.
    // The move is then read again, because the one fetched above belongs to the state that was
    // playing before.
    if (als::als_force_update(module->get_system(), 0.0001f, false)) {
      own_move = layer_move(module);
      on_anim_state_entered(module, own_move);
    }
  }
  physical_interface* ph = self != nullptr ? find_physical_interface(self) : nullptr;
  if (ph != nullptr && move_bit(own_move, 3, move_word3_start_fall_timer)) ph->hold_gravity(true);
}

// Knocks the actor over along the hit, lifted by the reaction's level. It does nothing without a
// damage interface, an attacker or a physical interface, or while overkill is left, which has its
// own impulse in activate.
void wounded_state::apply_ground_reaction_impulse(entity_base* attacker, const vector3d& position,
                                                  const vector3d& direction, const quat3_record& ground) {
  actor* self = get_actor();
  const damage_interface* d = self != nullptr ? damage_interface_of(self) : nullptr;
  if (d == nullptr || d->overkill.current > 0 || attacker == nullptr) return;
  physical_interface* ph = find_physical_interface(self);
  if (ph == nullptr) return;

  // The part of the hit along the attacker's up axis is removed and the rest made a unit vector. A
  // hit along (0.6, -0.8, 0) with up (0, 1, 0) leaves (0.6, 0, 0) and so (1, 0, 0); at level 4 the
  // push is then (1.3, 1.3, 0).
  const vector3d up = axis(attacker, 1);
  const vector3d horizontal = unit(sub(direction, scale(up, vector3d_dot(direction, up))));
  const vector3d v = level_impulse(static_cast<int32_t>(ground.word), horizontal, up);

  // A ragdoll that already runs just takes the new velocity; it is neither started again nor spun.
  if ((ph->flags & physical_interface::flag_biped_running) != 0) {
    ph->set_velocity(v);
    return;
  }
  ph->start_biped_physics();
  ragdoll* body = ph->get_biped_physics();
  if (body == nullptr) return;
  // The ragdoll must not collide with the one who knocked it over.
  if (attacker->handle != 0 && self->can_collide_with(attacker->handle, true))
    self->add_collision_ignorance(attacker->handle);
  // Held to the end of the method, so the push and the spins reach the simulation together.
  physics_lock_scope physics;
  ragdoll_push_along(body->physics, vector4(v.x, v.y, v.z, 0.0f));
  const vector4 at(position.x, position.y, position.z, 1.0f);
  // Body 0 is spun along the hit and bodies 2, 4, 6 and 8 against it, so the figure folds around
  // the point of impact instead of sliding off stiffly.
  ragdoll_spin_body(body->physics, 0, at, vector4(direction.x, direction.y, direction.z, 0.0f), 15.0f);
  const vector4 back(-direction.x, -direction.y, -direction.z, 0.0f);
  for (int32_t i : {2, 4, 6, 8}) ragdoll_spin_body(body->physics, i, at, back, 20.0f);
}

// Counts as airborne only while standing is being managed. An airborne move clears that flag in
// on_anim_state_entered, so its flight is not reported here and does not end the reaction.
bool wounded_state::is_airborne() const {
  const standing_interface* si = find_standing_interface(get_actor());
  return si != nullptr && (si->flags & standing_interface::flag_allow_manage) != 0 && !si->is_standing();
}

bool wounded_state::locomotion_ignores_gravity() const {
  const ai_core* core = get_ai_core();
  const loco_inode* layer = core != nullptr ? core->locomotion_layer : nullptr;
  if (layer == nullptr) return false;
  if (layer->params().get_int(n().loco_inode_type, 0, nullptr) == static_cast<int32_t>(loco_type_stationary_surface))
    return layer->params().get_int(n().ignore_gravity, 0, nullptr) != 0;
  // TODO(ai): the other layers' own answer; no layer offers an ignores-gravity
  // query, so they count as keeping gravity.
  return false;
}

// The order carries meaning: exits of the base first, then damage on a state change with the
// velocity of the frame before, then the new measurement, and last the tests that may end the
// reaction.
uint32_t wounded_state::frame_advance(float dt) {
  uint32_t code = attack_enabled_state::frame_advance(dt);
  actor* self = get_actor();
  als_inode* module = ai_als_module(get_ai_core());
  const combo_move_data* move = layer_move(module);

  damage_interface* d = self != nullptr ? damage_interface_of(self) : nullptr;
  if (d != nullptr) {
    d->add_hits(0);
    if (d->hit_points.current <= 0 && d->overkill.current <= 0 && ai_damage().quick_death(d)) code = EXIT_WITH_DEATH;
  }
  const bool dead = d != nullptr && d->hit_points.current <= 0;

  // A new hit or an explosion passes through: the graph starts a new
  // reaction.
  if (code == EXIT_WITH_DAMAGED || code == EXIT_WITH_EXPLODED) return finish(code, module, move);
  // Death replaces another exit when the actor has no hit points left, but only if the node
  // handles it; otherwise the base's code goes on.
  if (code != NO_EXIT) {
    if (dead && handles_exit_code(EXIT_WITH_DEATH, false)) code = EXIT_WITH_DEATH;
    return finish(code, module, move);
  }

  als::state_machine* layer = module != nullptr ? module->get_layer_machine(0) : nullptr;
  // The velocity is still the one measured on an earlier frame, since the new measurement follows
  // further down. That is the speed he came in with, before the landing or the wall stopped him.
  if (layer != nullptr && layer->is_state_changed()) {
    const damage_info& hit = reaction_damage_of(self);
    entity_base* attacker = entity_base_from_handle(hit.attacker);
    const combo_move_data* attack = reaction_attack_move(hit);
    if (als_int(module, n().do_fall_damage) != 0) {
      int32_t kind = 5;
      if (attacker != nullptr && attacker->is_hero() && attack != nullptr)
        kind = damage_interface::get_damage_kind(attacker, attack->flags);
      const float least = als_float(module, n().fall_damage_min);
      // Falling counts as positive. Under slow motion the speed is divided by the global factor: a
      // vertical velocity of -6 at a factor of 0.5 is judged as 12. A factor of 0, or of 1 and
      // more, leaves it alone.
      float speed = -velocity.y;
      const float f = second_time_factor();
      if (f > 0.0f && f < 1.0f) speed = speed / f;
      ai_damage().apply_fall_damage(self, speed, least, attacker, kind);
    }
    if (als_int(module, n().do_wall_damage) != 0) {
      const float least = als_float(module, n().wall_damage_min);
      // Wall damage here is not by angle: -1 passes every angle test.
      ai_damage().apply_wall_damage(self, velocity.length_xz(), -1.0f, least, attacker);
    }
    on_anim_state_entered(module, move);
  }

  physical_interface* ph = self != nullptr ? find_physical_interface(self) : nullptr;
  if (ph != nullptr && move_bit(move, 3, move_word3_start_fall_timer)) ph->hold_gravity(true);

  // The measured velocity. A frame with no unscaled length (time stopped)
  // measures nothing: the last velocity stands, so no NaN or infinity
  // reaches the fall damage or the animation.
  const float f = ai_job_time_factor(get_ai_core());
  // A step of 0.02 s at a time factor of 0.5 has an unscaled length of 0.04 s, so a move of 0.2
  // units in it is measured as 5 units per second.
  const float unscaled = f > least_time_factor ? dt / f : 0.0f;
  const vector3d here = position_of(self);
  if (unscaled > 0.0f) {
    const vector3d measured = scale(sub(here, last_position), 1.0f / unscaled);
    if (finite(measured)) velocity = measured;
  }
  // Updated even when nothing was measured; otherwise a shift made while time stood still would be
  // added to the next measured frame.
  last_position = here;

  string_hash playing;
  if (module != nullptr) module->get_state_name(&playing, 0);
  string_hash category;
  get_als_category(&category);
  // The layer has left the reaction's state, so the reaction is over. Death is asked first, then
  // the zip and combat states, each only if the node handles that exit; what remains is a fall or
  // a plain success.
  if (playing.value != category.value) {
    if (dead && handles_exit_code(EXIT_WITH_DEATH, false)) return finish(EXIT_WITH_DEATH, module, move);
    if (playing.value == n().zip_fly && handles_exit_code(EXIT_WITH_ZIP, false))
      return finish(EXIT_WITH_ZIP, module, move);
    if (playing.value == n().combat && handles_exit_code(EXIT_WITH_ATTACK, false))
      return finish(EXIT_WITH_ATTACK, module, move);
    return fall_test(move);
  }
  // While one of these holds, being off the ground belongs to the reaction and must not end it.
  // The ragdoll time limit below applies all the same.
  const bool held = als_int(module, n().wall_recovery) != 0 || als_int(module, n().roof_recovery) != 0 ||
                    move_bit(move, 1, move_word1_airborne) || locomotion_ignores_gravity();
  if (!held && is_airborne()) return fall_test(move);
  if (ph != nullptr && (ph->flags & physical_interface::flag_biped_running) != 0 &&
      get_time_in_state() >= ragdoll_reaction_time)
    return fall_test(move);
  return finish(NO_EXIT, module, move);
}

// Success is decided by fall_test and writes no variables. For other codes the wall contact comes
// first, because it may replace the knock direction that update_als_variables then sends to the
// animation.
uint32_t wounded_state::finish(uint32_t code, als_inode* module, const combo_move_data* move) {
  if (code == EXIT_WITH_SUCCESS) return fall_test(move);
  check_wall_contact(module);
  update_als_variables(module);
  return code;
}

// Chooses the fall when the actor is in the air or his ragdoll has not settled, and nothing
// forbids it: the two no-fall flags, an engaged rope, locomotion that ignores gravity, or a node
// that does not handle the exit. If one of them does, he leaves with success although he may be
// off the ground.
uint32_t wounded_state::fall_test(const combo_move_data*) {
  actor* self = get_actor();
  const physical_interface* ph = self != nullptr ? find_physical_interface(self) : nullptr;
  const bool ragdoll_moving = ph != nullptr && (ph->flags & physical_interface::flag_biped_running) != 0 &&
                              !ph->is_biped_physics_settled(false);
  ai_core* core = get_ai_core();
  const ai_rappel_inode* rope = core != nullptr ? as_rappel_module(core->get_inode(25)) : nullptr;
  const bool on_rope = rope != nullptr && rope->has_engaged_rope();
  if ((is_airborne() || ragdoll_moving) && self != nullptr && (self->flags2 & no_fall_flags2) == 0 && !on_rope &&
      !locomotion_ignores_gravity() && handles_exit_code(EXIT_WITH_FALL, false))
    return EXIT_WITH_FALL;
  return EXIT_WITH_SUCCESS;
}

void wounded_state::check_wall_contact(als_inode* module) {
  physical_interface* ph = find_physical_interface(get_actor());
  if (ph == nullptr || !ph->has_surface_contact()) return;
  entity_base* linked = ph->get_linked_entity();
  // Touching another actor is not a wall collision and leaves the knock direction as it is.
  if (linked != nullptr && linked->is_actor()) return;
  const vector3d normal = ph->held_contact_normal;
  if (normal.y > wall_normal_limit || normal.y < -wall_normal_limit) return;
  // The speed reported is the part of the velocity along the wall's normal: (3, 0, 4) against the
  // normal (-1, 0, 0) gives d = -3 and a speed of 3. When that part is almost nothing, the whole
  // horizontal speed is reported.
  const float d = vector3d_dot(velocity, normal);
  const float lx = std::fabs(d) > 0.01f ? d * normal.x : velocity.x;
  const float lz = std::fabs(d) > 0.01f ? d * normal.z : velocity.z;
  if (module != nullptr) {
    module->set_float_param(als_var::HAD_WALL_COLLISION, 1.0f, 0);
    module->set_float_param(als_var::COLLISION_LATERAL_SPEED, std::sqrt(lx * lx + lz * lz), 0);
  }
  // From here on he is turned by the wall instead of the hit; update_als_variables, called next by
  // finish, already uses this direction.
  knock_direction = normal;
}

// Called at activation before the state is requested and again on frames that pass through finish,
// so a knock direction changed by a wall reaches the running animation.
void wounded_state::update_als_variables(als_inode* module) {
  if (module == nullptr) return;
  update_recovery_vectors(*module);
  actor* self = get_actor();
  const vector3d x = unit(axis(self, 0));
  const vector3d y = unit(axis(self, 1));
  const vector3d z = unit(axis(self, 2));
  const vector3d& d = knock_direction;
  // The layer is found once for the ten writes: each write by layer number
  // would search the system's layers again.
  als::state_machine* layer = module->get_layer_machine(0);
  // The by-name reads on that machine too (as als_int: 0 without one).
  auto layer_int = [layer](uint32_t name) {
    return layer != nullptr ? layer->get_int_param_or_default(name, 0, nullptr) : 0;
  };
  // During a recovery or a forced wall facing the forward vector is not written, so the knock
  // direction does not override the facing those states need.
  if (layer_int(n().wall_recovery) == 0 && layer_int(n().roof_recovery) == 0 &&
      layer_int(n().force_wall_face) == 0) {
    vector3d forward = d;
    const int32_t wounded_dir = layer_int(n().wounded_dir);
    switch (wounded_dir) {
      case -1:
        forward = z;
        break;
      case 1:
      case 3: {
        // Both cases turn his facing about his up axis by an angle taken from where the knock
        // lies. A knock along his side axis gives an angle of 0 for case 1 and keeps his facing;
        // case 3 negates both parts, which is half a turn further.
        const bool away = wounded_dir == 3;
        const float along_z = vector3d_dot(d, z);
        const float along_x = vector3d_dot(d, x);
        matrix4x4 r;
        r.set_rotation_about_axis(y, away ? fast_atan2(-along_z, -along_x) : fast_atan2(along_z, along_x));
        forward = turn(z, r);
        break;
      }
      case 2:
        forward = neg(d);
        break;
      default:
        break;
    }
    module->set_vector_param_on(layer, als_var::DESIRED_FORWARD_VECTOR, forward, 0);
  }
  module->set_float_param_on(layer, als_var::WOUNDED_STUN_DURATION, stun_duration, 0);
  module->set_float_param_on(layer, als_var::WOUNDED_KNOCKDOWN_DURATION, knockdown_duration, 0);
  module->set_float_param_on(layer, als_var::KNOCKBACK_SCALE, knockback_scale, 0);
  module->set_float_param_on(layer, als_var::KNOCKUP_SCALE, knockup_scale, 0);
  module->set_float_param_on(layer, als_var::KNOCKDOWN_SCALE, knockdown_scale, 0);
  module->set_float_param_on(layer, als_var::AIR_KNOCKBACK_SCALE, air_knockback_scale, 0);
  module->set_float_param_on(layer, als_var::AIR_KNOCKUP_SCALE, air_knockup_scale, 0);
  module->set_float_param_on(layer, als_var::AIR_KNOCKDOWN_SCALE, air_knockdown_scale, 0);
  module->set_float_param_on(layer, als_var::AIR_HIT_REACT_LEVEL, air_hit_react_level, 0);
}

// Sends the hit's direction and levels to the animation, relative to the actor's own axes.
// Activation calls it once, before the request, so later wall contacts do not change the reported
// direction.
void wounded_state::set_hit_react_variables(als_inode* module) {
  actor* self = get_actor();
  const damage_interface* damage = module != nullptr && self != nullptr ? damage_interface_of(self) : nullptr;
  if (damage == nullptr) return;
  const damage_info& hit = kept_damage_of(damage);
  vector3d x = unit(axis(self, 0));
  vector3d y = unit(axis(self, 1));
  vector3d z = unit(axis(self, 2));
  if (y.y > -lying_up_limit && y.y < lying_up_limit) {
    // On his side or back: the direction is read in a level frame that
    // faces along his up axis.
    matrix4x4 level;
    // Lying down, his forward axis may point at the sky or the ground and give no usable angle, so
    // his up axis, from feet to head, serves as the facing.
    level.set_from_facing_up(y, world_up, vector3d(0.0f, 0.0f, 0.0f));
    x = vector3d(level.m[0][0], level.m[0][1], level.m[0][2]);
    y = vector3d(level.m[1][0], level.m[1][1], level.m[1][2]);
    z = vector3d(level.m[2][0], level.m[2][1], level.m[2][2]);
  }
  write_hit_react_variables(module, hit, knock_direction, x, z);
}

// Writes the angle of d around the actor in degrees, 0 up to 360: along z gives 0, along x 90, and
// against x -90, which is raised to 270. The module must not be null; it is used without a test.
void write_hit_react_variables(als_inode* module, const damage_info& hit, const vector3d& d, const vector3d& x,
                               const vector3d& z) {
  float theta = -fast_atan2(-vector3d_dot(d, x), vector3d_dot(d, z));
  if (theta < 0.0f) theta += two_pi;
  als::state_machine* layer = module->get_layer_machine(0);
  module->set_float_param_on(layer, als_var::HIT_REACT_DIRECTION, theta * degrees_per_radian, 0);
  module->set_float_param_on(layer, als_var::HIT_REACT_LEVEL,
                             static_cast<float>(hit_react_level(ground_reaction(hit))), 0);
  module->set_float_param_on(layer, als_var::AIR_HIT_REACT_LEVEL,
                             static_cast<float>(hit_react_level(air_reaction(hit))), 0);
  module->set_vector_param_on(layer, als_var::PHYS_PRIM_FORCE_DIR, hit.direction, 0);
}

// Fits the body to the state just entered: placement, then standing, then velocity. It runs after
// the forced update in activate and on each state change that frame_advance sees.
void wounded_state::on_anim_state_entered(als_inode* module, const combo_move_data* move) {
  actor* self = get_actor();
  if (self == nullptr) return;
  const vector3d& d = knock_direction;
  if (als_int(module, n().force_wall_face) != 0) {
    const float across = d.x * d.x + d.z * d.z;  // |d x up|^2
    // A facing along the world's up axis cannot define a rotation, so a knock direction within
    // about 6 degrees of vertical (a sine below 0.1) leaves him as he is.
    if (across >= 0.01f && d.length_squared() > 0.0001f) {
      const collision_geometry* geometry = self->get_colgeom();
      const float half_radius = geometry != nullptr ? geometry->get_radius() * 0.5f : 0.0f;
      matrix4x4 po;
      // He faces against the knock direction and is moved the same way by half his collision
      // radius: with a radius of 0.8 that is 0.4 units, towards the wall when the direction is a
      // wall's normal.
      po.set_from_facing_up(neg(d), world_up, sub(position_of(self), scale(d, half_radius)));
      self->set_abs_po(po);
    }
  }

  if (standing_interface* si = find_standing_interface(self)) {
    // The flag makes the snap happen once per recovery. It is raised even when the wall point is
    // too far away to snap to.
    if (als_int(module, n().wall_recovery) != 0 && (si->flags & standing_interface::flag_adv_standing) == 0) {
      const ai_core* core = get_ai_core();
      if (core != nullptr && vector3d_distance(position_of(self), core->wall_point) <= wall_snap_reach) {
        const vector3d up = axis(self, 1);
        // The wall's normal becomes his up axis, so the facing must not be parallel to it. His old
        // up axis normally serves; if it already lies along the normal, his forward axis takes its
        // place.
        const vector3d facing = std::fabs(vector3d_dot(up, core->wall_normal)) > 0.9f ? axis(self, 2) : up;
        matrix4x4 po;
        po.set_from_facing_up(facing, core->wall_normal, core->wall_point);
        self->set_abs_po(po);
      }
      si->set_bit(standing_interface::flag_adv_standing, true);
    }
    // An airborne move drops his footing and stops the managing of it, which would pull him back
    // to the floor. Any other move turns it on again and takes one short step at once, so
    // is_airborne has a fresh answer.
    if (move_bit(move, 1, move_word1_airborne)) {
      si->clear_standing();
      si->set_standing_parent(nullptr);
      si->set_bit(standing_interface::flag_allow_manage, false);
    } else {
      si->set_bit(standing_interface::flag_allow_manage, true);
      si->manage_standing(0.01f, true, 1.0f);
    }
  }

  if (physical_interface* ph = find_physical_interface(self)) {
    // Uses the velocity read when the previous state was entered, which is why the new one is read
    // at the very end. It is stored along his own axes and turned into world space with the axes
    // he has after the placement above.
    if (als_int(module, n().maintain_fall_velocity) != 0) {
      const vector3d& v = anim_fall_velocity;
      ph->set_velocity(add(add(scale(axis(self, 0), v.x), scale(axis(self, 1), v.y)), scale(axis(self, 2), v.z)));
    }
    // Comes after the velocity is set, so the cancel also acts on a fall velocity carried over.
    // Without a usable direction from the move, a zero vector is passed with the forced flag on.
    if (move_bit(move, 3, move_word3_self_cancel)) {
      vector3d dir(0.0f, 0.0f, 0.0f);
      bool found = false;
      move->params().get_vector3d(&dir, n().self_cancel_dir, &dir, &found);
      if (dir.length_squared() > 0.0001f)
        ph->cancel_velocity(dir, move_bit(move, 1, move_word1_forced_self_cancel));
      else
        ph->cancel_velocity(vector3d(0.0f, 0.0f, 0.0f), true);
    }
  }
  read_anim_fall_velocity(module);
}

// Keeps the new state's final fall velocity for the next entry, scaled by the hit where the
// animation allows it. With (1, -4, 2), a knockdown scale of 1.5 and a knockback scale of 0.5 it
// becomes (0.5, -6, 1).
void wounded_state::read_anim_fall_velocity(als_inode* module) {
  anim_fall_velocity = als_vector(module, n().final_fall_velocity);
  if (als_int(module, n().allow_knockdown) != 0) anim_fall_velocity.y *= knockdown_scale;
  if (als_int(module, n().allow_knockback) != 0) {
    anim_fall_velocity.x *= knockback_scale;
    anim_fall_velocity.z *= knockback_scale;
  }
}
