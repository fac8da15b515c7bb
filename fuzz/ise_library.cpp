// Effect libraries (resource type 101): the input is the resource's bytes
// (16-byte header, two streams), loaded in place with every effect class
// registered and the particle runtime started. A library that loads is
// registered with the effect manager; each of its effects is cloned into a
// live effect, which runs a few updates and is drawn; then the live effects
// are retired, the library unregistered and taken apart.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "resources/mash/mash_avl_map.h"
#include "world/effects/ise_library.h"
#include "world/effects/ise_manager.h"
#include "world/effects/particles/efx.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  efx_init();
  Ise::register_ise_classes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_buffer buf(data, size, 16);
  Ise::Library* library = Ise::ise_library_load(buf.data(), buf.size(), 0x1234u);
  if (library == nullptr) return 0;
  Ise::Manager* manager = Ise::Manager::instance();
  manager->register_library(library, library->key);
  std::vector<uint32_t> names;
  for (mash_avl_node* n = library->effects.first(); n != nullptr && names.size() < 64; n = mash_avl_map::next(n))
    names.push_back(n->entry->key);
  uint32_t id = 1;
  for (uint32_t name : names) manager->create_effect(name, nullptr, id++);
  for (int frame = 0; frame < 3; ++frame) {
    manager->update(1.0f / 30.0f);
    manager->draw();
  }
  manager->clear_effects();
  manager->unregister_library(library);
  Ise::ise_library_teardown(library);
  return 0;
}
