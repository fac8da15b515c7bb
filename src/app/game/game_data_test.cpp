/*
 * Runs the save code against real slot files in a temporary folder and checks the files, the
 * restored game and the flow's state. The GameData fixture builds a game with known values; its
 * helpers save them, then change them, so a load can be seen to bring them back. SaveFlow adds
 * scripted services in place of the platform's, which lets a test choose the answer for each step.
 * The flow tests call frame_advance in bounded loops, since a request takes several frames.
 * Storage, script and mission objects are global, so the fixtures have to reset them between
 * tests.
 */
#include "app/game/game_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/game/game_test_support.h"
#include "core/options/program_options.h"
#include "core/saves/save_payload.h"
#include "core/saves/saves_test_support.h"
#include "core/saves/storage.h"
#include "core/services/profile.h"
#include "crt/crt.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/game_data/game_data_writer.h"
#include "fixtures/game_data/lang_writer.h"
#include "fixtures/game_data/save_writer.h"
#include "fixtures/scripts/script_machine.h"
#include "fixtures/scripts/script_test_natives.h"
#include "fixtures/entities/upgrades_writer.h"
#include "resources/mash/mash_object.h"
#include "script/calls/script_calls.h"
#include "script/executable/script_executable_format.h"
#include "script/script_manager.h"
#include "resources/text/localized_string_table.h"
#include "script/vm/script_library.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "world/missions/achievement_tracker.h"
#include "world/missions/cutscenes/cut_scene_player.h"
#include "world/missions/mission_manager.h"
#include "world/missions/quests/quest_manager.h"
#include "world/missions/cutscenes/toa_cutscene.h"
#include "world/peds/upgrades/rpg_upgrades.h"
#include "world/peds/upgrades/upgrade_manager.h"

namespace {

using game_test::calls_named;
using game_test::has_call;

// The global script object answers "on_soft_load()" by recording 7.
const char* const global_source = R"asm(
executable savegame
native record 0 2
object savegame global size=4
function savegame() args=4 ctor
  return
function on_soft_load() args=4
  push.1 num 7
  call_native native record
  return
globals savegame
)asm";

// The pointer from find_var is used unchecked, so the name must be one that the fixture
// registered, such as gv_score.
float read_float(const char* name) {
  float v = 0.0f;
  std::memcpy(&v, g_script_manager->find_var(name), 4);
  return v;
}
void write_float(const char* name, float v) { std::memcpy(g_script_manager->find_var(name), &v, 4); }

// Copies the four bytes because a word in a payload need not be aligned. The caller makes sure
// that at + 4 lies within the bytes.
uint32_t word_at(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t w;
  std::memcpy(&w, bytes.data() + at, 4);
  return w;
}

// The script's on_soft_load makes one call of the native per run, so the number of recorded calls
// is the number of soft loads.
size_t soft_load_runs() {
  size_t n = 0;
  for (const script_test_native_call& c : script_test_native_calls())
    if (std::string(c.native) == "record") ++n;
  return n;
}

// A game with its storage in a folder of its own, the achievement tracker
// started, two script game variables and a global script object.
class GameData : public game_test::app_fixture {
 protected:
  // The base fixture comes first because the storage, mission, quest and upgrade steps below work
  // on the game it sets up.
  void SetUp() override {
    app_fixture::SetUp();
    char pattern[] = "/tmp/ruvade_game_data_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    twl_control_reset();
    // The folder is set before the storage is initialised, so the slot files of one test cannot be
    // met by the next.
    twl_control_set_user_folder(folder);
    soap::storage::get()->init(4, 10, save_writer::max_payload);
    // The storage object is shared by all tests in the program, so conditions left by an earlier
    // one are cleared.
    for (uint32_t slot = 0; slot < 4; ++slot)
      if (save_slot_info* info = soap::storage::get()->get_slot_info(0, slot)) info->state = save_slot_empty;
    achievement_tracker::get()->start();

    destroy_script_library();
    machine = std::make_unique<script_machine>();
    ASSERT_TRUE(register_script_test_natives());
    // The fraction is there on purpose: the header keeps whole seconds, and 3725.75 must come out
    // as 3725.
    machine->game_vars.num("gv_real_world_timer", 3725.75f);
    machine->game_vars.num("gv_score", 12.0f);
    machine->load_master_vars();
    std::string error;
    ASSERT_NE(machine->load_source(global_source, &error), nullptr) << error;
    script_object* global = script_find_object(compute_string_hash("savegame"), "savegame");
    ASSERT_NE(global, nullptr);
    // The soft load calls on_soft_load on the global object, so without this step soft_load_runs
    // would stay at 0.
    script_set_global_object(global, global->global_instance);

    data = g_game->storage;
    ASSERT_NE(data, nullptr);
    g_mission_manager->state = ms_between_missions;  // past its start-up wait
    g_quest_manager->saved_quest_data = {1, 2, 3};
    g_mission_manager->clock_seconds = 40000;  // 11:06:40, kept by the manager's save record
    // Two upgrades, the first purchased and the second available.
    upgrades_writer list_writer;
    list_writer.upgrades.resize(2);
    list_writer.upgrades[0].name = "WEB_UPGRADE_RANGE_1";
    list_writer.upgrades[0].cost = 10.0f;
    list_writer.upgrades[1].name = "COUNTER_ATTACK";
    list_writer.upgrades[1].cost = 20.0f;
    // The buffer is a member because the list fixed up from it is used for the whole test;
    // TearDown releases the list's members while the buffer still exists.
    upgrade_bytes = std::make_unique<fixture_buffer>(list_writer.finish());
    upgrade_list = mash_fixup_resource<rpg_upgrades>(upgrade_bytes->data(), upgrade_bytes->size());
    ASSERT_NE(upgrade_list, nullptr);
    g_upgrade_manager->load_from(upgrade_list, "docks");
    g_upgrade_manager->set_state_saving(0, upgrade_manager::state_purchased);
    // Two different states make it visible if a load mixes up the upgrades or gives both the same
    // one.
    g_upgrade_manager->set_state_saving(1, upgrade_manager::state_available);
    // Calls logged while the fixture was built must not count in a test that compares the log.
    platform::call_log_clear();
  }

  // Takes things down roughly in reverse. The global script object is cleared before the machine
  // that loaded it goes, and the base fixture, set up first, ends last.
  void TearDown() override {
    if (upgrade_list != nullptr) upgrade_list->release_members();
    script_clear_global_object();
    machine.reset();
    destroy_script_library();
    achievement_tracker::destroy();
    twl_control_reset();
    std::filesystem::remove_all(folder);
    app_fixture::TearDown();
  }

  std::vector<uint8_t> slot_file(uint32_t slot) const {
    return save_writer::read(folder + "/" + save_writer::slot_file_name(slot));
  }
  bool slot_file_exists(uint32_t slot) const {
    return std::filesystem::exists(folder + "/" + save_writer::slot_file_name(slot));
  }
  // Saves to the slot and lets the save dialog's part end it.
  bool save_to(uint32_t slot) {
    // save_game with a false first argument writes current_slot, so the slot is chosen here and
    // not passed on.
    data->state.current_slot = slot;
    bool ok = data->save_game(false, true);
    // Without this call busy would stay set and the next save would be refused.
    data->end_finished_save();
    return ok;
  }
  // The game changed after a save, in every part the save carries.
  void change_the_game() {
    // Each value differs from the one SetUp gave: 99 against 12, {7} against {1, 2, 3}, 0xEE
    // against 40000. A part that a load forgets therefore shows up as the changed value.
    write_float("gv_score", 99.0f);
    g_quest_manager->saved_quest_data = {7};
    g_mission_manager->clock_seconds = 0xEE;
    g_upgrade_manager->set_state_saving(0, upgrade_manager::state_locked);
    g_upgrade_manager->set_state_saving(1, upgrade_manager::state_locked);
    g_upgrade_manager->auto_upgrade = true;
    // The award is made after the save, so a correct load has to take it away again.
    achievement_tracker::get()->award(achievement_known_numbers()[0]);
  }

  std::string folder;
  std::unique_ptr<script_machine> machine;
  game_data* data = nullptr;
  std::unique_ptr<fixture_buffer> upgrade_bytes;
  rpg_upgrades* upgrade_list = nullptr;
};

// ---- the slots' names ----

TEST(SaveSlotNameText, OnlyTheNumberIsPutIntoTheText) {
  // The pattern comes from a text table, so a stray conversion must not be acted on. For "100%% %d
  // %d" with 3, the doubled sign becomes one, the first %d becomes 3 and the second stays as text.
  struct {
    const char* pattern;
    uint32_t number;
    const char* name;
  } cases[] = {
      {"Save %d", 1, "Save 1"},
      {"%i. slot", 2, "2. slot"},
      {"100%% %d %d", 3, "100% 3 %d"},  // one number only
      {"%s %n %x %d", 2, "%s %n %x 2"},  // nothing else is read
      {"trailing %", 1, "trailing %"},
      {"", 1, ""},
      {nullptr, 1, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(save_slot_name_text(c.pattern, c.number), c.name) << c.name;
}

TEST_F(GameData, TheStorageSlotsAreNamedFromTheTextTable) {
  // Text 3457 names slot 0 as it stands, while 3456 is the pattern for the others with the slot's
  // index as the number, so slot 3 becomes "Sauvegarde 3". The accented letter checks that UTF-8
  // bytes C3 A9 arrive as one UTF-16 unit.
  lang_writer texts;
  texts.set_text(3456, "Sauvegarde %d");
  texts.set_text(3457, "Auto\xc3\xa9");
  fixture_buffer bytes(texts.finish());
  localized_string_table* table = localized_string_table_fixup(bytes.data(), bytes.size());
  ASSERT_NE(table, nullptr);
  data->name_storage_slots(table);
  soap::storage* storage = soap::storage::get();
  EXPECT_EQ(std::u16string(storage->get_slot_info(0, 0)->display_name.c_str()), u"Auto\u00e9");
  EXPECT_EQ(std::u16string(storage->get_slot_info(0, 1)->display_name.c_str()), u"Sauvegarde 1");
  EXPECT_EQ(std::u16string(storage->get_slot_info(0, 3)->display_name.c_str()), u"Sauvegarde 3");
  table->release_members();
  // A long text is cut to 63 characters.
  lang_writer long_texts;
  // The number would stand after 100 letters, so the cut at 63 removes it along with the rest of
  // the text.
  long_texts.set_text(3456, std::string(100, 'n') + "%d");
  fixture_buffer long_bytes(long_texts.finish());
  table = localized_string_table_fixup(long_bytes.data(), long_bytes.size());
  ASSERT_NE(table, nullptr);
  data->name_storage_slots(table);
  EXPECT_EQ(std::u16string(storage->get_slot_info(0, 2)->display_name.c_str()), std::u16string(63, u'n'));
  table->release_members();
}

// ---- the round trip ----

TEST_F(GameData, ASaveWritesTheSlotFileAndALoadBringsTheGameBackAndRunsTheSoftLoad) {
  // The fixture's values go into slot 1 here, and everything compared after the load goes back to
  // this moment.
  ASSERT_TRUE(save_to(1));
  std::vector<uint8_t> file = slot_file(1);
  ASSERT_GE(file.size(), 4u);
  const std::vector<uint8_t>& payload = data->state.save_buffer;
  EXPECT_EQ(word_at(file, 0), payload.size());
  // A slot file is a four-byte length word followed by the payload, which accounts for the 4 here
  // and in save_needed_size.
  EXPECT_EQ(file.size(), payload.size() + 4);
  // Without a hero the size counts the hero's stats block at 56 bytes.
  EXPECT_EQ(data->save_data_size(), static_cast<int32_t>(payload.size()) + 56);
  EXPECT_EQ(data->save_needed_size(), data->save_data_size() + 4);
  // The file's payload starts with slot 1's stamped header.
  save_slot_header header;
  std::memcpy(&header, file.data() + 4, sizeof header);
  EXPECT_EQ(header.slot, 1u);
  EXPECT_EQ(header.valid, 1u);
  EXPECT_EQ(header.real_world_timer, 3725);
  // Called with null, save_game_vars gives the size of the variables without writing them, and the
  // header must carry the same number.
  EXPECT_EQ(header.script_data_size, g_script_manager->save_game_vars(nullptr));
  EXPECT_EQ(soap::storage::get()->get_slot_info(0, 1)->state, save_slot_used);

  change_the_game();
  ASSERT_TRUE(soap::storage::get()->request_load(0, 1));
  soap::storage* storage = soap::storage::get();
  // Cleared after the storage read, so the order checked below comes from applying the save alone.
  platform::call_log_clear();
  // A page unlocked for good in the game left behind.
  IGO3DScrapbookStationWidget page(0);
  page.unlocked = 1;
  IGO3DScrapbook::instance().stations.push_back(&page);
  const bool loaded = data->apply_loaded_save(storage->get_payload(), storage->get_payload_length());
  // The page is a local variable, so its pointer is taken out of the shared scrapbook before an
  // assertion can leave the test.
  IGO3DScrapbook::instance().stations.pop_back();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(page.unlocked, 0) << "the loaded game's quests unlock the pages again";
  EXPECT_EQ(read_float("gv_score"), 12.0f);
  EXPECT_EQ(g_quest_manager->saved_quest_data, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(g_mission_manager->clock_seconds, 40000u);
  // The real-world timer continues from the loaded variable, and the
  // reminders count from there.
  EXPECT_EQ(g_mission_manager->real_seconds, 3725u);
  EXPECT_EQ(g_mission_manager->last_mission_time, 3725u);
  EXPECT_EQ(g_upgrade_manager->get_state(0), upgrade_manager::state_purchased);
  EXPECT_EQ(g_upgrade_manager->get_state(1), upgrade_manager::state_available);
  EXPECT_FALSE(g_upgrade_manager->auto_upgrade);
  EXPECT_FALSE(achievement_tracker::get()->is_awarded(achievement_known_numbers()[0]));
  // Exactly one reset, then one reselect: a repeated call or the opposite order fails the
  // comparison.
  EXPECT_EQ(calls_named({"reset_game_systems", "spawn_table_selector_reselect"}),
            (std::vector<std::string>{"reset_game_systems", "spawn_table_selector_reselect"}));
  // The soft load ran "on_soft_load()" at once.
  ASSERT_EQ(soft_load_runs(), 1u);
  EXPECT_EQ(script_test_native_calls().back().argument, 0x40E00000u);  // 7.0f
}

// The payload ends with the upgrade states' block as the save writer lays
// it out; a block cut short on load keeps the states it lacks and says so.
TEST_F(GameData, ThePayloadEndsWithTheUpgradeStatesAndAShortBlockKeepsTheRest) {
  // The mode differs from the fixture's false, so the last word of the block is seen to be written
  // and not merely left at zero.
  g_upgrade_manager->auto_upgrade = true;
  ASSERT_TRUE(save_to(1));
  std::vector<uint8_t> payload = data->state.save_buffer;
  save_writer expected;
  // The words 3 and 1 are the purchased and available states that SetUp gave the two upgrades.
  expected.upgrade_state_block({3, 1}, true);
  ASSERT_GE(payload.size(), expected.payload.size());
  EXPECT_EQ(std::vector<uint8_t>(payload.end() - expected.payload.size(), payload.end()), expected.payload.bytes);

  // One state word left of three: the first upgrade loads, the second and
  // the mode stay as the game has them.
  const size_t block = payload.size() - 12;
  payload.resize(block + 4);
  const uint32_t length = 4;
  std::memcpy(payload.data() + block - 4, &length, 4);
  const int32_t locked = upgrade_manager::state_locked;
  std::memcpy(payload.data() + block, &locked, 4);
  // The save held available for this upgrade and the game now has purchased, so the value found
  // afterwards tells whether it was kept or loaded.
  g_upgrade_manager->set_state_saving(1, upgrade_manager::state_purchased);
  debug_capture report;
  ASSERT_TRUE(data->restore_payload(payload.data(), static_cast<uint32_t>(payload.size())));
  EXPECT_EQ(g_upgrade_manager->get_state(0), upgrade_manager::state_locked);
  EXPECT_EQ(g_upgrade_manager->get_state(1), upgrade_manager::state_purchased);
  EXPECT_TRUE(g_upgrade_manager->auto_upgrade);
  // The report names both sizes: one word present where two states and the mode make three.
  EXPECT_NE(report.text().find("hold 1 words where 3 are due"), std::string::npos) << report.text();
}

TEST_F(GameData, TheSoftLoadMakesTheHerosStateNeutral) {
  // The hero has to be in the world and hold both interfaces before the soft load, as the steps
  // compared below belong to those interfaces.
  auto* hero = new entity(string_hash("HERO"), entity_base::flag_visible);
  g_game->world_object->entity_list.add(hero);
  g_game->world_object->hero = hero;
  game_test::give_interface(hero, interface_type_player);
  game_test::give_interface(hero, interface_type_standing);
  data->on_soft_load();
  // The motion aids' and the held controls' resets are the player
  // interface's own, recorded by nothing (hero/player_interface tests them);
  // the steps still recorded keep their order.
  EXPECT_EQ(calls_named({"player_interface::reset_motion_aids", "standing_interface::settle_now",
                         "player_interface::refresh_helpers", "player_interface::clear_held_controls",
                         "player_interface::reset_pending_state"}),
            (std::vector<std::string>{"standing_interface::settle_now", "player_interface::refresh_helpers",
                                      "player_interface::reset_pending_state"}));
  // No saved position: the mission manager places the hero.
  EXPECT_TRUE(has_call("mission_manager::place_hero"));
  EXPECT_EQ(soft_load_runs(), 1u);
}

// ---- refusals ----

TEST_F(GameData, SavesThatCannotBeMadeAreRefusedAndTouchNothing) {
  struct {
    const char* what;
    void (*arrange)(game_data*);
    bool reported;
  } cases[] = {
      {"a save is being made", [](game_data* d) { d->state.busy = true; }, false},
      {"the achievement tracker is not there", [](game_data*) { achievement_tracker::destroy(); }, false},
      {"slot 4", [](game_data* d) { d->state.current_slot = 4; }, true},
      {"slot 200", [](game_data* d) { d->state.current_slot = 200; }, true},
      {"a slot that cannot be saved to", [](game_data* d) { d->state.slot_state[1] = save_slot_unwritable; }, false},
      {"copy mode onto slot 4",
       [](game_data* d) {
         d->state.mode = save_mode_copy;
         d->state.copy_target_slot = 4;
       },
       true},
      {"copy mode from slot 9",
       [](game_data* d) {
         d->state.mode = save_mode_copy;
         d->state.copy_target_slot = 2;
         // The target is a good slot here, so the refusal can come only from the source.
         d->state.source_slot = 9;
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh state per row keeps one arrangement from leaking into the next, and start() brings
    // back the tracker that the second row destroys.
    data->state = save_state();
    data->state.current_slot = 1;
    achievement_tracker::get()->start();
    c.arrange(data);
    // The headers are copied after the arrangement, so the comparison shows what save_game itself
    // changed.
    save_slot_header before[4];
    std::memcpy(before, data->state.slot_headers, sizeof before);
    bool was_busy = data->state.busy;
    debug_capture capture;
    EXPECT_FALSE(data->save_game(false, true));
    EXPECT_EQ(std::memcmp(before, data->state.slot_headers, sizeof before), 0);
    // busy must be left as it was found: still true in the first row, false in the others.
    EXPECT_EQ(data->state.busy, was_busy);
    EXPECT_EQ(capture.count() != 0, c.reported);
    for (uint32_t slot = 0; slot < 4; ++slot) EXPECT_FALSE(slot_file_exists(slot)) << slot;
  }
}

// The file may already be written when save_game returns, but the save counts as running until
// end_finished_save has cleared busy.
TEST_F(GameData, ASecondSaveBeforeTheFirstHasEndedIsRefused) {
  data->state.current_slot = 2;
  ASSERT_TRUE(data->save_game(false, true));
  EXPECT_TRUE(data->state.busy);
  EXPECT_FALSE(data->save_game(false, true));
  data->end_finished_save();
  EXPECT_FALSE(data->state.busy);
  EXPECT_TRUE(data->save_game(false, true));
}

// ---- header stamping ----

TEST_F(GameData, AnAutosaveWritesSlotZeroAndLeavesTheCurrentSlot) {
  // With the zone fixed to UTC, the header's time can be compared with gmtime_r wherever the tests
  // run.
  time_zone_scope utc("UTC");
  data->state.current_slot = 2;
  const time_t before = _time32(nullptr);
  ASSERT_TRUE(data->save_game(true, true));
  const time_t after = _time32(nullptr);
  EXPECT_TRUE(data->state.autosave);
  // Slot 0 is written although slot 2 is current, and the selection must survive so that the
  // player's next save goes where it was going.
  EXPECT_EQ(data->state.current_slot, 2u);
  EXPECT_TRUE(slot_file_exists(0));
  EXPECT_FALSE(slot_file_exists(2));
  const save_slot_header& h = data->state.slot_headers[0];
  // The stamp is the clock's second while the save ran: on a slow machine
  // the save can span a second boundary.
  bool stamped = false;
  // Tries each second from before to after and accepts one match. Usually that is one or two
  // candidates, and the time text, year and day must all agree for the same second.
  for (time_t at = before; at <= after && !stamped; ++at) {
    struct tm expected {};
    gmtime_r(&at, &expected);
    char text[16];
    snprintf(text, sizeof text, "%02d:%02d:%02d", expected.tm_hour, expected.tm_min, expected.tm_sec);
    stamped = std::strcmp(h.time_text, text) == 0 && h.time_stamp.year == expected.tm_year &&
              h.time_stamp.day == expected.tm_mday;
  }
  EXPECT_TRUE(stamped) << h.time_text;
  EXPECT_EQ(h.slot, 0u);
  EXPECT_EQ(h.valid, 1u);
  // The current slot's header must not be stamped as a side effect of the autosave.
  EXPECT_EQ(data->state.slot_headers[2].valid, 0u);
  data->end_finished_save();
  // A save that is no autosave clears the flag.
  ASSERT_TRUE(data->save_game(false, false));
  EXPECT_FALSE(data->state.autosave);
}

// new_slot describes the slot as it was before the save: slot 3 is empty at the first call and
// used at the second, so the flag goes from true to false.
TEST_F(GameData, TheNewSlotFlagSaysWhetherTheSlotWasEmpty) {
  ASSERT_TRUE(save_to(3));
  EXPECT_TRUE(data->state.new_slot);
  EXPECT_EQ(data->state.slot_state[3], save_slot_used);
  ASSERT_TRUE(save_to(3));
  EXPECT_FALSE(data->state.new_slot);
}

// The whole header is copied byte for byte, its slot field included, so slot 3's header still
// reads 1 there. The save buffer from the first save is reused as it is.
TEST_F(GameData, CopyModeCopiesTheSourceHeaderWithoutRebuildingThePayload) {
  ASSERT_TRUE(save_to(1));
  std::vector<uint8_t> payload = data->state.save_buffer;
  data->state.mode = save_mode_copy;
  data->state.source_slot = 1;
  data->state.copy_target_slot = 3;
  ASSERT_TRUE(data->save_game(false, false));
  EXPECT_EQ(std::memcmp(&data->state.slot_headers[3], &data->state.slot_headers[1], sizeof(save_slot_header)), 0);
  EXPECT_EQ(data->state.save_buffer, payload);
}

TEST_F(GameData, APayloadTheStorageRefusesIsNotWrittenOverTheSlot) {
  ASSERT_TRUE(save_to(1));
  std::vector<uint8_t> kept = slot_file(1);
  // More than a slot holds.
  g_quest_manager->saved_quest_data.assign(25000, 0x77);
  debug_capture capture;
  EXPECT_FALSE(save_to(1));
  EXPECT_TRUE(capture.contains("Save data too large for buffer!"));
  // The earlier file must be intact to the byte, which shows that the size is judged before the
  // file is opened for writing.
  EXPECT_EQ(slot_file(1), kept);
  // A refusal that left busy set would block later saves.
  EXPECT_FALSE(data->state.busy);
}

// ---- damaged saves ----

TEST_F(GameData, ADamagedPayloadIsRefusedAndTheGameGoesOnAsItWas) {
  ASSERT_TRUE(save_to(1));
  const std::vector<uint8_t> good = data->state.save_buffer;
  const uint32_t script_size = g_script_manager->save_game_vars(nullptr);
  // The blocks follow one another: 112 bytes, the achievement area whose length stands at 108, the
  // script variables, then the word with the quest data's length.
  const uint32_t quest_at = 112 + word_at(good, 108) + script_size;
  struct {
    const char* what;
    void (*damage)(std::vector<uint8_t>&, uint32_t quest_at);
  } cases[] = {
      {"cut in the headers", [](std::vector<uint8_t>& b, uint32_t) { b.resize(150); }},
      {"cut in the last block", [](std::vector<uint8_t>& b, uint32_t) { b.pop_back(); }},
      {"a quest-giver length past the end",
       [](std::vector<uint8_t>& b, uint32_t at) {
         // 0x10000 is 65536 bytes, far more than the payload has left after that word.
         uint32_t w = 0x10000;
         std::memcpy(b.data() + at, &w, 4);
       }},
      {"the achievement area does not match", [](std::vector<uint8_t>& b, uint32_t) { b[108] ^= 4; }},
      {"an achievement count the record cannot hold",
       [](std::vector<uint8_t>& b, uint32_t) {
         uint32_t n = 1000;
         std::memcpy(b.data() + 228, &n, 4);
       }},
      {"script variables of another size",
       [](std::vector<uint8_t>& b, uint32_t) {
         // The slot header's script size one word short, and the word gone.
         uint32_t size;
         std::memcpy(&size, b.data() + 100, 4);
         // Header and contents are shortened together, so the payload still adds up as a whole.
         // What remains wrong is that the size differs from that of the game's own variables.
         size -= 4;
         std::memcpy(b.data() + 100, &size, 4);
         // The area's length is put together from its two low bytes, which gives the start of the
         // script variables.
         uint32_t at = 112 + (b[108] | b[109] << 8);
         b.erase(b.begin() + at, b.begin() + at + 4);
       }},
      {"a byte too many", [](std::vector<uint8_t>& b, uint32_t) { b.push_back(1); }},
  };
  // Done after the good payload was taken, so a value of 12 or 40000 later could come only from a
  // damaged save.
  change_the_game();
  const std::vector<uint8_t> buffer_before = data->state.save_buffer;
  const save_slot_header current_before = data->state.slot_headers[data->state.current_slot];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = good;
    c.damage(bad, quest_at);
    platform::call_log_clear();
    // Counted anew for each row, so the check asks for no further soft load rather than for none
    // at all.
    size_t runs = soft_load_runs();
    debug_capture capture;
    EXPECT_FALSE(data->apply_loaded_save(bad.data(), static_cast<uint32_t>(bad.size())));
    EXPECT_TRUE(capture.contains("the loaded save is damaged")) << capture.text();
    EXPECT_EQ(read_float("gv_score"), 99.0f);
    EXPECT_EQ(g_quest_manager->saved_quest_data, std::vector<uint8_t>{7});
    EXPECT_EQ(g_mission_manager->clock_seconds, 0xEEu);
    EXPECT_TRUE(achievement_tracker::get()->is_awarded(achievement_known_numbers()[0]));
    EXPECT_EQ(data->state.save_buffer, buffer_before);
    EXPECT_EQ(std::memcmp(&data->state.slot_headers[data->state.current_slot], &current_before,
                          sizeof(save_slot_header)),
              0);
    EXPECT_FALSE(has_call("reset_game_systems"));
    EXPECT_EQ(soft_load_runs(), runs);
  }
  // What was saved is still there.
  EXPECT_EQ(word_at(slot_file(1), 0), good.size());
}

// ---- the save flow ----

TEST_F(GameData, ALoadRequestLoadsTheSlotThroughTheFlow) {
  ASSERT_TRUE(save_to(2));
  change_the_game();
  // Setting the user and refreshing signs that user in, so the flow goes from state 0 straight to
  // 3 and shows no sign-in.
  soap::profile::get()->set_user(1, false);
  soap::profile::get()->refresh();
  data->load_request(2);
  // Four frames are enough here; the bound of six ends the loop if the load does not come through.
  for (int frame = 0; frame < 6 && read_float("gv_score") != 12.0f; ++frame) data->frame_advance();
  EXPECT_EQ(read_float("gv_score"), 12.0f);
  EXPECT_EQ(data->state.sign_in_state, sign_in_ready);
  EXPECT_FALSE(data->state.slot_check_pending);
  // This flag is cleared by the reset block on the frame after state 7, so it shows that the block
  // ran.
  EXPECT_FALSE(data->state.operation_pending);
  EXPECT_EQ(soft_load_runs(), 1u);
}

// The main menu's continue: the profile's one local user has not signed in
// yet, and the world loads under the front end with its mission manager
// still starting. The load must go through and count, and only then the
// menu's request end, or the front end and the world load wait on each
// other for ever.
TEST_F(GameData, AContinueFromTheMainMenuSignsTheUserInAndLoadsBeforePlay) {
  ASSERT_TRUE(save_to(0));
  change_the_game();
  // This state is neither in a mission nor between missions, and frame_advance has to accept it as
  // rest.
  g_mission_manager->state = ms_starting;
  // As the boot leaves the profile: its user set (whether an earlier test
  // signed that user in, the profile cannot say otherwise again).
  soap::profile::get()->set_user(1, false);
  data->request_load(0);
  EXPECT_TRUE(data->request_pending);
  // With a sign-in step the load takes five frames: 0 to 1, 1 to 3, 3 to 7, 7 to ready, then the
  // result. end_finished_save runs each frame but must not release the request while the reset or
  // slot check is still pending.
  for (int frame = 0; frame < 8 && data->request_pending; ++frame) data->frame_advance(), data->end_finished_save();
  EXPECT_TRUE(soap::profile::get()->any_signed_in());
  EXPECT_EQ(read_float("gv_score"), 12.0f);
  EXPECT_EQ(soft_load_runs(), 1u);
  EXPECT_EQ(data->counts.loaded, 1u);
  EXPECT_EQ(data->counts.refused, 0u);
  EXPECT_FALSE(data->request_pending);
  EXPECT_FALSE(data->state.slot_check_pending);
  EXPECT_EQ(data->state.sign_in_state, sign_in_ready);
}

// A mission that has begun is not at rest: the load waits for it to end.
TEST_F(GameData, ALoadWaitsWhileTheMissionManagerIsPastItsStartButNotBetweenMissions) {
  ASSERT_TRUE(save_to(2));
  change_the_game();
  // The manager is past starting, not in a mission to be ended and not between missions, so the
  // load can do nothing but wait.
  g_mission_manager->state = ms_launch_load;
  // Signed in as the tests before may have left the profile or not.
  soap::profile::get()->set_user(1, false);
  soap::profile::get()->refresh();
  data->load_request(2);
  // Four frames bring the flow to the wait, and the other four show that it holds.
  for (int frame = 0; frame < 8; ++frame) data->frame_advance();
  EXPECT_EQ(read_float("gv_score"), 99.0f);
  EXPECT_TRUE(data->state.slot_check_pending);
  EXPECT_EQ(data->counts.loaded, 0u);
  g_mission_manager->state = ms_between_missions;
  // The result is still pending, so no sign-in step is repeated and the load follows on the first
  // frame after the state changes.
  for (int frame = 0; frame < 4 && data->state.slot_check_pending; ++frame) data->frame_advance();
  EXPECT_EQ(read_float("gv_score"), 12.0f);
  EXPECT_EQ(data->counts.loaded, 1u);
}

// The run's counts: a save the storage took, an autosave, a refused load,
// a load.
TEST_F(GameData, TheCountsFollowWrittenRefusedAndLoadedSaves) {
  ASSERT_TRUE(save_to(1));
  EXPECT_EQ(data->counts.written, 1u);
  EXPECT_EQ(data->counts.autosaves, 0u);
  ASSERT_TRUE(data->save_game(true, true));
  data->end_finished_save();
  EXPECT_EQ(data->counts.written, 2u);
  EXPECT_EQ(data->counts.autosaves, 1u);
  ASSERT_TRUE(save_to(1));
  const std::vector<uint8_t> good = data->state.save_buffer;
  // Sixty bytes do not even cover the headers, so the load is refused and counted before it can
  // change the game.
  const std::vector<uint8_t> cut(good.begin(), good.begin() + 60);
  debug_capture capture;
  EXPECT_FALSE(data->apply_loaded_save(cut.data(), static_cast<uint32_t>(cut.size())));
  EXPECT_EQ(data->counts.refused, 1u);
  EXPECT_EQ(data->counts.loaded, 0u);
  EXPECT_TRUE(data->apply_loaded_save(good.data(), static_cast<uint32_t>(good.size())));
  EXPECT_EQ(data->counts.loaded, 1u);
  EXPECT_EQ(data->counts.written, 3u);
  EXPECT_EQ(data->counts.autosaves, 1u);
}

// A slot file the storage finds damaged is a save turned away: counted
// once as the listing or a load finds it, however often it is looked at
// again, and told once.
TEST_F(GameData, ASlotFileFoundDamagedCountsOneRefusal) {
  // The autosave's slot last, so the listing goes on to load it, as at a
  // continue.
  ASSERT_TRUE(save_to(1));
  ASSERT_TRUE(save_to(0));
  const std::vector<uint8_t> whole = slot_file(0);
  // Half the file keeps the length word from the front, which now announces more than follows.
  ASSERT_TRUE(save_writer::write(folder + "/" + save_writer::slot_file_name(0),
                                 std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2)));
  const uint32_t refused_before = data->counts.refused;
  // The first listing turns slot 0 from used to corrupt and counts it. The second finds it corrupt
  // already, so the count stays at one more than before.
  for (int listing = 0; listing < 2; ++listing) {
    SCOPED_TRACE(listing);
    debug_capture capture;
    data->request_slot_scan();
    data->frame_advance();
    EXPECT_EQ(data->get_slot_state(0), save_slot_corrupt);
    EXPECT_EQ(data->get_slot_state(1), save_slot_used);
    EXPECT_EQ(data->counts.refused, refused_before + 1);
    // The listing reports the bad file once per pass, and slot 1 adds no message.
    EXPECT_EQ(capture.count(), 1u) << capture.text();
    EXPECT_TRUE(capture.contains("Save file /")) << capture.text();
  }
  // A file that goes bad after the listing is found so by its load.
  ASSERT_TRUE(save_writer::write(folder + "/" + save_writer::slot_file_name(1), {1, 2, 3}));
  soap::profile::get()->set_user(1, false);
  soap::profile::get()->refresh();
  data->load_request(1);
  for (int frame = 0; frame < 5; ++frame) data->frame_advance();
  EXPECT_EQ(data->get_slot_state(1), save_slot_corrupt);
  EXPECT_EQ(data->counts.refused, refused_before + 2);
  // The storage hands over a payload of length 0, so apply_loaded_save is not called and nothing
  // can count as loaded.
  EXPECT_EQ(data->counts.loaded, 0u);
}

// ---- the requests of the menus and scripts ----

TEST_F(GameData, EachRequestRestartsTheFlowAndMarksItselfPending) {
  struct row {
    const char* what;
    std::function<void(game_data&)> post;
    bool is_save, menu_save;
    uint32_t slot, op, timed_slot, timed_value;
  } rows[] = {
      {"load", [](game_data& d) { d.request_load(2); }, false, false, 2, save_request_plain, 0, 0},
      {"save", [](game_data& d) { d.request_save(3); }, true, true, 3, save_request_plain, 0, 0},
      {"autosave", [](game_data& d) { d.request_autosave(true); }, true, false, 0, save_request_automatic, 0, 0},
      {"timed save", [](game_data& d) { d.request_timed_save(1, 77, 2); }, true, false, 2, save_request_timed, 1, 77},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    data->state = save_state();
    data->request_pending = false;
    // Starts from the opposite value, so the check proves that a save request writes menu_save. A
    // load leaves it alone and is not checked for it.
    data->state.menu_save = !r.menu_save;
    data->state.frames_since_save = 9;
    r.post(*data);
    EXPECT_EQ(data->state.sign_in_state, 0) << "the flow starts at its first step";
    EXPECT_TRUE(data->request_pending);
    EXPECT_EQ(data->state.request_is_save, r.is_save);
    EXPECT_EQ(data->state.load_requested, !r.is_save);
    if (r.is_save) {
      EXPECT_EQ(data->state.menu_save, r.menu_save);
    }
    EXPECT_EQ(data->state.request_slot, r.slot);
    EXPECT_EQ(data->state.request_op, r.op);
    EXPECT_EQ(data->state.timed_slot, r.timed_slot);
    EXPECT_EQ(data->state.timed_value, r.timed_value);
  }
  // Starts over because the last row left a timed request behind, which would make
  // request_autosave return at once.
  data->state = save_state();
  data->state.frames_since_save = 9;
  data->request_autosave(true);
  EXPECT_EQ(data->state.frames_since_save, 0u) << "an automatic-save request starts the wait over";
  EXPECT_TRUE(data->state.autosave_request_flag);

  // A second automatic save while one runs asks for nothing; the others
  // overwrite a running request.
  data->state = save_state();
  data->request_autosave(false);
  // State 5 serves as a marker: a request that was accepted would put it back to 0, and the true
  // flag passed next would replace the false one.
  data->state.sign_in_state = 5;
  data->request_autosave(true);
  EXPECT_EQ(data->state.sign_in_state, 5);
  EXPECT_FALSE(data->state.autosave_request_flag);
  // A plain save has no such guard, so it takes over the running automatic request and restarts
  // the flow.
  data->request_save(1);
  EXPECT_EQ(data->state.request_op, save_request_plain);
  EXPECT_EQ(data->state.sign_in_state, 0);

  // A slot outside the four is reported and asks for nothing.
  for (const auto& post : {std::function<void()>([&] { data->request_load(4); }),
                           std::function<void()>([&] { data->request_save(7); }),
                           std::function<void()>([&] { data->request_timed_save(0, 0, 4); })}) {
    data->state = save_state();
    data->request_pending = false;
    debug_capture capture;
    post();
    EXPECT_TRUE(capture.contains("no save slot"));
    EXPECT_FALSE(data->request_pending);
    // A fresh state is at rest, and a refused request must leave it there.
    EXPECT_EQ(data->state.sign_in_state, sign_in_ready);
  }
}

// Through the flow a request is carried out and then no longer pending: a
// menu save writes its slot, an automatic one slot 0 (leaving the current
// slot), and a load brings the slot's game back.
TEST_F(GameData, ARequestIsCarriedOutByTheFlowAndThenNoLongerPending) {
  soap::profile::get()->set_user(1, false);
  soap::profile::get()->refresh();
  // A save needs three frames and a load four when the user is signed in. end_finished_save
  // follows each frame, as it is what clears busy and then request_pending.
  auto run = [&] {
    for (int frame = 0; frame < 6 && data->request_pending; ++frame) {
      data->frame_advance();
      data->end_finished_save();
    }
  };
  data->request_save(2);
  run();
  EXPECT_TRUE(slot_file_exists(2));
  EXPECT_FALSE(data->request_pending);
  EXPECT_EQ(data->state.request_op, save_request_plain);

  data->request_autosave(false);
  run();
  EXPECT_TRUE(slot_file_exists(0));
  EXPECT_FALSE(data->request_pending);
  EXPECT_EQ(data->state.request_op, save_request_plain) << "idle again: the next automatic save is taken";
  // The automatic save went to slot 0 without moving the slot chosen by the earlier menu save.
  EXPECT_EQ(data->state.current_slot, 2u);

  // The game is changed before the load so that 12 can come only from slot 2's file.
  change_the_game();
  data->request_load(2);
  run();
  EXPECT_EQ(read_float("gv_score"), 12.0f);
  EXPECT_FALSE(data->request_pending);
}

// The slots as the storage enumerates them from the folder: the panel's
// questions before and after the storage is queried, the records the list
// step fills, and a refresh after a slot's file is gone.
TEST_F(GameData, TheSlotsComeFromTheStoragesEnumerationAndARefresh) {
  // The files are written straight into the folder, so the storage has to find them by itself and
  // nothing in the game's state knows them yet.
  game_data_writer slots;
  slots.save_in(1, 40).save_in(3, 80);
  ASSERT_TRUE(slots.write(folder));
  EXPECT_FALSE(data->storage_missing());
  EXPECT_FALSE(data->storage_ready());
  EXPECT_FALSE(data->is_storage_present());

  EXPECT_TRUE(data->begin_storage_enumeration());
  EXPECT_TRUE(data->storage_ready());
  EXPECT_FALSE(data->storage_missing());
  EXPECT_FALSE(data->begin_storage_enumeration()) << "once checked, no second enumeration";
  // The enumeration has used the one check that both begin methods share.
  EXPECT_FALSE(data->begin_storage_read());

  // These two fields are what request_slot_scan sets, put in by hand because the enumeration has
  // already been started above.
  data->state.storage_state = 3;
  data->state.slot_check_pending = true;
  data->frame_advance();
  const int32_t listed[4] = {save_slot_empty, save_slot_used, save_slot_empty, save_slot_used};
  for (uint32_t slot = 0; slot < 4; ++slot) {
    EXPECT_EQ(data->get_slot_state(slot), listed[slot]) << slot;
    // Only slots that hold a save give a record; for an empty one get_slot returns null although
    // the record exists in the state.
    EXPECT_EQ(data->get_slot(slot) != nullptr, listed[slot] == save_slot_used) << slot;
  }
  EXPECT_EQ(data->get_slot(1), &data->state.slot_records[1]);
  EXPECT_EQ(data->get_slot_state(4), 0);
  EXPECT_EQ(data->get_slot(4), nullptr);
  // The largest unsigned value is what -1 becomes in the conversion, and it must be caught by the
  // same range check as 4.
  EXPECT_EQ(data->get_slot(0xFFFFFFFFu), nullptr);

  slots.empty(3);
  ASSERT_TRUE(slots.write(folder));
  // The storage has to look at the folder again first, as refresh_slots compares its records with
  // what the storage now reports.
  soap::storage::get()->request_enumerate(0);
  data->refresh_slots();
  EXPECT_EQ(data->get_slot_state(3), save_slot_empty);
  EXPECT_EQ(data->state.slot_records[3].valid, 0u);
  EXPECT_EQ(data->get_slot(3), nullptr);
  EXPECT_NE(data->get_slot(1), nullptr) << "a slot that still holds its save stays";
}

// The read starts on the request's slot: a load's, or the time-stamped
// save's extra slot word.
TEST_F(GameData, TheStorageReadStartsOnTheRequestsSlot) {
  game_data_writer slots;
  // The two sizes differ, so the payload length shows which of the slots was read.
  slots.save_in(1, 40).save_in(2, 24);
  ASSERT_TRUE(slots.write(folder));
  soap::storage::get()->request_enumerate(0);
  data->request_load(2);
  EXPECT_TRUE(data->begin_storage_read());
  EXPECT_EQ(soap::storage::get()->get_slot(), 2u);
  EXPECT_EQ(soap::storage::get()->get_payload_length(), 24u);

  // The flag is put back by hand, or the second read would return false without looking at the
  // request.
  data->state.storage_checked = false;
  // Slot 3 is the request's save slot and 1 the extra word; the read must follow the 1, which
  // gives 40 bytes.
  data->request_timed_save(1, 5, 3);
  EXPECT_TRUE(data->begin_storage_read());
  EXPECT_EQ(soap::storage::get()->get_slot(), 1u);
  EXPECT_EQ(soap::storage::get()->get_payload_length(), 40u);

  data->state.storage_checked = false;
  data->request_timed_save(9, 5, 3);  // the extra word names no slot
  debug_capture capture;
  EXPECT_FALSE(data->begin_storage_read());
  EXPECT_TRUE(capture.contains("no save slot 9"));
}

// The setting methods return pointers into the live state, so writing through them is the whole
// change and no later step has to apply it.
TEST_F(GameData, TheSettingsAreReadAndWrittenWhereTheyLive) {
  *data->vibration_setting() = false;
  EXPECT_FALSE(data->state.options.rumble);
  *data->camera_ud_setting() = true;
  *data->camera_lr_setting() = true;
  EXPECT_TRUE(data->state.camera_ud_inverted);
  EXPECT_TRUE(data->state.camera_lr_inverted);
  EXPECT_FALSE(data->state.quest_switch_flag);
  data->set_quest_switch_flag();
  EXPECT_TRUE(data->state.quest_switch_flag);
  data->state.menu_busy_flag = true;
  EXPECT_TRUE(data->get_menu_busy_flag());
}

TEST_F(GameData, ALoadOfASlotOutsideTheFourIsRefused) {
  save_writer w;
  w.pattern(300, 5);
  // A file for slot 4 does exist, so the refusal comes from the slot range and not from a missing
  // file.
  ASSERT_TRUE(save_writer::write(folder + "/" + save_writer::slot_file_name(4), w.file()));
  for (int32_t slot : {4, -1, 100}) {
    SCOPED_TRACE(slot);
    debug_capture capture;
    data->load_request(slot);
    EXPECT_TRUE(capture.contains("no save slot"));
    EXPECT_EQ(data->state.sign_in_state, sign_in_ready);
    EXPECT_FALSE(data->state.load_requested);
    EXPECT_FALSE(data->state.operation_pending);
  }
  // The flow that reaches the load with such a slot asks the storage for nothing.
  soap::profile::get()->set_user(1, false);
  soap::profile::get()->refresh();
  data->load_request(1);
  // Putting in the bad number after load_request has accepted slot 1 gets past the first check, so
  // the one in state 7 has to catch it.
  data->state.requested_slot = 4;
  const uint32_t storage_slot = soap::storage::get()->get_slot();
  debug_capture capture;
  for (int frame = 0; frame < 5; ++frame) data->frame_advance();
  EXPECT_TRUE(capture.contains("no save slot 4"));
  // The storage still names the slot it had before, which shows that no load was asked for.
  EXPECT_EQ(soap::storage::get()->get_slot(), storage_slot);
  EXPECT_FALSE(data->state.slot_check_pending);
}

TEST_F(GameData, ALoadOfADamagedSlotFileChangesNothing) {
  save_writer w;
  // The file is well formed for the storage, with a length word that fits, but its 300 bytes are
  // no save. The refusal therefore has to come from apply_loaded_save.
  w.pattern(300, 5);
  ASSERT_TRUE(save_writer::write(folder + "/" + save_writer::slot_file_name(2), w.file()));
  write_float("gv_score", 99.0f);
  soap::profile::get()->set_user(1, false);
  soap::profile::get()->refresh();
  debug_capture capture;
  data->load_request(2);
  // The fourth frame is the one that takes the result, so the loop ends exactly when the refusal
  // is due.
  for (int frame = 0; frame < 4; ++frame) data->frame_advance();
  EXPECT_TRUE(capture.contains("the loaded save is damaged"));
  EXPECT_EQ(read_float("gv_score"), 99.0f);
  EXPECT_EQ(soft_load_runs(), 0u);
  EXPECT_EQ(slot_file(2), w.file());
}

TEST_F(GameData, AShortOrCutSlotFileIsReportedAndTheGameAndItsSavesStay) {
  ASSERT_TRUE(save_to(1));
  // Taken from a real save, so the cut files below differ from a good one only by their missing
  // end.
  const std::vector<uint8_t> saved = slot_file(1);
  const std::vector<uint8_t> whole = data->state.save_buffer;
  struct {
    const char* what;
    std::vector<uint8_t> file;
    const char* report;
  } cases[] = {
      {"three bytes", {1, 2, 3}, "holds no save to load"},
      {"an empty file", {}, "holds no save to load"},
      // The storage finds the length word and the file at odds.
      {"a save cut in its last block", std::vector<uint8_t>(saved.begin(), saved.end() - 1), "is damaged"},
      {"a save cut in its headers", std::vector<uint8_t>(saved.begin(), saved.begin() + 60), "is damaged"},
  };
  soap::profile::get()->set_user(1, false);
  soap::profile::get()->refresh();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(save_writer::write(folder + "/" + save_writer::slot_file_name(2), c.file));
    // A marker value that slot 1's save does not hold, so a load from the wrong slot would be
    // noticed as well.
    write_float("gv_score", 99.0f);
    debug_capture capture;
    data->load_request(2);
    for (int frame = 0; frame < 5; ++frame) data->frame_advance();
    EXPECT_TRUE(capture.contains(c.report)) << capture.text();
    EXPECT_EQ(read_float("gv_score"), 99.0f);
    EXPECT_EQ(soft_load_runs(), 0u);
    // The buffer of the last good save must not be overwritten by what a failed load read.
    EXPECT_EQ(data->state.save_buffer, whole);
    EXPECT_EQ(data->state.sign_in_state, sign_in_ready);
    EXPECT_FALSE(data->state.slot_check_pending);
  }
  EXPECT_EQ(slot_file(1), saved);
}

// A subject of the game's own whose changes the save watches.
class watched_subject : public soap::subject {};

TEST_F(GameData, AWatchedChangeIsAutosavedOnceTheWaitHasPassed) {
  watched_subject quests;
  data->state.watched_subjects.push_back(&quests);
  // Two links are needed: the subject tells data of a change, and data must find that subject
  // among the watched ones before it becomes dirty.
  quests.attach(data);
  quests.notify();
  EXPECT_TRUE(data->state.dirty);
  // During a mission that does not allow saving, the change waits.
  g_mission_manager->state = ms_in_mission;
  // The count is far past 3600 by the end, so what holds the save back is the mission and not the
  // wait.
  for (int frame = 0; frame < 4000; ++frame) data->frame_advance();
  EXPECT_FALSE(slot_file_exists(0));
  // Between missions the count runs on two a frame until it passes 3600.
  g_mission_manager->state = ms_between_missions;
  // Without this the count from the mission would already be over the limit and the first frame
  // would save.
  data->state.frames_since_save = 0;
  // On frame n the count is 2n - 1 when it is compared, so frame 1799 sees 3597 and frame 1800
  // sees 3599. Frame 1801 sees 3601, passes the limit and saves, which is the second turn of the
  // next loop.
  for (int frame = 0; frame < 1799; ++frame) data->frame_advance();
  EXPECT_FALSE(slot_file_exists(0));
  for (int frame = 0; frame < 3 && data->state.dirty; ++frame) {
    data->frame_advance();
    data->end_finished_save();
  }
  EXPECT_TRUE(slot_file_exists(0));
  EXPECT_FALSE(data->state.dirty);
  EXPECT_EQ(data->state.frames_since_save, 0u);
  // The subject is a local variable and data lives on, so the link is cut before it goes out of
  // scope.
  quests.detach(data);
}

TEST_F(GameData, WithAutosaveOffAChangeIsDroppedAndTheServicesNeverMakeItDirty) {
  watched_subject quests;
  data->state.watched_subjects.push_back(&quests);
  // Even as an entry in the watched list the storage must not count as a change, or each save
  // would ask for another.
  data->state.watched_subjects.push_back(soap::storage::get());
  data->on_notify(soap::storage::get());
  data->on_notify(soap::profile::get());
  EXPECT_FALSE(data->state.dirty);
  data->state.autosave_enabled = false;
  data->mark_dirty_if_watched(&quests);
  EXPECT_TRUE(data->state.dirty);
  // One frame is enough, as turning autosave off is looked at before the wait.
  data->frame_advance();
  EXPECT_FALSE(data->state.dirty);
  EXPECT_FALSE(slot_file_exists(0));
}

// With the option on, false and then true gives true again; with it off, both calls leave false. A
// new game_data is made for each value because the option is read when it is built.
TEST_F(GameData, TheAutosaveOptionGivesTheStartAndGatesTheSetting) {
  const bool option_was = option_enable_auto_save.value;
  for (bool option : {true, false}) {
    SCOPED_TRACE(option);
    option_enable_auto_save.value = option;
    game_data fresh;
    EXPECT_EQ(fresh.state.autosave_enabled, option);
    // Only an option that is on lets the game's setting change it.
    fresh.set_autosave_enabled(false);
    EXPECT_FALSE(fresh.state.autosave_enabled);
    fresh.set_autosave_enabled(true);
    EXPECT_EQ(fresh.state.autosave_enabled, option);
  }
  // The option is global and would otherwise change the start of later tests.
  option_enable_auto_save.value = option_was;
}

TEST_F(GameData, TheWindowsServicesTakeTheDeviceStatesStraightToTheSave) {
  // The folder is the one device and checking it finds nothing to redo.
  for (int32_t from : {3, 5}) {
    // State 3 moves on because a device is there, and state 5 because check_device also answers
    // that nothing has to be chosen again.
    SCOPED_TRACE(from);
    data->state = save_state();
    // Set beforehand so that the frame does not make the one-time announcement.
    data->state.online_announced = true;
    data->state.sign_in_state = from;
    data->frame_advance();
    EXPECT_EQ(data->state.sign_in_state, 7);
  }
  EXPECT_TRUE(calls_named({"soap::profile::show_sign_in", "soap::message_box_manager::show"}).empty());
}

// ---- the save flow with a platform that has devices ----

// Answers the save flow's questions as a test scripts them, and records what
// the flow asks the services to do.
class scripted_services : public save_flow_services {
 public:
  bool profile_is_busy = false;
  bool signed_in = true;
  bool storage_is_busy = false;
  bool device = true;
  bool device_to_choose_again = false;  // check_device
  bool abandoned = false;
  bool reselect = false;
  bool showing = false;
  uint32_t result = 0;
  std::vector<std::string> calls;

  bool profile_busy() override { return profile_is_busy; }
  bool is_signed_in() override { return signed_in; }
  void show_sign_in() override { calls.push_back("sign_in"); }
  bool storage_busy() override { return storage_is_busy; }
  bool has_device() override { return device; }
  void choose_device(bool force, int32_t size) override {
    // Both arguments go into the text, so a comparison covers the force flag as well as the size
    // asked for.
    calls.push_back("choose " + std::to_string(force ? 1 : 0) + " " + std::to_string(size));
  }
  bool check_device() override { return device_to_choose_again; }
  bool operation_abandoned() override { return abandoned; }
  void refresh() override { calls.push_back("refresh"); }
  void set_device_chosen(bool chosen) override { calls.push_back("device_chosen " + std::to_string(chosen ? 1 : 0)); }
  bool reselect_needed() override { return reselect; }
  // The one request that also changes an answer. The flow clears the flag after showing its box,
  // and without this it would meet the same question on the next frame and show the box again.
  void set_reselect_needed(bool needed) override {
    reselect = needed;
    calls.push_back("reselect " + std::to_string(needed ? 1 : 0));
  }
  bool box_showing() override { return showing; }
  uint32_t box_result() override { return result; }
  void show_box(uint32_t box) override { calls.push_back("box " + std::to_string(box)); }
};

class SaveFlow : public GameData {
 protected:
  void SetUp() override {
    GameData::SetUp();
    // Replaced after the base SetUp, and data keeps a plain pointer to this member.
    data->services = &script;
  }
  // The platform's services are put back before the script object goes, and the scrapbook and cut
  // scene are shared objects that other tests would find changed.
  void TearDown() override {
    data->services = save_flow_services_windows();
    IGO3DScrapbook::instance().ResetState();
    toa_cutscene::instance()->running = false;
    GameData::TearDown();
  }
  scripted_services script;
};

// Each row puts the flow in one state, gives the answers and takes a single frame, then checks the
// next state and the requests made. State 8 in the table is sign_in_ready.
TEST_F(SaveFlow, EachSignInStateFollowsTheServicesAnswers) {
  // The answers of one step: signed in, device chosen, device to choose
  // again, box result, reselect needed.
  struct answers {
    bool signed_in = true;
    bool device = true;
    bool choose_again = false;
    uint32_t result = 0;
    bool reselect = false;
  };
  // The size depends on the game, so it is worked out here and joined into the expected requests.
  const std::string size = std::to_string(data->save_needed_size());
  struct {
    const char* what;
    int32_t from;
    answers a;
    bool forced;
    int32_t to;
    std::vector<std::string> calls;
    bool still_pending;      // operation_pending after the step
    bool slots_emptied;
  } cases[] = {
      {"0 signed in", 0, {}, false, 3, {}, true, false},
      {"0 not signed in", 0, {.signed_in = false}, false, 1, {"sign_in"}, true, false},
      {"1 signed in", 1, {}, false, 3, {}, true, false},
      {"1 still not signed in", 1, {.signed_in = false}, false, 2, {"box 0"}, true, false},
      {"2 try again", 2, {.signed_in = false, .result = 1}, false, 1, {"sign_in"}, true, false},
      {"2 give up", 2, {.signed_in = false, .result = 2}, false, 8, {}, false, false},
      {"3 device chosen", 3, {}, false, 7, {}, true, false},
      {"3 no device", 3, {.device = false}, false, 5, {"choose 0 " + size}, true, false},
      {"3 no device, forced", 3, {.device = false}, true, 5, {"choose 1 " + size}, true, false},
      {"4 keep going without", 4, {.result = 1}, false, 8, {"reselect 0"}, false, false},
      {"4 choose again", 4, {.result = 2}, false, 3, {"reselect 0"}, true, false},
      {"5 device checks out", 5, {}, false, 7, {}, true, false},
      {"5 device to choose again", 5, {.choose_again = true}, false, 5, {"choose 1 " + size}, true, false},
      {"5 no device", 5, {.device = false}, false, 6, {"box 1"}, true, false},
      {"6 choose again", 6, {.device = false, .result = 1}, false, 3, {}, true, false},
      {"6 declined", 6, {.device = false, .result = 2}, false, 8, {"device_chosen 0"}, false, true},
      {"a device to reselect", 5, {.reselect = true}, false, 4, {"box 2", "reselect 0"}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    data->state = save_state();
    // All slots start as used, so the one row that empties them can be told from the rows that
    // must leave them alone.
    for (int32_t& slot : data->state.slot_state) slot = save_slot_used;
    data->state.sign_in_state = c.from;
    data->state.operation_pending = true;
    data->state.force_device_choice = c.forced;
    // A value other than 0 lets the check below see that the steps which end the flow put it back.
    data->state.storage_state = 1;
    script.calls.clear();
    script.signed_in = c.a.signed_in;
    script.device = c.a.device;
    script.device_to_choose_again = c.a.choose_again;
    script.result = c.a.result;
    script.reselect = c.a.reselect;
    data->frame_advance();
    EXPECT_EQ(data->state.sign_in_state, c.to);
    EXPECT_EQ(script.calls, c.calls);
    EXPECT_EQ(data->state.operation_pending, c.still_pending);
    if (c.to == sign_in_ready) {
      EXPECT_EQ(data->state.storage_state, 0);
    }
    if (c.from == 4 && c.to == 3) {
      EXPECT_TRUE(data->state.force_device_choice);
    }
    // The row for this starts in state 5, yet ends in 4: the question of a reselect is asked
    // before the state's own step.
    if (c.a.reselect) {
      EXPECT_EQ(data->state.storage_state, 3);
    }
    for (int32_t slot : data->state.slot_state) EXPECT_EQ(slot, c.slots_emptied ? save_slot_empty : save_slot_used);
  }
}

// A request the flow gives up (the user declines to sign in) is not left
// pending: the game would otherwise hold missions back for good.
TEST_F(SaveFlow, ARequestTheFlowGivesUpIsNoLongerPending) {
  // The answers stay the same throughout, so the flow asks once for the sign-in, shows box 0 and
  // takes the result 0 as a refusal on the third frame.
  script.signed_in = false;
  script.result = 0;
  data->request_save(1);
  for (int frame = 0; frame < 5; ++frame) {
    data->frame_advance();
    data->end_finished_save();
  }
  EXPECT_EQ(data->state.sign_in_state, sign_in_ready);
  EXPECT_FALSE(data->request_pending);
  EXPECT_FALSE(slot_file_exists(1));
  // No further entries means that the flow stays at rest in the remaining frames.
  EXPECT_EQ((std::vector<std::string>{"sign_in", "box 0"}), script.calls);
}

// The three parts cover the branches of state 7 one after another: a save that works and one that
// is refused, a listing, and a load without a device.
TEST_F(SaveFlow, StateSevenWritesTheSaveOrStartsTheStorageOperation) {
  // Without a load it writes the current slot; a refused save ends the flow.
  data->state.current_slot = 2;
  data->state.sign_in_state = 7;
  data->state.operation_pending = true;
  data->frame_advance();
  data->end_finished_save();
  EXPECT_TRUE(slot_file_exists(2));
  EXPECT_TRUE(data->state.operation_pending);
  EXPECT_EQ(data->state.sign_in_state, sign_in_ready);
  // save_game refuses an unwritable slot, and that refusal is what clears operation_pending.
  data->state.slot_state[2] = save_slot_unwritable;
  data->state.sign_in_state = 7;
  data->frame_advance();
  EXPECT_FALSE(data->state.operation_pending);
  EXPECT_EQ(data->state.sign_in_state, sign_in_ready);

  // With a load asked for the slot list it enumerates; the next steps take
  // the list.
  ASSERT_TRUE(save_to(1));
  // The storage's conditions are wiped so that finding slot 1 used again proves that the
  // enumeration read the folder.
  for (uint32_t slot = 0; slot < 4; ++slot) soap::storage::get()->get_slot_info(0, slot)->state = save_slot_empty;
  data->state = save_state();
  data->state.sign_in_state = 7;
  data->state.load_requested = true;
  data->state.storage_state = 3;
  data->frame_advance();
  EXPECT_TRUE(data->state.reset_requested);
  EXPECT_TRUE(data->state.slot_check_pending);
  EXPECT_EQ(data->state.sign_in_state, sign_in_ready);
  EXPECT_EQ(soap::storage::get()->get_slot_info(0, 1)->state, static_cast<uint32_t>(save_slot_used));
  // The first frame only starts the operation; its result is taken on the second, after the reset
  // block has run.
  data->frame_advance();
  EXPECT_TRUE(data->state.slots_known);
  EXPECT_FALSE(data->state.slot_check_pending);
  // Slot 1 comes from the save just made and slot 2 from the first part of the test.
  const int32_t listed[4] = {save_slot_empty, save_slot_used, save_slot_used, save_slot_empty};
  for (uint32_t slot = 0; slot < 4; ++slot) EXPECT_EQ(data->state.slot_state[slot], listed[slot]) << slot;
  // No device: nothing is started.
  data->state = save_state();
  // Without a device state 7 still ends the steps, but sets neither the reset nor the slot check.
  script.device = false;
  data->state.sign_in_state = 7;
  data->state.load_requested = true;
  data->frame_advance();
  EXPECT_FALSE(data->state.slot_check_pending);
  EXPECT_EQ(data->state.sign_in_state, sign_in_ready);
}

TEST_F(SaveFlow, TheSlotListKeepsTheStoragesTwoConditions) {
  // The storage's state words 2 and 3 stand as they are; anything else that
  // holds a save is a save.
  const uint32_t words[4] = {0, 1, 2, 3};
  const int32_t expected[4] = {save_slot_empty, save_slot_used, 2, 3};
  for (uint32_t slot = 0; slot < 4; ++slot) soap::storage::get()->get_slot_info(0, slot)->state = words[slot];
  data->state.storage_state = 3;
  data->state.slot_check_pending = true;
  data->frame_advance();
  for (uint32_t slot = 0; slot < 4; ++slot) {
    EXPECT_EQ(data->state.slot_state[slot], expected[slot]) << slot;
    EXPECT_EQ(data->state.slot_records[slot].valid, slot == 0 ? 0u : 1u) << slot;
  }
  // A word with no meaning of its own here falls to the default and is listed as used.
  soap::storage::get()->get_slot_info(0, 1)->state = 5;
  data->state.storage_state = 3;
  data->state.slot_check_pending = true;
  data->frame_advance();
  EXPECT_EQ(data->state.slot_state[1], save_slot_used);

  // After a write the reset re-reads the conditions: only "cannot be saved
  // to" comes back from the storage.
  for (uint32_t slot = 0; slot < 4; ++slot) soap::storage::get()->get_slot_info(0, slot)->state = 3 - slot;
  for (int32_t& state : data->state.slot_state) state = save_slot_used;
  data->state.reset_requested = true;
  data->state.slot_recheck = true;
  script.calls.clear();
  data->frame_advance();
  EXPECT_EQ(script.calls, std::vector<std::string>{"refresh"});
  const int32_t rechecked[4] = {3, save_slot_used, save_slot_used, save_slot_used};
  for (uint32_t slot = 0; slot < 4; ++slot) EXPECT_EQ(data->state.slot_state[slot], rechecked[slot]) << slot;
  EXPECT_FALSE(data->state.slot_recheck);
}

// Each row blocks the frame in another way while both a sign-in step and a forced autosave are
// waiting, so anything that slips past the gate leaves a trace.
TEST_F(SaveFlow, NothingMovesWhileAnOverlayABoxOrAServiceIsBusy) {
  struct {
    const char* what;
    void (*arrange)(scripted_services&, save_state&);
  } cases[] = {
      {"system overlay", [](scripted_services&, save_state& s) { s.system_ui_open = true; }},
      {"message box", [](scripted_services& sc, save_state&) { sc.showing = true; }},
      {"profile busy", [](scripted_services& sc, save_state&) { sc.profile_is_busy = true; }},
      {"storage busy", [](scripted_services& sc, save_state&) { sc.storage_is_busy = true; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Assigning over the object resets all answers and calls, while the pointer held by data stays
    // good.
    script = scripted_services();
    data->state = save_state();
    data->state.online_announced = true;
    data->state.sign_in_state = 0;
    data->state.dirty = true;
    data->state.save_now = true;
    c.arrange(script, data->state);
    data->frame_advance();
    EXPECT_EQ(data->state.sign_in_state, 0);
    // The count is still 0, since the gate comes before the line that raises it.
    EXPECT_EQ(data->state.frames_since_save, 0u);
    EXPECT_TRUE(data->state.dirty);
    EXPECT_TRUE(script.calls.empty());
  }
  EXPECT_FALSE(slot_file_exists(0));
}

TEST_F(SaveFlow, ALoadWaitsForTheGameToBeAtRestAndAnAbandonedOneIsDropped) {
  ASSERT_TRUE(save_to(2));
  change_the_game();
  g_mission_manager->state = ms_in_mission;
  data->load_request(2);
  // The fourth frame takes up the result, finds the mission and asks it to end, then leaves
  // without loading.
  for (int frame = 0; frame < 4; ++frame) data->frame_advance();
  // The running mission is ended first, each step, and nothing is loaded
  // while the mission manager still says a mission runs.
  EXPECT_TRUE(data->state.slot_check_pending);
  // Ended silently: neither counted as a success nor sent to the failure
  // dialog.
  EXPECT_EQ(g_mission_manager->flags & (mf_mission_ended | mf_succeeded | mf_show_failure_dialog),
            static_cast<uint32_t>(mf_mission_ended));
  EXPECT_EQ(read_float("gv_score"), 99.0f);
  g_mission_manager->state = ms_between_missions;
  // The result was waiting all along, so a single frame finishes the load once the manager is at
  // rest.
  data->frame_advance();
  EXPECT_EQ(read_float("gv_score"), 12.0f);
  EXPECT_FALSE(data->state.slot_check_pending);

  // An operation that brings no result ends the wait.
  change_the_game();
  data->load_request(2);
  // Three frames end with the storage asked and the result not yet handled, which is the moment to
  // abandon it.
  for (int frame = 0; frame < 3; ++frame) data->frame_advance();
  ASSERT_TRUE(data->state.slot_check_pending);
  script.abandoned = true;
  data->frame_advance();
  EXPECT_FALSE(data->state.slot_check_pending);
  EXPECT_EQ(data->state.storage_state, 0);
  EXPECT_EQ(read_float("gv_score"), 99.0f);
}

// Each row runs one frame from a given count. At 3599 it rises to 3600, which is not past the
// limit, and gets its second step to 3601. At 3600 it rises to 3601 first, so the save is made and
// the count starts over.
TEST_F(SaveFlow, TheAutosaveWaitsForABreakInTheMissionsAndForTheCount) {
  struct {
    const char* what;
    bool between_missions;
    bool allowed;  // the mission manager's autosave permission
    bool save_now;
    bool paused;
    bool enabled;
    int32_t slot0_state;
    uint32_t frames;
    bool written;
    bool dirty_after;
    uint32_t frames_after;
  } cases[] = {
      {"in a mission", false, false, false, false, true, 0, 0, false, true, 1},
      {"in a mission, long past the count", false, false, false, false, true, 0, 5000, false, true, 5001},
      {"in a mission that allows it", false, true, false, false, true, 0, 0, false, true, 2},
      {"between missions, at the count", true, false, false, false, true, 0, 3599, false, true, 3601},
      {"between missions, past the count", true, false, false, false, true, 0, 3600, true, false, 0},
      {"forced in a mission", false, false, true, false, true, 0, 0, true, false, 0},
      {"forced onto a slot that cannot be saved to", true, false, true, false, true, 3, 0, false, false, 0},
      {"paused", true, false, true, true, true, 0, 4000, false, true, 4001},
      {"autosave off", true, false, true, false, false, 0, 4000, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An earlier row may have written this file, and its presence is what the row is judged by.
    std::filesystem::remove(folder + "/" + save_writer::slot_file_name(0));
    data->end_finished_save();
    data->state = save_state();
    data->state.online_announced = true;
    data->state.dirty = true;
    data->state.save_now = c.save_now;
    data->state.autosave_enabled = c.enabled;
    data->state.slot_state[0] = c.slot0_state;
    data->state.frames_since_save = c.frames;
    g_mission_manager->state = (c.between_missions) ? ms_between_missions : ms_in_mission;
    g_mission_manager->autosave_allowed = c.allowed;
    g_game->paused = c.paused;
    data->frame_advance();
    EXPECT_EQ(slot_file_exists(0), c.written);
    EXPECT_EQ(data->state.dirty, c.dirty_after);
    EXPECT_EQ(data->state.frames_since_save, c.frames_after);
    // The forced save is used up by any step that looks at the change.
    EXPECT_EQ(data->state.save_now, c.save_now && c.paused);
  }
  // Both fields belong to shared objects, so the values of the last row are undone.
  g_game->paused = false;
  g_mission_manager->autosave_allowed = false;
}

TEST_F(SaveFlow, AnAutosaveTooLargeForTheStorageKeepsTheChangeAndTheSlot) {
  ASSERT_TRUE(save_to(0));
  const std::vector<uint8_t> kept = slot_file(0);
  data->state.slot_state[3] = save_slot_empty;
  const save_slot_header header0 = data->state.slot_headers[0];
  // The quest data by itself reaches the storage's limit, and the other parts of the payload take
  // the total over it.
  g_quest_manager->saved_quest_data.assign(save_writer::max_payload, 0x55);
  data->state.dirty = true;
  data->state.save_now = true;
  debug_capture capture;
  data->frame_advance();
  EXPECT_TRUE(capture.contains("Save data too large for buffer!"));
  // The change is not lost: dirty stays set although the forced attempt is spent, so the flow can
  // try again after the wait.
  EXPECT_TRUE(data->state.dirty);
  EXPECT_FALSE(data->state.busy);
  EXPECT_EQ(slot_file(0), kept);
  // A header stamped for a save that failed would describe a game the file does not hold.
  EXPECT_EQ(std::memcmp(&data->state.slot_headers[0], &header0, sizeof header0), 0);

  // A refused save to an empty slot leaves the slot empty.
  capture.text().clear();
  // The same refusal for an empty slot: neither its state nor its header may claim a save, as no
  // file stands behind it.
  EXPECT_FALSE(save_to(3));
  EXPECT_TRUE(capture.contains("Save data too large for buffer!")) << capture.text();
  EXPECT_EQ(data->state.slot_state[3], save_slot_empty);
  EXPECT_EQ(data->state.slot_headers[3].valid, 0u);
  EXPECT_FALSE(slot_file_exists(3));
}

TEST_F(SaveFlow, AStorageDeviceToChooseAgainOpensTheSavePageOfThePauseMenu) {
  // A flow entry takes a pointer to its states, so the arrays are static and outlast the entries
  // made from them.
  static const int32_t world_load[] = {flow_state_world_load};
  static const int32_t in_game[] = {flow_state_in_game};
  struct {
    const char* what;
    const int32_t* flow_state;
    bool cut_scene;
    bool toa_cut_scene;
    bool already_open;
    bool opens;
  } cases[] = {
      {"in game", in_game, false, false, false, true},
      {"while the world loads", world_load, false, false, false, false},
      {"during a cut scene", in_game, true, false, false, false},
      {"during a TOA cut scene", in_game, false, true, false, false},
      {"with the pause menu open", in_game, false, false, true, false},
  };
  // The game's own flow stack is kept here and put back at the end, since each row replaces it.
  const std::vector<game_flow_entry> flows = g_game->flow_stack;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::call_log_clear();
    // The row before may have left the scrapbook open, which by itself would keep it from opening
    // again.
    IGO3DScrapbook::instance().ResetState();
    IGO3DScrapbook::instance().active = c.already_open;
    g_game->flow_stack = {game_flow_entry{"test", c.flow_state, 1, 0, 0.0f}};
    g_cut_scene_player->playing = c.cut_scene;
    // The flow reads the flag from the game state and not from the player, so it has to be
    // published after it is set.
    g_cut_scene_player->publish_playing();
    toa_cutscene::instance()->running = c.toa_cut_scene;
    // Set again for each row. The fresh state is at rest, so the frame passes the sign-in part and
    // reaches the step that opens the scrapbook.
    script.reselect = true;
    data->state = save_state();
    data->frame_advance();
    const std::vector<std::string> opened = {"IGO3DScrapbook::open 0", "IGO3DScrapbook::SelectTabPage 2 0 1"};
    EXPECT_EQ(calls_named({"IGO3DScrapbook::open", "IGO3DScrapbook::SelectTabPage"}),
              c.opens ? opened : std::vector<std::string>());
    // An already open scrapbook stays open, but without an open or page call in the log, so the
    // player is not moved off the page in view.
    EXPECT_EQ(IGO3DScrapbook::instance().is_active(), c.opens || c.already_open);
  }
  g_cut_scene_player->playing = false;
  g_cut_scene_player->publish_playing();
  g_game->flow_stack = flows;
}

}  // namespace
