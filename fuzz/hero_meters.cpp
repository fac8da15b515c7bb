// The hero's meter resources through their handlers' steps: the input's
// first byte picks the type, the rest is the resource's bytes loaded in
// place as a pack entry.
//   0: a meter data file (type 54), registered with a meter manager, every
//      meter type queried and changed through the manager;
//   1: a behaviour file (type 55), swapped onto a meter of every class (the
//      writers' kit) and the meters' own behaviours restored;
//   2: progression messages (type 65), walked by the tracker to the end.
// Each is released again; a refused image keeps no object.
#include <cstdint>
#include <vector>

#include "fixtures/entities/meters_writer.h"
#include "fuzz_support.h"
#include "hero/progression/game_meter_base.h"
#include "hero/progression/meter_behavior.h"
#include "hero/progression/meter_data_file.h"
#include "hero/progression/meter_manager.h"
#include "hero/progression/progression_messages.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/mashable_resource_handler.h"

namespace {

std::vector<uint8_t> kit_meters;

void drive_manager(meter_manager& manager) {
  for (uint32_t type = 0; type <= meter_type_black_xp + 1; ++type) {
    manager.get_meter_value(type);
    manager.get_meter_fraction(type);
    manager.is_meter_full(type);
    manager.is_meter_empty(type);
    manager.add_to_meter(type, 7.5f);
    manager.subtract_from_meter(type, 3.0f);
    manager.set_meter_max(type, 80.0f);
    manager.set_meter_value(type, 90.0f);
  }
}

void meters(const uint8_t* bytes, uint32_t size) {
  fuzz_buffer own(bytes, size);
  resource_entry entry = fuzz_mashed_entry(own, 0x4D45u);
  meter_manager manager;
  g_meter_manager = &manager;
  if (unmash_resource<meter_data_file>(&entry) != nullptr) drive_manager(manager);
  release_resource<meter_data_file>(&entry);
  g_meter_manager = nullptr;
}

void behaviours(const uint8_t* bytes, uint32_t size) {
  meter_manager manager;
  g_meter_manager = &manager;
  fuzz_buffer kit(kit_meters.data(), kit_meters.size());
  resource_entry kit_entry = fuzz_mashed_entry(kit, 0x4B49u);
  unmash_resource<meter_data_file>(&kit_entry);
  fuzz_buffer own(bytes, size);
  resource_entry entry = fuzz_mashed_entry(own, 0x5355u);
  if (auto* file = unmash_resource<meter_behavior_file>(&entry)) {
    manager.set_behavior_file(entry.name, file);
    manager.apply_behaviors(entry.name);
    drive_manager(manager);
    manager.restore_default_behaviors(entry.name);
    manager.apply_behaviors(entry.name);
  }
  // The set goes while its behaviours still serve the meters: the manager
  // hands the meters their own back first.
  release_resource<meter_behavior_file>(&entry);
  drive_manager(manager);
  release_resource<meter_data_file>(&kit_entry);
  g_meter_manager = nullptr;
}

void messages(const uint8_t* bytes, uint32_t size) {
  fuzz_buffer own(bytes, size);
  resource_entry entry = fuzz_mashed_entry(own, 0x4D53u);
  if (auto* list = unmash_resource<progression_messages>(&entry)) {
    progression_message_tracker tracker;
    tracker.messages = list;
    for (uint32_t i = 0; i <= list->count && i < 1024; ++i) tracker.advance();
  }
  release_resource<progression_messages>(&entry);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  bind_meter_mash_classes();
  register_mash_classes();
  kit_meters = meter_data_image(meter_kit_every_class());
  hero_hud_services hud = hero_hud();
  hud.dialog_free = [] { return true; };
  hero_hud.install(hud);
  hero_world_services world = hero_world();
  world.condition_holds = [](const void*) { return true; };
  hero_world.install(world);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t* bytes = data + 1;
  const uint32_t n = static_cast<uint32_t>(size - 1);
  switch (data[0] % 3) {
    case 0: meters(bytes, n); break;
    case 1: behaviours(bytes, n); break;
    default: messages(bytes, n); break;
  }
  return 0;
}
