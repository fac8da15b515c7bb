// The level descriptors (type 1) through their handler's steps: the input is
// the resource's bytes, loaded in place as a pack entry. A loaded set is
// walked as its users walk it (every level's name and texts read, each
// level looked up by its name) and released again.
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "resources/handlers/level_descriptor_set.h"

namespace {

volatile size_t sink;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_buffer buf(data, size);
  fuzz_load_mashed<level_descriptor_set>(buf, [](level_descriptor_set& set) {
    for (uint32_t i = 0; i < set.descriptors.count; ++i) {
      const level_descriptor* level = set.descriptors.data[i];
      if (level == nullptr) continue;
      const char* name = level->name.c_str();
      if (name != nullptr) {
        sink = sink + std::strlen(name);
        if (set.find(name) == nullptr) __builtin_trap();
      }
      for (const mString& t : level->texts)
        if (t.c_str() != nullptr) sink = sink + std::strlen(t.c_str());
      sink = sink + level->layout_index;
    }
    sink = sink + (set.find("fuzz") != nullptr);
  });
  return 0;
}
