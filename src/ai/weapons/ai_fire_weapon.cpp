/*
 * Fires a weapon entity for an actor as a gun, grenade or rocket. Calls by name or by entry end in
 * fire_weapon, which settles an aim point (given, taken from the target, or estimated with a ray)
 * before it fires or launches. The launch helpers steer a shot by overwriting the weapon's own
 * fire direction or speed, launching, and, but for one grenade case, putting the saved values
 * back, so those steps must keep their order. stop_firing works on the weapon module's queue and
 * slots instead of the weapon entity.
 */
#include "ai/weapons/ai_fire_weapon.h"

#include <cmath>
#include <cstdlib>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/weapons/ai_weapon_inode.h"
#include "core/math/matrix4x4.h"
#include "core/math/scalar/saturating_trunc.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/launch_arcs.h"
#include "ai/weapons/ai_weapon_interfaces.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"

namespace {

using namespace local_collision;

// The entities a shot ray may hit: targets, and what blocks beams.
using shot_predicate =
    entfilter_AND<entfilter_AND<entfilter_OR<entfilter_ALLOWED_TARGET, entfilter_AND<entfilter_BLOCKS_BEAMS, entfilter_NO_CAPSULES>>,
                                entfilter_OR<entfilter_BLOCKS_BEAMS, entfilter_CAPSULES_ONLY>>,
                  entfilter_LINESEG_TEST>;

constexpr float gravity = 9.8f;
// The radius the actor's segment test gives an aimed shot.
constexpr float aimed_segment_radius = 0.25f;

// Handle 0 stands for no entity and is not looked up. Callers take a null answer to mean that the
// entity is gone.
entity_base* resolve(uint32_t handle) { return handle != 0 ? entity_base_from_handle(handle) : nullptr; }

vector3d position_of(const entity_base* e) {
  vector3d p(0.0f, 0.0f, 0.0f);
  if (e != nullptr) e->get_abs_position(p);
  return p;
}

// The rows of the world matrix are the entity's axes: 0 is x, 1 is y, 2 is z, the one used as
// forward. Without an entity or a matrix the matching world axis comes back, so callers get a unit
// vector and need no check.
vector3d axis_of(const entity_base* e, int row) {
  if (e == nullptr || e->world_po == nullptr) {
    return row == 0 ? vector3d(1.0f, 0.0f, 0.0f) : row == 1 ? vector3d(0.0f, 1.0f, 0.0f) : vector3d(0.0f, 0.0f, 1.0f);
  }
  return vector3d(e->world_po->m[row][0], e->world_po->m[row][1], e->world_po->m[row][2]);
}

// Multiplies v as a row vector, which matches axes stored in rows. Row 3 is not read, so a
// translation in the matrix has no effect on a direction.
vector3d times_rotation(const vector3d& v, const matrix4x4& r) {
  return vector3d(v.x * r.m[0][0] + v.y * r.m[1][0] + v.z * r.m[2][0],
                  v.x * r.m[0][1] + v.y * r.m[1][1] + v.z * r.m[2][1],
                  v.x * r.m[0][2] + v.y * r.m[1][2] + v.z * r.m[2][2]);
}

float unit_random() { return static_cast<float>(rand()) / 32767.0f; }

// The vector parameter "target_offset_vector" of the shooter's basic
// module, (0, 0, 0) without one.
vector3d target_offset(entity_base* shooter) {
  vector3d offset(0.0f, 0.0f, 0.0f);
  static const uint32_t name = compute_string_hash("target_offset_vector");
  ai_core* core = shooter != nullptr ? ai_core_of(shooter) : nullptr;
  ai_basic_inode* basic = ai_get_basic_inode(core);
  if (basic == nullptr) return offset;
  const vector3d zero(0.0f, 0.0f, 0.0f);
  basic->params().get_vector3d(&offset, name, &zero, nullptr);
  return offset;
}

// Where an aimed gun shot at T goes: T's aim member or bone (its damage
// interface names it), offset, and for an actor the point where the segment
// from the muzzle meets its shape.
vector3d gun_target_point(entity_base* shooter, entity_base* t, const vector3d& origin) {
  // Stays 0 when the target has no damage interface of this class. The lookup below may then find
  // no member, and the entity's own position remains the aim point.
  uint32_t member = 0;
  if (generic_interface* g = entity_get_interface(t, interface_type_damage))
    if (g->is_a(damage_interface::mash_class_hash)) member = static_cast<damage_interface*>(g)->get_target_member_name();
  vector3d q = position_of(t);
  if (t->is_conglomerate()) {
    const conglomerate* c = static_cast<const conglomerate*>(t);
    const int16_t index = c->find_member_index(member);
    vector3d at;
    if (index >= 0 && c->get_member_abs_position(index, at)) q = at;
  }
  // The offset goes on before the segment test, so it shifts the end of the segment and the hit
  // point still lies on the actor's shape.
  q = vector3d_add(q, target_offset(shooter));
  if (!t->is_actor()) return q;
  actor* a = static_cast<actor*>(t);
  vector3d hit, normal;
  if (a->line_check(origin, q, &hit, &normal, aimed_segment_radius, 0)) return hit;
  return q;
}

vector3d thrown_direction(entity_base* w) {
  vector3d d(0.0f, 0.0f, 1.0f);
  weapons_hooks().fire_direction(w, &d);
  return d;
}

void launch_rocket(entity_base* w, uint32_t target, const vector3d& p) {
  const vector3d d0 = thrown_direction(w);
  vector3d l = d0;
  const uint32_t f2 = weapon_word_of(w, weapon_word::flags2);
  const uint32_t wf = weapon_word_of(w, weapon_word::weapon_flags);
  const bool keeps = (f2 & (weapon_flag2::rocket_keeps_direction_a | weapon_flag2::rocket_keeps_direction_b)) != 0;
  // A weapon flagged to keep its direction launches along the stored one, unless rocket_aims is
  // also set, which wins. In the other cases the rocket is turned towards p.
  if (!keeps || (wf & weapon_kind_flag::rocket_aims) != 0) {
    const vector3d d = vector3d_sub(p, position_of(w));
    const float len = d.length();
    // With p practically on the weapon there is no direction to take and the division would blow
    // up, so l keeps the stored direction.
    if (len > 0.0001f) weapon_world_to_local_direction(w, vector3d_scale(d, 1.0f / len), &l, w);
  }
  weapons_hooks().set_fire_direction(w, l, true);
  weapons_hooks().launch(w, target, p);
  // The direction is weapon state that outlasts the launch. Without this step the next shot would
  // start from this shot's aim.
  weapons_hooks().set_fire_direction(w, d0, false);
}

void launch_grenade(entity_base* shooter, entity_base* w, const vector3d& origin, uint32_t target,
                    const vector3d& p) {
  const uint32_t f2 = weapon_word_of(w, weapon_word::flags2);
  // Without a point there is no arc to solve, so the grenade leaves with the weapon's present
  // speed and direction.
  if (vector3d_is_unset(p)) {
    if ((f2 & weapon_flag2::thrown_world_direction) != 0) {
      // The direction stays changed after the launch.
      entity_base* holder = weapon_holder(w);
      weapons_hooks().set_fire_direction(w, axis_of(holder != nullptr ? holder : w, 2), true);
    }
    weapons_hooks().launch(w, target, p);
    return;
  }
  const float s0 = weapons_hooks().launch_speed(w);
  const vector3d d0 = thrown_direction(w);
  vector3d dw;
  weapon_world_fire_direction(w, d0, &dw, w);
  const float g = gravity * 1.0f;
  const vector3d v_low = vector3d_scale(dw, s0 * 0.5f);
  const vector3d v_high = vector3d_scale(dw, s0 * 2.0f);
  // The two reference throws use half and double the weapon's speed. At speed 10 and 45 degrees
  // up, speed 5 rises 0.64 and carries 2.55, while speed 20 rises 10.2 and carries 40.8.
  float h_low = ballistic_apex_height(v_low, g);
  float h_high = ballistic_apex_height(v_high, g);
  float r_low = ballistic_range(v_low, g);
  float r_high = ballistic_range(v_high, g);
  // A level or downward throw gives 0 for all four values. The floors turn them into 0.1 and 0.11,
  // which keeps high above low and the divisor r_high - r_low above zero.
  if (h_low < 0.1f) h_low = 0.1f;
  if (h_high < h_low + 0.01f) h_high = h_low + 0.01f;
  if (r_low < 0.1f) r_low = 0.1f;
  if (r_high < r_low + 0.01f) r_high = r_low + 0.01f;

  vector3d direction = d0;
  float speed = s0;
  bool world_stored = false;
  // This kind flies straight at p: no arc is solved and the speed stays s0, already multiplied
  // into the direction.
  if ((f2 & weapon_flag2::thrown_world_direction) != 0) {
    vector3d d = vector3d_sub(p, origin);
    d.normalize();
    direction = vector3d_scale(d, s0);
    world_stored = true;
  } else {
    const float dy = p.y - origin.y;
    const float dx = p.x - origin.x;
    const float dz = p.z - origin.z;
    const float hd = std::sqrt(dx * dx + dz * dz);
    // A target at or above the high throw's apex is out of reach for these arcs, so direction and
    // speed stay as the weapon has them.
    if (!(dy >= h_high)) {
      float apex;
      if (hd <= r_low) {
        apex = origin.y + h_low;
      } else if (hd >= r_high) {
        apex = origin.y + h_high;
      } else {
        // The apex grows linearly with horizontal distance between the two throws. With ranges
        // 2.55 and 40.8, a target 21.7 away gives f = 0.5 and an apex 5.42 above the origin,
        // midway between 0.64 and 10.2.
        float f = (hd - r_low) / (r_high - r_low);
        f = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
        apex = origin.y + h_low + (h_high - h_low) * f;
      }
      // The arc has to pass above the target to come down on it, so the apex is at least 1 over p,
      // even if that exceeds the high throw's.
      if (p.y + 1.0f > apex) apex = p.y + 1.0f;
      vector3d v;
      calc_launch_vector(v, origin, p, apex, 1.0f);
      speed = v.length();
      // The launch velocity is split into length and unit direction because the weapon stores them
      // apart. A speed near zero has no direction to divide out, so the shooter's z axis stands
      // in.
      const vector3d world = speed < 0.0001f ? axis_of(shooter, 2) : vector3d_scale(v, 1.0f / speed);
      weapon_world_to_local_direction(w, world, &direction, w);
    }
  }
  // A world direction is stored as it is, scaled by the speed.
  weapons_hooks().set_fire_direction(w, direction, !world_stored);
  weapons_hooks().set_launch_speed(w, speed);
  weapons_hooks().launch(w, target, p);
  // d0 was read from the weapon in its stored form, so it goes back with false, as it is.
  weapons_hooks().set_fire_direction(w, d0, false);
  weapons_hooks().set_launch_speed(w, s0);
}

}  // namespace

bool vector3d_is_unset(const vector3d& v) {
  return vector3d_length_squared(vector3d_sub(v, ai_unset_position)) < 0.0001f;
}

float ballistic_apex_height(const vector3d& v, float g) {
  // Time to the top of the flight. A level or falling throw has no top after the launch and
  // answers 0. With v.y = 9.8 and g = 9.8, t is 1 and the height 9.8 - 4.9 = 4.9.
  const float t = v.y / g;
  if (!(t > 0.0f)) return 0.0f;
  return v.y * t - 0.5f * g * t * t;
}

float ballistic_range(const vector3d& v, float g) {
  const float t = v.y / g;
  if (!(t > 0.0f)) return 0.0f;
  // Rise and fall take t each, so this is the distance covered on return to launch height: v = (0,
  // 9.8, 5) with g = 9.8 gives 2 * 1 * 5 = 10.
  return 2.0f * t * std::sqrt(v.x * v.x + v.z * v.z);
}

bool fire_weapon(entity_base* shooter, uint32_t weapon, int32_t type, bool refill, uint32_t target,
                 const vector3d& target_position) {
  entity_base* w = resolve(weapon);
  if (w == nullptr) return false;
  if (type != ai_fire_type::gun && type != ai_fire_type::grenade && type != ai_fire_type::rocket) return false;
  const bool gun = type == ai_fire_type::gun;
  if (gun ? !weapon_has_gun(w) : !weapon_has_thrown(w)) return false;
  const uint32_t f2 = weapon_word_of(w, weapon_word::flags2);
  const bool gun_no_aim = gun && (f2 & weapon_flag2::gun_no_aim_point) != 0;

  vector3d origin = position_of(w);
  if (gun) weapons_hooks().muzzle_point(w, &origin);

  entity_base* t = resolve(target);
  vector3d p = target_position;
  // A position from the caller wins over the target's own; the target then only travels along as a
  // handle.
  if (t != nullptr && vector3d_is_unset(p)) {
    if (!gun)
      p = vector3d_add(position_of(t), target_offset(shooter));
    else if (!gun_no_aim)
      p = gun_target_point(shooter, t, origin);
  }
  // A handle that no longer resolves counts as no target here, and the estimate replaces it with
  // whatever the ray hit, or 0. Grenades are left out, since launch_grenade handles an unset
  // position itself.
  if (t == nullptr && vector3d_is_unset(p) && (type == ai_fire_type::rocket || (gun && !gun_no_aim))) {
    vector3d normal;
    estimate_shot(shooter, &target, &p, &normal, w, estimate_accuracy, estimate_spread, estimate_range);
  }

  if (gun) {
    // The handle is resolved again because the estimate may have replaced it, and because a stale
    // one can still be here when the caller gave a position.
    if (!gun_no_aim) weapons_hooks().set_aim(w, resolve(target) != nullptr ? target : 0, p);
    if (refill && weapons_hooks().rounds(w) == 0) {
      const int32_t clip = weapons_hooks().clip_size(w);
      // One round is enough for this shot. A clip size below 1 is passed on unchanged, so a weapon
      // with clip size 0 stays at 0 rounds.
      weapons_hooks().set_rounds(w, clip >= 1 ? 1 : clip);
    }
    weapons_hooks().fire(w);
    return true;
  }
  if (type == ai_fire_type::rocket)
    launch_rocket(w, target, p);
  else
    launch_grenade(shooter, w, origin, target, p);
  return true;
}

bool fire_weapon_entry_as(entity_base* shooter, const ai_weapon_entry* entry, int32_t type, bool refill,
                          uint32_t target, const vector3d& target_position) {
  if (entry == nullptr || entry->entity == 0 || resolve(entry->entity) == nullptr) return false;
  return fire_weapon(shooter, entry->entity, type, refill, target, target_position);
}

bool fire_weapon_entry(entity_base* shooter, const ai_weapon_entry* entry, bool refill, uint32_t target,
                       const vector3d& target_position) {
  if (entry == nullptr) return false;
  return fire_weapon_entry_as(shooter, entry, static_cast<int32_t>(entry->category), refill, target,
                              target_position);
}

bool fire_ai_weapon_by_name(entity_base* actor, uint32_t weapon_name, float fire_type, uint32_t target,
                            const vector3d& target_position) {
  ai_weapon_inode* module = ai_weapon_inode_of(actor);
  if (module == nullptr) return false;
  const ai_weapon_entry* entry = module->find_weapon(weapon_name);
  if (!ai_weapon_inode::has_live_entity(entry)) return false;
  // A script number past the integers must not wrap into a valid type.
  const int32_t type = saturating_trunc(fire_type);
  // Type 1 passes this check and is turned down by fire_weapon. Truncation goes towards zero, so
  // 3.7 is a rocket and -0.5 a gun.
  if (type < 0 || type > 3) return false;
  return fire_weapon_entry_as(actor, entry, type, true, target, target_position);
}

bool estimate_shot(entity_base* shooter, uint32_t* out_entity, vector3d* out_point, vector3d* out_normal,
                   entity_base* weapon, float accuracy, float spread, float range) {
  vector3d aim;
  ai_core* core = shooter != nullptr && shooter->is_actor() ? ai_core_of(shooter) : nullptr;
  combat_target_inode* targets = ai_combat_target_of(core);
  entity_base* target = targets != nullptr && targets->has_target() ? targets->get_target_entity() : nullptr;
  if (target != nullptr) {
    aim = position_of(target);
    // Replaces the caller's range, so a target 40 units away is tested over 50 and not cut off at
    // the default 30.
    range = vector3d_distance(aim, position_of(shooter)) + 10.0f;
  } else {
    // One unit ahead is enough, as compute_shot uses aim only for its direction.
    aim = vector3d_add(position_of(shooter), axis_of(shooter, 2));
  }
  return compute_shot(shooter, aim, out_entity, out_point, out_normal, weapon, accuracy, spread, range);
}

bool compute_shot(entity_base* shooter, const vector3d& aim, uint32_t* out_entity, vector3d* out_point,
                  vector3d* out_normal, entity_base* weapon, float accuracy, float spread, float range) {
  entity_base* w = weapon != nullptr ? weapon : shooter;
  if (w == nullptr) return false;
  // The direction runs from the shooter's position to aim, while the ray starts at the weapon or
  // muzzle. The ray is therefore parallel to that line and shifted by the weapon's offset.
  vector3d dir = vector3d_sub(aim, position_of(shooter));
  dir.normalize();
  vector3d origin = position_of(w);
  if (weapon_has_gun(w)) weapons_hooks().muzzle_point(w, &origin);
  if (accuracy < 1.0f) {
    // Scales both random turns. Accuracy 0.75 with a spread of 15 degrees gives 3.75 degrees, or
    // 0.065 radians; accuracy 1 or more skips the block and draws no random numbers.
    const float e = (1.0f - accuracy) * spread;
    matrix4x4 r;
    const float a1 = (2.0f * unit_random() - 1.0f) * e;
    r.set_rotation_about_axis(axis_of(shooter, 0), a1);
    dir = times_rotation(dir, r);
    const float a2 = (2.0f * unit_random() - 1.0f) * e;
    r.set_rotation_about_axis(axis_of(shooter, 1), a2);
    dir = times_rotation(dir, r);
  }
  // The shooter is left out by the filter: switching its collisions off
  // for the ray would hide it from every other thread's checks meanwhile.
  const exclude_entfilter_t<shot_predicate> filter(shooter);
  line_info line(origin, vector3d_add_scaled(origin, dir, range));
  const bool hit = line.check_collision(&filter, shared_static_filter(shared_static_filter_line_segment_test));
  if (hit) {
    if (out_point != nullptr) *out_point = line.hit_position;
    if (out_normal != nullptr) *out_normal = line.hit_normal;
    if (out_entity != nullptr) *out_entity = line.hit_entity;
  } else {
    if (out_point != nullptr) *out_point = vector3d_add_scaled(origin, dir, missed_shot_distance);
    if (out_normal != nullptr) *out_normal = vector3d_scale(dir, -1.0f);
    if (out_entity != nullptr) *out_entity = 0;
  }
  return hit;
}

bool stop_firing(ai_weapon_inode* module, uint32_t hand) {
  if (module == nullptr) return false;
  // The lock must be recursive: for hand 2 the function calls itself twice with it held, so both
  // hands stop under one hold.
  recursive_lock_guard hold(&module->weapon_lock);
  if (hand == 2) {
    const bool right = stop_firing(module, 0);
    // Kept as a separate statement so that the left hand is stopped even when the right one has
    // already answered true.
    const bool left = stop_firing(module, 1);
    return right || left;
  }
  // Guards the index into current below, which is used for hands 0 and 1.
  if (hand >= 2) return false;
  const string_hash name = ai_weapon_inode::get_fire_action_name(hand);
  // The queue may hold several actions of this name, so cancelling repeats until none is found.
  while (module->cancel_action(&name, true)) {
  }
  bool answer = false;
  // Only the slot decides the answer. A slot holding some other action is left alone, and queued
  // actions cancelled above do not by themselves make it true.
  if (module->get_weapon_action(hand) == name.value) {
    module->set_weapon_action(hand, 0);
    answer = true;
  }
  ai_weapon_entry* c = module->current[hand];
  if (ai_weapon_inode::has_live_entity(c)) {
    weapon_ref wi = ai_weapon_inode::get_weapon_interface(c);
    if (wi && (wi.weapon_flags() & weapon_kind_flag::aims_once_drawn) == 0) module->set_aim_wanted(hand, false);
  }
  return answer;
}
