/*
 * Drives the fog natives by their script names against a real front end and a pooled script
 * instance, then checks what the calls did to the marker, its sphere trigger, its zoom map point
 * and its tracker. The fixture builds the front end first and the instance after it, and create()
 * returns the handle that later calls pass back as their first word. A marker is counted in two
 * places, the instance's owned list and the radar's fog_markers, and the tests read both to tell a
 * marker that is gone from one that is merely switched off.
 */
#include "natives/hud/fog_natives.h"

#include <gtest/gtest.h>

#include "ui/mission_ui_link.h"

#include <memory>
#include <vector>

#include "entity/events/event_registry.h"
#include "entity/model/entity.h"
#include "fixtures/ui/widget_model_kit.h"
#include "natives/native_call_test_support.h"
#include "natives/ui_native_test_support.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/vm_pools.h"
#include "ui/hud/hud_test_support.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/trackers/entity_tracker.h"
#include "ui/trackers/fog_marker.h"
#include "ui/zoommap/igo_zoom_map.h"
#include "world/objects/finger_of_god.h"
#include "world/objects/triggers/sphere_trigger.h"

namespace {

uint32_t num(float v) { return num_word(v); }

// The callback given to add_event_callback captures nothing, so it counts here; SetUp sets it back
// to 0 because the variable outlives each test.
inline int g_reached = 0;

class FogNatives : public hud_test::hud_fixture {
 protected:
  void SetUp() override {
    hud_fixture::SetUp();
    templates[compute_string_hash("nullo")] = std::make_unique<fixture_buffer>(widget_model_image({}));
    mission_ui_link_install();
    g_fe_manager = new FEManager;
    g_fe_manager->CreateFrontEnd();
    root = fe_ui_root();
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->radar, nullptr);
    ASSERT_NE(root->zoom_map, nullptr);
    instance = static_cast<script_instance*>(script_instance_pool.take());
    ASSERT_NE(instance, nullptr);
    instance->construct(0xF06F06u, 0, 0);
    // Installed before a test can make a marker, so it is in place for release_owned both in a
    // test's own call and in TearDown.
    install_fog_release_hook();
    g_reached = 0;
  }
  void TearDown() override {
    // The hook removes the markers the radar still holds, so this has to run before the hook is
    // taken out and the front end deleted. A test may have called it already; then no marker is
    // left to remove.
    instance->release_owned();
    instance->teardown();
    script_instance_pool.give_back(instance);
    remove_fog_release_hook();
    delete g_fe_manager;
    g_fe_manager = nullptr;
    mission_ui_link_reset();
    hud_fixture::TearDown();
  }
  std::vector<uint32_t> call(const char* name, std::vector<uint32_t> args) {
    return call_listed_native(fog_natives(), name, args, instance);
  }
  // The vector is passed as three words, so the radius is the fourth argument; y and the last
  // number are 0. at(0) throws if the native returned no word.
  uint32_t create(float x, float z, float radius) {
    return call("slf__create_fog__vector3d__num__num__t", {num(x), num(0.0f), num(z), num(radius), num(0.0f)}).at(0);
  }
  // The owned block can be null, which counts as no markers.
  int32_t owned_markers() const {
    return instance->owned != nullptr ? instance->owned->kinds[script_owned_kind_fingers_of_god].count : 0;
  }
  UIFrontEnd* root = nullptr;
  script_instance* instance = nullptr;
};

TEST_F(FogNatives, AMarkerIsMadeMovedAndResizedAndTheScriptsEndRemovesIt) {
  const uint32_t h = create(10.0f, 20.0f, 15.0f);
  finger_of_god* m = finger_of_god_from_handle(h);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(owned_markers(), 1);
  ASSERT_EQ(root->radar->fog_markers.size(), 1u);
  EXPECT_EQ(m->active, 1);
  // Copied out because the point is read again after the marker is gone.
  const int32_t slot = m->map_slot;
  ASSERT_GE(slot, 0);

  // The words after the handle are x, y, z, radius and time limit: z = 3 must reach the map point,
  // 8 both the marker and its trigger, and 45 the time limit.
  call("slf__finger_of_god__place_fog__vector3d__num__num__t",
       {h, num(1.0f), num(2.0f), num(3.0f), num(8.0f), num(45.0f)});
  EXPECT_EQ(root->zoom_map->Poi(slot)->position.z, 3.0f);
  EXPECT_EQ(m->radius, 8.0f);
  EXPECT_EQ(m->trigger->get_radius(), 8.0f);
  EXPECT_EQ(m->time_limit, 45.0f);
  call("slf__finger_of_god__set_radius__num__t", {h, num(-1.0f)});
  EXPECT_EQ(m->radius, 8.0f) << "a negative radius changes nothing";
  call("slf__finger_of_god__place_fog_reappear__vector3d__num__t", {h, num(4.0f), num(0.0f), num(4.0f), num(6.0f)});
  EXPECT_EQ(m->position.x, 4.0f);
  EXPECT_EQ(m->radius, 6.0f);

  // Inactive yet shown again: the flag stays false.
  call("slf__finger_of_god__set_active__num__t", {h, num(0.0f)});
  EXPECT_EQ(root->zoom_map->Poi(slot)->shown, 0);
  call("slf__finger_of_god__set_visibility__num__t", {h, num(1.0f)});
  EXPECT_EQ(m->active, 0);
  EXPECT_EQ(m->visible, 1);
  EXPECT_EQ(root->zoom_map->Poi(slot)->shown, 1);

  entity_tracker* t = fog_marker_tracker(*m);
  ASSERT_NE(t, nullptr);
  call("slf__finger_of_god__set_wpt_widget_inner_radius__num__t", {h, num(30.0f)});
  call("slf__finger_of_god__set_wpt_widget_outer_radius__num__t", {h, num(10.0f)});
  // The outer radius does not go below the inner one: with inner 30 already set, asking for 10
  // leaves max(10, 30) = 30.
  EXPECT_EQ(t->outer_ring_radius, 30.0f);
  call("slf__finger_of_god__fog_requires_senses__num__t", {h, num(1.0f)});
  ASSERT_NE(t->fog, nullptr);
  EXPECT_EQ(t->fog->requires_senses, 1);
  call("slf__finger_of_god__set_wpt_widget_active__num__t", {h, num(1.0f)});
  EXPECT_EQ(t->wpt_active, 1);
  // Through the marker the sticky flag stays 0, whereas the tracker's own set_wpt_widget_active
  // native is expected to set both flags.
  EXPECT_EQ(t->wpt_sticky, 0);

  // The script ends without destroying it.
  const uint32_t tracker = m->tracker;
  // m must not be used after this call, so the tracker handle was read just before it and the
  // checks below go by handle and slot.
  instance->release_owned();
  EXPECT_TRUE(root->radar->fog_markers.empty());
  EXPECT_EQ(finger_of_god_from_handle(h), nullptr);
  EXPECT_EQ(root->entity_trackers->lookup(tracker), nullptr);
  EXPECT_EQ(root->zoom_map->Poi(slot)->type, zoom_map_poi::free_type);
}

TEST_F(FogNatives, DestroyTakesTheRecordAndAGoneHandleIsLeftAlone) {
  const uint32_t h = create(0.0f, 0.0f, 5.0f);
  // The second marker shows that a destroy takes one record: the count goes from 2 to 1, and the
  // repeated calls on the gone handle must leave it at 1.
  const uint32_t kept = create(50.0f, 0.0f, 5.0f);
  call("slf__destroy_fog__finger_of_god__t", {h});
  EXPECT_EQ(finger_of_god_from_handle(h), nullptr);
  EXPECT_EQ(owned_markers(), 1);
  for (const char* native : {"slf__destroy_fog__finger_of_god__t", "slf__finger_of_god__deactive_fog__t",
                             "slf__finger_of_god__arrived_at_fog__t"})
    call(native, {h});
  call("slf__finger_of_god__set_pos__vector3d__t", {h, num(1.0f), num(1.0f), num(1.0f)});
  EXPECT_EQ(owned_markers(), 1);
  ASSERT_EQ(root->radar->fog_markers.size(), 1u);
  EXPECT_EQ(root->radar->fog_markers[0]->handle, kept);
}

TEST_F(FogNatives, ArrivingSwitchesTheMarkerOffAndRaisesReachedFog) {
  const uint32_t h = create(0.0f, 0.0f, 5.0f);
  // The callback is bound to this marker's handle, and the count is read right after the native
  // returns, so the event has to be raised within the call.
  add_event_callback(compute_string_hash("REACHED_FOG"), h, [](event*, uint32_t, uint32_t) { ++g_reached; }, 0, false);
  call("slf__finger_of_god__arrived_at_fog__t", {h});
  EXPECT_EQ(g_reached, 1);
  EXPECT_EQ(finger_of_god_from_handle(h)->active, 0);
  // Arriving does not use the marker up: it is switched on again so that deactive_fog has an
  // active marker to switch off.
  call("slf__finger_of_god__set_active__num__t", {h, num(1.0f)});
  EXPECT_EQ(finger_of_god_from_handle(h)->active, 1);
  call("slf__finger_of_god__deactive_fog__t", {h});
  EXPECT_EQ(finger_of_god_from_handle(h)->active, 0);
}

// A marker made on a full map holds slot -1: moving, showing and removing
// it write no point of the map.
TEST_F(FogNatives, OnAFullZoomMapTheMarkerHoldsNoSlotAndWritesNone) {
  IGO3DZoomMap* map = root->zoom_map;
  // Each add must succeed, so the map has to start with its points free; the add after the loop
  // then finds none and returns -1.
  for (int32_t i = 0; i < IGO3DZoomMap::poi_count; ++i) ASSERT_GE(map->AddPoi(vector3d(1.0f, 1.0f, 1.0f), 5, 0), 0);
  ASSERT_EQ(map->AddPoi(vector3d(0.0f, 0.0f, 0.0f), 5, 0), -1);
  // A copy taken before the marker exists, to compare each point with afterwards.
  const std::vector<zoom_map_poi> before = map->points;

  const uint32_t h = create(9.0f, 9.0f, 5.0f);
  finger_of_god* m = finger_of_god_from_handle(h);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->map_slot, -1);
  call("slf__finger_of_god__set_pos__vector3d__t", {h, num(7.0f), num(7.0f), num(7.0f)});
  call("slf__finger_of_god__set_visibility__num__t", {h, num(0.0f)});
  call("slf__finger_of_god__toggle_fog__num__t", {h, num(1.0f)});
  call("slf__destroy_fog__finger_of_god__t", {h});
  for (int32_t i = 0; i < IGO3DZoomMap::poi_count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(map->points[i].type, before[i].type);
    EXPECT_EQ(map->points[i].shown, before[i].shown);
    // The filled points lie at x = 1 and the marker is moved to 7, so a move written to one of
    // them would show here.
    EXPECT_EQ(map->points[i].position.x, before[i].position.x);
  }
}

TEST_F(FogNatives, WithoutTheRadarNothingIsMadeAndNothingRecorded) {
  IGO3DRadarWidget* radar = root->radar;
  // Only EXPECT checks run while the radar is out, so a failed one still goes on to the line that
  // puts the radar back.
  root->radar = nullptr;
  EXPECT_EQ(create(0.0f, 0.0f, 5.0f), 0u);
  EXPECT_EQ(call("slf__create_fog__t", {}).at(0), 0u);
  EXPECT_EQ(owned_markers(), 0);
  root->radar = radar;
  // The form without arguments also makes a marker, flagged as a mission marker, and records it
  // for the instance.
  const uint32_t plain = call("slf__create_fog__t", {}).at(0);
  ASSERT_NE(finger_of_god_from_handle(plain), nullptr);
  EXPECT_EQ(finger_of_god_from_handle(plain)->mission_marker, 1);
  EXPECT_EQ(owned_markers(), 1);
}

}  // namespace
