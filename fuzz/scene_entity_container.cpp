// Scene entity containers through the steps their pack handler takes: the
// container record restored from a reader over the input, then every entry
// made in order (at most 64), then every entity made released. The bytes lie
// 64-aligned at the very end of their allocation, so a read past them is
// reported; nothing may be left behind.
#include <cstdint>
#include <vector>

#include "entity/scene_entity_container.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/entity_image.h"
#include "entity_fuzz_setup.h"
#include "resources/mash/mash_info.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  entity_fuzz_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_buffer bytes(data, size, 64);
  mash_info reader(2, bytes.data(), bytes.size(), true);
  auto* container = static_cast<scene_entity_container*>(scene_entity_container_read(&reader, nullptr));
  std::vector<entity_base*> made;
  const uint32_t count = scene_entity_container_count(container);
  for (uint32_t i = 0; i < count && i < 64; ++i)
    if (entity_base* e = container->create_entry(0, reader, i)) made.push_back(e);
  for (auto it = made.rbegin(); it != made.rend(); ++it) (*it)->release_members();
  moved_entity_list_process();
  return 0;
}
