#include <cstring>

#include "core/memory/heap.h"
#include "entity/entity_image.h"
#include "entity/model/keld_base.h"
#include "resources/mash/mash_info.h"

namespace {

// The image layout's second flag word and its memory bits.
constexpr uint32_t flags2_offset = 24;
constexpr uint32_t flags2_image_not_owned = 0x10;
constexpr uint32_t flags2_image_heap_copy = 0x400;
constexpr uint8_t fill_word[4] = {mash_fill, mash_fill, mash_fill, mash_fill};

}  // namespace

void entity_image_settle(keld_base* object) {
  auto* bytes = reinterpret_cast<uint8_t*>(object);
  uint32_t flags2;
  std::memcpy(&flags2, bytes + flags2_offset, sizeof(flags2));
  // A copy is always the entity's own, whatever else the bits say.
  if (flags2 & flags2_image_heap_copy) {
    // The copy begins with the object (the data stream from the object on,
    // copied by the reader at 64-byte alignment).
    aligned_free(bytes);
    return;
  }
  if (flags2 & flags2_image_not_owned) return;
  // Used in place: the header sits in front of the object and any fill
  // (whole words of 0xA1; the header's in-use word is not one while the
  // object lives).
  uint8_t* end = bytes;
  while (std::memcmp(end - 4, fill_word, 4) == 0) end -= 4;
  auto* header = reinterpret_cast<mash_header*>(end - entity_image_object_offset);
  header->in_use = 0;
}
