/*
 * Lists the door functions for scripts, each a plain function that reads its arguments by byte
 * offset and is wrapped by a shared entry template. Most turn the handle into a door through one
 * helper and do nothing when it gives null. Those that answer a question push a number in that
 * case too, so the script finds a result on its stack either way.
 */
#include "natives/city/door_natives.h"

#include <cmath>

#include "core/math/scalar/saturating_trunc.h"
#include "entity/handles/entity_handle.h"
#include "entity/kinds/door.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/interpreter/script_stack.h"
#include "world/weapons/frame/door_play.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

// The byte count must cover the highest offset that run reads: a function that reads a number at
// n, after the handle, needs 2 * n.
template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// The is_door check is what makes the static_cast valid; a handle without an entity gives null as
// well.
door* door_at(const uint8_t* at) {
  keld_base* object = entity_from_handle(script_native_word(at, 0));
  return object != nullptr && object->is_door() ? static_cast<door*>(object) : nullptr;
}

// Casting a float outside the integer range is undefined in C++, so finite values such as 3.0e9 go
// through saturating_trunc, and infinities and NaN become 0.
int32_t truncated(float v) { return std::isfinite(v) ? saturating_trunc(v) : 0; }

void lock(script_stack*, const uint8_t* at) {
  if (door* d = door_at(at)) door_script_lock(d, truncated(script_native_num(at, n)));
}

// Unlike its neighbours this hands over whatever the handle gives, null and non-doors included, so
// the callee has to sort them out.
void animation_completed(script_stack*, const uint8_t* at) {
  door_script_animation_completed(entity_from_handle(script_native_word(at, 0)), truncated(script_native_num(at, n)));
}

void force_opened(script_stack*, const uint8_t* at) {
  if (door* d = door_at(at)) door_open(d, 0);
}

void force_closed(script_stack*, const uint8_t* at) {
  if (door* d = door_at(at)) door_close(d, 0);
}

// One body serves the three flag questions; the bit is fixed at compile time by the table entry.
template <uint32_t bit>
void read_bit(script_stack* s, const uint8_t* at) {
  const door* d = door_at(at);
  script_stack_push_num(s, d != nullptr && (d->door_flags & bit) != 0 ? 1.0f : 0.0f);
}

// Any number other than zero switches it on, so 0.5 and -1 count as true.
void set_allow_any_char(script_stack*, const uint8_t* at) {
  if (door* d = door_at(at)) door_set_allow_any_char(d, script_native_num(at, n) != 0.0f);
}

void set_ignore_hero(script_stack*, const uint8_t* at) {
  if (door* d = door_at(at)) d->set_ignore_hero(script_native_num(at, n) != 0.0f);
}

void always_camera_collide(script_stack*, const uint8_t* at) {
  if (door* d = door_at(at)) d->set_always_camera_collide(script_native_num(at, n) != 0.0f);
}

void contains_hero(script_stack* s, const uint8_t* at) {
  door* d = door_at(at);
  script_stack_push_num(s, d != nullptr && door_contains_hero(d) ? 1.0f : 0.0f);
}

constexpr script_core_native all[] = {
    entry<2 * n, lock>({0, 303, "slf__lock_door__entity__num__t"}),
    entry<2 * n, animation_completed>({0, 66, "slf__door_animation_completed__entity__num__t"}),
    entry<n, force_opened>({0, 532, "slf__force_door_opened__entity__t"}),
    entry<n, force_closed>({0, 756, "slf__force_door_closed__entity__t"}),
    entry<n, read_bit<door_bits::locked>>({0, 305, "slf__is_door_locked__entity__t"}),
    entry<n, read_bit<door_bits::allow_any_char>>({0, 67, "slf__is_door_allow_any_char__entity__t"}),
    entry<n, read_bit<door_bits::ignore_hero>>({0, 533, "slf__is_door_ignore_hero__entity__t"}),
    entry<2 * n, set_allow_any_char>({0, 304, "slf__set_door_allow_any_char__entity__num__t"}),
    entry<2 * n, set_ignore_hero>({0, 757, "slf__set_door_ignore_hero__entity__num__t"}),
    entry<2 * n, always_camera_collide>({0, 534, "slf__make_door_always_camera_collide__entity__num__t"}),
    entry<n, contains_hero>({0, 68, "slf__door_contains_hero__entity__t"}),
};

}  // namespace

std::span<const script_core_native> door_natives() { return all; }
