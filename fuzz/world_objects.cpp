// Box trigger infos (type 88) and anchor collections (type 90) through their
// handlers, the first input byte picking the type: the rest is the
// resource's bytes, loaded in place as a pack entry outside any district
// (no region), then unloaded. A loaded info makes its trigger, which the
// unload deletes; a loaded collection offers each of its anchors, which must
// lie inside the input, and takes each back on the unload.
#include <cstdint>

#include "core/base/service_table.h"
#include "fuzz_support.h"
#include "world/objects/city_shape/anchor_collection.h"
#include "world/world_game.h"
#include "world/objects/triggers/box_trigger_info.h"

namespace {

const uint8_t* begin_ = nullptr;
const uint8_t* end_ = nullptr;
uint32_t offered = 0;

void inside(const void* p, size_t n) {
  auto* b = static_cast<const uint8_t*>(p);
  if (b < begin_ || b + n > end_) __builtin_trap();
}

void add_anchor(anchor_collection* c, uint32_t index, region*) {
  const vector3d* a = c->anchor(index);
  if (a == nullptr) __builtin_trap();
  inside(a, sizeof(vector3d));
  ++offered;
}

void remove_anchor(anchor_collection* c, uint32_t index) {
  if (c->anchor(index) == nullptr || offered == 0) __builtin_trap();
  --offered;
}

template <class H>
void load_and_unload(fuzz_buffer& buf, uint32_t type) {
  H handler(nullptr, type);
  resource_entry entry = fuzz_mashed_entry(buf, 0xB0C5u);
  handler.begin_pass(0);
  while (handler.process_entry(0, &entry, nullptr) != 0) {
  }
  handler.begin_pass(1);
  while (handler.process_entry(1, &entry, nullptr) != 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  world_game_services anchors = world_game();
  anchors.add_anchor = &add_anchor;
  anchors.remove_anchor = &remove_anchor;
  world_game.install(anchors);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_input in{data, size};
  const uint8_t kind = in.byte();
  fuzz_buffer buf(in.data, in.size);
  begin_ = buf.data();
  end_ = begin_ + buf.size();
  offered = 0;
  if ((kind & 1) == 0) {
    load_and_unload<box_trigger_resource_handler>(buf, 88);
  } else {
    load_and_unload<anchor_collection_resource_handler>(buf, 90);
    // Every anchor offered was taken back, and the world keeps no element.
    if (offered != 0 || !anchor_collection_list().empty()) __builtin_trap();
  }
  return 0;
}
