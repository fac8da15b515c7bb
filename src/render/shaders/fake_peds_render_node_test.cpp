/*
 * Drives the crowd node against a device that records its calls, and compares the draws, the
 * vertices read back and the cached render states with expected values. The fixture supplies a
 * current scene, an atlas and a vector of records, and each crowd test wraps those records in a
 * node on the stack and renders it directly. The maker, append and link functions are not
 * exercised. The last test covers the LOD mesh node, whose render must leave the device alone.
 */
#include "render/shaders/fake_peds_render_node.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "render/city/passes/shadows.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/frame/ngl_frame.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/textures/ngl_overlay_test_support.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/shaders/lod_mesh_instance_node.h"

namespace {

// Repeats the renderer's private vertex layout. Buffer bytes are copied over it, so field order
// and size must match the one that draw_chunk writes.
struct crowd_vertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

// A renderer whose start-up made the crowd programs, a scene of the test's
// own and an atlas texture.
struct fake_peds_test : ngl_overlay_test::renderer_test {
  nglScene scene{};
  nglScene* previous = nullptr;
  nglTexture* atlas = nullptr;
  std::vector<fake_ped_render_instance> records;

  void SetUp() override {
    renderer_test::SetUp();
    // A fatal failure in the base set-up only returns from that function, so it has to be checked
    // before anything is created on the device.
    if (HasFatalFailure()) return;
    scene.view.set_identity();
    // Sixteen different elements, 0 to 7.5 in steps of 0.5.
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) scene.world_to_target.m[r][c] = static_cast<float>(r * 4 + c) * 0.5f;
    // The scene is a member of the fixture, so the previous one must be current again before the
    // fixture goes away.
    previous = nglSetCurrentScene(&scene);
    atlas = nglCreateTexture(0, D3DFMT_A8R8G8B8, 16, 4, 1, 1);
    ASSERT_NE(atlas, nullptr);
  }
  void TearDown() override {
    // A global flag, cleared here so that no test can pass it on to the next.
    shadow_pass_active = 0;
    if (atlas != nullptr) nglDestroyTexture(atlas);
    nglSetCurrentScene(previous);
    ngl_release_frame_arena();
    renderer_test::TearDown();
  }

  // The values are exact in binary, so the expected corners carry no rounding. The returned
  // reference holds only until the next add, which may move the vector's storage.
  fake_ped_render_instance& add(int32_t frame) {
    fake_ped_render_instance r{};
    r.centre = {10.0f, 2.0f, -3.0f, 0.0f};
    r.half_side = {0.5f, 0.0f, 0.25f, 0.0f};
    r.half_up = {0.0f, 1.0f, 0.0f, 0.0f};
    r.colour = {1.0f, 0.5f, 0.25f, 0.5f};
    r.frame = frame;
    records.push_back(r);
    return records.back();
  }
  // The node borrows the vector's storage, so add every record first: a later add could leave
  // entries dangling and would not be counted.
  qn_fake_peds_render_node node(uint32_t frames, uint32_t blend) {
    qn_fake_peds_render_node n;
    n.entries = records.data();
    n.count = static_cast<uint32_t>(records.size());
    n.texture = atlas;
    n.frames = frames;
    n.blend_mode = blend;
    return n;
  }
  static const std::vector<d3d9_draw_snapshot>& draws() { return d3d9_control_current_frame().draws; }
  // The vertices the draw read, from the bound stream.
  static std::vector<crowd_vertex> vertices_of(const d3d9_draw_snapshot& d) {
    std::vector<crowd_vertex> out(d.vertices);
    IDirect3DVertexBuffer9* vb = d.streams[0];
    void* data = nullptr;
    const UINT bytes = d.vertices * sizeof(crowd_vertex);
    // The lock starts at the offset the draw was bound with. On failure the empty result trips the
    // caller's size check, so no null data is read.
    if (vb == nullptr || vb->Lock(d.stream_offsets[0], bytes, &data, D3DLOCK_READONLY) != D3D_OK)
      return {};
    std::memcpy(out.data(), data, out.size() * sizeof(crowd_vertex));
    vb->Unlock();
    return out;
  }
};

TEST_F(fake_peds_test, EachRecordIsAQuadOverItsFrameOfTheAtlas) {
  // Frame 3 of 4 covers 3 x 0.25 to 4 x 0.25. Frame counts of 0 and 0xFFFFFFFF, which is -1 as a
  // signed word, both fall back to one frame over the full width.
  const struct row {
    uint32_t frames;
    int32_t frame;
    float u0, u1;
  } rows[] = {{4, 3, 0.75f, 1.0f}, {4, 0, 0.0f, 0.25f}, {0, 0, 0.0f, 1.0f}, {0xFFFFFFFFu, 0, 0.0f, 1.0f}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "frame " << r.frame << " of " << static_cast<int32_t>(r.frames));
    records.clear();
    add(r.frame);
    qn_fake_peds_render_node n = node(r.frames, qn_fake_peds_render_node::blend_alpha);
    // Clearing the log makes draws()[0] the draw of this row and not of the one before.
    d3d9_control_clear_log();
    n.render();
    ASSERT_EQ(draws().size(), 1u);
    const std::vector<crowd_vertex> v = vertices_of(draws()[0]);
    ASSERT_EQ(v.size(), 4u);
    const float u[4] = {r.u0, r.u0, r.u1, r.u1}, vv[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    // A - B + C, A - B - C, A + B - C, A + B + C.
    const float x[4] = {9.5f, 9.5f, 10.5f, 10.5f}, y[4] = {3.0f, 1.0f, 1.0f, 3.0f};
    // Only the side vector has a z part: -3 - 0.25 on the left and -3 + 0.25 on the right.
    const float z[4] = {-3.25f, -3.25f, -2.75f, -2.75f};
    for (int k = 0; k < 4; ++k) {
      EXPECT_FLOAT_EQ(v[k].u, u[k]) << k;
      EXPECT_FLOAT_EQ(v[k].v, vv[k]) << k;
      EXPECT_FLOAT_EQ(v[k].x, x[k]) << k;
      EXPECT_FLOAT_EQ(v[k].y, y[k]) << k;
      EXPECT_FLOAT_EQ(v[k].z, z[k]) << k;
      EXPECT_EQ(v[k].colour, color_to_argb32(1.0f, 0.5f, 0.25f, 0.5f)) << k;
    }
    EXPECT_EQ(draws()[0].primitives, 2u);
  }
}

TEST_F(fake_peds_test, BlendModesSetTheirBlendAndKeepTheTargetsAlpha) {
  const struct row {
    uint32_t blend;
    uint32_t source, dest, alpha_test;
  } rows[] = {{qn_fake_peds_render_node::blend_alpha, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0},
              {qn_fake_peds_render_node::blend_opaque, D3DBLEND_ONE, D3DBLEND_ZERO, 1}};
  add(0);
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "blend mode " << r.blend);
    // Starting with the alpha test off shows that the opaque mode turns it on and that the alpha
    // mode does not.
    nglSetRenderStateCached(D3DRS_ALPHATESTENABLE, 0);
    qn_fake_peds_render_node n = node(1, r.blend);
    n.render();
    const uint32_t* s = nglStateCache.render_states;
    // Blending is enabled in both modes; the opaque one gets its overwrite from the factors one
    // and zero.
    EXPECT_EQ(s[D3DRS_ALPHABLENDENABLE], 1u);
    EXPECT_EQ(s[D3DRS_SRCBLEND], r.source);
    EXPECT_EQ(s[D3DRS_DESTBLEND], r.dest);
    EXPECT_EQ(s[D3DRS_ALPHATESTENABLE], r.alpha_test);
    if (r.alpha_test != 0) {
      EXPECT_EQ(s[D3DRS_ALPHAFUNC], static_cast<uint32_t>(D3DCMP_GREATER));
      EXPECT_EQ(s[D3DRS_ALPHAREF], 128u);
    }
    EXPECT_EQ(s[D3DRS_SEPARATEALPHABLENDENABLE], 1u);
    EXPECT_EQ(s[D3DRS_SRCBLENDALPHA], static_cast<uint32_t>(D3DBLEND_ZERO));
    EXPECT_EQ(s[D3DRS_DESTBLENDALPHA], static_cast<uint32_t>(D3DBLEND_ONE));
  }
}

TEST_F(fake_peds_test, TheDevicesCullModeIsPutBackEvenWhenTheCacheHeldAnother) {
  add(0);
  // The device culls clockwise behind the cache's back.
  nglSetCullMode(D3DCULL_CCW);
  // Set directly on the device, so the cache still says CCW while the device holds CW. Restoring
  // from the cache would bring back the wrong one.
  nglDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  qn_fake_peds_render_node n = node(1, qn_fake_peds_render_node::blend_alpha);
  d3d9_control_clear_log();
  n.render();
  ASSERT_EQ(draws().size(), 1u);
  DWORD after = 0;
  nglDevice->GetRenderState(D3DRS_CULLMODE, &after);
  EXPECT_EQ(after, static_cast<DWORD>(D3DCULL_CW));
  // The restore goes through the cached setter, so cache and device agree again afterwards.
  EXPECT_EQ(nglStateCache.render_states[D3DRS_CULLMODE], static_cast<uint32_t>(D3DCULL_CW));
  // The quads themselves drew without culling.
  bool none_at_draw = false;
  // The last cull change recorded with the draw decides, since that is the one in force when the
  // quads were drawn.
  for (const auto& c : draws()[0].state_changes)
    if (c.first == D3DRS_CULLMODE) none_at_draw = c.second == D3DCULL_NONE;
  EXPECT_TRUE(none_at_draw);
}

TEST_F(fake_peds_test, WithoutRoomForItsSectionTheCrowdDrawsNothingAndPutsTheCullModeBack) {
  for (int i = 0; i < 4; ++i) add(0);
  // Four quads need 16 vertices of 24 bytes, 384 in all, so no section can be made and render
  // leaves its loop at the first chunk.
  nglSetHeapSize(2, 64, false);  // less than the four quads' vertices
  // CW differs from the CCW that render starts its variable with, so the final check passes only
  // if the device's value was really read.
  nglSetCullMode(D3DCULL_CW);
  qn_fake_peds_render_node n = node(1, qn_fake_peds_render_node::blend_alpha);
  d3d9_control_clear_log();
  n.render();
  EXPECT_TRUE(draws().empty());
  DWORD after = 0;
  nglDevice->GetRenderState(D3DRS_CULLMODE, &after);
  EXPECT_EQ(after, static_cast<DWORD>(D3DCULL_CW));
}

TEST_F(fake_peds_test, MoreRecordsThanSixteenBitIndicesReachDrawInChunks) {
  // The 16386 records need 1,573,056 bytes of vertices and 196,632 of indices, so both sections
  // fit and only the index range forces the split.
  nglSetHeapSize(2, 4u << 20, false);
  nglSetHeapSize(1, 1u << 20, false);
  // Two records over a full section leave a second chunk of two quads, hence four triangles.
  for (uint32_t i = 0; i < fake_peds_per_section + 2; ++i) add(0);
  qn_fake_peds_render_node n = node(1, qn_fake_peds_render_node::blend_alpha);
  d3d9_control_clear_log();
  n.render();
  ASSERT_EQ(draws().size(), 2u);
  EXPECT_EQ(draws()[0].primitives, 2 * fake_peds_per_section);
  EXPECT_EQ(draws()[1].primitives, 4u);
}

TEST_F(fake_peds_test, NothingWithoutTextureOrRecordsOrInAShadowScene) {
  add(0);
  // Each row breaks one condition and keeps the other two good, so each early exit is tested
  // alone.
  const struct row {
    bool texture;
    bool records;
    bool shadow;
  } rows[] = {{false, true, false}, {true, false, false}, {true, true, true}};
  for (const row& r : rows) {
    qn_fake_peds_render_node n = node(1, qn_fake_peds_render_node::blend_alpha);
    if (!r.texture) n.texture = nullptr;
    if (!r.records) n.count = 0;
    shadow_pass_active = r.shadow ? 1 : 0;
    d3d9_control_clear_log();
    n.render();
    shadow_pass_active = 0;
    // Looks at calls and not just draws, so state set ahead of the early return would fail here
    // too.
    EXPECT_TRUE(d3d9_control_current_frame().calls.empty());
  }
}

TEST_F(fake_peds_test, TheLodMeshInstanceNodeMakesNoDeviceCall) {
  lod_mesh_instance instance{};
  qn_lod_mesh_instance_node n;
  n.instances = &instance;
  // One real instance, so the silence cannot come from an empty node.
  n.count = 1;
  d3d9_control_clear_log();
  n.render();
  EXPECT_TRUE(d3d9_control_current_frame().calls.empty());
  char name[64] = {};
  // The length of the name without its terminator; 64 bytes leave it unclipped.
  EXPECT_EQ(n.describe(name, sizeof name), 25);
  EXPECT_STREQ(name, "qn_lod_mesh_instance_node");
}

}  // namespace
