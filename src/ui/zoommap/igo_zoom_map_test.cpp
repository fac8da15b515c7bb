/*
 * Drives a real IGO3DZoomMap through opening, panning, picking, drawing and closing, and checks
 * the state it leaves behind. The map's services are swapped for lambdas that read and write one
 * recording_game through g_rec, so camera switches, sounds and pauses can be compared afterwards;
 * raised events reach g_events the same way. Most tests set the map's public fields by hand, run
 * one step such as ViewStep, Update or Draw, and read the fields back. Tests that swap a global
 * manager put the former pointer back before they end, because the replacement is a local. The
 * later suites check the district table against the kit and the tracker points against a whole
 * front end.
 */
#include "ui/zoommap/igo_zoom_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/game_state.h"
#include "hero/cameras/camera.h"
#include "hero/progression/meter_manager.h"
#include "ui/root/ui_game_links.h"
#include "ui/text/text.h"
#include "ui/movies/movie_manager.h"
#include "fixtures/ui/zoom_map_kit.h"
#include "ui/front_end/front_end_test_support.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/root/ui_front_end.h"
#include "ui/trackers/entity_tracker.h"
#include "world/missions/quests/quest_giver_record.h"
#include "entity/model/entity_names.h"
#include "ui/zoommap/zoom_map_markers.h"
#include "world/peds/spawn_tables/tables/active_spawn_item.h"
#include "world/peds/spawn_tables/placement/reserved_spawn_position.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"

namespace {

// Yaw is kept in [0, two_pi), so the wrap expectations add or subtract this once.
constexpr float two_pi = 6.2831853f;

// The free camera and the game as the map sees them: two real cameras and
// a record of every switch the map turns; the game's pause is the record's.
struct recording_game {
  // When cleared, these make the camera services answer null, which is how the tests act out a
  // game without cameras.
  bool camera_there = true, game_camera_there = true;
  bool enabled = false, hold = false, override_on = false;
  bool keyboard = false;
  camera free{string_hash("ZOOM_TEST_FREE_CAM"), nullptr};
  camera game{string_hash("ZOOM_TEST_GAME_CAM"), nullptr};
  // One log in call order for all switches, so comparing the whole vector checks the sequence as
  // well as the set of calls.
  std::vector<std::string> calls;
  // Starts at -1, a value no test expects, so a recorded 0.25 can only come from a
  // hero_control_blend call.
  float lockout = -1.0f;
  std::vector<uint32_t> sounds;
  int pauses = 0;

  // Reads the free camera's world placement, so a test sees what the map last wrote to it.
  const matrix4x4& transform() const { return *free.world_po; }
};
// The service lambdas capture nothing and find the recorder through this pointer. It is set in
// SetUp and null again after TearDown, so a recorded service may be called only between the two.
recording_game* g_rec = nullptr;

// The recorded game's cameras, map flag, input and sounds, and its pause.
ui_game_services recording_game_services() {
  // Starts from the links already in place, so a service not replaced below keeps its usual
  // behaviour.
  ui_game_services s = ui_game_links();
  s.pause = [] {
    g_game_state.paused = true;
    ++g_rec->pauses;
  };
  s.free_camera = []() -> camera* { return g_rec->camera_there ? &g_rec->free : nullptr; };
  s.game_camera = []() -> camera* { return g_rec->game_camera_there ? &g_rec->game : nullptr; };
  s.free_camera_enabled = [] { return g_rec->enabled; };
  s.free_camera_hold = [] { return g_rec->hold; };
  s.free_camera_override = [] { return g_rec->override_on; };
  // The switch services only log. They leave enabled, hold and override_on alone, so the map goes
  // on reading the state the test chose, whatever it has switched since.
  s.set_free_camera_hold = [](bool on) { g_rec->calls.push_back(on ? "hold on" : "hold off"); };
  s.set_free_camera_override = [](bool on, const vector3d&) {
    g_rec->calls.push_back(on ? "override on" : "override off");
  };
  s.enable_free_camera = [] { g_rec->calls.push_back("camera on"); };
  s.disable_free_camera = [] { g_rec->calls.push_back("camera off"); };
  s.set_game_map_flag = [](bool on) { g_rec->calls.push_back(on ? "map flag on" : "map flag off"); };
  s.hero_control_blend = [](float seconds) { g_rec->lockout = seconds; };
  s.keyboard_and_mouse = [] { return g_rec->keyboard; };
  s.clear_nav_bar = [] { g_rec->calls.push_back("nav bar off"); };
  s.post_sound = [](uint32_t name) { g_rec->sounds.push_back(name); };
  return s;
}

// The game the map opens in: running, and no hero.
game_state_record running_game() {
  // Copies the current state and changes two fields; a test that needs a hero installs a further
  // copy on top.
  game_state_record s = g_game_state;
  s.paused = false;
  s.hero = nullptr;
  return s;
}

std::vector<uint32_t>* g_events = nullptr;
// The event itself is ignored. Each callback is registered with its own event id as the data, so
// the list ends up holding ids in the order they were raised.
void record_event(event*, uint32_t, uint32_t data) { g_events->push_back(data); }

// The position lands in row 3 of the matrix, which is why the tests read m[3][0] to m[3][2] for x,
// y and z.
matrix4x4 placed_at(float x, float y, float z) {
  matrix4x4 m;
  return matrix4x4_translation(m, vector3d(x, y, z));
}

// A member rather than calls in SetUp and TearDown, so that the world's lifetime follows
// declaration order.
struct world_started {
  world_started() { entity_test::world_start(); }
  ~world_started() { entity_test::world_stop(); }
};

// Member order matters here. The world is declared first, so it starts before the cameras in rec
// and the map are built and stops after they are gone; rec precedes the services that point into
// it, and the map comes last so it is destroyed first.
class zoom_map : public ::testing::Test {
 protected:
  // Runs after the members are built, so the map's constructor has already finished with g_rec
  // still null, and its destructor runs after TearDown has cleared it. Neither may reach a
  // recorded service.
  void SetUp() override {
    g_rec = rec.get();
    g_events = &events;
    for (uint32_t id : {event_id::ZOOM_MAP_POI_SELECTED, event_id::ZOOM_MAP_POI_UNSELECTED, event_id::ZOOM_MAP_EXITED,
                        event_id::ZOOM_MAP_ENTERED})
      add_global_event_callback(id, record_event, id, false);
    rec->free.set_rel_po(placed_at(0.0f, 0.0f, 0.0f));
    rec->game.set_rel_po(placed_at(0.0f, 0.0f, 0.0f));
    // Marks the map open without BeginOpen, so a test starts with no fade, no transition and no
    // reference point taken. Tests of the hidden map set this back to 0.
    map.open = 1;
  }
  void TearDown() override {
    g_events = nullptr;
    g_rec = nullptr;
  }
  world_started world;
  std::unique_ptr<recording_game> rec = std::make_unique<recording_game>();
  scoped_install<ui_game_services> install{ui_game_links, recording_game_services()};
  scoped_game_state game_state{running_game()};
  std::vector<uint32_t> events;
  IGO3DZoomMap map;
};

TEST_F(zoom_map, the_view_step_keeps_the_view_in_its_ranges_whatever_the_input) {
  struct row {
    const char* what;
    float yaw, tilt, height;
    float pan_y, pan_x, tilt_in, rotate, height_in;
    bool keyboard;
    float dt;
    float want_yaw, want_tilt, want_height;
  };
  // The rates can be read off the rows. The stick turns 2 radians a second (1.0 for 0.25 s takes
  // 6.0 to 6.5, which wraps to about 0.217) and the keyboard 6 (0.5 for 0.1 s adds 0.3). Height
  // moves 2400 a second against the input's sign: -0.5 for 0.1 s adds 120 to 100.
  const row rows[] = {
      {"turning past 2 pi wraps", 6.0f, 0.5f, 100.0f, 0, 0, 0, 1.0f, 0, false, 0.25f, 6.5f - two_pi, 0.5f, 100.0f},
      {"turning below 0 wraps", 0.1f, 0.5f, 100.0f, 0, 0, 0, -1.0f, 0, false, 0.1f, 0.1f - 0.2f + two_pi, 0.5f, 100.0f},
      {"the keyboard turns faster", 1.0f, 0.5f, 100.0f, 0, 0, 0, 0.5f, 0, true, 0.1f, 1.3f, 0.5f, 100.0f},
      {"the height stops at 0", 0.0f, 0.5f, 100.0f, 0, 0, 0, 0, 1.0f, false, 1.0f, 0.0f, 0.5f, 0.0f},
      {"lowering the view raises the height", 0.0f, 0.5f, 100.0f, 0, 0, 0, 0, -0.5f, false, 0.1f, 0.0f, 0.5f, 220.0f},
      {"tilt stops at 1.0", 0.0f, 0.9f, 100.0f, 0, 0, 1.0f, 0, 0, false, 1.0f, 0.0f, 1.0f, 100.0f},
      {"tilt stops at 0.2", 0.0f, 0.3f, 100.0f, 0, 0, -1.0f, 0, 0, true, 1.0f, 0.0f, 0.2f, 100.0f},
      {"a dead-zoned stick changes nothing", 2.0f, 0.5f, 100.0f, 0.05f, -0.09f, 0.09f, 0.05f, 0, false, 1.0f, 2.0f,
       0.5f, 100.0f},
  };
  for (const row& c : rows) {
    // A fresh map for each row, so no clamped value or leftover input carries into the next.
    IGO3DZoomMap m;
    m.open = 1;
    m.yaw = c.yaw;
    m.tilt = c.tilt;
    m.height = c.height;
    // The recorder outlives the row, so the device has to be set every time, including back to the
    // stick.
    rec->keyboard = c.keyboard;
    // SetInput takes pan y before pan x, the reverse of the usual order; the row's fields are laid
    // out to match.
    m.SetInput(c.pan_y, c.pan_x, c.tilt_in, c.rotate, c.height_in);
    m.ViewStep(c.dt);
    EXPECT_NEAR(m.yaw, c.want_yaw, 1e-5f) << c.what;
    EXPECT_GE(m.yaw, 0.0f) << c.what;
    // The upper end is exclusive: a yaw of exactly two_pi has to come back as 0.
    EXPECT_LT(m.yaw, two_pi) << c.what;
    EXPECT_NEAR(m.tilt, c.want_tilt, 1e-6f) << c.what;
    EXPECT_NEAR(m.height, c.want_height, 1e-4f) << c.what;
    EXPECT_EQ(m.pan_x_input + m.pan_y_input + m.tilt_input + m.rotate_input + m.height_input, 0.0f)
        << c.what << ": the inputs are spent";
  }
}

// The bounds are world x from -3000 to 5300 and world z from -1100 to 1600. A look point is an
// offset from the origin in the map's turned frame, with its y standing for world z. With the
// origin at x 1000, a look x of -5000 means world -4000 and is pulled to -3000.
TEST_F(zoom_map, the_look_point_stays_inside_the_world_bounds) {
  map.origin = vector3d(1000.0f, 0.0f, 500.0f);
  struct row {
    vector3d look;
    bool clamped;
    float world_x, world_z;
  } rows[] = {
      {{0, 0, -50}, false, 1000, 500},      {{-5000, 0, -50}, true, -3000, 500}, {{5000, 0, -50}, true, 5300, 500},
      {{0, -2000, -50}, true, 1000, -1100}, {{0, 2000, -50}, true, 1000, 1600},
  };
  // The second angle shows that the limits apply along world axes, not the map's own. Each point
  // is turned into the map frame by -angle, clamped there, and turned back before it is compared.
  for (float angle : {0.0f, 0.7f}) {
    map.map_angle = angle;
    for (const row& c : rows) {
      vector3d look = zoom_map_rotate(c.look, -angle);
      EXPECT_EQ(map.ClampLookPoint(look), c.clamped) << angle << " " << c.look.x << " " << c.look.y;
      const vector3d world = zoom_map_rotate(look, angle);
      EXPECT_NEAR(world.x + map.origin.x, c.world_x, 0.05f) << angle;
      EXPECT_NEAR(world.y + map.origin.z, c.world_z, 0.05f) << angle;
      EXPECT_EQ(look.z, -50.0f) << "the height stays";
    }
  }
  // A pan toward the edge places the camera at the bound.
  map.map_angle = 0.0f;
  // A full push pans 1000 units a second, so 4000 becomes 5000, which is world x 6000 with the
  // origin's 1000. The clamp brings it to 5300, leaving a look x of 4300. BeginOpen has not run,
  // so the camera's own x is that same 4300.
  map.look_point = vector3d(4000.0f, 0.0f, 0.0f);
  map.SetInput(0.0f, 1.0f, 0.0f, 0.0f, 0.0f);
  map.ViewStep(1.0f);
  EXPECT_NEAR(map.look_point.x, 5300.0f - 1000.0f, 1e-3f);
  EXPECT_NEAR(rec->transform().m[3][0], 5300.0f - 1000.0f, 1e-3f) << "the camera follows the clamped point";

  zoom_map_poi p;
  // Points of interest carry world positions, so the origin set above plays no part. The limits
  // themselves count as inside: the corner (-3000, 1600) passes, while 5300.1 and -1100.5 fail.
  for (auto [x, z, in] : {std::tuple{-3000.0f, 1600.0f, true}, {5300.1f, 0.0f, false}, {0.0f, -1100.5f, false}}) {
    p.position = vector3d(x, 0.0f, z);
    EXPECT_EQ(map.IsPointInBounds(&p), in) << x << " " << z;
  }
  EXPECT_FALSE(map.IsPointInBounds(nullptr));
}

// The level runs from 0 to 5 with the stick's deflection and ignores its sign, so -1.0 gives 5
// just as 1.0 does. The first level begins between 0.18 and 0.19.
TEST_F(zoom_map, the_pan_speed_level_and_the_blocked_steps) {
  struct { float pan_y, pan_x; int32_t level; } rows[] = {
      {0.2f, 0.2f, 1}, {1.0f, 0.0f, 5}, {0.0f, -1.0f, 5}, {0.18f, 0.0f, 0}, {0.19f, 0.0f, 1}, {0.5f, 0.4f, 2}};
  for (auto c : rows) {
    map.SetInput(c.pan_y, c.pan_x, 0.0f, 0.0f, 0.0f);
    // A step of no time still works out the level but moves nothing, so the rows cannot disturb
    // each other.
    map.ViewStep(0.0f);
    EXPECT_EQ(map.pan_speed_level, c.level) << c.pan_y << " " << c.pan_x;
  }
  // Panning moves along the view's yaw.
  map.look_point = vector3d(0.0f, 0.0f, 0.0f);
  map.yaw = 0.0f;
  // Half deflection at 1000 units a second for 0.1 s gives the 50 units expected below.
  map.SetInput(0.0f, 0.5f, 0.0f, 0.0f, 0.0f);
  map.ViewStep(0.1f);
  EXPECT_NEAR(map.look_point.x, 50.0f, 1e-4f);
  map.SetInput(0.5f, 0.0f, 0.0f, 0.0f, 0.0f);
  map.ViewStep(0.1f);
  EXPECT_NEAR(map.look_point.y, -50.0f, 1e-3f) << "pan y goes a quarter turn from the yaw";

  // Pointers to members let one body try each of the five flags in turn, on a new map each time so
  // that no two are set together.
  for (uint8_t IGO3DZoomMap::*flag : {&IGO3DZoomMap::in_transition, &IGO3DZoomMap::closing,
                                      &IGO3DZoomMap::input_blocked_1, &IGO3DZoomMap::input_blocked_2,
                                      &IGO3DZoomMap::held_by_mission_log}) {
    IGO3DZoomMap m;
    m.*flag = 1;
    m.SetInput(0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    m.ViewStep(1.0f);
    EXPECT_EQ(m.yaw, 0.0f);
    // A step that runs clears the inputs, whereas a blocked one leaves them in place, so the turn
    // is still pending afterwards.
    EXPECT_EQ(m.rotate_input, 1.0f) << "a blocked step keeps the inputs";
  }
}

TEST_F(zoom_map, a_snap_eases_by_the_square_and_ends_on_its_target) {
  map.origin = vector3d(100.0f, 0.0f, 200.0f);
  map.look_point = vector3d(0.0f, 0.0f, -30.0f);
  // SnapTo takes world x and z and turns them into offsets from the origin: 140 - 100 = 40 and 260
  // - 200 = 60. The height of the look point is no part of the target.
  map.SnapTo(140.0f, 260.0f);
  EXPECT_EQ(map.snapping, 1);
  // A snap lasts 0.3 s, so this frame is half of it: 0.5 squared is 0.25, which puts the point at
  // (10, 15).
  map.Update(0.15f);
  EXPECT_NEAR(map.look_point.x, 40.0f * 0.25f, 1e-4f) << "half the time, a quarter of the way";
  EXPECT_NEAR(map.look_point.y, 60.0f * 0.25f, 1e-4f);
  // The frame overshoots to 0.35 s. The comparisons below are exact, because the finished snap has
  // to stand on the target itself with no rounding left from the easing.
  map.Update(0.2f);
  EXPECT_EQ(map.snapping, 0);
  EXPECT_EQ(map.look_point.x, 40.0f);
  EXPECT_EQ(map.look_point.y, 60.0f);
  EXPECT_EQ(map.look_point.z, -30.0f);
}

TEST_F(zoom_map, featuring_raises_selected_and_unselected_once_each) {
  ASSERT_GE(map.AddPoi(vector3d(1, 2, 3), 30, 0), 0);
  // Draw normally chooses the selected point by what lies under the screen's centre; setting it
  // directly tests the button without drawing.
  map.selected_point = map.Poi(0);
  map.OnButton6(0);
  EXPECT_EQ(map.GetFeaturedPoi(), 0);
  EXPECT_EQ(map.featuring, 1);
  EXPECT_EQ(events, std::vector<uint32_t>{event_id::ZOOM_MAP_POI_SELECTED});
  EXPECT_EQ(rec->sounds, std::vector<uint32_t>{compute_string_hash("ui_button_ok")});
  map.FeaturePoi(0);
  EXPECT_EQ(events.size(), 1u) << "the featured point again raises nothing";
  map.OnButton6(0);
  EXPECT_EQ(events.size(), 1u) << "no confirm while the feature animation runs";
  // Long enough to finish the focus timer in one frame, which clears featuring and lets the button
  // work again.
  map.Update(1.5f);
  EXPECT_EQ(map.featuring, 0);
  map.OnButton6(0);
  EXPECT_EQ(map.GetFeaturedPoi(), -1) << "confirming it again unfeatures it";
  EXPECT_EQ(events.back(), event_id::ZOOM_MAP_POI_UNSELECTED);
  map.UnfeaturePoi();
  EXPECT_EQ(events.size(), 2u) << "nothing featured: nothing raised";
  // 450 is the first index past the table, whose slots run from 0 to 449.
  map.FeaturePoi(450);
  map.FeaturePoi(-5);
  EXPECT_EQ(map.GetFeaturedPoi(), -1) << "an index outside the table does nothing";
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(zoom_map, closing_gives_the_camera_back_and_raises_exited) {
  // A height unlike the saved view's, so the view kept as the start of the closing can be told
  // from the one the camera is sent back to. Close has to copy the camera's place before it moves
  // it.
  rec->free.set_rel_po(placed_at(0.0f, 900.0f, 0.0f));
  map.saved_game_view = placed_at(12.0f, 0.0f, 0.0f);
  map.ready = map.featuring = 1;
  map.Close();
  EXPECT_EQ(map.open, 0);
  EXPECT_EQ(map.in_transition, 0);
  EXPECT_EQ(map.closing, 1);
  EXPECT_EQ(map.ready, 0);
  EXPECT_EQ(map.close_start_view.m[3][1], 900.0f);
  EXPECT_EQ(rec->transform().m[3][0], 12.0f) << "back at the saved game view";
  EXPECT_EQ(map.timers[0].active, 1) << "the closing fade runs";
  EXPECT_EQ(rec->lockout, 0.25f);
  // "camera off" appears because free_camera_was_on is unset here: the map returns the camera to
  // the state it had before opening.
  EXPECT_EQ(rec->calls, (std::vector<std::string>{"nav bar off", "hold off", "camera off", "override off", "map flag off"}));
  EXPECT_EQ(events, std::vector<uint32_t>{event_id::ZOOM_MAP_EXITED});

  // A free camera that was on when the map opened keeps its switches.
  rec->calls.clear();
  IGO3DZoomMap m;
  // With this set the hand-back skips "camera off" and restores the saved hold instead of dropping
  // it.
  m.free_camera_was_on = 1;
  m.saved_hold = 1;
  m.GiveBackCamera();
  EXPECT_EQ(rec->calls, (std::vector<std::string>{"hold on", "override off", "map flag off"}));

  // Without a free camera the map still closes and gives back.
  rec->camera_there = false;
  // A mark to look for afterwards. The service now answers null, so the map has no camera to move
  // and x has to stay 1.
  rec->free.set_rel_po(placed_at(1.0f, 2.0f, 3.0f));
  IGO3DZoomMap n;
  n.open = 1;
  n.Close();
  EXPECT_EQ(rec->transform().m[3][0], 1.0f);
  EXPECT_EQ(n.open, 0);
  // The event list was not cleared along with the calls, so it counts the whole test: one exit for
  // each hand-back, two through Close and one direct.
  EXPECT_EQ(events.size(), 3u);
}

TEST_F(zoom_map, the_table_holds_450_points_and_ignores_indices_outside_it) {
  for (int32_t i = 0; i < IGO3DZoomMap::poi_count; ++i) ASSERT_EQ(map.AddPoi(vector3d(0, 0, 0), 30, 0), i);
  // A full table is reported as -1, and the operations below ignore -1 like any other index
  // outside the table. A caller can therefore pass a failed result on without checking it.
  EXPECT_EQ(map.AddPoi(vector3d(0, 0, 0), 30, 0), -1) << "the 451st";
  EXPECT_EQ(map.active_points.size(), 450u);
  map.SetPoiShown(449, false);
  EXPECT_EQ(map.Poi(449)->shown, 0);
  map.SetPoiMetaTitle(449, mString("Title"));
  map.SetPoiMetaText(449, mString("Body"));
  map.SetSafeZoneState(449, 2);
  EXPECT_STREQ(map.GetPoiMetaTitle(map.Poi(449)).c_str(), "Title");
  EXPECT_STREQ(map.GetPoiMetaText(map.Poi(449)).c_str(), "Body");
  EXPECT_EQ(map.Poi(449)->safe_zone_state, 2);
  // A null point answers with an empty string, so text can be asked for without first testing
  // whether a lookup succeeded.
  EXPECT_STREQ(map.GetPoiMetaTitle(nullptr).c_str(), "");
  for (int32_t bad : {450, 451, -1, 100000}) {
    map.SetPoiShown(bad, false);
    map.SetPoiMetaTitle(bad, mString("x"));
    map.SetSafeZoneState(bad, 1);
    EXPECT_FALSE(map.IsPoiUsed(bad)) << bad;
    EXPECT_EQ(map.Poi(bad), nullptr) << bad;
  }
  EXPECT_TRUE(map.IsPoiUsed(0));
  IGO3DZoomMap fresh;
  EXPECT_FALSE(fresh.IsPoiUsed(0)) << "a free slot has type 56";
}

TEST_F(zoom_map, the_filter_rule_by_mode_and_type) {
  // The range goes one below the first kind and past the free-slot kind 56, so values that are no
  // real kind are covered too.
  for (int32_t type = -1; type < 60; ++type) {
    const bool base = type == 0 || type == 2;
    EXPECT_EQ(IGO3DZoomMap::PassesFilter(0, type), base || type == 30 || type == 32) << type;
    EXPECT_TRUE(IGO3DZoomMap::PassesFilter(1, type)) << type;
    EXPECT_FALSE(IGO3DZoomMap::PassesFilter(2, type)) << type;
    EXPECT_EQ(IGO3DZoomMap::PassesFilter(3, type), base) << type;
    // A mode outside the known ones is treated like mode 3: kinds 0 and 2 pass and nothing else
    // does.
    EXPECT_EQ(IGO3DZoomMap::PassesFilter(-1, type), base) << type;
  }
}

TEST_F(zoom_map, the_pan_eases_by_the_square_root_and_lands_at_once_without_a_length) {
  // The pan runs in Update whether or not the map is open; closing it here keeps the open map's
  // view step out of the result.
  map.open = 0;
  map.pan_start[0] = 0.0f;
  map.pan_target[0] = 100.0f;
  map.pan_duration = 1.0f;
  // A quarter of the time gives sqrt(0.25) = 0.5, so the pan starts fast and has covered half the
  // way already.
  map.Update(0.25f);
  EXPECT_NEAR(map.pan[0], 50.0f, 1e-4f);
  map.Update(1.0f);
  EXPECT_EQ(map.pan[0], 100.0f);
  // The elapsed time is held at the duration: 0.25 + 1.0 would be 1.25, but it stops at 1.0.
  EXPECT_EQ(map.pan_elapsed, 1.0f);

  IGO3DZoomMap m;
  // The duration is left at its initial value, so the pan has no length and the step must land
  // without dividing by it.
  m.pan_target[1] = -7.0f;
  m.Update(0.0f);
  EXPECT_EQ(m.pan[1], -7.0f) << "a pan of no length lands in the first frame";

  // The hold-back ends the frame once after the focus timer.
  m.featuring = 1;
  m.pan_target[1] = 3.0f;
  m.Update(0.1f);
  EXPECT_EQ(m.featuring, 0);
  EXPECT_EQ(m.pan[1], -7.0f);
}

// The hidden origin point: kind 2 at the world's origin whatever the
// reference point, never shown, tried again while the table is full.
TEST_F(zoom_map, the_origin_point_sits_at_the_origin_and_waits_for_a_free_slot) {
  map.origin = vector3d(5.0f, 6.0f, 7.0f);
  for (int32_t i = 0; i < IGO3DZoomMap::poi_count; ++i) map.AddPoi(vector3d(1, 0, 0), 30, 0);
  map.Update(0.0f);
  EXPECT_EQ(map.origin_point, -1) << "all 450 slots in use";
  map.RemovePoi(17);
  map.Update(0.0f);
  ASSERT_EQ(map.origin_point, 17) << "tried again the next frame";
  EXPECT_EQ(map.points[17].type, 2);
  EXPECT_EQ(map.points[17].position.x, 0.0f);
  EXPECT_EQ(map.points[17].position.z, 0.0f);
  EXPECT_EQ(map.points[17].shown, 0);
  // With the slot already held, a further frame must not allocate a second origin point.
  map.Update(0.0f);
  EXPECT_EQ(map.origin_point, 17);
  map.MapOff();
  EXPECT_EQ(map.points[17].type, 2) << "closing the map leaves it";
}

// A live spawn item standing at a reserved position.
class standing_item : public active_spawn_item {
 public:
  // position points into this same object, so an item must stay where it was built and not be
  // copied.
  explicit standing_item(const vector3d& at) { spot.position = at; position = &spot; }
  // The spot is destroyed before the base class's destructor runs, so the pointer to it is dropped
  // first.
  ~standing_item() override { position = nullptr; }
  // Marker code reads only the position; the remaining overrides are there because the base class
  // asks for them, and they answer with fixed values.
  bool try_activate() override { return true; }
  bool release(bool) override { return true; }
  void add_entity(uint32_t) override {}
  void collect_flag_sets(std::vector<mString>*) const override {}
  reserved_spawn_position spot{};
};

TEST_F(zoom_map, spawn_items_away_from_the_origin_get_markers_of_kind_30) {
  map.AddSpawnItemMarkers();
  EXPECT_TRUE(map.spawn_item_markers.empty()) << "no manager: nothing";
  spawn_table_manager manager;
  spawn_table_manager* const saved = g_spawn_table_manager;
  g_spawn_table_manager = &manager;
  map.origin = vector3d(50.0f, 0.0f, 10.0f);  // the reference point plays no part
  standing_item away(vector3d(50.0f, 0.0f, 10.0f)), at_origin(vector3d(0.05f, 0.0f, 0.05f));
  // The manager holds plain pointers to these locals and does not keep them alive.
  manager.selection.live_items = {&away, &at_origin};
  map.AddSpawnItemMarkers();
  ASSERT_EQ(map.spawn_item_markers, std::vector<int32_t>{0}) << "one within 0.1 of the origin gets none";
  EXPECT_EQ(map.Poi(0)->type, 30);
  EXPECT_EQ(map.Poi(0)->position.x, 50.0f);
  // Slot 0 is already taken by the marker above, so 449 more points fill the table.
  for (int32_t i = 1; i < IGO3DZoomMap::poi_count; ++i) map.AddPoi(vector3d(0, 0, 0), 30, 0);
  map.AddSpawnItemMarkers();
  // The second call adds to the list rather than starting it again. The first marker stays listed,
  // and the failed add for the same item is recorded as -1, so readers of the list have to expect
  // that value.
  EXPECT_EQ(map.spawn_item_markers, (std::vector<int32_t>{0, -1})) << "a full table adds -1";
  // The items are destroyed before the manager, so its pointers to them are removed while they
  // still mean something.
  manager.selection.live_items.clear();
  g_spawn_table_manager = saved;
}

TEST_F(zoom_map, the_help_text_is_kept_nowhere) {
  IGO3DZoomMap before;
  map.SetHelpText(mString("Press %s to travel"));
  EXPECT_EQ(map.GetFilterMode(), before.GetFilterMode());
  EXPECT_EQ(map.GetFeaturedPoi(), -1);
}

// The start-up readies the child widgets the map made and covers the
// virtual screen with an opaque black quad in front of the map.
TEST_F(zoom_map, init_starts_the_child_widgets_and_sets_up_the_fade_quad) {
  // The children have to exist as soon as the map is constructed; Init only sets them up.
  ASSERT_NE(map.mission_marker, nullptr);
  ASSERT_NE(map.safe_zone_marker, nullptr);
  ASSERT_NE(map.meta_tag, nullptr);
  map.Init();
  EXPECT_TRUE(map.mission_marker->IsVisible());
  EXPECT_FLOAT_EQ(map.mission_marker->GetScale(), 4.5f);
  EXPECT_FLOAT_EQ(map.safe_zone_marker->GetScale(), 0.4f);
  EXPECT_FALSE(map.meta_tag->IsVisible());
  const nglQuad& q = map.fade_quad;
  // This is the depth Init leaves. Draw moves the quad to depth 0 when it paints a fade.
  EXPECT_EQ(q.z, 10.0f);
  EXPECT_EQ(q.map_flags, 1u);
  EXPECT_EQ(q.blend_flags, 0x6C10000u);
  EXPECT_EQ(q.blend_mode, 5u);
  for (const nglQuadVertex& v : q.verts) {
    EXPECT_EQ(v.colour.a, 255);
    EXPECT_EQ(v.colour.r, 0);
  }
  // Vertices 0 and 3 are opposite corners, so these three checks pin the quad to the 640 by 480
  // virtual screen.
  EXPECT_EQ(q.verts[0].x, 0.0f);
  EXPECT_EQ(q.verts[3].x, 640.0f);
  EXPECT_EQ(q.verts[3].y, 480.0f);
}

// The six controls sample ids 12, 8, 5, 4, 3 and 1 of any device.
TEST_F(zoom_map, its_controls_are_bound_at_construction) {
  const uint32_t sources[] = {12, 8, 5, 4, 3, 1};
  for (int i = 0; i < IGO3DZoomMap::control_count; ++i) {
    EXPECT_EQ(map.controls[i].source, sources[i]) << i;
    EXPECT_EQ(map.controls[i].device, game_control::any_device) << i;
    EXPECT_EQ(map.controls[i].combine_mode, 4u) << i;
    EXPECT_FLOAT_EQ(map.controls[i].press_threshold, 0.4f) << i;
  }
}

// From 1.0 in steps of 0.1 s the pulse gains 0.2 a step; the eighth step
// reaches 2.6 and falls back to 1.1, so ten steps leave it at 1.5.
TEST_F(zoom_map, the_marker_pulse_climbs_and_falls_back_past_2_5) {
  map.open = 0;
  for (int i = 0; i < 8; ++i) map.Update(0.1f);
  // The pulse drops by 1.5 instead of restarting at 1.0, so the 0.1 it went past 2.5 is kept.
  EXPECT_NEAR(map.pulse, 1.1f, 1e-4f);
  map.Update(0.1f);
  map.Update(0.1f);
  EXPECT_NEAR(map.pulse, 1.5f, 1e-4f);
}


// The table's cursor: a full table refuses and keeps the cursor; a freed
// slot is found by the wrapped search; removal swaps the last entry in.
TEST_F(zoom_map, the_allocation_cursor_wraps_and_removal_swaps_the_last_entry_in) {
  for (int32_t i = 0; i < IGO3DZoomMap::poi_count; ++i) ASSERT_EQ(map.AddPoi(vector3d(1, 0, 0), 30, 0), i);
  EXPECT_EQ(map.AllocPoi(), -1);
  EXPECT_EQ(map.alloc_cursor, 450) << "a full table keeps the cursor";
  map.RemovePoi(10);
  // Removal takes constant time by moving the last entry of active_points into the gap. The moved
  // point's list_index has to be rewritten as well, or its own later removal would take out the
  // wrong entry.
  EXPECT_EQ(map.active_points[10], &map.points[449]) << "the last entry moved into the gap";
  EXPECT_EQ(map.points[449].list_index, 10);
  EXPECT_EQ(map.points[10].shown, 0);
  // The cursor stands at 450, so the first pass has nothing to look at and the second finds slot
  // 10 from the start. The new point goes to the end of a list of 449, hence list_index 449.
  EXPECT_EQ(map.AddPoi(vector3d(2, 0, 0), 31, 0), 10) << "found by the second pass";
  EXPECT_EQ(map.alloc_cursor, 11);
  EXPECT_EQ(map.points[10].list_index, 449);

  // Wrapping from the top: cursor 449 with slot 449 in use and slot 3 free.
  map.RemovePoi(3);
  map.alloc_cursor = 449;
  // The search looks at slot 449, wraps, and passes 0, 1 and 2 before it reaches 3; the cursor
  // then rests one past the slot it handed out.
  EXPECT_EQ(map.AllocPoi(), 3);
  EXPECT_EQ(map.alloc_cursor, 4);

  IGO3DZoomMap m;
  for (int i = 0; i < 3; ++i) m.AddPoi(vector3d(1, 0, 0), 30, i);
  m.RemovePoi(2);
  EXPECT_EQ(m.points[0].list_index, 0) << "removing the last entry leaves the others";
  EXPECT_EQ(m.points[1].list_index, 1);
  ASSERT_EQ(m.active_points.size(), 2u);
  // Were the free slot not noticed, this would remove another point's entry from the list.
  m.RemovePoi(2);
  EXPECT_EQ(m.active_points.size(), 2u) << "a second removal sees a free slot";
  ASSERT_EQ(m.AddPoi(vector3d(1, 0, 0), 30, 0), 3) << "the cursor has moved past 2";
  // The list holds points 0, 1 and 3 at this moment, so slot number and list index no longer
  // agree; removal has to go by list_index.
  m.RemovePoi(0);
  EXPECT_EQ(m.active_points[0], &m.points[3]) << "the third moved into index 0";
  EXPECT_EQ(m.points[3].list_index, 0);
  for (int32_t bad : {450, -1, -100}) m.RemovePoi(bad);
  EXPECT_EQ(m.active_points.size(), 2u);
}

// Kind 56 would leave a listed slot looking free: every add refuses it.
TEST_F(zoom_map, the_add_operations_refuse_the_free_slot_kind) {
  EXPECT_EQ(map.AddPoi(vector3d(1, 2, 3), 56, 0), -1);
  EXPECT_EQ(map.AddEntityPoi(7u, 56, 0), -1);
  EXPECT_TRUE(map.active_points.empty());
  // The refusal comes before a slot is taken, so the cursor has not moved.
  EXPECT_EQ(map.alloc_cursor, 0);
  const int32_t safe = map.AddEntitySafeZoneMarker(9u);
  ASSERT_EQ(safe, 0);
  EXPECT_EQ(map.points[0].type, 32);
  EXPECT_EQ(map.points[0].entity, 9u);
  EXPECT_EQ(map.points[0].follows_entity, 1);
  EXPECT_EQ(map.points[0].position.x, 0.0f);
  map.RemovePoi(0);
  // Slot 0 is free again, but the cursor is already at 1, and a freed slot is reused only once the
  // search wraps round to it.
  EXPECT_EQ(map.AddSafeZoneMarker(vector3d(4, 0, 5)), 1);
  EXPECT_EQ(map.points[1].follows_entity, 0) << "the fixed form leaves the byte";
}

// The point under the centre is strictly within 14 units of (320, 240),
// and its meta tag shows its title.
TEST_F(zoom_map, the_centre_pick_is_strict_and_shows_the_meta_tag) {
  // Mode 1 lets every kind through, so the hero's kind 0 below is turned down by the pick itself
  // and not by the filter.
  map.filter_mode = 1;
  struct row {
    float x, y;
    bool under;
  } rows[] = {{333.9f, 240.0f, true}, {334.0f, 240.0f, false}, {320.0f, 226.1f, true}, {320.0f, 254.0f, false}};
  for (const row& c : rows) {
    IGO3DZoomMap m;
    // Init hides the meta tag, so any visibility seen after Draw is Draw's doing.
    m.Init();
    m.open = 1;
    m.filter_mode = 1;
    const int32_t slot = m.AddPoi(vector3d(1, 0, 0), 40, 0);
    // Screen positions are written by hand, since no Update runs here. 333.9 lies 13.9 from the
    // centre and is picked; 334.0 lies exactly 14 away and is not.
    m.points[slot].screen_x = c.x;
    m.points[slot].screen_y = c.y;
    m.SetPoiMetaTitle(slot, mString("Docks"));
    m.Draw();
    EXPECT_EQ(m.selected_point != nullptr, c.under) << c.x << " " << c.y;
    EXPECT_EQ(m.meta_tag->IsVisible(), c.under) << c.x << " " << c.y;
  }
  // The hero (kind 0) is never under the centre; a filtered kind is not drawn.
  map.points[map.AddPoi(vector3d(1, 0, 0), 0, 0)].screen_x = 320.0f;
  map.points[0].screen_y = 240.0f;
  map.Draw();
  EXPECT_EQ(map.selected_point, nullptr);
  // Without a free camera nothing is drawn or picked.
  rec->camera_there = false;
  // A stale selection is planted first, to show that Draw clears it even when it gives up for want
  // of a camera.
  map.selected_point = &map.points[0];
  map.Draw();
  EXPECT_EQ(map.selected_point, nullptr);
}

TEST_F(zoom_map, next_and_previous_wrap_over_the_candidates_of_the_filter) {
  map.filter_mode = 0;
  map.AddPoi(vector3d(10, 0, 10), 30, 0);     // 0
  map.AddPoi(vector3d(10, 0, 10), 40, 0);     // 1: filtered out in mode 0
  map.AddPoi(vector3d(10, 0, 1600.01f), 30, 0);  // 2: outside the city
  map.AddPoi(vector3d(5300, 0, 1600), 32, 0);  // 3: on the bound
  map.selection_cursor = 0;
  // Slot 1 fails the filter and slot 2 lies just past the z bound of 1600, so the candidates are 0
  // and 3. The bound itself is inside, which is what keeps 3 in.
  EXPECT_EQ(map.SelectNextPoi(), &map.points[3]);
  EXPECT_EQ(map.selection_cursor, 3);
  EXPECT_EQ(map.SelectNextPoi(), &map.points[0]) << "wraps to the first";
  EXPECT_EQ(map.SelectPreviousPoi(), &map.points[3]) << "backward wraps to the last";
  EXPECT_EQ(map.SelectPreviousPoi(), &map.points[0]);
  map.RemovePoi(3);
  map.selection_cursor = 0;
  // The search goes all the way round and may end on the slot it began from.
  EXPECT_EQ(map.SelectNextPoi(), &map.points[0]) << "a single candidate at the cursor comes again";
  map.filter_mode = 2;
  EXPECT_EQ(map.SelectNextPoi(), nullptr);
  EXPECT_EQ(map.SelectPreviousPoi(), nullptr);
  // A search that finds nothing leaves the cursor where it was, so changing the filter back
  // resumes from the same point.
  EXPECT_EQ(map.selection_cursor, 0);
}

TEST_F(zoom_map, featuring_the_current_point_toggles) {
  const int32_t slot = map.AddPoi(vector3d(1, 0, 0), 40, 0);
  // The toggle acts on the selected point, and the selection stays in place through every call
  // below.
  map.selected_point = &map.points[slot];
  map.FeatureCurrentPoi(true);
  EXPECT_EQ(map.GetFeaturedPoi(), slot);
  map.FeatureCurrentPoi(true);
  EXPECT_EQ(map.GetFeaturedPoi(), slot) << "ignored while the focus runs";
  map.Update(1.5f);
  map.FeatureCurrentPoi(true);
  EXPECT_EQ(map.GetFeaturedPoi(), -1) << "the featured point again drops the focus";
  EXPECT_EQ(events, (std::vector<uint32_t>{event_id::ZOOM_MAP_POI_SELECTED, event_id::ZOOM_MAP_POI_UNSELECTED}));
  map.open = 0;
  map.FeatureCurrentPoi(true);
  EXPECT_EQ(map.GetFeaturedPoi(), -1) << "ignored while hidden";
}

// Opening takes the free camera over: the game's view, capped at 500 high,
// the reference point under it and the look-down frame; closing gives it
// back where the game had it.
TEST_F(zoom_map, opening_takes_the_free_camera_over_and_closing_restores_it) {
  struct row {
    float height, want;
  } rows[] = {{800.0f, 500.0f}, {400.0f, 400.0f}};
  for (const row& c : rows) {
    rec->calls.clear();
    // The previous row left the game paused, and the check below needs to see this row's opening
    // do it.
    g_game_state.paused = false;
    rec->game.set_rel_po(placed_at(100.0f, c.height, -50.0f));
    IGO3DZoomMap m;
    // BeginOpen is the second half of opening; the open flag is expected to be set before it, as
    // it is cleared before BeginClose further down.
    m.open = 1;
    m.BeginOpen();
    EXPECT_NEAR(m.saved_game_view.m[3][1], c.want, 1e-3f) << c.height;
    EXPECT_EQ(m.origin.x, 100.0f);
    EXPECT_EQ(m.origin.z, -50.0f);
    EXPECT_EQ(m.view_base.m[3][1], 700.0f) << "the look-down frame stands 700 high";
    EXPECT_NEAR(m.view_base.m[2][1], -1.0f, 1e-4f) << "and looks straight down";
    EXPECT_EQ(m.tilt, 1.0f);
    EXPECT_EQ(m.height, 300.0f);
    // The look point lies below the frame by the view's height, so the two always start as 300 and
    // -300.
    EXPECT_EQ(m.look_point.z, -300.0f);
    EXPECT_EQ(m.in_transition, 1);
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"camera on", "hold on", "override off", "map flag on"}));
    EXPECT_TRUE(g_game_state.paused);

    // The opening fade: opaque at first, the camera on its way, then ready.
    m.Update(0.1f);
    EXPECT_EQ(m.in_transition, 1);
    // 0.1 + 0.2 s is past the end of the fade, and the transition gives way to ready in that same
    // frame.
    m.Update(0.2f);
    EXPECT_EQ(m.in_transition, 0);
    EXPECT_EQ(m.ready, 1);

    m.open = 0;
    m.BeginClose();
    EXPECT_NEAR(rec->transform().m[3][1], c.want, 1e-3f) << "back at the game's view";
    EXPECT_EQ(rec->transform().m[3][0], 100.0f);
    EXPECT_EQ(rec->calls.back(), "map flag off");
    EXPECT_NE(std::find(rec->calls.begin(), rec->calls.end(), "camera off"), rec->calls.end())
        << "a camera that was off goes off again";
  }
  // One pause for each row; the map opened below is not yet counted.
  EXPECT_EQ(rec->pauses, 2);

  // A free camera already on keeps its switches.
  rec->calls.clear();
  rec->enabled = rec->hold = true;
  IGO3DZoomMap kept;
  kept.open = 1;
  kept.BeginOpen();
  kept.open = 0;
  kept.BeginClose();
  EXPECT_EQ(std::count(rec->calls.begin(), rec->calls.end(), "camera off"), 0);
  // The hand-back ends with hold, override and map flag in that order, so the restored hold is
  // third from the end.
  EXPECT_EQ(rec->calls[rec->calls.size() - 3], "hold on");
}

// The heading of the camera's x axis, with the arcsine's argument kept to
// [-1, 1] and an axis with no ground part (vertical, or none) heading 0.
TEST_F(zoom_map, the_heading_of_the_camera_axis) {
  struct row {
    vector3d x;
    float heading;
  } rows[] = {
      {{1.0f, 0.0f, 0.0f}, 0.0f},
      {{1.0000001f, 0.0f, 0.0f}, 0.0f},
      {{0.0f, 0.0f, 1.0f}, -1.5707963f},
      {{0.0f, 0.0f, -1.0f}, 1.5707963f},
      {{0.0f, 1.0f, 0.0f}, 0.0f},
      {{0.0f, 0.0f, 0.0f}, 0.0f},
  };
  // A ground axis along +z heads -pi/2 and one along -z heads +pi/2. The NaN check comes first so
  // that a bad arcsine argument is reported as such.
  for (const row& c : rows) {
    const float h = zoom_map_heading(c.x);
    EXPECT_FALSE(std::isnan(h)) << c.x.x << " " << c.x.y << " " << c.x.z;
    EXPECT_NEAR(h, c.heading, 1e-4f) << c.x.x << " " << c.x.y << " " << c.x.z;
  }
  // A game camera rolled onto its side opens the map north-up.
  matrix4x4 side;
  // A quarter roll about z: the x axis now points straight up and has no ground part, so its
  // heading, and with it the map's angle, is 0.
  side.set_identity();
  side.m[0][0] = 0.0f;
  side.m[0][1] = 1.0f;
  side.m[1][0] = -1.0f;
  side.m[1][1] = 0.0f;
  side.m[3][1] = 100.0f;
  rec->game.set_rel_po(side);
  map.BeginOpen();
  EXPECT_EQ(map.map_angle, 0.0f);
}

// A game camera hanging upside down opens the map from an upright free
// camera on the same facing.
TEST_F(zoom_map, opening_stands_an_upside_down_camera_up) {
  matrix4x4 upside_down = placed_at(10.0f, 50.0f, 20.0f);
  // Negating the x and y axes is a half turn about z. The z axis, which is the facing, is
  // untouched, so the upright camera must keep it.
  upside_down.m[0][0] = -1.0f;
  upside_down.m[1][1] = -1.0f;
  rec->game.set_rel_po(upside_down);
  map.BeginOpen();
  EXPECT_GT(map.saved_game_view.m[1][1], 0.99f) << "the y axis points up again";
  EXPECT_NEAR(map.saved_game_view.m[2][2], 1.0f, 1e-5f) << "the facing kept";
  EXPECT_EQ(map.saved_game_view.m[3][1], 50.0f);
}

// The open view's orbit: with yaw 0, tilt 1 and distance 300 the camera
// stands at the target plus about (0, -841.5, 459.7); untilted, at the
// target itself.
TEST_F(zoom_map, the_open_view_orbits_the_target_by_the_tilt) {
  map.yaw = 0.0f;
  map.tilt = 1.0f;
  map.height = 300.0f;
  map.look_point = vector3d(0.0f, 0.0f, -300.0f);
  // The expected numbers fit a circle of radius 1000: 1000 * sin(1) = 841.5 and 1000 * (1 -
  // cos(1)) = 459.7. Adding the target's z of -300 leaves 159.7. With tilt 0 both terms vanish, so
  // the camera stands exactly on the target.
  const matrix4x4 m = map.ComposeView();
  EXPECT_NEAR(m.m[3][0], 0.0f, 0.05f);
  EXPECT_NEAR(m.m[3][1], -841.5f, 0.05f);
  EXPECT_NEAR(m.m[3][2], 459.7f - 300.0f, 0.05f);
  map.tilt = 0.0f;
  const matrix4x4 flat = map.ComposeView();
  EXPECT_EQ(flat.m[3][1], 0.0f);
  EXPECT_EQ(flat.m[3][2], -300.0f);
}

// Without cameras the opening still fades, raises its event and pauses, and
// the frame never takes a reference point it does not have.
TEST_F(zoom_map, without_a_camera_the_map_still_opens_and_skips_the_reference) {
  rec->camera_there = rec->game_camera_there = false;
  // Every frame without a reference point tries to take one from the game's camera, and without
  // that camera it must leave the flag at 0 so the next frame tries again.
  map.Update(0.1f);
  EXPECT_EQ(map.reference_taken, 0);
  map.BeginOpen();
  EXPECT_EQ(map.in_transition, 1) << "the fade still covers the cut";
  EXPECT_EQ(events, std::vector<uint32_t>{event_id::ZOOM_MAP_ENTERED});
  EXPECT_TRUE(g_game_state.paused);
  // Only the game's camera returns; the free camera is still missing, and the reference can be
  // taken all the same.
  rec->game_camera_there = true;
  rec->game.set_rel_po(placed_at(3.0f, 4.0f, 5.0f));
  map.Update(0.1f);
  EXPECT_EQ(map.reference_taken, 1);
  EXPECT_EQ(map.origin.x, 3.0f);
  map.Update(0.25f);
  EXPECT_EQ(map.in_transition, 0) << "the fade ends the opening";
}

// No preview movie plays under a transition's fade (while the fade still
// runs after the frame step); an open map leaves it.
TEST_F(zoom_map, a_transition_stops_the_movie) {
  movie_manager movies;
  movie_manager* const saved = g_movie_manager;
  g_movie_manager = &movies;
  movies.state = movie_manager::state_playing;
  map.Update(0.1f);
  EXPECT_EQ(movies.state, movie_manager::state_playing);
  for (uint8_t IGO3DZoomMap::*flag : {&IGO3DZoomMap::in_transition, &IGO3DZoomMap::closing}) {
    movies.state = movie_manager::state_playing;
    map.*flag = 1;
    // The fade has to be running still after the 0.1 s frame, because a finished one would end the
    // transition before the movie is looked at.
    map.timers[0].Start(0.0f, 1.0f, IGO3DZoomMap::fade_time);
    map.Update(0.1f);
    EXPECT_EQ(movies.state, movie_manager::state_finished);
    // Cleared so that the second pass tests closing alone.
    map.*flag = 0;
  }
  g_movie_manager = saved;
}

// The fade quad: opaque on the first frame, 128 at half way, and once the
// fade stops the closing flag drops and nothing is drawn.
TEST_F(zoom_map, the_fade_quad_alpha_follows_the_fade) {
  map.Init();
  map.closing = 1;
  // The timer climbs from 0 to 1 while the alpha falls from 255: at the half, 255 * 0.5 = 127.5 is
  // drawn as 128.
  map.timers[0].Start(0.0f, 1.0f, 0.25f);
  map.Draw();
  EXPECT_EQ(map.fade_quad.verts[0].colour.a, 255);
  EXPECT_EQ(map.fade_quad.z, 0.0f);
  // The timer is advanced directly and not through Update, so the changes in alpha and in the
  // closing flag are seen to come from Draw.
  map.timers[0].Update(0.125f);
  map.Draw();
  EXPECT_EQ(map.fade_quad.verts[0].colour.a, 128);
  map.timers[0].Update(0.125f);
  map.Draw();
  EXPECT_EQ(map.closing, 0);
}

TEST_F(zoom_map, map_on_adds_the_hero_by_suit_and_map_off_takes_its_points_away) {
  meter_manager meters;
  meter_manager* const saved = g_meter_manager;
  g_meter_manager = &meters;
  entity hero(string_hash("ZOOM_TEST_HERO"), 0);
  // The hero's point stores this handle, and the check below compares against it, so it must be a
  // real one.
  ASSERT_NE(hero.handle, 0u);
  game_state_record with_hero = g_game_state;
  with_hero.hero = &hero;
  // Declared after the hero, so the state without a hero is back before the hero is destroyed.
  scoped_game_state hero_state(with_hero);

  const int32_t script_point = map.AddPoi(vector3d(9, 0, 9), 40, 0);
  map.pan_target[0] = 5.0f;
  map.MapOn();
  ASSERT_GE(map.hero_point, 0);
  EXPECT_EQ(map.points[map.hero_point].type, 1) << "meter 1 at 0: the black suit";
  EXPECT_EQ(map.points[map.hero_point].entity, hero.handle);
  // Turning the map on drops a pan target left from before.
  EXPECT_EQ(map.pan_target[0], 0.0f);
  EXPECT_EQ(rec->sounds, std::vector<uint32_t>{compute_string_hash("map_on")});
  map.MapOff();
  EXPECT_EQ(map.hero_point, -1);
  EXPECT_TRUE(map.IsPoiUsed(script_point)) << "script points stay";
  // No Update runs in this test, so the hidden origin point is not there to be counted.
  EXPECT_EQ(map.active_points.size(), 1u);
  g_meter_manager = saved;
}

TEST(zoom_map_districts, labels_are_made_with_the_map_and_neighbourhoods_answer_42) {
  IGO3DZoomMap m;
  for (int32_t i = 0; i < IGO3DZoomMap::slot_widget_count; ++i) {
    ASSERT_NE(m.district_markers[i], nullptr);
    EXPECT_EQ(m.district_markers[i]->district, i);
    EXPECT_STREQ(m.district_markers[i]->text->GetText().c_str(), zoom_map_districts[i].label);
  }
  EXPECT_EQ(m.district_markers[41]->world_position.x, -2510.0f);
  EXPECT_EQ(m.district_markers[41]->world_position.z, -1138.0f);
  EXPECT_STREQ(neighbourhood_name(21), "DAILY SPRANT");
  EXPECT_STREQ(neighbourhood_name(42), "");
  // 42 is one past the last district and stands for no match; known place names and the empty name
  // alike give it.
  for (const char* name : {"MIDTOWN", "HARLEM", ""})
    EXPECT_EQ(neighbourhood_index_of(compute_string_hash(name)), 42) << name;
  // The open map's draw leaves the labels out.
  m.Init();
  m.open = 1;
  // The labels are hidden beforehand, so one that is visible afterwards must have been shown by
  // Draw.
  for (IGO3DZoomMapDistrictMarker* d : m.district_markers) d->SetVisible(false);
  m.Draw();
  for (IGO3DZoomMapDistrictMarker* d : m.district_markers) EXPECT_FALSE(d->IsVisible());
}


// The map's feeds from the kit's quest set: the givers standing away from
// the origin get kind-30 points for as long as the map is on, and the spawn
// items theirs when the markers are rebuilt.
TEST_F(zoom_map, quest_givers_and_spawn_items_feed_kind_30_points) {
  spawn_table_manager manager;
  spawn_table_manager* const saved = g_spawn_table_manager;
  g_spawn_table_manager = &manager;
  // Each record is allocated on its own, so the pointers handed to the manager stay valid while
  // this vector grows.
  std::vector<std::unique_ptr<quest_giver_record>> givers;
  for (const std::array<float, 3>& at : zoom_map_kit_giver_positions()) {
    givers.push_back(std::make_unique<quest_giver_record>());
    givers.back()->cached_position = vector3d(at[0], at[1], at[2]);
    manager.selection.quest_givers.push_back(givers.back().get());
  }
  std::vector<std::unique_ptr<standing_item>> items;
  for (const std::array<float, 3>& at : zoom_map_kit_spawn_item_positions()) {
    items.push_back(std::make_unique<standing_item>(vector3d(at[0], at[1], at[2])));
    manager.selection.live_items.push_back(items.back().get());
  }

  map.MapOn();
  ASSERT_EQ(map.quest_giver_points.size(), 2u) << "the giver on the origin gets none";
  for (size_t i = 0; i < 2; ++i) {
    const zoom_map_poi* p = map.Poi(map.quest_giver_points[i]);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->type, 30);
    // Points are compared with the kit's positions index by index, which relies on the giver at
    // the origin coming after the two that get points.
    EXPECT_EQ(p->position.x, zoom_map_kit_giver_positions()[i][0]);
  }
  map.AddSpawnItemMarkers();
  EXPECT_EQ(map.spawn_item_markers.size(), 2u);
  map.MapOff();
  EXPECT_TRUE(map.quest_giver_points.empty());
  // There is no hero and no Update here, so the two left over can only be the spawn items' points.
  EXPECT_EQ(map.active_points.size(), 2u) << "the spawn items' points are not the quest givers'";

  // The records and items are destroyed before the manager, so its lists are emptied first.
  manager.selection.quest_givers.clear();
  manager.selection.live_items.clear();
  g_spawn_table_manager = saved;
}

TEST(zoom_map_districts, the_table_is_the_kits) {
  const std::vector<zoom_map_kit_district>& rows = zoom_map_kit_districts();
  // Stops the test on a wrong count, since the loop uses the kit's size to index the map's own
  // table.
  ASSERT_EQ(rows.size(), 42u);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].label, zoom_map_districts[i].label) << i;
    EXPECT_EQ(rows[i].x, zoom_map_districts[i].x) << i;
    EXPECT_EQ(rows[i].z, zoom_map_districts[i].z) << i;
  }
}


// Adds nothing to the front-end fixture; it gives these tests a suite name of their own, and they
// use the map and trackers owned by its root.
class zoom_map_city_life : public front_end_test::front_end_fixture {};

// City-life trackers shown on the mini map get a point of their marker's
// image at its place while the map is on; a hidden one gets none and keeps
// its old slot; the HUD's reset takes the points away.
TEST_F(zoom_map_city_life, trackers_on_the_mini_map_get_points_while_the_map_is_on) {
  entity_tracker_table& table = *root->entity_trackers;
  IGO3DZoomMap& map = *root->zoom_map;
  // The table hands out an id, and the tracker is looked up from it. The second argument, 40 here,
  // comes back as the kind of the point on the map.
  city_life_tracker* shown = table.find_city_life_tracker(table.create_city_life_tracker(15, 40));
  city_life_tracker* hidden = table.find_city_life_tracker(table.create_city_life_tracker(15, 41));
  shown->marker->position = vector3d(200.0f, 5.0f, 100.0f);
  hidden->marker->shown_on_mini_map = 0;
  // An arbitrary slot number, planted to show that a tracker left off the mini map is skipped
  // altogether and not reset.
  hidden->marker->zoom_map_marker = 77;
  map.MapOn();
  const zoom_map_poi* p = map.Poi(shown->marker->zoom_map_marker);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->type, 40);
  EXPECT_EQ(p->position.x, 200.0f);
  EXPECT_EQ(hidden->marker->zoom_map_marker, 77);
  const int32_t slot = shown->marker->zoom_map_marker;
  map.MapOff();
  EXPECT_FALSE(map.IsPoiUsed(slot));

  // Called directly, without MapOn, so the points removed below are removed by the HUD's reset and
  // not by MapOff.
  map.AddCityLifeMarkers();
  const int32_t again = shown->marker->zoom_map_marker;
  ASSERT_TRUE(map.IsPoiUsed(again));
  root->ResetHUD();
  EXPECT_FALSE(map.IsPoiUsed(again)) << "the HUD's reset removes them";
  EXPECT_EQ(shown->marker->zoom_map_marker, -1) << "and the marker keeps no link to the freed slot";
}

// A marker the map never gave a point has no link, so taking the trackers'
// points away leaves the map's other points alone, slot 0 among them.
TEST_F(zoom_map_city_life, a_marker_without_a_point_takes_none_away) {
  entity_tracker_table& table = *root->entity_trackers;
  IGO3DZoomMap& map = *root->zoom_map;
  const int32_t other = map.AddPoi(vector3d(10.0f, 0.0f, 10.0f), 30, 0);
  // Slot 0 is the telling one: it is what a link left at zero would name, so the -1 checked below
  // is what protects this point.
  ASSERT_EQ(other, 0);
  city_life_tracker* t = table.find_city_life_tracker(table.create_city_life_tracker(15, 40));
  EXPECT_EQ(t->marker->zoom_map_marker, -1);
  map.RemoveTrackerPois();
  EXPECT_TRUE(map.IsPoiUsed(other));
}

// A free camera standing in no region is forced into the hero's primary
// region when the map opens; one that stands in a region keeps it.
TEST_F(zoom_map, opening_puts_a_camera_in_no_region_into_the_heros_region) {
  test_district home, other;
  camera hero(string_hash("ZOOM_TEST_REGION_HERO"), nullptr);
  // The hero needs a region of its own, since that is the one the camera is to be given.
  entity_test::add_entity(&home, &hero);
  game_state_record with_hero = g_game_state;
  with_hero.hero = &hero;
  scoped_game_state hero_state(with_hero);

  ASSERT_EQ(rec->free.region_count, 0u);
  map.BeginOpen();
  ASSERT_EQ(rec->free.region_count, 1u);
  EXPECT_EQ(rec->free.regions[0], &home);
  EXPECT_NE(rec->free.flags & entity_base::flag_manual_regions, 0u) << "held there, not filed by position";
  map.open = 0;
  map.BeginClose();

  IGO3DZoomMap again;
  // Empties the camera's region list, so that the second opening starts from a camera in the other
  // region alone.
  rec->free.set_regions(nullptr, 0);
  entity_test::add_entity(&other, &rec->free);
  again.open = 1;
  again.BeginOpen();
  ASSERT_EQ(rec->free.region_count, 1u);
  EXPECT_EQ(rec->free.regions[0], &other) << "a camera in a region stays there";
  again.open = 0;
  again.BeginClose();
  // The camera belongs to the fixture and outlives both districts, which are locals, so it must
  // not keep a pointer to either; the hero is taken out of its region for the same reason.
  rec->free.set_regions(nullptr, 0);
  entity_test::remove_entity(&home, &hero);
}

}  // namespace
