/*
 * Lets scripts create and change the switch interface of an entity. Each native takes the entity
 * from its first slot, and the setters and the getter go through one lookup that gives null when
 * there is no live entity or no switch. Setters then do nothing and the state reads 0, so a script
 * has to create the interface before its settings can stick. Flags share one word and are changed
 * by mask.
 */
#include "natives/city/switch_natives.h"

#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "interfaces/switch_obj_interface.h"
#include "natives/native_entity_argument.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/script_library.h"

namespace {

constexpr uint32_t n = script_slot_bytes;
// A number written as a switch is on above this.
constexpr float on_threshold = 0.0001f;

// The member call's entity (its first argument) when it is a live entity.
entity_base* entity_of(const uint8_t* at) { return native_entity_at(at, 0); }

// The interface table is asked first, so an entity without a switch gives null here and the
// setters do not add one.
switch_obj_interface* switch_of(const uint8_t* at) {
  entity_base* e = entity_of(at);
  if (e == nullptr || !interface_table_has_switch(e)) return nullptr;
  return static_cast<switch_obj_interface*>(entity_get_interface(e, interface_type_switch_obj));
}

bool on(const uint8_t* at) { return script_native_above(script_native_num(at, n), on_threshold); }

// Bits outside the mask keep their value, and the mask may hold several flags at once.
void set_bits(switch_obj_interface* s, uint32_t bits, bool set) {
  s->switch_flags = set ? (s->switch_flags | bits) : (s->switch_flags & ~bits);
}

// The mask is a template argument, so each flag gets a function of its own with the plain
// signature the table needs.
template <uint32_t bits>
void set_flag(script_stack*, const uint8_t* at) {
  if (switch_obj_interface* s = switch_of(at)) set_bits(s, bits, on(at));
}

void create(script_stack*, const uint8_t* at) {
  if (entity_base* e = entity_of(at)) create_switch_obj_interface_on_demand(e);
}
// Sets two flags, while set_usable clears just the first of them. A switch made unusable and then
// usable again is therefore still single-use.
void set_no_use(script_stack*, const uint8_t* at) {
  if (switch_obj_interface* s = switch_of(at))
    set_bits(s, switch_obj_interface::flag_no_use | switch_obj_interface::flag_single_use, true);
}
void set_usable(script_stack*, const uint8_t* at) {
  if (switch_obj_interface* s = switch_of(at)) set_bits(s, switch_obj_interface::flag_no_use, false);
}
void set_state(script_stack*, const uint8_t* at) {
  if (switch_obj_interface* s = switch_of(at)) s->state = on(at) ? 1 : 0;
}
// Pushes a number on every path, so the script finds a result even without a switch. A state other
// than 1 reads as 0.
void get_state(script_stack* stack, const uint8_t* at) {
  const switch_obj_interface* s = switch_of(at);
  script_stack_push_num(stack, s != nullptr && s->state == 1 ? 1.0f : 0.0f);
}
// Keeps the hash of the text, not the text, so nothing here depends on how long the script's
// string lives.
void set_flick_animation(script_stack* stack, const uint8_t* at) {
  if (switch_obj_interface* s = switch_of(at)) s->flick_animation = string_hash(script_native_str(stack, at, n)).value;
}
// The number is stored as given, with no limit on its range.
void set_radius_mod(script_stack*, const uint8_t* at) {
  if (switch_obj_interface* s = switch_of(at)) s->radius_mod = script_native_num(at, n);
}

// The byte count covers the entity's slot too: n for the entity alone, 2 * n when a number or text
// follows.
template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

using sw = switch_obj_interface;
const script_core_native all[] = {
    entry<n, create>({6, 145, "slf__entity__create_switch_obj_interface__t"}),
    entry<n, set_no_use>({6, 293, "slf__entity__switch_set_no_use__t"}),
    entry<n, set_usable>({6, 440, "slf__entity__switch_set_usable__t"}),
    entry<2 * n, set_flag<sw::flag_single_use>>({6, 295, "slf__entity__switch_set_single_use__num__t"}),
    entry<2 * n, set_flag<sw::flag_enabled>>({6, 146, "slf__entity__switch_set_enabled__num__t"}),
    entry<2 * n, set_state>({6, 294, "slf__entity__switch_set_state__num__t"}),
    entry<n, get_state>({6, 585, "slf__entity__switch_get_state__t"}),
    entry<2 * n, set_flag<sw::flag_web_targetable>>({6, 441, "slf__entity__switch_set_web_targetable__num__t"}),
    entry<2 * n, set_flag<sw::flag_web_target_only>>({6, 586, "slf__entity__switch_set_web_target_only__num__t"}),
    entry<2 * n, set_flag<sw::flag_alarm>>({6, 147, "slf__entity__switch_set_alarm__num__t"}),
    entry<2 * n, set_flag<sw::flag_ignore_hero>>({6, 442, "slf__entity__switch_set_ignore_hero__num__t"}),
    entry<2 * n, set_flick_animation>({6, 587, "slf__entity__switch_set_flick_animation__str__t"}),
    entry<2 * n, set_radius_mod>({6, 148, "slf__entity__switch_set_radius_mod__num__t"}),
};

}  // namespace

std::span<const script_core_native> switch_natives() { return all; }
