/*
 * Lets scripts read and write an entity's damage state: hit points, armour, push scales, stun, web
 * subdue and webcast settings. A call arrives with its argument slots, the first holding the
 * entity handle, which is looked up anew on each call to reach the damage interface. Getters push
 * one number and setters write through or do nothing when the interface or the needed record is
 * absent. Small templates turn a lambda over the interface or a record into a native, and the
 * table at the end ties these to their names and library slots.
 */
#include "natives/damage/entity_damage_field_natives.h"

#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_records.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/script_number.h"
#include "script/vm/script_library.h"

namespace {

// Offsets into the arguments are multiples of this: the handle at 0, the first value at n, the
// second at 2 * n.
constexpr uint32_t n = script_slot_bytes;

// The second flag word's bits these natives own alone.
constexpr uint32_t flag2_distance_invulnerable = 1u << 3;
// This bit and the one above share a word with the life bar's hidden bit, so they are changed
// through set_bit and not by assigning the word.
constexpr uint32_t flag2_webcast_enabled = 1u << 4;
// Damage dealt was written by a script and is not the interface's own tally.
constexpr uint32_t flag_dealt_by_script = damage_interface::flag_dealt_this_frame;

// Gives null for a handle that resolves to nothing, for an object that is not an entity, and for
// an entity without a damage interface. The order matters: the null test comes before the member
// call, and the interface is fetched only after the table says it is there. Callers must test the
// result.
damage_interface* damage_of(const uint8_t* at) {
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  if (e == nullptr || !e->is_entity() || !interface_table_has_damage(e)) return nullptr;
  return static_cast<damage_interface*>(entity_get_interface(e, interface_type_damage));
}

// Reads the second slot, so it may be used only by natives registered with at least 2 * n bytes of
// arguments.
float argument(const uint8_t* at) { return script_native_num(at, n); }
int32_t whole_argument(const uint8_t* at) { return script_number_to_int(argument(at)); }

// Changes one bit and keeps the others: clearing 8 in a word of 10 leaves 2, and setting it again
// gives 10.
void set_bit(uint32_t& word, uint32_t bit, bool on) { word = on ? (word | bit) : (word & ~bit); }

// A getter over the interface: `read` answers the value; 0 without one.
template <auto read>
void get_field(script_stack* s, const uint8_t* at) {
  // Integer fields are converted to float, so whole numbers above 16777216 may lose their last
  // digits. A 0 pushed here can be a real value or a missing interface; the script cannot tell
  // which.
  const damage_interface* d = damage_of(at);
  script_stack_push_num(s, d != nullptr ? static_cast<float>(read(*d)) : 0.0f);
}
// A setter over the interface: `write` takes the argument num.
template <auto write>
void set_field(script_stack*, const uint8_t* at) {
  // The writer receives a reference and need not test for null. Without an interface the call is
  // dropped and the script gets no sign of it.
  if (damage_interface* d = damage_of(at)) write(*d, argument(at));
}

// ---- hit points, armour and bookkeeping ----

void set_hit_points(script_stack*, const uint8_t* at) {
  // Goes through the interface's own setter, not the field, with both pointer arguments null. The
  // variant below differs in one thing, passing true for the second argument.
  if (damage_interface* d = damage_of(at)) d->set_hit_points(whole_argument(at), false, nullptr, nullptr);
}
void set_hit_points_with_signal(script_stack*, const uint8_t* at) {
  if (damage_interface* d = damage_of(at)) d->set_hit_points(whole_argument(at), true, nullptr, nullptr);
}
// Clamps before storing: with a range of 0 to 100, 250 becomes 100 and -5 becomes 0. The minimum
// is tested last, so it wins if the two limits ever cross. Neither limit is changed.
void set_armour(damage_interface& d, float value) {
  int32_t armour = script_number_to_int(value);
  if (armour > d.armour.maximum) armour = d.armour.maximum;
  if (armour < d.armour.minimum) armour = d.armour.minimum;
  d.armour.current = armour;
}
// The flag goes up whatever the value, so a script that writes 0 still marks the tally as its own.
void set_damage_dealt(damage_interface& d, float value) {
  d.flags |= flag_dealt_by_script;
  d.damage_dealt = script_number_to_int(value);
}
void get_lock_threshold(script_stack* s, const uint8_t* at) {
  const damage_interface* d = damage_of(at);
  // A missing interface answers -1 here, not the 0 of the plain getters, so it stays distinct from
  // a threshold of 0.
  script_stack_push_num(s, d != nullptr ? static_cast<float>(d->lock_threshold) : -1.0f);
}
void is_life_bar_hidden(script_stack* s, const uint8_t* at) {
  const damage_interface* d = damage_of(at);
  // Needs a life bar as well as the bit. The setter changes the bit without looking for a life
  // bar, so after hiding on an entity that has none this still answers false.
  script_native_push_bool(
      s, d != nullptr && d->life_bar != nullptr && (d->flags2 & damage_interface::flag2_life_bar_hidden) != 0);
}

// ---- stun and web subdue: nothing without the record ----

template <auto read>
void get_stun(script_stack* s, const uint8_t* at) {
  // The stun record is a pointer that may be null even when the interface exists, so both are
  // tested before the reader is handed a reference.
  const damage_interface* d = damage_of(at);
  script_stack_push_num(s, d != nullptr && d->stun != nullptr ? static_cast<float>(read(*d->stun)) : 0.0f);
}
// The write is skipped without a stun record; none is created for it.
template <auto write>
void set_stun(script_stack*, const uint8_t* at) {
  if (damage_interface* d = damage_of(at); d != nullptr && d->stun != nullptr) write(*d->stun, argument(at));
}
template <auto read>
void get_web(script_stack* s, const uint8_t* at) {
  const damage_interface* d = damage_of(at);
  // An absent web record reads as 0 points, the same number a fully webbed entity gives. Scripts
  // that need the difference can use web_subdued.
  script_stack_push_num(s, d != nullptr && d->web != nullptr ? static_cast<float>(read(*d->web)) : 0.0f);
}
template <auto write>
void set_web(script_stack*, const uint8_t* at) {
  if (damage_interface* d = damage_of(at); d != nullptr && d->web != nullptr) write(*d->web, argument(at));
}
// The answer comes from the interface's is_stunned(), not from the recover timer that scripts can
// read and write as a field.
void is_stunned(script_stack* s, const uint8_t* at) {
  const damage_interface* d = damage_of(at);
  script_native_push_bool(s, d != nullptr && d->is_stunned());
}
// True at 0 points or below, so 0.5 left is not yet subdued. An entity with no web record is never
// subdued, although its points read as 0.
void web_subdued(script_stack* s, const uint8_t* at) {
  const damage_interface* d = damage_of(at);
  script_native_push_bool(s, d != nullptr && d->web != nullptr && d->web->web_points <= 0.0f);
}
void cancel_web_subdue(script_stack*, const uint8_t* at) {
  if (damage_interface* d = damage_of(at)) d->cancel_web_subdue();
}

// ---- webcast ----

void set_counter_chance(script_stack*, const uint8_t* at) {
  // The third slot is a switch: any number above zero turns it on, so 0.2 counts as on, while 0
  // and negative numbers are off. It is read at 2 * n, which is why this native is registered with
  // three slots.
  if (damage_interface* d = damage_of(at)) d->set_webcast_counter_chance(argument(at), script_native_num(at, 2 * n) > 0.0f);
}

// The byte count covers all argument slots including the handle. Stun and web natives use this
// directly, because getter and setter below wrap readers of the interface itself and would not
// test for the record.
template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}
// The reader is a template argument, so it has to be a lambda without captures. One that reports a
// flag should give 1 or 0, as the death immunity getter does, since the bare mask would reach the
// script as its numeric value.
template <auto read>
constexpr script_core_native getter(script_native_slot at) {
  return entry<n, get_field<read>>(at);
}
// For natives with one number after the handle. The writer gets it as a float and does any
// conversion to a whole number or a flag itself.
template <auto write>
constexpr script_core_native setter(script_native_slot at) {
  return entry<2 * n, set_field<write>>(at);
}

using di = damage_interface;

// A row's size must agree with its name: a plain getter takes n, one __num__ takes 2 * n, and the
// counter chance with two takes 3 * n. A wrong size would have the native read or release the
// wrong slots. The death immunity setter compares its number with 0.5, while the other switches
// set through set_bit use script_native_flag. The maximums of hit points, armour and web points
// have getters but no setters here.
const script_core_native all[] = {
    getter<[](const di& d) { return d.hit_points.current; }>({6, 105, "slf__entity__get_hit_points__t"}),
    entry<2 * n, set_hit_points>({6, 253, "slf__entity__set_hit_points__num__t"}),
    entry<2 * n, set_hit_points_with_signal>({6, 400, "slf__entity__set_hit_points_with_signal__num__t"}),
    getter<[](const di& d) { return d.hit_points.maximum; }>({6, 546, "slf__entity__get_max_hit_points__t"}),
    getter<[](const di& d) { return d.damage_dealt; }>({6, 106, "slf__entity__get_damage_dealt__t"}),
    setter<set_damage_dealt>({6, 254, "slf__entity__set_damage_dealt__num__t"}),
    getter<[](const di& d) { return d.armour.current; }>({6, 403, "slf__entity__get_armor_points__t"}),
    setter<set_armour>({6, 108, "slf__entity__set_armor_points__num__t"}),
    getter<[](const di& d) { return d.armour.maximum; }>({6, 549, "slf__entity__get_max_armor_points__t"}),
    setter<[](di& d, float v) { d.damage_modifier = v; }>({6, 257, "slf__entity__set_damage_modifier__num__t"}),
    setter<[](di& d, float v) { d.lock_threshold = script_number_to_int(v); }>(
        {6, 404, "slf__entity__set_damage_lock_threshold__num__t"}),
    entry<n, get_lock_threshold>({6, 550, "slf__entity__get_damage_lock_threshold__t"}),
    setter<[](di& d, float v) { set_bit(d.flags, di::flag_death_immune_a, script_native_above(v, 0.5f)); }>(
        {6, 110, "slf__entity__set_immune_to_death_from_damage__num__t"}),
    getter<[](const di& d) { return (d.flags & di::flag_death_immune_a) != 0 ? 1 : 0; }>(
        {6, 258, "slf__entity__get_immune_to_death_from_damage__t"}),
    getter<[](const di& d) { return d.push_scale_dealt; }>(
        {6, 410, "slf__entity__get_entity_force_attack_multiplier__t"}),
    setter<[](di& d, float v) { d.push_scale_dealt = v; }>(
        {6, 556, "slf__entity__set_entity_force_attack_multiplier__num__t"}),
    getter<[](const di& d) { return d.push_scale_taken; }>(
        {6, 116, "slf__entity__get_entity_force_react_multiplier__t"}),
    setter<[](di& d, float v) { d.push_scale_taken = v; }>(
        {6, 264, "slf__entity__set_entity_force_react_multiplier__num__t"}),
    setter<[](di& d, float v) { set_bit(d.flags2, flag2_distance_invulnerable, script_native_flag(v)); }>(
        {6, 261, "slf__entity__set_use_distance_based_invulnerability__num__t"}),
    entry<n, is_life_bar_hidden>({6, 553, "slf__entity__is_life_bar_hidden__t"}),
    setter<[](di& d, float v) { set_bit(d.flags2, di::flag2_life_bar_hidden, script_native_flag(v)); }>(
        {6, 113, "slf__entity__set_life_bar_hidden__num__t"}),

    entry<n, get_stun<[](const stun_info& r) { return r.stun_hit_points; }>>(
        {6, 405, "slf__entity__get_stun_hit_points__t"}),
    entry<2 * n, set_stun<[](stun_info& r, float v) { r.stun_hit_points = script_number_to_int(v); }>>(
        {6, 551, "slf__entity__set_stun_hit_points__num__t"}),
    entry<n, get_stun<[](const stun_info& r) { return r.restore_hit_points; }>>(
        {6, 111, "slf__entity__get_stun_restore_hit_points__t"}),
    entry<2 * n, set_stun<[](stun_info& r, float v) { r.restore_hit_points = script_number_to_int(v); }>>(
        {6, 259, "slf__entity__set_stun_restore_hit_points__num__t"}),
    entry<n, get_stun<[](const stun_info& r) { return r.stun_time; }>>(
        {6, 406, "slf__entity__get_stun_recover_duration__t"}),
    entry<2 * n, set_stun<[](stun_info& r, float v) { r.stun_time = v; }>>(
        {6, 552, "slf__entity__set_stun_recover_duration__num__t"}),
    entry<n, get_stun<[](const stun_info& r) { return r.stun_timer; }>>(
        {6, 112, "slf__entity__get_stun_recover_remaining__t"}),
    entry<2 * n, set_stun<[](stun_info& r, float v) { r.stun_timer = v; }>>(
        {6, 260, "slf__entity__set_stun_recover_remaining__num__t"}),
    entry<n, is_stunned>({6, 407, "slf__entity__is_stunned__t"}),

    entry<n, get_web<[](const web_subdue_info& r) { return r.web_points; }>>(
        {6, 255, "slf__entity__get_web_hit_points__t"}),
    entry<2 * n, set_web<[](web_subdue_info& r, float v) { r.web_points = v; }>>(
        {6, 402, "slf__entity__set_web_hit_points__num__t"}),
    entry<n, get_web<[](const web_subdue_info& r) { return r.web_maximum; }>>(
        {6, 548, "slf__entity__get_max_web_hit_points__t"}),
    entry<2 * n, set_web<[](web_subdue_info& r, float v) { r.subdue_time = v; }>>(
        {6, 401, "slf__entity__set_web_subdue_recover_duration__num__t"}),
    entry<n, web_subdued>({6, 107, "slf__entity__get_web_subdued__t"}),
    entry<n, cancel_web_subdue>({6, 547, "slf__entity__cancel_web_subdue__t"}),

    setter<[](di& d, float v) { set_bit(d.flags2, flag2_webcast_enabled, script_native_flag(v)); }>(
        {6, 409, "slf__entity__set_webcast_enabled__num__t"}),
    setter<[](di& d, float v) { d.set_webcast_level(v); }>({6, 408, "slf__entity__set_webcast_level__num__t"}),
    setter<[](di& d, float v) { d.set_webcast_style(script_number_to_int(v)); }>(
        {6, 554, "slf__entity__set_webcast_style__num__t"}),
    setter<[](di& d, float v) { d.set_webcast_sync_enabled(script_native_flag(v)); }>(
        {6, 555, "slf__entity__set_webcast_sync_enabled__num__t"}),
    entry<3 * n, set_counter_chance>({6, 115, "slf__entity__set_webcast_counter_chance__num__num__t"}),
    setter<[](di& d, float v) { d.set_webcast_counter_scale(v); }>(
        {6, 263, "slf__entity__set_webcast_counter_scale__num__t"}),
};

}  // namespace

// The span refers to an array with static storage, so callers may keep it for the life of the
// program.
std::span<const script_core_native> entity_damage_field_natives() { return all; }
