/*
 * Exercises the texture layer in two stages: first plain calculations (format classes, primitive
 * counts, creation flags, byte sizes, stamps), then calls that go through the device. The tests
 * under the texture_bind fixture act through the ngl functions and read the outcome back from the
 * device, its call log or the present counter. Most are tables of cases walked by one loop, with
 * the failing input streamed into the message. State that outlives a case, such as the animation
 * frame or the call log, is set again before it matters, and textures made by hand are released at
 * the end of their case.
 */
#include "render/ngl/textures/ngl_texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "d3d9/d3d9.h"
#include "fixtures/packs/apk_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/render_data/ngl/ngl_texture_writer.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/dictionaries/ngl_resource_test_support.h"
#include "render/ngl/dictionaries/ngl_resources.h"

namespace {

TEST(NglTexture, DepthFormats) {
  // The depth values are not one unbroken range: 72, 74, 76, 78 and 81 lie among them and are
  // expected to be refused below, so a simple lower and upper bound cannot pass. The same holds
  // for the four-character codes, where DF24 and DF16 count and DF32 does not.
  const uint32_t depth[] = {70, 71, 73, 75, 77, 79, 80, 82, 83, D3DFMT_DF24, D3DFMT_DF16, D3DFMT_INTZ, D3DFMT_RAWZ};
  for (uint32_t format : depth) EXPECT_TRUE(is_depth_format(format)) << format;
  const uint32_t other[] = {0, 21, 22, 72, 74, 76, 78, 81, 84, 114, D3DFMT_DXT1, MAKEFOURCC('D', 'F', '3', '2')};
  for (uint32_t format : other) EXPECT_FALSE(is_depth_format(format)) << format;
}

// Lists divide and drop the remainder, so 7 vertices give 3 lines or 2 triangles. Strips and fans
// subtract instead: 7 - 1 = 6 lines, 4 - 2 = 2 triangles. Too few vertices must give 0 rather than
// wrap below zero, and so must the types 0 and 7, which name no primitive.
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
  // The last row sets both pool bits: 0x5 gives 0x10 alone, so system memory wins over the default
  // pool. The other rows simply add up, as 0xC does: 0x2 for depth stencil plus 0x8 for the
  // default pool makes 0xA.
  struct {
    uint32_t flags, usage;
  } cases[] = {
      {0x0, 0x0}, {0x1, 0x10}, {0x2, 0x1}, {0x3, 0x11}, {0x4, 0x8}, {0x6, 0x9},
      {0x8, 0x2}, {0xA, 0x3},  {0xC, 0xA}, {0x5, 0x10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(texture_usage_from_flags(c.flags), c.usage) << c.flags;
    texture_desc desc = {};
    // The flags are the last argument and the level count comes just before them. Depth and kind
    // are not passed, so the checks below pin what the initialiser fills in: one slice and a plain
    // 2D texture.
    texture_desc_init(&desc, 32, 16, D3DFMT_A8R8G8B8, 3, c.flags);
    EXPECT_EQ(desc.usage, c.usage);
    EXPECT_EQ(desc.width, 32u);
    EXPECT_EQ(desc.height, 16u);
    EXPECT_EQ(desc.depth, 1u);
    EXPECT_EQ(desc.levels, 3u);
    EXPECT_EQ(desc.kind, static_cast<uint32_t>(D3DRTYPE_TEXTURE));
  }
}

TEST(NglTexture, DescriptorLiesInsideTheTextureObject) {
  nglTexture texture = {};
  // The pointer has to alias the texture's own fields. Writing through it and reading the texture
  // back would fail if a copy were returned.
  texture_desc* desc = nglTextureDesc(&texture);
  desc->width = 5;
  desc->kind = 4;
  EXPECT_EQ(texture.width, 5u);
  EXPECT_EQ(texture.kind, 4u);
}

// Bytes of one level: blocks of 4 x 4 for the compressed formats, whole
// words for the small ones.
TEST(NglTexture, PictureStampIsKeptUntilTheTextureIsDestroyed) {
  nglTexture a{};  // a loaded texture's record: destroying it frees nothing
  nglTexture b{};
  a.last_frame = b.last_frame = -1;
  uint32_t stamp = 99;
  // A texture without a stamp answers false and leaves the output alone, which is why the 99 put
  // there beforehand must survive.
  EXPECT_FALSE(nglGetTextureStamp(&a, &stamp));
  EXPECT_EQ(stamp, 99u);
  nglSetTextureStamp(&a, 0);  // 0 is a stamp like any other
  nglSetTextureStamp(&b, 5);
  ASSERT_TRUE(nglGetTextureStamp(&a, &stamp));
  EXPECT_EQ(stamp, 0u);
  nglSetTextureStamp(&a, 7);
  ASSERT_TRUE(nglGetTextureStamp(&a, &stamp));
  EXPECT_EQ(stamp, 7u);
  // Destroying the texture has to drop its stamp as well: the record still exists here as a local,
  // so the same address is asked again and must answer no.
  nglDestroyTexture(&a);
  EXPECT_FALSE(nglGetTextureStamp(&a, &stamp));
  ASSERT_TRUE(nglGetTextureStamp(&b, &stamp));  // the other keeps its own
  EXPECT_EQ(stamp, 5u);
  nglDestroyTexture(&b);
  // The output pointer may be null when there is no stamp to write.
  EXPECT_FALSE(nglGetTextureStamp(&b, nullptr));
}

TEST(NglTexture, SurfaceByteSizes) {
  const uint32_t dxt1 = MAKEFOURCC('D', 'X', 'T', '1'), dxt2 = MAKEFOURCC('D', 'X', 'T', '2');
  const uint32_t dxt5 = MAKEFOURCC('D', 'X', 'T', '5');
  // Compressed sizes round each side up to whole blocks, at least one: DXT1 at 5 x 4 is two blocks
  // of 8 bytes, and 0 x 0 is still 8. For the small formats the total is rounded to 4 bytes, not
  // each row: format 20 at 2 x 2 is 2 * 2 * 3 = 12, where padded rows would give 16. Unknown
  // formats give 0, and a size beyond 32 bits saturates at 0xFFFFFFFF.
  struct {
    uint32_t format, width, height, bytes;
  } cases[] = {
      {dxt1, 1, 1, 8},       {dxt1, 4, 4, 8},        {dxt1, 5, 4, 16},      {dxt1, 0, 0, 8},
      {dxt1, 64, 32, 1024},  {dxt2, 1, 1, 16},       {dxt5, 8, 8, 64},      {MAKEFOURCC('D', 'X', 'T', '3'), 4, 8, 32},
      {MAKEFOURCC('D', 'X', 'T', '4'), 4, 4, 16},
      {21, 4, 4, 64},        {22, 3, 1, 12},         {114, 2, 2, 16},       {75, 1, 1, 4},
      {20, 1, 1, 4},         {20, 2, 2, 12},         {20, 3, 1, 12},        {20, 5, 1, 16},
      {23, 1, 1, 4},         {23, 2, 2, 8},          {25, 3, 1, 8},         {MAKEFOURCC('R', 'G', 'B', 'G'), 1, 1, 4},
      {MAKEFOURCC('G', 'R', 'G', 'B'), 4, 1, 8},
      {28, 1, 1, 4},         {50, 5, 1, 8},          {52, 4, 4, 16},
      {113, 2, 2, 32},       {36, 1, 1, 8},          {116, 2, 1, 32},
      {0, 4, 4, 0},          {76, 4, 4, 0},          {MAKEFOURCC('D', 'X', 'T', '6'), 4, 4, 0},
      {21, 0x10000, 0x10000, 0xFFFFFFFFu},
  };
  for (const auto& c : cases)
    EXPECT_EQ(nglSurfaceByteSize(c.format, c.width, c.height), c.bytes) << c.format << " " << c.width << "x" << c.height;
  // The writers keep their own copy of the table; both agree.
  for (const auto& c : cases)
    if (c.bytes != 0xFFFFFFFFu) {
      EXPECT_EQ(ngl_texture_level_bytes(c.format, c.width, c.height), c.bytes) << c.format;
    }
}

using texture_bind = ngl_resource_test;

// Asks the device rather than the state cache, so the tests see what really reached it.
DWORD sampler(DWORD stage, D3DSAMPLERSTATETYPE type) {
  DWORD value = 0;
  nglDevice->GetSamplerState(stage, type, &value);
  return value;
}
// GetTexture adds a reference, which is given back at once so the tests leave the count unchanged.
// The result is therefore borrowed and serves for comparison; the binding itself keeps the texture
// alive.
IDirect3DBaseTexture9* bound(DWORD stage) {
  IDirect3DBaseTexture9* texture = nullptr;
  nglDevice->GetTexture(stage, &texture);
  if (texture != nullptr) texture->Release();
  return texture;
}

TEST_F(texture_bind, MapFlagsChooseFiltersAndAddressModes) {
  nglTexture* t = nglCreateTexture(0, D3DFMT_A8R8G8B8, 4, 4, 1, 1);
  // The low digit picks the filters: 0 is point throughout, 1 smooths within a level, 2 also
  // between levels, and 3 is anisotropic. Bit 0x10 clamps U and 0x20 clamps V, so 0x31 is linear,
  // point between levels, and clamped both ways.
  struct {
    uint32_t map_flags;
    DWORD min_mag, mip, u, v;
  } cases[] = {
      {0x00, D3DTEXF_POINT, D3DTEXF_POINT, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP},
      {0x31, D3DTEXF_LINEAR, D3DTEXF_POINT, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP},
      {0x12, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP},
      {0x23, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP},
      {0x41, D3DTEXF_LINEAR, D3DTEXF_POINT, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP},  // W only for volumes
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(nglBindTexture(1, t, c.map_flags, 4));
    EXPECT_EQ(bound(1), t->d3d_texture);
    EXPECT_EQ(sampler(1, D3DSAMP_MINFILTER), c.min_mag) << c.map_flags;
    // The state cache keeps anisotropy for minification alone.
    EXPECT_EQ(sampler(1, D3DSAMP_MAGFILTER), std::min<DWORD>(c.min_mag, D3DTEXF_LINEAR)) << c.map_flags;
    EXPECT_EQ(sampler(1, D3DSAMP_MIPFILTER), c.mip) << c.map_flags;
    EXPECT_EQ(sampler(1, D3DSAMP_ADDRESSU), c.u) << c.map_flags;
    EXPECT_EQ(sampler(1, D3DSAMP_ADDRESSV), c.v) << c.map_flags;
  }
  nglDestroyTexture(t);
}

TEST_F(texture_bind, AVolumeTextureTakesItsThirdAddressMode) {
  nglTexture* t = nglCreateTexture(ngl_texture_volume, D3DFMT_A8R8G8B8, 4, 4, 4, 1);
  ASSERT_NE(t->d3d_texture, nullptr);
  ASSERT_TRUE(nglBindTexture(2, t, 0x41, 1));
  EXPECT_EQ(bound(2), t->d3d_texture);
  EXPECT_EQ(sampler(2, D3DSAMP_ADDRESSW), static_cast<DWORD>(D3DTADDRESS_CLAMP));
  EXPECT_EQ(sampler(2, D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_WRAP));
  // Binding again without 0x40 must put W back to wrapping; an address mode left over from the
  // previous bind would fail here.
  ASSERT_TRUE(nglBindTexture(2, t, 0x01, 1));
  EXPECT_EQ(sampler(2, D3DSAMP_ADDRESSW), static_cast<DWORD>(D3DTADDRESS_WRAP));
  nglDestroyTexture(t);
}

// The frame is taken unsigned, modulo the frame count; no frames bind the
// default texture.
TEST_F(texture_bind, AnAnimatedTextureBindsItsCurrentFrame) {
  ngl_texture_desc animated;
  animated.name = "animated";
  animated.flags = ngl_texture_animated;
  animated.frames = {"f0", "f1", "f2", "f3"};
  ngl_texture_desc still;
  still.name = "still";
  still.flags = ngl_texture_animated;  // no frames
  std::vector<ngl_texture_desc> descs = {animated, still};
  // The animated texture lists its frames by name, so each name also needs a texture of its own in
  // the package.
  for (const char* name : {"f0", "f1", "f2", "f3"}) {
    ngl_texture_desc f;
    f.name = name;
    descs.push_back(f);
  }
  apk_writer w;
  add_ngl_textures(w, descs);
  ASSERT_NE(open(w.build()), nullptr);
  nglTexture* t = nglGetTexture(compute_string_hash("animated"));
  // With four frames, 10 shows f2. The two large values tell unsigned from signed arithmetic:
  // 0xFFFFFFFF modulo 4 is 3 and 0x80000001 modulo 4 is 1, while a signed remainder would come out
  // negative.
  struct {
    uint32_t frame;
    const char* shown;
  } cases[] = {{10, "f2"}, {0, "f0"}, {3, "f3"}, {0xFFFFFFFFu, "f3"}, {0x80000001u, "f1"}};
  for (const auto& c : cases) {
    ngl_texture_animation_frame = c.frame;
    ASSERT_TRUE(nglBindTexture(0, t, 0, 1));
    EXPECT_EQ(bound(0), nglGetTexture(compute_string_hash(c.shown))->d3d_texture) << c.frame;
  }
  // A non-zero frame with an empty frame list: the modulo has to be skipped, since dividing by a
  // count of 0 is undefined.
  ngl_texture_animation_frame = 7;
  ASSERT_TRUE(nglBindTexture(0, nglGetTexture(compute_string_hash("still")), 0, 1));
  EXPECT_EQ(bound(0), ngl_default_texture->d3d_texture);
  // The frame number is a global, so it is put back for the tests that run afterwards.
  ngl_texture_animation_frame = 0;
}

// A bound texture, and the package holding it, carry the frame they were
// last used in; the device may use them until the frame after next.
TEST_F(texture_bind, BindingStampsTheTextureAndItsPackage) {
  ngl_texture_desc s;
  s.name = "stamped";
  apk_writer w;
  add_ngl_textures(w, {s});
  apk_directory* dir = open(w.build());
  nglTexture* t = nglGetTexture(compute_string_hash("stamped"));
  ASSERT_EQ(t->pack, dir);
  ngl_count_present();
  ngl_count_present();
  ngl_count_present();
  const uint32_t frame = ngl_present_counter();
  EXPECT_TRUE(nglTextureUnusedSincePreviousFrame(t));  // never bound
  ASSERT_TRUE(nglBindTexture(0, t, 0, 1));
  // Bound in frame F, the texture counts as used in F and F + 1 and as unused from F + 2, which
  // the two presents below step through. The package's field gets the same frame number.
  EXPECT_EQ(t->last_frame, static_cast<int32_t>(frame));
  EXPECT_EQ(dir->unused, frame);
  EXPECT_FALSE(nglTextureUnusedSincePreviousFrame(t));
  ngl_count_present();
  EXPECT_FALSE(nglTextureUnusedSincePreviousFrame(t));
  ngl_count_present();
  EXPECT_TRUE(nglTextureUnusedSincePreviousFrame(t));
  // Unloaded while recently bound: the device lets go of it first.
  ASSERT_TRUE(nglBindTexture(0, t, 0, 1));
  // Closing has to advance the counter by exactly two presents, the same distance after which a
  // texture bound in this frame counts as unused. Stage 0 must be empty afterwards.
  const uint32_t before = ngl_present_counter();
  close(dir);
  EXPECT_EQ(ngl_present_counter(), before + 2);
  EXPECT_EQ(bound(0), nullptr);
}

TEST_F(texture_bind, NothingToBindIsRefused) {
  EXPECT_FALSE(nglBindTexture(0, nullptr, 0, 1));
}

TEST_F(texture_bind, LockingALevelAnswersItsBitsByKind) {
  const struct {
    uint32_t kind;
    uint32_t face;
    bool locks;
    bool pitch;
  } cases[] = {
      {D3DRTYPE_TEXTURE, 0, true, true},
      {D3DRTYPE_CUBETEXTURE, D3DCUBEMAP_FACE_NEGATIVE_Y, true, true},
      {D3DRTYPE_VOLUMETEXTURE, 0, true, false},
      {D3DRTYPE_SURFACE, 0, false, false},
  };
  for (const auto& c : cases) {
    texture_desc d;
    texture_desc_init(&d, 8, 8, D3DFMT_A8R8G8B8, 2, 0);
    // A surface kind cannot be created through texture_create, so that case is made as a 2D
    // texture and relabelled below. This lets the lock meet a kind it has no method for while the
    // texture behind it is real.
    d.kind = c.kind == D3DRTYPE_SURFACE ? static_cast<uint32_t>(D3DRTYPE_TEXTURE) : c.kind;
    if (c.kind == D3DRTYPE_VOLUMETEXTURE) d.depth = 4;
    ASSERT_TRUE(texture_create(&d)) << c.kind;
    d.kind = c.kind;  // a record of another kind over the same texture
    // The -1 shows whether the pitch was written: it must stay for a volume, which locks without
    // answering a pitch, and for the refused surface kind.
    int32_t pitch = -1;
    // The capture starts after creation, so it counts messages of the lock alone: a refusal has to
    // be reported and a success has to be silent.
    debug_capture capture;
    void* bits = texture_lock_level(&d, c.face, 1, &pitch);
    EXPECT_EQ(bits != nullptr, c.locks) << c.kind;
    EXPECT_EQ(pitch, c.pitch ? 4 * 4 : -1) << c.kind << ": level 1 of an 8-wide texture is 4 texels a row";
    EXPECT_EQ(capture.count() != 0, !c.locks) << c.kind;
    if (bits != nullptr) {
      std::memset(bits, 0xAB, 4);  // the level's memory is ours while locked
      // Each kind is unlocked through its own interface, with the same face and level that were
      // locked.
      if (c.kind == D3DRTYPE_TEXTURE) static_cast<IDirect3DTexture9*>(d.texture)->UnlockRect(1);
      if (c.kind == D3DRTYPE_CUBETEXTURE)
        static_cast<IDirect3DCubeTexture9*>(d.texture)->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 1);
      if (c.kind == D3DRTYPE_VOLUMETEXTURE) static_cast<IDirect3DVolumeTexture9*>(d.texture)->UnlockBox(1);
      // The texture has levels 0 and 1, so 2 is the first one out of range. The null pitch also
      // shows that the argument is optional.
      EXPECT_EQ(texture_lock_level(&d, c.face, 2, nullptr), nullptr) << c.kind << ": past the levels";
    }
    d.texture->Release();
  }
  EXPECT_EQ(texture_lock_level(nullptr, 0, 0, nullptr), nullptr);
}

}  // namespace

namespace {

// The device call a description turns into: by kind, in the pool its usage
// picks, with the pool bits taken out of the device usage.
TEST_F(texture_bind, TextureCreateChoosesTheCallAndPoolByKindAndUsage) {
  d3d9_control_set_logging(true);
  struct row {
    uint32_t kind, usage;
    const char* call;
    // The order for a 2D texture is width, height, levels, usage, format, pool. A volume adds its
    // depth after the height, and a cube takes one edge length, the width, so the height of 4 does
    // not appear.
    const char* args;  // the logged arguments
  };
  const row rows[] = {
      {D3DRTYPE_TEXTURE, 0x0, "CreateTexture", "8, 4, 1, 0x0, 21, 1"},           // managed
      {D3DRTYPE_TEXTURE, 0x1, "CreateTexture", "8, 4, 1, 0x1, 21, 0"},           // a render target: default
      {D3DRTYPE_TEXTURE, 0x8, "CreateTexture", "8, 4, 1, 0x0, 21, 0"},           // default, bit 0x8 dropped
      {D3DRTYPE_TEXTURE, 0x10, "CreateTexture", "8, 4, 1, 0x0, 21, 2"},          // system memory
      {D3DRTYPE_TEXTURE, 0x9, "CreateTexture", "8, 4, 1, 0x1, 21, 0"},
      {D3DRTYPE_VOLUMETEXTURE, 0x0, "CreateVolumeTexture", "8, 4, 2, 1, 0x0, 21, 1"},
      {D3DRTYPE_CUBETEXTURE, 0x0, "CreateCubeTexture", "8, 1, 0x0, 21, 1"},
  };
  for (const row& r : rows) {
    texture_desc desc = {};
    desc.width = 8;
    desc.height = 4;
    desc.depth = 2;
    desc.levels = 1;
    desc.format = D3DFMT_A8R8G8B8;
    desc.usage = r.usage;
    desc.kind = r.kind;
    // Cleared for each row, so the creations counted below belong to this description alone.
    d3d9_control_clear_log();
    ASSERT_TRUE(texture_create(&desc)) << r.call << " " << r.usage;
    std::vector<std::string> made;
    // Other device calls may be logged too, so only names starting with Create are kept, and
    // exactly one must remain.
    for (const d3d9_call& call : d3d9_control_current_frame().calls)
      if (call.name.rfind("Create", 0) == 0) made.push_back(call.name + "(" + call.args + ")");
    ASSERT_EQ(made.size(), 1u) << r.call;
    EXPECT_EQ(made[0], std::string(r.call) + "(" + r.args + ")");
    desc.texture->Release();
  }
  // A kind the device has no texture for is refused and leaves none.
  texture_desc other = {};
  texture_desc_init(&other, 8, 4, D3DFMT_A8R8G8B8, 1, 0);
  other.kind = D3DRTYPE_SURFACE;
  EXPECT_FALSE(texture_create(&other));
  EXPECT_EQ(other.texture, nullptr);
}

TEST_F(texture_bind, SurfaceCreateMakesADepthSurfaceOnlyForADepthFormat) {
  d3d9_control_set_logging(true);
  struct row {
    uint32_t format;
    const char* call;
  };
  for (const row& r : {row{D3DFMT_D24S8, "CreateDepthStencilSurface"}, row{D3DFMT_INTZ, "CreateDepthStencilSurface"},
                       row{D3DFMT_A8R8G8B8, "CreateRenderTarget"}, row{D3DFMT_R32F, "CreateRenderTarget"}}) {
    texture_desc desc = {};
    texture_desc_init(&desc, 16, 8, r.format, 1, 0);
    d3d9_control_clear_log();
    IDirect3DSurface9* surface = nullptr;
    const bool made = surface_create(&desc, &surface);
    // The readable four-character depth formats are refused by a device
    // that lists none: the routing is what counts here.
    if (r.format != D3DFMT_INTZ) {
      EXPECT_TRUE(made) << r.format;
    }
    // Success and a non-null surface have to go together, including for INTZ, where either outcome
    // is accepted.
    EXPECT_EQ(made, surface != nullptr) << r.format;
    // The expected call adds 1 and another Create call adds 100, so a sum of 1 proves both that
    // the right call was made once and that no other creation went with it.
    size_t calls = 0;
    for (const d3d9_call& call : d3d9_control_current_frame().calls)
      calls += call.name.rfind("Create", 0) == 0 ? (call.name == r.call ? 1 : 100) : 0;
    EXPECT_EQ(calls, 1u) << r.format;
    if (surface != nullptr) surface->Release();
  }
}

}  // namespace
