/*
 * Checks Blitter's rectangle drawing, shader lookup, texture copying and reference counting
 * against a recording Direct3D 9 device. The fixture loads the shader programs, binds a 1280 x 720
 * target and then clears the call log, so set-up calls do not show up in a test. The tests drive a
 * blitter after init() and compare the logged draw snapshots, the device's current state and the
 * nglStateCache entries with worked values. Where a call must have no effect, the log is cleared
 * just before it and has to be empty after it.
 */
#include "render/postprocess/passes/blitter.h"

#include <gtest/gtest.h>

#include "render/ngl/textures/ngl_texture.h"
#include "render/postprocess/postprocess_test_support.h"

namespace {

// big stays bound to slot 0 during the tests: expected pixel sizes follow from its 1280 x 720, and
// it is the target that a copy has to put back.
struct blitter_test : postprocess_device_test {
  IDirect3DSurface9* big = nullptr;
  void SetUp() override {
    postprocess_device_test::SetUp();
    load_programs();
    big = render_target(1280, 720);
    nglSetRenderTarget(0, big, false);
    d3d9_control_clear_log();
  }
  D3DVIEWPORT9 device_viewport() {
    D3DVIEWPORT9 v{};
    device_->GetViewport(&v);
    return v;
  }
  RECT device_scissor() {
    RECT r{};
    device_->GetScissorRect(&r);
    return r;
  }
};

// The rectangle is given in fractions of the viewport, measured from its top left corner, while
// pixels holds absolute target coordinates. With a viewport at (100, 50) of 400 x 200, x 0.5 and w
// 0.5 give left 100 + 200 = 300 and right 300 + 200 = 500.
struct rect_case {
  D3DVIEWPORT9 viewport;
  float x, y, w, h;
  RECT pixels;  // left, top, right, bottom
};

TEST_F(blitter_test, a_rectangle_becomes_the_viewport_and_scissor_of_its_draw_and_the_viewport_comes_back) {
  // Before clipping, the second case spans -320 to 320 across and -360 to 360 down, which leaves 0
  // to 320 and 0 to 360. The third would reach 1600 x 900 and is cut at 1280 x 720.
  const rect_case cases[] = {
      {{0, 0, 1280, 720, 0, 1}, 0.5f, 0.0f, 0.5f, 1.0f, {640, 0, 1280, 720}},
      // Reaching past the viewport: clipped to it.
      {{0, 0, 1280, 720, 0, 1}, -0.25f, -0.5f, 0.5f, 1.0f, {0, 0, 320, 360}},
      {{0, 0, 1280, 720, 0, 1}, 0.75f, 0.75f, 0.5f, 0.5f, {960, 540, 1280, 720}},
      // Inside a viewport that does not start at the origin.
      {{100, 50, 400, 200, 0, 1}, 0.5f, 0.5f, 0.5f, 0.5f, {300, 150, 500, 250}},
  };
  Blitter blitter;
  ASSERT_TRUE(blitter.init());
  for (const rect_case& c : cases) {
    device_->SetViewport(&c.viewport);
    // Clearing per case keeps draws()[0] the draw of this case and not that of the one before.
    d3d9_control_clear_log();
    blitter.draw(c.x, c.y, c.w, c.h, 0, 0, 1, 1, 1);
    ASSERT_EQ(draws().size(), 1u);
    const d3d9_draw_snapshot& d = draws()[0];
    EXPECT_EQ(d.primitive, D3DPT_TRIANGLELIST);
    EXPECT_EQ(d.primitives, 1u);
    EXPECT_EQ(d.viewport.X, static_cast<DWORD>(c.pixels.left));
    EXPECT_EQ(d.viewport.Y, static_cast<DWORD>(c.pixels.top));
    EXPECT_EQ(d.viewport.Width, static_cast<DWORD>(c.pixels.right - c.pixels.left));
    EXPECT_EQ(d.viewport.Height, static_cast<DWORD>(c.pixels.bottom - c.pixels.top));
    EXPECT_EQ(d.scissor.left, c.pixels.left);
    EXPECT_EQ(d.scissor.top, c.pixels.top);
    EXPECT_EQ(d.scissor.right, c.pixels.right);
    EXPECT_EQ(d.scissor.bottom, c.pixels.bottom);
    EXPECT_EQ(d.vertex_shader_id, postprocess_shader_writer::program_base + 0x100u);
    // The draw narrows the viewport for itself. Afterwards the caller's viewport must be current
    // again, and the scissor must cover that viewport, or later draws would be cut to the last
    // rectangle.
    const D3DVIEWPORT9 after = device_viewport();
    EXPECT_EQ(after.X, c.viewport.X);
    EXPECT_EQ(after.Y, c.viewport.Y);
    EXPECT_EQ(after.Width, c.viewport.Width);
    EXPECT_EQ(after.Height, c.viewport.Height);
    const RECT scissor = device_scissor();
    EXPECT_EQ(scissor.left, static_cast<LONG>(c.viewport.X));
    EXPECT_EQ(scissor.right, static_cast<LONG>(c.viewport.X + c.viewport.Width));
    EXPECT_EQ(scissor.bottom, static_cast<LONG>(c.viewport.Y + c.viewport.Height));
    // The scissor test stays on.
    EXPECT_EQ(nglStateCache.render_states[D3DRS_SCISSORTESTENABLE], 1u);
    EXPECT_EQ(nglStateCache.render_states[D3DRS_CULLMODE], static_cast<uint32_t>(D3DCULL_CW));
  }
}

TEST_F(blitter_test, a_rectangle_outside_the_unit_square_leaves_the_device_untouched) {
  Blitter blitter;
  ASSERT_TRUE(blitter.init());
  // Each rectangle misses on one axis only: the first starts right of the square, the second ends
  // at -1.0 + 0.5 = -0.5, the third starts below it and the fourth ends at -2.0 + 1 = -1.
  const float outside[][4] = {{1.5f, 0, 0.5f, 1}, {-1.0f, 0, 0.5f, 1}, {0, 1.25f, 1, 1}, {0, -2.0f, 1, 1}};
  for (const auto& r : outside) {
    d3d9_control_clear_log();
    blitter.draw(r[0], r[1], r[2], r[3], 0, 0, 1, 1, 1);
    EXPECT_TRUE(d3d9_control_current_frame().calls.empty());
  }
}

TEST_F(blitter_test, the_vertex_constants_carry_the_stage_transforms_the_clip_rectangle_and_the_source_rectangle) {
  Blitter blitter;
  ASSERT_TRUE(blitter.init());
  blitter.offset_u[3] = 0.25f;
  blitter.scale_v[3] = 2.0f;
  blitter.draw(0.5f, 0.0f, 0.5f, 1.0f, 0.125f, 0.25f, 0.5f, 0.75f, 0.3f);
  // Registers c0 to c15 hold one transform per stage as scale u, scale v, offset u, offset v; c16
  // to c18 hold the values of the draw itself. Stage 3 is therefore at float index 12.
  const std::vector<float> c = constants(false, 0, 19);
  const float stage3[4] = {1.0f, 2.0f, 0.25f, 0.0f};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(c[3 * 4 + i], stage3[i]);
  // Clip space is two units wide, so w 0.5 becomes 1.0 and h 1.0 becomes 2.0. The left edge 0.5
  // lands at clip 0 and is moved by half a pixel, 1/1280, because a pixel is 2/1280 wide; the
  // vertical shift is 1/720 for the same reason.
  const float expected[3][4] = {{1.0f, 2.0f, -1.0f / 1280.0f, -1.0f + 1.0f / 720.0f},
                                {0.5f, -0.75f, 0.125f, 0.75f},
                                {0.0f, 0.0f, 0.3f, 1.0f}};
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(c[(16 + r) * 4 + i], expected[r][i]) << "c" << 16 + r;
  blitter.reset_stage_transforms();
  EXPECT_EQ(blitter.offset_u[3], 0.0f);
  EXPECT_EQ(blitter.scale_v[3], 1.0f);
}

TEST_F(blitter_test, init_finds_its_five_shaders_and_leaves_a_missing_one_null) {
  // The fixture has already loaded the programs, so the library is released and installed again to
  // get one in which the lookups fail.
  ngliReleaseShaderLibrary();
  ngliInstallShaderLibrary();
  Blitter empty;
  EXPECT_TRUE(empty.init());  // the triangle is made even without shaders
  EXPECT_EQ(empty.vertex_shader, nullptr);
  EXPECT_EQ(empty.texture_ps, nullptr);
  load_programs();
  Blitter blitter;
  ASSERT_TRUE(blitter.init());
  ASSERT_NE(blitter.vertex_shader, nullptr);
  for (const nglPixelShaderObject* ps :
       {blitter.texture_ps, blitter.solid_color_ps, blitter.depth_texture_ps, blitter.color_depth_texture_ps}) {
    ASSERT_NE(ps, nullptr);
    EXPECT_NE(ps->d3d_shader, nullptr);
  }
  // The copy shader is tied to a program that the recording device can execute, which is what lets
  // other tests compare copied pixels.
  EXPECT_EQ(d3d9_control_shader_program(blitter.texture_ps->d3d_shader), d3d9_blob::native_copy_program);
}

TEST_F(blitter_test, copy_texture_copies_with_point_sampling_and_puts_target_and_depth_back) {
  const std::vector<uint32_t> pixels = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0};
  IDirect3DTexture9* source = filled_texture(2, 2, pixels);
  IDirect3DSurface9* destination = render_target(2, 2);
  texture_desc desc{};
  desc.texture = source;
  desc.width = desc.height = 2;
  // The getter hands out a reference, so this surface is released below together with the two
  // fetched after the copy.
  IDirect3DSurface9* depth_before = nglGetDepthStencilSurface();
  Blitter blitter;
  ASSERT_TRUE(blitter.init());
  d3d9_control_clear_log();
  blitter.copy_texture(destination, &desc);
  ASSERT_EQ(draws().size(), 1u);
  EXPECT_EQ(draws()[0].targets[0], destination);
  EXPECT_EQ(draws()[0].depth, nullptr);
  EXPECT_EQ(draws()[0].textures[0], source);
  EXPECT_EQ(d3d9_control_read_pixels(destination), pixels);
  IDirect3DSurface9* target_after = nglGetRenderTarget(0);
  IDirect3DSurface9* depth_after = nglGetDepthStencilSurface();
  EXPECT_EQ(target_after, big);
  EXPECT_EQ(depth_after, depth_before);
  // A depth surface may be null here, and when both depth pointers are the same surface it is
  // released twice, once for each getter call.
  for (IDirect3DSurface9* s : {target_after, depth_after, depth_before})
    if (s != nullptr) s->Release();
  EXPECT_EQ(nglStateCache.textures[0], 0u);
  EXPECT_EQ(nglStateCache.sampler_states[0][D3DSAMP_MINFILTER], static_cast<uint32_t>(D3DTEXF_POINT));
  EXPECT_EQ(nglStateCache.sampler_states[0][D3DSAMP_ADDRESSU], static_cast<uint32_t>(D3DTADDRESS_CLAMP));
  EXPECT_EQ(nglStateCache.render_states[D3DRS_ALPHABLENDENABLE], 0u);

  // Without a surface or a texture nothing happens.
  d3d9_control_clear_log();
  blitter.copy_texture(nullptr, &desc);
  blitter.copy_texture(destination, nullptr);
  EXPECT_TRUE(d3d9_control_current_frame().calls.empty());
}

TEST_F(blitter_test, the_last_release_unbinds_and_frees_what_the_blitter_made) {
  // The baseline is taken after the fixture's set-up, so returning to it shows that init() and the
  // draw left no device object behind.
  const size_t before = d3d9_control_live_objects();
  auto* blitter = new Blitter();
  ASSERT_TRUE(blitter->init());
  EXPECT_EQ(blitter->ref_count, 1u);
  blitter->draw_full();
  EXPECT_GT(d3d9_control_live_objects(), before);
  blitter->add_ref();
  // This release only undoes the add_ref() above. The next one drops the count to zero and
  // destroys the blitter, so it must not be touched after that.
  blitter->release();
  EXPECT_EQ(blitter->ref_count, 1u);  // still held
  blitter->release();
  EXPECT_EQ(d3d9_control_live_objects(), before);
  IDirect3DVertexBuffer9* stream = nullptr;
  UINT offset = 0, stride = 0;
  device_->GetStreamSource(0, &stream, &offset, &stride);
  EXPECT_EQ(stream, nullptr);
  // Starting from a non-null dummy address proves that GetVertexShader itself wrote the null; a
  // pointer that began as null would pass even if the call did nothing.
  IDirect3DVertexShader9* vs = reinterpret_cast<IDirect3DVertexShader9*>(1);
  device_->GetVertexShader(&vs);
  EXPECT_EQ(vs, nullptr);
  EXPECT_EQ(nglStateCache.vertex_shader, 0u);
}

}  // namespace
