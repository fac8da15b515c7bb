/*
 * Runs the post-process filters' set-up callbacks on a test device and compares what they leave
 * behind, in constant registers, sampler states and the blitter's per-stage offsets and scales,
 * with values worked out by hand. The callbacks are mostly called directly with a null
 * destination; one test goes through Filter::apply to see that the offsets reach the draw and are
 * undone after it. A callback's stage offsets stay on the fixture's blitter after the call, so a
 * test that makes several calls resets them in between. The last test covers the shader look-up
 * and two ways it fails.
 */
#include "render/postprocess/passes/filters.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render/postprocess/passes/blitter.h"
#include "render/postprocess/postprocess_test_support.h"
#include "render/postprocess/passes/texture_array.h"

namespace {

// The source is deliberately not square: one texel is 1/64 in u and 1/32 in v, so a callback that
// divides by the wrong side gives a wrong number. Its entry has a description but no texture, as
// the checks depend on its size and not on an image.
struct filters_test : postprocess_device_test {
  Blitter* blitter = nullptr;
  TextureArray source;  // one 64 x 32 entry
  void SetUp() override {
    postprocess_device_test::SetUp();
    load_programs();
    blitter = new Blitter();
    ASSERT_TRUE(blitter->init());
    texture_desc desc{};
    desc.width = 64;
    desc.height = 32;
    source.add(desc);
  }
  void TearDown() override {
    // Reverse order of SetUp: the blitter lets go while what the base fixture made is still there.
    blitter->release();
    postprocess_device_test::TearDown();
  }
  uint32_t sampler(uint32_t stage, uint32_t type) {
    // A start value that matches no expected state, so a failed query cannot pass as a match.
    DWORD value = 0xFFFFFFFFu;
    device_->GetSamplerState(stage, static_cast<D3DSAMPLERSTATETYPE>(type), &value);
    return value;
  }
  // (min, mag, mip, address u, address v) of a stage.
  std::vector<uint32_t> sampling(uint32_t stage) {
    return {sampler(stage, D3DSAMP_MINFILTER), sampler(stage, D3DSAMP_MAGFILTER), sampler(stage, D3DSAMP_MIPFILTER),
            sampler(stage, D3DSAMP_ADDRESSU), sampler(stage, D3DSAMP_ADDRESSV)};
  }
};

// In D3D9's numbering the filters are 0 none, 1 point and 2 linear, and the address modes 1 wrap,
// 2 mirror and 3 clamp. The {2, 2, 0, 1, 1} in the table below is therefore linear and wrapped.
const std::vector<uint32_t> point_clamp = {1, 1, 0, 3, 3};
const std::vector<uint32_t> linear_clamp = {2, 2, 0, 3, 3};

// The check compares a whole register, so values must hold four floats.
struct register_values {
  uint32_t reg;
  std::vector<float> values;
};
// The block is passed on untyped: it must point to the parameter type its callback reads, or be
// null for the defaults. Registers left out of expected are not compared.
struct setup_case {
  const char* name;
  filter_setup_fn setup;
  const void* block;
  std::vector<register_values> expected;
  std::vector<std::vector<uint32_t>> samplers;  // stages 0, 1, ...
};

const luminosity_params luminosity_block = {1.0f, 32.0f};
// Two of the three lie outside 0 to 1 to show the clamp: 3 uploads 1, -1 uploads 0, and 0.25 goes
// up unchanged.
const float adapt_high = 3.0f, adapt_low = -1.0f, adapt_mid = 0.25f;
const blend_params blend_block = {0.2f, 0.7f};
const radial_blur_params radial_block = {4, 0.5f, 0.25f, 0.1f, 2.0f};
const float spherize_block = 0.002f;
const vignette_params vignette_block = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0};
const noise_params noise_block = {{256, 2, 0, 0, 0.5f, 1.5f}};
const color_adjust_params colour_block = {{1, 2, 3, 4, 5, 6, 7, 8, 9}};
// Sixteen different elements, so that a transposed upload can be told from a straight one.
const float dof_matrix[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const depth_of_field_params dof_block = {0.5f, 10.0f, 50.0f, 1, dof_matrix};

TEST_F(filters_test, each_set_up_callback_uploads_its_constants_and_sets_its_samplers) {
  // The colour block's first value goes up as its exponential, 1 giving e; the other eight go up
  // as they are.
  const float e = std::exp(1.0f);
  // The radial ramp is slope * d - r * slope, which is 0 at the inner radius r and reaches the
  // strength, 2, at distance root2. With r = 0.1414 the slope is 2 / 1.2728 = 1.5713 and the
  // constant term -0.2222.
  const float root2 = std::sqrt(2.0f), r = 0.1f * root2, slope = 2.0f / (root2 - r);
  // Ranges go up as 1 / (high - low) and low / (high - low): luminosity 1 to 32 gives 1/31 and
  // 1/31, and depth 10 to 50 gives 1/40 and 10/40. The matrix goes up by columns, so c4 is 1, 5,
  // 9, 13. The vignette's sixth value and the radial centre's y change sign.
  const setup_case cases[] = {
      {"bloom defaults", bloom_setup, nullptr,
       {{8, {1, 1, 0, 0}},
        {9, {0.255f, 1.0f / 961.0f, 0.99f, 0}},
        {10, {-1.5f, 2, 0.5f, 0}},
        {11, {1, 0, 0, 0}},
        {12, {1, 1, 1, 1}},
        {13, {0, 0, 0, 1}}},
       {point_clamp, linear_clamp, point_clamp}},
      {"luminosity", luminosity_setup, &luminosity_block, {{8, {1.0f / 31, 1.0f / 31, 0, 1}}}, {point_clamp}},
      {"luminosity defaults", luminosity_setup, nullptr, {{8, {1.0f / 30, 2.0f / 30, 0, 1}}}, {point_clamp}},
      {"adapt above 1", adapt_setup, &adapt_high, {{8, {1, 1, 0, 0}}}, {point_clamp, point_clamp}},
      {"adapt below 0", adapt_setup, &adapt_low, {{8, {0, 1, 0, 0}}}, {point_clamp, point_clamp}},
      {"adapt", adapt_setup, &adapt_mid, {{8, {0.25f, 1, 0, 0}}}, {point_clamp, point_clamp}},
      {"blend", blend_setup, &blend_block, {{8, {0.2f, 0.7f, 0, 0}}}, {linear_clamp, linear_clamp}},
      {"blend defaults", blend_setup, nullptr, {{8, {0.5f, 0.5f, 0, 0}}}, {linear_clamp, linear_clamp}},
      {"radial blur", radial_blur_setup, &radial_block, {{8, {0.5f, -0.25f, slope, -r * slope}}}, {linear_clamp}},
      {"spherize", spherize_setup, &spherize_block, {{8, {0.002f, 1, 0, 0}}}, {linear_clamp}},
      {"vignette", vignette_setup, &vignette_block,
       {{8, {1, 2, 3, 4}}, {9, {5, -6, 0, 0}}, {10, {7, 8, 9, 10}}},
       {point_clamp, {2, 2, 0, 2, 2}}},
      {"noise", noise_setup, &noise_block,
       {{8, {1, 1, 1, -0.5f}}, {9, {0.5f, 0.25f, 0.125f, 0.0625f}}, {10, {0.03125f, 0.015625f, 0.0078125f, 0}}},
       {linear_clamp, {2, 2, 0, 1, 1}}},
      {"colour", color_adjust_setup, &colour_block,
       {{8, {e, 2, 3, 0}}, {9, {4, 5, 6, 1}}, {10, {7, 8, 9, 1}}},
       {point_clamp}},
      {"depth of field blur", depth_of_field_blur_setup, &dof_block,
       {{4, {1, 5, 9, 13}}, {5, {2, 6, 10, 14}}, {7, {4, 8, 12, 16}}, {8, {0.5f, 1.0f / 40, 10.0f / 40, 0}},
        {9, {0, 0, 0, 0}}},
       {point_clamp, point_clamp}},
      {"depth of field", depth_of_field_setup, nullptr, {}, {point_clamp, linear_clamp, linear_clamp}},
  };
  for (const setup_case& c : cases) {
    // Zeroed so that states recorded by the case before have no say in this one.
    nglStateCache = {};
    c.setup(blitter, nullptr, &source, c.block);
    for (const register_values& r : c.expected) {
      const std::vector<float> got = constants(true, r.reg, 1);
      for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(got[i], r.values[i]) << c.name << " c" << r.reg << "[" << i << "]";
    }
    for (uint32_t stage = 0; stage < c.samplers.size(); ++stage)
      EXPECT_EQ(sampling(stage), c.samplers[stage]) << c.name << " stage " << stage;
    // Offsets and scales set by one case, such as the noise octaves, must not carry over into the
    // next.
    blitter->reset_stage_transforms();
  }
}

TEST_F(filters_test, a_depth_of_field_block_without_a_matrix_uploads_the_identity) {
  const depth_of_field_params block = {0.5f, 0.0f, 2.0f, 3, nullptr};
  depth_of_field_blur_setup(blitter, nullptr, &source, &block);
  const std::vector<float> m = constants(true, 4, 4);
  // Elements 0, 5, 10 and 15 are the diagonal. The identity is its own transpose, so the order of
  // upload is left to the table test above.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f);
}

TEST_F(filters_test, a_radius_2_blur_weighs_a_tent_and_moves_the_stages_outward_along_its_axis) {
  const gaussian_blur_params horizontal = {1, 2, 0};
  gaussian_blur_setup(blitter, nullptr, &source, &horizontal);
  const std::vector<float> w = constants(true, 0, 2);
  // The weight at distance d is (3 - d) / 9. Counting both sides, 3 + 2 * 2 + 2 * 1 = 9, so the
  // weights sum to 1 and brightness is kept.
  const float expected[8] = {3.0f / 9, 2.0f / 9, 1.0f / 9, 0, 0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(w[i], expected[i]) << i;
  const float texel = 1.0f / 64;
  // Stage 0 is the centre; stages 2k - 1 and 2k lie k texels to its negative and positive side,
  // which puts stage 14 at +7.
  const float offsets[5] = {0, -texel, texel, -2 * texel, 2 * texel};
  for (int s = 0; s < 5; ++s) EXPECT_FLOAT_EQ(blitter->offset_u[s], offsets[s]) << s;
  EXPECT_FLOAT_EQ(blitter->offset_u[14], 7 * texel);  // further out, weight 0
  for (int s = 0; s < 16; ++s) EXPECT_EQ(blitter->offset_v[s], 0.0f);
  blitter->reset_stage_transforms();

  const gaussian_blur_params vertical = {1, 2, 1};
  gaussian_blur_setup(blitter, nullptr, &source, &vertical);
  // The same stage now moves along v by two texels of the height, 2/32 rather than 2/64.
  EXPECT_FLOAT_EQ(blitter->offset_v[4], 2.0f / 32);
  EXPECT_EQ(blitter->offset_u[4], 0.0f);

  // Through a filter, the draw sees the offsets and every stage is back at
  // 0 after the pass.
  MipmapTextureArray destination;
  ASSERT_EQ(destination.create(&destination, 8, 8, 1, 0, D3DFMT_A8R8G8B8, 0), 1u);
  Filter filter(blitter, gaussian_blur_setup);
  filter.pixel_shader = pixel_shader("gaussian_blur_3x3");
  blitter->reset_stage_transforms();
  filter.apply(&destination, &source, &horizontal, false);
  // The constants uploaded for the draw outlive the pass, so stage 3's offset can still be read
  // here although the blitter's own copy is back at 0.
  EXPECT_FLOAT_EQ(constants(false, 3, 1)[2], -2 * texel);
  for (int s = 0; s < 16; ++s) EXPECT_EQ(blitter->offset_u[s], 0.0f);
}

TEST_F(filters_test, the_grid_and_disc_samplers_move_by_texels_of_the_source) {
  luminosity_range_avg_setup(blitter, nullptr, &source, nullptr);
  EXPECT_FLOAT_EQ(blitter->offset_u[0], -1.5f / 64);
  EXPECT_FLOAT_EQ(blitter->offset_v[0], -1.5f / 32);
  // The sixteen stages form a 4 x 4 grid centred on the pixel: stage s sits at (s % 4 - 1.5, s / 4
  // - 1.5) texels. Stage 6 is column 2, row 1, hence 0.5 and -0.5.
  EXPECT_FLOAT_EQ(blitter->offset_u[6], 0.5f / 64);
  EXPECT_FLOAT_EQ(blitter->offset_v[6], -0.5f / 32);
  EXPECT_FLOAT_EQ(blitter->offset_u[15], 1.5f / 64);
  EXPECT_FLOAT_EQ(blitter->offset_v[15], 1.5f / 32);
  blitter->reset_stage_transforms();
  const disc_blur_params disc = {1, 3.0f};
  poisson_disc_blur_setup(blitter, nullptr, &source, &disc);
  EXPECT_EQ(blitter->offset_u[0], 0.0f);
  // A disc point is scaled by the radius, 3, and then by the texel size of its own axis.
  EXPECT_FLOAT_EQ(blitter->offset_u[1], 0.527837f * 3 / 64);
  EXPECT_FLOAT_EQ(blitter->offset_v[1], -0.085868f * 3 / 32);
  EXPECT_FLOAT_EQ(blitter->offset_u[7], 0.574619f * 3 / 64);
  EXPECT_FLOAT_EQ(blitter->offset_v[7], 0.685879f * 3 / 32);
}

TEST_F(filters_test, noise_scales_seven_octaves_of_its_texture) {
  noise_setup(blitter, nullptr, &source, &noise_block);
  EXPECT_EQ(blitter->scale_u[0], 1.0f);
  float m = 1.0f;
  // Stage 0 keeps scale 1; stages 1 to 7 take 2, 4, 8 and so on up to 128.
  for (int k = 1; k <= 7; ++k, m *= 2) {
    EXPECT_FLOAT_EQ(blitter->scale_u[k], 2 * m);
    EXPECT_FLOAT_EQ(blitter->scale_v[k], 2 * m);
  }
}

TEST_F(filters_test, the_shader_look_up_fills_the_filters_in_order_and_stops_at_the_first_missing_name) {
  Filter* filters[post_process_filter_count];
  for (Filter*& f : filters) f = new Filter(blitter, nullptr);
  DownSampleFilter down(blitter);
  ASSERT_TRUE(look_up_filter_shaders(filters, &down, blitter));
  for (uint32_t i = 0; i < post_process_filter_count; ++i)
    EXPECT_EQ(filters[i]->pixel_shader, pixel_shader(post_process_filter_names[i])) << post_process_filter_names[i];
  EXPECT_EQ(down.pixel_shader, blitter->texture_ps->d3d_shader);
  // A blitter without its texture shader gives false.
  Blitter bare;
  // The seventeen names are still found here, so the failure comes from the down-sampler's step at
  // the end.
  EXPECT_FALSE(look_up_filter_shaders(filters, &down, &bare));

  // A library without "bloom": the filters before it are given theirs.
  ngliReleaseShaderLibrary();
  ngliInstallShaderLibrary();
  for (const postprocess_shader_writer::program& p : postprocess_shader_writer::programs()) {
    // Programs that are not pixel shaders are skipped too, as the look-up searches the
    // pixel-shader map.
    if (p.name == "bloom" || !p.pixel) continue;
    std::vector<uint8_t> bytes = postprocess_shader_writer::program_bytes(p);
    g_shader_manager.create_pixel_shader(compute_string_hash(p.name.c_str()), bytes.data(),
                                         static_cast<uint32_t>(bytes.size()));
  }
  // Clears the pointers from the first look-up, which would otherwise make the filters after
  // "bloom" look as if they had been filled.
  for (Filter* f : filters) f->pixel_shader = nullptr;
  EXPECT_FALSE(look_up_filter_shaders(filters, &down, blitter));
  // Blend comes just before bloom in the order and radial blur just after it, so these two pin the
  // point where the look-up stopped.
  EXPECT_NE(filters[filter_blend]->pixel_shader, nullptr);
  EXPECT_EQ(filters[filter_radial_blur]->pixel_shader, nullptr);
  for (Filter* f : filters) delete f;
}

}  // namespace
