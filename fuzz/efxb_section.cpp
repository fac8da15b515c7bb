// Particle effect definitions ("EFXB", version 7): the input is a merged
// package, opened with the particle runtime started. Every definition the
// handler accepted is looked up, walked as a spawn walks it (which resolves
// its references again) and its elements' samples and visuals are read; the
// package is closed, which unregisters them.
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "resources/apk/apk_format.h"
#include "resources/apk/apk_package.h"
#include "world/effects/particles/efx.h"
#include "world/effects/particles/efx_directory.h"

namespace {

volatile uint32_t sink;

void exercise(FxEffect* e) {
  efx_has_seeded_random(e);
  for (uint32_t i = 0; i < e->element_count(); ++i) {
    FxElement* element = &e->elements[i];
    const uint8_t* samples = static_cast<const uint8_t*>(element->velocity_samples);
    const uint32_t bytes = (element->velocity_interval_count + 1u) * 96u;
    for (uint32_t b = 0; b < bytes; b += 4) sink += samples[b];
    FxReference* visuals = element->visual_list();
    for (int v = 0; visuals != nullptr && v < element->visual_count; ++v) sink += visuals[v].hash;
  }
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
  for (const apk_block* block = dir->blocks; block->tag != 0; block = block->next(dir->section_count)) {
    if (block->tag != apk_tag("EFXB")) continue;
    for (uint32_t i = 0; i < block->entry_count; ++i) {
      FxEffect* e = efx_find_effect(block->entry(i)->hash);
      if (e != nullptr && e != efx_fallback_effect) exercise(e);
    }
  }
  apk_close(dir);
  return 0;
}
