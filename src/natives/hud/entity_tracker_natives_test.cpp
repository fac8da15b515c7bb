/*
 * Drives the entity tracker natives by script name and checks the tracker table, the widgets
 * behind a tracker, the instance's owned list and the lock-on records. Most tests make an entity
 * with thing(), give it a tracker with track(), call natives on the handle and read the stored
 * fields. The others cover the table's limit, replaced and stale handles, objects that may not be
 * tracked and a missing UI root.
 */
#include "natives/hud/entity_tracker_natives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "entity/model/entity.h"
#include "hero/cameras/targets/combat_target_list.h"
#include "hero/cameras/targets/combat_target_record.h"
#include "natives/hud/hud_native_test_support.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/radar/poi_widget.h"
#include "ui/trackers/entity_tracker.h"
#include "world/objects/finger_of_god.h"

namespace {

uint32_t num(float v) { return num_word(v); }

class EntityTrackerNatives : public hud_native_test {
 protected:
  EntityTrackerNatives()
      : hud_native_test(entity_tracker_natives(), install_entity_tracker_release_hook,
                        remove_entity_tracker_release_hook) {}
  void TearDown() override {
    // The base fixture is torn down while the tracked entities still exist. The lock-on list is a
    // single shared instance, so it is emptied last to keep its records out of the next test.
    hud_native_test::TearDown();
    entities.clear();
    combat_target_list::instance().clear();
  }
  // Result words carry a float's bits, so they are turned back into a float before being compared.
  float call_num(const char* name, std::vector<uint32_t> args) { return word_float(call(name, args).at(0)); }
  uint32_t thing() {
    // Each entity is held by its own pointer, so it keeps its address while the vector grows. They
    // all share one name; the handles tell them apart.
    entities.push_back(std::make_unique<entity>(string_hash("tracked"), 0u));
    return entities.back()->handle;
  }
  uint32_t track(uint32_t e) { return call("slf__create_entity_tracker__entity__t", {e}).at(0); }
  int32_t owned_trackers() const { return owned(script_owned_kind_entity_trackers); }

  std::vector<std::unique_ptr<entity>> entities;
};

TEST_F(EntityTrackerNatives, TheTableHolds192TrackersTheNextIsRefusedAndTheInstanceEndTakesThemAll) {
  std::vector<uint32_t> handles;
  for (int i = 0; i < entity_tracker_table::capacity; ++i) handles.push_back(track(thing()));
  // Checked once the table is full, which shows that no later creation pushed an earlier tracker
  // out.
  for (uint32_t h : handles) EXPECT_NE(table->lookup(h), nullptr);
  EXPECT_EQ(owned_trackers(), 192);
  EXPECT_EQ(track(thing()), 0u) << "the 193rd";
  EXPECT_EQ(owned_trackers(), 192) << "a refused tracker records nothing";

  // Destroying one tracker has to free its slot and its ownership record. The next creation then
  // fills the table to 192 again.
  call("slf__destroy_entity_tracker__entity_tracker__t", {handles[7]});
  EXPECT_EQ(table->lookup(handles[7]), nullptr);
  EXPECT_EQ(owned_trackers(), 191);
  EXPECT_NE(track(thing()), 0u) << "room again";

  instance->release_owned();
  EXPECT_EQ(table->count(), 0) << "the ending instance removed every tracker it made";
}

TEST_F(EntityTrackerNatives, ASecondTrackerOnOneEntityReplacesTheFirstWhoseHandleThenDrivesNothing) {
  const uint32_t e = thing();
  const uint32_t first = track(e);
  ASSERT_NE(first, 0u);
  const uint32_t second = track(e);
  ASSERT_NE(second, 0u);
  EXPECT_NE(second, first);
  EXPECT_EQ(table->lookup(first), nullptr);
  EXPECT_EQ(table->find_by_entity(e), second);

  // Sets the POI through the old handle and reads it through both: the first 0 is the neutral
  // value of a failed lookup, the second shows that the new tracker was not switched on.
  call("slf__entity_tracker__set_poi_active__num__t", {first, num(1.0f)});
  EXPECT_EQ(call_num("slf__entity_tracker__get_poi_active__t", {first}), 0.0f);
  EXPECT_EQ(call_num("slf__entity_tracker__get_poi_active__t", {second}), 0.0f) << "the old handle touched nothing";
  call("slf__destroy_entity_tracker__entity_tracker__t", {first});
  EXPECT_NE(table->lookup(second), nullptr) << "destroying the replaced handle leaves the new tracker";

  // The instance still lists the first handle: its release ignores it.
  instance->release_owned();
  EXPECT_EQ(table->count(), 0);
}

TEST_F(EntityTrackerNatives, OnlyALiveEntityGetsATracker) {
  // The entity dies with the inner scope, so its handle has the form of a real one but no longer
  // finds anything.
  uint32_t gone = 0;
  {
    entity went(string_hash("gone"), 0u);
    gone = went.handle;
  }
  finger_of_god not_an_entity;
  // Three different refusals: no handle, a handle whose entity is gone, and a live object that is
  // not an entity.
  for (uint32_t h : {0u, gone, not_an_entity.handle}) EXPECT_EQ(track(h), 0u) << h;
  EXPECT_EQ(owned_trackers(), 0);
  EXPECT_EQ(table->count(), 0);
}

TEST_F(EntityTrackerNatives, WithoutAUiRootTheNativesMakeNothingAndReadNeutral) {
  const uint32_t e = thing();
  UIFrontEnd* root = g_fe_manager->ui;
  // The root is put back at the end of the test, before the fixture is torn down.
  g_fe_manager->ui = nullptr;
  EXPECT_EQ(track(e), 0u);
  // The handle's value plays no part: without a table the lookup ends before the handle is read.
  EXPECT_EQ(call_num("slf__entity_tracker__get_poi_curr_life_bar_health__t", {775u}), -1.0f);
  g_fe_manager->ui = root;
}

// An unknown handle drives nothing and reads the neutral values.
TEST_F(EntityTrackerNatives, AStaleHandleReadsMinusOneForTheLifeBarAndTheEggTimerAndZeroForFlags) {
  const uint32_t h = track(thing());
  // The ring is switched on first, so the 0 read later must come from the failed lookup and not
  // from a flag that was never set.
  call("slf__entity_tracker__set_wpt_widget_active__num__t", {h, num(1.0f)});
  call("slf__destroy_entity_tracker__entity_tracker__t", {h});
  for (uint32_t stale : {0u, h}) {
    EXPECT_EQ(call_num("slf__entity_tracker__get_poi_curr_life_bar_health__t", {stale}), -1.0f);
    EXPECT_EQ(call_num("slf__entity_tracker__get_poi_curr_egg_timer_time__t", {stale}), -1.0f);
    EXPECT_EQ(call_num("slf__entity_tracker__get_poi_active__t", {stale}), 0.0f);
    EXPECT_EQ(call_num("slf__entity_tracker__get_wpt_widget_active__t", {stale}), 0.0f);
  }
}

TEST_F(EntityTrackerNatives, LifeBarFormsFillTheMissingValuesWith100AndKeepTheMaximumForMinusOne) {
  const uint32_t h = track(thing());
  entity_tracker* t = table->lookup(h);
  ASSERT_NE(t->poi, nullptr);
  ASSERT_NE(t->poi->icon_widget, nullptr);
  IGO3DPoiSimpleWidget* w = t->poi->icon_widget;
  struct row {
    const char* native;
    std::vector<float> args;
    int32_t value, maximum;
    bool shown;
  };
  // The rows run in order on one tracker and build on each other. The third row hides the bar and
  // the value-only forms leave it hidden; the last row gives no maximum and so keeps the 40 of the
  // row before.
  const row rows[] = {
      {"slf__entity_tracker__set_poi_is_life_bar__num__num__num__t", {1.0f, 30.9f, 80.5f}, 30, 80, true},
      {"slf__entity_tracker__set_poi_is_life_bar__num__num__t", {1.0f, 55.0f}, 55, 100, true},
      {"slf__entity_tracker__set_poi_is_life_bar__num__t", {0.0f}, 100, 100, false},
      // Past the integers the nearest end; an infinity is 0.
      {"slf__entity_tracker__set_poi_life_bar_values__num__num__t", {-1.0e20f, INFINITY}, INT32_MIN, 0, false},
      {"slf__entity_tracker__set_poi_life_bar_values__num__num__t", {12.7f, 40.0f}, 12, 40, false},
      {"slf__entity_tracker__set_poi_life_bar_values__num__t", {7.0f}, 7, 40, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.native);
    std::vector<uint32_t> args{h};
    for (float a : r.args) args.push_back(num(a));
    call(r.native, args);
    EXPECT_EQ(w->life_value, r.value);
    EXPECT_EQ(w->life_maximum, r.maximum);
    EXPECT_EQ(w->life_bar_shown != 0, r.shown);
  }
  // The getter reads back the last row's value through the tracker and not from the widget.
  EXPECT_EQ(call_num("slf__entity_tracker__get_poi_curr_life_bar_health__t", {h}), 7.0f);
}

TEST_F(EntityTrackerNatives, RingRadiiColoursAndFlagsAreStoredAsTheTrackerTakesThem) {
  const uint32_t h = track(thing());
  entity_tracker* t = table->lookup(h);
  // A negative radius is stored as 0.
  call("slf__entity_tracker__set_wpt_widget_inner_ring_radius__num__t", {h, num(-5.0f)});
  EXPECT_EQ(t->inner_ring_radius, 0.0f);
  // The order matters: with the inner radius already at 60, the outer value of 20 is raised to 60.
  call("slf__entity_tracker__set_wpt_widget_inner_ring_radius__num__t", {h, num(60.0f)});
  call("slf__entity_tracker__set_wpt_widget_outer_ring_radius__num__t", {h, num(20.0f)});
  EXPECT_EQ(t->outer_ring_radius, 60.0f) << "never inside the inner ring";

  // Behind the handle, 1, 2 and 3 are the offset and 4 is the scale, so a slot read wrongly would
  // show up in one of the two checks.
  call("slf__entity_tracker__init_wpt_widget__vector3d__num__t", {h, num(1.0f), num(2.0f), num(3.0f), num(4.0f)});
  EXPECT_EQ(t->wpt->offset.y, 2.0f);
  EXPECT_EQ(t->wpt->render_scale, 4.0f);
  call("slf__entity_tracker__set_wpt_widget_active__num__t", {h, num(1.0f)});
  EXPECT_EQ(call_num("slf__entity_tracker__get_wpt_widget_active__t", {h}), 1.0f);
  EXPECT_EQ(t->wpt_sticky, 1) << "a script's ring is sticky";
  call("slf__entity_tracker__set_poi_active__num__t", {h, num(0.0f)});
  EXPECT_EQ(t->wpt_active, 1) << "and stays through the POI's switch";

  call("slf__entity_tracker__set_poi_icon__num__t", {h, num(3.9f)});
  EXPECT_EQ(t->poi->icon, 3);
  ASSERT_NE(t->fog, nullptr) << "the fog kind makes the column";
  // Colour values are limited to 0 to 1 and scaled to a byte: 0.5 gives 127.5, cut to 127, while 2
  // ends at 255 and -1 at 0.
  call("slf__entity_tracker__set_fog_render_color__vector3d__t", {h, num(0.5f), num(2.0f), num(-1.0f)});
  EXPECT_EQ(t->fog->colour.r, 127);
  EXPECT_EQ(t->fog->colour.g, 255);
  EXPECT_EQ(t->fog->colour.b, 0);
  call("slf__entity_tracker__set_fog_requires_senses__num__t", {h, num(1.0f)});
  EXPECT_EQ(t->fog->requires_senses, 1);

  call("slf__entity_tracker__set_poi_urgent__num__t", {h, num(1.0f)});
  // Urgency is kept in the table, not in the single tracker.
  EXPECT_EQ(table->urgent, 1);
  // Clearing one of the two sense flags must leave the other at 1.
  call("slf__entity_tracker__set_poi_shows_out_of_quelly_sense__num__t", {h, num(0.0f)});
  EXPECT_EQ(t->shown_out_of_quell_sense, 0);
  EXPECT_EQ(t->shown_in_quell_sense, 1);
  // A flag argument of 2 is stored as 1, not as the number itself.
  call("slf__entity_tracker__set_always_draw_up_down__num__t", {h, num(2.0f)});
  EXPECT_EQ(t->always_draw_up_down, 1);
  call("slf__entity_tracker__set_stealth_widget_offset__vector3d__t", {h, num(0.0f), num(9.0f), num(0.0f)});
  EXPECT_EQ(t->stealth_widget_offset.y, 9.0f);
  call("slf__entity_tracker__set_poi_icon_offset__vector3d__t", {h, num(0.0f), num(0.0f), num(-4.0f)});
  EXPECT_EQ(t->icon_offset.z, -4.0f);
  call("slf__entity_tracker__set_mini_map_active__num__t", {h, num(0.0f)});
  EXPECT_FALSE(t->is_mini_map_active());
}

// Only a value above 0 switches the lock on; -1 and 0 both switch it off.
TEST_F(EntityTrackerNatives, ZlockCountsOnlyValuesAboveZeroAndTheRangeGoesToTheLockOnRecord) {
  const uint32_t e = thing();
  const uint32_t h = track(e);
  // Each row pairs the script's number with the disabled_time expected on the entity's lock-on
  // record. On and off alternate, so a call that did nothing would fail the next row.
  struct row {
    float value, lock;
  } rows[] = {{1.0f, 0.0f}, {0.0f, -1.0f}, {0.5f, 0.0f}, {-1.0f, -1.0f}};
  for (const row& r : rows) {
    call("slf__entity_tracker__enable_zlock__num__t", {h, num(r.value)});
    combat_target_record* record = combat_target_list_find(e);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->disabled_time, r.lock) << r.value;
  }
  // Two different numbers, so that swapped near and far ranges would be noticed.
  call("slf__entity_tracker__set_poi_range__num__num__t", {h, num(12.0f), num(34.0f)});
  EXPECT_EQ(combat_target_list_find(e)->near_range, 12.0f);
  EXPECT_EQ(combat_target_list_find(e)->far_range, 34.0f);
}

}  // namespace
