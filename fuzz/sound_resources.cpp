// The sound layer's four packed resources through their handlers' steps:
// the input's first byte picks the type (0 the sound index, 1 a table of
// contents, 2 the sound map, 3 a region audio box set), the rest is the
// resource's bytes, loaded in place as a pack entry and released again. A
// loaded index, table or map is walked as its users walk it.
#include <cstdint>
#include <type_traits>

#include "audio/sound_resources.h"
#include "fuzz_support.h"
#include "resources/handlers/mashable_resource_handler.h"

namespace {

volatile uint32_t sink;

template <class T>
void load_and_release(uint8_t* bytes, uint32_t size) {
  resource_entry entry{};
  entry.name = 0x50D5u;
  entry.size = size;
  entry.data = bytes;
  entry.object = size >= 16 ? bytes + 16 : nullptr;
  T* object = unmash_resource<T>(&entry);
  if (object != nullptr) {
    if constexpr (std::is_same_v<T, sound_index>) {
      for (const sound_index_entry& e : object->entries) sink = sink + e.id;
    } else if constexpr (std::is_same_v<T, sound_toc>) {
      sound_toc_file_info info;
      for (uint32_t i = 0; i < object->files.count; ++i)
        if (sound_toc_find_file_copy(object->files.data[i]->file_id, &info)) sink = sink + info.language;
    } else if constexpr (std::is_same_v<T, sound_map>) {
      if (const sound_map_group* g = object->find_group("common"))
        for (uint32_t b = 0; b < g->bank_names.count; ++b) sink = sink + g->bank_names[b]->length();
    } else {
      for (uint32_t i = 0; i < object->boxes.count; ++i)
        if (object->boxes.data[i]->start_low != nullptr) sink = sink + object->boxes.data[i]->start_low[2];
    }
  }
  release_resource<T>(&entry);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz_buffer buf(data + 1, size - 1);
  switch (data[0] & 3) {
    case 0:
      load_and_release<sound_index>(buf.data(), buf.size());
      break;
    case 1:
      load_and_release<sound_toc>(buf.data(), buf.size());
      break;
    case 2:
      load_and_release<sound_map>(buf.data(), buf.size());
      break;
    default:
      load_and_release<region_audio_box_set>(buf.data(), buf.size());
      break;
  }
  return 0;
}
