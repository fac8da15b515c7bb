#pragma once
// Script values. A thread's stack is addressed in 4-byte slots and every
// value takes one slot or three: a num (32-bit float; truth values are 1.0
// and 0.0), a uint (also thread ids and hashes), a str (address of a
// zero-terminated text), an entity handle (0: none), a script instance
// reference, a dynamic array reference or a native class value (addresses,
// 0: null), and a vector3d (x, y, z, x in the lowest slot). An instruction
// moves 0, 4, 8 or 12 bytes at a time.
//
// Slots hold addresses, so the machine is built for 4-byte pointers only.
// Stack bytes are read and written through these helpers (a copy, never a
// cast), so a value that a native left at an odd byte count still reads.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"

inline constexpr uint32_t script_slot_bytes = 4;
inline constexpr uint32_t script_vector3d_bytes = 12;
// The largest value an instruction moves.
inline constexpr uint32_t script_value_max_bytes = 12;

static_assert(sizeof(void*) == script_slot_bytes, "a slot holds an address: 32-bit target only");
static_assert(sizeof(float) == script_slot_bytes);
static_assert(sizeof(entity_handle) == script_slot_bytes);
static_assert(sizeof(vector3d) == script_vector3d_bytes);
static_assert(offsetof(vector3d, x) == 0 && offsetof(vector3d, z) == 8, "x lies in the lowest slot");

inline constexpr float script_true = 1.0f;
inline constexpr float script_false = 0.0f;

inline float script_num_from_bool(bool value) { return value ? script_true : script_false; }
// A num read as a truth value: anything but +0.0 and -0.0 is true (a NaN too).
inline bool script_num_is_true(float value) { return value != 0.0f; }

// Reads a value of one slot (or a vector3d) from stack bytes.
template <class T>
inline T script_slot_read(const void* slot) {
  static_assert(std::is_trivially_copyable_v<T>);
  static_assert(sizeof(T) == script_slot_bytes || sizeof(T) == script_vector3d_bytes);
  T value;
  std::memcpy(&value, slot, sizeof(T));
  return value;
}

// Writes a value of one slot (or a vector3d) into stack bytes.
template <class T>
inline void script_slot_write(void* slot, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  static_assert(sizeof(T) == script_slot_bytes || sizeof(T) == script_vector3d_bytes);
  std::memcpy(slot, &value, sizeof(T));
}
