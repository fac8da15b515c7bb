#include "interfaces/morph/morph_interface.h"

#include "interfaces/morph/viseme_stream.h"
#include "interfaces/towing/live_registry.h"
#include "render/entity_draw/actors/morph_weights.h"
#include "resources/keys/resource_key.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/partitions/resource_partition.h"

namespace {
constexpr uint32_t region_partition = 3;

live_registry<morph_interface> registry;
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
      pad_{} {
  registry.add(this);
}

morph_interface::~morph_interface() {
  destroy_objects();
  registry.remove(this);
}

void morph_interface::destroy_objects() {
  if (primary != nullptr) morph_render().destroy_animation(primary);
  if (blink != nullptr) morph_render().destroy_animation(blink);
  primary = nullptr;
  blink = nullptr;
}

void morph_interface::start() {
  destroy_objects();
  target_set = nullptr;
  track = nullptr;
  track_time = 0;
  blink_amount = 0;
  blink_pause = 0;
  active = 0;
  registry.add(this);
}

void morph_interface::post_unmash() {
  conglomerate_interface::post_unmash();
  owner = nullptr;
  start();
}

void morph_interface::release_members() {
  destroy_objects();
  registry.remove(this);
  owner = nullptr;
}

void morph_interface::set_member_name(const char* name) {
  morph_name = name != nullptr ? name : "";
}

bool morph_interface::set_viseme_stream(uint32_t name_hash) {
  resource_pack_slot* slot = resource_partition_first_slot(region_partition);
  resource_context_scope scope(slot);  // no slot: the lookup runs in the current context
  track = resource_find(resource_key(name_hash, viseme_stream_resource_type), nullptr, nullptr);
  return track != nullptr;
}

bool morph_interface::viseme_stream_finished() const {
  return track != nullptr && track_time > static_cast<const VisemeStream*>(track)->length();
}

uint32_t morph_interface_registry_count() { return registry.count(); }
morph_interface* morph_interface_registry_at(uint32_t index) { return registry.at(index); }
