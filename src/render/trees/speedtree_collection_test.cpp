#include "render/trees/speedtree_collection.h"

#include <gtest/gtest.h>

#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/city/tree_collection_writer.h"
#include "resources/mash/mash_object.h"

namespace {

uintptr_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Laid out by hand: the collection at 16, one region slot at 60 and its
// record at 64, two tree slots at 72 and the records at 80 and 92, the
// data stream padded to 112; the prefix stream holds the two counts.
std::vector<uint8_t> one_region_two_trees() {
  byte_writer b;
  b.u32(0);
  b.u32(16);
  b.u32(112);
  b.u32(0);
  b.zeros(44);
  b.u32(0);  // 60: slot
  b.u32(0xAB);        // 64: region name
  b.u16(0);           // first tree
  b.u16(2);           // tree count
  b.u32(0);  // 72, 76: slots
  b.u32(0);
  b.u16(static_cast<uint16_t>(-4));  // 80: x -1
  b.u16(8);                          // y 2
  b.u16(12);                         // z 3
  b.u16((9u << 12) | (1u << 11) | 5u);
  b.zeros(4);
  b.u16(0);  // 92
  b.u16(0);
  b.u16(0);
  b.u16(11u << 12);
  b.zeros(4);
  b.zeros(8);
  b.u32(1);  // 112: counts
  b.u32(2);
  return b.bytes;
}

TEST(SpeedtreeCollection, HandLaidCollectionAndItsWriterAgree) {
  std::vector<uint8_t> hand = one_region_two_trees();
  std::vector<uint8_t> written = tree_collection_image({{0xAB, {{-4, 8, 12, 9, 1, 5}, {0, 0, 0, 11, 0}}}});
  EXPECT_EQ(written, hand);

  fixture_buffer buf(hand);
  // The slot words of a file are junk the reader overwrites.
  for (size_t at : {60, 72, 76}) buf.set_u32(at, 0xEEEEEEEE);
  auto* c = mash_fixup_resource<speedtree_collection>(buf.data(), buf.size());
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->regions.count, 1u);
  EXPECT_EQ(addr(c->regions.data[0]), addr(buf.data() + 64));
  EXPECT_EQ(c->regions.data[0]->tree_count, 2u);
  ASSERT_EQ(c->trees.count, 2u);
  const tree_record* t = c->trees.data[0];
  EXPECT_EQ(addr(t), addr(buf.data() + 80));
  EXPECT_EQ(t->x, -4);
  EXPECT_EQ(t->species_index(), 9u);
  EXPECT_EQ(t->variant(), 1u);
  EXPECT_EQ(c->trees.data[1]->species_index(), 11u);
  c->release_members();
  EXPECT_EQ(c->trees.count, 0u);
  EXPECT_EQ(c->regions.data, nullptr);
}

// Regions named by small numbers: region n has index n, and 13 another
// name of region 3 (a region with two names); 99 is unknown.
int32_t index_of(uint32_t name) {
  if (name == 99) return -1;
  return static_cast<int32_t>(name == 13 ? 3 : name);
}

std::vector<uint32_t> slot_names(const speedtree_collection& c) {
  std::vector<uint32_t> names;
  for (uint32_t i = 0; i < c.regions.count; ++i) names.push_back(c.regions.data[i] ? c.regions.data[i]->region_name : 0);
  return names;
}

TEST(SpeedtreeCollection, OrderingPutsEachRegionsRecordInItsRegionsSlot) {
  struct row {
    std::vector<uint32_t> stored;
    uint32_t region_count;
    std::vector<uint32_t> ordered;  // 0: an empty slot
  };
  const row rows[] = {
      {{5, 2}, 7, {0, 0, 2, 0, 0, 5, 0}},   // grown to the table, then exchanged
      {{1, 0, 99, 2}, 3, {0, 1, 2, 99}},    // unknown and unnamed records stay where they end
      {{3, 3}, 4, {0, 0, 0, 3}},            // a second record of a region is dropped
      {{13, 3}, 4, {0, 0, 0, 13}},          // so is a second record for the same slot
      {{0, 1, 2}, 3, {0, 1, 2}},
  };
  for (const row& r : rows) {
    std::vector<tree_collection_region> regions;
    for (uint32_t n : r.stored) regions.push_back({n, {}});
    fixture_buffer buf(tree_collection_image(regions));
    auto* c = mash_fixup_resource<speedtree_collection>(buf.data(), buf.size());
    ASSERT_NE(c, nullptr);
    debug_capture capture;
    c->order_by_region(r.region_count, index_of);
    EXPECT_EQ(slot_names(*c), r.ordered);
    c->release_members();
  }
}

}  // namespace
