/*
 * Script calls that fire weapons, drive an actor's weapon and fear modules and switch its limbo
 * exemption. A handler gets a pointer to its argument block, whose first slot is the handle of the
 * entity the call is made on. It turns that handle into an entity, module or core, stops or
 * answers a default when this fails, and otherwise acts or pushes one result. No state is kept
 * here between calls. The table at the end ties the handlers to their script names and argument
 * sizes, so an offset in a handler and the size in its entry must change together.
 */
#include "natives/actors/ai/ai_weapon_natives.h"

#include "ai/behaviours/fear_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/weapons/ai_fire_weapon.h"
#include "ai/weapons/ai_weapon_inode.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_base.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"

namespace {

// Argument offsets are sums of these two sizes. A vector lies in place and takes v bytes, so what
// follows one starts v further on: after a handle and a vector the next argument is at n + v, not
// at 2 * n.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

// (target, point) on the weapon entity, which fires as its own shooter.
template <int32_t type>
void fire_as(script_stack*, const uint8_t* at) {
  // A handle that resolves to nothing ends the call before the target and the point are read.
  entity_base* weapon = entity_base_from_handle(script_native_word(at, 0));
  if (weapon == nullptr) return;
  // The target goes on as a raw handle and is not looked up here, so a target of 0 still reaches
  // fire_weapon.
  fire_weapon(weapon, weapon->handle, type, true, script_native_word(at, n), script_native_vector(at, 2 * n));
}

// The weapon module of the member call's actor (null for anything else).
ai_weapon_inode* module_of(const uint8_t* at) {
  // The null and is_actor tests come before ai_weapon_inode_of, so it is asked about actors only,
  // and the callers have a single pointer to test.
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  return e != nullptr && e->is_actor() ? ai_weapon_inode_of(e) : nullptr;
}

// Text that is null gives the key 0 and does not reach string_hash; the lookup by name then runs
// with 0.
uint32_t name_at(script_stack* stack, const uint8_t* at, uint32_t offset) {
  const char* text = script_native_str(stack, at, offset);
  return text != nullptr ? string_hash(text).value : 0;
}

void enable_weapon(script_stack* stack, const uint8_t* at) {
  // Any number other than zero enables, so 0.5 and -1 do too; draw_or_holster below reads its
  // switch differently.
  if (ai_weapon_inode* m = module_of(at)) m->enable_weapon_by_name(name_at(stack, at, n), script_native_num(at, 2 * n) != 0.0f);
}

void enable_all_weapons(script_stack*, const uint8_t* at) {
  if (ai_weapon_inode* m = module_of(at)) m->enable_all_weapons(script_native_num(at, n) != 0.0f);
}

void weapon_available(script_stack* stack, const uint8_t* at) {
  ai_weapon_inode* m = module_of(at);
  // A bool is pushed on every path, so the script gets false when there is no module. The name is
  // read only when there is one.
  script_native_push_bool(stack, m != nullptr && m->is_weapon_available(name_at(stack, at, n)));
}

template <bool draw>
void draw_or_holster(script_stack* stack, const uint8_t* at) {
  ai_weapon_inode* m = module_of(at);
  if (m == nullptr) return;
  // The switch needs more than 0.5: 1 acts at once, while 0.5 and 0 do not.
  const bool immediate = script_native_num(at, 3 * n) > 0.5f;
  // The template argument picks the direction, which lets two table entries share one way of
  // reading the arguments: two weapon names, then the switch.
  if (draw)
    m->equip_weapons_by_name(name_at(stack, at, n), name_at(stack, at, 2 * n), immediate);
  else
    m->unequip_weapons_by_name(name_at(stack, at, n), name_at(stack, at, 2 * n), immediate);
}

void weapon_sys_busy(script_stack* stack, const uint8_t* at) {
  ai_weapon_inode* m = module_of(at);
  script_native_push_bool(stack, m != nullptr && m->busy != 0);
}

void weapon_state(script_stack* stack, const uint8_t* at) {
  ai_weapon_inode* m = module_of(at);
  const ai_weapon_entry* e = m != nullptr ? m->find_weapon(name_at(stack, at, n)) : nullptr;
  // No module and no entry of that name give the same answer, _AI_NUM_WEAPON_STATES, which the
  // tests read as 8.
  const uint32_t state = e != nullptr ? ai_weapon_inode::get_weapon_state(e) : _AI_NUM_WEAPON_STATES;
  script_stack_push_num(stack, static_cast<float>(state));
}

void weapon_entity(script_stack* stack, const uint8_t* at) {
  ai_weapon_inode* m = module_of(at);
  const ai_weapon_entry* e = m != nullptr ? m->find_weapon(name_at(stack, at, n)) : nullptr;
  // e may be null here, so has_live_entity must answer false for null: only its answer guards the
  // read of e->entity. Handle 0 tells the script that there is no entity.
  script_stack_push_word(stack, ai_weapon_inode::has_live_entity(e) ? e->entity : 0);
}

// (weapon name, fire type, target, point) on the actor.
void fire_by_name(script_stack* stack, const uint8_t* at) {
  entity_base* actor = entity_base_from_handle(script_native_word(at, 0));
  // A null name ends the call here, unlike in name_at, where it becomes the key 0.
  const char* name = script_native_str(stack, at, n);
  if (actor == nullptr || name == nullptr) return;
  fire_ai_weapon_by_name(actor, string_hash(name).value, script_native_num(at, 2 * n), script_native_word(at, 3 * n),
                         script_native_vector(at, 4 * n));
}

// The fear module of the actor the call is made on, or null.
std_fear_inode* fear_of(const uint8_t* at) {
  // The steps have no null test between them: a gone handle travels on as null, so ai_core_of and
  // find_fear_module must both accept null.
  return find_fear_module(ai_core_of(entity_base_from_handle(script_native_word(at, 0))));
}

// The fear module's morale back to its calm start.
void reset_morale(script_stack*, const uint8_t* at) {
  if (std_fear_inode* fear = fear_of(at)) fear->reset_morale();
}
// The script's forced fear reactions, for the time given: cower, or flee
// from a point or from an entity (none when it is gone).
void force_cower(script_stack*, const uint8_t* at) {
  if (std_fear_inode* fear = fear_of(at)) fear->force_cower(script_native_num(at, n));
}
void force_flee_from_point(script_stack*, const uint8_t* at) {
  // The vector fills the space from n to n + v, which puts the time right behind it.
  if (std_fear_inode* fear = fear_of(at)) fear->force_flee_to(script_native_vector(at, n), script_native_num(at, n + v));
}
void force_flee_from_entity(script_stack*, const uint8_t* at) {
  if (std_fear_inode* fear = fear_of(at))
    fear->force_flee_from(entity_base_from_handle(script_native_word(at, n)), script_native_num(at, 2 * n));
}
// An actor that ignores limbo is not suspended for standing in no region.
void set_ignore_limbo(script_stack*, const uint8_t* at) {
  // This needs only the actor's core, so it works for an actor that has neither a weapon nor a
  // fear module.
  ai_core* core = ai_core_of(entity_base_from_handle(script_native_word(at, 0)));
  if (core == nullptr) return;
  // Only the one bit is set or cleared; the other flags of the core keep their values.
  if (script_native_num(at, n) != 0.0f)
    core->flags |= ai_core_flags::region_exempt;
  else
    core->flags &= ~ai_core_flags::region_exempt;
}

// The first template argument is the size in bytes of what the handler reads, the entity itself
// included. fire_by_name reads four slots (entity, name, type, target) and a point, hence 4 * n +
// v.
const script_core_native all[] = {
    script_argument_entry<2 * n + v, fire_as<ai_fire_type::gun>>(
        {6, 227, "slf__entity__weapon_fire_as_gun__entity__vector3d__t"}),
    script_argument_entry<2 * n + v, fire_as<ai_fire_type::rocket>>(
        {6, 374, "slf__entity__weapon_fire_as_rocket__entity__vector3d__t"}),
    script_argument_entry<2 * n + v, fire_as<ai_fire_type::grenade>>(
        {6, 520, "slf__entity__weapon_fire_as_grenade__entity__vector3d__t"}),
    script_argument_entry<4 * n + v, fire_by_name>({6, 577, "slf__entity__fire_weapon__str__num__entity__vector3d__t"}),
    script_argument_entry<3 * n, enable_weapon>({6, 135, "slf__entity__ai_enable_weapon__str__num__t"}),
    script_argument_entry<2 * n, enable_all_weapons>({6, 430, "slf__entity__ai_enable_all_weapons__num__t"}),
    script_argument_entry<2 * n, weapon_available>({6, 283, "slf__entity__ai_weapon_available__str__t"}),
    script_argument_entry<4 * n, draw_or_holster<true>>({6, 136, "slf__entity__draw_weapon__str__str__num__t"}),
    script_argument_entry<4 * n, draw_or_holster<false>>({6, 576, "slf__entity__holster_weapon__str__str__num__t"}),
    script_argument_entry<n, weapon_sys_busy>({6, 284, "slf__entity__ai_weapon_sys_busy__t"}),
    script_argument_entry<2 * n, weapon_state>({6, 431, "slf__entity__get_ai_weapon_state__str__t"}),
    script_argument_entry<2 * n, weapon_entity>({6, 137, "slf__entity__get_weapon_entity__str__t"}),
    script_argument_entry<n, reset_morale>({6, 285, "slf__entity__ai_reset_morale__t"}),
    script_argument_entry<2 * n, force_cower>({6, 56, "slf__entity__ai_break_morale_force_cower__num__t"}),
    script_argument_entry<2 * n + v, force_flee_from_point>(
        {6, 205, "slf__entity__ai_break_morale_force_flee__vector3d__num__t"}),
    script_argument_entry<3 * n, force_flee_from_entity>(
        {6, 352, "slf__entity__ai_break_morale_force_flee__entity__num__t"}),
    script_argument_entry<2 * n, set_ignore_limbo>({6, 432, "slf__entity__ai_set_ignore_limbo__num__t"}),
};

}  // namespace

// The span views an array with static storage, so it stays valid for the whole run.
std::span<const script_core_native> ai_weapon_natives() { return all; }
