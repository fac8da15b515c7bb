/*
 * Checks the frame render mainly through the log of renderer calls it leaves, in which an entry
 * names the call, the scene that was current and sometimes the arguments. The fixture adds a
 * camera, one region and an optional hero to the app's world, and a test renders a frame and
 * compares the log, the scenes or g_world_view with what it expects. Much of the state is global,
 * so flags, hooks and observers that a test changes are put back by the test or by TearDown, and
 * the log is reset between frames that are counted separately.
 */
#include "app/game/game_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/world_frame/frame_observers.h"
#include "app/game/game_test_support.h"
#include "core/base/service_table.h"
#include "entity/frame/moved_entity_list.h"
#include "hero/cameras/camera.h"
#include "render/lights/frame_lights.h"
#include "render/ngl/ngl.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/city/render_data/camera_render_data.h"
#include "render/city/far_away_list.h"
#include "render/city/render_data/render_data.h"
#include "render/city/render_data/frame_render_data.h"
#include "render/city/passes/shadows.h"
#include "render/city/passes/world_scene.h"
#include "render/city/view/world_view.h"
#include "render/city/entity_sphere_region_job_type.h"
#include "physics/collision/static_world/region_lists.h"
#include "render/trees/tree_manager.h"
#include "render/trees/tree_wind.h"
#include "ui/front_end.h"
#include "ui/movies/movie_manager.h"
#include "ui/zoommap/igo_zoom_map.h"
#include "world/effects/particles/efx.h"
#include "world/missions/cutscenes/cut_scene_player.h"
#include "world/missions/mission_manager.h"
#include "world/streaming/regions/region.h"

namespace {

// Reads the frame still being recorded. Once nglPresent has run, the same entries are found under
// the last frame instead.
std::vector<std::string> frame_calls() { return ngl_call_names(ngl_current_frame()); }

// Compares whole entries, so the scene in brackets and any arguments must match too.
bool has(const std::vector<std::string>& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// The closing bracket is part of the search, so "game::render" does not match entries of
// "game::render (clear)".
bool any_in_scene(const std::vector<std::string>& calls, const std::string& scene) {
  for (const std::string& c : calls)
    if (c.find("[" + scene + "]") != std::string::npos) return true;
  return false;
}

class GameRender : public game_test::app_fixture {
 protected:
  void SetUp() override {
    game_test::app_fixture::SetUp();
    // Drops what the base set-up logged; the tests that compare the whole log would otherwise find
    // extra entries at its start.
    ngl_reset_frame();
  }
  void TearDown() override {
    // The zoom map is a local of the test body and is gone by now, so the pointer is dropped
    // before anything can ask for it.
    g_ui_zoom_map = nullptr;
    if (g_world != nullptr) {
      // The world and the game let go of the hero and the camera before these are deleted below.
      g_world->hero = nullptr;
      g_game->world_running = false;
    }
    g_game->current_camera = nullptr;
    if (view_ != nullptr) {
      // The membership was written straight into the array, so it is taken out by hand before the
      // delete, as for the hero below.
      view_->region_count = 0;
      delete view_;
    }
    if (hero_ != nullptr) {
      hero_->region_count = 0;
      delete hero_;
    }
    far_away_list_clear();
    ngl_reset_frame();
    // Comes last because the steps above still use the game and the world.
    game_test::app_fixture::TearDown();
  }

  // A running world whose camera stands in a region, the camera at the
  // origin looking along z; the hero `hero_distance` units ahead of it in
  // the same region (none for a negative distance).
  void world_in_region(float hero_distance) {
    g_game->world_running = true;
    // Owned by the fixture and deleted in TearDown. A second call replaces the pointer without
    // freeing the first camera, so a test that calls this in a loop must delete it itself.
    view_ = new camera(string_hash("CHASE_CAM"), nullptr);
    view_->regions[0] = &district_;
    view_->region_count = 1;
    g_game->current_camera = view_;
    // Zero is a valid distance and puts the hero at the camera; a negative one leaves hero_ null
    // and the world without a hero.
    if (hero_distance >= 0.0f) {
      hero_ = new entity(string_hash(0x77u), 0);
      hero_->regions[0] = &district_;
      hero_->region_count = 1;
      matrix4x4 at;
      at.set_identity();
      at.m[3][2] = hero_distance;
      hero_->set_abs_po(at);
      g_world->hero = hero_;
    }
    // Names the same caller that game_render passes to the camera update, so that the update is
    // done inside the rendered frame and shows in its log.
    render_data_set_update_mode(render_data_caller_frame_render);
  }

  // A member, so it outlives the camera and hero that point at it: both are deleted in TearDown,
  // before the fixture's members go.
  region district_{mString("district_a")};
  camera* view_ = nullptr;
  entity* hero_ = nullptr;
};

TEST_F(GameRender, AFullScreenMovieIsAllTheFrameDraws) {
  // The world runs on purpose: the movie must win although there is a world to draw.
  g_game->world_running = true;
  g_movie_manager->state = movie_manager::state_playing;
  g_movie_settings.full_screen = true;
  g_game->render();
  // The light callbacks and the flicker update come before the movie test in game_render, so they
  // are logged in this short path too.
  const std::vector<std::string> expected = {
      "nglSetSceneCallback[NGL Root](0)", "nglSetSceneCallback[NGL Root](4)", "light_flickers_render_update[NGL Root]",
      "movie_manager::render[NGL Root]"};
  EXPECT_EQ(frame_calls(), expected);
  EXPECT_EQ(ngl_current_settings().present_interval, 4);
  // Both are globals, and a movie left playing would cut the frames of later tests short.
  g_movie_manager->state = movie_manager::state_idle;
  g_movie_settings.full_screen = false;
}

TEST_F(GameRender, WithoutAWorldOnlyTheOverlayIsDrawn) {
  g_game->world_running = false;
  g_game->render();
  const std::vector<std::string> expected = {
      "nglSetSceneCallback[NGL Root](0)", "nglSetSceneCallback[NGL Root](4)", "light_flickers_render_update[NGL Root]",
      "FEManager::DrawIGO[NGL Root]"};
  std::vector<std::string> calls = frame_calls();
  EXPECT_EQ(calls, expected);
  EXPECT_FALSE(any_in_scene(calls, "game::render"));
  // The light callbacks sit in the frame's scene; a second render in the same
  // frame leaves them.
  EXPECT_EQ(nglGetSceneCallback(0), &frame_light_rebuild);
  EXPECT_EQ(nglGetSceneCallback(4), &light_grids_release);
  ngl_reset_frame();
  nglSetSceneCallback(0, render_data_empty_callback, nullptr);
  ngl_reset_frame();
}

// The frame render asks for the camera's region membership to be brought
// up to date: the camera joins the moved entities the region pass refiles.
TEST_F(GameRender, TheFrameRenderAsksForTheCamerasRegions) {
  // Empties the list first, so a handle found after the render was put there by that render.
  moved_entity_list_process();
  world_in_region(2.4f);
  g_game->render();
  const uint32_t* begin = moved_entity_list;
  const uint32_t* end = begin + moved_entity_list_count();
  // The list holds handles, not pointers, and its length is read after the render.
  EXPECT_NE(std::find(begin, end, view_->handle), end);
  // Takes the camera off the list while it still exists; TearDown deletes it.
  moved_entity_list_process();
}

// Compares the whole log, so a logged call that is added, dropped or moved fails here, and a
// deliberate change of order has to be made in this list as well. The hero stands 2.4 units away,
// which gives near planes of 0.4 for the main scene and 0.21 for the pre-pass.
TEST_F(GameRender, TheFullFrameOpensItsScenesAndRunsItsPassesInOrder) {
  world_in_region(2.4f);
  g_game->render();
  // The 54.5387 in the perspective entries is the vertical angle for 69 degrees across at 4:3. The
  // tangent of 34.5 degrees is 0.687; divided by 1.333 it is 0.515, whose arctangent is 27.27
  // degrees, and twice that is 54.54.
  const std::vector<std::string> expected = {
      "nglSetSceneCallback[NGL Root](0)",
      "nglSetSceneCallback[NGL Root](4)",
      "light_flickers_render_update[NGL Root]",
      // the frame render's camera update
      "camera_region_refresh[NGL Root]",
      "world_view_from_camera[NGL Root]",
      "view_frustum_update[NGL Root]",
      "nglSetScenePerspective[NGL Root](54.5387 0.3 13000)",
      "frame_render_data::clear[NGL Root]",
      "region_visibility_update[NGL Root]",
      "region_mesh_collect[NGL Root]",
      "lod_list_collect[NGL Root]",
      "occluder_collect[NGL Root]",
      "render_data_job_submit[NGL Root]",
      // the parent scene, the shadow scenes (no light: left empty), switch objects
      "nglSetClearFlags[NGL Root](0)",
      "nglSetClearDepth[NGL Root](0)",
      "view_frustum_update[NGL Root]",
      "nglSetScenePerspective[NGL Root](54.5387 0.3 13000)",
      "shadow_scenes_render[NGL Root]",
      "nglListBeginScene[NGL Root](0)",
      "nglSetSceneName[render_shadows0](render_shadows0)",
      "nglSetSceneCallback[render_shadows0](1)",
      "nglSetSceneCallback[render_shadows0](3)",
      "nglListEndScene[render_shadows0]",
      "nglListBeginScene[NGL Root](0)",
      "nglSetSceneName[render_shadows1](render_shadows1)",
      "nglSetSceneCallback[render_shadows1](1)",
      "nglSetSceneCallback[render_shadows1](3)",
      "nglListEndScene[render_shadows1]",
      "switch_objects_render[NGL Root]",
      // the main scene and its clear scene
      "nglListBeginScene[NGL Root](0)",
      "nglSetSceneName[game::render](game::render)",
      "nglSetScenePerspective[game::render](54.5387 0.3 13000)",
      "nglSetSceneAspect[game::render](1.33333)",
      "nglSetSceneTargetFlagsA[game::render](off on off)",
      "nglSetSceneTargetFlagsB[game::render](off on off)",
      "nglSetSceneHookValue[game::render](1)",
      "nglSetClearFlags[game::render](0)",
      "nglListBeginScene[game::render](0)",
      "nglSetSceneName[game::render (clear)](game::render (clear))",
      "nglSetClearFlags[game::render (clear)](7)",
      "nglSetClearColor[game::render (clear)](0 0 0 0)",
      "nglSetSceneHookValue[game::render (clear)](1)",
      "nglListEndScene[game::render (clear)]",
      // the camera's view again, after the shadow scenes' light cameras
      "world_view_from_camera[game::render]",
      "view_frustum_update[game::render]",
      "nglSetScenePerspective[game::render](54.5387 0.3 13000)",
      // world_render
      "world_view_from_camera[game::render]",
      "render_data_job_finish[game::render]",
      "nglSetSceneMatrix[game::render]",
      "nglSceneUpdateMatrices[game::render]",
      "global_lighting_environment_apply[game::render]",
      "ngl_scene_copy[game::render]",
      "nglSetSceneCallback[game::render](1)",
      "nglSetSceneCallback[game::render](2)",
      "nglSetSceneCallback[game::render](3)",
      "nglSetSceneTargetFlagsA[game::render](off on off)",
      "nglSetSceneTargetFlagsB[game::render](on on off)",
      "render_data_post_process_setup[game::render]",
      "nglSetSceneCallback[game::render](4)",
      "nglListBeginScene[game::render](1)",
      "nglSetSceneName[Z pre pass](Z pre pass)",
      "nglSetClearFlags[Z pre pass](0)",
      "nglSetSceneStencilMode[Z pre pass](1)",
      "nglSetSceneDepthMode[Z pre pass](1)",
      "nglSetSceneUserFlag[Z pre pass](0)",
      "nglSetScenePerspective[Z pre pass](54.5387 0.21 13000)",
      "nglSceneUpdateMatricesIfDirty[Z pre pass]",
      "nglListEndScene[Z pre pass]",
      "nglSetCurrentScene[Z pre pass](Z pre pass)",
      "lod_building_render[Z pre pass](1)",
      "nglSetCurrentScene[game::render](game::render)",
      "nglSetCurrentScene[game::render](game::render)",
      "nglSetScenePerspective[game::render](54.5387 0.4 13000)",
      "nglSceneUpdateMatricesIfDirty[game::render]",
      "tree_render_lists_build[game::render]",
      "tree_render_lists_flush[game::render]",
      "lod_list_render[game::render]",
      "environment_render_sky[game::render]",
      "efx_draw[game::render]",
      // vehicles, fake peds, zombies, colour adjustments, effects
      "traffic_render_update[game::render]",
      "fake_peds_draw[game::render]",
      "zombie_crowd::draw_impostors[game::render]",
      "traffic_draw[game::render]",
      "colour_adjustments_draw[game::render]",
      "Ise::Manager::render[game::render]",
      "nglListEndScene[game::render]",
      "FEManager::DrawIGO[NGL Root]",
      // the HUD's radar: its own scene looking down on the city
      "nglListBeginScene[NGL Root](0)",
      "radar_city_view_render[NGL Scene](1 0 0)",
      "nglSetSceneName[radar](radar)",
      "nglSetSceneCallback[radar](1)",
      "nglSetSceneCallback[radar](3)",
      "nglSetClearFlags[radar](0)",
      "nglSetClearColor[radar](0 0 0 1)",
      "nglSetSceneAspect[radar](1)",
      "nglSetScenePerspective[radar](100 1 13000)",
      "nglSetSceneMatrix[radar]",
      "nglSetSceneDepthMode[radar](1)",
      "nglSetSceneStencilMode[radar](1)",
      "nglSceneUpdateMatricesIfDirty[radar]",
      "nglListEndScene[radar]",
      // the late world pass in the main scene
      "nglSetCurrentScene[game::render](game::render)",
      "lego_render[game::render]",
      "region_mesh_render[game::render]",
      "render_data_sky_shadow_setup[game::render]",
      "render_data_sun_shadow_setup[game::render]",
      "shadow_casters_render[game::render]",
      "nglSetCurrentScene[render_shadows0](render_shadows0)",
      "lod_building_render[render_shadows0](0)",
      "nglSetCurrentScene[render_shadows1](render_shadows1)",
      "lod_building_render[render_shadows1](0)",
      "nglSetCurrentScene[render_shadows0](render_shadows0)",
      "tree_render_lists_flush[render_shadows0]",
      "nglSetCurrentScene[render_shadows1](render_shadows1)",
      "tree_render_lists_flush[render_shadows1]",
      "nglSetCurrentScene[game::render](game::render)",
      "entity_visibility_update[game::render]",
      "render_data_region_shadows_draw[game::render]",
      "nglListEndScene[game::render]",
  };
  EXPECT_EQ(frame_calls(), expected);
  EXPECT_EQ(render_camera.camera_region, &district_);
  // Stops the test here on null, since the lines below dereference the scene.
  ASSERT_NE(z_prepass_scene, nullptr);
  EXPECT_TRUE(z_prepass_scene->prepass);
  // A copy of the main scene: its camera and projection, its own lists.
  nglScene* main_scene = z_prepass_scene->parent;
  ASSERT_NE(main_scene, nullptr);
  EXPECT_STREQ(main_scene->name, "game::render");
  // The clear scene is a child as well but was opened earlier, so the pre-pass is the last one.
  EXPECT_EQ(main_scene->last_child, z_prepass_scene);
  EXPECT_FLOAT_EQ(z_prepass_scene->aspect, main_scene->aspect);
  // The value comes from a subtraction in single precision, 0.4 less 0.19, hence the tolerance.
  EXPECT_NEAR(z_prepass_scene->near_plane, 0.21f, 1e-6f);
  EXPECT_FLOAT_EQ(main_scene->near_plane, 0.4f);
  // The main scene already had callback 4 and its target flags when the pre-pass was opened. Their
  // absence here shows that the child takes over the camera but not these, so the post-processing
  // is not run for the pre-pass too.
  EXPECT_EQ(z_prepass_scene->callbacks[4].function, nullptr);
  EXPECT_EQ(z_prepass_scene->target_flags, 0u);
  EXPECT_EQ(main_scene->target_flags, 0x10u | 0x20u | 0x2u);
  EXPECT_FLOAT_EQ(g_world_view.entity_reach, 250.0f);
  // world_render hands this over just before it draws the particles, and it stays set after the
  // frame.
  EXPECT_EQ(efx_get_sort_callback(), &render_data_effect_sort);
  EXPECT_EQ(efx_get_mesh_hook(), &mesh_add_with_district_lights);
  // Next frame's region meshes are culled against this frame's world scene;
  // the world scene ends with the post-process chain.
  ASSERT_NE(g_world_view.culling_scene, nullptr);
  EXPECT_FLOAT_EQ(g_world_view.culling_scene->fov, main_scene->fov);
  EXPECT_FLOAT_EQ(g_world_view.culling_scene->aspect, main_scene->aspect);
  // Without a parent the copy stands outside the frame's scene tree, which goes with the present,
  // so the next frame can still read it.
  EXPECT_EQ(g_world_view.culling_scene->parent, nullptr);
  EXPECT_EQ(main_scene->callbacks[4].function, &world_scene_post_render);
  // The visible-region list has room for every region of the table plus one.
  EXPECT_GE(g_frame_render_data->visible_regions.capacity, 1u);
  // After the present the scene callbacks are gone with the frame's scenes.
  nglPresent();
  // The present moves the log to the last frame and adds no entry to it, so the same list must
  // match.
  EXPECT_EQ(ngl_call_names(ngl_last_frame()), expected);
}

TEST_F(GameRender, WithTheZoomMapOpenOnlyTheOverlayAndTheEffectsDrawOverTheWorld) {
  world_in_region(2.4f);
  // The map lives on the stack and g_ui_zoom_map merely points at it; TearDown clears the pointer.
  IGO3DZoomMap zoom;
  zoom.open = 1;
  g_ui_zoom_map = &zoom;
  g_game->render();
  std::vector<std::string> calls = frame_calls();
  // The entries are left out in three places: game_render's own checks, the early return in
  // world_render and the one at the top of shadow_render_pass.
  for (const char* skipped :
       {"shadow_scenes_render[NGL Root]", "tree_render_lists_build[game::render]", "lego_render[game::render]",
        "region_mesh_render[game::render]", "shadow_casters_render[game::render]",
        "entity_visibility_update[game::render]",
        "traffic_render_update[game::render]", "fake_peds_draw[game::render]",
        "zombie_crowd::draw_impostors[game::render]", "traffic_draw[game::render]",
        "colour_adjustments_draw[game::render]", "efx_draw[game::render]",
        "render_data_sky_shadow_setup[game::render]", "render_data_region_shadows_draw[game::render]"})
    EXPECT_FALSE(has(calls, skipped)) << skipped;
  // These stay because world_render opens the pre-pass and draws the LOD list before its zoom map
  // return, and game_render runs the effects and the overlay without asking about the map.
  for (const char* kept : {"lod_list_render[game::render]", "Ise::Manager::render[game::render]",
                           "FEManager::DrawIGO[NGL Root]", "nglSetSceneName[Z pre pass](Z pre pass)"})
    EXPECT_TRUE(has(calls, kept)) << kept;
  // The shadow pass leaves the main scene untouched.
  ASSERT_GE(calls.size(), 2u);
  // Making the scene current and closing it follow each other directly, so the late pass returned
  // before logging anything.
  EXPECT_EQ(calls[calls.size() - 2], "nglSetCurrentScene[game::render](game::render)");
  EXPECT_EQ(calls.back(), "nglListEndScene[game::render]");
  zoom.open = 0;
  zoom.in_transition = 1;  // the transition alone counts too
  EXPECT_TRUE(ui_zoom_map_is_open());
}

// The point after the world's drawing comes once the frame has drawn all it
// draws, and only in a frame that draws the world.
std::vector<size_t> drawn_calls_seen;
// The observer below captures nothing, so what it sees goes into variables outside the test, which
// the test clears first.
world* drawn_world_seen = nullptr;

TEST_F(GameRender, TheWorldDrawnObserversRunAfterTheLastPassOfAWorldFrame) {
  drawn_calls_seen.clear();
  drawn_world_seen = nullptr;
  frame_observer_add(frame_point_world_rendered, [](world* w, float) {
    // Notes how long the log was when the observer ran; the length is compared with the finished
    // frame's further down.
    drawn_calls_seen.push_back(frame_calls().size());
    drawn_world_seen = w;
  });
  g_game->render();  // no world running
  // A frame without a world notifies the front-end point, so this observer must not have run.
  EXPECT_EQ(drawn_calls_seen, std::vector<size_t>{});
  // Starts the log afresh, so that the length taken below counts the world frame alone.
  ngl_reset_frame();
  world_in_region(2.4f);
  g_game->render();
  // Observers are global; this one must not run in later tests.
  frame_observers_clear();
  // Equal lengths mean that nothing was logged after the notification, and a single element means
  // that it came once.
  EXPECT_EQ(drawn_calls_seen, std::vector<size_t>{frame_calls().size()});
  EXPECT_EQ(drawn_world_seen, g_world);
}

TEST_F(GameRender, ACameraOutsideEveryRegionStopsTheWorldAfterItsSceneSetUp) {
  world_in_region(-1.0f);
  // Takes the region away again before the render, so the camera update finds none for
  // render_camera.
  view_->region_count = 0;
  g_game->render();
  std::vector<std::string> calls = frame_calls();
  EXPECT_EQ(render_camera.camera_region, nullptr);
  auto setup = std::find(calls.begin(), calls.end(), "ngl_scene_copy[game::render]");
  // The iterator is dereferenced below, so the test stops here if the copy was not logged.
  ASSERT_NE(setup, calls.end());
  // Callback 4 follows the copy at once. In a full frame slots 1 to 3 would be set first, so this
  // shows the early return was taken.
  EXPECT_EQ(*(setup + 1), "nglSetSceneCallback[game::render](4)");
  EXPECT_FALSE(any_in_scene(calls, "Z pre pass"));
  EXPECT_FALSE(has(calls, "shadow_casters_render[game::render]"));
  EXPECT_TRUE(has(calls, "Ise::Manager::render[game::render]"));
  // Of the late pass, the region shadow draw does not ask for a camera region, unlike the shadow
  // casters.
  EXPECT_TRUE(has(calls, "render_data_region_shadows_draw[game::render]"));
}

TEST_F(GameRender, TheNearPlaneFollowsTheHeroOrTheCutScene) {
  struct row {
    bool playing;
    bool has_scene;
    float scene_near;
    float distance;
    float expected;
  };
  // The columns are playing, has a scene, the scene's near plane, the distance and the result. A
  // distance of 2.6 gives 0.6 and is cut to 0.5, and 0 gives -2 and is raised to 0.3. In the last
  // two rows a cut scene plays: 0.7 is used although it is above the upper limit, and without a
  // current scene it is ignored for 0.25.
  const row rows[] = {
      {false, false, 0.0f, 2.1f, 0.3f},  {false, false, 0.0f, 2.6f, 0.5f}, {false, false, 0.0f, 2.4f, 0.4f},
      {false, false, 0.0f, 0.0f, 0.3f},  {false, false, 0.0f, 90.0f, 0.5f}, {true, true, 0.7f, 2.4f, 0.7f},
      {true, false, 0.7f, 2.4f, 0.25f},
  };
  for (const row& r : rows)
    EXPECT_NEAR(near_plane_for(r.playing, r.has_scene, r.scene_near, r.distance), r.expected, 1e-5f) << r.distance;

  // Through the frame: the pre-pass lies 0.19 in front of the main scene
  // (both at the vertical field of view of the camera's 69 degrees).
  for (float distance : {2.1f, 2.6f}) {
    world_in_region(distance);
    // Without the reset the second round would also find the entries of the first.
    ngl_reset_frame();
    g_game->render();
    std::vector<std::string> calls = frame_calls();
    bool near = distance < 2.5f;
    EXPECT_TRUE(has(calls, near ? "nglSetScenePerspective[Z pre pass](54.5387 0.11 13000)"
                                : "nglSetScenePerspective[Z pre pass](54.5387 0.31 13000)"));
    EXPECT_TRUE(has(calls, near ? "nglSetScenePerspective[game::render](54.5387 0.3 13000)"
                                : "nglSetScenePerspective[game::render](54.5387 0.5 13000)"));
    // The fixture has room for one camera and one hero, so both are freed before the next round
    // makes new ones. The pointers are set to null so that TearDown does not delete them a second
    // time.
    g_world->hero = nullptr;
    hero_->region_count = 0;
    delete hero_;
    hero_ = nullptr;
    view_->region_count = 0;
    delete view_;
    view_ = nullptr;
  }
}

TEST_F(GameRender, ACutSceneWidensTheDrawDistanceUnlessItKeepsTheNearRange) {
  world_in_region(-1.0f);
  g_cut_scene_player->playing = true;
  // Setting the player's flag is not enough: the render reads the published copy in the game
  // state, so it has to be published after each change.
  g_cut_scene_player->publish_playing();
  g_cut_scene_player->scene_flags = 0;
  g_game->render();
  EXPECT_FLOAT_EQ(g_world_view.entity_reach, 2500.0f);
  g_cut_scene_player->scene_flags = cut_scene_player::scene_flag_keep_near;
  // No log reset is needed between the two renders, since the test reads just the reach, which
  // each render sets anew.
  g_game->render();
  EXPECT_FLOAT_EQ(g_world_view.entity_reach, 250.0f);
  g_cut_scene_player->playing = false;
  // Published again as well, or later frames would still count as part of a cut scene.
  g_cut_scene_player->publish_playing();
  g_cut_scene_player->scene_flags = 0;
}

TEST_F(GameRender, SkippingRegionMeshesLeavesTheLegosAndRegionMeshesOutOfTheLateWorldPass) {
  world_in_region(2.4f);
  g_world_view.skip_region_meshes = true;
  g_game->render();
  std::vector<std::string> calls = frame_calls();
  // A global, so it is put back before the checks; the log has already been copied.
  g_world_view.skip_region_meshes = false;
  EXPECT_FALSE(has(calls, "lego_render[game::render]"));
  EXPECT_FALSE(has(calls, "region_mesh_render[game::render]"));
  // The LOD records and the entities are still drawn.
  EXPECT_TRUE(has(calls, "lod_list_render[game::render]"));
  EXPECT_TRUE(has(calls, "entity_visibility_update[game::render]"));
  EXPECT_TRUE(has(calls, "shadow_casters_render[game::render]"));
}

TEST_F(GameRender, TheHiveMissionFlag) {
  struct row {
    const char* name;
    bool playing;
    bool expected;
  };
  // The near misses matter most: "act4_" is one character short of the prefix, the other spellings
  // differ in case, and a suffix spoils the second name because it is compared whole. A playing
  // cut scene turns even a matching name off.
  const row rows[] = {
      {"act4_hive_entrance", false, true}, {"act4_h", false, true},           {"ACT4_HIVE", false, false},
      {"act4_", false, false},             {"Act3_Skarth_Hive", false, true}, {"act3_skarth_hive", false, false},
      {"Act3_Skarth_Hive2", false, false}, {"act4_hive_entrance", true, false}, {"", false, false},
      {nullptr, false, false},
  };
  for (const row& r : rows)
    EXPECT_EQ(hive_mission_flag_for(r.name, r.playing), r.expected) << (r.name ? r.name : "(none)") << r.playing;

  // The frame sets it from the running mission, and it skips the sky and sun
  // shadow set-ups.
  world_in_region(-1.0f);
  // Not a hive by its name, but its first six characters match, which is all the rule compares.
  g_mission_manager->running.name = "act4_hq_assault";
  g_mission_manager->state = ms_in_mission;
  g_game->render();
  EXPECT_TRUE(hive_mission_flag);
  std::vector<std::string> calls = frame_calls();
  EXPECT_FALSE(has(calls, "render_data_sky_shadow_setup[game::render]"));
  EXPECT_FALSE(has(calls, "render_data_sun_shadow_setup[game::render]"));
  EXPECT_TRUE(has(calls, "render_data_region_shadows_draw[game::render]"));
  // The name stays set while the state changes, so the flag has to fall because no mission is
  // running any more. It also leaves the manager outside a mission for the next test.
  g_mission_manager->state = ms_between_missions;
  g_game->render();
  EXPECT_FALSE(hive_mission_flag);
}

TEST_F(GameRender, FailedHandleLookupsAreTriedAgainEachFrame) {
  // Handles found by an earlier frame would be skipped by the lookup and spoil the counts below.
  g_frame_render_handles = {};
  frame_render_handles_lookup();
  // Nothing is loaded here: every handle stays 0 and is asked for again.
  EXPECT_EQ(g_frame_render_handles.highlight_fx[0], nullptr);
  EXPECT_EQ(g_frame_render_handles.horizon_cloud_texture, nullptr);
  ngl_resource_hook saved = nglGetResourceHook();
  // Static so that the hook, which captures nothing, can reach it. A static keeps its value if the
  // test runs again in the same process, hence the reset on the next line.
  static int asked = 0;
  asked = 0;
  static char texture;
  // Counts each request but answers one name; the others leave the handle null, so the next call
  // asks for them again.
  nglSetResourceHook([](void** handle, uint32_t name_hash, uint32_t, void**) {
    ++asked;
    if (name_hash == compute_string_hash("dithertexture")) *handle = &texture;
  });
  frame_render_handles_lookup();
  // The radar material comes from the material set and not through this hook, so it is not part of
  // the count.
  EXPECT_EQ(asked, 11);  // the eight FX and three textures
  EXPECT_EQ(g_frame_render_handles.dither_texture, &texture);
  frame_render_handles_lookup();
  // The second round adds ten requests to the first eleven.
  EXPECT_EQ(asked, 21);  // all but the dither texture, found last frame
  nglSetResourceHook(saved);
  // The dither handle points at this test's own byte, which must not be left for a later frame to
  // draw with.
  g_frame_render_handles = {};
}

std::vector<vector3d> tree_centres;
// Stands in for the region search by sphere: it notes the centre asked for and reports no regions
// found.
int32_t note_tree_centre(const vector3d& centre, float, region**, uint32_t) {
  tree_centres.push_back(centre);
  return 0;
}

TEST_F(GameRender, TheTreesUpdateAroundTheHeroEachWorldFrameButNotUnderTheZoomMap) {
  tree_centres.clear();
  // Starts from the current table, so the other services go on working and just the search is
  // replaced. The scoped install takes the replacement out again when the test ends.
  region_record_services fake = region_records();
  fake.regions_for_sphere = note_tree_centre;
  scoped_install<region_record_services> install(region_records, fake);
  world_in_region(2.4f);
  const uint32_t advances = tree_wind().advances();
  g_game->render();
  // One search for the frame; the element is read below, so an empty list must stop the test.
  ASSERT_EQ(tree_centres.size(), 1u);
  EXPECT_FLOAT_EQ(tree_centres[0].z, 2.4f) << "the hero's position, not the camera's";
  // Compared with the count taken before the render, since the wind is shared and may have
  // advanced in earlier tests.
  EXPECT_EQ(tree_wind().advances(), advances + 1);
  IGO3DZoomMap zoom;
  zoom.open = 1;
  g_ui_zoom_map = &zoom;
  ngl_reset_frame();
  g_game->render();
  // Still the one centre of the first frame: under the zoom map world_main_lists_draw skips the
  // trees altogether.
  EXPECT_EQ(tree_centres.size(), 1u);
  tree_manager_shutdown();
}

}  // namespace
