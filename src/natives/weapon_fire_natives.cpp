/*
 * Reads script arguments at fixed byte offsets, resolves the firing entity from its handle and
 * passes the shot to the weapon code. A call whose entity does not resolve does nothing.
 */
#include "natives/weapon_fire_natives.h"

#include "ai/weapons/ai_fire_weapon.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_base.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"

namespace {

constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

// (target, point) on the weapon entity, which fires as its own shooter.
template <int32_t type>
void fire_as(script_stack*, const uint8_t* at) {
  entity_base* weapon = entity_base_from_handle(script_native_word(at, 0));
  if (weapon == nullptr) return;
  // The target goes on as a raw handle word; only the weapon's handle is resolved here.
  fire_weapon(weapon, weapon->handle, type, true, script_native_word(at, n), script_native_vector(at, 2 * n));
}

// (weapon name, fire type, target, point) on the actor.
void fire_by_name(script_stack*, const uint8_t* at) {
  entity_base* actor = entity_base_from_handle(script_native_word(at, 0));
  const char* name = script_native_str(at, n);
  if (actor == nullptr || name == nullptr) return;
  fire_ai_weapon_by_name(actor, string_hash(name).value, script_native_num(at, 2 * n), script_native_word(at, 3 * n),
                         script_native_vector(at, 4 * n));
}

// Each entry's byte count must match the offsets its function reads: fire_by_name reads four slots
// and then a vector at 4 * n, hence 4 * n + v.
const script_core_native all[] = {
    script_argument_entry<2 * n + v, fire_as<ai_fire_type::gun>>("slf__entity__weapon_fire_as_gun__entity__vector3d__t"),
    script_argument_entry<2 * n + v, fire_as<ai_fire_type::rocket>>(
        "slf__entity__weapon_fire_as_rocket__entity__vector3d__t"),
    script_argument_entry<2 * n + v, fire_as<ai_fire_type::grenade>>(
        "slf__entity__weapon_fire_as_grenade__entity__vector3d__t"),
    script_argument_entry<4 * n + v, fire_by_name>("slf__entity__fire_weapon__str__num__entity__vector3d__t"),
};

}  // namespace

std::span<const script_core_native> weapon_fire_natives() { return all; }
