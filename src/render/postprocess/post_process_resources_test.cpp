/*
 * Runs the post-process resources and the two effects that use them on a test device with a logged
 * frame. The effects only queue scenes, so each drawing test clears the log, presents, and then
 * reads the draws and constant uploads of the last frame. Where the colour matters, the uploaded
 * registers are fed to the C++ versions of the pixel programs over a plain white source, so the
 * expected result is a simple sum or tint.
 */
#include "render/postprocess/post_process_resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_node.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/postprocess/chain_test_support.h"
#include "render/postprocess/post_process.h"
#include "render/shaders/programs/screen_shading.h"

namespace {

// The named constant's rows of a draw's pixel program, read from the
// registers the draw had uploaded.
template <int N>
void pixel_rows(const d3d9_draw_snapshot& d, const char* name, vector4 (&out)[N]) {
  // A failed ASSERT leaves only this helper, not the calling test, and the caller's rows then keep
  // their earlier values.
  ASSERT_NE(d.pixel_shader, nullptr);
  const d3d9_blob::constant* c = d.pixel_shader->find(name);
  ASSERT_NE(c, nullptr) << name;
  for (int i = 0; i < N; ++i) {
    // Registers hold four floats each, so row 2 of a constant at register 13 starts at float 60.
    const float* f = &(*d.ps_constants)[4 * (c->register_index + i)];
    out[i] = vector4(f[0], f[1], f[2], f[3]);
  }
}

// White at every coordinate, so tap positions cannot change a result and only weights and tints
// show.
struct flat_source : phat_texture_reader {
  vector4 sample(int, float, float) const override { return {1, 1, 1, 1}; }
  vector4 sample_cube(float, float, float) const override { return {0, 0, 0, 0}; }
};

// The odd width shows the rounding: 641 >> 1 is 320, while 480 halves evenly to 240.
struct post_process_resources_device : chain_test::renderer_test {
  uint32_t width() const override { return 641; }
  uint32_t height() const override { return 480; }
};

TEST_F(post_process_resources_device, build_release_and_rebuild_keep_their_one_set) {
  post_process_resources& r = g_post_process_resources;
  // A release before any build does nothing.
  post_process_release();
  EXPECT_FALSE(r.built);

  // The programs are loaded before the build because a chain whose shaders cannot be made is
  // dropped, and the chain is required below.
  chain_test::load_programs();
  post_process_build();
  ASSERT_TRUE(r.built);
  ASSERT_NE(r.blur[0], nullptr);
  // An odd width is halved downwards.
  EXPECT_EQ(r.blur[0]->width, 320u);
  EXPECT_EQ(r.blur[0]->height, 240u);
  EXPECT_EQ(r.blur[0]->format, static_cast<uint32_t>(D3DFMT_A8R8G8B8));
  ASSERT_NE(r.quad.d3d_buffer, nullptr);
  ASSERT_NE(g_post_process_chain, nullptr);
  // The taps in texel steps of a blur target (converted at the process's
  // first build, whatever its size was then).
  const float step_x = r.horizontal_offsets[7][0], step_y = r.vertical_offsets[7][1];
  EXPECT_GT(step_x, 0.0f);
  // An upper bound and not an equality: an earlier build in the same process may have converted
  // the taps for a larger back buffer, which gives a smaller step.
  EXPECT_LE(step_x, 1.0f / 320.0f);
  // Tap 6 is the centre, so tap 0 sits at -6 steps and tap 12 at +6. Index 7, used for the step
  // above, is exactly one step out.
  for (int i = 0; i < 13; ++i) {
    EXPECT_FLOAT_EQ(r.horizontal_offsets[i][0], static_cast<float>(i - 6) * step_x) << i;
    EXPECT_FLOAT_EQ(r.vertical_offsets[i][1], static_cast<float>(i - 6) * step_y) << i;
    EXPECT_FLOAT_EQ(r.horizontal_offsets[i][1], 0.0f);
  }

  // The quad: two triangles with the half-texel shift of a blur target.
  void* bytes = nullptr;
  // 120 bytes are the six vertices of 20 bytes each.
  ASSERT_EQ(r.quad.d3d_buffer->Lock(0, 120, &bytes, D3DLOCK_READONLY), D3D_OK);
  post_process_quad_vertex v[6];
  std::memcpy(v, bytes, sizeof(v));
  r.quad.d3d_buffer->Unlock();
  const float l = 0.5f / 320.0f, t = 0.5f / 240.0f;
  EXPECT_FLOAT_EQ(v[0].x, -1.0f);
  EXPECT_FLOAT_EQ(v[0].u, l);
  EXPECT_FLOAT_EQ(v[0].v, t);
  // Vertex 5 is the bottom right corner, where both coordinates pass 1 by half a texel: 1.0015625
  // across and about 1.0020833 down.
  EXPECT_FLOAT_EQ(v[5].u, 1.0f + l);
  EXPECT_FLOAT_EQ(v[5].v, 1.0f + t);
  EXPECT_FLOAT_EQ(v[1].y, -1.0f);

  // A second build changes nothing.
  post_process_chain* chain = g_post_process_chain;
  nglTexture* blur = r.blur[0];
  // Counted after the first build, so it serves twice: a repeated build must add no device object,
  // and a release with a rebuild must come back to the same number.
  const size_t live = d3d9_control_live_objects();
  post_process_build();
  EXPECT_EQ(g_post_process_chain, chain);
  EXPECT_EQ(r.blur[0], blur);
  EXPECT_EQ(d3d9_control_live_objects(), live);

  // Released and built again: the offsets are converted only once.
  post_process_release();
  EXPECT_EQ(g_post_process_chain, nullptr);
  EXPECT_EQ(r.blur[0], nullptr);
  EXPECT_EQ(r.quad.d3d_buffer, nullptr);
  post_process_build();
  // A second conversion would have divided this by the half width again.
  EXPECT_FLOAT_EQ(r.horizontal_offsets[0][0], -6.0f * step_x);
  EXPECT_NE(g_post_process_chain, nullptr);
  EXPECT_EQ(d3d9_control_live_objects(), live);
}

TEST_F(post_process_resources_device, a_reset_outside_play_builds_nothing) {
  // The restore hook builds only what the release hook took down, and here nothing had been built.
  ASSERT_TRUE(ngl_device_reset());
  EXPECT_FALSE(g_post_process_resources.built);
  EXPECT_EQ(g_post_process_chain, nullptr);
}

size_t constant_calls(const d3d9_frame_log& log, const std::string& args) {
  size_t n = 0;
  // Compares the logged argument text exactly; the arguments used here are a first register and a
  // register count.
  for (const d3d9_call& call : log.calls) n += call.name == "SetPixelShaderConstantF" && call.args == args ? 1 : 0;
  return n;
}

TEST_F(post_process_resources_device, the_pause_blur_queues_its_scene_and_draws_four_passes) {
  post_process_build();
  ASSERT_NE(qn_bright_filter_shaders.horizontal_blur_ps, nullptr);
  // Two strengths are queued so that scaling can be checked at 2 and the collapse onto the centre
  // at 0. Each call adds its own scene under the root, the later one last.
  post_process::render_pause_menu_blur(2.0f);
  post_process::render_pause_menu_blur(0.0f);
  nglScene* root = nglGetRootScene();
  nglScene* effect = root->last_child;
  ASSERT_NE(effect, nullptr);
  EXPECT_STREQ(effect->name, "post_process::render_pause_menu_blur");
  EXPECT_EQ(effect->clear_flags, 0u);
  EXPECT_EQ(effect->depth_target, nullptr);
  ASSERT_NE(effect->opaque.head, nullptr);
  const post_process_resources& r = g_post_process_resources;
  const auto* node = static_cast<const nglRenderCallbackNode*>(effect->opaque.head);
  const auto* at_zero = static_cast<const post_process::pause_blur_constants*>(node->data);
  // The scene of strength 2 is the sibling just before the last child, found by walking forward
  // from the first.
  nglScene* earlier = root->first_child;
  while (earlier != nullptr && earlier->next_sibling != effect) earlier = earlier->next_sibling;
  ASSERT_NE(earlier, nullptr);
  const auto* at_two = static_cast<const post_process::pause_blur_constants*>(
      static_cast<const nglRenderCallbackNode*>(earlier->opaque.head)->data);
  // Strength multiplies the tap offset, so tap 0 lies 12 steps to the left instead of 6.
  EXPECT_FLOAT_EQ(at_two->horizontal[0][0], 2.0f * r.horizontal_offsets[0][0]);
  EXPECT_FLOAT_EQ(at_two->horizontal[0][1], 0.0f);
  EXPECT_FLOAT_EQ(at_two->vertical[12][1], 2.0f * r.vertical_offsets[12][1]);
  for (int i = 0; i < 13; ++i) {
    EXPECT_FLOAT_EQ(at_zero->weights[i][0], post_process::pause_blur_weights[i]);
    EXPECT_FLOAT_EQ(at_zero->horizontal[i][0], 0.0f);
    EXPECT_FLOAT_EQ(at_zero->vertical[i][1], 0.0f);
  }

  // The weights add up to 0.998975: a strength of 0 puts every tap on the
  // centre, so each blur pass scales the image by that.
  float sum = 0.0f;
  for (float w : post_process::pause_blur_weights) sum += w;
  EXPECT_NEAR(sum, 0.998975f, 1e-6f);
  // The horizontal and vertical passes each scale once, so the whole effect scales by the square.
  EXPECT_NEAR(sum * sum, 0.997951f, 1e-6f);

  // Cleared here so that the log read below covers what the present draws.
  d3d9_control_clear_log();
  nglPresent();
  const d3d9_frame_log& log = d3d9_control_last_frame();
  std::vector<const d3d9_draw_snapshot*> blur_draws;
  for (const d3d9_draw_snapshot& d : log.draws)
    if (d.vertex_shader_id == compute_string_hash("qn_bright_filter_screen_vs")) blur_draws.push_back(&d);
  // Two effects queued, four passes each.
  ASSERT_EQ(blur_draws.size(), 8u);
  // Draws 0 to 3 belong to the first effect, of strength 2. The targets run A, B, A, back buffer:
  // a copy down to half size, the horizontal blur, the vertical blur, and the result drawn back.
  EXPECT_EQ(blur_draws[0]->targets[0], r.blur[0]->surface);
  EXPECT_EQ(blur_draws[0]->textures[0], nglGetBackBuffer()->d3d_texture);
  EXPECT_EQ(blur_draws[1]->targets[0], r.blur[1]->surface);
  EXPECT_EQ(blur_draws[1]->pixel_shader_id, compute_string_hash("qn_bright_filter_blur_x_ps"));
  EXPECT_EQ(blur_draws[2]->targets[0], r.blur[0]->surface);
  EXPECT_EQ(blur_draws[2]->pixel_shader_id, compute_string_hash("qn_bright_filter_blur_y_ps"));
  EXPECT_EQ(blur_draws[3]->targets[0], nglGetBackBuffer()->surface);
  for (const d3d9_draw_snapshot* d : blur_draws) {
    EXPECT_EQ(d->primitives, 2u);
    EXPECT_EQ(d->depth, nullptr);
  }
  // Two effects with two blur passes each make four uploads. One covers the 13 registers from 13
  // to 25, the other the single register 26 right after them.
  EXPECT_EQ(constant_calls(log, "13, 13"), 2u * 2u);
  EXPECT_EQ(constant_calls(log, "26, 1"), 2u * 2u);

  // What the blur program computes from the rows this pass uploaded: over
  // a flat source, the weights' sum.
  vector4 weights[13], kernel[13], brightness[1];
  pixel_rows(*blur_draws[1], "BlurWeights", weights);
  pixel_rows(*blur_draws[1], "BlurKernel", kernel);
  pixel_rows(*blur_draws[1], "brightnessMultiplier", brightness);
  EXPECT_FLOAT_EQ(weights[6].x, post_process::pause_blur_weights[6]);
  // Every tap reads 1, so the kernel of strength 2 has no influence and the weights' sum is left.
  EXPECT_NEAR(screen_blur13(kernel, weights, brightness[0], flat_source{}, 0.5f, 0.5f).x, sum, 1e-6f);
}

TEST_F(post_process_resources_device, the_zoom_map_effect_tints_through_blur_target_a) {
  post_process_build();
  post_process::render_zoom_map_effect();
  EXPECT_STREQ(nglGetRootScene()->last_child->name, "post_process::render_zoom_map_effect");
  d3d9_control_clear_log();
  nglPresent();
  const d3d9_frame_log& log = d3d9_control_last_frame();
  std::vector<const d3d9_draw_snapshot*> draws;
  // Picked by vertex program, so other draws in the same frame do not disturb the count or the
  // indices.
  for (const d3d9_draw_snapshot& d : log.draws)
    if (d.vertex_shader_id == compute_string_hash("qn_bright_filter_screen_vs")) draws.push_back(&d);
  // The tint is drawn into A first and then copied to the back buffer.
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0]->pixel_shader_id, compute_string_hash("qn_bright_filter_tint_ps"));
  EXPECT_EQ(draws[0]->targets[0], g_post_process_resources.blur[0]->surface);
  EXPECT_EQ(draws[1]->pixel_shader_id, compute_string_hash("qn_bright_filter_copy_ps"));
  EXPECT_EQ(draws[1]->targets[0], nglGetBackBuffer()->surface);
  EXPECT_EQ(constant_calls(log, "0, 1"), 1u);
  // The desaturate program over white: the zoom map's tint itself.
  vector4 tint[1];
  pixel_rows(*draws[0], "DesaturateColor", tint);
  // Over white the program gives back the tint's own colour, with an alpha of 1.
  const vector4 c = screen_desaturate(tint[0], flat_source{}, 0, 0);
  EXPECT_FLOAT_EQ(c.x, post_process::zoom_map_tint[0]);
  EXPECT_FLOAT_EQ(c.y, post_process::zoom_map_tint[1]);
  EXPECT_FLOAT_EQ(c.w, 1.0f);
}

// No build comes first, so the effects find no blur targets or quad; calling them must still be
// harmless. The check looks for their vertex program only and allows other draws in the frame.
TEST_F(post_process_resources_device, effects_without_their_resources_draw_nothing) {
  post_process::render_pause_menu_blur(1.0f);
  post_process::render_zoom_map_effect();
  d3d9_control_clear_log();
  nglPresent();
  for (const d3d9_draw_snapshot& d : d3d9_control_last_frame().draws)
    EXPECT_NE(d.vertex_shader_id, compute_string_hash("qn_bright_filter_screen_vs"));
}

}  // namespace
