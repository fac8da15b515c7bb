/*
 * Script natives that find an entity from the handle in their first argument slot and work on one
 * of its interfaces. Getters push an answer whether or not the interface is there. The value and
 * list natives share one path: handle to entity, entity to script data, then a call under a hashed
 * name or on the list. The creators and presence tests resolve the handle by a looser route, and
 * the time natives make the interface they need on a live entity. The table at the end ties the
 * functions to argument sizes and script names.
 */
#include "natives/missions/entity_interface_natives.h"

#include <algorithm>

#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/script_data_interface.h"
#include "interfaces/time_interface.h"
#include "natives/native_entity_argument.h"
#include "natives/player/time_dilation_natives.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/script_library.h"

namespace {

// Arguments lie packed from offset 0: the entity handle at 0, a name or second argument at n, a
// value after a name at 2 * n.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;
const char* const empty_text = "";

// The member call's entity (its first argument) when it is a live entity.
entity_base* entity_of(const uint8_t* at) { return native_entity_at(at, 0); }

// Null for a handle that is not a live entity as well as for an entity without script data, so
// callers need only the one test.
script_data_interface* data_of(const uint8_t* at) { return entity_script_data(entity_of(at)); }

// Values are looked up by the hash, not the text. Callers get here only after the interface test,
// so no name is read for an entity without script data.
string_hash name_of(script_stack* stack, const uint8_t* at) { return string_hash(script_native_str(stack, at, n)); }

// The stack gets the text's address, not its characters, so the text must outlive the native. A
// null becomes the empty text, so what is pushed here is never a null address.
void push_str(script_stack* stack, const char* text) {
  script_stack_push_word(stack, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text ? text : empty_text)));
}

// ---- custom values ----

void get_custom_num(script_stack* s, const uint8_t* at) {
  float out = 0.0f;
  if (script_data_interface* d = data_of(at)) d->get_num(name_of(s, at), out, 0);
  script_stack_push_num(s, out);
}
void set_custom_num(script_stack* stack, const uint8_t* at) {
  if (script_data_interface* d = data_of(at)) d->set_num(name_of(stack, at), script_native_num(at, 2 * n), 0);
}
void get_custom_vec(script_stack* s, const uint8_t* at) {
  vector3d out(0.0f, 0.0f, 0.0f);
  if (script_data_interface* d = data_of(at)) d->get_vector(name_of(s, at), out, 0);
  script_native_push_vector(s, out);
}
void set_custom_vec(script_stack* stack, const uint8_t* at) {
  if (script_data_interface* d = data_of(at)) d->set_vector(name_of(stack, at), script_native_vector(at, 2 * n), 0);
}
void get_custom_str(script_stack* s, const uint8_t* at) {
  const char* out = empty_text;
  if (script_data_interface* d = data_of(at)) d->get_string(name_of(s, at), out, 0);
  push_str(s, out);
}
void set_custom_str(script_stack* stack, const uint8_t* at) {
  if (script_data_interface* d = data_of(at)) d->set_string(name_of(stack, at), script_native_str(stack, at, 2 * n), 0);
}
void get_custom_ent(script_stack* s, const uint8_t* at) {
  uint32_t out = 0;
  if (script_data_interface* d = data_of(at)) d->get_entity(name_of(s, at), out, 0);
  script_stack_push_word(s, out);
}
void set_custom_ent(script_stack* stack, const uint8_t* at) {
  if (script_data_interface* d = data_of(at)) d->set_entity(name_of(stack, at), script_native_word(at, 2 * n), 0);
}
// The optional forms answer their default only without the interface: it
// answers every name.
void get_optional_custom_num(script_stack* s, const uint8_t* at) {
  // The default is read first and then passed as the out value, which the interface overwrites.
  // With a default of 7, an unset name gives 0 when the interface exists and 7 when it does not.
  float out = script_native_num(at, 2 * n);
  if (script_data_interface* d = data_of(at)) d->get_num(name_of(s, at), out, 0);
  script_stack_push_num(s, out);
}
void get_optional_custom_vec(script_stack* s, const uint8_t* at) {
  vector3d out = script_native_vector(at, 2 * n);
  if (script_data_interface* d = data_of(at)) d->get_vector(name_of(s, at), out, 0);
  script_native_push_vector(s, out);
}
void get_optional_custom_str(script_stack* s, const uint8_t* at) {
  const char* out = script_native_str(s, at, 2 * n);
  if (script_data_interface* d = data_of(at)) d->get_string(name_of(s, at), out, 0);
  push_str(s, out);
}

// ---- the custom entity list ----

void add_to_list(script_stack*, const uint8_t* at) {
  if (script_data_interface* d = data_of(at)) d->add_to_custom_list(script_native_word(at, n));
}
void remove_from_list(script_stack*, const uint8_t* at) {
  if (script_data_interface* d = data_of(at)) d->remove_from_custom_list(script_native_word(at, n));
}
// Tells whether the list has any entry at all. The script passes no entity to look for, so this is
// not a membership test.
void has_in_list(script_stack* s, const uint8_t* at) {
  script_data_interface* d = data_of(at);
  script_native_push_bool(s, d != nullptr && d->has_custom_list_entries());
}
void list_count(script_stack* s, const uint8_t* at) {
  script_data_interface* d = data_of(at);
  script_stack_push_num(s, d != nullptr ? static_cast<float>(d->get_custom_list_count()) : 0.0f);
}
void first_in_list(script_stack* s, const uint8_t* at) {
  script_data_interface* d = data_of(at);
  script_stack_push_word(s, d != nullptr ? d->get_first_in_custom_list() : 0u);
}

// ---- which interfaces an entity has ----

// These look at any entity behind the handle, entity test or not.
entity_base* any_entity_of(const uint8_t* at) { return entity_base_from_handle(script_native_word(at, 0)); }

void create_script_data(script_stack*, const uint8_t* at) {
  entity_base* e = any_entity_of(at);
  if (e != nullptr && e->is_actor()) create_script_data_interface_on_demand(e);
}
// First flag word bit 6: the actor's physical interface was made by a
// script rather than by its data.
constexpr uint32_t flag_physical_made_by_script = 0x40;

void create_physical(script_stack*, const uint8_t* at) {
  entity_base* e = any_entity_of(at);
  // An interface that is already there ends the call here. Going on could mark an actor whose
  // physical interface came from elsewhere, since a non-null pointer does not tell who made it.
  if (e == nullptr || !e->is_actor() || interface_table_has_physical(e)) return;
  if (create_physical_interface_on_demand(e) != nullptr) e->flags |= flag_physical_made_by_script;
}
void create_damage(script_stack*, const uint8_t* at) {
  entity_base* e = any_entity_of(at);
  if (e != nullptr && e->is_actor()) create_damage_interface_on_demand(e);
}
void has_script_data(script_stack* s, const uint8_t* at) {
  script_native_push_bool(s, interface_table_has_script_data(any_entity_of(at)));
}
void has_damage(script_stack* s, const uint8_t* at) {
  script_native_push_bool(s, interface_table_has_damage(any_entity_of(at)));
}
void has_player(script_stack* s, const uint8_t* at) {
  script_native_push_bool(s, interface_table_has_player(any_entity_of(at)));
}

// ---- time ----

void set_time_dilation(script_stack*, const uint8_t* at) {
  // Any live entity gets the interface here, not just actors. The floor keeps the dilation above
  // zero: 0 and -3 are both stored as 0.0001.
  if (time_interface* t = create_time_interface_on_demand(entity_of(at)))
    t->dilation = std::max(script_native_num(at, n), 0.0001f);
}
// Reading also makes the interface on a live entity that lacks it, so the global value is the
// answer only when no interface could be had, as for a dead handle.
void get_time_dilation(script_stack* s, const uint8_t* at) {
  time_interface* t = create_time_interface_on_demand(entity_of(at));
  script_stack_push_num(s, t != nullptr ? t->dilation : natives_game().global_dilation());
}
void set_time_mode(script_stack*, const uint8_t* at) {
  const float value = script_native_num(at, n);
  // Written as a negated range so that NaN, which fails both comparisons, is turned away too. The
  // test must come before the cast, because converting an out-of-range float to an integer is
  // undefined. The cast then drops the fraction: 2.9 becomes mode 2, while 3 and -0.5 are
  // rejected.
  if (!(value >= 0.0f && value < 3.0f)) return;
  const int32_t mode = static_cast<int32_t>(value);
  entity_base* e = entity_of(at);
  // Mode 2 is every interface's default: nothing to make an interface for.
  if (e == nullptr || (mode == 2 && !interface_table_has(e, interface_type_time))) return;
  // Mode 2 gets this far when the interface exists, so a script can go from 1 back to 2.
  if (time_interface* t = create_time_interface_on_demand(e)) t->time_mode = mode;
}

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// The byte count in a row covers all arguments, the entity included, and must agree with the
// offsets its function reads: set_custom_vec has an entity, a name and a vector, so 2 * n + v. A
// count of n means the entity is the only argument.
const script_core_native all[] = {
    entry<2 * n, get_custom_num>({6, 543, "slf__entity__get_custom_num__str__t"}),
    entry<3 * n, set_custom_num>({6, 251, "slf__entity__set_custom_num__str__num__t"}),
    entry<2 * n, get_custom_vec>({6, 398, "slf__entity__get_custom_vec__str__t"}),
    entry<2 * n + v, set_custom_vec>({6, 104, "slf__entity__set_custom_vec__str__vector3d__t"}),
    entry<2 * n, get_custom_str>({6, 252, "slf__entity__get_custom_str__str__t"}),
    entry<3 * n, set_custom_str>({6, 545, "slf__entity__set_custom_str__str__str__t"}),
    entry<2 * n, get_custom_ent>({6, 101, "slf__entity__get_custom_ent__str__t"}),
    entry<3 * n, set_custom_ent>({6, 249, "slf__entity__set_custom_ent__str__entity__t"}),
    entry<3 * n, get_optional_custom_num>({6, 103, "slf__entity__get_optional_custom_num__str__num__t"}),
    entry<2 * n + v, get_optional_custom_vec>({6, 544, "slf__entity__get_optional_custom_vec__str__vector3d__t"}),
    entry<3 * n, get_optional_custom_str>({6, 399, "slf__entity__get_optional_custom_str__str__str__t"}),
    entry<2 * n, add_to_list>({6, 542, "slf__entity__add_entity_to_custom_entity_list__entity__t"}),
    entry<2 * n, remove_from_list>({6, 102, "slf__entity__remove_entity_from_custom_entity_list__entity__t"}),
    entry<n, has_in_list>({6, 396, "slf__entity__has_entity_in_custom_list__t"}),
    entry<n, list_count>({6, 397, "slf__entity__get_custom_entity_list_count__t"}),
    entry<n, first_in_list>({6, 250, "slf__entity__get_first_entity_from_custom_entity_list__t"}),
    entry<n, create_script_data>({6, 565, "slf__entity__create_script_data_interface__t"}),
    entry<n, has_script_data>({6, 125, "slf__entity__has_script_data_interface__t"}),
    entry<n, create_physical>({6, 273, "slf__entity__create_physical_interface__t"}),
    entry<n, create_damage>({6, 420, "slf__entity__create_damage_interface__t"}),
    entry<n, has_damage>({6, 566, "slf__entity__has_damage_interface__t"}),
    entry<n, has_player>({6, 126, "slf__entity__has_player_interface__t"}),
    entry<2 * n, set_time_dilation>({6, 124, "slf__entity__set_time_dilation__num__t"}),
    entry<n, get_time_dilation>({6, 272, "slf__entity__get_time_dilation__t"}),
    entry<2 * n, set_time_mode>({6, 419, "slf__entity__set_time_mode__num__t"}),
};

}  // namespace

std::span<const script_core_native> entity_interface_natives() { return all; }
