// Effects ("FX", version 1): the input is a merged package, opened with the
// renderer's effect handler registered. Every effect the handler accepted
// then has each of its passes begun and ended (every binding read from its
// source) and a material linked to it and applied; the package is closed,
// which unloads them.
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/shaders/ngl_fx.h"
#include "resources/apk/apk_format.h"
#include "resources/apk/apk_lookup.h"
#include "resources/apk/apk_package.h"

namespace {

void exercise(nglFXEffect* e) {
  for (uint32_t t = 0; t < e->technique_count; ++t)
    for (uint32_t p = 0; p < e->techniques[t].pass_count; ++p) {
      nglFXBeginPass(e, &e->techniques[t].passes[p]);
      nglFXEndPass(e, &e->techniques[t].passes[p]);
    }
  // A material naming every parameter of the effect, with values as large
  // as the largest of them.
  static nglFXParam params[64];
  alignas(16) static uint8_t values[64][512];
  nglFXMaterial m{};
  m.effect = e;
  m.parameter_count = e->parameter_count < 64 ? e->parameter_count : 64;
  m.parameters = params;
  for (uint32_t i = 0; i < m.parameter_count; ++i) {
    params[i] = {};
    params[i].name_hash = e->parameters[i].name_hash;
    params[i].value = values[i];
    params[i].value_size = 512;
  }
  ngl_fx_material_init(&m);
  ngl_fx_material_apply(&m);
  ngl_fx_material_release(&m);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  // A device, so programs are made and constants uploaded (every byte a
  // binding reads is read).
  nglDevice = fuzz_create_device();
  ngl_fx_register_resource_type();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_buffer buf(data, size, 16);
  apk_directory* dir = apk_open(buf.data(), buf.size());
  if (dir == nullptr) return 0;
  const int32_t img = apk_find_section_index(dir, apk_tag("IMG"));
  for (const apk_block* block = dir->blocks; img >= 0 && block->tag != 0; block = block->next(dir->section_count)) {
    if (block->tag != apk_tag("FX")) continue;
    for (uint32_t i = 0; i < block->entry_count; ++i) {
      apk_entry* entry = block->entry(i);
      uint8_t* image = apk_find_resource(entry, dir, apk_tag("FX"), static_cast<uint32_t>(img));
      if (image == nullptr || reinterpret_cast<uintptr_t>(image) % 4 != 0 ||
          apk_entry_size(entry, dir, static_cast<uint32_t>(img)) < sizeof(nglFXEffect))
        continue;
      // Only effects the handler accepted are registered under their name.
      nglFXEffect* effect = reinterpret_cast<nglFXEffect*>(image);
      if (ngl_fx_find_effect(effect->name.hash.value) == effect) exercise(effect);
    }
  }
  dir->flags &= ~apk_flag_owns_memory;
  apk_close(dir);
  return 0;
}
