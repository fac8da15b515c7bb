/*
 * Checks the post-process chain on three levels: the records and weight arithmetic on a chain
 * without a device, the list of passes a frame builds, and the draws that reach the Direct3D 9
 * control layer. The device tests start from the chain that post_process_build leaves in
 * g_post_process_chain, build a pass list without running it, turn it into text such as "blend
 * a6,b7>b6" and compare. A built list has to be read before it is reset, because the reset hands
 * its records back for reuse. The bloom switch, gamma, mixer, clock and cut-scene values belong to
 * the process, so tests that change them put them back.
 */
#include "render/postprocess/post_process_chain.h"
#include "render/render_game_services.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/game_clock.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/postprocess/chain_test_support.h"
#include "render/postprocess/requests/post_process_mixer.h"

namespace {

// The ramp starts with 1 at its smaller end, so the sign of the step picks the end: with 0.1 level
// 0 is the smallest, with -0.1 level 7 is. Both ramps add up to 10.8, which makes the smallest
// weight 1 / 10.8, about 0.093. With a step of 0 the sum is 8 and every level gets 0.125.
TEST(post_process_chain_weights, the_level_weights_ramp_from_1_by_the_step_and_are_normalised) {
  struct row {
    float step;
    float raw[8];
  };
  const row rows[] = {{0.1f, {1.0f, 1.1f, 1.2f, 1.3f, 1.4f, 1.5f, 1.6f, 1.7f}},
                      {-0.1f, {1.7f, 1.6f, 1.5f, 1.4f, 1.3f, 1.2f, 1.1f, 1.0f}},
                      {0.0f, {1, 1, 1, 1, 1, 1, 1, 1}}};
  for (const row& r : rows) {
    float weights[8];
    post_process_chain::bloom_level_weights(r.step, weights);
    float sum = 0.0f;
    for (float w : r.raw) sum += w;
    // The sum 10.8 is pinned here because the fold weights in the device test below are written as
    // fractions of it. The exact float comparison holds since both sides come from the same
    // literal.
    if (r.step == 0.1f) {
      EXPECT_NEAR(sum, 10.8f, 1e-5f);
    }
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(weights[k], r.raw[k] / sum, 1e-6f) << r.step << " " << k;
  }
}

TEST(post_process_chain_records, setters_take_defaults_for_null_clamp_the_blurs_and_time_their_changes) {
  post_process_chain chain;
  // Passes and radius both lie above their limits of 8 and 7, so one call shows both clamps;
  // duration 0 makes the result readable in current without an update.
  const gaussian_blur_params wide = {20, 9, 5};
  chain.set_blur(&wide, 0);
  EXPECT_EQ(chain.blur.current.passes, 8u);
  EXPECT_EQ(chain.blur.current.radius, 7u);
  const disc_blur_params many = {12, 4.0f};
  chain.set_disc_blur(&many, 0);
  EXPECT_EQ(chain.disc_blur.current.passes, 8u);
  chain.set_blur(nullptr, 0);
  EXPECT_EQ(chain.blur.current.passes, gaussian_blur_defaults.passes);
  EXPECT_EQ(chain.blur.current.radius, gaussian_blur_defaults.radius);

  // A 500 ms change of the bloom block on the renderer's clock.
  chain.update_parameters(1000);
  bloom_params target = bloom_defaults;
  target.p[0] = 3.0f;
  // Sets the record directly, with the start time 1000 given by hand, so the test does not depend
  // on the renderer's clock. At 1250 half of the 500 ms has passed, and 2.0 is halfway from the
  // default 1.0 to the target 3.0.
  chain.bloom.set(target, 500, 1000);
  chain.update_parameters(1250);
  EXPECT_EQ(chain.elapsed_ms, 250u);
  EXPECT_FLOAT_EQ(chain.bloom.current.p[0], 2.0f);
  chain.update_parameters(1500);
  EXPECT_FLOAT_EQ(chain.bloom.current.p[0], 3.0f);
}

TEST(post_process_chain_records, targets_that_cannot_be_made_fail_the_creation) {
  // No device: the first array's first texture cannot be made.
  post_process_chain chain;
  // The contents do not matter here: a non-null pointer is what asks for real textures, while null
  // in the second call asks for the description alone.
  uint32_t block[4] = {};
  EXPECT_EQ(filter_chain_init_resources(&chain, block), 0u);
  EXPECT_FALSE(chain.targets_created);
  EXPECT_EQ(chain.a.count, 0u);
  // Only described: no texture is made and the chain is not ready to draw;
  // the answer is A's level count, all ten levels of 512 x 256.
  EXPECT_EQ(filter_chain_init_resources(&chain, nullptr), 10u);
  EXPECT_FALSE(chain.targets_created);
  EXPECT_EQ(chain.a.count, 10u);
  EXPECT_EQ(chain.a.entries[0].desc.texture, nullptr);
  // A missing chain, or one that lost its blitter, is refused, not used.
  EXPECT_EQ(filter_chain_init_resources(nullptr, block), 0u);
  // The blitter is kept aside and put back at the end because the chain's destructor releases it
  // through this member; left null, it would never be released.
  Blitter* blitter = chain.blitter;
  chain.blitter = nullptr;
  EXPECT_EQ(filter_chain_init_resources(&chain, nullptr), 0u);
  chain.blitter = blitter;
}

// Two records are added, both go to the free list, and the next add takes one back. That leaves
// one record in use and one waiting for reuse, so the release has to walk both lists. The filter
// belongs to the chain and is not freed with the records.
TEST(post_process_chain_records, releasing_the_pairs_frees_the_records_in_use_and_those_kept_for_reuse) {
  post_process_chain chain;
  Filter* filter = chain.filters[0];
  ASSERT_NE(filter, nullptr);
  chain.passes.add(filter, nullptr, nullptr, nullptr);
  chain.passes.add(filter, nullptr, nullptr, nullptr);
  chain.passes.reset();  // both to the free list
  chain.passes.add(filter, nullptr, nullptr, nullptr);
  ASSERT_NE(chain.passes.free_list, nullptr);
  ASSERT_NE(chain.passes.first, nullptr);
  filter_chain_release_pairs(&chain);
  EXPECT_EQ(chain.passes.first, nullptr);
  EXPECT_EQ(chain.passes.last, nullptr);
  EXPECT_EQ(chain.passes.free_list, nullptr);
  EXPECT_EQ(chain.passes.count, 0u);
  // The list still takes records afterwards, and a null chain is nothing.
  EXPECT_EQ(chain.passes.add(filter, nullptr, nullptr, nullptr), 1u);
  filter_chain_release_pairs(nullptr);
}

// Applies the tuning twice, first from the mixer alone and then with an environment, and reads the
// results straight away, since the tuning sets the records without a transition. Every input has a
// value of its own, so a parameter that lands in the wrong field shows up in the number.
TEST(post_process_chain_records, the_tuning_writes_the_mixer_values_into_the_records) {
  post_process_chain chain;
  post_process_mixer& mixer = post_process_mixer_get();
  mixer.parameters[14].base = 0.25f;
  mixer.parameters[7].base = 2.4f;
  gamma_brightness = 0.5f;
  g_cut_scene_depth_of_field = {true, 0.7f, 2.0f, 30.0f};
  post_process_environment_settings lit = {};
  // The fourteen bases stand for parameters 0-4 and then 21-29, so index 5 is parameter 21. Traced
  // through the checks below: index 4 gives 104 in p[2], index 5 gives 105 in p[8], where the
  // gamma brightness 0.5 is added, and index 13, parameter 29, gives 113 in p[16].
  for (int i = 0; i < 14; ++i) lit.mixer_bases[i] = 100.0f + i;
  for (int i = 0; i < 5; ++i) lit.bloom_p3_p7[i] = 200.0f + i;
  // Gives parameter 0 a mixer value that differs from the environment's 100, so the low luminance
  // of 100 after the second call shows that the environment's value wins.
  mixer.parameters[0].base = 1.0f;
  chain.apply_tuning(nullptr);
  EXPECT_FLOAT_EQ(chain.spherize.current.value, 0.25f);
  EXPECT_EQ(chain.radial_blur.current.passes, 2u);
  EXPECT_FLOAT_EQ(chain.bloom.current.p[8], 0.5f);
  EXPECT_FLOAT_EQ(chain.luminance_range.current.high, 32.0f);
  EXPECT_FLOAT_EQ(chain.vignette.current.v[0], 0.6f);
  EXPECT_EQ(chain.depth_of_field.current.kernel, 1u);
  EXPECT_FLOAT_EQ(chain.depth_of_field.current.far_plane, 30.0f);
  chain.apply_tuning(&lit);
  EXPECT_FLOAT_EQ(chain.luminance_range.current.low, 100.0f);
  EXPECT_FLOAT_EQ(chain.bloom.current.p[2], 104.0f);
  EXPECT_FLOAT_EQ(chain.bloom.current.p[8], 105.0f + 0.5f);
  EXPECT_FLOAT_EQ(chain.bloom.current.p[16], 113.0f);
  EXPECT_FLOAT_EQ(chain.bloom.current.p[3], 200.0f);
  EXPECT_FLOAT_EQ(chain.bloom.current.p[7], 204.0f);
  // Put the process-wide mixer back as the other tests expect it.
  mixer = post_process_mixer();
  gamma_brightness = 0.0f;
  g_cut_scene_depth_of_field = {false, 0, 0, 0};
}

// ---- the frame's passes on a device ------------------------------------------

struct post_process_chain_device : chain_test::renderer_test {
  // A skip in the base SetUp returns from that function alone, so this one has to test for it
  // before touching the device. The programs must be loaded before the build, because the chain
  // looks up its filters' shaders while it is made and is dropped when one is missing.
  void SetUp() override {
    chain_test::renderer_test::SetUp();
    if (IsSkipped()) return;
    chain_test::load_programs();
    post_process_build();
    ASSERT_NE(g_post_process_chain, nullptr);
    chain = g_post_process_chain;
  }

  // Names for what the passes read and write.
  std::map<const void*, std::string> labels() const {
    // Keyed by texture pointer and made afresh for each description, so the names follow the
    // chain's present textures, also after it has been rebuilt.
    std::map<const void*, std::string> out;
    for (uint32_t k = 0; k < chain->a.count; ++k) out[chain->a.entries[k].desc.texture] = "a" + std::to_string(k);
    for (uint32_t k = 0; k < chain->b.count; ++k) out[chain->b.entries[k].desc.texture] = "b" + std::to_string(k);
    out[chain->average_luminance.desc.texture] = "avg";
    out[chain->adapted_luminance[0].desc.texture] = "ad0";
    out[chain->adapted_luminance[1].desc.texture] = "ad1";
    out[chain->noise.texture] = "noise";
    out[nglGetBackBuffer()->d3d_texture] = "back";
    out[ngl_back_buffer_ldr2()->d3d_texture] = "ldr2";
    out[scene_texture.texture] = "scene";
    return out;
  }
  std::string filter_name(const Filter* filter) const {
    if (filter == chain->down_sample) return "down_sample";
    for (uint32_t i = 0; i < post_process_filter_count; ++i)
      if (chain->filters[i] == filter) return post_process_filter_names[i];
    return "?";
  }
  // Each pass as "filter source,source>destination".
  std::vector<std::string> describe() const {
    // The map is a local copy because looking up an unknown texture with [] inserts an empty name.
    // A texture without a label therefore shows as nothing between the separators, as the
    // vignette's damage overlay may.
    std::map<const void*, std::string> names = labels();
    std::vector<std::string> out;
    for (const filter_pass* p = chain->passes.first; p != nullptr; p = p->next) {
      std::string line = filter_name(p->filter) + " ";
      for (uint32_t i = 0; i < p->source.count; ++i)
        line += (i ? "," : "") + names[p->source.entries[i].desc.texture];
      line += ">";
      for (uint32_t i = 0; i < p->destination.count; ++i)
        line += (i ? "," : "") + names[p->destination.entries[i].desc.texture];
      out.push_back(line);
    }
    return out;
  }
  // Builds one frame's list and turns it into strings without running it, so the made-up scene
  // texture pointer is compared but not drawn with. The strings stay valid after the reset. A
  // build with adaptation also moves on to the other adapted-luminance entry, so the tests that
  // expect ad0 or ad1 by name do so on their first build.
  std::vector<std::string> build() {
    texture_entry scene;
    scene.desc = scene_texture;
    BackbufferTextureArray ldr2(ngl_back_buffer_ldr2());
    BackbufferTextureArray back(nglGetBackBuffer());
    chain->build_passes(scene, ldr2, back, nglGetBackBuffer()->surface);
    std::vector<std::string> passes = describe();
    chain->passes.reset();
    return passes;
  }
  size_t count_of(const std::vector<std::string>& passes, const std::string& filter) {
    size_t n = 0;
    // rfind with position 0 matches at the start of the string alone. The added space ends the
    // name, so counting "luminosity" does not also count "luminosity_range_avg".
    for (const std::string& p : passes) n += p.rfind(filter + " ", 0) == 0 ? 1 : 0;
    return n;
  }

  // Borrowed from g_post_process_chain, not owned. After anything that rebuilds the chain, such as
  // a device reset, it has to be read again.
  post_process_chain* chain = nullptr;
  // Any texture stands for the scene's.
  texture_desc scene_texture = {reinterpret_cast<IDirect3DBaseTexture9*>(0x5CE4E), 1280, 720, 1, 1, 21, 1, 3};
};

// The luminance average comes first because it steps through b2, b4 and b6, which the pyramid then
// overwrites. A blur pair ends in the array it started from, and from level 2 on the down-sample
// goes to the other array, so the finished levels are b0, b1, a2, b3, a4, b5, a6 and b7. The fold
// runs from the smallest level up and writes the array that does not hold the finished level, so
// no pass reads the texture it writes. The count is 6 + 2 + 7 * 3 + 1 + 7 + 1 = 38.
TEST_F(post_process_chain_device, the_starting_values_give_the_full_frame_of_passes) {
  const std::vector<std::string> expected = {
      "luminosity scene>b0",
      "luminosity_range_avg b0>b2",
      "luminosity_range_avg_accum b2>b4",
      "luminosity_range_avg_accum b4>b6",
      "luminosity_range_avg_accum b6>b8",
      "luminosity_range_avg_accum b8>avg",
      "gaussian_blur_7x7 b0>a0", "gaussian_blur_7x7 a0>b0",
      "down_sample b0>b1", "gaussian_blur_7x7 b1>a1", "gaussian_blur_7x7 a1>b1",
      "down_sample b1>a2", "gaussian_blur_7x7 a2>b2", "gaussian_blur_7x7 b2>a2",
      "down_sample a2>b3", "gaussian_blur_7x7 b3>a3", "gaussian_blur_7x7 a3>b3",
      "down_sample b3>a4", "gaussian_blur_7x7 a4>b4", "gaussian_blur_7x7 b4>a4",
      "down_sample a4>b5", "gaussian_blur_7x7 b5>a5", "gaussian_blur_7x7 a5>b5",
      "down_sample b5>a6", "gaussian_blur_7x7 a6>b6", "gaussian_blur_7x7 b6>a6",
      "down_sample a6>b7", "gaussian_blur_7x7 b7>a7", "gaussian_blur_7x7 a7>b7",
      "adapt avg,ad0>ad1",
      "blend a6,b7>b6",
      "blend b5,b6>a5",
      "blend a4,a5>b4",
      "blend b3,b4>a3",
      "blend a2,a3>b2",
      "blend b1,b2>a1",
      "blend b0,a1>a0",
      "bloom scene,a0,ad1>ldr2",
  };
  EXPECT_EQ(build(), expected);
}

TEST_F(post_process_chain_device, records_choose_the_passes_and_their_constants) {
  struct row {
    const char* what;
    gaussian_blur_params blur;
    float spherize;
    float rate;
    const char* filter;
    size_t count;
  };
  // A blur pass is a horizontal and a vertical draw on each of the eight levels: two passes give 8
  // * 4 = 32 draws, one gives 16 and none gives 0. The two spherize rows lie on either side of the
  // 0.001 threshold below which the effect adds no pass.
  const row rows[] = {
      {"blur (2, 5)", {2, 5, 0}, 0, 1, "gaussian_blur_15x15", 8 * 4},
      {"blur (1, 1)", {1, 1, 0}, 0, 1, "gaussian_blur_3x3", 8 * 2},
      {"blur (0, 3)", {0, 3, 0}, 0, 1, "gaussian_blur_7x7", 0},
      {"spherize 0.0005", {1, 3, 0}, 0.0005f, 1, "spherize", 0},
      {"spherize 0.002", {1, 3, 0}, 0.002f, 1, "spherize", 1},
      {"adaptation 0", {1, 3, 0}, 0, 0, "adapt", 0},
  };
  for (const row& r : rows) {
    // Every row sets all three records with duration 0, so nothing carries over from the row
    // before.
    chain->set_blur(&r.blur, 0);
    chain->spherize.set(single_float{r.spherize}, 0, 0);
    chain->adaptation_rate.set(single_float{r.rate}, 0, 0);
    const std::vector<std::string> passes = build();
    EXPECT_EQ(count_of(passes, r.filter), r.count) << r.what;
    if (r.spherize > 0.001f) {
      EXPECT_EQ(passes.back(), "spherize ldr2>back") << r.what;
    }
  }

  // The constants the passes point at.
  chain->set_game_defaults();
  // The fifth value, 31, differs from the range's high value of 20 on purpose: it has to be
  // replaced by 20 for the last check to pass. The third value is 0.1, the step for which the fold
  // weights below are worked out.
  const bloom_params bloom_value = {{4, 1, 0.1f, 0.3f, 31, 1, 0.5f, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0}};
  chain->set_bloom(&bloom_value, 0);
  const luminosity_params range = {1, 20};
  chain->set_luminance_range(&range, 0);
  // Set by hand in place of an update, so that the adaptation constant is known: 40 ms is 0.04 s,
  // times the rate of 1 gives 0.04.
  chain->elapsed_ms = 40;
  texture_entry scene;
  scene.desc = scene_texture;
  BackbufferTextureArray ldr2(ngl_back_buffer_ldr2());
  BackbufferTextureArray back(nglGetBackBuffer());
  chain->build_passes(scene, ldr2, back, nglGetBackBuffer()->surface);
  std::vector<const filter_pass*> list;
  for (const filter_pass* p = chain->passes.first; p != nullptr; p = p->next) list.push_back(p);
  // Stops the test before the fixed positions are used. In the list 0-5 measure the luminance,
  // 6-28 build the pyramid, 29 adapts, 30-36 fold and 37 tone-maps.
  ASSERT_EQ(list.size(), 38u);
  // Compares addresses, not values: a pass points at the chain's own block, which therefore has to
  // stay unchanged until the list has run.
  EXPECT_EQ(list[0]->parameters, &chain->luminance_range.current);
  // The two directions need separate blocks, because both passes are in the list before either
  // runs; one shared block would leave them with the same axis.
  const auto* horizontal = static_cast<const gaussian_blur_params*>(list[6]->parameters);
  const auto* vertical = static_cast<const gaussian_blur_params*>(list[7]->parameters);
  EXPECT_EQ(horizontal->axis, 0u);
  EXPECT_EQ(vertical->axis, 1u);
  EXPECT_EQ(horizontal->radius, 3u);
  const auto* range_of_down_sample = static_cast<const filter_range*>(list[8]->parameters);
  EXPECT_EQ(range_of_down_sample->first, 0u);
  EXPECT_EQ(range_of_down_sample->count, 1u);
  EXPECT_FLOAT_EQ(*static_cast<const float*>(list[29]->parameters), 40 * 0.001f * 1.0f);
  // The first fold weights two untouched levels, level 6 by 1.6 / 10.8 and level 7 by 1.7 / 10.8.
  // The last one weights level 0 by 1 / 10.8 and takes the sum so far by 1.0, since its levels
  // already carry their weights and a second factor would dim them.
  const auto* first_fold = static_cast<const blend_params*>(list[30]->parameters);
  const auto* last_fold = static_cast<const blend_params*>(list[36]->parameters);
  EXPECT_NEAR(first_fold->a, 1.6f / 10.8f, 1e-6f);
  EXPECT_NEAR(first_fold->b, 1.7f / 10.8f, 1e-6f);
  EXPECT_NEAR(last_fold->a, 1.0f / 10.8f, 1e-6f);
  EXPECT_FLOAT_EQ(last_fold->b, 1.0f);
  EXPECT_EQ(list[37]->parameters, &chain->bloom.current);
  EXPECT_FLOAT_EQ(chain->bloom.current.p[4], 20.0f);  // the white point is the range's high value
  chain->passes.reset();
}

// The tone mapping leaves its picture in ldr2, so the first effect reads ldr2 and writes back, and
// the roles swap after every pass. Two radial passes, the vignette and the noise make four, an
// even number, which calls for the closing copy; three or another odd number ends in the output by
// itself.
TEST_F(post_process_chain_device, optional_effects_alternate_between_the_two_screen_buffers) {
  radial_blur_params radial = radial_blur_defaults;
  radial.passes = 2;
  radial.strength = 0.5f;
  chain->set_radial_blur(&radial, 0);
  vignette_params vignette = vignette_defaults;
  vignette.v[9] = 1.0f;
  chain->set_vignette(&vignette, 0);
  noise_params noise = noise_defaults;
  noise.n[0] = 1.0f;
  chain->set_noise(&noise, 0);
  const std::vector<std::string> passes = build();
  // Guards the iterator arithmetic on the next line, which needs at least five passes.
  ASSERT_GE(passes.size(), 5u);
  const std::vector<std::string> tail(passes.end() - 5, passes.end());
  EXPECT_EQ(tail[0], "radial_blur ldr2>back");
  EXPECT_EQ(tail[1], "radial_blur back>ldr2");
  // The damage overlay is whatever the texture lookup gives for
  // "fx_quelly_damage" (none is loaded here).
  EXPECT_EQ(tail[2].substr(0, 14), "vignette ldr2,") << tail[2];
  EXPECT_EQ(tail[2].substr(tail[2].size() - 5), ">back");
  EXPECT_EQ(tail[3], "noise back,noise>ldr2");
  // Four effects end reading the back buffer, which is the output: the last
  // one writes the other buffer as built and a copy of it goes out.
  EXPECT_EQ(tail[4], "down_sample ldr2>back");

  // With three the last writes the output itself.
  radial.passes = 1;
  chain->set_radial_blur(&radial, 0);
  const std::vector<std::string> odd = build();
  EXPECT_EQ(odd.back(), "noise ldr2,noise>back");
  // Two end reading the back buffer again.
  radial.passes = 2;
  chain->set_radial_blur(&radial, 0);
  // Null puts the defaults back, with which the vignette and the noise add no pass, so just the
  // two radial passes and the copy remain at the end.
  chain->set_vignette(nullptr, 0);
  chain->set_noise(nullptr, 0);
  const std::vector<std::string> even = build();
  ASSERT_GE(even.size(), 3u);
  EXPECT_EQ(even[even.size() - 3], "radial_blur ldr2>back");
  EXPECT_EQ(even[even.size() - 2], "radial_blur back>ldr2");
  EXPECT_EQ(even.back(), "down_sample ldr2>back");
}

// With the bloom switch off no pyramid is built: level 0 is blended to
// black, and that is the level the tone mapping adds.
TEST_F(post_process_chain_device, bloom_off_builds_no_pyramid_and_tone_maps_a_black_level) {
  // The switch belongs to the process, not to the chain, so it outlives this test's chain and is
  // set back to 1 at the end.
  g_post_process_bloom_on = 0;
  const std::vector<std::string> expected = {
      "luminosity scene>b0",
      "luminosity_range_avg b0>b2",
      "luminosity_range_avg_accum b2>b4",
      "luminosity_range_avg_accum b4>b6",
      "luminosity_range_avg_accum b6>b8",
      "luminosity_range_avg_accum b8>avg",
      "adapt avg,ad0>ad1",
      "blend b0,b0>a0",
      "bloom scene,a0,ad1>ldr2",
  };
  texture_entry scene;
  scene.desc = scene_texture;
  BackbufferTextureArray ldr2(ngl_back_buffer_ldr2());
  BackbufferTextureArray back(nglGetBackBuffer());
  chain->build_passes(scene, ldr2, back, nglGetBackBuffer()->surface);
  EXPECT_EQ(describe(), expected);
  const filter_pass* blend = chain->passes.first;
  while (blend != nullptr && blend->filter != chain->filters[filter_blend]) blend = blend->next;
  ASSERT_NE(blend, nullptr);
  // With both weights 0 the result is black whatever b0 holds. The pass is still needed: the tone
  // mapping reads a0 in any case and would otherwise add what an earlier frame left there.
  const auto* weights = static_cast<const blend_params*>(blend->parameters);
  EXPECT_EQ(weights->a, 0.0f);
  EXPECT_EQ(weights->b, 0.0f);
  chain->passes.reset();
  g_post_process_bloom_on = 1;
  EXPECT_EQ(count_of(build(), "blend"), 7u) << "back on: the full fold";
}

// The application's blur amount blurs the whole screen first among the
// optional effects: a horizontal and a vertical pass of the radius it
// rounds to, 1 to 7, with the kernel the radius chooses.
TEST_F(post_process_chain_device, the_apps_blur_amount_adds_a_full_screen_gaussian_pair) {
  // Static so that the lambda can read it without a capture. The amount is asked for during the
  // build, so a new value takes effect with the next build_passes.
  static float amount = 0.0f;
  scoped_install<render_game_services> app{render_game, {.blur_amount = [] { return amount; }}};
  // The rows cover the edges of the rule: 0.001 is not above the threshold and adds nothing, 0.25
  // rounds to 0 and is raised to 1, 2.6 rounds to 3, and 40 is held at 7.
  const struct {
    float amount;
    const char* kernel;  // null: no blur
    uint32_t radius;
  } rows[] = {
      {0.0f, nullptr, 0},  {0.001f, nullptr, 0}, {0.25f, "gaussian_blur_3x3", 1},
      {2.6f, "gaussian_blur_7x7", 3}, {40.0f, "gaussian_blur_15x15", 7},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.amount);
    amount = r.amount;
    texture_entry scene;
    scene.desc = scene_texture;
    BackbufferTextureArray ldr2(ngl_back_buffer_ldr2());
    BackbufferTextureArray back(nglGetBackBuffer());
    chain->build_passes(scene, ldr2, back, nglGetBackBuffer()->surface);
    const std::vector<std::string> passes = describe();
    std::vector<const filter_pass*> list;
    for (const filter_pass* p = chain->passes.first; p != nullptr; p = p->next) list.push_back(p);
    ASSERT_GE(passes.size(), 3u);
    // The adapted luminance alternates between its two entries by frame.
    auto tone_mapping = [](const std::string& pass) { return pass.rfind("bloom scene,a0,ad", 0) == 0; };
    if (r.kernel == nullptr) {
      EXPECT_TRUE(tone_mapping(passes.back())) << passes.back();
      chain->passes.reset();
      continue;
    }
    const std::string kernel = r.kernel;
    const size_t n = passes.size();
    EXPECT_TRUE(tone_mapping(passes[n - 4])) << passes[n - 4];
    EXPECT_EQ(passes[n - 3], kernel + " ldr2>back");
    EXPECT_EQ(passes[n - 2], kernel + " back>ldr2");
    EXPECT_EQ(passes[n - 1], "down_sample ldr2>back") << "two effects end reading the output";
    // The pair lies at n - 3 and n - 2, so the axis doubles as the offset. Whatever the amount, it
    // is a single pass over the screen; a larger amount widens the radius instead.
    for (uint32_t axis = 0; axis < 2; ++axis) {
      const auto* p = static_cast<const gaussian_blur_params*>(list[n - 3 + axis]->parameters);
      EXPECT_EQ(p->passes, 1u);
      EXPECT_EQ(p->radius, r.radius);
      EXPECT_EQ(p->axis, axis);
    }
    chain->passes.reset();
  }
}

TEST_F(post_process_chain_device, a_negative_adaptation_rate_clears_the_adapted_luminance_instead) {
  chain->adaptation_rate.set(single_float{-1.0f}, 0, 0);
  // Drops the clears made while the chain was created, so the one counted below comes from the
  // build. It is issued while the list is being built, since build() does not run the passes.
  d3d9_control_clear_log();
  const std::vector<std::string> passes = build();
  EXPECT_EQ(count_of(passes, "adapt"), 0u);
  EXPECT_EQ(passes.back(), "bloom scene,a0,ad0>ldr2");
  EXPECT_EQ(count_calls("Clear"), 1u);
}

TEST_F(post_process_chain_device, the_end_of_scene_step_runs_the_chain_into_the_colour_target) {
  nglScene* scene = nglListBeginScene(0);
  ASSERT_NE(scene, nullptr);
  // Taken after the scene has begun and compared after it has ended, so a surface that the step
  // makes for itself and does not release would show as a difference.
  const size_t live = d3d9_control_live_objects();
  d3d9_control_clear_log();
  render_special_lists_and_chain(scene);
  nglListEndScene();
  const d3d9_frame_log& log = d3d9_control_current_frame();
  // The scene was drawn into the back buffer, which the last pass writes:
  // the passes read a copy of it, then the 38 passes run.
  ASSERT_EQ(log.draws.size(), 1u + 38u);
  nglTexture* copy = ngl_back_buffer_hdr2();
  EXPECT_EQ(log.draws[0].targets[0], copy->surface);
  EXPECT_EQ(log.draws[0].textures[0], nglGetBackBuffer()->d3d_texture);
  EXPECT_EQ(log.draws[1].targets[0], chain->b.entries[0].surface);
  EXPECT_EQ(log.draws[1].textures[0], copy->d3d_texture);
  // With no optional effect the list names ldr2 as the tone mapping's destination, but the last
  // pass is sent to the output surface when the list runs. The scene has to be read from the copy
  // for that reason: the back buffer cannot be source and target of the same draw.
  EXPECT_EQ(log.draws.back().targets[0], nglGetBackBuffer()->surface);
  EXPECT_EQ(log.draws.back().textures[0], copy->d3d_texture);
  // The scene's temporary surface went with the frame.
  EXPECT_EQ(d3d9_control_live_objects(), live);
  EXPECT_EQ(nglStateCache.pixel_shader, ngl_state_invalid);
}

TEST_F(post_process_chain_device, a_device_reset_rebuilds_the_chain_without_a_leak) {
  EXPECT_TRUE(chain->targets_created);
  EXPECT_EQ(chain->a.count, 10u);
  const size_t live = d3d9_control_live_objects();
  ASSERT_TRUE(ngl_device_reset());
  ASSERT_NE(g_post_process_chain, nullptr);
  // The reset may put another chain in the global, so the fixture's pointer is taken again before
  // it is used.
  chain = g_post_process_chain;
  EXPECT_TRUE(chain->targets_created);
  // The same number of live objects as before means that the old chain's textures and surfaces
  // were released and one new set was made.
  EXPECT_EQ(d3d9_control_live_objects(), live);
  nglScene* scene = nglListBeginScene(0);
  d3d9_control_clear_log();
  render_special_lists_and_chain(scene);
  nglListEndScene();
  const d3d9_frame_log& log = d3d9_control_current_frame();
  ASSERT_EQ(log.draws.size(), 1u + 38u);
  EXPECT_EQ(log.draws.back().targets[0], nglGetBackBuffer()->surface);
  EXPECT_EQ(log.draws[1].targets[0], chain->b.entries[0].surface);
}

// ---- on the renderer's clock ----------------------------------------------------

struct post_process_chain_clock : post_process_chain_device {
  // The clock is put under the test's control at 0 before the base SetUp, so the chain is already
  // made on the driven clock. TearDown goes the other way round and frees the clock last.
  void SetUp() override {
    platform::game_clock_set_driven(true, 0);
    post_process_chain_device::SetUp();
  }
  void TearDown() override {
    post_process_chain_device::TearDown();
    platform::game_clock_set_driven(false);
  }
  // The frame's start takes the timer's tick count; the chain reads it.
  static void next_frame_after_ticks(int ticks) {
    // A 60-hertz tick lasts about 16.67 ms, so 17 ms a tick lands just past the wanted one: 15 *
    // 17 = 255 ms is 15 whole ticks, where 16 ms would give 240 ms and 14. The surplus grows to a
    // full extra tick after 50, so this suits small counts.
    platform::game_clock_advance_ms(17.0 * ticks);
    // The renderer's clock moves on at the frame's start; without this call update_parameters
    // would still see the old time.
    ngliListInit();
  }
};

TEST_F(post_process_chain_clock, a_500_ms_change_is_halfway_after_250_ms_of_ticks) {
  ngliListInit();
  chain->update_parameters();
  const uint32_t start = post_process_now_ms();
  // Starts from the current block, so p[0] is the one value that changes.
  bloom_params target = chain->bloom.current;
  const float from = target.p[0];
  target.p[0] = from + 10.0f;
  chain->set_bloom(&target, 500);
  EXPECT_EQ(chain->bloom.start_ms, start);
  // Fifteen ticks of the 60-hertz clock: 250 ms (to the truncation).
  next_frame_after_ticks(15);
  chain->update_parameters();
  const uint32_t now = post_process_now_ms();
  EXPECT_NEAR(static_cast<double>(now - start), 250.0, 1.0);
  // Checked against the time that really passed, then against the nominal half. One millisecond of
  // truncation moves the value by 10 / 500 = 0.02, which the tolerance of 0.05 on the next line
  // covers.
  EXPECT_NEAR(chain->bloom.current.p[0], from + 10.0f * static_cast<float>(now - start) / 500.0f, 1e-4f);
  EXPECT_NEAR(chain->bloom.current.p[0], from + 5.0f, 0.05f);
  EXPECT_EQ(chain->elapsed_ms, now - start);
  // Past the end (the truncated clock reaches 500 ms only a tick later).
  next_frame_after_ticks(16);
  chain->update_parameters();
  // Thirty-one ticks are about 516 ms, for which the ramp would give 10.3 if it ran on; the value
  // has to stop at the target.
  EXPECT_FLOAT_EQ(chain->bloom.current.p[0], from + 10.0f);
}

// ---- without a chain ----------------------------------------------------------

struct post_process_chain_missing : chain_test::renderer_test {};

// Uses the plain renderer fixture, because the other one requires a chain to exist. One row fails
// at the shader lookup, the other at the renderer's general block, whose pointer decides whether
// textures are made at all.
TEST_F(post_process_chain_missing, a_chain_that_cannot_be_completed_is_not_kept_and_the_colour_is_copied) {
  struct row {
    const char* what;
    std::string missing_program;
    uint32_t general_block;
  };
  for (const row& r : {row{"a filter's shader is missing", "bloom", 16}, row{"no general block", "", 0}}) {
    chain_test::load_programs(r.missing_program);
    nglSetHeapSize(3, r.general_block, false);
    post_process_build();
    EXPECT_EQ(g_post_process_chain, nullptr) << r.what;
    nglScene* scene = nglListBeginScene(0);
    nglTexture* hdr = ngl_back_buffer_hdr2();
    // Gives the scene a result texture other than the back buffer, so the single draw can be
    // recognised as a copy from hdr to the back buffer.
    nglSetSceneResultTexture(hdr);
    d3d9_control_clear_log();
    render_special_lists_and_chain(scene);
    nglListEndScene();
    const d3d9_frame_log& log = d3d9_control_current_frame();
    ASSERT_EQ(log.draws.size(), 1u) << r.what;
    EXPECT_EQ(log.draws[0].targets[0], nglGetBackBuffer()->surface) << r.what;
    EXPECT_EQ(log.draws[0].textures[0], hdr->d3d_texture) << r.what;
    // Counts the named Direct3D event markers: the draw alone does not tell which branch made it,
    // while the upload marker without the chain's marker does.
    size_t uploads = 0, chain_runs = 0;
    for (const d3d9_call& call : log.calls) {
      if (call.name != "D3DPERF_BeginEvent") continue;
      uploads += call.args.find("Upload Color Buffer") != std::string::npos ? 1 : 0;
      chain_runs += call.args.find("render_filter_chain") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(uploads, 1u) << r.what;
    EXPECT_EQ(chain_runs, 0u) << r.what;
    // Both rows run in one test, so the resources and the loaded programs are dropped here and the
    // next row starts without them.
    post_process_release();
    g_shader_manager.clear();
  }
}

}  // namespace
