/*
 * Checks texture entries, the arrays built on them and the noise texture against a Direct3D 9
 * device that the fixture supplies. Two probes do most of the work: the count of live device
 * objects, compared before and after to show that what was made was also released, and a readback
 * of texels to show what a clear or fill left behind. Ownership is the recurring question: an
 * entry that created its surface has owns_surface set, while copies and frame-buffer wrappers
 * carry the same pointer with the flag at 0.
 */
#include "render/postprocess/passes/texture_array.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "crt/crt.h"
#include "render/postprocess/postprocess_test_support.h"

namespace {

using texture_array_test = postprocess_device_test;

texture_desc desc_of(uint32_t width) {
  texture_desc d{};
  d.width = width;
  d.height = 1;
  return d;
}

TEST_F(texture_array_test, an_array_holds_sixteen_entries_and_a_seventeenth_changes_nothing) {
  TextureArray a;
  // Widths run from 1 to 16, so entry 15 must still read 16 at the end; 99 there would mean the
  // full array had overwritten its last slot.
  for (uint32_t i = 0; i < 16; ++i) ASSERT_TRUE(a.add(desc_of(i + 1)));
  EXPECT_FALSE(a.add(desc_of(99)));
  texture_entry other;
  EXPECT_FALSE(a.add_with_surface(other));
  EXPECT_EQ(a.count, 16u);
  EXPECT_EQ(a.entries[15].desc.width, 16u);
}

TEST_F(texture_array_test, copies_take_the_description_and_surface_but_never_the_ownership) {
  const size_t before = d3d9_control_live_objects();
  {
    texture_entry owner;
    ASSERT_TRUE(texture_entry_create(&owner, 4, 4, 1, 0, D3DFMT_A8R8G8B8, 0));
    TextureArray a;
    ASSERT_TRUE(a.add_with_surface(owner));
    EXPECT_EQ(a.entries[0].surface, owner.surface);
    EXPECT_EQ(a.entries[0].desc.texture, owner.desc.texture);
    EXPECT_EQ(a.entries[0].owns_surface, 0);
    TextureArray b;
    b.copy_from(a);
    EXPECT_EQ(b.count, 1u);
    EXPECT_EQ(b.entries[0].surface, owner.surface);
    // Both copies are cleared while the owner lives: a release through either one would spoil the
    // GetDesc call below.
    b.clear();
    a.clear();
    EXPECT_EQ(b.count, 0u);
    // The owner's surface is still good: the copies gave up nothing.
    D3DSURFACE_DESC sd{};
    EXPECT_EQ(owner.surface->GetDesc(&sd), D3D_OK);
  }
  // The entry that made its texture and surface released both as it went.
  EXPECT_EQ(d3d9_control_live_objects(), before);
}

TEST_F(texture_array_test, an_entry_of_a_colour_format_renders_into_its_textures_level_zero) {
  texture_entry entry;
  ASSERT_TRUE(texture_entry_create(&entry, 8, 4, 1, 0, D3DFMT_A8R8G8B8, 0));
  EXPECT_EQ(entry.desc.width, 8u);
  EXPECT_EQ(entry.desc.height, 4u);
  EXPECT_EQ(entry.desc.depth, 1u);
  EXPECT_EQ(entry.desc.kind, 3u);
  EXPECT_EQ(entry.owns_surface, 1);
  IDirect3DSurface9* level0 = nullptr;
  ASSERT_EQ(static_cast<IDirect3DTexture9*>(entry.desc.texture)->GetSurfaceLevel(0, &level0), D3D_OK);
  EXPECT_EQ(entry.surface, level0);
  // GetSurfaceLevel added a reference, which would keep the surface alive past entry.release().
  level0->Release();
  // What a clear writes into the surface, the texture shows.
  clear_render_target(&entry, 0xFF00FF00u);
  for (uint32_t p : d3d9_control_read_texture(static_cast<IDirect3DTexture9*>(entry.desc.texture), 0))
    EXPECT_EQ(p, 0xFF00FF00u);
  IDirect3DSurface9* target = nglGetRenderTarget(0);
  EXPECT_NE(target, entry.surface);  // the kept target is back
  target->Release();
  entry.release();
}

TEST_F(texture_array_test, a_depth_surface_format_gets_a_depth_stencil_surface_beside_the_texture) {
  texture_entry entry;
  ASSERT_TRUE(texture_entry_create(&entry, 4, 4, 1, D3DFMT_D24S8, D3DFMT_R32F, 0));
  ASSERT_NE(entry.surface, nullptr);
  D3DSURFACE_DESC sd{};
  ASSERT_EQ(entry.surface->GetDesc(&sd), D3D_OK);
  EXPECT_EQ(sd.Format, D3DFMT_D24S8);
  EXPECT_NE(sd.Usage & D3DUSAGE_DEPTHSTENCIL, 0u);
  entry.release();
}

TEST_F(texture_array_test, a_texture_that_cannot_be_made_leaves_the_entry_empty) {
  const size_t before = d3d9_control_live_objects();
  texture_entry entry;
  EXPECT_FALSE(texture_entry_create(&entry, 4, 4, 1, 0, 0x12345678u, 0));
  EXPECT_EQ(entry.desc.texture, nullptr);
  EXPECT_EQ(entry.surface, nullptr);
  // The first argument picks making (1) or describing (0). Making gives 0 for the refused format,
  // while describing gives 1 and fills in the sizes.
  EXPECT_EQ(texture_entry_create_optional(1, &entry, 4, 4, 1, 0, 0x12345678u, 0), 0u);
  // Describe only: nothing is made.
  EXPECT_EQ(texture_entry_create_optional(0, &entry, 4, 4, 1, 0, D3DFMT_A8R8G8B8, 0), 1u);
  EXPECT_EQ(entry.desc.width, 4u);
  EXPECT_EQ(entry.desc.texture, nullptr);
  EXPECT_EQ(d3d9_control_live_objects(), before);
}

TEST_F(texture_array_test, a_mip_array_makes_one_entry_per_level_down_to_one_texel_and_frees_them) {
  const size_t before = d3d9_control_live_objects();
  {
    MipmapTextureArray a;
    // 512 halves nine times to reach 1, which gives 10 levels. The height gets there one level
    // earlier: 256 >> 9 is 0, hence the floor of 1 in the checks below.
    EXPECT_EQ(a.create(&a, 512, 256, 0, 0, D3DFMT_A16B16G16R16F, 0), 10u);
    EXPECT_EQ(a.count, 10u);
    EXPECT_EQ(a.width, 512u);
    EXPECT_EQ(a.height, 256u);
    for (uint32_t k = 0; k < 10; ++k) {
      EXPECT_EQ(a.entries[k].desc.width, std::max(512u >> k, 1u)) << k;
      EXPECT_EQ(a.entries[k].desc.height, std::max(256u >> k, 1u)) << k;
      EXPECT_NE(a.entries[k].surface, nullptr);
    }
    EXPECT_GT(d3d9_control_live_objects(), before);
  }
  EXPECT_EQ(d3d9_control_live_objects(), before);
  // Sides round up to powers of two; without memory only descriptions.
  MipmapTextureArray b;
  // The null first argument asks for descriptions alone, and the 3 caps the level count. 300
  // rounds up to 512 and 200 to 256, so level 2 is 512 >> 2 = 128 wide.
  EXPECT_EQ(b.create(nullptr, 300, 200, 3, 0, D3DFMT_A8R8G8B8, 0), 3u);
  EXPECT_EQ(b.width, 512u);
  EXPECT_EQ(b.height, 256u);
  EXPECT_EQ(b.entries[2].desc.width, 128u);
  EXPECT_EQ(b.entries[2].desc.texture, nullptr);
  EXPECT_EQ(d3d9_control_live_objects(), before);
  // A level that cannot be made gives 0.
  MipmapTextureArray c;
  EXPECT_EQ(c.create(&c, 4, 4, 0, 0, 0x12345678u, 0), 0u);
  // Made again (around a device reset), the array holds the new levels only.
  MipmapTextureArray d;
  // Sides of 8, 4, 2 and 1 make 4 levels. An equal live count after the second create shows that
  // the first set was released.
  ASSERT_EQ(d.create(&d, 8, 8, 0, 0, D3DFMT_A8R8G8B8, 0), 4u);
  const size_t once = d3d9_control_live_objects();
  ASSERT_EQ(d.create(&d, 8, 8, 0, 0, D3DFMT_A8R8G8B8, 0), 4u);
  EXPECT_EQ(d.count, 4u);
  EXPECT_EQ(d3d9_control_live_objects(), once);
}

TEST_F(texture_array_test, a_frame_buffer_array_wraps_its_surface_without_owning_it) {
  nglTexture frame{};
  IDirect3DTexture9* t = texture(4, 4, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
  frame.d3d_texture = t;
  frame.width = frame.height = 4;
  frame.kind = 3;
  // This reference belongs to the test. Once it is released at the end, t->Release() returning 0
  // proves that the wrapper kept none of its own.
  t->GetSurfaceLevel(0, &frame.surface);
  {
    BackbufferTextureArray a(&frame);
    EXPECT_EQ(a.count, 1u);
    EXPECT_EQ(a.entries[0].surface, frame.surface);
    EXPECT_EQ(a.entries[0].desc.texture, t);
    EXPECT_EQ(a.entries[0].owns_surface, 0);
  }
  frame.surface->Release();
  EXPECT_EQ(t->Release(), 0u);
}

TEST_F(texture_array_test, the_noise_texture_takes_one_draw_of_rand_per_byte_in_memory_order) {
  srand(7);
  std::vector<uint8_t> expected(256 * 256 * 4);
  // The multiplication comes before the integer division, so 18467 * 255 / 32767 truncates to 143,
  // and 255 needs the top draw of 32767.
  for (uint8_t& b : expected) b = static_cast<uint8_t>(rand() * 255 / 32767);
  srand(7);
  texture_desc noise{};
  ASSERT_TRUE(create_noise_texture(&noise));
  EXPECT_EQ(noise.width, 256u);
  EXPECT_EQ(noise.format, static_cast<uint32_t>(D3DFMT_A8R8G8B8));
  const std::vector<uint32_t> texels = d3d9_control_read_texture(static_cast<IDirect3DTexture9*>(noise.texture), 0);
  ASSERT_EQ(texels.size(), 256u * 256u);
  // A stride of 997 checks 66 texels and moves the column by 229 at each step, so the samples do
  // not stay in one column. Shifting by 8 * c takes the lowest byte first, the order the bytes
  // have in memory.
  for (size_t i = 0; i < texels.size(); i += 997)
    for (int c = 0; c < 4; ++c) ASSERT_EQ((texels[i] >> (8 * c)) & 0xFF, expected[i * 4 + c]) << i;
  // The first draws after seed 1 are 41 and 18467: bytes 0 and 143.
  srand(1);
  texture_desc seeded{};
  ASSERT_TRUE(create_noise_texture(&seeded));
  const uint32_t first = d3d9_control_read_texture(static_cast<IDirect3DTexture9*>(seeded.texture), 0)[0];
  EXPECT_EQ(first & 0xFF, 0u);
  EXPECT_EQ((first >> 8) & 0xFF, 143u);
  texture_desc_release(&noise);
  texture_desc_release(&seeded);
  EXPECT_EQ(noise.texture, nullptr);
}

}  // namespace
