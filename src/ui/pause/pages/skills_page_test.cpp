#include "ui/pause/pages/skills_page.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/entities/upgrades_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "interfaces/rpg_interface.h"
#include "resources/mash/mash_object.h"
#include "resources/text/global_text_table.h"
#include "ui/front_end/front_end_test_support.h"
#include "ui/front_end/nav_button_widget.h"
#include "ui/movies/movie_manager.h"
#include "ui/pause/pages/allies_page.h"
#include "ui/pause/pages/skills_sub_tabs.h"
#include "ui/pause/pages/status_page.h"
#include "ui/pause/upgrade_tree/upgrade_tree.h"
#include "ui/pause/verify_dialog.h"
#include "ui/scrapbook/sub_tab_pages.h"
#include "ui/text/text.h"
#include "world/peds/upgrades/rpg_upgrades.h"
#include "world/peds/upgrades/upgrade_manager.h"

namespace {

using front_end_test::recorded;

rpg_interface* g_hero_rpg = nullptr;

// The page over the tree's minimal upgrade list, a hero with upgrade
// points, and a movie player whose movies never open (the name asked for
// is what the tests read).
class SkillsPage : public front_end_test::front_end_fixture {
 protected:
  void SetUp() override {
    front_end_fixture::SetUp();
    mission_game_services s = mission_game();
    s.hero_rpg = [] { return g_hero_rpg; };
    s.hero_exists = [] { return true; };
    store_links.emplace(mission_game, s);
    g_hero_rpg = &rpg;
    rpg.experience_pool = 250.0f;
    buffer = std::make_unique<fixture_buffer>(upgrades_tree_minimal_set().finish());
    list = mash_fixup_resource<rpg_upgrades>(buffer->data(), buffer->size());
    ASSERT_NE(list, nullptr);
    store.load_from(list, "docks");
    g_upgrade_manager = &store;
    saved_movies = g_movie_manager;
    g_movie_manager = &movies;
    g_movie_settings = movie_settings{};
    page = std::make_unique<IGO3DScrapbook_Skills>();
    page->Init();
    page->Activate();
    run(0.25f);  // past the cursor's cooldown
    platform::call_log_clear();
  }
  void TearDown() override {
    page.reset();
    g_movie_manager = saved_movies;
    g_upgrade_manager = nullptr;
    store.clear();
    list->release_members();
    g_hero_rpg = nullptr;
    store_links.reset();
    front_end_fixture::TearDown();
  }
  void run(float seconds, float dt = 0.05f) {
    for (float t = 0.0f; t < seconds - 1e-4f; t += dt) page->Update(dt);
  }
  // The cursor on upgrade `u` of the red category 0 tree (0, then 5).
  void cursor_on(int32_t u) {
    IGO3DUpgradeTreeWidget& tree = *page->tree;
    for (UpgradeTreeNode* n : tree.nodes)
      if (n->upgrade_index == u && n->suit == 0) tree.SelectNode(n);
    run(0.25f);
  }
  std::vector<std::string> sounds() { return recorded("ui_sound"); }

  rpg_interface rpg;
  std::optional<scoped_install<mission_game_services>> store_links;
  upgrade_manager store;
  std::unique_ptr<fixture_buffer> buffer;
  rpg_upgrades* list = nullptr;
  movie_manager movies;
  movie_manager* saved_movies = nullptr;
  std::unique_ptr<IGO3DScrapbook_Skills> page;
};

TEST_F(SkillsPage, SubTabsStopAtTheEndsAndSetTheirPrompts) {
  IGO3DScrapbookSubTabPages* bar = IGO3DScrapbook::instance().prompt_bar;
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(page->sub_tab, 0);
  page->OnPreviousPage();
  EXPECT_EQ(page->sub_tab, 0) << "no wrap to the stats";
  EXPECT_EQ(sounds(), (std::vector<std::string>{"ui_scroll_left"}));
  for (int32_t want : {1, 2, 3, 3}) {
    page->OnNextPage();
    EXPECT_EQ(page->sub_tab, want);
    EXPECT_EQ(page->tree->page, want);
    EXPECT_EQ(page->sub_tab_bar->current_page, want) << "its own bar follows";
  }
  EXPECT_EQ(page->tree->cursor, nullptr) << "the stats have no tree";
  EXPECT_EQ(page->confirm_prompt, nullptr);
  page->SelectSubTab(-5);
  EXPECT_EQ(page->sub_tab, 0);
  EXPECT_NE(page->tree->cursor, nullptr);
  EXPECT_NE(page->confirm_prompt, nullptr);
  page->SelectSubTab(9);
  EXPECT_EQ(page->sub_tab, 3);
  EXPECT_EQ(page->GetTitleTextId(), 689) << "no quests: open";
  EXPECT_STREQ(page->GetPageKey().c_str(), "UPGRADES");
}

// Buying: confirm asks (text 3047), yes buys at once; refunding: confirm on
// a purchased upgrade asks 3048, yes gives the points back; no dismisses.
TEST_F(SkillsPage, BuyAndRefundBehindTheDialog) {
  store.set_state(store.upgrades[0], upgrade_manager::state_available);
  cursor_on(0);
  IGO3DScrapbookVerifyDialogWidget& dialog = *page->purchase_dialog;

  page->OnConfirm();
  EXPECT_TRUE(dialog.IsVisible());
  EXPECT_STREQ(dialog.message->GetText().c_str(), global_text_by_index(3047));
  EXPECT_TRUE(page->IsInputBlocked());
  EXPECT_FALSE(page->CanClose());
  page->OnConfirm();
  EXPECT_EQ(store.get_state(0), upgrade_manager::state_available) << "not while the dialog moves in";
  page->OnCancel();
  EXPECT_TRUE(dialog.IsVisible()) << "nor cancel";
  run(0.4f);
  ASSERT_TRUE(dialog.IsShownAndIdle());
  page->OnRight();
  EXPECT_EQ(page->tree->cursor->upgrade_index, 0) << "the dialog keeps the moves from the tree";

  // No: dismissed, nothing bought.
  page->OnCancel();
  EXPECT_EQ(store.get_state(0), upgrade_manager::state_available);
  run(0.4f);
  EXPECT_FALSE(dialog.IsVisible());

  // Yes.
  page->OnConfirm();
  run(0.4f);
  page->OnConfirm();
  EXPECT_EQ(store.get_state(0), upgrade_manager::state_purchased);
  EXPECT_FLOAT_EQ(rpg.experience_pool, 150.0f);
  run(0.4f);
  EXPECT_FALSE(dialog.IsVisible());

  // The refund.
  page->OnConfirm();
  EXPECT_STREQ(dialog.message->GetText().c_str(), global_text_by_index(3048));
  run(0.4f);
  page->OnConfirm();
  EXPECT_EQ(store.get_state(0), upgrade_manager::state_available);
  EXPECT_FLOAT_EQ(rpg.experience_pool, 250.0f);
  EXPECT_EQ(sounds(), (std::vector<std::string>{"ui_button_ok", "ui_button_cancel", "ui_button_ok",
                                                "ui_upgrade_purchase", "ui_button_ok", "ui_upgrade_purchase"}));
}

// A free upgrade can be neither bought nor refunded; nothing can while the
// upgrades buy themselves; a root has no upgrade at all.
TEST_F(SkillsPage, ConfirmIsDeniedForFreeUpgradesAutoUpgradeAndRoots) {
  page->OnConfirm();  // the cursor is on the red category 0 root
  store.set_state(store.upgrades[0], upgrade_manager::state_available);
  cursor_on(0);
  store.auto_upgrade = true;
  page->OnConfirm();
  store.auto_upgrade = false;
  for (UpgradeTreeNode* n : page->tree->nodes)
    if (n->upgrade_index == 10) page->tree->SelectNode(n);
  run(0.25f);
  EXPECT_EQ(store.get_state(10), upgrade_manager::state_purchased) << "bought when the list loaded";
  page->OnConfirm();
  EXPECT_FALSE(page->purchase_dialog->IsVisible());
  EXPECT_EQ(sounds(), (std::vector<std::string>{"ui_button_deny", "ui_button_deny", "ui_button_deny"}));
  if (page->confirm_prompt != nullptr) {
    EXPECT_FLOAT_EQ(page->confirm_prompt->GetAlpha(), 0.5f) << "cost 0";
  }
}

TEST_F(SkillsPage, TheTriangleTogglesAutoUpgradeBehindItsDialog) {
  page->OnMenuButton4();
  ASSERT_TRUE(page->auto_upgrade_dialog->IsVisible());
  run(0.4f);
  store.dirty = false;
  page->OnConfirm();
  EXPECT_TRUE(store.auto_upgrade);
  EXPECT_TRUE(store.dirty) << "the store's setter: the upgrades are worked out again in the new mode";
  run(0.4f);
  page->OnMenuButton4();
  run(0.4f);
  page->OnCancel();
  EXPECT_TRUE(store.auto_upgrade) << "no leaves it";
  EXPECT_EQ(sounds(), (std::vector<std::string>{"ui_upgrade_purchase", "ui_button_cancel"}));
}

// The preview starts half a second after the last move, loops, and is not
// asked for while a dialog shows.
TEST_F(SkillsPage, ThePreviewStartsHalfASecondAfterTheLastMove) {
  store.set_state(store.upgrades[0], upgrade_manager::state_available);
  run(0.6f);
  EXPECT_STREQ(movies.current.c_str(), "") << "a root has no video";
  page->OnRight();
  EXPECT_TRUE(page->video_restart);
  EXPECT_EQ(sounds(), (std::vector<std::string>{"ui_scroll_down"}));
  run(0.45f);
  EXPECT_STREQ(movies.current.c_str(), "");
  run(0.1f);
  EXPECT_STREQ(movies.current.c_str(), "red_a_red");
  EXPECT_TRUE(g_movie_settings.loop);
  EXPECT_FALSE(g_movie_settings.letterbox_fit);
  EXPECT_EQ(movies.skip_mode, MOVIE_SKIP_NONE);
  EXPECT_FLOAT_EQ(g_movie_settings.dest[0], 493.5f - 97.0f);
  EXPECT_FLOAT_EQ(g_movie_settings.dest[1], 120.8f);
  EXPECT_FLOAT_EQ(g_movie_settings.dest[2], 493.5f + 97.0f);
  EXPECT_FLOAT_EQ(g_movie_settings.dest[3], 264.8f);

  // A dialog holds the clock at 0 until it is gone.
  movies.current = mString();
  page->OnMenuButton4();
  run(1.0f);
  page->OnCancel();
  run(0.4f);
  EXPECT_FALSE(page->auto_upgrade_dialog->IsVisible());
  EXPECT_STREQ(movies.current.c_str(), "");
  run(0.6f);
  EXPECT_STREQ(movies.current.c_str(), "red_a_red");

  float r[4];
  page->sub_tab = 3;
  EXPECT_FALSE(page->GetVideoRect(r[0], r[1], r[2], r[3]));
  page->sub_tab = 2;
  ASSERT_TRUE(page->GetVideoRect(r[0], r[1], r[2], r[3]));
  EXPECT_FLOAT_EQ(r[0], 493.0f - 98.5f);
  EXPECT_FLOAT_EQ(r[3], 263.0f);
}

// The texts follow the cursor; the move-state and scroll flags stay clear.
TEST_F(SkillsPage, TheTextPanelFollowsTheCursor) {
  store.set_state(store.upgrades[0], upgrade_manager::state_available);
  page->ground_flag = page->air_flag = page->wall_flag = true;
  run(0.05f);
  EXPECT_STREQ(page->upgrade_name->GetText().c_str(), "") << "a root";
  EXPECT_FALSE(page->ground_flag || page->air_flag || page->wall_flag);
  cursor_on(0);
  EXPECT_STREQ(page->upgrade_name->GetText().c_str(), "red_a name");
  EXPECT_STREQ(page->upgrade_description->GetText().c_str(), "red_a description");
  EXPECT_STREQ(page->upgrade_instruction->GetText().c_str(), "red_a instruction");
  EXPECT_STREQ(page->points_value->GetText().c_str(), "250");
  if (page->confirm_prompt != nullptr) {
    EXPECT_FLOAT_EQ(page->confirm_prompt->GetAlpha(), 1.0f);
  }
  EXPECT_FALSE(page->more_above || page->more_below);
}

// The book resets its pages as it opens: the reset builds the tree once the
// upgrades are loaded and shows the page; the book's closing hides it.
TEST_F(SkillsPage, TheResetBuildsTheTreeAndClosingHidesThePage) {
  IGO3DScrapbook_Skills fresh;
  EXPECT_FALSE(fresh.tree->built);
  fresh.Activate();
  EXPECT_FALSE(fresh.tree->built) << "becoming current builds nothing";
  fresh.Reset();
  EXPECT_TRUE(fresh.IsVisible());
  ASSERT_TRUE(fresh.tree->built);
  fresh.Activate();
  EXPECT_EQ(fresh.tree->cursor, fresh.tree->GetRoot(0, 0));
  fresh.OnScrapbookClosed();
  EXPECT_FALSE(fresh.IsVisible());
}

// The page hosts its own sub-tab bar and the two sub-pages: the stats show
// only on sub-tab 3, the allies only on 2 and take the moves there; the
// tree only on the suits.
TEST_F(SkillsPage, TheSubPagesShowOnTheirOwnTabsAndTheAlliesTakeTheMoves) {
  ASSERT_NE(page->sub_tab_bar, nullptr);
  ASSERT_NE(page->status_page, nullptr);
  ASSERT_NE(page->allies_page, nullptr);
  EXPECT_EQ(page->sub_tab_bar->page_names.size(), 4u);
  struct row {
    int32_t sub;
    bool tree, allies, stats;
  };
  for (const row& r : {row{0, true, false, false}, row{2, false, true, false}, row{3, false, false, true},
                       row{1, true, false, false}}) {
    page->SelectSubTab(r.sub);
    run(0.05f);
    EXPECT_EQ(page->tree->IsVisible(), r.tree) << r.sub;
    EXPECT_EQ(page->allies_page->IsVisible(), r.allies) << r.sub;
    EXPECT_EQ(page->status_page->IsVisible(), r.stats) << r.sub;
  }
  page->SelectSubTab(2);
  run(0.05f);
  EXPECT_EQ(page->allies_page->selected_ally, 0);
  page->OnRight();
  EXPECT_EQ(page->allies_page->selected_ally, 3);
  EXPECT_EQ(sounds(), (std::vector<std::string>{"ui_scroll_down"}));
  page->OnLeft();
  page->OnUp();  // the top of the column: no move, no sound
  EXPECT_EQ(page->allies_page->selected_ally, 0);
  EXPECT_EQ(sounds(), (std::vector<std::string>{"ui_scroll_down", "ui_scroll_up"}));
  // The book's opening sends the allies back to the first.
  page->allies_page->SelectAlly(5);
  page->Reset();
  EXPECT_EQ(page->allies_page->selected_ally, 0);
}

// Members numbered by hand; each drawn member recorded with its placement.
class spy_skills_page : public IGO3DScrapbook_Skills {
 public:
  spy_skills_page() {
    for (int i = 0; i < 6; ++i) move_state_members[i] = i;
    for (int i = 0; i < 4; ++i) scroll_members[i] = 6 + i;
    tree_marker_member = 10;
  }
  void RenderMember(nglMesh*, int32_t member, const matrix4x4& placement, const matrix4x4&,
                    const mesh_instance_record*, mesh_instance_params*) override {
    drawn.push_back(member);
    last_y = placement.m[3][1];
  }
  std::vector<int32_t> draw_all() {
    drawn.clear();
    matrix4x4 id;
    id.set_identity();
    for (int32_t m = 0; m <= 11; ++m) DrawMember(nullptr, m, id, id, nullptr, nullptr);
    return drawn;
  }
  std::vector<int32_t> drawn;
  float last_y = 0.0f;
};

// Of each on/off pair only the off member shows (nothing sets the flags);
// the tree marker follows the selected root's row; the allies and stats
// sub-pages draw none of the page's own members.
TEST_F(SkillsPage, OnlyTheOffMembersShowAndTheMarkerFollowsTheRoot) {
  spy_skills_page spy;
  spy.Init();
  spy.Activate();
  spy.Update(0.25f);
  spy.Update(0.05f);
  EXPECT_EQ(spy.draw_all(), (std::vector<int32_t>{1, 3, 5, 7, 9, 10, 11}));
  spy.Update(0.25f);
  spy.OnDown();
  spy.OnDown();  // refused: the cooldown
  spy.Update(0.05f);
  EXPECT_EQ(spy.tree->GetSelectedRootRow(), 1);
  spy.drawn.clear();
  matrix4x4 id;
  id.set_identity();
  spy.DrawMember(nullptr, 10, id, id, nullptr, nullptr);
  EXPECT_FLOAT_EQ(spy.last_y, -0.134f);
  for (int32_t sub : {2, 3}) {
    spy.SelectSubTab(sub);
    spy.Update(0.05f);
    EXPECT_TRUE(spy.draw_all().empty()) << sub;
  }
  EXPECT_FALSE(spy.tree->IsVisible()) << "the tree is hidden off the suit pages";
}

}  // namespace
