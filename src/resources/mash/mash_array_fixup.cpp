/*
 * Fixes up a loaded array header by claiming its elements at the section cursor and storing the
 * pointer and the distance to them; both entry points share one routine and differ only in
 * alignment and element size.
 */
#include "resources/mash/mash_array_fixup.h"

#include "resources/mash/mash_info.h"

namespace {

bool fixup(mash_array_header* header, mash_info* info, uint32_t section, uint32_t alignment, uint32_t size) {
  header->count_copy = header->count;
  uint8_t* at;
  if (header->count != 0) {
    at = info->take_array(section, alignment, header->count, size);
    if (at == nullptr) return false;
    header->data = at;
  } else {
    // An empty array still consumes its alignment padding, and self_offset records that aligned
    // spot.
    info->align(section, alignment);
    if (!info->ok()) return false;
    at = info->here(section);
    header->data = nullptr;
  }
  header->self_offset =
      static_cast<int32_t>(reinterpret_cast<intptr_t>(at) - reinterpret_cast<intptr_t>(header));
  return true;
}

}  // namespace

bool mash_array_fixup_32(mash_array_header* header, mash_info* info, uint32_t section) {
  return fixup(header, info, section, 8, 32);
}

bool mash_array_fixup_4(mash_array_header* header, mash_info* info, uint32_t section) {
  return fixup(header, info, section, 2, 4);
}
