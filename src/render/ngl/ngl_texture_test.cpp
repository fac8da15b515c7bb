/*
 * Checks the texture helpers that work on plain values, with no device: format classification,
 * primitive counts, creation flags and the descriptor view of a texture.
 */
#include "render/ngl/ngl_texture.h"

#include <gtest/gtest.h>

#include "d3d9/d3d9.h"

namespace {

TEST(NglTexture, DepthFormats) {
  const uint32_t depth[] = {70, 71, 73, 75, 77, 79, 80, 82, 83, D3DFMT_DF24, D3DFMT_DF16, D3DFMT_INTZ, D3DFMT_RAWZ};
  for (uint32_t format : depth) EXPECT_TRUE(is_depth_format(format)) << format;
  // 72, 74, 76, 78 and 81 lie between depth formats, so a plain range test from 70 to 83 would
  // fail here.
  const uint32_t other[] = {0, 21, 22, 72, 74, 76, 78, 81, 84, 114, D3DFMT_DXT1, MAKEFOURCC('D', 'F', '3', '2')};
  for (uint32_t format : other) EXPECT_FALSE(is_depth_format(format)) << format;
}

// Leftover vertices are dropped: 7 make 3 separate lines or 2 triangles. Strips too short for a
// primitive give 0 instead of wrapping below zero, as do types outside 1 to 6.
TEST(NglTexture, PrimitiveCounts) {
  struct {
    uint32_t type, vertices, primitives;
  } cases[] = {
      {D3DPT_POINTLIST, 7, 7},     {D3DPT_LINELIST, 7, 3},      {D3DPT_LINESTRIP, 7, 6},
      {D3DPT_TRIANGLELIST, 7, 2},  {D3DPT_TRIANGLESTRIP, 4, 2}, {D3DPT_TRIANGLEFAN, 5, 3},
      {D3DPT_LINESTRIP, 0, 0},     {D3DPT_TRIANGLESTRIP, 1, 0}, {0, 9, 0},
      {7, 9, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(primitive_count(c.type, c.vertices), c.primitives) << c.type << " " << c.vertices;
}

// Creation flags 0x1 system memory, 0x2 render target, 0x4 default pool,
// 0x8 depth stencil; system memory or default pool combine with a render
// target as 0x11 or 0x9.
TEST(NglTexture, UsageFromCreationFlags) {
  // System memory wins over the default pool: 0x5 gives 0x10, not 0x18.
  struct {
    uint32_t flags, usage;
  } cases[] = {
      {0x0, 0x0}, {0x1, 0x10}, {0x2, 0x1}, {0x3, 0x11}, {0x4, 0x8}, {0x6, 0x9},
      {0x8, 0x2}, {0xA, 0x3},  {0xC, 0xA}, {0x5, 0x10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(texture_usage_from_flags(c.flags), c.usage) << c.flags;
    texture_desc desc = {};
    texture_desc_init(&desc, 32, 16, D3DFMT_A8R8G8B8, 3, c.flags);
    EXPECT_EQ(desc.usage, c.usage);
    EXPECT_EQ(desc.width, 32u);
    EXPECT_EQ(desc.height, 16u);
    EXPECT_EQ(desc.depth, 1u);
    EXPECT_EQ(desc.levels, 3u);
    EXPECT_EQ(desc.kind, static_cast<uint32_t>(D3DRTYPE_TEXTURE));
  }
}

// Writes through the descriptor must show in the texture, so it cannot be a copy.
TEST(NglTexture, DescriptorLiesInsideTheTextureObject) {
  nglTexture texture = {};
  texture_desc* desc = nglTextureDesc(&texture);
  desc->width = 5;
  desc->kind = 4;
  EXPECT_EQ(texture.width, 5u);
  EXPECT_EQ(texture.kind, 4u);
}

}  // namespace
