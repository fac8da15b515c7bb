/*
 * Exercises the far-city road, building and city bodies against a recording Direct3D device and
 * checks the calls and shader registers that each draw leaves in the log. The fixture makes its
 * own scene, whose parameter block carries a lighting environment, and sets it current. A test
 * places objects, turns each into a node of a kind with node(), then draws one with render() or
 * sends several through the list walk with walk(). Both clear the log first, so draws() and
 * calls() describe the latest drawing alone.
 */
#include "render/scene_nodes/lod_render.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/base/service_table.h"
#include "core/strings/string_hash.h"
#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "render/scene_nodes/scene_node_test_support.h"
#include "render/city/passes/shadows.h"
#include "render/city/render_data/render_data.h"
#include "render/render_game_services.h"
#include "render/lights/object_lighting.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/frame/ngl_frame.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_send.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "render/ngl/shaders/qn_material_words_test_support.h"
#include "render/ngl/textures/ngl_overlay_test_support.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/shaders/kinds/render_body_functions.h"

namespace {

// The replacement game services read these two from lambdas without captures, so they live outside
// the fixture. SetUp puts them back to noon (43200 s) and a closed map before each test.
float game_seconds = 0.0f;
bool zoom_map_up = false;

struct call_args {
  unsigned a = 0, b = 0, c = 0;
};
// Numbers missing from the logged text stay 0, because sscanf stops at the first mismatch. A text
// starting "140, 8" gives a = 140 and b = 8.
call_args args_of(const d3d9_call& c) {
  call_args out;
  std::sscanf(c.args.c_str(), "%u, %u, %u", &out.a, &out.b, &out.c);
  return out;
}

// Each object carries a block of the road kind's size, whichever kind its node is made from.
struct lod_words : material_words<qn_words::roadlod::count> {};

// One drawn instance: its mesh, matrix and the material of its kind.
struct lod_object {
  alignas(64) nglMeshInstance instance{};
  nglMesh mesh{};
  lod_words material;
};

// A renderer whose kinds have made their programs, a scene of the test's
// own carrying a lighting environment, and far-city objects to draw in it.
struct lod_render_test : ngl_overlay_test::renderer_test {
  nglScene scene{};
  nglScene* previous = nullptr;
  scene_param_block params;
  environment_state environment{};
  // One section is shared by all nodes a test makes; the objects differ in instance, mesh sphere
  // and material.
  nglMeshSection* section = nullptr;
  std::vector<nglTexture*> textures;
  QNRoadLODParam road_params{};
  // Held by pointer because each instance stores the address of its own mesh, and tests keep
  // references while adding more objects; a growing vector of plain objects would move them.
  std::vector<std::unique_ptr<lod_object>> objects;
  // On the heap because it can only be built in SetUp. It stays null when SetUp returns early, and
  // deleting null in TearDown does nothing.
  scoped_install<render_game_services>* clock = nullptr;

  void SetUp() override {
    renderer_test::SetUp();
    if (HasFatalFailure()) return;
    // ~0u marks the environment slot as not yet registered. put_environment shifts by this number
    // and indexes with it, so it has to be settled first.
    if (environment_scene_param == ~0u) environment_scene_param = ngl_register_scene_param();
    scene.view.set_identity();
    // With a zero normal, a plane's distance is -1000 wherever the object stands, so the frustum
    // result does not depend on the x a test picks.
    for (vector4& plane : scene.frustum) plane = {0.0f, 0.0f, 0.0f, -1000.0f};
    // The matrix is not symmetric and its rows differ, so a transposed upload or a swapped row
    // changes the registers the tests compare.
    const float vp[4][4] = {{0.5f, 0.1f, 0.0f, 0.0f}, {0.0f, 0.25f, 0.3f, 0.0f}, {0.2f, 0.0f, 0.125f, 1.0f},
                            {3.0f, -2.0f, 0.5f, 4.0f}};
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) scene.world_to_target.m[r][c] = vp[r][c];
    scene.camera_position = {7.0f, 8.0f, 9.0f, 1.0f};
    scene.params = reinterpret_cast<ngl_scene_params*>(&params);
    scene.param_slots = 64;
    put_environment(&environment);
    previous = nglSetCurrentScene(&scene);

    environment.exposure = 1.75f;
    // The last column holds 5 to 8, not 0, 0, 0, 1, which lets the city test see whether the body
    // replaces it.
    const float s[4][4] = {{0.9f, 0.1f, 0.0f, 5.0f}, {0.05f, 0.8f, 0.1f, 6.0f}, {0.0f, 0.2f, 0.7f, 7.0f},
                           {0.01f, 0.02f, 0.03f, 8.0f}};
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) environment.surface_colour_matrix.m[r][c] = s[r][c];
    environment.sky.sky_colour = {0.1f, 0.2f, 0.3f, 0.4f};
    environment.sky.horizon_colour = {0.5f, 0.6f, 0.7f, 0.8f};

    section = nglCreateMeshSection(D3DPT_TRIANGLELIST, 3, 3, &pcuv_vertex_format);
    ASSERT_NE(section, nullptr);
    section->sphere = {0.0f, 0.0f, 0.0f, 40.0f};
    // Entries run 1 to 16 with scales at even indices and biases at odd ones: the scales are 1, 3,
    // 5 and so on to 15, the biases 2, 4, 6 up to 16.
    for (int i = 0; i < 16; ++i) road_params.scale_bias[i] = static_cast<float>(i + 1);
    road_params.noise_scale = 64.0f;
    road_params.noise_diffuse_level = 0.375f;

    // Starts from a copy of the installed services, so those not replaced here keep their
    // behaviour.
    render_game_services clock_services = render_game();
    clock_services.game_time = [] { return game_seconds; };
    clock_services.zoom_map_open = [] { return zoom_map_up; };
    clock = new scoped_install<render_game_services>(render_game, clock_services);
    game_seconds = 12.0f * 3600.0f;
    zoom_map_up = false;
  }
  void TearDown() override {
    delete clock;
    // This is a global, so a test that stopped early would otherwise leave later ones in a shadow
    // pass.
    shadow_pass_active = 0;
    for (nglTexture* t : textures) nglDestroyTexture(t);
    nglSetCurrentScene(previous);
    ngl_release_frame_arena();
    renderer_test::TearDown();
  }

  void put_environment(const environment_state* e) {
    // The slot is a 32-bit word, so this relies on addresses that fit in 32 bits. The presence
    // mask is overwritten, not added to, which leaves the environment as the scene's one
    // parameter; slot 3 would give a mask of 8.
    params.values[environment_scene_param] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(e));
    params.present = uint64_t{1} << environment_scene_param;
  }

  nglTexture* texture(uint32_t width, uint32_t height) {
    nglTexture* t = nglCreateTexture(0, D3DFMT_A8R8G8B8, width, height, 1, 1);
    EXPECT_NE(t, nullptr);
    // The fixture owns the texture from here on, and TearDown destroys it before the renderer goes
    // down.
    textures.push_back(t);
    return t;
  }

  // An object placed at x along the world's x axis, its mesh of that radius.
  lod_object& object(float x, float radius = 10.0f) {
    objects.push_back(std::make_unique<lod_object>());
    lod_object& o = *objects.back();
    o.instance.local_to_world.set_identity();
    o.instance.local_to_world.m[0][0] = 2.0f;
    o.instance.local_to_world.m[3][0] = x;
    // road_clip_row3 has this -5 written into its sum, and the building test expects it in
    // worldTranslate, so it must change in all three places together.
    o.instance.local_to_world.m[3][2] = -5.0f;
    o.instance.local_to_world.m[0][3] = 9.0f;  // not part of the transform
    // The centre 1, 2, 3 comes back in VertTrans, and the radius picks the scale beside it.
    o.mesh.sphere = {1.0f, 2.0f, 3.0f, radius};
    o.instance.mesh = &o.mesh;
    return o;
  }
  lod_object& road(float x, uint32_t clamp = 0, QNRoadLODParam* p = nullptr) {
    lod_object& o = object(x);
    // Without a block of its own a road shares road_params, and the clamp written here then holds
    // for every road using that block. Roads that differ in clamping need separate blocks.
    QNRoadLODParam* own = p != nullptr ? p : &road_params;
    own->clamp = clamp;
    o.material.set_pointer(qn_words::roadlod::params, own);
    return o;
  }

  // The kind's node for the object, taken out of the scene's lists.
  qn_kind_node* node(const char* kind, lod_object& o) {
    // Emptying both lists first makes the head of the opaque list the node just created, and
    // clearing its next link then leaves it free for walk() to chain.
    for (ngl_node_list* list : {&scene.opaque, &scene.transparent}) *list = {};
    nglShader* s = nglFindShader(ngl_shader_registry, named_hash(kind));
    EXPECT_NE(s, nullptr) << kind;
    if (s == nullptr) return nullptr;
    s->create_node(&o.instance, section, o.material.material());
    auto* n = static_cast<qn_kind_node*>(scene.opaque.head);
    EXPECT_NE(n, nullptr) << kind;
    if (n != nullptr) n->next = nullptr;
    return n;
  }

  // The nodes linked in the order given and walked as the list send does.
  void walk(const std::vector<qn_kind_node*>& nodes) {
    // The last node keeps the null link that node() gave it, which ends the walk.
    for (size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i]->next = nodes[i + 1];
    d3d9_control_clear_log();
    ngliRenderList(nodes.front(), "Opaque List");
  }
  void render(qn_kind_node* n) {
    d3d9_control_clear_log();
    n->render();
  }

  static const std::vector<d3d9_draw_snapshot>& draws() { return d3d9_control_current_frame().draws; }
  static vector4 reg(const d3d9_draw_snapshot& d, bool pixel, int r) {
    // The constants are a flat array of four floats per register, so register 19 starts at float
    // 76.
    const std::vector<float>& f = pixel ? *d.ps_constants : *d.vs_constants;
    return {f[r * 4], f[r * 4 + 1], f[r * 4 + 2], f[r * 4 + 3]};
  }
  // The calls of that name as (first argument, second argument) pairs.
  static std::vector<std::pair<unsigned, unsigned>> calls(const std::string& name) {
    std::vector<std::pair<unsigned, unsigned>> out;
    for (const d3d9_call& c : d3d9_control_current_frame().calls)
      if (c.name == name) out.emplace_back(args_of(c).a, args_of(c).b);
    return out;
  }
};

// The road's worldViewProj of an object placed at x: L (w column 0, 0, 0, 1)
// x M, its fourth row, summed in double and rounded once.
vector4 road_clip_row3(const lod_render_test& t, float x) {
  // At x = 10 the first component is 10 * 0.5 - 5 * 0.2 + 3 = 7, and the whole row comes to about
  // (7, -1, -0.125, -1). Row 1 of M plays no part, since the objects stand at y = 0.
  const matrix4x4& m = t.scene.world_to_target;
  vector4 out;
  // Writes all four components through the address of x, which relies on vector4 holding them one
  // after another.
  float* o = &out.x;
  for (int c = 0; c < 4; ++c)
    o[c] = static_cast<float>(double{x} * m.m[0][c] + -5.0 * m.m[2][c] + double{m.m[3][c]});
  return out;
}

TEST_F(lod_render_test, ConsecutiveRoadNodesDrawInOneCallAndABuildingNodeSplitsTheRun) {
  lod_object& a = road(10.0f);
  lod_object& b = road(20.0f);
  lod_object& house = object(30.0f);
  lod_object& c = road(40.0f);
  std::vector<qn_kind_node*> nodes = {node("qn_roadlod", a), node("qn_roadlod", b), node("qn_buildinglod", house),
                                      node("qn_roadlod", c)};
  // Both counters keep running across tests, so only their differences mean anything.
  const uint32_t bodies_before = qn_kind_last_draw.calls;
  const int32_t number_before = ngl_node_number();
  walk(nodes);
  // The first call drew both roads; the building and the last road took a
  // call each.
  EXPECT_EQ(qn_kind_last_draw.calls - bodies_before, 3u);
  ASSERT_EQ(draws().size(), 4u);
  // The walk stepped over every node once, as if it had visited each.
  EXPECT_EQ(ngl_node_number() - number_before, 4);
  // A finished walk leaves no predecessor behind for a body drawn later.
  EXPECT_EQ(nglListCursorPrevious(), nullptr);
  // Each road's own matrix, in list order.
  const float xs[] = {10.0f, 20.0f, 40.0f};
  // Draw 2 is the building's.
  const int road_draws[] = {0, 1, 3};
  for (int i = 0; i < 3; ++i)
    expect_vector(reg(draws()[road_draws[i]], false, 19), road_clip_row3(*this, xs[i]), "worldViewProj row 3");
  // One shader set-up for the first two roads: the road programs are bound
  // once before them and once again after the building.
  EXPECT_EQ(draws()[0].vertex_shader_id, draws()[1].vertex_shader_id);
  EXPECT_NE(draws()[1].vertex_shader_id, draws()[2].vertex_shader_id);
  EXPECT_EQ(calls("SetVertexShader").size(), 3u);
}

TEST_F(lod_render_test, AFollowingRoadWithoutParametersEndsTheRunAndDrawsNothing) {
  lod_object& a = road(10.0f);
  lod_object& bare = object(20.0f);  // a road material without its parameters
  lod_object& c = road(40.0f);
  std::vector<qn_kind_node*> nodes = {node("qn_roadlod", a), node("qn_roadlod", bare), node("qn_roadlod", c)};
  // The first body stops at the bare road, which then gets a call of its own and draws nothing;
  // the third road starts a new run. That makes three calls but two draws.
  const uint32_t bodies_before = qn_kind_last_draw.calls;
  walk(nodes);
  EXPECT_EQ(qn_kind_last_draw.calls - bodies_before, 3u);
  ASSERT_EQ(draws().size(), 2u);
  expect_vector(reg(draws()[1], false, 19), road_clip_row3(*this, 40.0f), "the last road drawn");
  // Alone, the bare road sets its programs and nothing else.
  render(nodes[1]);
  // The bare node still links to the third road after the walk, yet that road is not drawn from
  // here either.
  EXPECT_TRUE(draws().empty());
  EXPECT_TRUE(calls("SetRenderState").empty());
  EXPECT_TRUE(calls("SetSamplerState").empty());
}

TEST_F(lod_render_test, AClampedRoadFollowedByAnUnclampedOneRestoresWrapOnItsStages) {
  // A copy, because making the second road writes clamp = 0 into road_params and would undo the
  // first road's setting if both used it.
  QNRoadLODParam clamped = road_params;
  lod_object& a = road(10.0f, 1, &clamped);
  lod_object& b = road(20.0f, 0);
  walk({node("qn_roadlod", a), node("qn_roadlod", b)});
  ASSERT_EQ(draws().size(), 2u);
  // The address of each stage at each draw, replayed from the calls.
  uint32_t address[16][2] = {};
  // The seed is the value cached after the walk. It matters only for a stage whose address is
  // never set in the log, since logged calls overwrite it.
  for (uint32_t s : {6u, 4u, 5u}) address[s][0] = address[s][1] = nglStateCache.sampler_states[s][1];
  std::vector<std::vector<uint32_t>> at_draw;
  for (const d3d9_call& call : d3d9_control_current_frame().calls) {
    if (call.name == "SetSamplerState") {
      const call_args x = args_of(call);
      // Sampler states 1 and 2 are D3DSAMP_ADDRESSU and D3DSAMP_ADDRESSV, kept in columns 0 and 1.
      if (x.a < 16 && (x.b == 1 || x.b == 2)) address[x.a][x.b - 1] = x.c;
    }
    if (call.name == "DrawIndexedPrimitive" || call.name == "DrawPrimitive")
      at_draw.push_back({address[6][0], address[6][1], address[4][0], address[4][1], address[5][0], address[5][1]});
  }
  ASSERT_EQ(at_draw.size(), 2u);
  EXPECT_EQ(at_draw[0], std::vector<uint32_t>(6, D3DTADDRESS_CLAMP));
  EXPECT_EQ(at_draw[1], std::vector<uint32_t>(6, D3DTADDRESS_WRAP));
}

TEST_F(lod_render_test, RoadValuesFollowTheZoomMapTheNoiseTextureAndTheParameters) {
  const struct row {
    bool zoom;
    bool noise;
    float alpha;
    vector4 noise_coord;
  } rows[] = {
      {false, true, 0.0f, {64.0f / 32.0f, 64.0f / 128.0f, 0.0f, 0.0f}},
      {true, true, 1.0f, {64.0f / 32.0f, 64.0f / 128.0f, 0.0f, 0.0f}},
      {true, false, 1.0f, {0.0f, 0.0f, 0.0f, 0.0f}},
  };
  // Width and height differ, so swapping them would show: 64 / 32 = 2 in x, 64 / 128 = 0.5 in y.
  // Without a noise texture both are 0.
  nglTexture* noise = texture(32, 128);
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "zoom " << r.zoom << " noise " << r.noise);
    zoom_map_up = r.zoom;
    lod_object& a = road(10.0f);
    a.material.set_pointer(qn_words::roadlod::noise_texture, r.noise ? noise : nullptr);
    lod_object& b = road(20.0f);
    b.material.set_pointer(qn_words::roadlod::noise_texture, r.noise ? noise : nullptr);
    walk({node("qn_roadlod", a), node("qn_roadlod", b)});
    ASSERT_EQ(draws().size(), 2u);
    // Both roads are checked because the second is drawn within the first one's run and must still
    // get its full set of values.
    for (const d3d9_draw_snapshot& d : draws()) {
      EXPECT_EQ(reg(d, true, 40).x, r.alpha);
      expect_vector(reg(d, true, 38), r.noise_coord, "noiseCoordPerMeter");
      expect_vector(reg(d, true, 17), {1.0f, 3.0f, 5.0f, 7.0f}, "tweakScale 0-3");
      expect_vector(reg(d, true, 18), {9.0f, 11.0f, 13.0f, 15.0f}, "tweakScale 4-7");
      expect_vector(reg(d, true, 19), {2.0f, 4.0f, 6.0f, 8.0f}, "tweakBias 0-3");
      expect_vector(reg(d, true, 20), {10.0f, 12.0f, 14.0f, 16.0f}, "tweakBias 4-7");
      EXPECT_EQ(reg(d, true, 39).x, 0.375f);
      EXPECT_EQ(reg(d, true, 28).x, 1.75f);
    }
  }
}

TEST_F(lod_render_test, TheDecompressionScaleChangesAtRadius32) {
  const struct row {
    const char* kind;
    float radius;
    float scale;
  } rows[] = {{"qn_roadlod", 31.9f, 0.001f}, {"qn_roadlod", 32.0f, 0.01f},
              {"qn_citylod", 31.9f, 0.001f}, {"qn_citylod", 32.0f, 0.01f}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.kind << " radius " << r.radius);
    lod_object& o = object(10.0f, r.radius);
    // A road without parameters draws nothing, so the word has to be set before render().
    o.material.set_pointer(qn_words::roadlod::params, &road_params);
    render(node(r.kind, o));
    ASSERT_EQ(draws().size(), 1u);
    expect_vector(reg(draws()[0], false, 30), {1.0f, 2.0f, 3.0f, r.scale}, "VertTrans");
  }
}

TEST_F(lod_render_test, TheBuildingBodyUploadsTenVertexAndTwentyTwoPixelBlocksInRegisterOrder) {
  lod_object& house = object(30.0f);
  render(node("qn_buildinglod", house));
  ASSERT_EQ(draws().size(), 1u);
  // The first ten pairs are the image; the closing two write registers 0 to 4 again with the
  // node's own matrix and translation, so they must come after it.
  const std::vector<std::pair<unsigned, unsigned>> vertex = {{0, 4},   {4, 1},   {140, 8}, {148, 8},
                                                              {156, 1}, {157, 1}, {158, 1}, {159, 1},
                                                              {160, 1}, {161, 1}, {0, 4},   {4, 1}};
  EXPECT_EQ(calls("SetVertexShaderConstantF"), vertex);
  // Five single registers, one block of nine covering 140 to 148, then sixteen singles from 149 to
  // 164 make the 22 calls.
  std::vector<std::pair<unsigned, unsigned>> pixel = {{5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {140, 9}};
  for (unsigned r = 149; r <= 164; ++r) pixel.emplace_back(r, 1);
  EXPECT_EQ(calls("SetPixelShaderConstantF"), pixel);
  const d3d9_draw_snapshot& d = draws()[0];
  // screenMatrix and worldTranslate replace the image's first registers.
  expect_vector(reg(d, false, 3), road_clip_row3(*this, 30.0f), "screenMatrix row 3");
  expect_vector(reg(d, false, 4), {30.0f, 0.0f, -5.0f, 1.0f}, "worldTranslate");
  expect_vector(reg(d, true, 5), {0.90909094f, 1.1363636f, 0.0f, 0.0f}, "m_fresnel");
  expect_vector(reg(d, true, 6), environment.sky.sky_colour, "sky_color");
  expect_vector(reg(d, true, 9), environment.sky.horizon_colour, "horizon_color");
  expect_vector(reg(d, true, 155), {1.75f, 0.0f, 0.0f, 0.0f}, "exposure");
  EXPECT_EQ(nglStateCache.render_states[D3DRS_CULLMODE], static_cast<uint32_t>(D3DCULL_CW));
}

TEST_F(lod_render_test, TheBuildingDayTintsHoldFromSixToEighteenInclusive) {
  const float lit[4] = {0.25f, 0.5f, 0.75f, 0.0f}, glow[4] = {0.125f, 0.0625f, 0.5f, 0.0f};
  set_building_lod_day_tints(lit, glow);
  const vector4 white = {1.0f, 1.0f, 1.0f, 0.0f};
  const struct row {
    float seconds;
    // 6:00 and 18:00 exactly count as day, 5:59 (21540 s) and 18:01 (64860 s) do not. The last
    // row, 129600 s, is noon on the second day, so the hour must be taken within a day of 86400 s.
    bool day;
  } rows[] = {{6 * 3600.0f, true}, {18 * 3600.0f, true}, {5 * 3600.0f + 59 * 60.0f, false},
              {18 * 3600.0f + 60.0f, false}, {86400.0f + 12 * 3600.0f, true}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "at " << r.seconds << " s");
    game_seconds = r.seconds;
    lod_object& house = object(30.0f);
    render(node("qn_buildinglod", house));
    ASSERT_EQ(draws().size(), 1u);
    expect_vector(reg(draws()[0], true, 7), r.day ? building_lod_day_tints[0] : white, "m_fixx");
    expect_vector(reg(draws()[0], true, 8), r.day ? building_lod_day_tints[1] : white, "m_hozz");
  }
}

TEST_F(lod_render_test, WithoutASceneEnvironmentNoFarCityNodeDraws) {
  // Only the presence bit goes; the address stays in its slot. The objects come from road(), so
  // missing road parameters cannot be what stops the road's draw.
  params.present = 0;
  for (const char* kind : {"qn_buildinglod", "qn_roadlod", "qn_citylod"}) {
    SCOPED_TRACE(kind);
    lod_object& o = road(10.0f);
    render(node(kind, o));
    EXPECT_TRUE(draws().empty());
  }
}

TEST_F(lod_render_test, InShadowScenesTheFarCityKindsAndTheSkySetOnlyTheFillMode) {
  for (const char* kind : {"qn_roadlod", "qn_buildinglod", "qn_citylod", "qnsky"}) {
    SCOPED_TRACE(kind);
    lod_object& o = road(10.0f);
    qn_kind_node* n = node(kind, o);
    // Starting from wireframe makes the switch to solid a real change of state. The call made here
    // is not counted, because render() clears the log.
    nglSetFillMode(D3DFILL_WIREFRAME);
    shadow_pass_active = 1;
    render(n);
    // Cleared before the assertions, which can leave the test, and before the next kind's node is
    // made.
    shadow_pass_active = 0;
    ASSERT_EQ(d3d9_control_current_frame().calls.size(), 1u);
    EXPECT_EQ(d3d9_control_current_frame().calls[0].name, "SetRenderState");
    // State 8 is D3DRS_FILLMODE and value 3 is D3DFILL_SOLID.
    EXPECT_EQ(d3d9_control_current_frame().calls[0].args, "8, 3");
  }
}

TEST_F(lod_render_test, TheCityColourMatrixIsTheContextsTimesTheSurfaceMatrix) {
  // The untouched context's matrix is the identity: the draw shows S with
  // its w column taken as (0, 0, 0, 1).
  lod_object& o = object(10.0f);
  o.material.set_float(qn_words::citylod::shininess, 0.5f);
  o.material.set_float(qn_words::citylod::shininess + 1, 0.25f);
  o.material.set_float(qn_words::citylod::shininess + 2, 0.125f);
  render(node("qn_citylod", o));
  ASSERT_EQ(draws().size(), 1u);
  // Row 0 is expected as (0.9, 0.1, 0, 0) instead of ending in 5, and row 3 as (0.01, 0.02, 0.03,
  // 1) instead of ending in 8.
  const matrix4x4& s = environment.surface_colour_matrix;
  for (int r = 0; r < 4; ++r)
    expect_vector(reg(draws()[0], true, 13 + r), {s.m[r][0], s.m[r][1], s.m[r][2], r == 3 ? 1.0f : 0.0f},
                  "colorMatrix");
  expect_vector(reg(draws()[0], true, 34), {0.5f, 0.25f, 0.125f, 0.0f}, "shiny");
  expect_vector(reg(draws()[0], true, 17), {7.0f, 8.0f, 9.0f, 1.0f}, "eye");

  // A graded context: row 3 of C x S is C's row 3 through S plus S's row 3.
  matrix4x4 c;
  // The 9s in the last column must not reach the result. For x.m[3][0] the sum is 0.5 * 0.9 + 0.25
  // * 0.05 + 1 * 0 + 0.01 = 0.4725; a w of 9 kept from C would multiply S's row 3 by nine.
  const float cm[4][4] = {{2.0f, 0.0f, 0.0f, 9.0f}, {0.0f, 3.0f, 0.0f, 9.0f}, {0.0f, 0.0f, 4.0f, 9.0f},
                          {0.5f, 0.25f, 1.0f, 9.0f}};
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) c.m[r][k] = cm[r][k];
  const matrix4x4 x = lod_colour_matrix(c, s);
  for (int k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(x.m[0][k], 2.0f * s.m[0][k]);
    EXPECT_FLOAT_EQ(x.m[3][k], 0.5f * s.m[0][k] + 0.25f * s.m[1][k] + 1.0f * s.m[2][k] + s.m[3][k]);
  }
  EXPECT_EQ(x.m[0][3], 0.0f);
  EXPECT_EQ(x.m[3][3], 1.0f);
}

}  // namespace
