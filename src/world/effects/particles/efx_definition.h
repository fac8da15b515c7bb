#pragma once
// A particle effect definition as an "EFXB" section holds it, used in place
// once the package loader has fixed its pointers up. Only the bytes the
// runtime reads are named; the rest is padding here.

#include <cstddef>
#include <cstdint>

struct FxEffect;

// A reference by name: the resolved pointer (null until resolved), then the
// name hash (0: no reference).
struct FxReference {
  void* pointer;
  uint32_t hash;
};
static_assert(sizeof(FxReference) == 8);

namespace fx_element_flags {
constexpr uint32_t visibility_test = 0x00000004;
constexpr uint32_t seeded_random = 0x00001000;
constexpr uint32_t has_references = 0x00400000;
constexpr uint32_t unresolved = 0x00800000;
}  // namespace fx_element_flags

constexpr uint8_t fx_element_nested_effect = 13;

struct FxElement {
  uint32_t flags;
  int32_t rate;
  int32_t count;
  uint8_t bytes_0c[0xB0 - 0x0C];
  uint8_t type;
  uint8_t visual_count;
  uint8_t velocity_interval_count;
  uint8_t pad_b3;
  void* velocity_samples;
  uint8_t bytes_b8[4];
  // One reference inline when visual_count is 1, else FxReference* in the
  // first word.
  FxReference visuals;
  float collision_min[3];
  float collision_max[3];
  FxReference collision_effect;
  FxReference death_effect;
  FxReference path_effect;
  uint8_t bytes_f4[332 - 0xF4];

  // The visual references, inline or out of line.
  FxReference* visual_list() {
    return visual_count == 1 ? &visuals : static_cast<FxReference*>(visuals.pointer);
  }
};
static_assert(sizeof(FxElement) == 332);
static_assert(offsetof(FxElement, type) == 0xB0);
static_assert(offsetof(FxElement, velocity_samples) == 0xB4);
static_assert(offsetof(FxElement, visuals) == 0xBC);
static_assert(offsetof(FxElement, collision_effect) == 0xDC);
static_assert(offsetof(FxElement, death_effect) == 0xE4);
static_assert(offsetof(FxElement, path_effect) == 0xEC);

struct FxEffect {
  const char* name;
  uint32_t hash;
  uint32_t word_08;
  int32_t duration_ms;
  uint32_t group_a;
  uint32_t group_b;
  uint32_t group_c;
  FxElement* elements;
  uint32_t bounds_tag;
  uint8_t bounds_flags;
  uint8_t bytes_25[0x34 - 0x25];
  float bounds_centre[3];
  float bounds_radius;

  uint32_t element_count() const { return group_a + group_b + group_c; }
};
static_assert(offsetof(FxEffect, duration_ms) == 0x0C);
static_assert(offsetof(FxEffect, elements) == 0x1C);
static_assert(offsetof(FxEffect, bounds_centre) == 0x34);
static_assert(sizeof(FxEffect) == 0x44);
