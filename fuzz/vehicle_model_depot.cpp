// Vehicle model depots: the image fixed up (its groups' lists checked), every
// name found through the groups, then released. No member of the input may
// reach outside the block, and no lookup may run without end.
#include <cstdint>

#include "ai/traffic/vehicle_model_depot.h"
#include "fuzz_support.h"
#include "resources/mash/mash_object.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_buffer buf(data, size);
  vehicle_model_depot* depot = mash_fixup_resource<vehicle_model_depot>(buf.data(), buf.size());
  if (depot == nullptr) return 0;
  char why[192];
  if (depot->check_loaded(why, sizeof(why))) {
    for (uint32_t i = 0; i < depot->groups.count && i < 64; ++i)
      if (depot->groups.data[i] != nullptr) depot->find(depot->groups.data[i]->name);
    for (uint32_t i = 0; i < depot->models.count && i < 64; ++i)
      if (depot->models.data[i] != nullptr) depot->find(depot->models.data[i]->name);
  }
  depot->release_members();
  return 0;
}
