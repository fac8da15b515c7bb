// The renderer's built-in resources: a merged package written at build time
// (tools/builtin_package) and compiled in, loaded by the start-up like any
// package, with the three 1 x 1 textures the device start-up makes.

#include <cstring>

#include "core/debug/debug.h"
#include "core/memory/heap.h"
#include "core/strings/string_hash.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/textures/ngl_font.h"
#include "render/ngl/dictionaries/ngl_resource_dictionaries.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/textures/ngl_texture.h"
#include "resources/apk/apk_format.h"
#include "resources/apk/apk_lookup.h"
#include "resources/apk/apk_package.h"
#include "resources/apk/apk_registry.h"

extern const uint8_t ngl_builtin_package_image[];
extern const uint32_t ngl_builtin_package_size;

nglFont* ngl_system_font = nullptr;

namespace {

uint8_t* image_block = nullptr;
apk_directory* package = nullptr;

// Words 2 and 3 of a reference are a name record: its text (or null) and
// its hash.
void* resolve_reference(const uint32_t* name_record, uint32_t tag) {
  named_hash name{string_hash(name_record[1])};
  name.text = reinterpret_cast<char*>(static_cast<uintptr_t>(name_record[0]));
  void* resource = nglGetResource(name, tag);
  name.text = nullptr;  // the package's text, not the name's own
  return resource;
}

// The package's own object of a name: the built-ins are found whether or not
// a game's hook answers lookups.
void* builtin_object(const char* name, const char* tag, uint32_t bytes) {
  apk_entry* entry = apk_find_entry(package, compute_string_hash(name), apk_tag(tag));
  return ngl_entry_record(package, entry, nullptr, bytes, nullptr, apk_tag(tag));
}

}  // namespace

void nglLoadBuiltinResources() {
  if (package == nullptr) {
    const uint32_t size = ngl_builtin_package_size;
    image_block = static_cast<uint8_t*>(aligned_alloc((size + 4095) & ~4095u, 4096, 0));
    if (image_block != nullptr) {
      std::memcpy(image_block, ngl_builtin_package_image, size);
      package = apk_open(image_block, size);
    }
    if (package == nullptr) {
      debug_printf("NGL: the built-in resources could not be loaded.\n");
      ngl_free_builtin_resources();
    } else {
      ngl_default_texture = static_cast<nglTexture*>(builtin_object("ngl_default", "TEX", sizeof(nglTexture)));
      ngl_system_font = static_cast<nglFont*>(builtin_object("ngl_sysfont", "FONT", sizeof(nglFont)));
    }
  }
  ngliCreateBuiltinTextures();
  for (int i = 0; i < 3; ++i) {
    nglTexture* texture = ngl_builtin_texture(i);
    if (texture == nullptr) continue;
    // Texture resources like the loaded ones (animated textures may show them).
    ngl_claim_record(texture, sizeof(nglTexture));
    if (ngl_resource_registries_in_use())
      ngl_resource_dictionaries[ngl_registry_textures].insert<skip_list_word3_key>(texture);
  }
  apk_set_reference_resolver(resolve_reference);
}

void ngl_unload_builtin_resources() {
  apk_set_reference_resolver(nullptr);
  if (package != nullptr) apk_release(package);
  package = nullptr;
  ngl_default_texture = nullptr;
  ngl_system_font = nullptr;
}

void ngl_free_builtin_resources() {
  if (image_block != nullptr) aligned_free(image_block);
  image_block = nullptr;
}
