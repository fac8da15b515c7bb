#include "ui/trackers/entity_tracker_links.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/civilian/carry/std_carry_inode.h"
#include "hero/cameras/targets/combat_target_list.h"
#include "hero/interface/targeting/hero_target_records.h"
#include "ui/hud/hud_test_support.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/root/ui_root_test_support.h"
#include "ui/trackers/entity_tracker.h"
#include "world/zombies/zombie_crowd.h"

namespace {

class EntityTrackerLinks : public hud_test::hud_fixture {
 protected:
  void SetUp() override {
    hud_fixture::SetUp();
    entity_tracker_install_hooks();
    prop = std::make_unique<entity>(string_hash("link_prop"), 0u);
  }
  void TearDown() override {
    root.reset();
    combat_target_list::instance().clear();
    entity_tracker_reset_hooks();
    prop.reset();
    hud_fixture::TearDown();
  }
  std::unique_ptr<entity> prop;
  std::unique_ptr<ui_root_test::root_scope> root;
};

TEST_F(EntityTrackerLinks, without_a_ui_root_nothing_has_a_tracker) {
  EXPECT_EQ(ui_entity_trackers(), nullptr);
  EXPECT_EQ(hero_target_world().get_or_create_tracker(prop->handle, tracker_kind_by_relation), nullptr);
  EXPECT_EQ(hero_target_world().find_tracker(prop->handle), nullptr);
  EXPECT_FALSE(carry_world().tracker_allows_prompt(prop.get()));
  zombie_crowd_world().set_mini_map_active(prop.get(), false);
}

TEST_F(EntityTrackerLinks, the_hero_and_the_carry_prompt_see_the_root_table_and_a_removed_tracker_is_forgotten) {
  root = std::make_unique<ui_root_test::root_scope>();
  ASSERT_NE(ui_entity_trackers(), nullptr);
  prop->set_abs_position(vector3d(3.0f, 4.0f, 5.0f));
  entity_tracker* t = hero_target_world().get_or_create_tracker(prop->handle, tracker_kind_by_relation);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(hero_target_world().get_or_create_tracker(prop->handle, tracker_kind_by_relation), t) << "made once";
  EXPECT_EQ(hero_target_world().find_tracker(prop->handle), t);
  EXPECT_EQ(hero_target_world().tracker_entity(t), prop->handle);
  t->set_icon_offset(vector3d(0.0f, 1.0f, 0.0f));
  vector3d at;
  ASSERT_TRUE(hero_target_world().tracker_position(t, &at));
  EXPECT_EQ(at.y, 5.0f) << "the entity's position plus the icon offset";
  EXPECT_TRUE(carry_world().tracker_allows_prompt(prop.get()));
  zombie_crowd_world().set_mini_map_active(prop.get(), false);
  EXPECT_EQ(t->marker->shown_on_mini_map, 0);

  entity_tracker_table* table = ui_entity_trackers();
  table->remove_tracker(table->find_by_entity(prop->handle));
  EXPECT_EQ(hero_target_world().tracker_entity(t), 0u) << "a pointer the table no longer holds answers nothing";
  EXPECT_FALSE(hero_target_world().tracker_position(t, &at));
  EXPECT_FALSE(hero_target_world().is_valid_tracker_target(t));
  EXPECT_FALSE(carry_world().tracker_allows_prompt(prop.get()));
}

}  // namespace
