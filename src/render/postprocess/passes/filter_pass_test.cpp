/*
 * Tests the pass list in two ways. The plain tests queue a filter that only records its arguments,
 * with made-up pointers, to check order, replacement of the end arrays and reuse of records
 * without a device. The device test chains two real copy passes and reads the final pixels back,
 * which shows that a rendered entry can serve as the next pass's source.
 */
#include "render/postprocess/passes/filter_pass.h"

#include <gtest/gtest.h>

#include "render/postprocess/passes/blitter.h"
#include "render/postprocess/passes/filter.h"
#include "render/postprocess/postprocess_test_support.h"

namespace {

// Keeps what each apply was given.
struct applied {
  // Values are copied out while apply runs, because the arrays belong to the list's records and
  // are emptied by a later reset.
  uint32_t destination_count, source_count;
  IDirect3DSurface9* destination_surface;
  IDirect3DBaseTexture9* source_texture;
  const void* parameters;
  bool not_last;
};
class recording_filter : public Filter {
 public:
  // No blitter is needed, since the override below never draws.
  recording_filter() : Filter(nullptr) {}
  void apply(TextureArray* d, TextureArray* s, const void* p, bool not_last) override {
    // An empty array is recorded as a null pointer, so entries[0] is read only when the count is
    // not zero.
    seen.push_back({d->count, s->count, d->count ? d->entries[0].surface : nullptr,
                    s->count ? s->entries[0].desc.texture : nullptr, p, not_last});
  }
  std::vector<applied> seen;
};

// These addresses are only compared and never point at a real object.
IDirect3DSurface9* fake_surface(uintptr_t n) { return reinterpret_cast<IDirect3DSurface9*>(n); }
IDirect3DBaseTexture9* fake_texture(uintptr_t n) { return reinterpret_cast<IDirect3DBaseTexture9*>(n); }

// Gives texture and surface the same number, so an expectation can tell which entry arrived and in
// which role.
texture_entry& fake_entry(texture_entry& e, uintptr_t n) {
  e.desc.texture = fake_texture(n);
  e.surface = fake_surface(n);
  return e;
}

TEST(filter_pass_list, records_run_in_order_told_whether_another_follows) {
  recording_filter filter;
  filter_pass_list list;
  texture_entry a, b, c;
  fake_entry(a, 0x10);
  fake_entry(b, 0x20);
  fake_entry(c, 0x30);
  int blocks[3];
  EXPECT_EQ(list.add_single(&filter, &b, &a, &blocks[0]), 1u);
  EXPECT_EQ(list.add_single(&filter, &c, &b, &blocks[1]), 2u);
  EXPECT_EQ(list.add_single(&filter, &a, &c, &blocks[2]), 3u);
  list.run(nullptr, nullptr);
  ASSERT_EQ(filter.seen.size(), 3u);
  // The passes go a to b, b to c and c to a, so the targets are 0x20, 0x30, 0x10 and the sources
  // 0x10, 0x20, 0x30.
  const IDirect3DSurface9* targets[3] = {fake_surface(0x20), fake_surface(0x30), fake_surface(0x10)};
  const IDirect3DBaseTexture9* sources[3] = {fake_texture(0x10), fake_texture(0x20), fake_texture(0x30)};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(filter.seen[i].destination_surface, targets[i]);
    EXPECT_EQ(filter.seen[i].source_texture, sources[i]);
    EXPECT_EQ(filter.seen[i].parameters, &blocks[i]);
    EXPECT_EQ(filter.seen[i].not_last, i < 2);
  }
  // The made-up surfaces are dropped before the entries are destroyed, so that nothing tries to
  // release them.
  a.surface = b.surface = c.surface = nullptr;
}

TEST(filter_pass_list, an_input_and_an_output_replace_the_first_source_and_the_last_destination) {
  recording_filter filter;
  filter_pass_list list;
  // Two entries per array, so that a count of 1 after the run proves the old contents were
  // replaced and not added to.
  TextureArray two;
  texture_entry a, b;
  two.add_with_surface(fake_entry(a, 0x10));
  two.add_with_surface(fake_entry(b, 0x20));
  ASSERT_EQ(list.add(&filter, &two, &two, nullptr), 1u);
  texture_desc input{};
  input.texture = fake_texture(0x99);
  list.run(fake_surface(0x77), &input);
  ASSERT_EQ(filter.seen.size(), 1u);
  EXPECT_EQ(filter.seen[0].source_count, 1u);
  EXPECT_EQ(filter.seen[0].source_texture, fake_texture(0x99));
  EXPECT_EQ(filter.seen[0].destination_count, 1u);
  EXPECT_EQ(filter.seen[0].destination_surface, fake_surface(0x77));
  a.surface = b.surface = nullptr;
  two.clear();
}

TEST(filter_pass_list, a_null_filter_is_never_added_and_reset_reuses_the_records) {
  recording_filter filter;
  filter_pass_list list;
  EXPECT_EQ(list.add(nullptr, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(list.count, 0u);
  EXPECT_EQ(list.first, nullptr);
  list.add(&filter, nullptr, nullptr, nullptr);
  list.add(&filter, nullptr, nullptr, nullptr);
  filter_pass* first = list.first;
  // Both records are remembered because reset() hands them back in reverse order; the check below
  // accepts either order and only requires that no other record appears.
  filter_pass* second = list.first->next;
  list.reset();
  EXPECT_EQ(list.count, 0u);
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(list.last, nullptr);
  list.add(&filter, nullptr, nullptr, nullptr);
  list.add(&filter, nullptr, nullptr, nullptr);
  // From the free list, not newly allocated.
  EXPECT_TRUE((list.first == first || list.first == second) && (list.last == first || list.last == second));
  EXPECT_EQ(list.first->source.count, 0u);
  list.run(nullptr, nullptr);  // empty arrays: the filter sees none
  EXPECT_EQ(filter.seen.back().destination_count, 0u);
}

using filter_pass_device_test = postprocess_device_test;

TEST_F(filter_pass_device_test, a_pass_samples_what_the_pass_before_rendered_into_an_entry) {
  load_programs();
  auto* blitter = new Blitter();
  ASSERT_TRUE(blitter->init());
  Filter copy(blitter);
  // The constructor leaves the shader null, so it has to be set before the list runs.
  copy.pixel_shader = blitter->texture_ps->d3d_shader;
  const std::vector<uint32_t> pixels = {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC};
  texture_entry source, middle, last;
  source.desc.texture = filled_texture(2, 2, pixels);
  source.desc.width = source.desc.height = 2;
  ASSERT_TRUE(texture_entry_create(&middle, 2, 2, 1, 0, D3DFMT_A8R8G8B8, 0));
  ASSERT_TRUE(texture_entry_create(&last, 2, 2, 1, 0, D3DFMT_A8R8G8B8, 0));
  filter_pass_list list;
  list.add_single(&copy, &middle, &source, nullptr);
  // middle is the target of the first pass and the source of this one, so the pixels reach last
  // only if both passes worked and ran in this order.
  list.add_single(&copy, &last, &middle, nullptr);
  list.run(nullptr, nullptr);
  EXPECT_EQ(d3d9_control_read_texture(static_cast<IDirect3DTexture9*>(last.desc.texture), 0), pixels);
  // The records are emptied before the entries they copied are released, so the list keeps no
  // pointer to a freed texture.
  list.reset();
  middle.release();
  last.release();
  // The texture was made by filled_texture and not by this entry, so the entry gives up its
  // pointer before it is destroyed.
  source.desc.texture = nullptr;
  // Gone with the last filter's reference and the chain's.
  blitter->release();
}

}  // namespace
