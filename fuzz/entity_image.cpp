// Mashed entity images through the real image path, in the three ways the
// engine brings them to life; the first input byte chooses:
//   0: one instance, fixed up in place and released;
//   1: two instances of the same bytes (the second on its own heap copy),
//      released in either order, then a third that must be in place again;
//   2: a headerless image with a shared block (the input split where the
//      next two bytes say), two instances.
// The image lies at the very end of its allocation, so a read past it is
// reported; every entity must release cleanly, leaving no memory behind.
#include <cstdint>
#include <cstring>

#include "entity/frame/moved_entity_list.h"
#include "entity/entity_image.h"
#include "entity_fuzz_setup.h"
#include "interfaces/effects/ise_interface.h"
#include "resources/params/param_values.h"

namespace {

void release(entity_base* e) {
  if (e != nullptr) e->release_members();
}

entity_base* create(fuzz_buffer& image, fuzz_buffer* shared) {
  return create_entity_from_image(0, image.data(), image.size(), nullptr, shared ? shared->data() : nullptr,
                                  shared ? shared->size() : 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  entity_fuzz_setup();
  // The effect interfaces ride in entity images with their replacement lists,
  // script data with its parameter values.
  bind_interface_mash_classes();
  bind_param_mash_classes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_input in{data, size};
  const uint8_t mode = in.byte() % 3;
  if (mode == 2) {
    uint32_t split = static_cast<uint32_t>(in.byte()) | static_cast<uint32_t>(in.byte()) << 8;
    if (split > in.size) split = static_cast<uint32_t>(in.size);
    fuzz_buffer image(in.data, split);
    fuzz_buffer shared(in.data + split, in.size - split);
    entity_base* a = create(image, &shared);
    entity_base* b = create(image, &shared);
    release(a);
    release(b);
  } else {
    fuzz_buffer image(in.data, in.size);
    entity_base* a = create(image, nullptr);
    const bool a_in_place = a != nullptr && (a->flags2 & entity_base::flags2_image_heap_copy) == 0;
    if (mode == 1) {
      entity_base* b = create(image, nullptr);
      const bool first_goes_first = in.size != 0 && (in.data[in.size - 1] & 1) != 0;
      if (first_goes_first) {
        release(a);
        release(b);
      } else {
        release(b);
        release(a);
      }
      // Both gone: bytes that served in place serve in place again.
      entity_base* c = create(image, nullptr);
      if (a_in_place && c != nullptr && (c->flags2 & entity_base::flags2_image_heap_copy) != 0) __builtin_trap();
      release(c);
    } else {
      release(a);
    }
  }
  moved_entity_list_process();
  return 0;
}
