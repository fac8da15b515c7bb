/*
 * Checks the frame lists' start capacities, growth and clearing, the pushes without a set, and how
 * a list leaves in-place storage. The first two tests drive the push functions through
 * g_frame_render_data, which the first points at a local set and the second nulls. The last works
 * on a list of its own.
 */
#include "render/city/render_data/frame_render_data.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(frame_render_data_test, lists_start_with_their_capacities_and_clearing_keeps_the_storage) {
  frame_render_data data;
  EXPECT_EQ(data.visible_regions.capacity, 8u);
  EXPECT_EQ(data.list1.capacity, 256u);
  EXPECT_EQ(data.sphere_legos.capacity, 2024u);
  EXPECT_EQ(data.box_legos.capacity, 2048u);
  EXPECT_EQ(data.occluder_boxes.capacity, 1024u);
  EXPECT_EQ(data.lod_records.capacity, 1024u);
  EXPECT_EQ(data.shadow_lod_records.capacity, 64u);
  EXPECT_EQ(data.region_meshes.capacity, 512u);
  // Both record types are alignas(16), so the list's storage has to start on a 16-byte boundary.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(data.occluder_boxes.data) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(data.lod_records.data) % 16, 0u);

  g_frame_render_data = &data;
  // Eight records fill the start capacity exactly; the ninth forces the growth.
  for (int i = 0; i < 9; ++i) visible_region_list_push(visible_region_record{nullptr, nullptr, {}});
  occluder_box_record* box = occluder_list_push_slot();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box, &data.occluder_boxes[0]);
  // The ninth region grows the list to (8 & ~7) + 8.
  EXPECT_EQ(data.visible_regions.count, 9u);
  EXPECT_EQ(data.visible_regions.capacity, 16u);
  // Taken after the growth, so the comparison below sees only what clear() does.
  const void* storage = data.visible_regions.data;

  data.clear();
  EXPECT_EQ(data.visible_regions.count, 0u);
  EXPECT_EQ(data.occluder_boxes.count, 0u);
  EXPECT_EQ(data.visible_regions.capacity, 16u);
  EXPECT_EQ(data.visible_regions.data, storage);
  // The set is a local, so the global must let go of it before it is destroyed.
  g_frame_render_data = nullptr;
}

TEST(frame_render_data_test, pushes_without_a_set_do_nothing) {
  g_frame_render_data = nullptr;
  visible_region_list_push(visible_region_record{});
  EXPECT_EQ(occluder_list_push_slot(), nullptr);
  EXPECT_EQ(sphere_lego_list_push(), nullptr);
}

// Storage inside the in-place block belongs to loaded data: the first
// append moves it out even though the capacity would suffice, and release
// leaves it alone.
TEST(frame_render_data_test, an_append_to_in_place_storage_moves_it_to_the_heap) {
  // The list comes first, so an extent of sizeof(loaded) counted from its address takes in the
  // elements too.
  struct loaded {
    mash_vector<visible_region_record> list;
    visible_region_record elements[4];
  };
  loaded image{};
  image.list.in_place_extent = sizeof(loaded);
  image.list.data = image.elements;
  image.list.count = 2;
  image.list.capacity = 4;
  int marker = 0;
  // Marks an existing element, to show that the move carries the contents along.
  image.elements[1].render_data = &marker;

  ASSERT_NE(image.list.push_back(visible_region_record{}), nullptr);
  EXPECT_NE(image.list.data, image.elements);
  EXPECT_FALSE(image.list.lies_in_place(image.list.data));
  EXPECT_EQ(image.list.count, 3u);
  EXPECT_EQ(image.list[1].render_data, &marker);
  image.list.release();
  EXPECT_EQ(image.list.data, nullptr);
  EXPECT_EQ(image.list.capacity, 0u);
}

}  // namespace
