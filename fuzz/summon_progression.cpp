// The summon progression (type 70) through its handler's steps: the input
// is the resource's bytes loaded in place as a pack entry, taken up by a
// summon manager (its name map, the stages' unlocks, the available list and
// a few frames), then released. A refused image keeps no object; a loaded
// one gives back every string it counted.
#include <cstdint>

#include "fuzz_support.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "world/peds/summon_manager.h"

namespace {

void drive(summon_progression& p) {
  summon_manager manager;
  manager.load_from(&p);
  manager.update_progression();
  for (int frame = 0; frame < 3; ++frame) {
    manager.update_availability(0.5f);
    manager.frame_advance(0.5f);
  }
  for (uint32_t i = 0; i < p.descriptors.count && i < 256; ++i)
    if (const summon_descriptor* d = p.descriptors.data[i]) {
      manager.find(d->name.c_str());
      manager.summon_id(d);
      manager.is_summon_summoned(d->name.c_str());
      manager.force_availability(d->name.c_str(), i % 2 == 0);
    }
  manager.update_availability(5.0f);
  for (int32_t i = -1; i <= manager.get_summon_count(); ++i) {
    manager.get_available(i);
    manager.get_unlocked(i);
    manager.is_current_summon(i);
  }
  manager.summon_meter_on_damage(true, 10);
  manager.summon_meter_on_damage(false, 10);
  manager.reset_mission_overrides();
  manager.clear();
  manager.load_from(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_buffer buf(data, size);
  resource_entry entry = fuzz_mashed_entry(buf, 0x534Du);
  if (auto* p = unmash_resource<summon_progression>(&entry)) drive(*p);
  release_resource<summon_progression>(&entry);
  return 0;
}
