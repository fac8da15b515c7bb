/*
 * Tests the allies page, from unlocking allies and moving the selection to scrolling the biography
 * and drawing the result. Where summons matter, a summon_set puts its own manager into
 * g_summon_manager; offer fills that manager's list, Update turns the list into the unlocked
 * flags, and names and draws follow from those flags. Update(0.0f) applies such a change without
 * letting a clock advance, so only the timing tests pass a real step. The summon manager, the
 * blink clock, the alignment and the frame arena are globals, so a value left there by one test
 * can reach the next.
 */
#include "ui/pause/pages/allies_page.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "fixtures/missions/summon_progression_writer.h"
#include "fixtures/support/debug_capture.h"
#include "render/ngl/frame/ngl_lists.h"
#include "ui/hud/hud_test_support.h"
#include "ui/text/scrollable_text.h"
#include "ui/text/text_test_support.h"
#include "world/peds/spawn_tables/tables/spawn_table_test_support.h"
#include "world/peds/summon_manager.h"

namespace {

// The summon manager over the allies' summon set as its handler loads it,
// offering the summons of the ids given.
struct summon_set {
  summon_set() : image(summon_progression_image({}, summon_kit_allies()), summon_progression_resource_type) {
    manager.load_from(image.root);
    previous = g_summon_manager;
    g_summon_manager = &manager;
  }
  // Drops the manager's pointers into the image and puts the earlier manager back, so code that
  // runs after the test does not reach a destroyed one through the global.
  ~summon_set() {
    manager.available.clear();
    manager.progression = nullptr;
    g_summon_manager = previous;
  }
  // Replaces the list instead of adding to it, so offer({}) takes every summon away. An id that is
  // not found fails the assertion, which returns from this function only: the test goes on with
  // the ids pushed before it.
  void offer(std::initializer_list<int> ids) {
    manager.available.clear();
    for (int id : ids) {
      summon_descriptor* d = manager.find(summon_kit_ally_name(id).c_str());
      ASSERT_NE(d, nullptr) << id;
      manager.available.push_back(d);
    }
  }
  // Declared before the manager, so it is built before load_from reads its root and is destroyed
  // after the manager.
  loaded_spawn_image<summon_progression> image;
  summon_manager manager;
  summon_manager* previous = nullptr;
};

// The indices come out in ascending order, so a test can compare them with a fixed list whatever
// the order of the ids offered.
std::vector<int> unlocked(const IGO3DScrapbook_Skills_Allies& page) {
  std::vector<int> out;
  for (int i = 0; i < IGO3DScrapbook_Skills_Allies::ally_count; ++i)
    if (page.allies[i].unlocked) out.push_back(i);
  return out;
}

TEST(AlliesPage, EachAllyIsUnlockedByItsOwnSummonIds) {
  summon_set set;
  IGO3DScrapbook_Skills_Allies page;
  // Ally 3 has two ids, 5 and 46, and either one alone is enough. Ids 3 and 0 are known to the set
  // but unlock nobody.
  const struct {
    int id;
    std::vector<int> allies;
  } cases[] = {{2, {0}}, {16, {1}}, {17, {2}}, {5, {3}}, {46, {3}}, {18, {4}}, {21, {5}}, {19, {6}}, {3, {}}, {0, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    set.offer({c.id});
    page.Update(0.0f);
    EXPECT_EQ(unlocked(page), c.allies);
  }
  // The unlocks follow the list every update: a summon taken away locks
  // its ally again.
  set.offer({2, 19});
  page.Update(0.0f);
  EXPECT_EQ(unlocked(page), (std::vector<int>{0, 6}));
  set.offer({});
  page.Update(0.0f);
  EXPECT_TRUE(unlocked(page).empty());
  // A summon outside the progression's list has no id.
  summon_descriptor stray{};
  // The list now holds one descriptor that the progression does not contain. Its failed id lookup
  // must not be taken for the id of an ally.
  set.manager.available.push_back(&stray);
  page.Update(0.0f);
  EXPECT_TRUE(unlocked(page).empty());
}

TEST(AlliesPage, TheVideoNameIsTheUnlockedSelectionsAndEmptyOtherwise) {
  summon_set set;
  IGO3DScrapbook_Skills_Allies page;
  // Id 5 unlocks ally 3 alone, so selection 3 has a name while selection 0 is in range but locked.
  set.offer({5});
  page.Update(0.0f);
  page.selected_ally = 3;
  EXPECT_STREQ(page.GetVideoName().c_str(), "ALLIES_SORVINA");
  page.selected_ally = 0;
  EXPECT_STREQ(page.GetVideoName().c_str(), "") << "locked";
  // The valid indices end at 6, so 7 is the first one past the end. Each of these has to be
  // refused before it is used as an index.
  for (int bad : {7, -1, 100}) {
    page.selected_ally = bad;
    EXPECT_STREQ(page.GetVideoName().c_str(), "") << bad;
  }
}

// Across zero the smaller side sets the reach, and the value is clamped to plus or minus that
// reach. For 25 in [-50, 100] the reach is 50, which gives (25 + 50) / 100 = 0.75. On one side of
// zero it is the distance from the minimum over the range: 60 in [10, 110] gives 50 / 100 = 0.5.
TEST(AlliesPage, TheGaugeCentresARangeAcrossZeroAndReadsOneSidedRangesAsFractions) {
  const struct {
    float v, m, M, gauge;
  } cases[] = {
      {80.0f, -100.0f, 50.0f, 1.0f},    // reach 50, clamped
      {-100.0f, -100.0f, 50.0f, 0.0f},  // clamped to -50
      {0.0f, -100.0f, 50.0f, 0.5f},
      {25.0f, -50.0f, 100.0f, 0.75f},   // reach 50
      {60.0f, 10.0f, 110.0f, 0.5f},     // one side: plain fraction
      {-30.0f, -40.0f, -20.0f, 0.5f},
      {25.0f, 0.0f, 100.0f, 0.25f},     // the minimum at 0: reach 0, plain fraction
      {-75.0f, -100.0f, 0.0f, 0.25f},   // the maximum at 0
      {0.0f, 0.0f, 0.0f, 0.0f},         // no range
      {5.0f, 10.0f, 10.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.v << " in [" << c.m << ", " << c.M << "]");
    const float g = IGO3DScrapbook_Skills_Allies::gauge_of(c.v, c.m, c.M);
    // An empty range would divide zero by zero; this check names that cause apart from a merely
    // wrong value.
    EXPECT_FALSE(std::isnan(g));
    EXPECT_FLOAT_EQ(g, c.gauge);
  }
}

// The cases describe two columns, 0 to 2 and 3 to 6. Right and left join rows such as 2 and 5,
// while 6 has no neighbour on its left.
TEST(AlliesPage, MovesStayInsideTheirColumnsAndOnlyDownFromFiveReachesSix) {
  IGO3DScrapbook_Skills_Allies page;
  using P = IGO3DScrapbook_Skills_Allies;
  const struct {
    bool (P::*move)();
    int from, to;  // to == from: refused
  } cases[] = {
      {&P::MoveUp, 0, 0}, {&P::MoveUp, 3, 3}, {&P::MoveUp, 2, 1}, {&P::MoveUp, 6, 5},
      {&P::MoveDown, 2, 2}, {&P::MoveDown, 6, 6}, {&P::MoveDown, 5, 6}, {&P::MoveDown, 0, 1},
      {&P::MoveRight, 2, 5}, {&P::MoveRight, 3, 3}, {&P::MoveLeft, 5, 2}, {&P::MoveLeft, 6, 6},
      {&P::MoveLeft, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    page.selected_ally = c.from;
    // A clock that is not zero and a cleared flag make both outcomes visible: an accepted move
    // resets the clock and asks for a refresh, a refused one leaves 1.5 and 0 as they are.
    page.scroll_clock = 1.5f;
    page.refresh_pending = 0;
    EXPECT_EQ((page.*c.move)(), c.to != c.from);
    EXPECT_EQ(page.selected_ally, c.to);
    EXPECT_EQ(page.refresh_pending, c.to != c.from ? 1 : 0);
    EXPECT_FLOAT_EQ(page.scroll_clock, c.to != c.from ? 0.0f : 1.5f);
  }
}

class AlliesBiography : public ui_text_test::text_fixture {
 protected:
  // The line breaks stand between the lines only, so lines_of(2) is "l0", a break and "l1", and
  // the line count equals n.
  static mString lines_of(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i > 0 ? "\n" : "") + std::string("l") + std::to_string(i);
    return mString(s.c_str());
  }
  // The top line after each of `steps` updates of `dt`.
  static std::vector<int> tops(IGO3DScrapbook_Skills_Allies& page, int steps, float dt) {
    std::vector<int> out;
    for (int i = 0; i < steps; ++i) {
      page.Update(dt);
      out.push_back(page.biography->GetFirstVisible());
    }
    return out;
  }
};

// After six half-second steps the clock stands at 3.0, which is not past the wait, so the seventh
// makes the move. The next move takes five more steps because the clock starts again from zero
// after each one.
TEST_F(AlliesBiography, TwentyFiveLinesWaitThreeSecondsThenMoveEveryTwoAndStartOver) {
  IGO3DScrapbook_Skills_Allies page;
  ASSERT_NE(page.biography, nullptr);
  page.biography->SetText(lines_of(25));
  ASSERT_EQ(page.biography->GetLineCount(), 25);
  // Half-second steps: the first move after 3 s (the clock must pass it).
  auto t = tops(page, 7, 0.5f);
  EXPECT_EQ(t, (std::vector<int>{0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(page.more_below, 1);
  // Then one line per 2 s (above 2.0: the fifth half-second step).
  t = tops(page, 5, 0.5f);
  EXPECT_EQ(t, (std::vector<int>{1, 1, 1, 1, 2}));
  int top = 2;
  int steps = 0;
  // The step limit ends the loop if the biography stops moving, and the assertion after it then
  // reports where it stuck.
  while (top < 25 && steps < 1000) {
    const int before = page.biography->GetFirstVisible();
    page.Update(0.5f);
    ++steps;
    const int now = page.biography->GetFirstVisible();
    EXPECT_TRUE(now == before || now == before + 1) << before << " -> " << now;
    // The flag is worked out from the top line before this update's move, with a page of ten
    // lines: from 14 the page ends at 24 and one line is left, from 15 it ends at 25 and none is.
    EXPECT_EQ(page.more_below, before + 10 < 25 ? 1 : 0) << "top " << before;
    top = now;
  }
  // The last line has index 24, so the scroll runs one past it before it starts over.
  ASSERT_EQ(top, 25);
  EXPECT_EQ(page.more_below, 0);
  // At the end: back to the top once the clock reaches 1 s.
  t = tops(page, 2, 0.5f);
  EXPECT_EQ(t, (std::vector<int>{25, 0}));
}

TEST_F(AlliesBiography, MoreBelowHoldsWhileLinesLieUnderThePage) {
  IGO3DScrapbook_Skills_Allies page;
  page.biography->SetText(lines_of(25));
  for (const auto& [top, more] : std::vector<std::pair<int, int>>{{1, 1}, {14, 1}, {15, 0}, {24, 0}}) {
    // ScrollDown takes a distance, so the wanted top is turned into the difference from the
    // present one.
    page.biography->ScrollDown(top - page.biography->GetFirstVisible(), false);
    page.Update(0.0f);
    EXPECT_EQ(page.more_below, more) << top;
  }
}

TEST_F(AlliesBiography, AShortBiographyScrollsToItsEndAndStartsOver) {
  IGO3DScrapbook_Skills_Allies page;
  page.biography->SetText(lines_of(4));
  // Not longer than a page: the two-second step from the top on.
  // The clock must pass 2 s: a move every fifth half-second step.
  auto t = tops(page, 22, 0.5f);
  // Moves come at steps 5, 10, 15 and 20. The top of 4 is past the last line, index 3, and holds
  // for the one second that two steps take, so step 22 is back at 0.
  EXPECT_EQ(t, (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 4, 4, 0}));
  EXPECT_EQ(page.more_below, 0);
}

TEST_F(AlliesBiography, ShowingThePageSelectsTheFirstAllyAndRefreshesItsTextsOnce) {
  summon_set set;
  IGO3DScrapbook_Skills_Allies page;
  // Hidden first, so that the next call is a real change of visibility and not a repeat.
  page.SetVisible(false);
  page.selected_ally = 4;
  page.SetVisible(true);
  EXPECT_EQ(page.selected_ally, 0);
  EXPECT_EQ(page.refresh_pending, 1);
  page.SetVisible(true);  // no change: nothing
  // The text and the scroll position are set after the page is shown, so only the pending refresh
  // can bring the top from 5 back to 0.
  page.biography->SetText(lines_of(25));
  page.biography->SetFirstVisible(5);
  page.Update(0.0f);
  EXPECT_EQ(page.refresh_pending, 0);
  EXPECT_EQ(page.biography->GetFirstVisible(), 0) << "the refresh starts the biography at its top";
}

// Past the period the clock goes to zero and does not keep the remainder: 0.76 becomes 0, not
// 0.01. The steps 0.375 and 0.75 are exact in binary, so the boundary is hit without rounding.
TEST(AlliesBlink, TheClockRunsOverThreeQuartersOfASecond) {
  IGO3DScrapbook_Skills_Allies page;
  allies_blink_clock = 0.0f;
  page.Update(0.375f);
  EXPECT_FLOAT_EQ(allies_blink_clock, 0.375f);
  page.Update(0.375f);
  EXPECT_FLOAT_EQ(allies_blink_clock, 0.75f) << "not past the period yet";
  page.Update(0.01f);
  EXPECT_FLOAT_EQ(allies_blink_clock, 0.0f);
}

class AlliesDraw : public hud_test::hud_fixture {
 protected:
  // The blink clock is a global that these tests set by hand, so it is cleared for whatever runs
  // next.
  void TearDown() override {
    allies_blink_clock = 0.0f;
    hud_fixture::TearDown();
  }
  static std::vector<std::string> names(const std::vector<hud_test::drawn_member>& drawn) {
    std::vector<std::string> out;
    for (const auto& d : drawn) out.push_back(d.name);
    return out;
  }
  static bool has(const std::vector<hud_test::drawn_member>& drawn, const char* name) {
    return find(drawn, name) != nullptr;
  }
};

TEST_F(AlliesDraw, TheSelectedUnlockedAllyBlinksAndLockedAlliesShowTheirOffPortraits) {
  summon_set set;
  IGO3DScrapbook_Skills_Allies page;
  auto meshes = give_meshes(page, "ui_shell_allies_model");
  // The qualified call runs the base class's version and skips the page's own handling of being
  // shown, which would reset the selection and ask for a refresh.
  page.IGO3DWidget::SetVisible(true);
  // Ids 2 and 16 unlock allies 0 and 1. With ally 0 selected, that gives one selected portrait,
  // one unlocked but not selected, and five locked.
  set.offer({2, 16});
  page.Update(0.0f);
  // Set after Update, which advances the clock itself, so the draw sees exactly half of the 0.75 s
  // period.
  allies_blink_clock = 0.375f;
  const auto drawn = draw(page);
  EXPECT_TRUE(has(drawn, "ui_allies_r_bran_selected"));
  EXPECT_TRUE(has(drawn, "ui_allies_r_bran_selected_blink"));
  EXPECT_FALSE(has(drawn, "ui_allies_r_bran_off")) << "unlocked";
  EXPECT_FALSE(has(drawn, "ui_allies_r_halv_selected")) << "not selected";
  EXPECT_FALSE(has(drawn, "ui_allies_r_halv_off")) << "unlocked";
  for (const char* off : {"ui_allies_r_gret_off", "ui_allies_b_sorv_off", "ui_allies_b_skar_off",
                          "ui_allies_b_brom_off", "ui_allies_b_vorr_off"})
    EXPECT_TRUE(has(drawn, off)) << off;
  EXPECT_TRUE(has(drawn, "ui_allies_frame"));
  EXPECT_FALSE(has(drawn, "ui_allies_scroll_fade")) << "nothing below";
  const auto* blink = find(drawn, "ui_allies_r_bran_selected_blink");
  ASSERT_NE(blink, nullptr);
  EXPECT_NEAR(blink->value(mesh_param.tint, 3), page.GetAlpha(), 1e-5f) << "full at 0.375 s";
  allies_blink_clock = 0.0f;
  const auto dark = draw(page);
  blink = find(dark, "ui_allies_r_bran_selected_blink");
  ASSERT_NE(blink, nullptr);
  EXPECT_NEAR(blink->value(mesh_param.tint, 3), 0.0f, 1e-6f) << "clear at 0";
  // The last ally's blinking portrait under the name its model gives it.
  set.offer({19});
  page.Update(0.0f);
  page.selected_ally = 6;
  EXPECT_TRUE(has(draw(page), "ui_allies_b_brom_vorr_blink"));
}

TEST_F(AlliesDraw, TheMeterShowsTheGaugeAsATextureOffsetAndTheFadeOnlyWithMoreBelow) {
  summon_set set;
  IGO3DScrapbook_Skills_Allies page;
  auto meshes = give_meshes(page, "ui_shell_allies_model");
  page.IGO3DWidget::SetVisible(true);
  alignment.min_value = -100.0f;
  alignment.max_value = 100.0f;
  alignment.value = 50.0f;
  page.Update(0.0f);
  // The reach is 100 on both sides, so the gauge is (50 + 100) / 200 = 0.75.
  EXPECT_FLOAT_EQ(page.gauge, 0.75f);
  const auto drawn = draw(page);
  const auto* meter = find(drawn, "ui_allies_meter");
  ASSERT_NE(meter, nullptr);
  EXPECT_FLOAT_EQ(meter->value(mesh_param.texture_offset, 0), 0.125f);
  // Written straight before the draw, with no Update between, because Update works the flag out
  // again from the biography.
  page.more_below = 1;
  EXPECT_TRUE(has(draw(page), "ui_allies_scroll_fade"));
}

// No summon_set is made here, so both Update and the draw have to cope without a manager.
TEST_F(AlliesDraw, NothingIsDrawnWithoutASummonManager) {
  IGO3DScrapbook_Skills_Allies page;
  auto meshes = give_meshes(page, "ui_shell_allies_model");
  page.IGO3DWidget::SetVisible(true);
  page.Update(0.0f);
  EXPECT_TRUE(names(draw(page)).empty());
}

// Records the parameter block each draw of a member is handed.
class probe_allies : public IGO3DScrapbook_Skills_Allies {
 public:
  // Keeps only the address of the block and never touches the mesh, so the test can pass a null
  // mesh.
  void RenderMesh(nglMesh*, const matrix4x4&, const mesh_instance_record*, mesh_instance_params* p) override {
    drawn.push_back(p);
  }
  std::vector<mesh_instance_params*> drawn;
};

TEST(AlliesRenderList, AFullRenderListDrawsTheMembersWithoutTheirOverrides) {
  summon_set set;
  set.offer({2});
  probe_allies page;
  page.Update(0.0f);
  // Points the blinking portrait and the meter at members 4 and 5 after the update, so that both
  // draws below take the paths that want a parameter block of their own.
  page.allies[0].blinking_member = 4;
  page.meter_member = 5;
  alignas(16) static uint8_t tiny[16];
  ngl_reset_frame();
  // Sixteen bytes are too few for a parameter block, so each override's allocation fails and the
  // draw has to fall back on the block it was given.
  ngl_frame_arena_set(tiny, sizeof tiny);
  debug_capture capture;
  matrix4x4 identity;
  identity.set_identity();
  alignas(16) static uint8_t caller_block[256] = {};
  auto* caller = reinterpret_cast<mesh_instance_params*>(caller_block);
  page.RenderMember(nullptr, 4, identity, identity, nullptr, caller);
  page.RenderMember(nullptr, 5, identity, identity, nullptr, caller);
  // Takes the small arena away again, so later tests do not allocate from it.
  ngl_frame_arena_set(nullptr, 0);
  ngl_reset_frame();
  EXPECT_EQ(page.drawn, (std::vector<mesh_instance_params*>{caller, caller}))
      << "both drawn, with the caller's own block";
  EXPECT_NE(capture.text().find("Render list allocation overflow"), std::string::npos);
}

}  // namespace
