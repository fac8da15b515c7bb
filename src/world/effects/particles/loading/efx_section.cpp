#include "world/effects/particles/loading/efx_section.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

#include "core/debug/debug.h"
#include "core/locks/spin_recursive_lock.h"
#include "resources/apk/apk_format.h"
#include "resources/apk/apk_lookup.h"
#include "resources/apk/apk_registry.h"
#include "world/effects/particles/loading/efx_directory.h"

namespace {

constexpr uint32_t velocity_sample_bytes = 96;
constexpr uint32_t visual_sample_bytes = 48;

struct extent {
  const uint8_t* begin;
  const uint8_t* end;
  bool holds(const void* p, uint64_t bytes) const {
    const uint8_t* at = static_cast<const uint8_t*>(p);
    return at >= begin && at <= end && bytes <= static_cast<uint64_t>(end - at);
  }
  // Inside, and at an address its records may be read at.
  bool holds(const void* p, uint64_t bytes, uintptr_t alignment) const {
    return reinterpret_cast<uintptr_t>(p) % alignment == 0 && holds(p, bytes);
  }
};

bool refuse(const FxEffect* definition, const char* why) {
  debug_printf("EFX: Effect 0x%08X is damaged (%s); not loaded.\n", definition != nullptr ? definition->hash : 0u,
               why);
  return false;
}

// The head itself: inside the extent and aligned for its words.
bool head_in(const FxEffect* definition, const extent& e) {
  return definition != nullptr && e.holds(definition, sizeof(FxEffect), alignof(FxEffect));
}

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
constexpr uint32_t trail_definition_bytes = 0x1C;

// The bytes a definition's parts take. Loading and resolution write into
// the elements and the out-of-line visual lists (flags, clamped counts,
// resolved pointers), so those must lie apart from every other part: a
// write there would change a count or a pointer after it was checked.
struct part {
  const uint8_t* begin;
  const uint8_t* end;
  bool written;
  uint8_t resolves;  // of a visual list: how its element resolves it
};

struct parts {
  std::vector<part> list;
  void add(const void* at, uint64_t bytes, bool written = false, uint8_t resolves = 0) {
    if (bytes == 0) return;
    const uint8_t* b = static_cast<const uint8_t*>(at);
    list.push_back({b, b + bytes, written, resolves});
  }
  // Whether any written part overlaps another part. Two elements may share
  // one visual list when they resolve it the same way.
  bool written_apart() {
    std::sort(list.begin(), list.end(), [](const part& a, const part& b) {
      return std::tie(a.begin, a.end, a.written, a.resolves) < std::tie(b.begin, b.end, b.written, b.resolves);
    });
    list.erase(std::unique(list.begin(), list.end(),
                           [](const part& a, const part& b) {
                             return a.written && b.written && a.begin == b.begin && a.end == b.end &&
                                    a.resolves == b.resolves;
                           }),
               list.end());
    const uint8_t* any_end = nullptr;
    const uint8_t* written_end = nullptr;
    for (const part& p : list) {
      if (any_end != nullptr && p.begin < any_end && (p.written || (written_end != nullptr && p.begin < written_end)))
        return false;
      if (any_end == nullptr || p.end > any_end) any_end = p.end;
      if (p.written && (written_end == nullptr || p.end > written_end)) written_end = p.end;
    }
    return true;
  }
};

// How an element's visuals are resolved: materials, meshes, effects, or not.
uint8_t visual_resolution(uint8_t type) {
  if (type <= 6 || type == 12) return 1;
  if (type == fx_element_mesh) return 2;
  return type == fx_element_nested_effect ? 3 : 0;
}

bool trail_section_in_bounds(const FxElement& element, const extent& e, parts& taken) {
  const uint8_t* at = reinterpret_cast<const uint8_t*>(&element) + trail_definition_offset;
  const uint8_t* definition;
  std::memcpy(&definition, at, sizeof definition);
  if (definition == nullptr) return true;
  if (!e.holds(definition, trail_definition_bytes, 4)) return false;
  int32_t vertex_count, index_count;
  const uint8_t *vertices, *pairs;
  std::memcpy(&vertex_count, definition + 0x0C, 4);
  std::memcpy(&vertices, definition + 0x10, sizeof vertices);
  std::memcpy(&index_count, definition + 0x14, 4);
  std::memcpy(&pairs, definition + 0x18, sizeof pairs);
  if (vertex_count < 0 || index_count < 0) return false;
  taken.add(definition, trail_definition_bytes);
  if (vertex_count > 0) {
    if (!e.holds(vertices, uint64_t(vertex_count) * 20, 4)) return false;
    taken.add(vertices, uint64_t(vertex_count) * 20);
  }
  const uint32_t edge_pairs = static_cast<uint32_t>(index_count) / 2;
  if (edge_pairs == 0) return true;
  if (!e.holds(pairs, uint64_t{edge_pairs} * 4, 2)) return false;
  taken.add(pairs, uint64_t{edge_pairs} * 4);
  for (uint32_t k = 0; k < edge_pairs * 2; ++k) {
    uint16_t v;
    std::memcpy(&v, pairs + 2 * k, 2);
    if (v >= vertex_count) return false;
  }
  return true;
}

}  // namespace

bool efx_definition_in_bounds(FxEffect* definition, const uint8_t* begin, const uint8_t* end) {
  const extent e{begin, end};
  if (!head_in(definition, e)) return refuse(nullptr, "head outside or misaligned");
  // Everything is checked before anything is written: the checks read
  // through pointers of the file, and a write could land on what they read.
  parts taken;
  taken.add(definition, sizeof(FxEffect));
  if (definition->name != nullptr) {
    if (!e.holds(definition->name, 1)) return refuse(definition, "name outside");
    const void* terminator = std::memchr(definition->name, 0,
                                         static_cast<size_t>(end - reinterpret_cast<const uint8_t*>(definition->name)));
    if (terminator == nullptr) return refuse(definition, "name not terminated");
    taken.add(definition->name, static_cast<const char*>(terminator) - definition->name + 1);
  }
  const uint64_t count = uint64_t{definition->group_a} + definition->group_b + definition->group_c;
  if (count != 0) {
    if (!e.holds(definition->elements, count * sizeof(FxElement), alignof(FxElement)))
      return refuse(definition, "elements outside or misaligned");
    taken.add(definition->elements, count * sizeof(FxElement), true);
  }
  for (uint64_t i = 0; i < count; ++i) {
    const FxElement* element = &definition->elements[i];
    // An interval count of 0 is taken as 1 (and written so once checked):
    // it would leave the samples no interval to bound.
    const uint64_t samples = std::max<uint64_t>(element->velocity_interval_count, 1) + 1u;
    if (!e.holds(element->velocity_samples, samples * velocity_sample_bytes, 4))
      return refuse(definition, "velocity samples outside or misaligned");
    taken.add(element->velocity_samples, samples * velocity_sample_bytes);
    // Drawing reads sample n + 1 of the visual intervals, so their count
    // bounds the samples, 0 taken as 1 as for the velocity.
    const uint64_t visual_samples_count = std::max<uint64_t>(element->visual_interval_count, 1) + 1u;
    void* visual_samples;
    std::memcpy(&visual_samples, &element->visual_samples, sizeof visual_samples);
    if (visual_samples != nullptr) {
      if (!e.holds(visual_samples, visual_samples_count * visual_sample_bytes, 4))
        return refuse(definition, "visual samples outside or misaligned");
      taken.add(visual_samples, visual_samples_count * visual_sample_bytes);
    }
    if (element->visual_count > 1) {
      const uint64_t bytes = uint64_t{element->visual_count} * sizeof(FxReference);
      if (!e.holds(element->visuals.pointer, bytes, alignof(FxReference)))
        return refuse(definition, "visuals outside or misaligned");
      taken.add(element->visuals.pointer, bytes, true, visual_resolution(element->type));
    }
    if (element->type == trail_element_type && !trail_section_in_bounds(*element, e, taken))
      return refuse(definition, "trail section outside or its edges past its vertices");
  }
  if (!taken.written_apart()) return refuse(definition, "elements or visuals overlap other parts");

  for (uint64_t i = 0; i < count; ++i) {
    FxElement* element = &definition->elements[i];
    if (element->velocity_interval_count == 0) element->velocity_interval_count = 1;
    if (element->visual_interval_count == 0) element->visual_interval_count = 1;
    // The resolved pointers of references are run-time words: whatever the
    // data holds there is not an address, and resolution keeps a non-null one.
    element->death_effect.pointer = nullptr;
    element->collision_effect.pointer = nullptr;
    element->path_effect.pointer = nullptr;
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
  if (!efx_definition_in_bounds(definition, e.begin, e.end)) return;
  global_spin_lock_enter();
  efx_resolve_definition(definition);
  efx_directory_add(definition);
  global_spin_lock_leave();
}

void efx_section_unloaded(apk_directory* dir, apk_entry* entry, uint8_t** sections, void*) {
  extent e{};
  FxEffect* definition = definition_of(dir, entry, sections, &e);
  // A refused definition was never added; removing finds nothing of it.
  if (head_in(definition, e)) efx_directory_remove(definition);
}

void efx_register_section_handler() {
  apk_register_block_handler(apk_tag("EFXB"), efx_section_version, efx_section_loaded, efx_section_unloaded, nullptr);
}

void efx_unregister_section_handler() { apk_unregister_block_handler(apk_tag("EFXB"), efx_section_version); }
