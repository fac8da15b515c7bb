#include "interfaces/morph/morph_interface.h"

#include "resources/keys/resource_key.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/resource_pack_slot.h"
#include "resources/packs/resource_partition.h"

namespace {
constexpr uint32_t viseme_stream_type = 73;
constexpr uint32_t region_partition = 3;
}  // namespace

morph_interface::morph_interface()
    : target_set(nullptr),
      morph_name(),
      track(nullptr),
      track_time(0),
      primary(nullptr),
      blink_name(),
      blink(nullptr),
      blink_amount(0),
      blink_pause(0),
      active(0),
      pad_{} {}

bool morph_interface::set_viseme_stream(uint32_t name_hash) {
  resource_pack_slot* slot = resource_partition_first_slot(region_partition);
  resource_context_scope scope(slot);  // no slot: the lookup runs in the current context
  track = resource_find(resource_key(name_hash, viseme_stream_type), nullptr, nullptr);
  return track != nullptr;
}
