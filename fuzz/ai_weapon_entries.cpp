// The weapon module's loaded entry lists: the input is eight entry vectors
// laid out one after another (the module's 2 hands x 4 categories), each
// fixed up in turn by the real reader. Every entry kept must lie inside the
// input with a hand and category in range; nothing may read outside it.
#include <cstdint>
#include <cstdlib>

#include "ai/weapons/ai_weapon_entry.h"
#include "fuzz_support.h"
#include "resources/mash/mash_info.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_buffer buf(data, size);
  mash_info info(2, buf.data(), buf.size(), false);
  const uintptr_t begin = reinterpret_cast<uintptr_t>(buf.data());
  const uintptr_t end = begin + buf.size();
  for (uint32_t list = 0; list < ai_weapon_hand_count * ai_weapon_category_count; ++list) {
    info.align(0, 4);
    uint8_t* at = info.take(0, 4, sizeof(ai_weapon_entry_vector));
    if (at == nullptr) break;
    auto* v = reinterpret_cast<ai_weapon_entry_vector*>(at);
    if (!ai_weapon_entries_unmash(*v, info, 0)) break;
    for (uint32_t i = 0; i < v->count; ++i) {
      const auto p = reinterpret_cast<uintptr_t>(v->data[i]);
      if (p < begin || p + sizeof(ai_weapon_entry) > end) std::abort();
      if (v->data[i]->hand >= ai_weapon_hand_count || v->data[i]->category >= ai_weapon_category_count) std::abort();
    }
  }
  return 0;
}
