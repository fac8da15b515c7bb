/*
 * Checks the radar from its pixel arithmetic up to its draws. The rectangle is tested as a pure
 * function, the scene set-up and building nodes through a shader that records what it is asked to
 * make, and the two scene callbacks through the draw log of a controlled Direct3D device. The
 * radar takes its input from globals (its own state, the world view, the frame's render data, the
 * post-process chain), so the fixtures save the ones they change and put them back afterwards.
 */
#include "render/city/radar_city_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "d3d9/d3d9_control.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "entity/model/services/game_state.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/ngl/shaders/ngl_builtin_shaders.h"
#include "render/ngl/textures/ngl_overlay_test_support.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/postprocess/passes/blitter.h"
#include "render/postprocess/post_process_chain.h"
#include "render/ngl/device/ngl_device.h"
#include "render/render_game_services.h"
#include "render/city/render_data/frame_render_data.h"
#include "render/city/passes/passes_test_support.h"
#include "render/city/view/world_view.h"

namespace {

using passes_test::test_mesh;

TEST(RadarRectangle, TruncatedProductsInDoublePrecision) {
  struct screen_case {
    uint32_t width, height;
    bool widescreen;
    radar_rectangle expected;
  };
  // Widescreen: the share of the width is 0.23 / 1.7777778 = 0.129375, so the left edge is (0.14 -
  // 0.0646875) x 1280 = 96.4, cut to 96, and the right edge falls just short of 262. The rows are
  // 0.698 x 720 = 502.56 and 0.928 x 720 = 668.16. On 640 x 480 the edges come to 47.2, 335.04,
  // 157.6 and 445.44.
  const screen_case cases[] = {
      {1280, 720, true, {96, 502, 261, 668}},  // 262 if the sum were formed in single precision
      {640, 480, false, {47, 335, 157, 445}},
  };
  for (const screen_case& c : cases) {
    const radar_rectangle r = radar_rectangle_for(c.width, c.height, c.widescreen);
    EXPECT_EQ(r.left, c.expected.left) << c.width;
    EXPECT_EQ(r.top, c.expected.top) << c.width;
    EXPECT_EQ(r.right, c.expected.right) << c.width;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.width;
    // A square of 0.23 of the height, within rounding.
    EXPECT_NEAR(r.right - r.left, 0.23 * c.height, 1.5);
    // Each edge is truncated by itself, so a side can be off by up to a pixel: 0.23 x 720 = 165.6
    // becomes 165 across and 166 down.
    EXPECT_NEAR(r.bottom - r.top, 0.23 * c.height, 1.5);
  }
}

// An open scene on a 1280 x 720 widescreen mode, with an empty frame list and four named materials
// that share one recording shader. With no back-buffer texture the radar takes its size from
// nglVideoMode, which therefore fixes the rectangle the tests expect.
class RadarView : public ::testing::Test {
 protected:
  void SetUp() override {
    mesh_params_register();
    ngl_reset_frame();
    saved_mode = nglVideoMode;
    nglVideoMode.width = 1280, nglVideoMode.height = 720, nglVideoMode.widescreen = 1;
    saved_state = g_radar_city_view;
    saved_view = g_world_view;
    saved_data = g_frame_render_data;
    // The global points into the fixture, so TearDown has to put the old pointer back before data
    // is destroyed.
    g_frame_render_data = &data;
    // Identity means standing at the origin, up along +y and looking along +z: no wall tilt, and a
    // heading that puts +z at the top of the radar.
    g_world_view.camera.set_identity();
    // Left open on purpose, because the radar configures whichever scene is current; the frame
    // reset in TearDown drops it.
    scene = nglListBeginScene(0);
    for (nglMaterial* m : {&shared, &roof, &shell, &road}) m->shader = &shader;
    // Buildings are picked by the hash of the material's name. The first three names count as
    // building LODs; the road's is the one that must be left out.
    shared.name = named_hash(string_hash("buildinglod_shared"));
    roof.name = named_hash(string_hash("buildinglod_roof_shared"));
    shell.name = named_hash(string_hash("shell_lod"));
    road.name = named_hash(string_hash("road_lod"));
  }
  void TearDown() override {
    ngl_reset_frame();
    g_frame_render_data = saved_data;
    g_world_view = saved_view;
    g_radar_city_view = saved_state;
    nglVideoMode = saved_mode;
  }

  ngl_video_mode saved_mode{};
  radar_city_view_state saved_state{};
  world_view saved_view{};
  frame_render_data* saved_data = nullptr;
  frame_render_data data;
  nglScene* scene = nullptr;
  passes_test::recording_shader shader;
  nglMaterial shared{}, roof{}, shell{}, road{};
};

TEST_F(RadarView, TheEyeIsTwoHundredAboveTheWidgetsFocusAtZoomOne) {
  g_radar_city_view.has_focus = true;
  g_radar_city_view.focus = vector3d(10.0f, 5.0f, 20.0f);
  g_world_view.camera.m[3][0] = 900.0f;  // the camera is not the focus while the widget gives one
  // Set-up only is enough here, as the eye is placed before the buildings would be added. The
  // height is 5 + 200 x 1 = 205.
  radar_city_view_render(1.0f, false, true);
  EXPECT_FLOAT_EQ(scene->camera_position.x, 10.0f);
  EXPECT_FLOAT_EQ(scene->camera_position.y, 205.0f);
  EXPECT_FLOAT_EQ(scene->camera_position.z, 20.0f);
  // Zoom scales the height; without a focus of its own the radar follows the camera.
  g_radar_city_view.has_focus = false;
  g_world_view.camera.m[3][0] = 1.0f, g_world_view.camera.m[3][1] = 2.0f, g_world_view.camera.m[3][2] = 3.0f;
  // The camera's position is now the focus, so the eye's height is 2 + 200 x 2.5 = 502.
  radar_city_view_render(2.5f, false, true);
  EXPECT_FLOAT_EQ(scene->camera_position.x, 1.0f);
  EXPECT_FLOAT_EQ(scene->camera_position.y, 502.0f);
  EXPECT_FLOAT_EQ(scene->camera_position.z, 3.0f);
}

TEST_F(RadarView, SetUpOnlyLeavesTheSceneConfiguredAndEmpty) {
  data.shadow_lod_records.push_back({0, nullptr, nullptr, 0, 0, 0, 0, 0});
  g_world_view.view.set_identity();
  // A mark that the radar's own look-at would overwrite. Finding it afterwards shows that the
  // saved view is also put back on the early return of a set-up-only call.
  g_world_view.view.m[3][1] = -7.0f;
  radar_city_view_render(1.0f, true, true);
  // The frame's own view is back for what the game reads after the radar.
  EXPECT_FLOAT_EQ(g_world_view.view.m[3][1], -7.0f);
  EXPECT_FLOAT_EQ(g_world_view.view.m[1][1], 1.0f);
  EXPECT_EQ(scene->callbacks[1].function, &radar_scene_pre_render);
  EXPECT_EQ(scene->callbacks[3].function, &radar_scene_post_render);
  EXPECT_EQ(scene->clear_flags, 0u);
  EXPECT_FLOAT_EQ(scene->clear_colour[3], 1.0f);
  EXPECT_FLOAT_EQ(scene->aspect, 1.0f);
  EXPECT_FLOAT_EQ(scene->fov, 100.0f);
  EXPECT_FLOAT_EQ(scene->near_plane, 1.0f);
  EXPECT_FLOAT_EQ(scene->far_plane, 13000.0f);
  EXPECT_EQ(scene->depth_mode, 1);
  EXPECT_EQ(scene->depth_test_mode, 1);
  // The pixel rectangle 96-261 x 502-668 of the 1280 x 720 target.
  EXPECT_EQ(g_radar_city_view.rectangle.right, 261);
  // Pixels become -1 to 1 across the target: 96 of 1280 gives -0.85, 261 gives about -0.592 and
  // 668 of 720 about 0.856. The y value is not flipped, so larger means lower on the screen.
  EXPECT_FLOAT_EQ(scene->viewport[0], 96.0f / 1280.0f * 2.0f - 1.0f);
  EXPECT_FLOAT_EQ(scene->viewport[2], 261.0f / 1280.0f * 2.0f - 1.0f);
  EXPECT_FLOAT_EQ(scene->viewport[3], 668.0f / 720.0f * 2.0f - 1.0f);
  EXPECT_EQ(scene->opaque.count + scene->transparent.count, 0u);
  EXPECT_TRUE(shader.made.empty());
}

TEST_F(RadarView, OnlyTheBuildingLodSectionsOfListSixAreDrawnThroughTheRadarEffect) {
  // Four sections, one for each material: section 0 keeps the shared material given here and the
  // next lines replace the others. Each section gets its own list record, all at the same
  // position.
  test_mesh building(4, 0, 0, 0, 5, &shared);
  building.sections[1].material = &road;
  building.sections[2].material = &shell;
  building.sections[3].material = &roof;
  for (uint32_t s = 0; s < 4; ++s)
    data.shadow_lod_records.push_back({0, &building.mesh, &building.sections[s], 0, 30.0f, 0.0f, -40.0f, 0});
  // Only its address matters: it is stored in each record as the effect and compared below.
  static uint32_t radar_effect_stand_in = 0;
  g_radar_city_view.effect = &radar_effect_stand_in;
  radar_city_view_render(1.0f, false, false);
  // Section 1, the road, is skipped and the rest keep the order of the list.
  ASSERT_EQ(shader.made.size(), 3u);
  EXPECT_EQ(shader.made[0].material, &shared);
  EXPECT_EQ(shader.made[1].material, &shell);
  EXPECT_EQ(shader.made[2].material, &roof);
  for (const auto& made : shader.made) {
    // At the element's position, its record carrying the effect override,
    // and never culled by the radar's frustum.
    EXPECT_FLOAT_EQ(made.instance->local_to_world.m[3][0], 30.0f);
    EXPECT_FLOAT_EQ(made.instance->local_to_world.m[3][2], -40.0f);
    // The instance holds the pointer that instance_holder made from the record, so the cast leads
    // back to the parameters the radar wrote.
    auto* record = reinterpret_cast<mesh_instance_params*>(made.instance->instance_data);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(mesh_params_get(record, mesh_param.fx), reinterpret_cast<uintptr_t>(&radar_effect_stand_in));
    // Masked, so that other flags in the same word do not matter.
    EXPECT_EQ(made.instance->params[0] & ngl_instance_always_visible, ngl_instance_always_visible);
  }
}

// The tilt needs both up rows to have y below 0.5 and north_up off; the three renders take the
// case where all hold, then break one condition at a time.
TEST_F(RadarView, TheHeroAndCameraOnAWallTiltTheViewUnlessNorthIsUp) {
  entity hero(string_hash("HERO"), 0);
  ASSERT_NE(hero.world_po, nullptr);
  // Up along +x: the hero stands on a wall facing the x axis.
  hero.world_po->m[1][0] = 1.0f, hero.world_po->m[1][1] = 0.0f;
  // Starts from the current state so that only the hero differs.
  game_state_record on_the_wall = g_game_state;
  on_the_wall.hero = &hero;
  scoped_game_state game(on_the_wall);
  g_world_view.camera.m[1][0] = 1.0f, g_world_view.camera.m[1][1] = 0.0f;  // the camera on the wall too
  radar_city_view_render(1.0f, false, true);
  // A reference into the global state: the tilted values must be checked before the next render
  // overwrites them.
  const vector3d& d = g_radar_city_view.view_direction;
  const float n = std::sqrt(0.25f + 1.0f);
  // The hero's up (1, 0, 0) gives (-0.5, -1, 0) before normalising, about (-0.447, -0.894, 0):
  // still mostly down, but leaning against the hero's up.
  EXPECT_NEAR(d.x, -0.5f / n, 1e-6f);
  EXPECT_NEAR(d.y, -1.0f / n, 1e-6f);
  EXPECT_NEAR(d.z, 0.0f, 1e-6f);
  radar_city_view_render(1.0f, true, true);
  EXPECT_FLOAT_EQ(g_radar_city_view.view_direction.y, -1.0f);
  // The hero alone on a wall keeps the radar straight down.
  g_world_view.camera.set_identity();
  // The camera's up is (0, 1, 0) again, and its y of 1 fails the 0.5 test.
  radar_city_view_render(1.0f, false, true);
  EXPECT_FLOAT_EQ(g_radar_city_view.view_direction.y, -1.0f);
}

// The two callbacks on a running renderer (a 64 x 48 back buffer).
class RadarBlits : public ngl_overlay_test::renderer_test {
 protected:
  // The base class brings the renderer up first, since the blitter's init and the textures are
  // made on its device. The callbacks reach the blitter through g_post_process_chain, so the
  // fixture installs its own chain there and keeps ownership of it.
  void SetUp() override {
    renderer_test::SetUp();
    saved = g_radar_city_view;
    saved_chain = g_post_process_chain;
    g_post_process_chain = chain.get();
    ASSERT_NE(chain->blitter, nullptr);
    chain->blitter->init();
    background = nglCreateTexture(0, D3DFMT_A8R8G8B8, 4, 4, 1, 1);
    mask = nglCreateTexture(0, D3DFMT_A8R8G8B8, 4, 4, 1, 1);
    g_radar_city_view.background = background;
    g_radar_city_view.mask = mask;
    // Written directly, because the callbacks paint the stored rectangle and no radar render runs
    // here. It is 20 x 16 pixels and lies inside the back buffer with room for the frame on all
    // sides.
    g_radar_city_view.rectangle = {8, 30, 28, 46};
  }
  void TearDown() override {
    // Restored before the textures are destroyed, so the global state does not keep pointers to
    // them.
    g_radar_city_view = saved;
    nglDestroyTexture(background);
    nglDestroyTexture(mask);
    g_post_process_chain = saved_chain;
    chain.reset();  // its blitter's device objects go before the device
    renderer_test::TearDown();
  }
  // The draw made by the last callback, with the calls after it.
  const d3d9_draw_snapshot& last_draw() { return d3d9_control_current_frame().draws.back(); }
  // Looks through all the changes logged with the draw, so a state written several times matches
  // if any of the writes had this value.
  static bool changed(const d3d9_draw_snapshot& d, uint32_t state, uint32_t value) {
    for (const auto& c : d.state_changes)
      if (c.first == state && c.second == value) return true;
    return false;
  }

  radar_city_view_state saved{};
  std::unique_ptr<post_process_chain> chain = std::make_unique<post_process_chain>();
  post_process_chain* saved_chain = nullptr;
  nglTexture* background = nullptr;
  nglTexture* mask = nullptr;
};

TEST_F(RadarBlits, TheBackgroundFillsTheRadarAndTheMaskAFramedRectangle) {
  const size_t before = d3d9_control_current_frame().draws.size();
  radar_scene_pre_render(nullptr);
  ASSERT_EQ(d3d9_control_current_frame().draws.size(), before + 1);
  // A copy, since last_draw returns a reference into the frame's list of draws, which the second
  // callback adds to.
  const d3d9_draw_snapshot under = last_draw();
  EXPECT_EQ(under.viewport.X, 8u);
  EXPECT_EQ(under.viewport.Y, 30u);
  EXPECT_EQ(under.viewport.Width, 20u);
  EXPECT_EQ(under.viewport.Height, 16u);
  EXPECT_EQ(under.pixel_shader_id, ngl_builtin_pixel_program(ngl_ps_radar_blit));
  EXPECT_EQ(under.textures[0], background->d3d_texture);
  // The background is drawn at depth 1, the far end of the range, so it must pass whatever the
  // depth buffer holds.
  EXPECT_TRUE(changed(under, D3DRS_ZFUNC, D3DCMP_ALWAYS));
  EXPECT_TRUE(changed(under, D3DRS_ALPHAFUNC, D3DCMP_GREATER));
  EXPECT_TRUE(changed(under, D3DRS_ALPHABLENDENABLE, TRUE));
  // The comparison goes back to less-or-equal once the blit is drawn.
  EXPECT_EQ(nglStateCache.render_states[D3DRS_ZFUNC], static_cast<uint32_t>(D3DCMP_LESSEQUAL));

  // Half width 10, margin 0.5: a quarter pixel more on each side, truncated.
  radar_scene_post_render(nullptr);
  const d3d9_draw_snapshot over = last_draw();
  // The edges 7.75, 29.75, 28.25 and 46.25 truncate to 7, 29, 28 and 46. The quarter pixel
  // therefore adds a whole one at the left and top and nothing at the right and bottom, which
  // makes 21 x 17.
  EXPECT_EQ(over.viewport.X, 7u);
  EXPECT_EQ(over.viewport.Y, 29u);
  EXPECT_EQ(over.viewport.Width, 21u);
  EXPECT_EQ(over.viewport.Height, 17u);
  EXPECT_EQ(over.textures[0], mask->d3d_texture);
}

TEST_F(RadarBlits, WithoutATextureNothingIsDrawn) {
  g_radar_city_view.background = nullptr;
  // Compared with a count taken beforehand, so draws already in the frame do not matter. The null
  // texture ends radar_blit before it touches any blend or shader state.
  const size_t before = d3d9_control_current_frame().draws.size();
  radar_scene_pre_render(nullptr);
  EXPECT_EQ(d3d9_control_current_frame().draws.size(), before);
}

}  // namespace
