// Particle effect definitions ("EFXB", version 7): the input is a merged
// package, opened with the particle runtime started. Every definition the
// handler accepted (found in the directory under its own hash, whichever
// definition of that name is current) is walked as a spawn walks it (which
// resolves its references again) and its elements' samples, visuals and
// trail sections are read; the package is closed, which unregisters them.
#include <cstdint>
#include <cstring>

#include "core/locks/spin_recursive_lock.h"
#include "fuzz_support.h"
#include "resources/apk/apk_format.h"
#include "resources/apk/apk_lookup.h"
#include "resources/apk/apk_package.h"
#include "world/effects/particles/efx.h"
#include "world/effects/particles/loading/efx_directory.h"

namespace {

volatile uint32_t sink;

void read_bytes(const void* at, uint32_t bytes) {
  const uint8_t* p = static_cast<const uint8_t*>(at);
  for (uint32_t b = 0; p != nullptr && b < bytes; b += 4) sink = sink + p[b];
}

void exercise(FxEffect* e) {
  efx_has_seeded_random(e);
  if (e->name != nullptr) sink = sink + static_cast<uint32_t>(std::strlen(e->name));
  for (uint32_t i = 0; i < e->element_count(); ++i) {
    FxElement* element = &e->elements[i];
    read_bytes(element->velocity_samples, (element->velocity_interval_count + 1u) * 96u);
    read_bytes(element->visual_samples, (element->visual_interval_count + 1u) * 48u);
    FxReference* visuals = element->visual_list();
    for (int v = 0; visuals != nullptr && v < element->visual_count; ++v) sink = sink + visuals[v].hash;
    if (element->type == 4) {
      const int32_t* trail;
      std::memcpy(&trail, reinterpret_cast<const uint8_t*>(element) + 0x104, sizeof trail);
      if (trail == nullptr) continue;
      const uint8_t* vertices;
      const uint16_t* edges;
      std::memcpy(&vertices, trail + 4, sizeof vertices);
      std::memcpy(&edges, trail + 6, sizeof edges);
      read_bytes(vertices, static_cast<uint32_t>(trail[3] > 0 ? trail[3] : 0) * 20u);
      // Each edge names a vertex, as drawing reads them.
      for (int32_t k = 0; edges != nullptr && k + 1 < trail[5]; k += 2)
        read_bytes(vertices + 20u * edges[k], 20), read_bytes(vertices + 20u * edges[k + 1], 20);
    }
  }
}

// Whether the directory holds this very definition.
bool registered(FxEffect* definition) {
  global_spin_lock_enter();
  bool found = false;
  FxEffectDirectoryEntry* entry = efx_directory_find_entry(definition->hash);
  for (FxEffectDirectoryElement* e = entry != nullptr ? entry->elements : nullptr; e != nullptr && !found; e = e->next)
    found = e->definition == definition;
  global_spin_lock_leave();
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  efx_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_buffer buf(data, size, 16);
  apk_directory* dir = apk_open(buf.data(), buf.size());
  if (dir == nullptr) return 0;
  // Without sections the block list is not walked (as the engine's walks).
  const int32_t img = dir->section_count != 0 ? apk_find_section_index(dir, apk_tag("IMG")) : -1;
  for (const apk_block* block = dir->blocks; img >= 0 && block->tag != 0; block = block->next(dir->section_count)) {
    if (block->tag != apk_tag("EFXB")) continue;
    for (uint32_t i = 0; i < block->entry_count; ++i) {
      apk_entry* entry = block->entry(i);
      uint8_t* image = apk_find_resource(entry, dir, apk_tag("EFXB"), static_cast<uint32_t>(img));
      if (image == nullptr || reinterpret_cast<uintptr_t>(image) % 4 != 0 ||
          apk_entry_size(entry, dir, static_cast<uint32_t>(img)) < sizeof(FxEffect))
        continue;
      FxEffect* definition = reinterpret_cast<FxEffect*>(image);
      if (definition != efx_fallback_effect && registered(definition)) exercise(definition);
    }
  }
  // The buffer is the harness's: the input's flags must not hand it to the
  // package's close.
  dir->flags &= ~apk_flag_owns_memory;
  apk_close(dir);
  return 0;
}
