#include "interfaces/variant/variant_interface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "resources/mash/mash_memory.h"

namespace {

// A part-group list as a load leaves it, in one block: the list itself, its
// slots and a group whose values lie inside the group's own extent. A
// second group, with its values, made at run time on the heap. Under the
// sanitizer a free of anything inside the block is a fault, and a group or
// values left unfreed a leak.
TEST(VariantInterface, ReleasingPartGroupsFreesOnlyWhatLiesOutsideTheLoadedBytes) {
  auto* block = static_cast<unsigned char*>(mash_heap_alloc(256));
  std::memset(block, 0, 256);
  auto* list = new (block) mash_vector<variant_part_group*>;
  auto** slots = reinterpret_cast<variant_part_group**>(block + 16);
  auto* loaded = reinterpret_cast<variant_part_group*>(block + 32);
  loaded->values.in_place_extent = 48;  // to block + 80
  loaded->values.count = 2;
  loaded->values.data = reinterpret_cast<uint64_t*>(block + 64);
  loaded->values.capacity = 2;

  auto* made = static_cast<variant_part_group*>(mash_heap_alloc(sizeof(variant_part_group)));
  std::memset(made, 0, sizeof(*made));
  ASSERT_NE(made->values.push_back(7), nullptr);
  ASSERT_FALSE(made->values.lies_in_place(made->values.data));

  slots[0] = loaded;
  slots[1] = made;
  list->in_place_extent = 128;
  list->count = 2;
  list->data = slots;
  list->capacity = 2;
  ASSERT_TRUE(list->lies_in_place(loaded));
  ASSERT_FALSE(list->lies_in_place(made));

  variant_list_entry_release(*list, list->data[1]);
  EXPECT_EQ(slots[1], nullptr);
  variant_list_entry_release(*list, list->data[0]);
  EXPECT_EQ(slots[0], nullptr);
  EXPECT_EQ(loaded->values.in_place_extent, 0u);
  EXPECT_EQ(loaded->values.count, 0u);
  EXPECT_EQ(loaded->values.data, nullptr);
  EXPECT_EQ(loaded->values.capacity, 0u);
  variant_list_entry_release(*list, list->data[0]);  // an empty slot stays empty
  EXPECT_EQ(slots[0], nullptr);
  mash_heap_free(block);
}

TEST(VariantInterface, ClearingTheListReleasesEveryGroupAndTheSlots) {
  variant_interface v;
  for (int i = 0; i < 3; ++i) {
    auto* g = static_cast<variant_part_group*>(mash_heap_alloc(sizeof(variant_part_group)));
    std::memset(g, 0, sizeof(*g));
    g->values.push_back(i);
    ASSERT_NE(v.part_groups.push_back(g), nullptr);
  }
  v.clear_part_groups();
  EXPECT_EQ(v.part_groups.count, 0u);
  EXPECT_EQ(v.part_groups.data, nullptr);
  // The sanitizer's leak check finds any group or values left behind.
}

TEST(VariantInterface, PostLoadTakesEachRecordsTableReferenceWithoutOwningIt) {
  shared_table_ref<uint32_t> table{nullptr, 1, 1};
  variant_record with_table{};
  with_table.table = &table;
  variant_record without{};
  variant_record* records[2] = {&with_table, &without};

  variant_interface v;
  v.variants.count = 2;
  v.variants.capacity = 2;
  v.variants.data = records;
  v.changed = 1;
  v.post_unmash();
  EXPECT_EQ(table.count, 2);
  EXPECT_EQ(table.owned, 0);
  EXPECT_EQ(v.changed, 0);
  EXPECT_EQ(v.constructed, 0);
  v.variants.data = nullptr;
  v.variants.count = 0;
}

}  // namespace
