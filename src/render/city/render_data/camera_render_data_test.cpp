/*
 * Tests the camera's per-frame update against fake game services. The fixture installs the fakes
 * and a fixed display shape, then sets the renderer up, so each test starts from a camera at (10,
 * 20, 30) with no hero. A test changes the fake world, runs the update and checks the copied
 * camera values, the recorded calls or the job queue. Much of this state is global, so the
 * tear-down puts back what the set-up replaced.
 */
#include "render/city/render_data/camera_render_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/process_flags.h"
#include "core/jobs/job_queue.h"
#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "entity/model/services/game_state.h"
#include "render/ngl/ngl.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/render_game_services.h"
#include "render/city/render_data/render_data.h"
#include "render/city/render_data/frame_render_data.h"
#include "render/city/render_data/render_data_descriptor.h"
#include "render/city/view/world_view.h"
#include "render/city/render_setup.h"

namespace {

// Regions are only compared here, never read.
region* fake_region(int n) {
  // Each n from 0 to 7 gives the address of its own byte: equal numbers compare equal, different
  // ones differ, and none is null.
  static char storage[8];
  return reinterpret_cast<region*>(&storage[n]);
}

// What the fake services answer and what they were asked.
struct fake_world {
  matrix4x4 transform;
  entity_base* camera_entity = nullptr;
  region* district = nullptr;        // at the camera's position
  region* district_above = nullptr;  // at height 999
  bool zoom_map = false;
  // Counts the update's requests for the camera, which come only after its early returns for the
  // wrong caller and a dirty scene.
  int views = 0;
  std::vector<vector3d> district_queries;
};
// The service functions take no context argument, so they reach the running test's world through
// this pointer. It is set only between SetUp and TearDown.
fake_world* fake = nullptr;

bool fake_view(camera*, camera_render_view* out) {
  ++fake->views;
  out->entity = fake->camera_entity;
  out->world = &fake->transform;
  out->fov = 1.25f;
  out->lens = 0.75f;
  return true;
}
region* fake_find_district(const vector3d& p) {
  fake->district_queries.push_back(p);
  // The exact comparison works because the update passes its height constant through without
  // arithmetic.
  return p.y == 999.0f ? fake->district_above : fake->district;
}
bool fake_zoom_map() { return fake->zoom_map; }

class CameraRenderData : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    camera_entity_ = new entity(string_hash(0x51u), 0);
    hero_ = new entity(string_hash(0x52u), 0);
    fake = &world;
    world.transform.set_identity();
    // The update takes row 2 as the forward axis and row 3 as the position. Three different
    // coordinates make a swapped component show.
    world.transform.m[2][0] = 0.0f, world.transform.m[2][1] = 0.0f, world.transform.m[2][2] = 1.0f;
    world.transform.m[3][0] = 10.0f, world.transform.m[3][1] = 20.0f, world.transform.m[3][2] = 30.0f;
    // Starts from the installed services, so the ones not replaced here stay as they were.
    render_game_services s = render_game();
    s.view = fake_view;
    s.find_district = fake_find_district;
    s.zoom_map_open = fake_zoom_map;
    services = new scoped_install<render_game_services>(render_game, s);
    game_state_record no_hero = g_game_state;
    no_hero.hero = nullptr;
    game_ = new scoped_game_state(no_hero);
    // The world view's shape comes from the display's: a standard one here,
    // whatever display an earlier test in this process left.
    saved_mode = nglVideoMode;
    nglVideoMode.width = 640;
    nglVideoMode.height = 480;
    // The set-up installs the job's lego step, which the tear-down leaves.
    saved_lego_step = render_data_lego_step;
    render_setup();
    // Starts a fresh frame after the set-up, so that the exact call lists below hold only what a
    // test does itself.
    ngl_reset_frame();
  }
  void TearDown() override {
    delete game_;
    for (entity* e : {camera_entity_, hero_}) {
      // Empties the region list before the delete, since a fake region is no real object that a
      // destructor could follow.
      e->region_count = 0;
      delete e;
    }
    delete services;
    render_teardown();
    render_data_lego_step = saved_lego_step;
    nglVideoMode = saved_mode;
    render_data_update_point = render_data_caller_frame_render;
    ngl_reset_frame();
    fake = nullptr;
    // Comes last because the entities were created after the table and are gone by now.
    entity_handle_table_free();
  }
  region* update() {
    // Cleared first, so the result comes from this update; one that returns early gives null.
    render_camera.camera_region = nullptr;
    // Passing the update point itself gets past the caller check. The camera pointer is only a
    // non-null token: the fake view ignores it.
    camera_render_data_update(render_data_update_point, reinterpret_cast<camera*>(&world));
    return render_camera.camera_region;
  }
  static void place(entity& e, region* r) {
    e.regions[0] = r;
    e.region_count = r != nullptr ? 1 : 0;
  }

  fake_world world;
  ngl_video_mode saved_mode{};
  void (*saved_lego_step)(render_data_descriptor&) = nullptr;
  scoped_install<render_game_services>* services = nullptr;
  scoped_game_state* game_ = nullptr;
  entity* camera_entity_ = nullptr;
  entity* hero_ = nullptr;
};

TEST_F(CameraRenderData, OnlyTheCallerAtTheUpdatePointDoesTheWork) {
  auto* c = reinterpret_cast<camera*>(&world);
  struct row {
    int32_t point;
    int32_t caller;
    bool works;
  };
  const row rows[] = {
      {render_data_caller_game_frame, 0, true},   {render_data_caller_game_frame, 1, false},
      {render_data_caller_game_frame, 2, false},  {render_data_caller_world_frame, 0, false},
      {render_data_caller_world_frame, 1, true},  {render_data_caller_frame_render, 2, true},
      {render_data_caller_frame_render, 0, false},
  };
  for (const row& r : rows) {
    render_data_set_update_mode(r.point);
    // Both counters run on from row to row, so each row compares differences. The view count moves
    // early in the update and the frame count near its end, so together they show that a working
    // call went through.
    int views = world.views;
    uint32_t frames = render_data_frame_count;
    camera_render_data_update(r.caller, c);
    SCOPED_TRACE(std::to_string(r.point) + " " + std::to_string(r.caller));
    EXPECT_EQ(world.views - views, r.works ? 1 : 0);
    EXPECT_EQ(render_data_frame_count - frames, r.works ? 1u : 0u);
  }
}

TEST_F(CameraRenderData, TheCameraIsCopiedAndTheFramesJobStarts) {
  world.camera_entity = camera_entity_;
  place(*camera_entity_, fake_region(1));
  // The district equals the camera entity's region, so the hero is not consulted.
  world.district = fake_region(1);
  EXPECT_EQ(update(), fake_region(1));
  EXPECT_FLOAT_EQ(render_camera.fov, 1.25f);
  EXPECT_FLOAT_EQ(render_camera.lens, 0.75f);
  EXPECT_FLOAT_EQ(render_camera.position.x, 10.0f);
  EXPECT_FLOAT_EQ(render_camera.position.z, 30.0f);
  EXPECT_FLOAT_EQ(render_camera.position.w, 0.0f);
  EXPECT_FLOAT_EQ(render_camera.forward.z, 1.0f);
  EXPECT_FLOAT_EQ(g_world_view.camera.m[3][1], 20.0f);
  // Mesh levels of detail measure from the same camera.
  EXPECT_FLOAT_EQ(ngl_lod_eye_position[0], 10.0f);
  EXPECT_FLOAT_EQ(ngl_lod_eye_position[1], 20.0f);
  EXPECT_FLOAT_EQ(ngl_lod_eye_position[2], 30.0f);
  EXPECT_FLOAT_EQ(ngl_lod_eye_position[3], 1.0f);
  const std::vector<std::string> expected = {
      "world_view_from_camera[NGL Root]",
      "view_frustum_update[NGL Root]",
      // the frustum's update tells the current scene the view's perspective
      "nglSetScenePerspective[NGL Root](0.937516 0.3 13000)",
      "frame_render_data::clear[NGL Root]",
      "region_visibility_update[NGL Root]", "region_mesh_collect[NGL Root]", "lod_list_collect[NGL Root]",
      "occluder_collect[NGL Root]",         "render_data_job_submit[NGL Root]",
  };
  EXPECT_EQ(ngl_call_names(ngl_current_frame()), expected);
  // The world view and the job see the same camera.
  EXPECT_FLOAT_EQ(g_world_view.camera.m[3][2], 30.0f);
  // The job may still be using the descriptor, so it is read only after the wait.
  render_data_job_wait();
  EXPECT_FLOAT_EQ(g_render_data_descriptor.camera.m[3][0], 10.0f);
  // Equal data pointers show that the job gets the frame's own list, not a copy. This is why an
  // update has to wait for the previous job before it clears the lists.
  EXPECT_EQ(g_render_data_descriptor.visible_regions.data, g_frame_render_data->visible_regions.data);
}

TEST_F(CameraRenderData, EachUpdateDropsTheLastFramesRegions) {
  world.camera_entity = camera_entity_;
  place(*camera_entity_, fake_region(1));
  world.district = fake_region(1);
  update();
  // Without frame render data the update returns before the clear, and the checks below would have
  // nothing to look at.
  ASSERT_NE(g_frame_render_data, nullptr);
  // The camera leaves every region (its world may be gone): nothing of the
  // last frame stays in the lists.
  place(*camera_entity_, nullptr);
  world.district = nullptr;
  // Plants a leftover record by hand, so the count of 0 below can only come from the next update
  // dropping it.
  g_frame_render_data->region_meshes.push_back(region_mesh_record{0, nullptr, nullptr, fake_region(1)});
  EXPECT_EQ(update(), nullptr);
  EXPECT_EQ(g_frame_render_data->region_meshes.count, 0u);
  for (uint32_t i = 0; i < g_frame_render_data->visible_regions.count; ++i)
    EXPECT_NE(g_frame_render_data->visible_regions.data[i].reg, fake_region(1));
}

TEST_F(CameraRenderData, TheCameraRegionFallsBackOnTheHeroAndTheDistrict) {
  struct row {
    const char* name;
    region* camera;
    region* district;
    bool has_hero;
    region* hero_region;
    region* expected;
  };
  region* a = fake_region(1);
  region* b = fake_region(2);
  region* h = fake_region(3);
  // The hero matters only when camera and district disagree: the first row has a hero in h and
  // still gives a, while a against b gives h. In the last row null equals null, so the result
  // stays null.
  const row rows[] = {
      {"agrees with the district", a, a, true, h, a},
      {"outside every region: the hero's", nullptr, b, true, h, h},
      {"the district differs: the hero's", a, b, true, h, h},
      {"hero in no region: the district", nullptr, b, true, nullptr, b},
      {"no hero: its own", a, b, false, nullptr, a},
      {"no district, no hero", nullptr, nullptr, false, nullptr, nullptr},
  };
  world.camera_entity = camera_entity_;
  for (const row& r : rows) {
    place(*camera_entity_, r.camera);
    place(*hero_, r.hero_region);
    world.district = r.district;
    // The hero entity exists in each row; this pointer decides whether the game state has one.
    g_game_state.hero = r.has_hero ? hero_ : nullptr;
    EXPECT_EQ(update(), r.expected) << r.name;
  }
}

TEST_F(CameraRenderData, WithTheZoomMapOpenTheDistrictIsFoundFromHeight999) {
  world.camera_entity = camera_entity_;
  place(*camera_entity_, nullptr);
  world.district = nullptr;
  world.district_above = fake_region(4);
  EXPECT_EQ(update(), nullptr);  // closed: nothing above is asked for
  EXPECT_EQ(world.district_queries.size(), 1u);
  world.zoom_map = true;
  world.district_queries.clear();
  EXPECT_EQ(update(), fake_region(4));
  // The first query is at (10, 20, 30). Its null matches the camera's null region, so the hero
  // step is skipped and the second query goes to (10, 999, 30).
  ASSERT_EQ(world.district_queries.size(), 2u);
  EXPECT_FLOAT_EQ(world.district_queries[1].x, 10.0f);
  EXPECT_FLOAT_EQ(world.district_queries[1].y, 999.0f);
  EXPECT_FLOAT_EQ(world.district_queries[1].z, 30.0f);
}

TEST_F(CameraRenderData, ADirtyRenderDataSceneStopsTheUpdateAfterTheWait) {
  ASSERT_NE(render_data_scene, nullptr);
  render_data_scene->dirty = true;
  uint32_t frames = render_data_frame_count;
  update();
  // The dirty check comes before the camera is asked for, so the fake view is never reached.
  EXPECT_EQ(world.views, 0);
  EXPECT_EQ(render_data_frame_count, frames);
  render_data_scene->dirty = false;
}

TEST_F(CameraRenderData, TheUpdateQueuesTheFramesJobAndTheNextWaitRunsIt) {
  // The fixture set the renderer up before this queue existed, so it is torn down and set up again
  // once the queue is ready.
  render_teardown();
  bool jobs_were = jobs_enabled;
  jobs_enabled = true;
  jq_init();
  jq_set_job_type_capacity(8);
  render_setup();  // its frame render data registers the job type with this queue
  ASSERT_TRUE(render_data_job_type.registered());
  world.camera_entity = camera_entity_;
  place(*camera_entity_, fake_region(1));
  world.district = fake_region(1);
  update();
  // No workers here: the job waits in the queue until someone waits for it.
  EXPECT_EQ(jq_queued_count(render_data_job_type.id), 1);
  render_data_job_wait();
  EXPECT_EQ(jq_queued_count(render_data_job_type.id), 0);
  EXPECT_EQ(jq_running_count(render_data_job_type.id), 0);
  // The next update waits for the previous job first.
  update();
  update();
  // Two updates leave one job, not two: the first queues its job, and the second runs that one in
  // its wait before queuing its own.
  EXPECT_EQ(jq_queued_count(render_data_job_type.id), 1);
  // Has to precede the queue's shutdown, because it still waits on the queue and returns the job
  // type's id.
  render_teardown();  // waits, then gives the id back
  EXPECT_FALSE(render_data_job_type.registered());
  jq_shutdown();
  jobs_enabled = jobs_were;
  // Leaves the renderer set up again, with the earlier job setting, for TearDown to tear down.
  render_setup();
}

TEST_F(CameraRenderData, BlankFramesClearAndPresentTwice) {
  render_camera.clear_colour[0] = 0.5f;
  uint32_t presents = ngl_current_settings().presents;
  blank_frames();
  EXPECT_EQ(ngl_current_settings().presents, presents + 2);
  const std::vector<std::string> expected = {"nglSetClearFlags[NGL Root](7)", "nglSetClearColor[NGL Root](0.5 0 0 0)"};
  // Each present ends a frame, so the last frame holds one clear pair, not two. Only red was
  // changed from the black of the set-up, which gives 0.5 0 0 0.
  EXPECT_EQ(ngl_call_names(ngl_last_frame()), expected);
}

}  // namespace
