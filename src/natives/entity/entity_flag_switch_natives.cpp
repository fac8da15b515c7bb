/*
 * Lets scripts read and switch the state of an entity: visibility, targeting, shadows, clip
 * distance, regions, collisions and suspension. Each body receives the script stack and a pointer
 * to its argument block, with the entity's handle in the first slot. All but the handle comparison
 * turn that handle into a pointer on every call and keep none, so an entity that is gone gives
 * false or 0, or nothing happens. Two flag words are involved, flags and flags2, and a bit
 * constant is valid for just one of them. The table at the end joins each body to its argument
 * size and symbol.
 */
#include "natives/entity/entity_flag_switch_natives.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/pathfinding/navmesh/navmesh_lookups.h"
#include "entity/actor/actor.h"
#include "hero/cameras/targets/combat_target_list.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "entity/model/measures/distance_clip_range.h"
#include "interfaces/physical/physical_interface.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/library/script_native_support.h"
#include "script/vm/interpreter/script_stack.h"
#include "world/missions/mission_manager.h"
#include "world/streaming/regions/region.h"

namespace {

// The size of one slot in bytes, which is also the offset of the second argument. A body that
// reads at offset n therefore needs an entry of 2 * n in the table.
constexpr uint32_t n = script_slot_bytes;
// A bit of flags with inverted sense: set means that the entity can't be targeted.
constexpr uint32_t not_targetable = 0x20000;
constexpr uint32_t beamable = entity_base::flag_beamable;
// Belongs to flags2, unlike the two bits above. The same value in flags would be a different
// switch.
constexpr uint32_t casts_shadows = 0x10000;
// The second word's bit 11 read as "activates its prop physics by itself".
constexpr uint32_t auto_activate_prop = 0x800;
// Also in flags2. While it is set the entity doesn't count as visible, whatever its visible flag
// says.
constexpr uint32_t hidden = entity_base::flags2_suspended;
// The markers set_distance_clip takes: a near clip waits for the world to
// accept the far-clip queueing, a far clip is queued at once.
constexpr uint32_t near_clip_marker = 0xCBADF00D;
constexpr uint32_t far_clip_marker = 0xDEADBEEF;

// The argument is read as a raw word because a handle is not a float. The result can be null, so
// each caller tests it before use.
entity_base* entity_at(const uint8_t* at, uint32_t offset = 0) {
  return entity_base_from_handle(script_native_word(at, offset));
}
// The type is asked before the cast because static_cast checks nothing at run time. An object of
// the plain base kind gives null, just as a gone one does, so callers need a single test for both.
entity* full_entity_at(const uint8_t* at, uint32_t offset = 0) {
  entity_base* e = entity_at(at, offset);
  return e != nullptr && e->is_entity() ? static_cast<entity*>(e) : nullptr;
}
// Works like full_entity_at, but accepts actors alone. Any other entity is treated as if it were
// not there.
actor* actor_at(const uint8_t* at, uint32_t offset = 0) {
  entity_base* e = entity_at(at, offset);
  return e != nullptr && e->is_actor() ? static_cast<actor*>(e) : nullptr;
}

// Both conditions are needed: an entity with its visible flag set and the hidden bit set too still
// answers false. The caller must pass a valid pointer.
bool counts_as_visible(const entity_base* e) {
  return (e->flags & entity_base::flag_visible) != 0 && (e->flags2 & hidden) == 0;
}

// Changes one bit and leaves the others as they were. With word 0x20001 and bit 0x20000, off gives
// 0x1 and on gives back 0x20001.
void write_bit(uint32_t& word, uint32_t bit, bool on) { word = on ? (word | bit) : (word & ~bit); }

// Handles compare as numbers: a dead one equals itself.
template <bool equal>
void compare_handles(script_stack* s, const uint8_t* at) {
  // No entity is looked up, so this also works after both are gone. The outer comparison serves
  // both operators: for handles 5 and 5 the inner test is true, which gives true for the equals
  // native and false for the not-equals one.
  script_native_push_bool(s, (script_native_word(at, 0) == script_native_word(at, n)) == equal);
}

// Puts the first entity into the regions of the second. Both are checked before anything is
// cleared, so if either is gone the first keeps the regions it had. The old manual regions are
// dropped before the copy so that they don't linger beside the new ones.
void force_region(script_stack* s, const uint8_t* at) {
  entity* e = full_entity_at(at);
  entity* other = full_entity_at(at, n);
  if (e == nullptr || other == nullptr || !script_native_debug_camera_allows(s, e)) return;
  e->clear_manual_regions();
  e->copy_regions_from(other);
}

// Takes no second entity: the regions the entity has now become its manual ones. No region update
// is requested here.
void force_current_region(script_stack* s, const uint8_t* at) {
  entity* e = full_entity_at(at);
  if (e != nullptr && script_native_debug_camera_allows(s, e)) e->set_manual_regions();
}

// Undoes the two natives above. The manual regions are cleared first, so the update requested
// afterwards no longer finds them.
void unforce_regions(script_stack* s, const uint8_t* at) {
  entity* e = full_entity_at(at);
  if (e == nullptr || !script_native_debug_camera_allows(s, e)) return;
  e->clear_manual_regions();
  e->request_region_update();
}

// Off makes the entity untargetable and no longer beamable; on, both back.
void set_targetting(script_stack*, const uint8_t* at) {
  entity_base* e = entity_at(at);
  if (e == nullptr) return;
  // The script's number becomes one switch that drives two bits in opposite directions. For 0 the
  // not-targetable bit is set and the beamable bit cleared; for 1 it is the reverse.
  const bool on = script_native_flag(script_native_num(at, n));
  write_bit(e->flags, not_targetable, !on);
  // This overwrites whatever set_beamable chose earlier, so when a script uses both, the later
  // call decides.
  write_bit(e->flags, beamable, on);
}

// Changes the beamable bit without touching the targeting one, so an entity can be targetable and
// not beamable.
void set_beamable(script_stack*, const uint8_t* at) {
  entity_base* e = entity_at(at);
  if (e == nullptr) return;
  const bool on = script_native_flag(script_native_num(at, n));
  write_bit(e->flags, beamable, on);
  // Runs after the direct write, so set_flags already finds the new value in the word.
  e->set_flags(beamable, on);
}

// The number is compared with a small threshold here, so 1 turns shadows on, while 0.00005 and
// negative numbers such as -1 turn them off.
void set_shadow_casting(script_stack*, const uint8_t* at) {
  if (entity_base* e = entity_at(at)) write_bit(e->flags2, casts_shadows, script_native_above(script_native_num(at, n), 0.0001f));
}

// Uses the same test as set_visible, so a script gets the combined state and not just the flag. A
// gone entity is not visible.
void is_visible(script_stack* s, const uint8_t* at) {
  const entity_base* e = entity_at(at);
  script_native_push_bool(s, e != nullptr && counts_as_visible(e));
}

// A newly shown entity is filed again in its regions' draw lists.
void set_visible(script_stack*, const uint8_t* at) {
  entity_base* e = entity_at(at);
  if (e == nullptr) return;
  // Must be read before set_visible changes the state, as the refresh below depends on the change
  // and not on the new value alone.
  const bool before = counts_as_visible(e);
  e->set_visible(script_native_flag(script_native_num(at, n)), false);
  // The state is tested again instead of trusting the script's number: if the hidden bit is still
  // set, the entity isn't shown yet and is not filed. A second call with 1 finds it visible
  // already and skips the refresh.
  if (!before && counts_as_visible(e) && e->is_entity()) e->refresh_region_entries(nullptr);
}

// Not every entity has a physical interface. Without one the call has no effect.
void set_physical(script_stack*, const uint8_t* at) {
  entity_base* e = entity_at(at);
  if (e == nullptr) return;
  // The cast relies on the interface type that was asked for, so the two must be changed together.
  if (auto* p = static_cast<physical_interface*>(entity_get_interface(e, interface_type_physical)))
    p->set_physics_enabled(script_native_flag(script_native_num(at, n)));
}

// Reports the bit without changing it. A gone entity answers false.
void is_auto_activate_prop(script_stack* s, const uint8_t* at) {
  const entity_base* e = entity_at(at);
  script_native_push_bool(s, e != nullptr && (e->flags2 & auto_activate_prop) != 0);
}

// One body serves the near and the far native, which differ in the marker alone. The marker is a
// template argument, so it is fixed by the table entry and a script can't choose it.
template <uint32_t marker>
void set_distance_clip(script_stack*, const uint8_t* at) {
  entity_base* e = entity_at(at);
  if (e == nullptr) return;
  const float distance = script_native_num(at, n);
  // The entity takes the nearest distance step, whereas the lock-on record below gets the script's
  // exact number. The two can therefore differ slightly.
  e->set_distance_clip(find_nearest_distance_clip(distance), marker);
  // The hero's lock-on record of the entity, when it has one, takes the
  // distance as its far range (a negative one restores its defaults).
  combat_target_script_set_distance_clip(e->handle, distance);
}

// Reports the entity's culled state. This needs a full entity, so an object of the plain base kind
// answers false.
void was_occluded_last_frame(script_stack* s, const uint8_t* at) {
  const entity* e = full_entity_at(at);
  script_native_push_bool(s, e != nullptr && e->is_culled());
}

// The state is kept in the actor's AI core. No actor, no core and a clear bit all give false, so a
// script can't tell them apart.
void is_hanging_from_pole(script_stack* s, const uint8_t* at) {
  const actor* a = actor_at(at);
  const ai_core* core = a != nullptr ? a->get_ai_core() : nullptr;
  script_native_push_bool(s, core != nullptr && (core->flags & ai_core_flags::hanging_from_pole) != 0);
}

// The mission manager counts the hero's suspensions: a second suspend of
// the suspended hero counts nothing, and an unsuspend with none counted
// does nothing.
void suspend(script_stack*, const uint8_t* at) {
  entity* e = full_entity_at(at);
  // The test for the suspended flag comes before the count. Two suspends of the hero in a row take
  // the count from 0 to 1, and the second one returns here.
  if (e == nullptr || (e->flags & entity_base::flag_actor_suspended) != 0) return;
  // Other entities are suspended without being counted, and so is the hero while no mission
  // manager exists.
  if (e->is_hero() && g_mission_manager != nullptr) ++g_mission_manager->hero_suspend_count;
  e->suspend(0);
}

void unsuspend(script_stack*, const uint8_t* at) {
  entity* e = full_entity_at(at);
  if (e == nullptr) return;
  if (e->is_hero() && g_mission_manager != nullptr) {
    // Stops before the entity is touched, so the count can't fall below 0 through this native.
    // From 1 the first unsuspend goes to 0 and on to the entity; the next one ends here.
    if (g_mission_manager->hero_suspend_count < 1) return;
    --g_mission_manager->hero_suspend_count;
  }
  // Reached by the hero after any counted step down, even if the count is still above 0: going
  // from 2 to 1 also unsuspends. Other entities come straight here without a count.
  e->unsuspend(0);
}

// Reads the same bit of flags that suspend tests. It is not the hidden bit of flags2, which takes
// part in visibility.
void is_suspended(script_stack* s, const uint8_t* at) {
  const entity_base* e = entity_at(at);
  script_native_push_bool(s, e != nullptr && (e->flags & entity_base::flag_actor_suspended) != 0);
}

// The table makes two natives from this body, one for each value of the switch. Entities that
// aren't actors are ignored.
template <bool on>
void switch_collisions(script_stack*, const uint8_t* at) {
  if (actor* a = actor_at(at)) a->enable_collisions(on ? 1 : 0, 1);
}

// Just the first actor is asked to ignore the second, so a script that wants it both ways calls
// again with the two swapped. The other actor is passed on by handle, not by pointer. Both must
// still exist, even for removing.
template <bool add>
void collision_ignorance(script_stack*, const uint8_t* at) {
  actor* a = actor_at(at);
  actor* other = actor_at(at, n);
  if (a == nullptr || other == nullptr) return;
  if (add)
    a->add_collision_ignorance(other->handle);
  else
    a->remove_collision_ignorance(other->handle);
}

void get_district_id(script_stack* s, const uint8_t* at) {
  // 0 is the answer for a missing actor and for a point without a district.
  uint32_t name = 0;
  if (actor* a = actor_at(at)) {
    vector3d position;
    a->get_abs_position(position);
    // The actor's primary region goes into the search together with its position. The result is
    // tested because a point may lie in no district.
    if (const region* district = find_district_for_point(position, a->get_primary_region()))
      pathfind_node_get_name(district, &name);
  }
  // Stands outside the conditions so that one word is pushed on every path; a script expecting a
  // result would otherwise read a wrong stack slot. The name is pushed as a raw word, not as a
  // float.
  script_stack_push_word(s, name);
}

// The size in each entry must agree with the symbol and with what the body reads. The entity is
// the first argument, so a name ending in __num__t needs 2 * n and one without further types needs
// n. Bodies written as templates appear once for each variant, and swapping their template
// arguments would exchange two natives without a compile error.
const script_core_native all[] = {
    script_argument_entry<2 * n, compare_handles<true>>({6, 466, "slf__entity__operator_equals_equals__entity__t"}),
    script_argument_entry<2 * n, compare_handles<false>>({6, 25, "slf__entity__operator_not_equals__entity__t"}),
    script_argument_entry<2 * n, force_region>({6, 24, "slf__entity__force_region__entity__t"}),
    script_argument_entry<n, force_current_region>({6, 173, "slf__entity__force_current_region__t"}),
    script_argument_entry<n, unforce_regions>({6, 320, "slf__entity__unforce_regions__t"}),
    script_argument_entry<2 * n, set_targetting>({6, 468, "slf__entity__set_targetting__num__t"}),
    script_argument_entry<2 * n, set_beamable>({6, 27, "slf__entity__set_beamable__num__t"}),
    script_argument_entry<2 * n, set_shadow_casting>({6, 323, "slf__entity__set_shadow_casting__num__t"}),
    script_argument_entry<n, is_visible>({6, 469, "slf__entity__is_visible__t"}),
    script_argument_entry<2 * n, set_visible>({6, 28, "slf__entity__set_visible__num__t"}),
    script_argument_entry<2 * n, set_physical>({6, 177, "slf__entity__set_physical__num__t"}),
    script_argument_entry<n, is_auto_activate_prop>({6, 324, "slf__entity__is_auto_activate_prop__t"}),
    script_argument_entry<2 * n, set_distance_clip<near_clip_marker>>(
        {6, 470, "slf__entity__set_distance_clip__num__t"}),
    script_argument_entry<2 * n, set_distance_clip<far_clip_marker>>(
        {6, 29, "slf__entity__set_distance_clip_far__num__t"}),
    script_argument_entry<n, was_occluded_last_frame>({6, 183, "slf__entity__was_occluded_last_frame__t"}),
    script_argument_entry<n, is_hanging_from_pole>({6, 178, "slf__entity__is_hanging_from_pole__t"}),
    script_argument_entry<n, suspend>({6, 334, "slf__entity__suspend__t"}),
    script_argument_entry<n, unsuspend>({6, 40, "slf__entity__unsuspend__t"}),
    script_argument_entry<n, is_suspended>({6, 480, "slf__entity__is_suspended__t"}),
    script_argument_entry<n, switch_collisions<false>>({6, 39, "slf__entity__disable_collisions__t"}),
    script_argument_entry<n, switch_collisions<true>>({6, 188, "slf__entity__enable_collisions__t"}),
    script_argument_entry<2 * n, collision_ignorance<true>>(
        {6, 335, "slf__entity__add_collision_ignorance__entity__t"}),
    script_argument_entry<2 * n, collision_ignorance<false>>(
        {6, 481, "slf__entity__remove_collision_ignorance__entity__t"}),
    script_argument_entry<n, get_district_id>({6, 189, "slf__entity__get_district_id__t"}),
};

}  // namespace

// Gives a view of the static table and not a copy, so it stays valid while the program runs and
// follows the table's length.
std::span<const script_core_native> entity_flag_switch_natives() { return all; }
