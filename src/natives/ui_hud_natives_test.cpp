/*
 * Calls the HUD script functions by name, as a script would, and checks the widgets' fields
 * afterwards. Most tests use a fixture that supplies a front end in ui; the plain TEST cases run
 * without one and cover the null paths. Arguments are raw words, so floats are packed first while
 * handles go in as they are. Tests that replace a global text table or character table put the
 * global back before their local data goes away.
 */
#include "natives/ui_hud_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "fixtures/game_data/lang_writer.h"
#include "natives/native_call_test_support.h"
#include "natives/ui_native_test_support.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "ui/front_end.h"
#include "ui/hud/meters/boss_meters.h"
#include "ui/hud/meters/buddy_summon.h"
#include "ui/hud/meters/enemy_health.h"
#include "ui/hud/meters/hud_meters.h"
#include "ui/hud/ui_character_info_table.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/text/text.h"
#include "ui/zoommap/igo_zoom_map.h"
#include "world/objects/finger_of_god.h"

namespace {

uint32_t num(float v) { return num_word(v); }

// Each element of args fills one argument slot. The returned words are what the function pushed:
// element 0 is the result, and a function without one gives an empty vector.
std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
  return call_listed_native(ui_hud_natives(), name, args);
}

using UiHudNatives = ui_native_test;

// Follows one meter through its life. The second plain create must leave "Fuel" in place, while
// the placement version replaces it with "Placed" on the same visible meter.
TEST_F(UiHudNatives, AMissionMeterCreatedWhileShownKeepsItsLabel) {
  ASSERT_NE(ui->mission_meter, nullptr);
  EXPECT_FALSE(ui->mission_meter->IsVisible());
  EXPECT_EQ(word_float(call("slf__create_meter__str__t", {text_word("Fuel")})[0]), 0.0f);
  EXPECT_TRUE(ui->mission_meter->IsVisible());
  EXPECT_STREQ(ui->mission_meter->bottom_label->GetText().c_str(), "Fuel");
  call("slf__create_meter__str__t", {text_word("Other")});
  EXPECT_STREQ(ui->mission_meter->bottom_label->GetText().c_str(), "Fuel") << "already up: nothing changes";
  call("slf__create_meter_with_label_placement__str__num__t", {text_word("Placed"), num(1.0f)});
  EXPECT_STREQ(ui->mission_meter->bottom_label->GetText().c_str(), "Placed") << "this one always sets the label";
  // The meter number 7 names nothing that exists, yet the value 0.4 still arrives, which also
  // proves that the value is read from the second slot.
  call("slf__set_meter_value__num__num__t", {num(7.0f), num(0.4f)});
  EXPECT_FLOAT_EQ(ui->mission_meter->value, 0.4f) << "the meter number is ignored";
  call("slf__delete_meter__num__t", {num(0.0f)});
  EXPECT_FALSE(ui->mission_meter->IsVisible());
  // A flag of 2 guards against a comparison with exactly 1.
  call("slf__set_meter_visibility__num__t", {num(2.0f)});
  EXPECT_TRUE(ui->mission_meter->IsVisible());
}

// Ids are handed to the script as floats and fed back in, so the test covers the round trip as
// well as the meters.
TEST_F(UiHudNatives, BossMetersAreAddedReadAndSetByIdAndUnknownIdsReadMinusOne) {
  auto* boss = new entity(string_hash("HUD_BOSS"), 0);
  const float a = word_float(call("slf__add_boss_meter__entity__num__t", {boss->handle, num(0.0f)})[0]);
  EXPECT_EQ(a, 2.0f);
  // Adding the same entity again returns its existing id, 2, instead of making a second meter.
  EXPECT_EQ(word_float(call("slf__add_boss_meter__entity__num__t", {boss->handle, num(0.0f)})[0]), 2.0f);
  const float script = word_float(call("slf__add_boss_meter__num__t", {num(0.0f)})[0]);
  // The next id being 3 confirms that the repeated add above used none up.
  EXPECT_EQ(script, 3.0f);
  // A refused add gives -1, though the meter system is there.
  EXPECT_EQ(word_float(call("slf__add_boss_meter__num__t", {num(1.0f)})[0]), -1.0f);
  call("slf__set_boss_meter_health_value__num__num__t", {num(script), num(0.5f)});
  EXPECT_FLOAT_EQ(word_float(call("slf__get_boss_meter_health_value__num__t", {num(script)})[0]), 0.5f);
  // 42 was never handed out, so the read must give -1 and not a stale or default health.
  EXPECT_FLOAT_EQ(word_float(call("slf__get_boss_meter_health_value__num__t", {num(42.0f)})[0]), -1.0f);
  // Two meters are up at this point, so a size of 1 afterwards shows that the old ones were
  // removed before the new one was added.
  call("slf__enable_boss_meter__entity__num__t", {boss->handle, num(0.0f)});
  EXPECT_EQ(ui->boss_meters->meters.size(), 1u) << "enable replaces every meter";
  call("slf__remove_all_boss_meters__t", {});
  EXPECT_TRUE(ui->boss_meters->meters.empty());
  // The entity is freed only after the meters are gone, so no meter is left with its handle.
  delete boss;
}

// The steps build on each other: slide in, set the boss, clear it, then slide out. Reordering them
// changes what the later checks see.
TEST_F(UiHudNatives, TheBossHealthBarAndTheSummonPowerMode) {
  call("slf__slide_in_boss_health_widget__t", {});
  EXPECT_EQ(ui->enemy_health->boss_mode, 1);
  EXPECT_EQ(ui->enemy_health->enemy->shown, 1);
  EXPECT_EQ(ui->enemy_health->enemy->slide_state, IGO3DSlideableWidget::slide_sliding_in);
  // 77 belongs to no entity made here; the manager just stores the handle. An icon of -1 still
  // sets boss_icon_fixed, and the flag reads 0 once the bar has slid out.
  call("slf__set_boss_health_icon__entity__num__t", {77u, num(-1.0f)});
  EXPECT_EQ(ui->enemy_health->boss, 77u);
  EXPECT_EQ(ui->enemy_health->boss_icon_fixed, 1);
  call("slf__clear_boss_health_widget__t", {});
  EXPECT_EQ(ui->enemy_health->boss, 0u);
  call("slf__disable_grunt_widget__t", {});
  EXPECT_EQ(ui->enemy_health->grunt_bars_enabled, 0);
  call("slf__slide_out_boss_health_widget__t", {});
  EXPECT_EQ(ui->enemy_health->boss_mode, 0);
  EXPECT_EQ(ui->enemy_health->boss_icon_fixed, 0);
  ASSERT_NE(ui->ally_summon, nullptr);
  call("slf__enable_summon_power_mode__num__t", {num(1.0f)});
  EXPECT_EQ(ui->ally_summon->power_mode, 1);
  call("slf__enable_summon_power_mode__num__t", {num(0.0f)});
  EXPECT_EQ(ui->ally_summon->power_mode, 0);
}

// Uses a small character table so that the upper limit is known: with three entries, icon 2 is
// accepted and icon 3 is refused.
TEST_F(UiHudNatives, TargetIconsAreSetTruncatedAndCleared) {
  ui_character_info_table table;
  for (uint32_t k = 1; k <= 3; ++k) table.add(k, ui_character_info{});
  ui_character_info_table* saved = g_ui_character_info_table;
  g_ui_character_info_table = &table;
  // 2.9 must end up as 2. Rounding would give 3, which this table refuses, and the icon would not
  // be set.
  call("slf__entity__set_target_icon__num__t", {42u, num(2.9f)});
  EXPECT_EQ(ui->GetTargetIcon(42), 2);
  call("slf__entity__set_target_icon__num__t", {42u, num(3.0f)});
  EXPECT_EQ(ui->GetTargetIcon(42), 2) << "past the table: kept";
  call("slf__entity__clear_target_icon__t", {42u});
  EXPECT_EQ(ui->GetTargetIcon(42), -1);
  // The table is a local, so the global must stop pointing at it before the test returns. Only
  // EXPECT checks come before this line, so a failed one does not skip it.
  g_ui_character_info_table = saved;
}

TEST_F(UiHudNatives, AMarkersPoiIconGoesTruncatedToItsEntity) {
  // Static because the lambda below has no captures and could not reach an ordinary local. It
  // therefore outlives the test and is cleared first in case the test runs again.
  static std::vector<std::pair<uint32_t, int32_t>> icons;
  icons.clear();
  // Starts from a copy of the current services, so only set_target_icon is replaced.
  mission_ui_services with_icons = mission_ui();
  with_icons.set_target_icon = [](uint32_t entity, int32_t icon) { icons.emplace_back(entity, icon); };
  scoped_install<mission_ui_services> hook{mission_ui, with_icons};
  finger_of_god marker;
  marker.entity = 77;
  // The marker's handle goes in, but the recorded pair must hold the entity it refers to, 77, with
  // 4.7 cut to 4.
  call("slf__finger_of_god__set_poi_icon__num__t", {marker.handle, num(4.7f)});
  call("slf__finger_of_god__set_poi_icon__num__t", {marker.handle + 1, num(1.0f)});  // no such marker
  marker.entity = 0;
  call("slf__finger_of_god__set_poi_icon__num__t", {marker.handle, num(2.0f)});  // no entity
  // Three calls leave one record: the unknown handle and the marker without an entity both have to
  // be dropped silently.
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0], (std::pair<uint32_t, int32_t>{77, 4}));
}

TEST(UiHudNativesWithoutAFrontEnd, DoNothingAndReadMinusOne) {
  // Stops the test if a front end is still installed, since the checks below would then not
  // exercise the null paths.
  ASSERT_EQ(g_fe_manager, nullptr);
  for (const char* name : {"slf__add_boss_meter__num__t", "slf__get_boss_meter_health_value__num__t"})
    EXPECT_EQ(word_float(call(name, {0u})[0]), -1.0f) << name;
  // The create functions have a fixed result, so 0 is expected here and not the -1 of the boss
  // meter functions.
  EXPECT_EQ(word_float(call("slf__create_meter__num__t", {0u})[0]), 0.0f);
  // An empty result is part of the contract: these functions push nothing, even when they had
  // nothing to act on.
  for (const char* name : {"slf__slide_in_boss_health_widget__t", "slf__remove_all_boss_meters__t",
                           "slf__clear_boss_health_widget__t"})
    EXPECT_TRUE(call(name, {}).empty()) << name;
}

}  // namespace

namespace {

// Passes the vector as three words followed by the zoom. The checks on z and range_zoom would fail
// if the zoom were read from the wrong offset, as 20 or 30 in place of 2.
TEST_F(UiHudNatives, TheMinimapFunctionsReachTheRootsRadar) {
  ASSERT_NE(ui->radar, nullptr);
  call("slf__lock_minimap__vector3d__num__t", {num(10.0f), num(20.0f), num(30.0f), num(0.0f)});
  EXPECT_EQ(ui->radar->map_locked, 0) << "a zoom of 0 locks nothing";
  call("slf__lock_minimap__vector3d__num__t", {num(10.0f), num(20.0f), num(30.0f), num(2.0f)});
  EXPECT_EQ(ui->radar->map_locked, 1);
  EXPECT_EQ(ui->radar->locked_centre.z, 30.0f);
  EXPECT_EQ(ui->radar->range_zoom, 2.0f);
  call("slf__unlock_minimap__t", {});
  EXPECT_EQ(ui->radar->map_locked, 0);
  EXPECT_EQ(ui->radar->range_zoom, 1.0f);
  // 0.5 would become 0 if the flag were truncated like an index, so this shows that it is compared
  // as a float; -3 does the same for negative numbers.
  call("slf__minimap_buildings_invisible__num__t", {num(0.5f)});
  call("slf__minimap_wallmode_disable__num__t", {num(-3.0f)});
  EXPECT_EQ(ui->radar->buildings_invisible, 1) << "any non-zero number";
  EXPECT_EQ(ui->radar->wall_mode_disabled, 1);
  call("slf__minimap_wallmode_disable__num__t", {num(0.0f)});
  EXPECT_EQ(ui->radar->wall_mode_disabled, 0);
}

// Has no checks after the calls: it passes when both return without touching a missing radar.
TEST(UiHudNativesWithoutRoot, TheMinimapFunctionsDoNothingWithoutAFrontEnd) {
  ASSERT_EQ(g_fe_manager, nullptr);
  call("slf__lock_minimap__vector3d__num__t", {num(1.0f), num(2.0f), num(3.0f), num(2.0f)});
  call("slf__unlock_minimap__t", {});
}

}  // namespace

namespace {

// A meter label named by number is the script's text of that id, not a
// global text at that position.
TEST_F(UiHudNatives, AMeterLabelByNumberIsTheTextOfThatId) {
  lang_writer w;
  w.set_game_texts();
  // A decoy: if the id were used as a plain position, 40 would find this text instead of "Health".
  w.set_text(40, "global forty");
  w.set_text(global_text_count + 40, "Health");
  w.set_text(global_text_count + 41, "Fuel");
  std::vector<uint8_t> bytes = w.finish();
  localized_string_table* table = localized_string_table_fixup(bytes.data(), static_cast<uint32_t>(bytes.size()));
  ASSERT_NE(table, nullptr);
  global_text_table_set(table);
  call("slf__create_meter__num__t", {num(40.0f)});
  EXPECT_STREQ(ui->mission_meter->bottom_label->GetText().c_str(), "Health");
  call("slf__set_meter_label__num__num__t", {num(0.0f), num(41.0f)});
  EXPECT_STREQ(ui->mission_meter->bottom_label->GetText().c_str(), "Fuel");
  // The global is cleared before the table's members are released, so no lookup can reach a
  // released table. The bytes vector stays in scope until after both steps.
  global_text_table_set(nullptr);
  table->release_members();
}

// Covers the map's four functions on a fresh map, so values left by other tests cannot make a
// check pass.
TEST_F(UiHudNatives, TheZoomMapFunctionsFillItsPointTable) {
  lang_writer w;
  w.set_game_texts();
  w.set_text(global_text_count + 900, "Bank job");
  std::vector<uint8_t> bytes = w.finish();
  localized_string_table* table = localized_string_table_fixup(bytes.data(), static_cast<uint32_t>(bytes.size()));
  ASSERT_NE(table, nullptr);
  global_text_table_set(table);
  auto* map = new IGO3DZoomMap;
  // The front end's old map is freed before its pointer is overwritten. The member and the global
  // are then set to the same new map.
  delete ui->zoom_map;
  ui->zoom_map = map;
  g_ui_zoom_map = map;

  // 449 is the highest index accepted and 450 the first one outside, so the pair pins the limit
  // from both sides.
  call("slf__set_zoom_map_poi_shown__num__num__t", {num(449.0f), num(0.0f)});
  EXPECT_EQ(map->Poi(449)->shown, 0);
  call("slf__set_zoom_map_poi_shown__num__num__t", {num(450.0f), num(0.0f)});  // outside: nothing
  // 900 is a script text id, found at global_text_count + 900 in the table built above.
  call("slf__set_zoom_map_poi_meta_title__num__num__t", {num(3.0f), num(900.0f)});
  EXPECT_STREQ(map->Poi(3)->meta_title.c_str(), "Bank job");
  call("slf__set_zoom_map_safe_zone_marker_state__num__num__t", {num(3.0f), num(2.0f)});
  EXPECT_EQ(map->Poi(3)->safe_zone_state, 2);
  // Different values with different signs would reveal swapped coordinates or a lost sign.
  call("slf__snap_to_zoom_map_point__num__num__t", {num(40.0f), num(-20.0f)});
  EXPECT_EQ(map->snapping, 1);
  EXPECT_EQ(map->snap_target[0], 40.0f);
  EXPECT_EQ(map->snap_target[1], -20.0f);

  global_text_table_set(nullptr);
  table->release_members();
}

}  // namespace
