/*
 * Drives fog markers end to end through the front end, the mission service table and the trigger
 * manager, checking that a marker's entity, tracker, zoom map point, radar point and sphere
 * trigger follow it. The fixture builds a fresh front end for each test and puts its own mission
 * manager in the global, so a test sets the mission state and then calls frame() to let the radar
 * react. Event callbacks count into two globals that SetUp zeroes. The column tests call the fade
 * functions directly with chosen camera positions.
 */
#include "ui/trackers/fog_marker.h"

#include <gtest/gtest.h>

#include "ui/mission_ui_link.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "entity/events/event_registry.h"
#include "entity/model/entity.h"
#include "fixtures/ui/widget_model_kit.h"
#include "render/city/view/world_view.h"
#include "ui/hud/hud_test_support.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/trackers/entity_tracker.h"
#include "ui/zoommap/igo_zoom_map.h"
#include "world/missions/mission_manager.h"
#include "world/missions/quests/quest_markers.h"
#include "world/objects/finger_of_god.h"
#include "world/objects/triggers/sphere_trigger.h"
#include "world/objects/triggers/trigger_manager.h"
#include "world/objects/triggers/trigger_answers_test_support.h"

namespace {

// A column entity that keeps the colour it is given.
class coloured_entity : public entity {
 public:
  coloured_entity() : entity(string_hash("fog_column"), 0u) {}
  void set_render_color(uint32_t c) override { colour = c; }
  uint32_t get_render_color() const override { return colour; }
  // The top byte is the alpha and starts at 0, so an alpha of 255 read back later proves that the
  // update wrote it.
  uint32_t colour = 0x00112233u;
};

// The callbacks are lambdas without captures, so they can only count in variables that outlive the
// test body.
inline int g_reached = 0;
inline int g_out_of_time = 0;

class FogMarkers : public hud_test::hud_fixture {
 protected:
  void SetUp() override {
    hud_fixture::SetUp();
    templates[compute_string_hash("nullo")] = std::make_unique<fixture_buffer>(widget_model_image({}));
    mission_ui_link_install();
    g_fe_manager = new FEManager;
    g_fe_manager->CreateFrontEnd();
    root = fe_ui_root();
    // The global points at a member of this fixture until TearDown puts the old pointer back, so
    // it never outlives the object it names.
    saved_missions = g_mission_manager;
    g_mission_manager = &missions;
    g_reached = g_out_of_time = 0;
  }
  void TearDown() override {
    // The front end is deleted while the fixture's mission manager and the mission links are still
    // in place, and the base fixture is torn down last, the reverse of SetUp.
    delete g_fe_manager;
    g_fe_manager = nullptr;
    g_mission_manager = saved_missions;
    mission_ui_link_reset();
    hud_fixture::TearDown();
  }
  // Writes both fields on each call, so leaving out the second argument also clears the finished
  // screen. Call frame() afterwards for the radar to act on the new state.
  void in_mission(bool on, bool finished_screen = false) {
    missions.state = on ? ms_in_mission : ms_between_missions;
    missions.finished_screen_shown = finished_screen ? 1 : 0;
  }
  void frame() { root->radar->UpdateFogMarkers(0.016f); }
  // Shown on the zoom map, its tracker's POI active and its radar point on.
  bool shown_everywhere(const finger_of_god& m) {
    // A null at any stage gives false instead of a crash. False means that at least one part is
    // missing or off, not that all are, so a test that needs each part off checks them one by one.
    entity_tracker* t = fog_marker_tracker(m);
    zoom_map_poi* p = root->zoom_map->Poi(m.map_slot);
    return m.visible != 0 && t != nullptr && t->poi != nullptr && t->poi->active != 0 && t->marker != nullptr &&
           t->marker->shown_on_mini_map != 0 && p != nullptr && p->shown != 0;
  }
  UIFrontEnd* root = nullptr;
  mission_manager missions;
  mission_manager* saved_missions = nullptr;
};

TEST_F(FogMarkers, PlacingMakesTheEntityTrackerMapPointAndTriggerAndShowsThem) {
  // The arguments are the position, the radius, the time limit (0 here) and whether it is a
  // mission marker.
  finger_of_god* m = root->CreateFogFingerOfGod(vector3d(30.0f, 0.0f, 40.0f), 50.0f, 0.0f, true, false);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(root->radar->fog_markers.size(), 1u);
  ASSERT_NE(m->entity, 0u);
  ASSERT_NE(m->trigger, nullptr);
  EXPECT_FLOAT_EQ(m->trigger->get_radius(), 50.0f);
  entity_tracker* t = fog_marker_tracker(*m);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->entity, m->entity);
  ASSERT_NE(t->fog, nullptr) << "the fog kind makes the column";
  EXPECT_EQ(t->fog->distance_clip, 100000.0f);
  // The map point is found through the slot number kept in the marker.
  zoom_map_poi* p = root->zoom_map->Poi(m->map_slot);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->type, 30);
  EXPECT_FLOAT_EQ(p->position.z, 40.0f);
  EXPECT_EQ(m->active, 1);
  EXPECT_TRUE(shown_everywhere(*m));

  // One call has to move both the map point and the entity; x is checked on the first and z on the
  // second.
  m->set_position(vector3d(1.0f, 2.0f, 3.0f));
  EXPECT_FLOAT_EQ(p->position.x, 1.0f);
  vector3d at;
  static_cast<entity_base*>(entity_from_handle(m->entity))->get_abs_position(at);
  EXPECT_FLOAT_EQ(at.z, 3.0f);
  m->set_radius(-1.0f);
  EXPECT_FLOAT_EQ(m->radius, 50.0f) << "a negative radius changes nothing";
  EXPECT_FLOAT_EQ(m->trigger->get_radius(), 50.0f);
  m->set_radius(12.0f);
  EXPECT_FLOAT_EQ(m->trigger->get_radius(), 12.0f);

  // The tracker's POI, the radar point and the map point are checked separately, because
  // shown_everywhere() would be false with only one of them off.
  m->set_active(false);
  EXPECT_FALSE(t->poi->active);
  EXPECT_EQ(t->marker->shown_on_mini_map, 0);
  EXPECT_EQ(p->shown, 0);

  // The handles are copied out first, since the checks after the removal need them and must not
  // read m. The point p stays readable because it belongs to the zoom map.
  const uint32_t tracker = m->tracker, entity = m->entity;
  root->RemoveFogFingerOfGod(m);
  EXPECT_TRUE(root->radar->fog_markers.empty());
  EXPECT_EQ(p->type, zoom_map_poi::free_type) << "the map's point is freed for the next one";
  EXPECT_EQ(root->entity_trackers->lookup(tracker), nullptr) << "the tracker goes with the marker";
  EXPECT_EQ(entity_from_handle(entity), nullptr) << "and the entity";
}

// The quest givers' markers: made, steered and removed by the marker's
// handle, their tracker by its number; a removed marker is no longer alive
// and answers no tracker.
TEST_F(FogMarkers, TheQuestGiversMakeSteerAndRemoveMarkersByHandle) {
  const mission_ui_services& ui = mission_ui();
  // The last two arguments differ (0 and 1) so that the checks below would notice if they landed
  // in each other's fields.
  const uint32_t h = ui.add_fog_finger_of_god(vector3d(5.0f, 0.0f, 6.0f), 0.0f, 0.0f, 0, 1);
  ASSERT_NE(h, 0u);
  ASSERT_EQ(root->radar->fog_markers.size(), 1u);
  finger_of_god* m = root->radar->fog_markers[0];
  EXPECT_EQ(m->handle, h);
  EXPECT_EQ(m->mission_marker, 0);
  EXPECT_EQ(m->second_flag, 1);
  EXPECT_TRUE(ui.marker_alive(h));
  EXPECT_TRUE(ui.marker_active(h));
  // The tracker's number is its handle as a signed integer, and -1 stands for no tracker, hence
  // the test for 0 or more.
  const int32_t tracker = ui.marker_tracker(h);
  ASSERT_GE(tracker, 0);
  entity_tracker* t = fog_marker_tracker(*m);
  ASSERT_NE(t, nullptr);
  ui.set_quest_tracker_wpt_widget_active(tracker, true, false);
  EXPECT_EQ(t->wpt_active, 1);
  ui.set_poi_active(tracker, false);
  EXPECT_FALSE(ui.tracker_poi_active(tracker));
  ui.set_poi_active(tracker, true);
  EXPECT_TRUE(ui.tracker_poi_active(tracker));
  ui.move_marker(h, vector3d(7.0f, 0.0f, 8.0f));
  EXPECT_FLOAT_EQ(m->position.x, 7.0f);
  EXPECT_FLOAT_EQ(root->zoom_map->Poi(m->map_slot)->position.z, 8.0f);

  ui.remove_fog_finger_of_god(h);
  EXPECT_TRUE(root->radar->fog_markers.empty());
  EXPECT_FALSE(ui.marker_alive(h));
  EXPECT_FALSE(ui.marker_active(h));
  EXPECT_EQ(ui.marker_tracker(h), -1);
  ui.remove_fog_finger_of_god(h);  // a marker already gone: nothing
  // These calls return nothing to compare. What counts is that a stale marker handle and a stale
  // tracker number pass through without reaching a removed object.
  ui.move_marker(h, vector3d(0.0f, 0.0f, 0.0f));
  ui.set_poi_active(tracker, true);
}

// The quests walk the table's trackers by number and know each by its
// handle, the handle a giver's marker gives for its tracker.
TEST_F(FogMarkers, TheQuestsCountNameAndFlagTheTablesTrackers) {
  const mission_ui_services& ui = mission_ui();
  EXPECT_EQ(ui.tracker_count(), 0);
  EXPECT_EQ(ui.tracker_at(0), -1);
  const uint32_t h = ui.add_fog_finger_of_god(vector3d(5.0f, 0.0f, 6.0f), 0.0f, 0.0f, 0, 1);
  const int32_t marker_tracker = ui.marker_tracker(h);
  ASSERT_GE(marker_tracker, 0);
  entity thug(string_hash("quest_thug"), 0u);
  // Starts false, so the assertion below shows that create_tracker itself reported a new tracker.
  bool made = false;
  const uint32_t thug_handle = root->entity_trackers->create_tracker(thug.handle, &made);
  ASSERT_TRUE(made);
  entity_tracker* t = root->entity_trackers->lookup(thug_handle);
  t->add_quest_event("Punch_Thugs");
  t->add_quest_event("GUARD");

  ASSERT_EQ(ui.tracker_count(), 2);
  std::vector<int32_t> walked = {ui.tracker_at(0), ui.tracker_at(1)};
  // The walk's order is not part of what is tested, so both lists are sorted before they are
  // compared.
  std::sort(walked.begin(), walked.end());
  std::vector<int32_t> expected = {marker_tracker, static_cast<int32_t>(thug_handle)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(walked, expected);
  // An index equal to the count and a negative one both answer -1, so a caller can walk until it
  // meets -1.
  EXPECT_EQ(ui.tracker_at(2), -1);
  EXPECT_EQ(ui.tracker_at(-1), -1);

  const int32_t n = static_cast<int32_t>(thug_handle);
  ASSERT_EQ(ui.tracker_name_count(n), 2);
  EXPECT_STREQ(ui.tracker_name(n, 0), "PUNCH_THUGS") << "upper-cased as the quests compare them";
  EXPECT_STREQ(ui.tracker_name(n, 1), "GUARD");
  EXPECT_EQ(ui.tracker_name(n, 2), nullptr);
  // Names belong to a single tracker: the two added to the other one do not show up here.
  EXPECT_EQ(ui.tracker_name_count(marker_tracker), 0);
  ui.set_tracker_quest_target(n, true);
  EXPECT_EQ(t->quest_target, 1);
  ui.set_tracker_quest_target(n, false);
  EXPECT_EQ(t->quest_target, 0);

  // The display distance stays within [0, the tracker's maximum].
  t->max_display_distance = 60.0f;
  EXPECT_EQ(ui.tracker_max_display_distance(n), 60.0f);
  // Each row is the distance asked for and the one kept, with a maximum of 60: 100 is cut to 60
  // and -5 is raised to 0. NaN compares false with everything, so a plain clamp could let it
  // through; it has to end as 0.
  const float rows[][2] = {{100.0f, 60.0f}, {25.0f, 25.0f}, {-5.0f, 0.0f}, {std::nanf(""), 0.0f}};
  for (const auto& r : rows) {
    ui.set_tracker_display_distance(n, r[0]);
    EXPECT_EQ(t->display_distance, r[1]) << r[0];
  }

  // A tracker gone leaves the map, and its number answers nothing.
  root->entity_trackers->remove_tracker(thug_handle);
  EXPECT_EQ(ui.tracker_count(), 1);
  EXPECT_EQ(ui.tracker_at(0), marker_tracker);
  EXPECT_EQ(ui.tracker_name_count(n), 0);
  EXPECT_EQ(ui.tracker_name(n, 0), nullptr);
  EXPECT_EQ(ui.tracker_max_display_distance(n), 0.0f);
  ui.set_tracker_quest_target(n, true);
  ui.remove_fog_finger_of_god(h);
}

TEST_F(FogMarkers, RemovingNullOrAMarkerNotInTheListDoesNothing) {
  finger_of_god* m = root->CreateFogFingerOfGod(true);
  // This marker lives on the stack and was never put in the radar's list. Removal must look it up
  // in the list before taking anything apart, or it would free memory that is not on the heap.
  finger_of_god stray;
  root->RemoveFogFingerOfGod(nullptr);
  root->RemoveFogFingerOfGod(&stray);
  ASSERT_EQ(root->radar->fog_markers.size(), 1u);
  EXPECT_EQ(root->radar->fog_markers[0], m);
}

TEST_F(FogMarkers, NoRadarNoMarker) {
  // The list of markers sits in the radar widget, so without one creation returns null. The
  // pointer is put back before TearDown deletes the front end.
  IGO3DRadarWidget* radar = root->radar;
  root->radar = nullptr;
  EXPECT_EQ(root->CreateFogFingerOfGod(true), nullptr);
  root->radar = radar;
}

// The switching by mission state, frame by frame.
TEST_F(FogMarkers, MissionMarkersShowInMissionsAndTheOthersOnlyOutside) {
  finger_of_god* mission = root->CreateFogFingerOfGod(vector3d(0, 0, 50), 50.0f, 0.0f, true, false);
  finger_of_god* free_roam = root->CreateFogFingerOfGod(vector3d(0, 0, 90), 50.0f, 0.0f, false, false);
  struct step {
    bool running, finished_screen;
    bool mission_active, free_roam_active;
  };
  const step steps[] = {
      {false, false, true, true},   // both placed active; the free-roam one stays outside missions
      {true, false, true, false},   // a mission starts: the free-roam marker hides
      {true, true, true, true},     // the finished screen: it shows again, the mission marker stays
      {false, false, true, true},   // the mission over
      {true, false, true, false},
  };
  // The rows depend on their order: each starts from the markers as the row before left them.
  for (const step& s : steps) {
    in_mission(s.running, s.finished_screen);
    frame();
    // The two flags are printed as the row's label, so "10" is a running mission without the
    // finished screen.
    EXPECT_EQ(mission->active != 0, s.mission_active) << s.running << s.finished_screen;
    EXPECT_EQ(free_roam->active != 0, s.free_roam_active) << s.running << s.finished_screen;
    EXPECT_EQ(shown_everywhere(*free_roam), s.free_roam_active);
  }
  // A script switches the mission marker off mid-mission: the next frame
  // brings it back.
  mission->set_active(false);
  // The last row left a mission running without the finished screen, and that is the state this
  // frame acts on.
  frame();
  EXPECT_EQ(mission->active, 1);
  EXPECT_TRUE(shown_everywhere(*mission));
  // Outside missions an inactive mission marker comes on inactive.
  in_mission(false);
  mission->set_active(false);
  // In the rows above an active mission marker stayed on outside missions, and here an inactive
  // one stays off: between missions the update leaves it as it finds it.
  frame();
  EXPECT_EQ(mission->active, 0);
}

// Nothing advances a marker's timer, so a time limit never runs out.
TEST_F(FogMarkers, TheTimerNeverAdvancesSoOutOfTimeNeverFires) {
  finger_of_god* m = root->CreateFogFingerOfGod(vector3d(0, 0, 0), 5.0f, 0.5f, true, false);
  add_event_callback(compute_string_hash("OUT_OF_TIME"), m->handle, [](event*, uint32_t, uint32_t) { ++g_out_of_time; },
                     0, false);
  in_mission(true);
  // The loop passes 10 seconds to Update and 1.6 seconds to the radar, both far beyond the limit
  // of 0.5, so a timer advanced by either would have fired.
  for (int i = 0; i < 100; ++i) {
    root->Update(0.1f);
    frame();
  }
  EXPECT_EQ(m->timer, 0.0f);
  EXPECT_EQ(g_out_of_time, 0);
  // The timer equals the limit exactly, so reaching it is enough; it need not be exceeded.
  m->timer = 0.5f;  // only a timer set from outside reaches the limit
  frame();
  EXPECT_EQ(g_out_of_time, 1);
}

TEST_F(FogMarkers, TheHeroEnteringTheSphereRaisesReachedFog) {
  // The manager has to exist before the marker makes its trigger. The inner block ends the hero's
  // life before the manager is destroyed.
  trigger_manager_create_with_answers();
  {
    finger_of_god* m = root->CreateFogFingerOfGod(vector3d(100, 0, 100), 10.0f, 0.0f, true, false);
    add_event_callback(compute_string_hash("REACHED_FOG"), m->handle, [](event*, uint32_t, uint32_t) { ++g_reached; },
                       0, false);
    entity hero(string_hash("fog_hero"), 0u);
    hero.set_hero(true);
    hero.set_abs_position(vector3d(100, 0, 80));
    g_trigger_manager->frame_advance(&hero);
    EXPECT_EQ(g_reached, 0) << "20 away, outside the radius";
    // Now 5 away from the centre, inside the radius of 10, so the next advance sees the hero
    // enter.
    hero.set_abs_position(vector3d(100, 0, 95));
    g_trigger_manager->frame_advance(&hero);
    EXPECT_EQ(g_reached, 1);
    g_trigger_manager->frame_advance(&hero);
    EXPECT_EQ(g_reached, 1) << "raised on entering, not while inside";
    m->arrived();
    EXPECT_EQ(g_reached, 2) << "a script's arrival raises it too";
    root->RemoveFogFingerOfGod(m);
    // The hero first steps out to 40 away and a frame is run, so that coming back would count as
    // entering again. Without this step the unchanged count would prove nothing, as the hero was
    // already inside.
    hero.set_abs_position(vector3d(100, 0, 60));
    g_trigger_manager->frame_advance(&hero);
    hero.set_abs_position(vector3d(100, 0, 100));
    g_trigger_manager->frame_advance(&hero);
    EXPECT_EQ(g_reached, 2) << "the trigger went with the marker";
  }
  trigger_manager_destroy_with_answers();
}

TEST(FogColumn, HiddenInsideHalfTheRadiusFadingInToTheRadius) {
  struct row {
    float d, alpha;
    bool shown;
  };
  // With a radius of 50 the fade runs from 25 to 50 as (d - 25) / 25, so 37.5 gives 0.5 and
  // anything from 50 on gives 1. Below 25 the column is hidden and the alpha is reported as 1.
  const row rows[] = {{0.0f, 1.0f, false}, {24.9f, 1.0f, false}, {25.0f, 0.0f, true},
                      {37.5f, 0.5f, true}, {50.0f, 1.0f, true},  {80.0f, 1.0f, true}};
  for (const row& r : rows) {
    // Starts as the opposite of the expected answer, so the function has to write it.
    bool shown = !r.shown;
    EXPECT_FLOAT_EQ(fog_column_alpha(r.d, 50.0f, shown), r.alpha) << r.d;
    EXPECT_EQ(shown, r.shown) << r.d;
  }
}

// The column stands on its tracked entity and fades by the camera's
// horizontal distance against the tracker's fade radius (50 when made), not
// the marker's own radius.
TEST_F(FogMarkers, TheColumnFadesByTheCamerasHorizontalDistance) {
  // The marker's radius is 5 while the fade radius stays 50: a camera 20 away would see the column
  // if the marker's radius were used.
  finger_of_god* m = root->CreateFogFingerOfGod(vector3d(0, 0, 0), 5.0f, 0.0f, true, false);
  entity_tracker* t = fog_marker_tracker(*m);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->fog, nullptr);
  coloured_entity column;
  t->fog->fog_entity = column.handle;
  struct row {
    vector3d camera;
    bool shown;
    uint32_t alpha;
  };
  // The first camera is 500 up but only 20 away across the ground, so it hides the column. The
  // second gives 0.5 * 255 = 127.5, cut to 127. The third is sqrt(900 + 1600) = 50 away, where the
  // column is fully opaque.
  const row rows[] = {{vector3d(20, 500, 0), false, 255},
                      {vector3d(0, -9, 37.5f), true, 127},
                      {vector3d(30, 0, 40), true, 255}};
  for (const row& r : rows) {
    // Set to the opposite first, so that the update has to change it in each row.
    column.set_visible(!r.shown, false);
    fog_column_update(*t, r.camera);
    EXPECT_EQ(column.is_visible_now(), r.shown) << r.camera.z;
    EXPECT_EQ(column.get_render_color() >> 24, r.alpha) << r.camera.z;
    EXPECT_EQ(column.get_render_color() & 0xFFFFFFu, 0x112233u) << "only the alpha changes";
  }
  // The table's update runs it from the world view's camera.
  const world_view saved = g_world_view;
  // Row 3 of the camera matrix holds its position. The height is left as it was, since only x and
  // z count.
  g_world_view.camera.m[3][0] = 10.0f;
  g_world_view.camera.m[3][2] = 0.0f;
  column.set_visible(true, false);
  root->entity_trackers->update(0.016f, vector3d(0, 0, 0));
  EXPECT_FALSE(column.is_visible_now()) << "10 away, inside half the fade radius";
  // The view is a global, so it is restored for the tests that follow.
  g_world_view = saved;

  t->fog->visible = 0;
  // At distance 0 an update would hide the column, so its staying visible shows that the cleared
  // flag stops the update.
  column.set_visible(true, false);
  fog_column_update(*t, vector3d(0, 0, 0));
  EXPECT_TRUE(column.is_visible_now()) << "a hidden column is left alone";
  // The column is a local that is gone before TearDown runs, so its handle must not stay in the
  // tracker.
  t->fog->fog_entity = 0;
}

}  // namespace
