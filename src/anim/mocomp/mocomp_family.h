// The factory's class tables: each family of motion compensators lists the
// classes it builds in its own source, and construct_motion_compensator
// searches the families in turn. A class joins by one row in its family's
// table; construct_in checks that it fits the logic system's buffer.
#pragma once

#include <cstdint>
#include <new>

#include "anim/mocomp/motion_compensator.h"

namespace als {

using motion_compensator_constructor = motion_compensator* (*)(void* memory);

struct motion_compensator_class_entry {
  uint32_t hash;
  motion_compensator_constructor construct;
};

struct motion_compensator_family {
  const motion_compensator_class_entry* classes;
  uint32_t count;
};

template <class X>
motion_compensator* construct_in(void* memory) {
  static_assert(sizeof(X) <= motion_compensator_buffer_size, "a motion compensator outgrows the logic system's buffer");
  return ::new (memory) X();
}

template <class X>
constexpr motion_compensator_class_entry mocomp_entry() {
  return {X::mash_class_hash, &construct_in<X>};
}

template <uint32_t N>
constexpr motion_compensator_family mocomp_family_of(const motion_compensator_class_entry (&rows)[N]) {
  return {rows, N};
}

// The families, each defined beside its classes.
extern const motion_compensator_family base_mocomp_family;           // motion_compensator.cpp
extern const motion_compensator_family orientation_family;           // orientation_family.cpp
extern const motion_compensator_family orientation_variants_family;  // orientation_variants.cpp
extern const motion_compensator_family move_and_face_family;         // move_and_face_family.cpp
extern const motion_compensator_family move_and_face_variants_family;  // move_and_face_variants.cpp
extern const motion_compensator_family combat_family;                 // combat_family.cpp
extern const motion_compensator_family sync_family;                   // sync_family.cpp
extern const motion_compensator_family input_orientation_family;      // input_orientation_family.cpp
extern const motion_compensator_family crawl_family;                  // ikcrawl_mocomp.cpp

// Every family in search order, for the factory and its tests.
inline constexpr uint32_t motion_compensator_family_count = 9;
extern const motion_compensator_family* const motion_compensator_families[motion_compensator_family_count];

// Families that join the factory while they are added, searched after the
// built ones (so a built class's hash always builds the built class): the
// classes a test writes to watch what the logic system does to its motion
// compensator. At most motion_compensator_added_family_limit at once; adding
// one more is refused with a report, adding one twice keeps one entry.
// Add and remove outside the frame: construction reads the list unlocked.
inline constexpr uint32_t motion_compensator_added_family_limit = 4;
bool motion_compensator_add_family(const motion_compensator_family* family);
void motion_compensator_remove_family(const motion_compensator_family* family);

}  // namespace als
