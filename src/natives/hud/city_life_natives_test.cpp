/*
 * Calls the city-life script functions by name, as a script would, and checks what they leave in
 * the tracker table, in the instance's owned list and in the announcement box. CityLifeNatives
 * covers trackers: creation, members, quest events, the centre position and removal when the
 * instance ends. CityLifeMessages builds on it with a small text table, because the message
 * functions take text ids and need a global table to resolve them. Arguments and results travel as
 * raw 32-bit words, so floats go through num() in both directions.
 */
#include "natives/hud/city_life_natives.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "entity/model/entity.h"
#include "fixtures/game_data/lang_writer.h"
#include "natives/hud/hud_native_test_support.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "ui/dialogs/message_box.h"
#include "ui/trackers/entity_tracker.h"
#include "world/missions/quests/quest_manager.h"
#include "world/missions/quests/quest_resources.h"

namespace {

uint32_t num(float v) { return num_word(v); }

// The base fixture receives the native list together with the functions that install and remove
// the release hook. Without that hook, release_owned() would have no way to reach the city-life
// trackers in the table.
class CityLifeNatives : public hud_native_test {
 protected:
  CityLifeNatives() : hud_native_test(city_life_natives(), install_city_life_release_hook, remove_city_life_release_hook) {}
};

// Handles count up from 0, so the first tracker's handle 0 is a real one
// that the member functions and the instance's end both reach.
TEST_F(CityLifeNatives, TheFirstTrackerHasHandleZeroAndItIsValidToTheEndOfTheInstance) {
  const uint32_t first = call("slf__create_city_life_tracker__num__t", {num(15.0f)}).at(0);
  EXPECT_EQ(first, 0u);
  // The pointer is kept for the rest of the test, so the natives' effects can be read straight
  // from the tracker's fields.
  city_life_tracker* t = table->find_city_life_tracker(0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->icon, 15);
  const uint32_t second = call("slf__create_city_life_tracker__num__num__t", {num(3.0f), num(7.0f)}).at(0);
  EXPECT_EQ(second, 1u);

  entity a(string_hash("member_a"), 0u), b(string_hash("member_b"), 0u);
  call("slf__city_life_tracker__register_entity__entity__t", {0u, a.handle});
  call("slf__city_life_tracker__register_entity__entity__t", {0u, b.handle});
  call("slf__city_life_tracker__register_entity__entity__t", {0u, 0u});  // no entity: not listed
  call("slf__city_life_tracker__register_entity__entity__t", {9u, a.handle});  // no tracker 9
  EXPECT_EQ(t->members, (std::vector<entity_handle>{a.handle, b.handle}));
  call("slf__city_life_tracker__add_quest_event__str__t", {0u, text_word("stop_the_mugging")});
  ASSERT_EQ(t->quest_events.size(), 1u);
  // The script passed lower case and the tracker holds upper case.
  EXPECT_STREQ(t->quest_events[0].c_str(), "STOP_THE_MUGGING");

  // Neither member has a tracker shown on the mini map: the origin.
  const std::vector<uint32_t> centre = call("slf__city_life_tracker__get_center_pos__t", {0u});
  EXPECT_EQ(centre, (std::vector<uint32_t>{num(0.0f), num(0.0f), num(0.0f)}));

  call("slf__destroy_city_life_tracker__city_life_tracker__t", {1u});
  EXPECT_EQ(table->find_city_life_tracker(1), nullptr);
  EXPECT_EQ(owned(script_owned_kind_city_life_trackers), 1);
  // Tracker 1 is already gone, so handle 0 is the one left in the owned list. A release that took
  // 0 to mean "no handle" would leave it in the map and fail both checks below.
  instance->release_owned();
  EXPECT_EQ(table->find_city_life_tracker(0), nullptr) << "the instance's end removed tracker 0";
  EXPECT_TRUE(table->city_life_map.empty());
}

TEST_F(CityLifeNatives, TheCentreIsTheMeanOfTheMembersShownOnTheMiniMap) {
  const uint32_t id = call("slf__create_city_life_tracker__num__t", {num(15.0f)}).at(0);
  entity a(string_hash("member_a"), 0u), b(string_hash("member_b"), 0u), c(string_hash("member_c"), 0u);
  // Worked mean: a (2, 0, 4) and b (6, 2, 0) add up to (8, 2, 4), and half of that is the expected
  // (4, 1, 2). With c counted as well the x value would be 108 / 3 = 36, so a wrongly included
  // member shows at once.
  a.set_abs_position(vector3d(2.0f, 0.0f, 4.0f));
  b.set_abs_position(vector3d(6.0f, 2.0f, 0.0f));
  c.set_abs_position(vector3d(100.0f, 100.0f, 100.0f));
  for (entity* e : {&a, &b, &c}) {
    table->create_tracker(e->handle, nullptr);
    call("slf__city_life_tracker__register_entity__entity__t", {id, e->handle});
  }
  table->lookup(table->find_by_entity(c.handle))->set_mini_map_active(false);
  table->lookup(table->find_by_entity(a.handle))->set_mini_map_active(true);
  table->lookup(table->find_by_entity(b.handle))->set_mini_map_active(true);
  const std::vector<uint32_t> centre = call("slf__city_life_tracker__get_center_pos__t", {id});
  EXPECT_EQ(centre, (std::vector<uint32_t>{num(4.0f), num(1.0f), num(2.0f)}));
  EXPECT_EQ(call("slf__city_life_tracker__get_center_pos__t", {id + 5}),
            (std::vector<uint32_t>{num(0.0f), num(0.0f), num(0.0f)}))
      << "an unknown tracker";
  // These entity trackers were made on the table itself and not through a native, so the instance
  // has no record of them. They are cleared while the three local entities still exist.
  table->clear();
}

class CityLifeMessages : public CityLifeNatives {
 protected:
  void SetUp() override {
    CityLifeNatives::SetUp();
    ASSERT_NE(ui->announcements, nullptr);
    ASSERT_NE(ui->announcements->box, nullptr);
    // The text table is set up from the bytes buffer, which is why the buffer is a member and
    // lives as long as the test.
    lang_writer w;
    w.set_game_texts();
    w.set_id_text(700, "Mugging stopped!");
    w.set_id_text(701, "+%d XP");
    w.set_id_text(702, "The robber got away");
    w.set_id_text(703, "Crime in progress");
    w.set_id_text(704, "Bonus %s %d");
    bytes = w.finish();
    texts = localized_string_table_fixup(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_NE(texts, nullptr);
    global_text_table_set(texts);
  }
  void TearDown() override {
    // The global pointer is cleared before the table's members are released, so nothing can reach
    // a released table through it.
    global_text_table_set(nullptr);
    texts->release_members();
    CityLifeNatives::TearDown();
  }
  // Checks the colour of each message while collecting the texts, so every test that calls it
  // covers both.
  std::vector<std::string> shown() const {
    std::vector<std::string> out;
    for (const IGO3DMessageBox::message& m : ui->announcements->box->Messages()) {
      EXPECT_EQ(m.colour, 0xFF98AEEAu) << "city life's blue";
      out.push_back(m.text.c_str());
    }
    return out;
  }
  std::vector<uint8_t> bytes;
  localized_string_table* texts = nullptr;
};

TEST_F(CityLifeMessages, EachMessageShowsItsTextInCityLifesBlue) {
  struct row {
    const char* native;
    std::vector<float> args;
    const char* text;
  };
  // Numbers lose their fraction: 250.9 shows as +250 and 12.5 as +12. An XP value of 0 drops the
  // second text together with the space that joins it.
  const row rows[] = {
      {"slf__city_life_complete_message__num__num__num__t", {700, 701, 250.9f}, "Mugging stopped! +250 XP"},
      {"slf__city_life_complete_message__num__num__num__t", {700, 701, 0}, "Mugging stopped!"},
      {"slf__city_life_xp_message__num__num__t", {701, 12.5f}, "+12 XP"},
      {"slf__city_life_failed_message__num__t", {702}, "The robber got away"},
      {"slf__city_life_in_progress_message__num__t", {703}, "Crime in progress"},
      // A text from data is read only for the script formatter's
      // directives: the %s takes no value and shows nothing.
      {"slf__city_life_xp_message__num__num__t", {704, 3}, "Bonus  3"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.native);
    // Messages of the row before would otherwise still be in the box, and the comparison with a
    // one-element list would fail.
    ui->announcements->ClearMessages();
    std::vector<uint32_t> args;
    for (float a : r.args) args.push_back(num(a));
    call(r.native, args);
    EXPECT_EQ(shown(), std::vector<std::string>{r.text});
  }
}

// A finished city life brings every running series of city lives (kind 8)
// to five minutes; a quest whose timer is not running stays.
TEST_F(CityLifeMessages, ACompletedCityLifeSetsTheRunningCityLifeSeriesTimersTo300) {
  static quest_descriptor series, other;
  series.kind = 8;
  other.kind = 2;
  quest_manager quests;
  // One quest for each case: a running series (42 becomes 300), a series at 0 that must not be
  // started, and a running quest of another kind that must keep its 42.
  quests.quests.resize(3);
  quests.quests[0].desc = &series;
  quests.quests[0].timer = 42.0f;
  quests.quests[1].desc = &series;
  quests.quests[1].timer = 0.0f;
  quests.quests[2].desc = &other;
  quests.quests[2].timer = 42.0f;
  quest_manager* saved = g_quest_manager;
  // The global points at a local manager for the length of one call and is put back before any
  // check.
  g_quest_manager = &quests;
  call("slf__city_life_complete_message__num__num__num__t", {num(700), num(701), num(10)});
  g_quest_manager = saved;
  EXPECT_EQ(quests.quests[0].timer, 300.0f);
  EXPECT_EQ(quests.quests[1].timer, 0.0f);
  EXPECT_EQ(quests.quests[2].timer, 42.0f);
  // The descriptors are statics and not the manager's own, so the quests let go of them before
  // they are destroyed.
  for (auto& q : quests.quests) q.desc = nullptr;
}

}  // namespace
