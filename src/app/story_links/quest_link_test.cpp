// A side quest in the game, through the real game objects: the level's
// quest list names a giver whose pack holds its template; the giver comes
// into the world at its location, the hero steps into its sphere and
// presses SQUARE, the conversation menu plays the giver's conversation and
// the hero accepts; the objective line shows on the HUD, the objective's
// event completes the quest, the hero gets the experience and the save flow
// writes the autosave, which is read back from its slot.

#include "app/story_links/quest_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "app/game/game_data.h"
#include "app/game/game_test_support.h"
#include "app/story_links/quest_conversation_play.h"
#include "core/services/profile.h"
#include "core/saves/storage.h"
#include "world/missions/achievement_tracker.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity_names.h"
#include "fixtures/entities/hero_template_writer.h"
#include "fixtures/game_data/level_descriptor_writer.h"
#include "fixtures/game_data/save_writer.h"
#include "fixtures/missions/mission_pack_kit.h"
#include "fixtures/missions/mission_world_writer.h"
#include "fixtures/missions/quest_errand_kit.h"
#include "fixtures/pack_reading.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/support/data_root.h"
#include "fixtures/support/debug_capture.h"
#include "interfaces/rpg_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/packs/resource_system.h"
#include "script/script_controller.h"
#include "twl/twl_control.h"
#include "ui/dialogs/conversation_menu.h"
#include "ui/dialogs/message_box.h"
#include "ui/hud/prompts/objective_text.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "world/missions/mission_manager.h"
#include "world/missions/quests/quest_conversation.h"
#include "world/missions/quests/quest_giver_record.h"
#include "world/missions/quests/quest_manager.h"
#include "world/missions/quests/quest_markers.h"
#include "world/missions/quests/quest_resources.h"

namespace {

// Where the giver stands.
constexpr float giver_x = -30.0f;
constexpr float giver_z = 40.0f;

mission_world_def far_mission_world() {
  mission_world_def def;
  mission_header_def start;
  start.instance_name = "m_test_start";
  start.name = "m_test";
  start.position[0] = 200.0f;
  start.position[2] = 200.0f;
  start.script_index = 120.0f;
  start.flags = (1u << 4) | (1u << 30);
  start.radius = 5.0f;
  def.headers = {start};
  return def;
}

class QuestInTheGame : public game_test::app_fixture {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ruvade_quest_saves_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    twl_control_set_user_folder(folder);
    // Partition 3 holds the giver's pack.
    root.toc.layouts.push_back(simple_layout({1, 1, 1, 2, 0, 0, 1}, 0x10000));
    root.toc.pool_size[0] = layout_pool_size(root.toc.layouts[0]);
    level_descriptor_writer levels;
    level_descriptor_entry level;
    level.name = "rovuvura";
    levels.levels.push_back(level);
    pack_writer game_pack;
    game_pack.add("level.DESC", 1, levels.finish());
    root.add_pack("game", game_pack.build());
    pack_writer level_pack;
    level_pack.add("level.TXT", 3, text_resource_image("a level with a quest giver"));
    add_hero_template(level_pack);
    // A world of one start-point mission far from the giver: the manager
    // settles between missions and stays there.
    add_mission_kit_level_scripts(level_pack);
    level_pack.add("_rovuvura.PCSX", 9, mission_world_image(far_mission_world()));
    quest_errand_kit_add_level_resources(level_pack, {giver_x, 0.5f, giver_z});
    root.add_pack("rovuvura", level_pack.build(), 6);
    add_mission_kit_packs(root);
    pack_writer giver_pack;
    quest_errand_kit_fill_giver_pack(giver_pack);
    root.add_pack(quest_errand_kit::giver, giver_pack.build(), 3, "rovuvura");
    ASSERT_TRUE(root.write_toc());
    root.make_current();
    ASSERT_TRUE(reading.start());
    app_fixture::SetUp();
    // A player signed in, so the save flow has a storage to write to.
    soap::profile::get()->set_user(1, false);
    soap::profile::get()->refresh();
  }
  void TearDown() override {
    app_fixture::TearDown();
    resource_system_stop();
    reading.stop();
    twl_control_reset();
    std::filesystem::remove_all(folder);
  }
  void play() {
    for (int frames = 0; frames < 400 && !g_game->world_running; ++frames) {
      tick(50);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(g_game->world_running) << capture.text();
  }
  template <class Done>
  bool run_until(Done done, int limit) {
    for (int f = 0; f < limit; ++f) {
      if (done()) return true;
      tick(33);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return done();
  }
  uint32_t quest_state() const {
    return g_quest_manager->quest_progress(g_quest_manager->find_quest_index(quest_errand_kit::quest));
  }
  quest_giver_descriptor* giver() const {
    for (quest_giver_descriptor* g : g_quest_manager->givers)
      if (g != nullptr && g->name == quest_errand_kit::giver) return g;
    return nullptr;
  }
  static bool box_holds(const std::string& text) {
    IGO3DMessageBoxWidget* box = fe_ui_root()->announcements;
    if (box == nullptr || box->box == nullptr) return false;
    for (const IGO3DMessageBox::message& m : box->box->Messages())
      if (std::string(m.text.c_str()) == text) return true;
    return false;
  }
  static size_t box_count(const std::string& text) {
    IGO3DMessageBoxWidget* box = fe_ui_root()->announcements;
    if (box == nullptr || box->box == nullptr) return 0;
    size_t n = 0;
    for (const IGO3DMessageBox::message& m : box->box->Messages())
      if (std::string(m.text.c_str()) == text) ++n;
    return n;
  }
  static bool objective_area_holds(const std::string& text) {
    IGO3DObjectiveTextWidget* area = fe_ui_root()->mission_text;
    if (area == nullptr) return false;
    for (const auto& [queued, time] : area->queue)
      if (std::string(queued.c_str()) == text) return true;
    return false;
  }

  std::string folder;
  debug_capture capture;
  pack_reading reading;
  data_root root;
};

TEST_F(QuestInTheGame, AGiverAppearsTalksGivesItsQuestAndTheRewardIsSaved) {
  g_game->saved_hero_position = vector3d(-60.0f, 0.5f, 60.0f);
  play();
  ASSERT_NE(g_quest_manager, nullptr);
  ASSERT_GE(g_quest_manager->find_quest_index(quest_errand_kit::quest), 0) << capture.text();
  quest_giver_descriptor* desc = giver();
  ASSERT_NE(desc, nullptr);
  ASSERT_NE(desc->record, nullptr);

  // The nearest giver's pack comes into the character slot and the giver
  // into the world at its location, facing its way, with its trigger.
  ASSERT_TRUE(run_until([&] { return desc->record->giver_entity() != nullptr; }, 600)) << capture.text();
  entity* e = desc->record->giver_entity();
  EXPECT_EQ(e->id, compute_string_hash(quest_errand_kit::giver));
  vector3d at;
  e->get_abs_position(at);
  EXPECT_FLOAT_EQ(at.x, giver_x);
  EXPECT_FLOAT_EQ(at.z, giver_z);
  quest_giver_entity_record* talk = g_quest_manager->talk.find_record(e);
  ASSERT_NE(talk, nullptr);
  EXPECT_NE(talk->trigger, 0u);
  EXPECT_NE(talk->conversation, nullptr);
  EXPECT_EQ(quest_link_counts_get().givers, 1u);
  // Between missions the quest is on offer and the giver has its marker.
  ASSERT_TRUE(run_until([&] { return quest_state() == quest_manager::quest_available; }, 300)) << capture.text();
  ASSERT_NE(desc->marker_record, nullptr);
  EXPECT_TRUE(mission_ui().marker_alive(static_cast<quest_giver_marker*>(desc->marker_record)->marker));

  // Into the sphere: the prompt shows and SQUARE listens.
  g_game->teleport_hero(g_world, vector3d(giver_x + 1.0f, 0.5f, giver_z), false, false);
  ASSERT_TRUE(run_until([&] { return talk->button != 0 && talk->press_callback != 0; }, 30)) << capture.text();

  // The level has no floor: the hero is put on his feet for the press.
  standing_interface* standing = create_standing_interface_on_demand(g_world->hero);
  ASSERT_NE(standing, nullptr);
  standing->flags |= standing_interface::flag_allow_manage | standing_interface::flag_standing;
  ASSERT_TRUE(g_mission_manager->is_between_missions()) << g_mission_manager->get_state() << " " << g_mission_manager->pending.name.c_str() << " " << g_mission_manager->running.name.c_str();
  ASSERT_NE(g_script_controller, nullptr);
  raise_event(event_id::SQUARE_PRESSED, g_script_controller->handle);
  conversation_menu_system* menu = fe_ui_root()->conversation_menu;
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->IsActive());
  EXPECT_EQ(quest_link_counts_get().conversations, 1u);
  EXPECT_EQ(talk->button, 0u) << "the prompts go as the conversation opens";
  EXPECT_STREQ(menu->record->line(menu->CurrentLine())->text.c_str(), "Hello there.");

  // The greeting, the offer, the accept.
  menu->OnConfirm();
  EXPECT_STREQ(menu->record->line(menu->CurrentLine())->text.c_str(), "Would you ring the bell for me?");
  menu->OnConfirm();
  EXPECT_STREQ(menu->record->line(menu->CurrentLine())->text.c_str(), "I will.");
  menu->OnConfirm();
  EXPECT_EQ(quest_state(), quest_manager::quest_active);
  EXPECT_TRUE(objective_area_holds("New quest: Ring the bell by the square"));
  EXPECT_TRUE(box_holds("Ring the bell 0/1"));
  EXPECT_STREQ(menu->record->line(menu->CurrentLine())->text.c_str(), "Hello there.") << "the conversation starts over";
  menu->OnCancel();
  EXPECT_FALSE(menu->IsActive());
  // A load shows the active quest's objective line on the message box once
  // more, now that no menu is busy.
  const size_t lines_before = box_count("Ring the bell 0/1");
  std::vector<uint8_t> block(g_quest_manager->save_data_size());
  g_quest_manager->write_save_data(block.data());
  g_quest_manager->read_save_data(block.data(), static_cast<uint32_t>(block.size()));
  EXPECT_EQ(box_count("Ring the bell 0/1"), lines_before + 1);
  EXPECT_EQ(g_quest_manager->objective_lines_shown, 1u);
  ASSERT_EQ(quest_state(), quest_manager::quest_active);

  // The objective's named event completes it: no turn-in, so the quest is
  // done at once, rewarded and saved.
  rpg_interface* rpg = rpg_interface_of(g_world->hero);
  ASSERT_NE(rpg, nullptr);
  const float before = rpg->experience_pool;
  g_quest_manager->on_quest_event(quest_errand_kit::objective_kind, quest_errand_kit::objective_event, 0);
  ASSERT_TRUE(run_until([&] { return quest_state() == quest_manager::quest_completed; }, 10));
  EXPECT_TRUE(objective_area_holds("Quest complete: An errand"));
  EXPECT_EQ(g_quest_manager->completion_sounds, 1u) << "the errand is notified: its completion is heard";
  EXPECT_EQ(quest_link_counts_get().rewards, 1u);
  EXPECT_GT(rpg->experience_pool, before);
  EXPECT_EQ(desc->marker_record, nullptr) << "nothing more on offer";

  const std::string slot_file = folder + "/" + save_writer::slot_file_name(0);
  const save_state& saves = g_game->storage->state;
  EXPECT_TRUE(saves.dirty || std::filesystem::exists(slot_file)) << "the quest marked the save changed";
  // The flow writes a change once it has waited its minute between missions.
  ASSERT_TRUE(run_until([&] { return std::filesystem::exists(slot_file); }, 2400))
      << "dirty " << saves.dirty << " enabled " << saves.autosave_enabled << " checked " << saves.storage_checked
      << " present " << saves.storage_present << " slot 0 " << saves.slot_state[0] << " busy " << saves.busy << " sign in " << saves.sign_in_state << " storage ready " << soap::storage::get()->is_ready()
      << " tracker " << (achievement_tracker::existing() != nullptr && achievement_tracker::existing()->is_ready())
      << " frames " << saves.frames_since_save << " save_now " << saves.save_now << "\n"
      << capture.text();
  ASSERT_TRUE(run_until([&] { return !storage_request_is_pending(g_game->storage); }, 300));
  const std::vector<uint8_t> bytes = save_writer::read(slot_file);
  ASSERT_GE(bytes.size(), 4u);
  uint32_t length = 0;
  std::memcpy(&length, bytes.data(), 4);
  EXPECT_EQ(length, bytes.size() - 4);
  // The quest's progress record in the written payload: state COMPLETED.
  const uint32_t completed = quest_manager::quest_completed;
  bool found = false;
  for (size_t i = 4; i + 8 <= bytes.size() && !found; i += 4) {
    ::quest_progress p;
    if (i + sizeof p > bytes.size()) break;
    std::memcpy(&p, bytes.data() + i, sizeof p);
    found = p.counter[0] == 1 && p.counter[1] == 0 && p.state == static_cast<int32_t>(completed);
  }
  EXPECT_TRUE(found) << "the completed quest is in the autosave";
}

}  // namespace
