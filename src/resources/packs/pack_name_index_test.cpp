#include "resources/packs/pack_name_index.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fixtures/packs/pack_writer.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/partitions/resource_pack_slot.h"

namespace {

using pack_test::loaded_pack;
using pack_test::part_buffer;

// Names of two types, some shared between them, with hashes chosen so that
// many of them fall into the same buckets of a small index.
pack_writer mixed_pack() {
  pack_writer w;
  for (uint32_t i = 1; i <= 300; ++i) w.add_hashed(i * 64, 3, std::vector<uint8_t>(16, 0));
  for (uint32_t i = 1; i <= 40; ++i) w.add_hashed(i * 128, 4, std::vector<uint8_t>(16, 0));
  w.add_hashed(0xFFFFFFFFu, 3, std::vector<uint8_t>(16, 0));
  return w;
}

// The index answers exactly as the directory's own sorted blocks do: the
// same bytes fixed up without a slot have no index and are searched by
// halving.
TEST(PackNameIndex, AnswersAsTheSortedBlocksDoForHitsAndMisses) {
  const pack_writer w = mixed_pack();
  loaded_pack pack(w);
  ASSERT_NE(pack.slot.directory, nullptr);
  ASSERT_TRUE(pack.slot.name_index.indexes(pack.slot.directory));
  part_buffer plain(pack.build.part0);
  pack_directory* searched = pack_directory_fix_up(plain.data, plain.size, nullptr, "plain");
  ASSERT_NE(searched, nullptr);

  std::vector<uint32_t> names = {1, 63, 0xFFFFFFFFu, 0xFFFFFFFEu};
  for (uint32_t i = 0; i <= 700; ++i) names.push_back(i * 32);
  uint32_t hits = 0;
  for (uint32_t type : {0u, 3u, 4u, 5u}) {
    for (uint32_t name : names) {
      const resource_entry* indexed = pack.slot.directory->find_in_type(resource_key(name, type));
      const resource_entry* halved = searched->find_in_type(resource_key(name, type));
      ASSERT_EQ(indexed != nullptr, halved != nullptr) << type << " " << name;
      if (indexed == nullptr) continue;
      ++hits;
      EXPECT_EQ(indexed->name, name);
      EXPECT_EQ(indexed->type, type);
      // The same record of the two copies.
      EXPECT_EQ(reinterpret_cast<const uint8_t*>(indexed) - pack.part.data,
                reinterpret_cast<const uint8_t*>(halved) - plain.data);
    }
  }
  EXPECT_EQ(hits, 300u + 40u + 1u);
}

TEST(PackNameIndex, GoesWithTheDirectoryAndAFailedFixUpLeavesNone) {
  const pack_writer w = mixed_pack();
  loaded_pack pack(w);
  pack_directory* d = pack.slot.directory;
  ASSERT_TRUE(pack.slot.name_index.indexes(d));
  EXPECT_NE(pack.slot.name_index.find(3, 64), nullptr);
  EXPECT_EQ(pack.slot.name_index.find(4, 64), nullptr);  // the name under another type

  // A fix-up of bytes that do not hold a directory drops the old index.
  std::vector<uint8_t> junk(64, 0xEE);
  part_buffer bad(junk);
  EXPECT_EQ(pack_directory_fix_up(bad.data, bad.size, &pack.slot, "junk"), nullptr);
  EXPECT_FALSE(pack.slot.name_index.indexes(d));
  // Fixed up again, the slot indexes the directory anew.
  std::memcpy(pack.part.data, pack.build.part0.data(), pack.build.part0.size());
  d = pack_directory_fix_up(pack.part.data, pack.part.size, &pack.slot, "again");
  ASSERT_NE(d, nullptr);
  pack.slot.directory = d;
  EXPECT_TRUE(pack.slot.name_index.indexes(d));

  pack.slot.release_directory();
  EXPECT_EQ(pack.slot.directory, nullptr);
  EXPECT_FALSE(pack.slot.name_index.indexes(d));
  EXPECT_EQ(pack.slot.name_index.find(3, 64), nullptr);
}

}  // namespace
