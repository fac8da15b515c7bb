/*
 * Checks the script natives that tell whether a pack is loaded, what size it is recorded to have
 * and how much pack memory is free, using a resource system started over one small test pack. Each
 * test calls start_with_pack first, then compares the native's answer with what the partition or
 * the table of contents says directly. Loads and unloads are only queued when asked for, so the
 * loading test pumps partition 3 until it settles before it asks again.
 */
#include "natives/city/pack_natives.h"

#include <gtest/gtest.h>

#include "core/strings/string_hash.h"
#include "fixtures/packs/pack_writer.h"
#include "natives/native_call_test_support.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_system.h"
#include "script/library/script_native_test_support.h"

namespace {

class PackNatives : public pack_test::system_test {
 protected:
  // Partition 3 holds the packs scripts ask after; partition 4 is absent.
  void start_with_pack(const char* name) {
    pack_writer p;
    // The 300 bytes give the pack some content, so its recorded size is above zero and can be told
    // from the 0 of an unlisted name.
    p.add("note.TXT", 0, std::vector<uint8_t>(300, 7));
    root_.add_pack(name, p.build(), 3);
    start({1, 1, 1, 2});
  }
};

TEST_F(PackNatives, APackIsReadyOnlyOnceItsSlotHasLoadedIt) {
  start_with_pack("mission_pack");
  EXPECT_FALSE(pack_is_loaded("mission_pack"));
  resource_partition* p = resource_partition_get(3);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->streamer.queue_request("mission_pack", 1));
  ASSERT_TRUE(pump_until_settled(3));
  EXPECT_TRUE(pack_is_loaded("mission_pack"));
  EXPECT_TRUE(pack_is_loaded("MISSION_PACK")) << "names hash without case";
  EXPECT_FALSE(pack_is_loaded("other_pack"));
  EXPECT_FALSE(pack_is_loaded(nullptr));
  // The pack stays listed after this; only its loaded state changes, and that is read after the
  // pump has settled.
  p->unload_all();
  ASSERT_TRUE(pump_until_settled(3));
  EXPECT_FALSE(pack_is_loaded("mission_pack"));
}

TEST_F(PackNatives, TheSizeIsTheTableOfContentsRecordOfThePack) {
  start_with_pack("mission_pack");
  const pack_toc_entry* entry = ruvade_toc_find(g_ruvade_toc, compute_string_hash("mission_pack"));
  ASSERT_NE(entry, nullptr);
  EXPECT_GT(entry->part_size[0], 0u);
  EXPECT_EQ(pack_recorded_size("mission_pack"), entry->part_size[0]);
  EXPECT_EQ(pack_recorded_size("not_listed"), 0u);
  EXPECT_EQ(pack_recorded_size(nullptr), 0u);
}

TEST_F(PackNatives, FreeMemoryByKindGoesToItsPartition) {
  start_with_pack("mission_pack");
  const uint32_t partition_3 = pack_memory_available(3);
  EXPECT_EQ(pack_memory_available(1), partition_3) << "kinds 1 and 3 share partition 3";
  EXPECT_EQ(pack_memory_available(2), 0u) << "partition 4 is not in this layout";
  for (int32_t kind : {0, 5, -1, 99}) EXPECT_EQ(pack_memory_available(kind), 0u) << kind;
  const resource_partition* p = resource_partition_get(3);
  ASSERT_NE(p, nullptr);
  // Free memory can at most equal the size of the partition's pool, whatever is loaded in it.
  EXPECT_LE(partition_3, p->pools[0].size);
}

// The native truncates the kind; one past the integers is held to the
// nearest end, which is no kind.
TEST_F(PackNatives, TheNativeTruncatesTheKind) {
  start_with_pack("mission_pack");
  const struct {
    float kind;
    uint32_t available;
  } rows[] = {{3.9f, pack_memory_available(3)}, {3.0e9f, 0u}, {-1.0e20f, 0u}};
  for (const auto& r : rows) {
    // The argument goes in as the bits of a float, so 3.9 reaches the native whole and has to give
    // the same answer as kind 3.
    const std::vector<uint32_t> out =
        call_listed_native(pack_natives(), "slf__get_available_stack_size__num__t", {float_word(r.kind)});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(word_float(out[0]), static_cast<float>(r.available)) << r.kind;
  }
}

}  // namespace
