// The forest's two texts, as the game pack hands them over (no terminator):
// the first byte picks the wind text or the seed list.
#include <cstdint>

#include "fuzz_support.h"
#include "render/trees/tree_manager.h"
#include "speedtree/speedtree_wind.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_input in{data, size};
  uint8_t kind = in.byte();
  fuzz_buffer buf(in.data, in.size);
  const char* text = reinterpret_cast<const char*>(buf.data());
  if (kind & 1) {
    tree_kit_wind wind;
    bool ok = wind.load_from_text(text, buf.size());
    if (ok && (wind.settings().strength < 0.0f || wind.settings().strength > 1.0f)) __builtin_trap();
    wind.set_quantities(7, 20);
  } else {
    SpeedTreeManager manager;
    manager.parse_seeds(text, buf.size());
    if (manager.seed_list().size() > SpeedTreeManager::seed_capacity) __builtin_trap();
    for (const tree_seed& s : manager.seed_list())
      if (s.name.empty() || s.name.size() > buf.size()) __builtin_trap();
  }
  return 0;
}
