/*
 * Drives the status page with a quest manager, upgrades and a hero that the tests control, then
 * reads back its texts and recorded draws. The fixture points the global quest manager at its own
 * object and fills the upgrade store that the HUD fixture provides. Most tests set those sources,
 * call Update and compare the text of a slot; the meter tests go on to draw the page or call
 * RenderMember directly. TearDown has to undo the globals, since they outlive the fixture.
 */
#include "ui/pause/pages/status_page.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/game_data/lang_writer.h"
#include "interfaces/combo_interface.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "ui/hud/hud_test_support.h"
#include "ui/text/text.h"
#include "world/missions/quests/quest_manager.h"
#include "world/peds/upgrades/rpg_upgrades.h"

namespace {

using Status = IGO3DScrapbook_Skills_Status;

class StatusPage : public hud_test::hud_fixture {
 protected:
  void SetUp() override {
    hud_fixture::SetUp();
    previous_quests = g_quest_manager;
    g_quest_manager = &quests;
  }
  void TearDown() override {
    // The store holds plain pointers into records, so it is emptied before the fixture's members
    // are destroyed.
    upgrades.upgrades.clear();
    upgrades.level_thresholds.clear();
    g_quest_manager = previous_quests;
    // The global pointer is cleared before the actor it points to is deleted.
    hud_test::g_hero = nullptr;
    hero.reset();
    hud_fixture::TearDown();
  }
  // Upgrades of these suits and states.
  void give_upgrades(const std::vector<std::pair<int32_t, int32_t>>& suit_state) {
    // The vector gets its full size at once, because growing it would move the records and leave
    // the store with stale pointers.
    records = std::make_unique<std::vector<rpg_upgrade>>(suit_state.size());
    upgrades.upgrades.clear();
    for (size_t i = 0; i < suit_state.size(); ++i) {
      (*records)[i].kind = suit_state[i].first;
      (*records)[i].state = suit_state[i].second;
      upgrades.upgrades.push_back(&(*records)[i]);
    }
  }
  static std::string text(const Status& s, int32_t slot) { return s.texts[slot]->GetText().c_str(); }

  quest_manager quests;
  quest_manager* previous_quests = nullptr;
  std::unique_ptr<std::vector<rpg_upgrade>> records;
  std::unique_ptr<hud_test::test_actor> hero;
};

TEST_F(StatusPage, SuitSharesAreTruncatedAndABothSuitUpgradeCountsForEach) {
  // Each pair is a kind and a state: kind 0 counts as red, 1 as black and 2 as both. The expected
  // shares show states 2 and 3 counting as bought, and 0 and 1 as not bought.
  const struct {
    std::vector<std::pair<int32_t, int32_t>> upgrades;
    const char* red;
    const char* black;
  } cases[] = {
      {{{0, 3}, {0, 2}, {0, 1}}, "66%", "0%"},          // two of three: truncated; no black at all
      {{{2, 3}, {1, 1}}, "100%", "50%"},                // both suits: once in each total and each count
      {{{0, 0}, {1, 3}, {1, 3}, {1, 0}}, "0%", "66%"},
      {{{2, 1}}, "0%", "0%"},
      {{}, "0%", "0%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.red << " " << c.black);
    // A new page for each case keeps a percentage remembered from the case before from hiding a
    // missing text change.
    Status s;
    give_upgrades(c.upgrades);
    s.Update(0.0f);
    EXPECT_EQ(text(s, Status::red_upgrades_value), c.red);
    EXPECT_EQ(text(s, Status::black_upgrades_value), c.black);
  }
}

TEST_F(StatusPage, TheLevelAndTheXPStillNeededAroundEachThreshold) {
  upgrades.level_thresholds = {10, 20, 30};
  quests.total_collectibles = 40;
  const struct {
    int32_t xp, level, needed;
  } cases[] = {
      {0, 0, 10}, {9, 0, 1}, {10, 1, 10}, {11, 1, 9}, {19, 1, 1}, {20, 2, 10},
      {29, 2, 1}, {30, 3, 10},  // the top level: the cap is what remains
      {31, 3, 9}, {40, 3, 0},
  };
  // One page serves all the cases, so every expected text also has to replace the one before it.
  Status s;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xp);
    quests.collected_count = c.xp;
    s.Update(0.0f);
    EXPECT_EQ(text(s, Status::xp_level_value), std::to_string(c.level));
    // The page joins the number, a space and a table text; that text is empty here, which leaves
    // the trailing space.
    EXPECT_EQ(text(s, Status::xp_to_next_level), std::to_string(c.needed) + " ");
  }
}

TEST_F(StatusPage, NoLevelTextsWithoutTheQuestManager) {
  // The store has a level to offer, so the missing quest manager alone keeps the texts from being
  // set.
  upgrades.level_thresholds = {10};
  g_quest_manager = nullptr;
  Status s;
  // Read before the update, so the comparison does not depend on what a text holds when made.
  const std::string level = text(s, Status::xp_level_value);
  const std::string needed = text(s, Status::xp_to_next_level);
  s.Update(0.0f);
  EXPECT_EQ(text(s, Status::xp_level_value), level) << "left as made";
  EXPECT_EQ(text(s, Status::xp_to_next_level), needed);
  EXPECT_FLOAT_EQ(s.xp, 0.0f);
}

// Both functions are static and use only their arguments, so no fixture is needed.
TEST(StatusMeter, TheXPFractionAndTheMeterOffset) {
  const struct {
    int32_t xp, cap;
    float fraction;
  } fractions[] = {{0, 100, 0.0f}, {1, 0, 0.0f}, {25, 100, 0.25f}, {100, 100, 1.0f}, {150, 100, 1.0f}, {-5, 100, 0.0f}};
  for (const auto& c : fractions) EXPECT_FLOAT_EQ(Status::xp_fraction(c.xp, c.cap), c.fraction) << c.xp << "/" << c.cap;
  const struct {
    float fraction, offset;
  } offsets[] = {
      {0.0f, 0.5f}, {1.0f, 0.0f},
      // Just short of the cap maps to just short of 0.988 of the bar: not full.
      {0.9999f, (1.0f - (0.014f + 0.974f * 0.9999f)) * 0.5f},
      {0.5f, (1.0f - (0.014f + 0.974f * 0.5f)) * 0.5f}, {0.0001f, (1.0f - (0.014f + 0.974f * 0.0001f)) * 0.5f},
  };
  for (const auto& c : offsets) EXPECT_NEAR(Status::meter_offset(c.fraction), c.offset, 1e-6f) << c.fraction;
}

TEST_F(StatusPage, TheMeterDrawsItsFillAndAMarkerPerLevelFromTheFirstCount) {
  Status s;
  auto meshes = give_meshes(s, "ui_shell_status_model");
  s.IGO3DWidget::SetVisible(true);
  upgrades.level_thresholds = {10, 30};
  quests.total_collectibles = 40;
  // 10 of 40 collectibles give the fraction 0.25 that the fill is checked against.
  quests.collected_count = 10;
  s.Update(0.0f);
  auto drawn = draw(s);
  const auto* meter = find(drawn, "ui_shell_status_meter");
  ASSERT_NE(meter, nullptr);
  EXPECT_NEAR(meter->value(mesh_param.texture_offset, 0), Status::meter_offset(0.25f), 1e-6f);
  std::vector<const hud_test::drawn_member*> markers;
  for (const auto& d : drawn)
    if (d.name == "ui_shell_status_meter_marker") markers.push_back(&d);
  EXPECT_EQ(markers.size(), 3u) << "markers 0 to the level count";
  // A member that is neither fill nor marker goes through the base unchanged.
  EXPECT_EQ(find(drawn, "ui_shell_status_back") != nullptr, true);
  // The count is the one of the first draw.
  upgrades.level_thresholds = {10, 20, 30, 35};
  // The store now has four levels, so reading the count again would give five markers instead of
  // three.
  drawn = draw(s);
  int n = 0;
  for (const auto& d : drawn) n += d.name == "ui_shell_status_meter_marker" ? 1 : 0;
  EXPECT_EQ(n, 3);
  // No store: no markers.
  g_upgrade_manager = nullptr;
  // The markers were already drawn twice, so this also shows that the kept count alone does not
  // draw them.
  drawn = draw(s);
  EXPECT_EQ(find(drawn, "ui_shell_status_meter_marker"), nullptr);
}

TEST_F(StatusPage, TheMarkersStandAtTheirThresholdsAlongTheBar) {
  // The markers' matrices: a probe records the placement each draw gets.
  struct probe : Status {
    void RenderMesh(nglMesh*, const matrix4x4& m, const mesh_instance_record*, mesh_instance_params*) override {
      // With an identity placement, the x translation in m[3][0] is exactly the marker's offset.
      xs.push_back(m.m[3][0]);
    }
    std::vector<float> xs;
  } s;
  // Set by hand because no model is bound; the RenderMember call below passes the same index.
  s.marker_part = 3;
  upgrades.level_thresholds = {10, 30};
  quests.total_collectibles = 40;
  matrix4x4 identity;
  identity.set_identity();
  s.RenderMember(nullptr, 3, identity, identity, nullptr, nullptr);
  ASSERT_EQ(s.xs.size(), 3u);
  // The span is 4.375. Thresholds 10 and 30 of 40 are the fractions 0.25 and 0.75, which put the
  // markers at -3.54125 and -1.35375.
  const float span = Status::marker_end_x - Status::marker_start_x;
  EXPECT_NEAR(s.xs[0], Status::marker_start_x, 1e-5f);
  EXPECT_NEAR(s.xs[1], Status::marker_start_x + span * 0.25f, 1e-5f);
  EXPECT_NEAR(s.xs[2], Status::marker_start_x + span * 0.75f, 1e-5f);
}

TEST_F(StatusPage, TheBestComboFollowsTheHeroAndStaysWithoutHim) {
  lang_writer w;
  w.set_text(928, "best %d %s");
  w.set_text(2657, "xp %d");
  std::vector<uint8_t> bytes = w.finish();
  localized_string_table* table = localized_string_table_fixup(bytes.data(), static_cast<uint32_t>(bytes.size()));
  ASSERT_NE(table, nullptr);
  // Installed before the page is made and updated, so that the combo and XP lines find their
  // formats.
  global_text_table_set(table);
  hero = std::make_unique<hud_test::test_actor>();
  auto* combo = new combo_interface();
  interface_table_insert(hero->interfaces, combo);
  combo->owner = hero.get();
  hud_test::g_hero = hero.get();
  combo->best_hit_count = 12;
  Status s;
  s.Update(0.0f);
  EXPECT_EQ(s.best_combo_value, 12);
  const std::string shown = text(s, Status::best_combo_text);
  // With the hero gone, the next update has no combo to read and must leave both the value and the
  // text alone.
  hud_test::g_hero = nullptr;
  s.Update(0.0f);
  EXPECT_EQ(s.best_combo_value, 12);
  EXPECT_EQ(text(s, Status::best_combo_text), shown);
  // The best level name is empty here, so %s adds nothing after the space.
  EXPECT_EQ(shown, "best 12 ");
  // The XP line comes from the quest manager, so it changes even without a hero.
  quests.collected_count = 7;
  s.Update(0.0f);
  EXPECT_EQ(text(s, Status::desc_label), "xp 7");
  // The global table is unset before its members are released, so no lookup can reach a released
  // table.
  global_text_table_set(nullptr);
  table->release_members();
}

}  // namespace
