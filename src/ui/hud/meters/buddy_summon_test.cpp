/*
 * Runs the ally strip against the fixture's own summon manager and character table, then reads
 * back the tokens, the slide state and the recorded draws. The fixture puts both into the globals
 * the widget reads and restores the former manager afterwards. Tests choose the list with offer
 * and the summoned ally through the manager's current pointer, then step Update by hand. A step of
 * 0.2 s outlasts the 0.15 s slide, while one of 0.016 s only starts it.
 */
#include "ui/dialogs/dialog_widget.h"
#include "ui/hud/meters/buddy_summon.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "ui/hud/hud_test_support.h"
#include "ui/hud/ui_character_info_table.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_members.h"
#include "world/peds/summon_manager.h"

namespace {

using S = IGO3DSlideableWidget;

// The manager holds plain pointers into buddies, so buddies is declared first and outlives it.
class BuddySummon : public hud_test::hud_fixture {
 protected:
  void SetUp() override {
    hud_fixture::SetUp();
    // Each ally gets values that tell it apart in a draw: value_c picks the portrait mesh, value_a
    // and value_b are its texture offset. Ally 1 therefore draws portrait1 at u 0.1, v 0.5.
    for (int i = 0; i < 6; ++i) {
      const std::string name = "ally" + std::to_string(i);
      buddies[i].name = mString(name.c_str());
      ui_character_info c;
      c.index = i;
      c.value_c = static_cast<uint32_t>(i);
      c.value_a = 0.1f * static_cast<float>(i);
      c.value_b = 0.5f;
      table.add(compute_string_hash(name.c_str()), c);
    }
    g_ui_character_info_table = &table;
    previous = g_summon_manager;
    g_summon_manager = &summons;
  }
  void TearDown() override {
    summons.available.clear();
    summons.current = nullptr;
    g_summon_manager = previous;
    g_ui_character_info_table = nullptr;
    hud_fixture::TearDown();
  }
  // Leaves summons.current alone, so an ally being summoned stays so across a new offer.
  void offer(int n, int32_t selection) {
    summons.available.clear();
    for (int i = 0; i < n; ++i) summons.available.push_back(&buddies[i]);
    summons.selected = selection;
  }
  static int32_t id(int i) { return buddy_id_of_summon_name(("ally" + std::to_string(i)).c_str()); }

  std::array<summon_descriptor, 6> buddies{};
  ui_character_info_table table;
  summon_manager summons;
  summon_manager* previous = nullptr;
};

TEST_F(BuddySummon, PlacesShowTheSelectionAndTheAlliesAfterItAroundTheList) {
  struct row {
    int count;
    int32_t selection;
    std::array<int, 4> shown;  // -1: emptied
  };
  // Place p shows ally (selection + p) mod count as long as p is below count. Selection 9 of 6
  // wraps to 3 and gives 3, 4, 5, 0; with 2 allies the last two places stay empty.
  for (row r : {row{6, 4, {4, 5, 0, 1}}, row{1, 0, {0, -1, -1, -1}}, row{4, 1, {1, 2, 3, 0}},
                row{2, 1, {1, 0, -1, -1}}, row{6, 9, {3, 4, 5, 0}}}) {
    SCOPED_TRACE(testing::Message() << r.count << " allies, selection " << r.selection);
    // A new widget per row starts hidden, so the sliding-in check below tests that row alone.
    IGO3DBuddySummonWidget w;
    offer(r.count, r.selection);
    w.Update(0.016f);
    for (int place = 0; place < 4; ++place)
      EXPECT_EQ(w.tokens[place]->buddy_id, r.shown[place] < 0 ? -1 : id(r.shown[place])) << "place " << place;
    EXPECT_EQ(w.slide_state, S::slide_sliding_in);
  }
}

TEST_F(BuddySummon, ANegativeSelectionIsNoneAndABlockedManagerSlidesTheStripOut) {
  IGO3DBuddySummonWidget w;
  offer(3, 0);
  w.Update(0.016f);
  w.Update(0.2f);
  ASSERT_EQ(w.slide_state, S::slide_shown);
  // Three allies are still on offer here, so the negative selection alone has to send the strip
  // out.
  offer(3, -3);
  w.Update(0.016f);
  EXPECT_EQ(w.last_selection, -1);
  EXPECT_EQ(w.slide_state, S::slide_sliding_out) << "-3 is no selection";
  w.Update(0.2f);
  offer(3, 0);
  w.Update(0.016f);
  w.Update(0.2f);
  // The selection is valid again, which leaves the disabled manager as the one reason to slide
  // out.
  summons.set_enabled(false);
  w.Update(0.016f);
  EXPECT_EQ(w.slide_state, S::slide_sliding_out);
  summons.set_enabled(true);
}

TEST_F(BuddySummon, TheSummonedSelectionPulsesOverNearlyHalfASecond) {
  IGO3DBuddySummonWidget w;
  offer(4, 0);
  summons.current = &buddies[0];
  // The level is 1 + time / 0.45: 1.333 after one step, 1.667 after two.
  w.Update(0.15f);
  EXPECT_NEAR(w.tokens[0]->pulse, 1.0f + 0.15f / 0.45f, 1e-5f);
  w.Update(0.15f);
  EXPECT_NEAR(w.tokens[0]->pulse, 1.0f + 0.3f / 0.45f, 1e-5f);
  w.Update(0.15f);
  EXPECT_FLOAT_EQ(w.tokens[0]->pulse, 1.0f) << "snaps back at 0.45 s";
  // Another place summoned while the selection is not: one step only.
  summons.current = &buddies[2];
  // Two steps of 0.1 s still read 1.222, not 1.444, because the timer does not build up for a
  // place other than the selected one.
  w.Update(0.1f);
  w.Update(0.1f);
  EXPECT_NEAR(w.tokens[2]->pulse, 1.0f + 0.1f / 0.45f, 1e-5f);
  EXPECT_FLOAT_EQ(w.tokens[0]->pulse, 1.0f);
  // None available but one summoned: place 0 shows it alone.
  offer(0, 0);
  summons.current = &buddies[5];
  w.Update(0.1f);
  EXPECT_EQ(w.tokens[0]->buddy_id, id(5));
  EXPECT_EQ(w.tokens[1]->buddy_id, -1);
}

TEST_F(BuddySummon, FrozenWhileTheScrapbookOrThePauselessDialogIsUp) {
  UIFrontEnd root;
  IGO3DBuddySummonWidget w(&root);
  offer(3, 0);
  root.objectives_dialog->SetVisible(true);
  w.Update(0.016f);
  EXPECT_EQ(w.slide_state, S::slide_hidden);
  EXPECT_EQ(w.tokens[0]->buddy_id, -1);
  // The dialog goes down before the scrapbook goes up, so each is shown to freeze the strip by
  // itself.
  root.objectives_dialog->SetVisible(false);
  root.scrapbook->active = true;
  w.Update(0.016f);
  EXPECT_EQ(w.slide_state, S::slide_hidden);
  root.scrapbook->active = false;
  w.Update(0.016f);
  EXPECT_EQ(w.slide_state, S::slide_sliding_in);
  g_summon_manager = nullptr;
  // This step would finish the slide if the widget advanced it.
  w.Update(0.2f);
  EXPECT_EQ(w.slide_state, S::slide_sliding_in) << "no summon manager: nothing updates";
  g_summon_manager = &summons;
}

TEST_F(BuddySummon, ATokenDrawsItsStrokeAndOnePortraitTintedTowardThePulseColour) {
  IGO3DBuddySummonWidget w;
  auto meshes = give_meshes(w, "ui_hud_buddy_model");
  offer(2, 0);
  summons.current = &buddies[0];
  w.Update(0.225f);  // half a pulse
  for (uint8_t power : {uint8_t{0}, uint8_t{1}}) {
    SCOPED_TRACE(int{power});
    w.power_mode = power;
    const auto drawn = draw(w);
    ASSERT_EQ(drawn.size(), 4u) << "two places: a stroke and a portrait each";
    const auto* portrait = find(drawn, "ui_HUD_buddy_active_portrait0");
    const auto* stroke = find(drawn, "ui_HUD_buddy_active_stroke");
    const auto* second = find(drawn, "ui_HUD_buddy_s3_portrait1");
    ASSERT_NE(portrait, nullptr);
    ASSERT_NE(stroke, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(find(drawn, "ui_HUD_buddy_s3_overlay"), nullptr);
    EXPECT_FLOAT_EQ(portrait->value(mesh_param.texture_offset, 1), 0.5f);
    EXPECT_FLOAT_EQ(stroke->value(mesh_param.texture_offset, 1), 0.0f);
    EXPECT_FLOAT_EQ(second->value(mesh_param.texture_offset, 0), 0.1f);
    const float green = power ? 0.5f : 0.68f;
    // Halfway through the pulse the tint is halfway from 1 to the highlight: green 0.68 gives
    // 0.84, and 0.5 gives 0.75 in power mode.
    EXPECT_NEAR(portrait->value(mesh_param.tint, 0), 1.0f + ((power ? 1.0f : 0.5f) - 1.0f) * 0.5f, 1e-5f);
    EXPECT_NEAR(portrait->value(mesh_param.tint, 1), 1.0f + (green - 1.0f) * 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(second->value(mesh_param.tint, 1), 1.0f) << "a place that does not pulse keeps the tint";
  }
  // An ally without a portrait draws nothing, its stroke included.
  table.records.clear();
  // A token looks its portrait up when it takes a new id, so emptying the table is not enough: the
  // places are emptied too and the update fills them again.
  w.tokens[0]->SetBuddy(-1);
  w.tokens[1]->SetBuddy(-1);
  w.Update(0.016f);
  EXPECT_TRUE(draw(w).empty());
}

}  // namespace
