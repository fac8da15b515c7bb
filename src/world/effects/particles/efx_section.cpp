/*
 * Connects effect blocks in resource packages to the effect directory. When a block loads, its
 * image is located, its pointers and counts are checked against the image's extent, and its
 * references are resolved before it is added to the directory. A definition that fails is logged
 * and left out. Unloading locates the image again in the same way and removes the definition.
 * Definitions are used in place in the package's memory, and the check also adjusts them there.
 */
#include "world/effects/particles/efx_section.h"

#include <cstring>

#include "core/debug/debug.h"
#include "core/locks/spin_recursive_lock.h"
#include "resources/apk/apk_format.h"
#include "resources/apk/apk_lookup.h"
#include "resources/apk/apk_registry.h"
#include "world/effects/particles/efx_directory.h"

namespace {

constexpr uint32_t velocity_sample_bytes = 96;
constexpr uint32_t visual_sample_bytes = 48;

// A half-open byte range: end is one past the last byte.
struct extent {
  const uint8_t* begin;
  const uint8_t* end;
  bool holds(const void* p, uint64_t bytes) const {
    const uint8_t* at = static_cast<const uint8_t*>(p);
    // Compares the size with the bytes left instead of adding it to the pointer, so a huge size
    // cannot wrap around. With 10 bytes left, 10 fit and 11 do not.
    return at >= begin && at <= end && bytes <= static_cast<uint64_t>(end - at);
  }
};

// Returns false so that a failing check can log and return in one statement. A null definition is
// logged with hash 0.
bool refuse(const FxEffect* definition, const char* why) {
  debug_printf("EFX: Effect 0x%08X is damaged (%s); not loaded.\n", definition != nullptr ? definition->hash : 0u,
               why);
  return false;
}

// Gives null, leaving out untouched, when the directory has no image section or the entry's
// pointer is missing or lies outside it.
FxEffect* definition_of(apk_directory* dir, apk_entry* entry, uint8_t** sections, extent* out) {
  const int32_t img = apk_find_section_index(dir, apk_tag("IMG"));
  if (img < 0 || sections[img] == nullptr) return nullptr;
  const uint8_t* begin = dir->sections[img].data;
  const uint8_t* end = begin + dir->sections[img].size;
  uint8_t* at = sections[img];
  if (at < begin || at >= end) return nullptr;
  const uint32_t size = apk_entry_size(entry, dir, static_cast<uint32_t>(img));
  const uint32_t rest = static_cast<uint32_t>(end - at);
  *out = {at, at + (size < rest ? size : rest)};
  return reinterpret_cast<FxEffect*>(at);
}

// A trail's cross-section: V vertices of 20 bytes and E / 2 edge pairs of two
// u16 vertex numbers, each below V (the drawing indexes the vertices by them).
constexpr uint8_t trail_element_type = 4;
constexpr uint32_t trail_definition_offset = 0x104;

// A trail element without a cross-section passes. The offsets leave 4 bytes for each pointer:
// vertices at 0x10, then the index count at 0x14.
bool trail_section_in_bounds(const FxElement& element, const extent& e) {
  const uint8_t* at = reinterpret_cast<const uint8_t*>(&element) + trail_definition_offset;
  const uint8_t* definition;
  std::memcpy(&definition, at, sizeof definition);
  if (definition == nullptr) return true;
  if (!e.holds(definition, 0x1C)) return false;
  int32_t vertex_count, index_count;
  const uint8_t *vertices, *pairs;
  std::memcpy(&vertex_count, definition + 0x0C, 4);
  std::memcpy(&vertices, definition + 0x10, sizeof vertices);
  std::memcpy(&index_count, definition + 0x14, 4);
  std::memcpy(&pairs, definition + 0x18, sizeof pairs);
  if (vertex_count < 0 || index_count < 0) return false;
  if (vertex_count > 0 && !e.holds(vertices, uint64_t(vertex_count) * 20)) return false;
  // An odd last index is dropped: a count of 7 gives 3 pairs, so 12 bytes and 6 vertex numbers are
  // checked.
  const uint32_t edge_pairs = static_cast<uint32_t>(index_count) / 2;
  if (edge_pairs == 0) return true;
  if (!e.holds(pairs, uint64_t{edge_pairs} * 4)) return false;
  for (uint32_t k = 0; k < edge_pairs * 2; ++k) {
    uint16_t v;
    std::memcpy(&v, pairs + 2 * k, 2);
    // With no vertices, any edge pair fails here, because even vertex number 0 is out of range.
    if (v >= vertex_count) return false;
  }
  return true;
}

}  // namespace

// The order matters: the head must fit before its fields are read, and the element array before
// its elements are. On success the definition is ready for resolution, with zero interval counts
// raised to 1 and run-time pointers cleared.
bool efx_definition_in_bounds(FxEffect* definition, const uint8_t* begin, const uint8_t* end) {
  const extent e{begin, end};
  if (definition == nullptr || !e.holds(definition, sizeof(FxEffect))) return refuse(nullptr, "no head");
  if (definition->name != nullptr) {
    if (!e.holds(definition->name, 1)) return refuse(definition, "name outside");
    // The search for the terminator stops at the end of the extent, so a name without one is
    // refused and not read past it.
    if (std::memchr(definition->name, 0, static_cast<size_t>(end - reinterpret_cast<const uint8_t*>(definition->name))) ==
        nullptr)
      return refuse(definition, "name not terminated");
  }
  // Summed in 64 bits, as three large 32-bit group counts could otherwise wrap to a small total.
  const uint64_t count = uint64_t{definition->group_a} + definition->group_b + definition->group_c;
  if (count != 0 && !e.holds(definition->elements, count * sizeof(FxElement)))
    return refuse(definition, "elements outside");
  for (uint64_t i = 0; i < count; ++i) {
    FxElement* element = &definition->elements[i];
    // An interval count of 0 would leave the samples no interval to bound.
    if (element->velocity_interval_count == 0) element->velocity_interval_count = 1;
    // Intervals lie between samples, so there is one sample more than intervals: a count of 0
    // becomes 1 and needs 2 samples, 192 bytes.
    const uint64_t samples = element->velocity_interval_count + 1u;
    if (!e.holds(element->velocity_samples, samples * velocity_sample_bytes))
      return refuse(definition, "velocity samples outside");
    // Drawing reads sample n + 1 of the visual intervals, so their count
    // bounds the samples, 0 taken as 1 as for the velocity.
    if (element->visual_interval_count == 0) element->visual_interval_count = 1;
    const uint64_t visual_samples_count = element->visual_interval_count + 1u;
    void* visual_samples;
    std::memcpy(&visual_samples, &element->visual_samples, sizeof visual_samples);
    // Visual samples may be absent, unlike the velocity samples above, which must lie inside the
    // extent.
    if (visual_samples != nullptr && !e.holds(visual_samples, visual_samples_count * visual_sample_bytes))
      return refuse(definition, "visual samples outside");
    // Only with more than one visual is this word the address of an array of 8-byte references.
    if (element->visual_count > 1 && !e.holds(element->visuals.pointer, uint64_t{element->visual_count} * 8))
      return refuse(definition, "visuals outside");
    if (element->type == trail_element_type && !trail_section_in_bounds(*element, e))
      return refuse(definition, "trail section outside or its edges past its vertices");
  }
  // The resolved pointers of references are run-time words: whatever the
  // data holds there is not an address, and resolution keeps a non-null one.
  for (uint64_t i = 0; i < count; ++i) {
    FxElement* element = &definition->elements[i];
    element->death_effect.pointer = nullptr;
    element->collision_effect.pointer = nullptr;
    element->path_effect.pointer = nullptr;
    // A single visual keeps its reference in the element, so the word is cleared. With several,
    // the word is the array's address and must survive; the pointers inside the array are cleared
    // instead.
    if (element->visual_count == 1) element->visuals.pointer = nullptr;
    FxReference* visuals = element->visual_count > 1 ? static_cast<FxReference*>(element->visuals.pointer) : nullptr;
    for (int v = 0; visuals != nullptr && v < element->visual_count; ++v) visuals[v].pointer = nullptr;
  }
  return true;
}

void efx_section_loaded(apk_directory* dir, apk_entry* entry, uint8_t** sections, void*) {
  extent e{};
  FxEffect* definition = definition_of(dir, entry, sections, &e);
  if (definition == nullptr) {
    debug_printf("EFX: Effect 0x%08X has no image; not loaded.\n", entry->hash);
    return;
  }
  // The check runs before the global lock is taken, so a refused definition never needs it.
  if (!efx_definition_in_bounds(definition, e.begin, e.end)) return;
  global_spin_lock_enter();
  // Resolution comes before the add, within one hold of the lock, so the directory receives a
  // definition whose references have been through it.
  efx_resolve_definition(definition);
  efx_directory_add(definition);
  global_spin_lock_leave();
}

void efx_section_unloaded(apk_directory* dir, apk_entry* entry, uint8_t** sections, void*) {
  extent e{};
  FxEffect* definition = definition_of(dir, entry, sections, &e);
  // A refused definition was never added; removing finds nothing of it.
  if (definition != nullptr && e.holds(definition, sizeof(FxEffect))) efx_directory_remove(definition);
}

void efx_register_section_handler() {
  apk_register_block_handler(apk_tag("EFXB"), efx_section_version, efx_section_loaded, efx_section_unloaded, nullptr);
}

// Tag and version must match those given at registration, as they identify the handler to remove.
void efx_unregister_section_handler() { apk_unregister_block_handler(apk_tag("EFXB"), efx_section_version); }
