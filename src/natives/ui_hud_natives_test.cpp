#include "natives/ui_hud_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "natives/native_call_test_support.h"
#include "ui/hud/boss_meters.h"
#include "ui/hud/buddy_summon.h"
#include "ui/hud/enemy_health.h"
#include "ui/hud/hud_meters.h"
#include "ui/hud/ui_character_info_table.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/text/text.h"

namespace {

uint32_t num(float v) {
  uint32_t w;
  std::memcpy(&w, &v, 4);
  return w;
}

std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
  return call_listed_native(ui_hud_natives(), name, args);
}

class UiHudNatives : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    g_fe_manager = new FEManager;
    g_fe_manager->CreateFrontEnd();
    ASSERT_NE(g_fe_manager->ui, nullptr);
    ui = g_fe_manager->ui;
  }
  void TearDown() override {
    delete g_fe_manager;
    g_fe_manager = nullptr;
    entity_handle_table_free();
  }
  UIFrontEnd* ui = nullptr;
};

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
  call("slf__set_meter_value__num__num__t", {num(7.0f), num(0.4f)});
  EXPECT_FLOAT_EQ(ui->mission_meter->value, 0.4f) << "the meter number is ignored";
  call("slf__delete_meter__num__t", {num(0.0f)});
  EXPECT_FALSE(ui->mission_meter->IsVisible());
  call("slf__set_meter_visibility__num__t", {num(2.0f)});
  EXPECT_TRUE(ui->mission_meter->IsVisible());
}

TEST_F(UiHudNatives, BossMetersAreAddedReadAndSetByIdAndUnknownIdsReadMinusOne) {
  auto* boss = new entity(string_hash("HUD_BOSS"), 0);
  const float a = word_float(call("slf__add_boss_meter__entity__num__t", {boss->handle, num(0.0f)})[0]);
  EXPECT_EQ(a, 2.0f);
  EXPECT_EQ(word_float(call("slf__add_boss_meter__entity__num__t", {boss->handle, num(0.0f)})[0]), 2.0f);
  const float script = word_float(call("slf__add_boss_meter__num__t", {num(0.0f)})[0]);
  EXPECT_EQ(script, 3.0f);
  EXPECT_EQ(word_float(call("slf__add_boss_meter__num__t", {num(1.0f)})[0]), -1.0f);
  call("slf__set_boss_meter_health_value__num__num__t", {num(script), num(0.5f)});
  EXPECT_FLOAT_EQ(word_float(call("slf__get_boss_meter_health_value__num__t", {num(script)})[0]), 0.5f);
  EXPECT_FLOAT_EQ(word_float(call("slf__get_boss_meter_health_value__num__t", {num(42.0f)})[0]), -1.0f);
  call("slf__enable_boss_meter__entity__num__t", {boss->handle, num(0.0f)});
  EXPECT_EQ(ui->boss_meters->meters.size(), 1u) << "enable replaces every meter";
  call("slf__remove_all_boss_meters__t", {});
  EXPECT_TRUE(ui->boss_meters->meters.empty());
  delete boss;
}

TEST_F(UiHudNatives, TheBossHealthBarAndTheSummonPowerMode) {
  call("slf__slide_in_boss_health_widget__t", {});
  EXPECT_EQ(ui->enemy_health->boss_mode, 1);
  EXPECT_EQ(ui->enemy_health->enemy->shown, 1);
  EXPECT_EQ(ui->enemy_health->enemy->slide_state, IGO3DSlideableWidget::slide_sliding_in);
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

TEST_F(UiHudNatives, TargetIconsAreSetTruncatedAndCleared) {
  ui_character_info_table table;
  for (uint32_t k = 1; k <= 3; ++k) table.add(k, ui_character_info{});
  ui_character_info_table* saved = g_ui_character_info_table;
  g_ui_character_info_table = &table;
  call("slf__entity__set_target_icon__num__t", {42u, num(2.9f)});
  EXPECT_EQ(ui->GetTargetIcon(42), 2);
  call("slf__entity__set_target_icon__num__t", {42u, num(3.0f)});
  EXPECT_EQ(ui->GetTargetIcon(42), 2) << "past the table: kept";
  call("slf__entity__clear_target_icon__t", {42u});
  EXPECT_EQ(ui->GetTargetIcon(42), -1);
  g_ui_character_info_table = saved;
}

TEST(UiHudNativesWithoutAFrontEnd, DoNothingAndReadMinusOne) {
  ASSERT_EQ(g_fe_manager, nullptr);
  for (const char* name : {"slf__add_boss_meter__num__t", "slf__get_boss_meter_health_value__num__t"})
    EXPECT_EQ(word_float(call(name, {0u})[0]), -1.0f) << name;
  EXPECT_EQ(word_float(call("slf__create_meter__num__t", {0u})[0]), 0.0f);
  for (const char* name : {"slf__slide_in_boss_health_widget__t", "slf__remove_all_boss_meters__t",
                           "slf__clear_boss_health_widget__t"})
    EXPECT_TRUE(call(name, {}).empty()) << name;
}

}  // namespace
