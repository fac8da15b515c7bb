// The lookup of a loaded pack by name among the mission and spawned packs.

#include "resources/packs/partitions/resource_partition.h"

#include <gtest/gtest.h>

#include "core/strings/string_hash.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/partitions/resource_pack_slot.h"

namespace {

worldly_pack_slot* pack_slot(resource_partition& partition, const char* name, uint32_t state) {
  auto* slot = new worldly_pack_slot();
  slot->key = resource_key(compute_string_hash(name), packfile_type);
  slot->state = state;
  partition.slots.push_back(slot);
  return slot;
}

TEST(FindNamedPack, MissionPacksAreAskedBeforeThePacksSpawningPushed) {
  std::vector<resource_partition*> saved = resource_partition_list;
  resource_partition_list.assign(12, nullptr);
  {
    resource_partition level(0, 1), missions(0, 3), spawned(0, 10);
    resource_partition_list[1] = &level;
    resource_partition_list[3] = &missions;
    resource_partition_list[10] = &spawned;
    pack_slot(level, "level_only", pack_slot_loaded);
    worldly_pack_slot* mission_shared = pack_slot(missions, "shared", pack_slot_loaded);
    pack_slot(spawned, "shared", pack_slot_loaded);
    worldly_pack_slot* gang = pack_slot(spawned, "gang", pack_slot_loaded);
    pack_slot(missions, "reading", pack_slot_reading);
    EXPECT_EQ(find_named_pack("shared"), mission_shared);
    EXPECT_EQ(find_named_pack("gang"), gang);
    EXPECT_EQ(find_named_pack("level_only"), nullptr);  // other partitions are not asked
    EXPECT_EQ(find_named_pack("reading"), nullptr);     // not loaded yet
    EXPECT_EQ(find_named_pack("missing"), nullptr);
    EXPECT_EQ(find_named_pack(nullptr), nullptr);
    // Without the spawned packs' partition the mission packs still answer.
    resource_partition_list[10] = nullptr;
    EXPECT_EQ(find_named_pack("gang"), nullptr);
    EXPECT_EQ(find_named_pack("shared"), mission_shared);
    resource_partition_list.assign(12, nullptr);
  }
  resource_partition_list = saved;
}

}  // namespace
