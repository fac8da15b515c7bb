/*
 * Lets scripts strike entities and change how they take damage: scales, invulnerability and a few
 * on/off switches. A hit native resolves the entity in its first argument slot, asks for its
 * damage interface, fills a request and passes it to hand_over, which makes the one call into the
 * damage path. Natives that report the damage push a number even when there was nothing to hit, so
 * the script's stack stays balanced. The table at the end ties each function to its script name
 * and to the size of its arguments, which must agree with the offsets the function reads.
 */
#include "natives/damage/entity_damage_natives.h"

#include <array>
#include <optional>

#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/kinds/vehicle.h"
#include "entity/model/entity_base.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_interface_calls.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/script_number.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/script_library.h"
#include "world/missions/mission_manager.h"
#include "world/weapons/frame/vehicle_frame.h"

namespace {

// Arguments lie one after another from the entity on, and the offsets are sums of these two sizes.
// For an entity, three numbers, a vector and an attacker, the vector starts at 4 * n and the
// attacker at 4 * n + v.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

// What every script hit asks of the damage path.
constexpr int32_t script_hit_kind = 8;
constexpr int32_t script_hit_category = 10;  // no per-category scaling
constexpr int32_t mode_plain = 2;
constexpr int32_t mode_reacting = 3;
constexpr int32_t mode_explosion = 4;
constexpr uint32_t flags_no_push = 16;
// The reaction the hero plays when a script's explosion hits him.
constexpr uint32_t hero_explosion_reaction = 6;

// The vehicle conditions invulnerability switches between.
constexpr uint32_t condition_normal = 0;
constexpr uint32_t condition_destroyed = 1;
constexpr uint32_t condition_invulnerable = 3;

// Gives null both for a handle that resolves to nothing and for an object that is not an entity,
// so callers have one case to test.
entity_base* live_entity(uint32_t handle) {
  entity_base* e = entity_base_from_handle(handle);
  return e != nullptr && e->is_entity() ? e : nullptr;
}
entity_base* entity_of(const uint8_t* at) { return live_entity(script_native_word(at, 0)); }

// Accepts null, so the result of entity_of can be passed straight in. The interface table is asked
// first, and the cast is valid because the interface is requested by the damage type.
damage_interface* damage_of(entity_base* e) {
  if (e == nullptr || !interface_table_has_damage(e)) return nullptr;
  return static_cast<damage_interface*>(entity_get_interface(e, interface_type_damage));
}

vector3d position_of(const entity_base* e) {
  vector3d p;
  e->get_abs_position(p);
  return p;
}
// The third row of the world matrix. An entity without one is treated as unrotated, with its z
// axis at (0, 0, 1).
vector3d z_axis_of(const entity_base* e) {
  if (e->world_po == nullptr) return vector3d{0, 0, 1};
  return vector3d{e->world_po->m[2][0], e->world_po->m[2][1], e->world_po->m[2][2]};
}
// Works on its own copy, so the caller's vector keeps its length.
vector3d normalised(vector3d d) {
  d.normalize();
  return d;
}

// One request to the damage interface; the fields the natives never vary
// are filled here.
struct request {
  entity_base* attacker = nullptr;
  int32_t damage = 0;
  // Reaches the damage path only when direct is set; the other call does not pass it.
  float web_damage = 0.0f;
  bool direct = false;  // receive_damage with the web damage, not apply_damage
  int32_t mode = mode_reacting;
  // Both records are borrowed. They must live until hand_over returns, which is why the natives
  // keep them as locals in the same scope as the call or an outer one. Null means that no reaction
  // was asked for.
  const quat3_record* primary = nullptr;
  const quat3_record* secondary = nullptr;
  vector3d position{0, 0, 0};
  vector3d direction{0, 0, 0};
  uint32_t flags = 0;
  vector3d extra{0, 0, 0};
};

// The two calls carry the same hit except for the web damage. The result is the number that the
// reporting natives push as damage dealt.
int32_t hand_over(damage_interface& d, const request& r) {
  const string_hash no_name;
  if (r.direct)
    return d.receive_damage(r.attacker, nullptr, r.damage, r.web_damage, script_hit_kind, r.mode, r.primary,
                            r.secondary, r.position, r.direction, r.flags, no_name, r.extra, script_hit_category, 0,
                            nullptr, 0);
  return d.apply_damage(r.attacker, nullptr, r.damage, script_hit_kind, r.mode, r.primary, r.secondary, r.position,
                        r.direction, r.flags, no_name, r.extra, script_hit_category, 0, nullptr, 0);
}

// The hit of a melee blow: from the live attacker's position, else from one
// unit in front of the victim with no attacker; towards the victim.
void aim_from_attacker(request& r, const entity_base* victim, uint32_t attacker_handle) {
  // A handle that no longer names a live entity counts as no attacker, so the hit still lands,
  // from the fallback position.
  r.attacker = live_entity(attacker_handle);
  const vector3d at = position_of(victim);
  // Without an attacker, a victim at (5, 0, 0) whose z axis is (0, 0, 1) is hit from (5, 0, 1),
  // which gives the direction (0, 0, -1).
  r.position = r.attacker != nullptr ? position_of(r.attacker) : vector3d_add(at, z_axis_of(victim));
  r.direction = normalised(vector3d_sub(at, r.position));
}
// Leaves r.attacker alone, so a caller that has one sets it separately. From (0, 0, 0) to a victim
// at (3, 0, 4) the direction is (0.6, 0, 0.8).
void aim_from_position(request& r, const entity_base* victim, const vector3d& from) {
  r.position = from;
  r.direction = normalised(vector3d_sub(position_of(victim), from));
}

// The id goes through a signed integer first, because converting a negative float straight to an
// unsigned type is undefined in C++, while the step from signed to unsigned wraps.
quat3_record reaction(float id) { return quat3_record(static_cast<uint32_t>(script_number_to_int(id)), 0.0f); }

// An empty value means that no hit was attempted. The script gets 0 for it, the same as for a hit
// that dealt nothing.
void push_dealt(script_stack* s, std::optional<int32_t> dealt) {
  script_stack_push_num(s, dealt ? static_cast<float>(*dealt) : 0.0f);
}

// ---- the fixed-argument hits ----

void apply_damage(script_stack*, const uint8_t* at) {
  // Pushes nothing in either case. The hit has no attacker and no reaction records, and its
  // position stays at the origin.
  entity_base* e = entity_of(at);
  damage_interface* d = damage_of(e);
  if (d == nullptr) return;
  request r;
  r.damage = script_number_to_int(script_native_num(at, n));
  r.mode = mode_plain;
  // Against the victim's own z axis, so the blow runs from its front towards its back.
  r.direction = vector3d_sub(vector3d{0, 0, 0}, z_axis_of(e));
  hand_over(*d, r);
}

void apply_melee_damage(script_stack* s, const uint8_t* at) {
  entity_base* e = entity_of(at);
  damage_interface* d = damage_of(e);
  // Stays empty unless the hit is made. The push stands outside the branch, so the script gets its
  // number on both paths.
  std::optional<int32_t> dealt;
  if (d != nullptr) {
    request r;
    r.damage = script_number_to_int(script_native_num(at, n));
    aim_from_attacker(r, e, script_native_word(at, 2 * n));
    dealt = hand_over(*d, r);
  }
  push_dealt(s, dealt);
}

// (points, primary, secondary, attacker) aimed as a melee blow, or
// (points, primary, secondary, position, attacker) aimed from the position.
template <bool at_position>
void apply_damage_with_react(script_stack* s, const uint8_t* at) {
  entity_base* e = entity_of(at);
  damage_interface* d = damage_of(e);
  std::optional<int32_t> dealt;
  if (d != nullptr) {
    // Declared in the same block as the request, since the request keeps only their addresses.
    const quat3_record primary = reaction(script_native_num(at, 2 * n));
    const quat3_record secondary = reaction(script_native_num(at, 3 * n));
    request r;
    r.damage = script_number_to_int(script_native_num(at, n));
    r.primary = &primary;
    r.secondary = &secondary;
    if (at_position) {
      // The position fills the slots from 4 * n, which moves the attacker's handle behind it. In
      // the other form the handle itself is at 4 * n.
      r.attacker = live_entity(script_native_word(at, 4 * n + v));
      aim_from_position(r, e, script_native_vector(at, 4 * n));
    } else {
      aim_from_attacker(r, e, script_native_word(at, 4 * n));
    }
    dealt = hand_over(*d, r);
  }
  push_dealt(s, dealt);
}

// (points, primary, secondary, direction): from one unit back along the
// normalised direction, which is written back into its argument slots.
template <bool web>
void apply_directed(script_stack* s, const uint8_t* at) {
  entity_base* e = entity_of(at);
  damage_interface* d = damage_of(e);
  std::optional<int32_t> dealt;
  if (d != nullptr) {
    // Normalised before anything else uses it, so the written-back slots and the request hold the
    // same values: (0, 0, 2) becomes (0, 0, 1) in both.
    const vector3d direction = normalised(script_native_vector(at, 4 * n));
    script_slot_write(const_cast<uint8_t*>(at) + 4 * n, direction);
    const quat3_record primary = reaction(script_native_num(at, 2 * n));
    const quat3_record secondary = reaction(script_native_num(at, 3 * n));
    request r;
    const float amount = script_native_num(at, n);
    // The web form passes its amount as a float and leaves the ordinary damage at 0. The other
    // form turns the amount into whole points and leaves the web damage at 0.
    if (web) {
      r.direct = true;
      r.web_damage = amount;
    } else {
      r.damage = script_number_to_int(amount);
    }
    r.primary = &primary;
    r.secondary = &secondary;
    r.direction = direction;
    r.position = vector3d_add(position_of(e), direction);
    dealt = hand_over(*d, r);
  }
  push_dealt(s, dealt);
}

void apply_web_damage(script_stack* s, const uint8_t* at) {
  entity_base* e = entity_of(at);
  damage_interface* d = damage_of(e);
  std::optional<int32_t> dealt;
  if (d != nullptr) {
    request r;
    // The request keeps its reacting mode and zero ordinary damage, so web damage is all this hit
    // carries.
    r.direct = true;
    r.web_damage = script_native_num(at, n);
    r.direction = vector3d_sub(vector3d{0, 0, 0}, z_axis_of(e));
    dealt = hand_over(*d, r);
  }
  push_dealt(s, dealt);
}

// (points, explosion position[, extra vector]): the hero reacts with his
// explosion reaction; anyone else takes the explosion mode and the extra.
template <bool with_extra>
void apply_explosive(script_stack*, const uint8_t* at) {
  entity_base* e = entity_of(at);
  damage_interface* d = damage_of(e);
  if (d == nullptr) return;
  // Declared outside the hero branch because the request may still point to it when hand_over
  // runs.
  const quat3_record hero_reaction(hero_explosion_reaction, 0.0f);
  request r;
  r.damage = script_number_to_int(script_native_num(at, n));
  aim_from_position(r, e, script_native_vector(at, 2 * n));
  // The hero keeps the default reacting mode, and an extra vector passed for him is not read.
  if (e->is_hero()) {
    r.primary = &hero_reaction;
    r.secondary = &hero_reaction;
  } else {
    r.mode = mode_explosion;
    // The extra vector lies behind the entity, the points and the position. In the form without
    // it, the request's zero vector stands.
    if (with_extra) r.extra = script_native_vector(at, 2 * n + v);
  }
  // The result is dropped, as this native pushes nothing to the script.
  hand_over(*d, r);
}

// ---- the variadic hits: reaction records from the extras ----

// The extras e0..e9 after the fixed arguments, with their defaults; the
// secondary record copies the primary's id and first two scales unless
// given its own.
void reaction_records(const uint8_t* extras, int32_t present, quat3_record* primary, quat3_record* secondary) {
  // An optional tells an extra that was not passed from one passed as 0, which a plain float could
  // not.
  std::array<std::optional<float>, 10> e;
  // The count present is negative when fixed arguments were left out too, for example 0 - 2 = -2.
  // The loop then does not run and no slot is read.
  for (int32_t i = 0; i < present && i < 10; ++i) e[i] = script_native_num(extras, i * n);
  const float e0 = e[0].value_or(0.0f), e1 = e[1].value_or(1.0f), e2 = e[2].value_or(1.0f);
  const float e3 = e[3].value_or(1.0f), e4 = e[4].value_or(0.0f);
  // These fall back on the primary's values after its own defaults are applied, so they must come
  // after e0 to e2. With extras 7 and 0.5 alone, both records get id 7 and scales 0.5, 1 and 1.
  const float e5 = e[5].value_or(e0), e6 = e[6].value_or(e1), e7 = e[7].value_or(e2);
  // These two do not follow the primary: an e3 of 2 still leaves the secondary's third scale at 1
  // unless e8 is given.
  const float e8 = e[8].value_or(1.0f), e9 = e[9].value_or(0.0f);
  *primary = quat3_record(static_cast<uint32_t>(script_number_to_int(e0)), e4);
  // The scales are written after the assignment above, which replaces the whole record and would
  // wipe them out.
  primary->entries[0][0] = e1;
  primary->entries[1][0] = e2;
  primary->entries[2][0] = e3;
  *secondary = quat3_record(static_cast<uint32_t>(script_number_to_int(e5)), e9);
  secondary->entries[0][0] = e6;
  secondary->entries[1][0] = e7;
  secondary->entries[2][0] = e8;
}

// Widths in slots of the optional arguments, without the entity: 1 for a number or handle, 3 for a
// vector. Here that is points, attacker and ten extras; the positioned list has the vector as its
// second entry and so one entry more.
constexpr std::array<uint8_t, 12> plain_slots = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
constexpr std::array<uint8_t, 13> positioned_slots = {1, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// (points, attacker, e0..e9) or (points, position, attacker, e0..e9): the
// optional-argument count names how many are passed (the position one),
// read through the frame's bounded reader, which faults the thread on a
// count out of range. A fixed argument left out reads as 0 or no attacker.
template <bool positioned, uint32_t flags>
class damage_with_scales final : public script_library_function {
 public:
  using script_library_function::script_library_function;
  bool body(script_stack* stack) override {
    const std::span<const uint8_t> slots =
        positioned ? std::span<const uint8_t>(positioned_slots) : std::span<const uint8_t>(plain_slots);
    int32_t count = 0;
    const uint8_t* at = script_native_pop_optional(stack, n, slots, &count);
    // With no argument block there is nothing to read and no result is pushed.
    if (at == nullptr) return true;
    entity_base* e = entity_of(at);
    damage_interface* d = damage_of(e);
    std::optional<int32_t> dealt;
    if (d != nullptr) {
      // How many of the optional arguments come before the extras.
      const int32_t fixed = positioned ? 3 : 2;
      const uint8_t* arg = at + n;
      request r;
      // Each read is guarded by the count, because slots beyond it hold no argument of this call.
      if (count > 0) r.damage = script_number_to_int(script_native_num(arg, 0));
      if (positioned) {
        const vector3d from = count > 1 ? script_native_vector(arg, n) : vector3d{0, 0, 0};
        r.attacker = count > 2 ? live_entity(script_native_word(arg, n + v)) : nullptr;
        aim_from_position(r, e, from);
      } else {
        // Without an attacker argument, handle 0 leads to the fallback that strikes from one unit
        // in front of the victim.
        aim_from_attacker(r, e, count > 1 ? script_native_word(arg, n) : 0);
      }
      const uint8_t* extras = positioned ? arg + 2 * n + v : arg + 2 * n;
      quat3_record primary, secondary;
      // Five arguments in the plain form are points, attacker and three extras, so 5 - 2 = 3
      // extras are read. With none, both records are still passed, with id 0 and all scales 1.
      reaction_records(extras, count - fixed, &primary, &secondary);
      r.primary = &primary;
      r.secondary = &secondary;
      r.flags = flags;
      dealt = hand_over(*d, r);
    }
    push_dealt(stack, dealt);
    return true;
  }
};

// ---- damage flags and scales ----

void get_last_attacker(script_stack* s, const uint8_t* at) {
  // Pushes a handle as a raw word, not as a number. 0 stands for both no attacker and no damage
  // interface.
  const damage_interface* d = damage_of(entity_of(at));
  const entity_base* last = d != nullptr ? d->get_last_attacker() : nullptr;
  script_stack_push_word(s, last != nullptr ? last->handle : 0);
}
// Accepts 0 up to attack_class_count - 1. Negative values are turned away while still signed,
// before the cast could make them large, and on false the output is left as it was.
bool scale_slot(float value, uint32_t* slot) {
  const int32_t i = script_number_to_int(value);
  if (i < 0 || i >= static_cast<int32_t>(damage_interface::attack_class_count)) return false;
  *slot = static_cast<uint32_t>(i);
  return true;
}
void set_damage_scale_slot(script_stack*, const uint8_t* at) {
  uint32_t slot = 0;
  damage_interface* d = damage_of(entity_of(at));
  // A slot out of range is ignored, and the interface is tested first so that nothing is called
  // through null.
  if (d != nullptr && scale_slot(script_native_num(at, n), &slot)) d->set_damage_scale(slot, script_native_num(at, 2 * n));
}
void set_damage_scale_all(script_stack*, const uint8_t* at) {
  if (damage_interface* d = damage_of(entity_of(at))) d->set_damage_scale(script_native_num(at, n));
}
// The fallback is 1, which scales nothing, so a script may multiply by the answer even for an
// unknown slot or an entity without damage.
void get_damage_scale(script_stack* s, const uint8_t* at) {
  uint32_t slot = 0;
  const damage_interface* d = damage_of(entity_of(at));
  const bool known = d != nullptr && scale_slot(script_native_num(at, n), &slot);
  script_stack_push_num(s, known ? d->get_damage_scale(slot) : 1.0f);
}
void set_invulnerable(script_stack*, const uint8_t* at) {
  entity_base* e = entity_of(at);
  if (e == nullptr) return;
  const bool on = script_native_flag(script_native_num(at, n));
  if (e->is_vehicle()) {
    auto* car = static_cast<vehicle*>(e);
    // Read once, before either change. A destroyed vehicle keeps its condition when
    // invulnerability is asked for, and a release restores the normal condition only from the
    // invulnerable one, so neither call can bring a wreck back.
    const uint32_t condition = vehicle_get_condition(car);
    if (on && condition != condition_destroyed) vehicle_set_condition(car, condition_invulnerable);
    if (!on && condition == condition_invulnerable) vehicle_set_condition(car, condition_normal);
  }
  // The hero's requests are counted, so one script's release cannot undo
  // another's hold; a release with none held changes nothing.
  if (e->is_hero() && g_mission_manager != nullptr) {
    int32_t& held = g_mission_manager->hero_invulnerable_count;
    if (on) {
      ++held;
    } else {
      if (held <= 0) return;
      --held;
    }
  }
  e->set_flags2(entity_base::flags2_invulnerable, on);
}
// Looks at the entity's own flag and not at the damage interface, so it also works on entities
// that have none.
void is_invulnerable(script_stack* s, const uint8_t* at) {
  const entity_base* e = entity_of(at);
  script_native_push_bool(s, e != nullptr && (e->flags2 & entity_base::flags2_invulnerable) != 0);
}
void is_immune_to_death(script_stack* s, const uint8_t* at) {
  const damage_interface* d = damage_of(entity_of(at));
  script_native_push_bool(s, d != nullptr && (d->flags & damage_interface::flag_death_immune_a) != 0);
}
// Changes one bit in place and keeps the others: with word 5 and bit 4, off gives 1 and on gives
// 5.
void set_damage_bit(uint32_t& word, uint32_t bit, bool on) { word = on ? (word | bit) : (word & ~bit); }
// The stored bit has the opposite sense, so enabling clears it. The test is written as a negated >
// 0, which makes 0, negative values and NaN all set the bit and so disable the push.
void enable_push_away(script_stack*, const uint8_t* at) {
  if (damage_interface* d = damage_of(entity_of(at)))
    set_damage_bit(d->flags2, damage_interface::flag2_no_push_away, !(script_native_num(at, n) > 0.0f));
}
// Here the bit has the same sense as the argument: a value above 0 sets it, anything else clears
// it.
void enable_die_on_fall(script_stack*, const uint8_t* at) {
  if (damage_interface* d = damage_of(entity_of(at)))
    set_damage_bit(d->flags, damage_interface::flag_die_on_impact, script_native_num(at, n) > 0.0f);
}
void enable_pain_sounds(script_stack*, const uint8_t* at) {
  if (damage_interface* d = damage_of(entity_of(at))) {
    const float value = script_native_num(at, n);
    // The magnitude counts, not the sign, so -1 turns the sounds on, unlike in the two switches
    // above, while a value as small as 0.00005 counts as off. The stored bit is again the opposite
    // one.
    const bool on = script_native_above(value < 0.0f ? -value : value, 0.0001f);
    set_damage_bit(d->flags2, damage_interface::flag2_no_pain_sounds, !on);
  }
}

// bytes covers the whole argument block, the entity's slot included. A function that reads a
// handle at 4 * n + v therefore needs 5 * n + v.
template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// When a function reads another argument, its size here has to grow with it. The hits with scales
// use script_native_entry instead, as they take their variable arguments off the stack themselves.
const script_core_native all[] = {
    entry<2 * n, apply_damage>({6, 179, "slf__entity__apply_damage__num__t"}),
    entry<3 * n, apply_melee_damage>({6, 32, "slf__entity__apply_melee_damage__num__entity__t"}),
    entry<5 * n, apply_damage_with_react<false>>(
        {6, 472, "slf__entity__apply_damage_with_react__num__num__num__entity__t"}),
    entry<5 * n + v, apply_damage_with_react<true>>(
        {6, 180, "slf__entity__apply_damage_with_react_at_pos__num__num__num__vector3d__entity__t"}),
    entry<4 * n + v, apply_directed<false>>(
        {6, 326, "slf__entity__apply_damage_with_directed_react__num__num__num__vector3d__t"}),
    entry<2 * n, apply_web_damage>({6, 471, "slf__entity__apply_web_damage__num__t"}),
    entry<4 * n + v, apply_directed<true>>(
        {6, 30, "slf__entity__apply_web_damage_with_directed_react__num__num__num__vector3d__t"}),
    script_native_entry<damage_with_scales<false, 0>>(
        {6, 31, "slf__entity__apply_damage_with_react_and_scales__num__entity__t"}),
    script_native_entry<damage_with_scales<true, 0>>(
        {6, 327, "slf__entity__apply_damage_with_react_and_scales_at_pos__num__vector3d__entity__t"}),
    script_native_entry<damage_with_scales<true, flags_no_push>>(
        {6, 473, "slf__entity__apply_damage_with_react_and_scales_at_pos_no_physics__num__vector3d__entity__t"}),
    entry<2 * n + v, apply_explosive<false>>({6, 181, "slf__entity__apply_explosive_damage__num__vector3d__t"}),
    entry<2 * n + 2 * v, apply_explosive<true>>(
        {6, 33, "slf__entity__apply_explosive_damage__num__vector3d__vector3d__t"}),
    entry<n, get_last_attacker>({6, 182, "slf__entity__get_last_entity_that_damaged_me__t"}),
    entry<3 * n, set_damage_scale_slot>({6, 329, "slf__entity__set_damage_scale__num__num__t"}),
    entry<2 * n, set_damage_scale_all>({6, 475, "slf__entity__set_damage_scale__num__t"}),
    entry<2 * n, get_damage_scale>({6, 34, "slf__entity__get_damage_scale__num__t"}),
    entry<2 * n, set_invulnerable>({6, 322, "slf__entity__set_invulnerable__num__t"}),
    entry<n, is_invulnerable>({6, 321, "slf__entity__is_invulnerable__t"}),
    entry<n, is_immune_to_death>({6, 467, "slf__entity__is_immune_to_death_from_damage__t"}),
    entry<2 * n, enable_push_away>({6, 26, "slf__entity__enable_push_away_force_on_damage__num__t"}),
    entry<2 * n, enable_die_on_fall>({6, 175, "slf__entity__enable_die_on_fall_damage__num__t"}),
    entry<2 * n, enable_pain_sounds>({6, 325, "slf__entity__enable_pain_sounds__num__t"}),
};

}  // namespace

// The span refers to a static array, so it stays valid for the whole run.
std::span<const script_core_native> entity_damage_natives() { return all; }
