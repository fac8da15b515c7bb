#pragma once
// What every native body of this library does with its frame: pop its
// arguments through the checked drop (a call that finds fewer bytes than its
// arguments faults the thread and the body finishes without touching
// anything), read them upward from the new top, push one result.

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "resources/packs/resource_context.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/interpreter/script_value.h"
#include "script/vm/interpreter/vm_ops.h"
#include "script/vm/interpreter/vm_thread.h"
#include "script/vm/script_library.h"

// The kinds under which natives record the objects they make for the
// calling script's instance; when the instance ends, each kind's release
// hook (set_script_owned_release_hook) gets what is still recorded. Kind 6
// is the machine's own strings and arrays.
inline constexpr uint32_t script_owned_kind_entity_trackers = 1;
inline constexpr uint32_t script_owned_kind_line_infos = 2;
inline constexpr uint32_t script_owned_kind_triggers = 3;
inline constexpr uint32_t script_owned_kind_referenced_entities = 4;  // entities made by scripts
inline constexpr uint32_t script_owned_kind_sound_responses = 5;
inline constexpr uint32_t script_owned_kind_generic_event_callbacks = 7;
inline constexpr uint32_t script_owned_kind_spectacle_slots = 8;  // spectacle points of interest
inline constexpr uint32_t script_owned_kind_mutexes = 9;
inline constexpr uint32_t script_owned_kind_widgets = 10;
inline constexpr uint32_t script_owned_kind_city_life_trackers = 11;
inline constexpr uint32_t script_owned_kind_fingers_of_god = 12;
inline constexpr uint32_t script_owned_kind_fight_groups = 13;
inline constexpr uint32_t script_owned_kind_obstacles = 14;
// Puppet access locks a script holds, by the puppet's entity handle: kind 0,
// which no object a native makes is recorded under.
inline constexpr uint32_t script_owned_kind_puppet_locks = 0;

// Lowers the top by `bytes` and answers where the arguments begin (the new
// top); null, with the thread faulted, when the stack holds less.
inline const uint8_t* script_native_pop_arguments(script_stack* stack, uint32_t bytes) {
  // The common case inline, every native call takes it; too few bytes go
  // through the checked drop, which faults the thread.
  if (bytes <= script_stack_depth(stack)) {
    stack->top -= bytes;
    return stack->top;
  }
  if (!script_stack_drop(stack, static_cast<int32_t>(bytes))) return nullptr;
  return stack->top;
}

// The script instance that owns the calling thread; null outside a thread.
inline script_instance* script_native_caller(const script_stack* stack) {
  return stack != nullptr && stack->owner != nullptr ? stack->owner->instance : nullptr;
}

inline float script_native_num(const uint8_t* arguments, uint32_t offset) {
  return script_slot_read<float>(arguments + offset);
}
inline uint32_t script_native_word(const uint8_t* arguments, uint32_t offset) {
  return script_slot_read<uint32_t>(arguments + offset);
}
inline vector3d script_native_vector(const uint8_t* arguments, uint32_t offset) {
  return script_slot_read<vector3d>(arguments + offset);
}
// The reference arguments, checked by the rules the machine's own
// instructions use before they follow a word: a str is a live string of the
// ref table or readable text up to a zero, an array a live array of the ref
// table, an instance an element of the instance pool. A word that names
// nothing of its kind (a number, a freed array, a stray address) faults the
// calling thread and answers null, which every native takes as "none", so
// the game goes on; a null word answers null without a fault.
inline const char* script_native_str(script_stack* stack, const uint8_t* arguments, uint32_t offset) {
  // Inline: nearly every native call with a text takes one, and the check's
  // common case is settled in one call.
  const uint32_t word = script_native_word(arguments, offset);
  return word != 0 ? vm_readable_text(stack->owner, word, "taken by a native") : nullptr;
}
script_ref_item* script_native_array(script_stack* stack, const uint8_t* arguments, uint32_t offset);
script_instance* script_native_instance(script_stack* stack, const uint8_t* arguments, uint32_t offset);
// A reference (the address of a script variable, as the code pushes one
// for a native that writes the variable): `bytes` there lie in variables
// the calling thread reaches, by the rules the machine follows a reference
// a place holds with (its stack below the top, the members of the instances
// it acts for, its executable's global instances, a global variable file).
// Any other word faults the thread and answers null; a null word answers
// null without a fault.
uint8_t* script_native_variable(script_stack* stack, uint32_t word, uint32_t bytes);

inline void script_native_push_vector(script_stack* stack, const vector3d& value) {
  // The common case copies three words in place; the general push (a
  // library memmove and the growth path) only when the stack is full.
  if (script_stack_room(stack) >= script_vector3d_bytes) {
    std::memcpy(stack->top, &value, script_vector3d_bytes);
    stack->top += script_vector3d_bytes;
    return;
  }
  script_stack_push(stack, &value, script_vector3d_bytes);
}
// A str result: a new script string with a copy of the text (empty for
// none), owned by the calling thread's instance, never the text itself,
// which lives only as long as the call.
inline void script_native_push_str(script_stack* stack, const char* text) {
  char* made = vm_thread_make_string(stack->owner, text);
  script_stack_push_word(stack, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(made)));
}
inline void script_native_push_bool(script_stack* stack, bool value) {
  script_stack_push_num(stack, script_num_from_bool(value));
}

// A num read as a flag: true when it is not 0.0 (a NaN is true).
inline bool script_native_flag(float value) { return value != 0.0f; }
// A num read against a threshold some natives name (0.0001 for switches):
// true only above it, the threshold itself off, a NaN off.
inline bool script_native_above(float value, float threshold) {
  return static_cast<double>(value) > static_cast<double>(threshold);
}

// Script colour channels (0 to 1) as bytes, in the three forms the natives
// use. Immediate: below 0 is 0, above 1 is 255, else value × 255 in single
// precision, truncated. Waiting: the channel limited to 1, × 255 truncated,
// then clamped to 0..255 (a negative channel reaches 0 through the clamp).
// Double: as immediate with the product taken in double precision.
// (A NaN channel gives 0 in every form: the processor truncates it to
// INT32_MIN, whose low byte is 0 and which the clamp takes to 0.)
inline uint8_t script_colour_byte(float value) {
  if (value != value || value < 0.0f) return 0;
  if (value > 1.0f) return 255;
  return static_cast<uint8_t>(static_cast<int32_t>(value * 255.0f));
}
inline uint8_t script_colour_byte_limited(float value) {
  if (value != value) return 0;
  const float product = (value > 1.0f ? 1.0f : value) * 255.0f;
  if (product < 0.0f) return 0;
  return static_cast<uint8_t>(static_cast<int32_t>(product));
}
inline uint8_t script_colour_byte_double(float value) {
  if (value != value || value < 0.0f) return 0;
  if (value > 1.0f) return 255;
  return static_cast<uint8_t>(static_cast<int32_t>(static_cast<double>(value) * 255.0));
}
// A colour byte as a script channel.
inline float script_colour_channel(uint8_t byte) { return static_cast<float>(byte) / 255.0f; }

// 1 while the call is a repeat of one that answered "not finished".
inline bool script_native_resumed(const script_stack* stack) {
  return stack->owner != nullptr && stack->owner->resumed != 0;
}

// The arguments of a native that waits, with the place of its state: room
// for `state_bytes` is made above the top first, and only then is the
// state's place (the top as the call found it) taken, since growing moves
// the stack's block. Null, with the thread faulted by the stack, when
// state and stack together would pass 1,024 bytes or the stack holds less
// than the arguments.
inline const uint8_t* script_native_wait_arguments(script_stack* stack, uint32_t state_bytes, uint32_t argument_bytes,
                                                   uint8_t** state) {
  if (!script_stack_reserve(stack, state_bytes)) return nullptr;
  *state = stack->top;
  return script_native_pop_arguments(stack, argument_bytes);
}

// The arguments of a native that takes optional ones. The script pushes
// after them a count slot: the num n of arguments passed after the object,
// a vector3d counting as one. `slots` holds the slots of each argument the
// native can take, in order (1, or 3 for a vector3d), so its size is the
// native's maximum count. The count slot, the first n arguments and the
// object (`object_bytes`) are popped and *count is n. A count below 0 or
// above the maximum, or arguments that would reach below the stack's base,
// fault the thread with one report and leave the stack untouched: null.
const uint8_t* script_native_pop_optional(script_stack* stack, uint32_t object_bytes, std::span<const uint8_t> slots,
                                          int32_t* count);

// The pack slot the calling thread was started for (its owner word), or
// null when it was started for none, and on a repeated call (a waiting
// native makes its lookups on the first call only).
resource_pack_slot* script_native_owner_slot(const script_stack* stack);

// While alive, the calling thread's pack slot (when it has one) is the
// current resource context, so names the native looks up are found in the
// pack of the entity the thread runs for first; otherwise nothing changes.
class script_native_owner_context {
 public:
  explicit script_native_owner_context(const script_stack* stack);

 private:
  std::optional<resource_context_scope> scope_;
};

// The calling thread's camera stamp (0 for a thread made fresh; a started
// thread takes its starter's).
inline float script_native_camera_stamp(const script_stack* stack) {
  return stack->owner != nullptr ? stack->owner->inherited_float : 0.0f;
}

// What the check asks of the game (its free debug camera entity and the
// stamp of the thread that holds it) is script_hero_services'
// (script/script_controller.h).
// False when `entity` is the game's free debug camera and the calling
// thread's camera stamp differs from the stamp the camera holds (compared
// as floats, a NaN never equal): the native then does nothing more. Any
// other entity passes.
bool script_native_debug_camera_allows(const script_stack* stack, const void* entity);
