#pragma once
// A logical control slot of the input manager: a list of bindings, each
// naming one device control, and whether the slot reads analog values.

#include <cstddef>
#include <cstdint>

struct control_binding {
  uint32_t device;      // device index: 0-9, or 11 for any device
  uint32_t handle;      // what the device's map_control answered
  uint32_t control_id;  // pad control id 0-24
};
static_assert(sizeof(control_binding) == 12, "a binding is three words");
static_assert(offsetof(control_binding, handle) == 4 && offsetof(control_binding, control_id) == 8,
              "the device gets the second and third words");

// Bindings stay in insertion order; nothing merges duplicates. The fields
// are laid out as four words, the analog flag in the third.
struct control_slot {
  control_slot() = default;
  ~control_slot() { delete[] bindings; }
  control_slot(const control_slot&) = delete;
  control_slot& operator=(const control_slot&) = delete;

  void append(const control_binding& binding);
  void clear() { count = 0; }

  uint32_t size() const { return count; }
  const control_binding& operator[](uint32_t i) const { return bindings[i]; }
  const control_binding* begin() const { return bindings; }
  const control_binding* end() const { return bindings + count; }

  control_binding* bindings = nullptr;  // count used of capacity
  uint32_t count = 0;
  // When false, values read through the slot are thresholded to -1, 0, +1;
  // when true they are clamped to [-1, 1].
  bool analog = false;
  uint8_t padding[3] = {};
  uint32_t capacity = 0;
};
static_assert(sizeof(control_slot) == 16, "a control slot is four words");
static_assert(offsetof(control_slot, analog) == 8, "the analog flag is the third word's first byte");
