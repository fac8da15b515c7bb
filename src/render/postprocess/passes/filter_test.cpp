/*
 * Tests the single-draw and the down-sampling filter on a recording device, through draw
 * snapshots, pixels read back and the state left behind. The fixture creates the shared blitter
 * and remembers the targets bound at the start, so that a test can require a pass to restore them.
 * A recording callback captures the arguments of the set-up step and moves one stage, which shows
 * both that the change reaches the draw and that it is undone.
 */
#include "render/postprocess/passes/filter.h"

#include <gtest/gtest.h>

#include "render/postprocess/passes/blitter.h"
#include "render/postprocess/postprocess_test_support.h"
#include "render/postprocess/passes/texture_array.h"

namespace {

// back and depth each hold a reference from their getter until TearDown. The blitter is released
// before the base fixture is torn down, while the device it drew with is still there.
struct filter_test : postprocess_device_test {
  Blitter* blitter = nullptr;
  IDirect3DSurface9* back = nullptr;
  IDirect3DSurface9* depth = nullptr;
  void SetUp() override {
    postprocess_device_test::SetUp();
    load_programs();
    blitter = new Blitter();
    ASSERT_TRUE(blitter->init());
    back = nglGetRenderTarget(0);
    depth = nglGetDepthStencilSurface();
    d3d9_control_clear_log();
  }
  void TearDown() override {
    if (back) back->Release();
    if (depth) depth->Release();
    blitter->release();
    postprocess_device_test::TearDown();
  }
  // The device's targets are the ones of the test's start.
  void expect_targets_restored() {
    // Fetching the surfaces adds references, which are given back below so that repeated checks do
    // not change the counts.
    IDirect3DSurface9* t = nglGetRenderTarget(0);
    IDirect3DSurface9* d = nglGetDepthStencilSurface();
    EXPECT_EQ(t, back);
    EXPECT_EQ(d, depth);
    if (t) t->Release();
    if (d) d->Release();
  }
};

struct seen_call {
  Blitter* blitter;
  TextureArray* destination;
  TextureArray* source;
  const void* parameters;
};
// filter_setup_fn is a plain function pointer and cannot carry state, so the callback leaves its
// arguments in this variable for the test to read.
seen_call seen;
void recording_setup(Blitter* b, TextureArray* d, TextureArray* s, const void* p) {
  seen = {b, d, s, p};
  b->offset_u[2] = 0.5f;  // a blur's move, undone after the pass
}

TEST_F(filter_test, apply_draws_into_the_first_destination_surface_sampling_the_source_in_entry_order) {
  MipmapTextureArray destination, source;
  ASSERT_EQ(destination.create(&destination, 8, 8, 2, 0, D3DFMT_A8R8G8B8, 0), 2u);
  ASSERT_EQ(source.create(&source, 4, 4, 2, 0, D3DFMT_A8R8G8B8, 0), 2u);
  Filter filter(blitter, recording_setup);
  // One reference is the fixture's and one the filter's.
  EXPECT_EQ(blitter->ref_count, 2u);
  filter.pixel_shader = pixel_shader("blend");
  const float block[2] = {0.25f, 0.75f};
  d3d9_control_clear_log();
  filter.apply(&destination, &source, block, true);
  EXPECT_EQ(seen.blitter, blitter);
  EXPECT_EQ(seen.destination, &destination);
  EXPECT_EQ(seen.source, &source);
  EXPECT_EQ(seen.parameters, block);
  ASSERT_EQ(draws().size(), 1u);
  const d3d9_draw_snapshot& d = draws()[0];
  EXPECT_EQ(d.targets[0], destination.entries[0].surface);
  EXPECT_EQ(d.depth, nullptr);
  EXPECT_EQ(d.textures[0], source.entries[0].desc.texture);
  EXPECT_EQ(d.textures[1], source.entries[1].desc.texture);
  EXPECT_EQ(d.pixel_shader_id, postprocess_shader_writer::program_base + 0x200u + 12u);  // "blend"
  // The viewport follows the new target: the first destination entry is 8 wide, not the size of
  // the target bound before the pass.
  EXPECT_EQ(d.viewport.Width, 8u);
  // The pass's stage move reached the draw and is gone after it.
  EXPECT_FLOAT_EQ(constants(false, 2, 1)[2], 0.5f);
  EXPECT_EQ(blitter->offset_u[2], 0.0f);
  EXPECT_EQ(nglStateCache.textures[0], 0u);
  EXPECT_EQ(nglStateCache.textures[1], 0u);
  expect_targets_restored();
}

TEST_F(filter_test, apply_without_a_blitter_does_nothing_and_a_filter_gives_its_reference_back) {
  {
    Filter holding(blitter);
    // The inner scope ends the filter's life, so the count goes from 2 back to 1 while the fixture
    // still holds the blitter.
    EXPECT_EQ(blitter->ref_count, 2u);
  }
  EXPECT_EQ(blitter->ref_count, 1u);
  Filter filter(nullptr);
  MipmapTextureArray destination;
  ASSERT_EQ(destination.create(&destination, 4, 4, 1, 0, D3DFMT_A8R8G8B8, 0), 1u);
  d3d9_control_clear_log();
  filter.apply(&destination, nullptr, nullptr, false);
  EXPECT_TRUE(d3d9_control_current_frame().calls.empty());
}

// A case that must be refused has an empty rendered list, which stands for no draw at all.
struct range_case {
  uint32_t first, count;
  std::vector<uint32_t> rendered;  // destination entries, in draw order
};

TEST_F(filter_test, down_sampling_renders_its_range_each_entry_from_the_one_before) {
  // The destination has 5 entries. Range {4, 2} fails because only 5 - 4 = 1 entry is left, and
  // {2, 4} because only 3 are; neither is shortened to fit. {5, 0} fails before its count is
  // looked at.
  const range_case cases[] = {
      {1, 0, {1, 2, 3, 4}},  // count 0: to the end
      {0, 1, {0}},
      {2, 3, {2, 3, 4}},
      {4, 2, {}},  // past the end
      {5, 0, {}},  // first not below the count
      {2, 4, {}},
  };
  MipmapTextureArray destination, source;
  ASSERT_EQ(destination.create(&destination, 16, 16, 5, 0, D3DFMT_A8R8G8B8, 0), 5u);
  ASSERT_EQ(source.create(&source, 32, 32, 1, 0, D3DFMT_A8R8G8B8, 0), 1u);
  DownSampleFilter filter(blitter);
  filter.pixel_shader = blitter->texture_ps->d3d_shader;
  for (const range_case& c : cases) {
    const filter_range range{c.first, c.count};
    d3d9_control_clear_log();
    filter.apply(&destination, &source, &range, false);
    ASSERT_EQ(draws().size(), c.rendered.size()) << c.first << ", " << c.count;
    for (size_t i = 0; i < c.rendered.size(); ++i) {
      const uint32_t entry = c.rendered[i];
      EXPECT_EQ(draws()[i].targets[0], destination.entries[entry].surface);
      // Only the first draw samples the source; each later one samples the entry rendered just
      // before it. For {2, 3} the inputs are the source, entry 2 and entry 3.
      IDirect3DBaseTexture9* from = i == 0 ? source.entries[0].desc.texture : destination.entries[entry - 1].desc.texture;
      EXPECT_EQ(draws()[i].textures[0], from);
      // Entries halve from 16, so entry 3 is 16 >> 3 = 2 pixels wide.
      EXPECT_EQ(draws()[i].viewport.Width, 16u >> entry);
    }
    // A refused range returns before any target or texture is changed, so there is nothing to
    // restore.
    if (!c.rendered.empty()) {
      EXPECT_EQ(nglStateCache.textures[0], 0u);
      expect_targets_restored();
    }
  }
  // Nothing without a range or a destination.
  d3d9_control_clear_log();
  filter.apply(&destination, &source, nullptr, false);
  // This range would be valid with a destination, so the empty log comes from the null destination
  // alone.
  const filter_range all{0, 0};
  filter.apply(nullptr, &source, &all, false);
  EXPECT_TRUE(d3d9_control_current_frame().calls.empty());
}

TEST_F(filter_test, each_down_sampled_level_shows_what_the_pass_before_rendered) {
  // Through the stand-in's copy program: a solid source reaches the 1 x 1
  // level only if every level's texture shows its surface's pixels.
  const uint32_t colour = 0xFF336699u;
  IDirect3DTexture9* solid = filled_texture(32, 32, std::vector<uint32_t>(32 * 32, colour));
  TextureArray source;
  texture_desc desc{};
  desc.texture = solid;
  desc.width = desc.height = 32;
  ASSERT_TRUE(source.add(desc));
  MipmapTextureArray levels;
  // A level count of 0 asks for the whole chain: 16, 8, 4, 2 and 1 pixels wide, which makes 5
  // entries.
  ASSERT_EQ(levels.create(&levels, 16, 16, 0, 0, D3DFMT_A8R8G8B8, 0), 5u);
  DownSampleFilter filter(blitter);
  filter.pixel_shader = blitter->texture_ps->d3d_shader;
  const filter_range all{0, 0};
  filter.apply(&levels, &source, &all, false);
  for (uint32_t k = 0; k < 5; ++k) {
    const std::vector<uint32_t> pixels =
        d3d9_control_read_texture(static_cast<IDirect3DTexture9*>(levels.entries[k].desc.texture), 0);
    // Level 2 is 4 x 4, so 16 pixels are expected; the last level has one.
    ASSERT_EQ(pixels.size(), static_cast<size_t>((16u >> k) * (16u >> k)));
    for (uint32_t p : pixels) EXPECT_EQ(p, colour) << "level " << k;
  }
}

}  // namespace
