/*
 * Lets scripts act on an entity they name by handle: its effects, its sense glow, its detectable
 * flag and its tracker. Each native reads its arguments from a block of bytes whose first slot is
 * the handle, and most turn that handle into an entity anew on each call, so a gone entity shows
 * up as null. The table near the end ties each function to the size of its argument block, which
 * must agree with the offsets the function reads. Nothing is stored here between calls.
 */
#include "natives/globals/effect_marker_natives.h"

#include "core/math/vector4.h"
#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "interfaces/effects/ise_interface.h"
#include "natives/ui_native_support.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/interpreter/script_stack.h"
#include "ui/hud/hud_senses.h"
#include "ui/root/ui_front_end.h"
#include "ui/trackers/entity_tracker.h"

namespace {

// Offsets are built from these two: the handle at 0, the second argument at n, a third at 2 * n.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

// The detectable bit of the first flag word.
constexpr uint32_t flag_detectable = 0x800000;
// The sense glow's level that draws the record's own colour.
constexpr int32_t glow_level_own_colour = 4;

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

entity_base* subject(const uint8_t* at) { return entity_base_from_handle(script_native_word(at, 0)); }

// Null stands for a gone entity as well as for one that is not an actor, so callers need one test.
entity_base* actor_subject(const uint8_t* at) {
  entity_base* e = subject(at);
  return e != nullptr && e->is_actor() ? e : nullptr;
}

// Reads the string at offset n, so it fits only natives whose string comes straight after the
// handle.
string_hash effect_name(script_stack* stack, const uint8_t* at) { return string_hash(script_native_str(stack, at, n)); }

// ---- trackers ----

uint32_t tracker_of(const uint8_t* at) {
  UIFrontEnd* ui = ui_native_root();
  // The handle is looked up as it is, without resolving it to an entity first.
  const uint32_t handle = script_native_word(at, 0);
  return ui != nullptr && ui->entity_trackers != nullptr && handle != 0 ? ui->entity_trackers->find_by_entity(handle)
                                                                        : 0u;
}

void has_tracker(script_stack* s, const uint8_t* at) { script_native_push_bool(s, tracker_of(at) != 0); }
void get_tracker(script_stack* s, const uint8_t* at) { script_stack_push_word(s, tracker_of(at)); }

// ---- actors, their flag and their glow ----

void is_an_actor(script_stack* s, const uint8_t* at) { script_native_push_bool(s, actor_subject(at) != nullptr); }

void set_detectable(script_stack*, const uint8_t* at) {
  // Any number but zero sets the flag: -1 and 0.5 both set it, 0 clears it.
  if (entity_base* e = actor_subject(at)) e->set_flags(flag_detectable, script_native_num(at, n) != 0.0f);
}

void set_glow_colour(script_stack*, const uint8_t* at) {
  entity_base* e = actor_subject(at);
  if (e == nullptr) return;
  const vector3d c = script_native_vector(at, n);
  // Both calls are needed: the level makes the record draw its own colour, and the next call
  // supplies that colour.
  quell_sense_set_level(e->handle, glow_level_own_colour, true);
  quell_sense_set_glow_colour(e->handle, c.x, c.y, c.z, true);
}

void clear_glow(script_stack*, const uint8_t* at) {
  if (entity_base* e = actor_subject(at)) quell_sense_clear(e->handle);
}

// ---- effects ----

void spawn_effect(script_stack* stack, const uint8_t* at) {
  if (entity_base* e = subject(at)) e->add_ise_effect_on(effect_name(stack, at), string_hash());
}

// Attached to the entity, where the world point lies in its frame.
void spawn_at_entity_position(script_stack* stack, const uint8_t* at) {
  entity_base* e = subject(at);
  if (e == nullptr) return;
  const vector3d q = script_native_vector(at, 2 * n);
  // The world transform is preferred and the local one stands in for it. With neither, the point
  // is passed on unchanged.
  const matrix4x4* po = e->world_po != nullptr ? e->world_po : e->local_po;
  const vector3d local = po != nullptr ? world_point_in_frame(*po, q) : q;
  e->add_ise_effect_at(effect_name(stack, at), vector4(local), string_hash());
}

// No change of frame here, unlike spawn_at_entity_position: the point goes on in world space as
// the script gave it.
void spawn_at_world_position(script_stack* stack, const uint8_t* at) {
  if (entity_base* e = subject(at))
    e->add_world_ise_effect_at(effect_name(stack, at), vector4(script_native_vector(at, 2 * n)), string_hash());
}

// An effect that loops does so by its own definition: starting it is the
// same request, and its id is what the script stops it by.
void spawn_looping(script_stack* s, const uint8_t* at) {
  entity_base* e = subject(at);
  script_stack_push_word(s, e != nullptr ? e->add_ise_effect_on(effect_name(s, at), string_hash()) : 0u);
}

void stop_looping(script_stack*, const uint8_t* at) {
  if (entity_base* e = subject(at)) e->stop_ise_effect(script_native_word(at, n));
}

void stop_all(script_stack*, const uint8_t* at) {
  entity_base* e = subject(at);
  // The interface is looked for before it is fetched, since the unchecked cast relies on the type
  // constant matching ise_interface.
  if (e != nullptr && interface_table_has(e, interface_type_ise))
    static_cast<ise_interface*>(entity_get_interface(e, interface_type_ise))->stop_all_effects();
}

// Each size counts the handle's slot too: 2 * n + v is the handle, a string and a vector.
constexpr script_core_native all[] = {
    entry<n, has_tracker>({0, 159, "slf__entity_has_entity_tracker__entity__t"}),
    entry<n, get_tracker>({0, 394, "slf__entity_get_entity_tracker__entity__t"}),
    entry<n, is_an_actor>({6, 507, "slf__entity__is_an_actor__t"}),
    entry<2 * n, set_detectable>({6, 360, "slf__entity__set_detectable__num__t"}),
    entry<n + v, set_glow_colour>({6, 506, "slf__entity__set_quelly_sense_glow_color__vector3d__t"}),
    entry<n, clear_glow>({6, 65, "slf__entity__clear_quelly_sense_glow_info__t"}),
    entry<2 * n, spawn_effect>({6, 390, "slf__entity__spawn_effect__str__t"}),
    entry<2 * n + v, spawn_at_entity_position>(
        {6, 536, "slf__entity__spawn_effect_at_entity_position__str__vector3d__t"}),
    entry<2 * n + v, spawn_at_world_position>({6, 95, "slf__entity__spawn_effect_at_world_position__str__vector3d__t"}),
    entry<2 * n, spawn_looping>({6, 244, "slf__entity__spawn_looping_effect__str__t"}),
    entry<2 * n, stop_looping>({6, 391, "slf__entity__stop_looping_effect__uint__t"}),
    entry<n, stop_all>({6, 537, "slf__entity__stop_all_effects__t"}),
};

}  // namespace

std::span<const script_core_native> effect_marker_natives() { return all; }

// Dotting the offset with each axis undoes the rotation only while the axes are perpendicular and
// of unit length; an axis of length 2 would give 4 times the right coordinate. With position (1,
// 2, 3) and x axis (0, 0, -1), the point (1, 2, 1) has offset (0, 0, -2) and so local x = 2.
vector3d world_point_in_frame(const matrix4x4& world, const vector3d& q) {
  const vector3d d(q.x - world.m[3][0], q.y - world.m[3][1], q.z - world.m[3][2]);
  auto along = [&d, &world](int row) {
    return d.x * world.m[row][0] + d.y * world.m[row][1] + d.z * world.m[row][2];
  };
  return vector3d(along(0), along(1), along(2));
}
