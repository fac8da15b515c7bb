// qn_road's body: the shadow case picks the pixel program, the rows it
// uploads and the maps it binds; a run of road nodes keeps the sampler
// states its first node set; clamp-maps, a missing parameter record, the
// position scale's threshold and empty maps.
#include "render/shaders/kinds/road_draw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixtures/render_data/materials/material_param_writer.h"
#include "fixtures/support/debug_capture.h"
#include "render/ngl/frame/ngl_send.h"
#include "render/shaders/fillers/texture_binders.h"
#include "render/shaders/kinds/kind_body_test_support.h"

namespace {

using kind_body_test_support::kind_item;

// A road node as the kind's node class draws it; `before` runs first, as
// another draw would have left the device.
struct road_node : qn_kind_node {
  // Null runs nothing. When set, it changes the device from inside a road node, so the run of road
  // nodes is not broken in the list.
  void (*before)() = nullptr;
  void render() override {
    if (before != nullptr) before();
    road_draw(*this);
  }
};
// A node of another class between roads.
struct other_node : nglRenderNode {
  // Draws nothing. It ends the run by its class and leaves stage 3 on point filtering, so a linear
  // filter seen afterwards must have been set by the next road.
  void render() override { nglSetSamplerFilter(3, D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_POINT, 1); }
};
// Makes the same change as other_node, but without a node of another class in the list.
void point_filter_stage_3() { nglSetSamplerFilter(3, D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_POINT, 1); }

// Gives each test a full road material and two cascades whose frustums it can open or close. The
// shared shadow targets are swapped for small textures in SetUp and put back in TearDown.
struct road_draw_test : kind_body_test_support::kind_body_test {
  QNRoadParam param{};
  std::vector<nglTexture*> maps;
  nglScene cascade_scene[2]{};
  nglTexture* shadow_depth[2] = {};
  nglTexture* saved_depth[2] = {};

  void SetUp() override {
    kind_body_test::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it has to be checked
    // here before textures are created.
    if (HasFatalFailure()) return;
    // diffuse, specular, exponent, grunge, noise, micro, height
    const uint32_t sizes[7][2] = {{256, 256}, {128, 128}, {64, 64}, {128, 64}, {32, 64}, {64, 32}, {16, 8}};
    for (const auto& s : sizes) {
      maps.push_back(nglCreateTexture(0, D3DFMT_A8R8G8B8, s[0], s[1], 1, 1));
      ASSERT_NE(maps.back(), nullptr);
    }
    for (int c = 0; c < 2; ++c) {
      // Kept before the slot is overwritten so that TearDown can restore it.
      saved_depth[c] = g_shadow_targets.depth[c];
      shadow_depth[c] = nglCreateTexture(0, D3DFMT_A8R8G8B8, 32, 32, 1, 1);
      g_shadow_targets.depth[c] = shadow_depth[c];
      g_shadow_cascades[c].scene = &cascade_scene[c];
      shadow_matrices[c].set_identity();
      // Different translations tell the two light matrices apart: with equal ones, a swapped
      // cascade would pass unnoticed.
      shadow_matrices[c].m[3][0] = c == 0 ? 7.0f : -9.0f;
    }
    // Both cascades hold the section unless a test says otherwise, so tests that don't call
    // contain() run the program for both, with its rows moved up one.
    contain(true, true);
    // Scales run from 1 to 8 and biases from 0 to -3.5, all different, so a value packed into the
    // wrong component shows.
    for (int p = 0; p < 8; ++p) param.tweak[p][0] = 1.0f + p, param.tweak[p][1] = -0.5f * p;
    param.bump_scale[0] = 0.25f, param.bump_scale[1] = 0.5f, param.bump_scale[2] = 2.0f;
    param.micro_density = 8.0f, param.grunge_density = 4.0f, param.noise_density = 2.0f;
    param.grunge_low[0] = 0.1f, param.grunge_low[1] = 0.2f, param.grunge_low[2] = 0.3f;
    param.micro_diffuse_level = 0.75f, param.noise_diffuse_level = 0.125f;
  }
  void TearDown() override {
    for (nglTexture* t : maps)
      if (t != nullptr) nglDestroyTexture(t);
    for (int c = 0; c < 2; ++c) {
      // The shared slot gets its old texture back before the test's one is destroyed, so it never
      // points at a destroyed texture.
      g_shadow_targets.depth[c] = saved_depth[c];
      if (shadow_depth[c] != nullptr) nglDestroyTexture(shadow_depth[c]);
      shadow_matrices[c].set_identity();
    }
    kind_body_test::TearDown();
  }
  // Whether each cascade's frustum holds every sphere.
  void contain(bool first, bool second) {
    // The planes have a zero normal, so their distance is the constant alone and the sphere's
    // position doesn't matter. A constant of -1000 puts it inside and 1000 puts it outside.
    for (int c = 0; c < 2; ++c)
      for (vector4& plane : cascade_scene[c].frustum)
        plane = {0.0f, 0.0f, 0.0f, (c == 0 ? first : second) ? -1000.0f : 1000.0f};
  }
  kind_item& road() {
    kind_item& i = item("qn_road", [](qn_kind_node& n) { road_draw(n); }, -1);
    // The material points at the fixture's own record, so a test changes the parameters by writing
    // to `param` before it draws.
    i.material.set_pointer(road_words::params, &param);
    // The maps were created in the order of the material's words, so the index serves for both:
    // maps[6] is the height map.
    for (int m = 0; m < 7; ++m) i.material.set_pointer(road_words::diffuse + m, maps[m]);
    return i;
  }
  static IDirect3DBaseTexture9* d3d(const nglTexture* t) { return t != nullptr ? t->d3d_texture : nullptr; }
  static std::vector<std::string> calls_named(const std::string& name) {
    std::vector<std::string> out;
    for (const d3d9_call& c : d3d9_control_current_frame().calls)
      if (c.name == name) out.push_back(c.args);
    return out;
  }
};

TEST_F(road_draw_test, the_shadow_case_picks_program_rows_and_maps) {
  // One line of the table: which cascades hold the section, and the program, upload size, stage
  // bindings and light matrices that must follow from it.
  struct row {
    bool first, second;
    size_t program;
    const char* pixel_upload;
    int stage1, stage2;  // cascade bound there, -1 none
    int matrix24, matrix28;
  };
  // The second and third lines share program 1 and differ in the cascade found at stage 1 and at
  // c24, so a mix-up of the single cases fails here.
  const row rows[] = {
      {false, false, 0, "ps 0, 47", -1, -1, -1, -1},
      {true, false, 1, "ps 0, 48", 0, -1, 0, -1},
      {false, true, 1, "ps 0, 48", 1, -1, 1, -1},
      {true, true, 2, "ps 0, 48", 0, 1, 0, 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.first) + std::to_string(r.second));
    contain(r.first, r.second);
    kind_item& i = road();
    // A stale binding on the shadow stages shows a case that binds nothing.
    nglSetTexture(1, maps[6]);
    nglSetTexture(2, maps[6]);
    draw(i);
    ASSERT_EQ(draws().size(), 1u);
    const d3d9_draw_snapshot& d = draws()[0];
    EXPECT_EQ(d.pixel_shader->program_id,
              d3d9_control_shader_program(ngl_kind_shader_handles("qn_road").pixel[r.program]));
    // Checks the order as well as the sizes: both uploads must come before the draw that uses
    // them.
    EXPECT_EQ(upload_calls(), (std::vector<std::string>{r.pixel_upload, "vs 0, 41", "draw"}));
    EXPECT_EQ(d.textures[1], r.stage1 < 0 ? d3d(maps[6]) : d3d(shadow_depth[r.stage1]));
    EXPECT_EQ(d.textures[2], r.stage2 < 0 ? d3d(maps[6]) : d3d(shadow_depth[r.stage2]));
    // Checked for the shadowed programs alone, as the unshadowed one has no such row.
    if (r.program != 0) expect_vector(constant(d, "shadow_distance"), {15.0f, 114.8f, 0, 0}, "shadow_distance");
    // The light matrices carry their cascade's translation (7 or -9 plus
    // the placement's 4, halved and biased by the texture matrix).
    for (const auto& [reg, cascade] : {std::pair{24, r.matrix24}, std::pair{28, r.matrix28}}) {
      if (cascade < 0) continue;
      // The expected matrix is built at c24 for either cascade, so its translation row is slot 27.
      // It is compared with register 27 or 31, depending on where the draw should have put it.
      kind_images::qn_road_vs want{};
      if (cascade == 0) shadow_put_cascade0_matrix_vs24(want, placement());
      if (cascade == 1) shadow_put_cascade1_matrix_vs24(want, placement());
      expect_vector(kind_body_test::row(*d.vs_constants, reg + 3), want.slot[27], "light matrix row 3");
    }
    // Rows past c24 move up one in the shadowed programs; each is found by
    // name in the bound program.
    expect_vector(constant(d, "exposure"), {1.75f, 0, 0, 0}, "exposure");
    // The density over each side of the 64 x 32 micro map: 8 / 64 = 0.125 and 8 / 32 = 0.25.
    expect_vector(constant(d, "microCoordPerMeter"), {0.125f, 0.25f, 0, 0}, "micro per metre");
    // 4 / 128 and 4 / 64 for grunge; the noise line below is 2 / 32 and 2 / 64.
    expect_vector(constant(d, "grungeCoordPerMeter"), {0.03125f, 0.0625f, 0, 0}, "grunge per metre");
    expect_vector(constant(d, "noiseCoordPerMeter"), {0.0625f, 0.03125f, 0, 0}, "noise per metre");
    expect_vector(constant(d, "microSamplerInvSize"), {1.0f / 64, 1.0f / 32, 0, 0}, "micro inverse");
    expect_vector(constant(d, "grungeSamplerInvSize"), {1.0f / 128, 1.0f / 64, 0, 0}, "grunge inverse");
    expect_vector(constant(d, "heightSamplerInvSize"), {1.0f / 16, 1.0f / 8, 0, 0}, "height inverse");
    expect_vector(constant(d, "micro_grunge_height_Scale"), {0.25f, 0.5f, 2.0f, 0}, "bump scales");
    expect_vector(constant(d, "noise_micro_DiffuseLevel"), {0.125f, 0.75f, 0.125f, 0.125f}, "levels");
    expect_vector(constant(d, "grungeDiffuseLow"), {0.1f, 0.2f, 0.3f, 1}, "grunge low");
    // The last argument picks the row within the constant, so this reads c18, where the scales of
    // entries 4 to 7 are 5 to 8.
    expect_vector(constant(d, "tweakScale", true, 1), {5, 6, 7, 8}, "scales 4-7");
    expect_vector(constant(d, "tweakBias", true, 0), {0, -0.5f, -1.0f, -1.5f}, "biases 0-3");
    expect_vector(constant(d, "fresnel"), {-1, -1, 1, 1}, "fresnel");
    expect_vector(constant(d, "translucentFlag"), {0, 0, 0, 0}, "translucentFlag");
  }
}

TEST_F(road_draw_test, a_run_of_roads_keeps_the_first_nodes_sampler_states) {
  // Stage 3's filter is one the run sets once: a road after a road leaves it
  // as it finds it, a road after another kind's node sets it again.
  kind_item& i = road();
  struct row {
    bool other_between;
    uint32_t stage3_min;
  };
  // In the first case the third road sees point filtering and must leave it, which shows that the
  // block was skipped. In the second it must turn it back to linear.
  for (const row& r : {row{false, D3DTEXF_POINT}, row{true, D3DTEXF_LINEAR}}) {
    SCOPED_TRACE(r.other_between);
    road_node a, b, c;
    other_node other;
    // The three nodes share instance, section and material, so the order of classes in the list is
    // all that can change the outcome.
    for (road_node* n : {&a, &b, &c}) n->instance = i.node.instance, n->section = i.node.section, n->material = i.node.material;
    // Runs just before the third road's own draw, after the first road has set the run's states.
    c.before = point_filter_stage_3;
    a.next = &b;
    if (r.other_between) {
      b.next = &other;
      other.next = &c;
      c.before = nullptr;
    } else {
      b.next = &c;
    }
    // Drops earlier calls so that the count of three below covers this list alone.
    d3d9_control_clear_log();
    ngliRenderList(&a, "Opaque List");
    nglListCursorBegin(nullptr);  // the nodes go out of scope with the loop
    EXPECT_EQ(draws().size(), 3u);
    EXPECT_EQ(nglStateCache.sampler_states[3][D3DSAMP_MINFILTER], r.stage3_min);
    // The material's own addressing is set on every node whatever came before.
    EXPECT_EQ(nglStateCache.sampler_states[7][D3DSAMP_ADDRESSU], uint32_t{D3DTADDRESS_WRAP});
  }
}

TEST_F(road_draw_test, clamp_maps_clamps_the_surface_maps_and_never_the_layers) {
  // Clamping goes first, so the second pass shows that wrapping is set again and not just left
  // from the start.
  for (uint32_t clamp : {1u, 0u}) {
    SCOPED_TRACE(clamp);
    param.clamp_maps = clamp;
    draw(road());
    const uint32_t surface = clamp != 0 ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
    for (uint32_t stage : {7u, 5u, 6u, 9u}) {
      EXPECT_EQ(nglStateCache.sampler_states[stage][D3DSAMP_ADDRESSU], surface) << stage;
      EXPECT_EQ(nglStateCache.sampler_states[stage][D3DSAMP_ADDRESSV], surface) << stage;
    }
    for (uint32_t stage : {3u, 4u, 8u}) EXPECT_EQ(nglStateCache.sampler_states[stage][D3DSAMP_ADDRESSU], uint32_t{D3DTADDRESS_WRAP}) << stage;
  }
}

TEST_F(road_draw_test, without_parameters_nothing_reaches_the_device) {
  kind_item& i = road();
  i.material.set_pointer(road_words::params, nullptr);
  draw(i);
  // The whole call log must be empty, not only the draws: the check for the record has to stay
  // ahead of the first state call.
  EXPECT_TRUE(d3d9_control_current_frame().calls.empty());
}

TEST_F(road_draw_test, position_scale_threshold_is_inclusive_at_32) {
  for (const auto& [radius, scale] : {std::pair{31.9f, 0.001f}, std::pair{32.0f, 0.01f}, std::pair{40.0f, 0.01f}}) {
    kind_item& i = road();
    // Changes the mesh's radius and leaves the section's alone, so the scale is tested without
    // touching the input of the cascade test.
    i.mesh.sphere.w = radius;
    draw(i);
    ASSERT_EQ(draws().size(), 1u);
    // The first three values are the mesh's centre passed through unchanged. The scale is 0.001
    // below a radius of 32 and 0.01 from 32 on.
    expect_vector(constant(draws()[0], "VertTrans", false), {1, 2, 3, scale}, "VertTrans");
  }
}

TEST_F(road_draw_test, an_instance_without_its_environment_takes_the_scenes) {
  kind_item& i = road();
  // With no environment of its own the instance falls back to the scene's, seen below as an
  // exposure of 0.5 where the instance's gives 1.75.
  put_instance_environment(i.instance_data, nullptr);
  draw(i);
  ASSERT_EQ(draws().size(), 1u);
  expect_vector(constant(draws()[0], "exposure"), {0.5f, 0, 0, 0}, "the scene's exposure");
  expect_vector(constant(draws()[0], "colorMatrix"), {1, 0, 0, 0}, "the scene's colour matrix");
}

TEST_F(road_draw_test, an_empty_map_gives_a_zero_inverse_reported_once_per_material) {
  nglTexture* flat = nglCreateTexture(0, D3DFMT_A8R8G8B8, 64, 32, 1, 1);
  ASSERT_NE(flat, nullptr);
  // Only the recorded width changes; the height stays 32, so one side must give a zero inverse
  // while the other stays valid.
  flat->width = 0;  // as a loaded texture whose header says so
  kind_item& i = road();
  // Replaces the micro map that road() has just set, so it must come after that call.
  i.material.set_pointer(road_words::diffuse + 5, flat);  // micro
  debug_capture log;
  draw(i);
  // The second draw of the same material must find its address in the ring and add no message.
  draw(i);
  ASSERT_EQ(draws().size(), 1u);
  const vector4 inverse = constant(draws()[0], "microSamplerInvSize");
  expect_vector(inverse, {0.0f, 1.0f / 32, 0, 0}, "micro inverse");
  // The zero inverse carries into the product, 8 * 0 = 0, while the other side is still 8 / 32 =
  // 0.25.
  expect_vector(constant(draws()[0], "microCoordPerMeter"), {0.0f, 0.25f, 0, 0}, "micro per metre");
  EXPECT_EQ(log.messages(), 1) << log.text();
  EXPECT_NE(log.text().find("width or height of 0"), std::string::npos) << log.text();
  // A new item has its own material at another address. The same empty map is reported again
  // because the ring remembers materials, not textures.
  kind_item& j = road();
  j.material.set_pointer(road_words::diffuse + 5, flat);
  draw(j);
  EXPECT_EQ(log.messages(), 2) << "another material is reported too";
  // The real width is put back before the texture is destroyed.
  flat->width = 64;
  nglDestroyTexture(flat);
}

// The writer's record read as the body reads it.
TEST_F(road_draw_test, the_written_record_reaches_the_constants) {
  qnroadparam_desc desc;
  desc.tweak[2][0] = 3.5f, desc.tweak[3][1] = -2.0f;
  desc.bump_scale[0] = 0.5f, desc.bump_scale[2] = 4.0f;
  desc.grunge_density = 16.0f;
  desc.grunge_low[2] = 0.5f;
  desc.micro_level = 0.25f, desc.noise_level = 0.75f;
  const std::vector<uint8_t> image = qnroadparam_writer(desc);
  // The record starts 16 bytes into the written image. The size is checked first so that the copy
  // below can't read past its end.
  ASSERT_GE(image.size(), 16u + sizeof(QNRoadParam));
  // Overwrites everything SetUp put in the record, so fields not set above show the writer's
  // defaults: 1 for scales, 0 for biases.
  std::memcpy(&param, image.data() + 16, sizeof(QNRoadParam));
  draw(road());
  ASSERT_EQ(draws().size(), 1u);
  const d3d9_draw_snapshot& d = draws()[0];
  expect_vector(constant(d, "tweakScale"), {1, 1, 3.5f, 1}, "scales 0-3");
  expect_vector(constant(d, "tweakBias"), {0, 0, 0, -2.0f}, "biases 0-3");
  expect_vector(constant(d, "micro_grunge_height_Scale"), {0.5f, 0, 4.0f, 0}, "bump scales");
  // 16 / 128 = 0.125 and 16 / 64 = 0.25.
  expect_vector(constant(d, "grungeCoordPerMeter"), {0.125f, 0.25f, 0, 0}, "16 per metre over 128 x 64");
  expect_vector(constant(d, "grungeDiffuseLow"), {0, 0, 0.5f, 1}, "grunge low");
  expect_vector(constant(d, "noise_micro_DiffuseLevel"), {0.75f, 0.25f, 0.75f, 0.75f}, "levels");
}

TEST(road_inverse_size, zero_sides_give_zero) {
  struct row {
    uint32_t w, h;
    vector4 want;
    bool zero;
  };
  // One case with both sides valid and one for each side at 0, which shows that a zero side raises
  // the flag but leaves the other side's inverse intact.
  for (const row& r : {row{4, 8, {0.25f, 0.125f, 0, 0}, false}, row{0, 8, {0, 0.125f, 0, 0}, true},
                       row{4, 0, {0.25f, 0, 0, 0}, true}}) {
    nglTexture t{};
    t.width = r.w, t.height = r.h;
    bool zero = false;
    expect_vector(road_inverse_size(&t, &zero), r.want, "inverse");
    EXPECT_EQ(zero, r.zero);
  }
}

}  // namespace
