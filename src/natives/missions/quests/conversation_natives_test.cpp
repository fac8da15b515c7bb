#include "entity/model/services/game_state.h"
#include "natives/missions/quests/conversation_natives.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "entity/model/entity_test_support.h"
#include "fixtures/ui/conversation_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "natives/native_call_test_support.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "ui/dialogs/conversation_menu.h"
#include "ui/dialogs/dialog_box.h"
#include "ui/dialogs/conversation_records.h"
#include "ui/dialogs/dialog_widget.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "ui/root/fe_manager.h"
#include "ui/root/script_dialog_entries.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_members.h"
#include "core/base/service_table.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "world/missions/quests/quest_giver_record.h"
#include "world/peds/spawn_tables/regions/region_pack_manager.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"

namespace {

// One always-offered line, so the started conversation runs until ended.
conversation_desc_ui talk() {
  conversation_desc_ui c;
  c.owner = 7;
  conversation_line_desc hello;
  hello.text = "HELLO";
  c.lines = {hello};
  return c;
}

// A UI root with the conversation menu, the objectives dialog and the
// scrapbook, and a pack holding the conversation "talk_1" as the current
// resource context.
class ConversationNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    saved_fe = g_fe_manager;
    fe = std::make_unique<FEManager>();
    fe->ui = new UIFrontEnd;
    // The root makes its required members; any it could not make is made here.
    if (fe->ui->conversation_menu == nullptr) fe->ui->conversation_menu = new conversation_menu_system;
    if (fe->ui->objectives_dialog == nullptr) fe->ui->objectives_dialog = new IGO3DPauselessDialogWidget;
    if (fe->ui->scrapbook == nullptr) fe->ui->scrapbook = new IGO3DScrapbook;
    g_fe_manager = fe.get();
    install_conversation_record_handler();
    pack_writer w;
    w.add("talk_1", conversation_resource_type, conversation_writer(talk()));
    pack = std::make_unique<pack_test::loaded_pack>(w);
    {
      resource_context_scope loading(&pack->slot);
      ASSERT_FALSE(pack->slot.load_step(nullptr));
    }
    scope = std::make_unique<resource_context_scope>(&pack->slot);
  }
  void TearDown() override {
    ui_choice_dialog_close();
    ui_conversation_end();
    scope.reset();
    pack->slot.unload_step(nullptr);
    pack.reset();
    resource_handler_table_reset();
    g_fe_manager = saved_fe;
    fe.reset();
    world_fixture::TearDown();
  }
  std::unique_ptr<script_library_function> native(const char* name) {
    for (const script_core_native& e : conversation_natives())
      if (std::string(e.name) == name) return std::unique_ptr<script_library_function>(e.make(nullptr));
    ADD_FAILURE() << name;
    return nullptr;
  }
  float num(const char* name) {
    const std::vector<uint32_t> out = call_listed_native(conversation_natives(), name, {});
    return out.size() == 1 ? word_float(out[0]) : -99.0f;
  }
  // Calls a waiting native once a frame until it finishes (at most
  // `frames`), running `between` before each later call; the frame it
  // finished on (0: not within them) and what it left.
  struct run_result {
    int finished_on = 0;
    std::vector<uint32_t> words;
  };
  template <class F>
  run_result wait(const char* name, std::vector<uint32_t> args, int frames, F between) {
    auto body = native(name);
    native_test_thread t;
    t.word(0x5A5A5A5A);
    for (uint32_t w : args) t.word(w);
    run_result r;
    for (int frame = 1; frame <= frames; ++frame) {
      if (frame > 1) between(frame);
      if (t.call(body.get())) {
        r.finished_on = frame;
        break;
      }
    }
    r.words = t.words();
    return r;
  }

  FEManager* saved_fe = nullptr;
  std::unique_ptr<FEManager> fe;
  std::unique_ptr<pack_test::loaded_pack> pack;
  std::unique_ptr<resource_context_scope> scope;
};

TEST_F(ConversationNatives, AConversationWaitStartsTheMenuAndLastsUntilItEnds) {
  const run_result r = wait("slf__do_conversation_wait__str__t", {text_word("talk_1")}, 10, [](int frame) {
    if (frame == 4) ui_conversation_end();
  });
  EXPECT_EQ(r.finished_on, 4);
  EXPECT_EQ(r.words, std::vector<uint32_t>{0x5A5A5A5Au});
}

TEST_F(ConversationNatives, AMissingConversationShowsNothingAndEndsOnTheSecondFrame) {
  const run_result r = wait("slf__do_conversation_wait__str__t", {text_word("no_such_talk")}, 10, [](int) {});
  EXPECT_EQ(r.finished_on, 2);
  EXPECT_EQ(ui_conversation_started(), nullptr);
  EXPECT_EQ(num("slf__is_conversation_active__t"), 0.0f);
}

TEST_F(ConversationNatives, TheDialogQueryCountsTheDialogThePauseMenuAndAConversation) {
  EXPECT_EQ(num("slf__is_dialog_active__t"), 0.0f);
  fe->ui->objectives_dialog->SetVisible(true);
  EXPECT_EQ(num("slf__is_dialog_active__t"), 1.0f);
  fe->ui->objectives_dialog->SetVisible(false);
  fe->ui->scrapbook->open(0);
  EXPECT_EQ(num("slf__is_dialog_active__t"), 1.0f);
  fe->ui->scrapbook->Close();
  fe->ui->conversation_menu->active = 1;
  EXPECT_EQ(num("slf__is_dialog_active__t"), 1.0f);
  EXPECT_EQ(num("slf__is_conversation_active__t"), 1.0f);
}

// The wait answers the player's choice of its own box; a box the UI
// replaced or dropped ends it with 0.0, never with the other box's answer.
TEST_F(ConversationNatives, TheDialogWaitAnswersOnlyForItsOwnBox) {
  const struct {
    const char* what;
    void (*act)();
    int finished_on;
    float result;
  } rows[] = {
      {"chosen", [] { ui_choice_dialog_answer(true); }, 3, 1.0f},
      {"declined", [] { ui_choice_dialog_answer(false); }, 3, 0.0f},
      {"replaced and answered",
       [] {
         ui_choice_dialog_show();
         ui_choice_dialog_answer(true);
       },
       3, 0.0f},
      {"cleared", [] { ui_choice_dialog_close(); }, 3, 0.0f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const run_result r = wait("slf__do_dialog_wait__t", {}, 10, [&](int frame) {
      if (frame == 3) row.act();
    });
    EXPECT_EQ(r.finished_on, row.finished_on);
    ASSERT_EQ(r.words.size(), 2u);
    EXPECT_EQ(word_float(r.words[1]), row.result);
    ui_choice_dialog_close();
  }
  // An answered box is closed by the wait.
  wait("slf__do_dialog_wait__t", {}, 10, [](int frame) {
    if (frame == 2) ui_choice_dialog_answer(true);
  });
  EXPECT_EQ(ui_choice_dialog_current(), 0u);
  // Without a UI root nothing is shown and the wait ends at once.
  g_fe_manager = nullptr;
  const run_result none = wait("slf__do_dialog_wait__t", {}, 10, [](int) {});
  EXPECT_EQ(none.finished_on, 1);
  ASSERT_EQ(none.words.size(), 2u);
  EXPECT_EQ(word_float(none.words[1]), 0.0f);
  g_fe_manager = fe.get();
}

// The box as the player works it: its frames of `dt` seconds, a flip on
// the third frame and a confirm on every frame from the fourth on. Input
// waits out the box's first two frames and a confirm its first 2.0 s.
TEST_F(ConversationNatives, TheDialogWaitAnswersTheSideThePlayerConfirms) {
  const struct {
    const char* what;
    float dt;
    bool flip;
    int finished_on;
    float result;
  } rows[] = {
      {"black at 2.0 s", 0.5f, true, 5, 1.0f},
      {"red at 2.0 s", 0.5f, false, 5, 0.0f},
      {"1.99 s is too soon", 0.6633f, true, 5, 1.0f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const run_result r = wait("slf__do_dialog_wait__t", {}, 10, [&](int frame) {
      auto* box = dynamic_cast<dialog_box*>(fe->ui->choice_dialog);
      ASSERT_NE(box, nullptr);
      box->Update(row.dt);
      if (frame == 2) box->Toggle();  // still in the input delay: ignored
      if (frame == 3 && row.flip) box->Toggle();
      if (frame >= 4) box->Confirm();
    });
    EXPECT_EQ(r.finished_on, row.finished_on);
    ASSERT_EQ(r.words.size(), 2u);
    EXPECT_EQ(word_float(r.words[1]), row.result);
    ui_choice_dialog_close();
  }
}

entity*& g_hero = g_game_state.hero;  // the record's, while a test runs

// Near means within 200 units of the giver the spawn tables chose, and only
// while the giver is not locked away for a mission.
TEST_F(ConversationNatives, TheHeroIsNearOnlyTheChosenUnlockedGiverWithin200Units) {
  scoped_game_state hero_hook{[] {
    game_state_record s = g_game_state;
    s.hero = nullptr;
    return s;
  }()};
  entity hero(string_hash("case_hero"), 0);
  g_hero = &hero;
  spawn_table_manager* saved_tables = g_spawn_table_manager;
  region_pack_manager* saved_packs = g_region_pack_manager;
  auto tables = std::make_unique<spawn_table_manager>();
  auto packs = std::make_unique<region_pack_manager>();
  g_spawn_table_manager = tables.get();
  g_region_pack_manager = packs.get();
  quest_giver_record giver;
  giver.cached_position = vector3d(0.0f, 0.0f, 0.0f);

  const struct {
    float hero_x;
    bool chosen, locked;
    float near;
  } rows[] = {
      {199.0f, true, false, 1.0f}, {201.0f, true, false, 0.0f}, {199.0f, false, false, 0.0f},
      {0.0f, true, true, 0.0f},
  };
  for (const auto& r : rows) {
    matrix4x4 m;
    matrix4x4_from_vectors(m, vector3d(1, 0, 0), vector3d(0, 1, 0), vector3d(0, 0, 1), vector3d(r.hero_x, 0, 0));
    hero.set_rel_po(m);
    tables->selection.nearest_quest_giver = r.chosen ? &giver : nullptr;
    packs->giver_lock = r.locked ? 1 : 0;
    EXPECT_EQ(num("slf__is_quelly_near_quest_giver__t"), r.near) << r.hero_x << " " << r.chosen << r.locked;
  }
  tables->selection.nearest_quest_giver = nullptr;
  g_spawn_table_manager = saved_tables;
  g_region_pack_manager = saved_packs;
  g_hero = nullptr;
}

TEST_F(ConversationNatives, WithoutAQuestManagerOrSpawnTablesTheQuestNativesDoNothing) {
  EXPECT_TRUE(call_listed_native(conversation_natives(), "slf__quest_event__str__t", {text_word("EV")}).empty());
  EXPECT_TRUE(call_listed_native(conversation_natives(), "slf__give_quest__str__t", {text_word("q")}).empty());
  EXPECT_EQ(num("slf__is_quelly_near_quest_giver__t"), 0.0f);
}

}  // namespace
