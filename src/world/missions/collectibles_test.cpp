/*
 * Exercises collectible pickups, the formatter for their texts, the combat identity and reward
 * lookups, and the combat move registry. The pickup tests share a fixture that swaps the message
 * box, zoom map and effect hooks for recorders writing to globals, then compares those globals
 * with what a take should have produced. Sounds are read back from the platform call log instead
 * of a hook. Process-wide state, such as the upgrade manager, the text table and the move
 * registry, is replaced or rebuilt before a test and released or put back after it.
 */
#include "world/missions/collectibles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/call_log.h"
#include "core/base/service_table.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "entity/model/services/entity_interface_services.h"
#include "entity/model/services/game_state.h"
#include "fixtures/game_data/lang_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "interfaces/script_data_interface.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "world/missions/achievement_tracker.h"
#include "world/missions/mission_manager_hooks.h"
#include "world/missions/quests/quest_manager.h"
#include "world/missions/quests/quest_resources.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/upgrades/upgrade_manager.h"

namespace {

// One message box line as the recorder saw it. The text is copied into a string, so it stays
// readable after the call that showed it returns.
struct shown_line {
  std::string text;
  uint32_t colour;
};
// The recorders installed in SetUp are lambdas without captures, so what they see has to go to
// globals like this one rather than to fixture members.
std::vector<shown_line> g_lines;
// The events posted to the sound layer since the call log was last cleared.
std::vector<std::string> posted_sounds() {
  std::vector<std::string> out;
  for (const platform::call_record& r : platform::call_log_snapshot())
    if (r.call == "sound_post_event") out.push_back(r.args);
  return out;
}
// Name hashes of the effects requested, in request order; a take that reaches no tier leaves this
// empty.
std::vector<uint32_t> g_effects;
int g_zoom_refreshes = 0;

// A city of `total` collectibles with tier thresholds 5, 10, 20 and 40, its
// texts in a small table, and recording stand-ins for the HUD, the zoom map,
// the hero's effects, with the real sound layer's posts read from the call log.
class Collectibles : public ::testing::Test {
 protected:
  // The order matters at the end: city() writes to the upgrade store and clears the records, so it
  // runs once the hooks, the store and the hero are in place.
  void SetUp() override {
    g_lines.clear();
    platform::call_log_clear();
    g_effects.clear();
    g_zoom_refreshes = 0;
    lang_writer w;
    w.set_text(collectible_tier_text, "TIER");
    w.set_text(collectible_first_tier_text, "FIRST");
    w.set_text(collectible_progress_text, "have %d, %d more to tier %d");
    w.set_text(collectible_all_tiers_text, "all %d");
    // The table is fixed up from the bytes held here, so the buffer is a fixture member that lasts
    // as long as the test uses the table.
    texts.emplace(w.finish());
    table = localized_string_table_fixup(texts->data(), static_cast<uint32_t>(texts->size()));
    ASSERT_NE(table, nullptr);
    global_text_table_set(table);

    // Starts from a copy of the current services and replaces two entries, so the other UI calls
    // keep whatever was installed before.
    mission_ui_services ui = mission_ui();
    ui.message_box_add = [](const char* text, float time, int32_t tag, int32_t line, float a, float b,
                            uint32_t colour) {
      // Checked inside the recorder, so these arguments are verified for each line shown in any
      // test of the fixture, without the tests having to store them.
      EXPECT_EQ(time, 5.0f);
      EXPECT_EQ(tag, 0);
      EXPECT_EQ(line, 0);
      EXPECT_EQ(a, 0.0f);
      EXPECT_EQ(b, 0.0f);
      g_lines.push_back({text, colour});
    };
    ui.zoom_map_refresh_collectibles = [] { ++g_zoom_refreshes; };
    ui_hooks.emplace(mission_ui, ui);
    entity_interface_services effects = entity_interfaces();
    effects.ise_request = [](entity_base*, const ise_effect_request& r) {
      g_effects.push_back(r.name.value);
      return 1u;
    };
    effect_hooks.emplace(entity_interfaces, effects);

    saved_upgrades = g_upgrade_manager;
    g_upgrade_manager = &upgrades;
    // Reaching a count equal to a threshold completes that tier: the 5th take completes tier 1,
    // the 10th tier 2, the 20th tier 3 and the 40th tier 4.
    upgrades.level_thresholds = {5, 10, 20, 40};
    // The tracker is process-wide. Rebuilding it drops awards made by an earlier test, which would
    // otherwise make is_awarded true here too.
    achievement_tracker::destroy();
    achievement_tracker::get()->register_all();
    hero = std::make_unique<entity>(string_hash("hero"), 0);
    game_state_record game = g_game_state;
    game.hero = hero.get();
    game_.emplace(game);
    city(40);
  }
  void TearDown() override {
    achievement_tracker::destroy();
    // The manager installed in SetUp is a member of the fixture and dies with it, so the global
    // must stop pointing at it first.
    g_upgrade_manager = saved_upgrades;
    // Done by hand because members are destroyed in reverse order of declaration: the hero would
    // go before game_, leaving the game state pointing at a dead entity for a moment.
    game_.reset();
    // The global pointer is cleared before the table gives up its members, so no lookup can reach
    // a released table.
    global_text_table_set(nullptr);
    table->release_members();
  }
  // A new city of that many, none taken, nothing recorded.
  void city(uint32_t total) {
    // Positions play no part in these tests, so all are the origin; only the length of the list
    // counts. Tests that call city() repeatedly depend on the new list having nothing marked as
    // taken, since a marked collectible is ignored.
    quests.set_collectible_positions(std::vector<vector3d>(total, vector3d{0, 0, 0}));
    quests.collected_count = 0;
    upgrades.last_collected = 0;
    upgrades.collectible_level = 0;
    g_lines.clear();
    platform::call_log_clear();
    g_effects.clear();
    g_zoom_refreshes = 0;
  }
  // Takes the first n - 1 and forgets what they showed.
  void take_before(uint32_t n) {
    // Written as i + 1 < n so that n = 0 takes nothing instead of wrapping around. With n = 5 it
    // takes indices 0 to 3, leaving index 4 as the fifth take. The zoom refresh count is
    // deliberately left running.
    for (uint32_t i = 0; i + 1 < n; ++i) take_collectible(quests, i, 1);
    g_lines.clear();
    platform::call_log_clear();
    g_effects.clear();
  }
  std::vector<std::string> texts_shown() const {
    std::vector<std::string> out;
    for (const shown_line& l : g_lines) out.push_back(l.text);
    return out;
  }

  std::optional<fixture_buffer> texts;
  localized_string_table* table = nullptr;
  std::optional<scoped_install<mission_ui_services>> ui_hooks;
  std::optional<scoped_game_state> game_;  // the game: the test's hero
  std::optional<scoped_install<entity_interface_services>> effect_hooks;
  upgrade_manager upgrades;
  upgrade_manager* saved_upgrades = nullptr;
  quest_manager quests;
  std::unique_ptr<entity> hero;
};

// Each case builds a fresh city, takes all but the last collectible silently, then checks only
// what the nth take shows. The number still missing is the next threshold minus the count: at 6 it
// is 10 - 6 = 4, at 10 it is 20 - 10 = 10. At 40 no threshold is left, so the all-tiers text
// replaces the progress line.
TEST_F(Collectibles, EachTakeShowsItsTierAndProgressTexts) {
  struct take_case {
    uint32_t nth;
    std::vector<std::string> texts;
    bool level_up;
  } cases[] = {
      // The first tier: both tier lines, then the progress toward tier 2.
      {5, {"TIER", "FIRST", "have 5, 5 more to tier 2"}, true},
      // Past the tier: only the progress, 4 still missing.
      {6, {"have 6, 4 more to tier 2"}, false},
      {10, {"TIER", "have 10, 10 more to tier 3"}, true},
      {4, {"have 4, 1 more to tier 1"}, false},
      // The last of the top tier.
      {40, {"TIER", "all 40"}, true},
  };
  for (const take_case& c : cases) {
    SCOPED_TRACE(c.nth);
    city(40);
    take_before(c.nth);
    // nth counts from 1 and the list from 0, so the 5th take is index 4.
    take_collectible(quests, c.nth - 1, 1);
    EXPECT_EQ(texts_shown(), c.texts);
    // Exactly one post, whether or not a tier was reached; take_before has already cleared those
    // of the earlier takes.
    EXPECT_EQ(posted_sounds(), std::vector<std::string>{"ui_collect_quell"});
    EXPECT_EQ(g_effects.size(), c.level_up ? 1u : 0u);
    // The emptiness check keeps a failed size expectation above from turning into a read past the
    // end of the vector.
    if (c.level_up && !g_effects.empty()) {
      EXPECT_EQ(g_effects[0], compute_string_hash("ise_hero_level_up"));
    }
    EXPECT_EQ(quests.collected_count, static_cast<int32_t>(c.nth));
    // The upgrade store hears the count and keeps the tiers reached.
    EXPECT_EQ(upgrades.last_collected, static_cast<int32_t>(c.nth));
  }
}

// The fifth take gives all three kinds of line at once: tier, first tier and progress. The two
// colours differ only in their top byte, FF against 7F.
TEST_F(Collectibles, TierLinesAreBrightAndTheRestDim) {
  take_before(5);
  take_collectible(quests, 4, 1);
  ASSERT_EQ(g_lines.size(), 3u);
  EXPECT_EQ(g_lines[0].colour, 0xFFB4B4B4u);
  EXPECT_EQ(g_lines[1].colour, 0x7FB4B4B4u);
  EXPECT_EQ(g_lines[2].colour, 0x7FB4B4B4u);
  // Four takes in take_before and one here: every take refreshes the map, not only the one that
  // reaches a tier.
  EXPECT_EQ(g_zoom_refreshes, 5);
}

// With 10 collectibles the fifth take is both the first tier and half of the city, so one take
// shows that the text and the award survive a missing hero while the effect is dropped.
TEST_F(Collectibles, WithoutAHeroTheTierStillShowsAndAwards) {
  g_game_state.hero = nullptr;
  city(10);
  take_before(5);
  take_collectible(quests, 4, 1);
  EXPECT_TRUE(g_effects.empty());
  EXPECT_EQ(texts_shown().front(), "TIER");
  EXPECT_TRUE(achievement_tracker::get()->is_awarded(collectible_half_achievement));
}

TEST_F(Collectibles, TakenTwiceValueZeroAndOutsideTheList) {
  // The value passed in is what is_collected returns later, so 7 is used to tell it apart from a
  // plain yes.
  take_collectible(quests, 3, 7);
  EXPECT_EQ(quests.is_collected(3), 7);
  g_lines.clear();
  platform::call_log_clear();
  // Taken already: no sound, no text, no count.
  take_collectible(quests, 3, 1);
  EXPECT_TRUE(g_lines.empty());
  EXPECT_TRUE(posted_sounds().empty());
  EXPECT_EQ(quests.collected_count, 1);
  // Still 7: the refused second take must not overwrite the stored value with its own 1.
  EXPECT_EQ(quests.is_collected(3), 7);

  // A value of 0 counts, but the byte stays 0 and the collectible can be
  // taken again.
  take_collectible(quests, 8, 0);
  EXPECT_EQ(quests.collected_count, 2);
  EXPECT_EQ(quests.is_collected(8), 0);
  take_collectible(quests, 8, 0);
  EXPECT_EQ(quests.collected_count, 3);

  // Outside the list, and at the buffer's own bound: reported, nothing else.
  for (uint32_t index : {40u, quest_manager::max_collectibles, 0xFFFFFFFFu}) {
    // The list holds 40 entries, so 40 is the first index past the last valid one, 39. The largest
    // 32-bit value catches a bounds check that would wrap around when adding to the index.
    SCOPED_TRACE(index);
    debug_capture captured;
    platform::call_log_clear();
    take_collectible(quests, index, 1);
    EXPECT_NE(captured.text().find("collectible"), std::string::npos);
    EXPECT_TRUE(posted_sounds().empty());
    // Still the 3 counted above: a rejected index must not change the total.
    EXPECT_EQ(quests.collected_count, 3);
  }
}

// Takes collectibles one by one up to a given count and looks at the whole set of awards. In the
// city of 2160, the awards come from different takes, the 100th, the 1080th and the 2000th, so
// they add up; in the city of 200 the 100th take could earn two and gives one.
TEST_F(Collectibles, AchievementsByCountHundredBeforeHalf) {
  struct award_case {
    uint32_t total;
    uint32_t taken;
    std::vector<uint32_t> awarded;
  } cases[] = {
      // 100 is also half of 200: only the hundred's achievement.
      {200, 100, {collectible_hundred_achievement}},
      {200, 99, {}},
      {10, 5, {collectible_half_achievement}},
      {2160, 1080, {collectible_hundred_achievement, collectible_half_achievement}},
      {2160, 2000, {collectible_hundred_achievement, collectible_half_achievement,
                    collectible_two_thousand_achievement}},
  };
  for (const award_case& c : cases) {
    // Packs both numbers into one trace value, since totals repeat: 2160 with 1080 taken reads as
    // 21601080.
    SCOPED_TRACE(c.total * 10000 + c.taken);
    achievement_tracker::destroy();
    achievement_tracker::get()->register_all();
    city(c.total);
    for (uint32_t i = 0; i < c.taken; ++i) take_collectible(quests, i, 1);
    std::vector<uint32_t> awarded;
    // Vectors compare in order, so this sequence must match the order used in the expected lists
    // above.
    for (uint32_t n : {collectible_hundred_achievement, collectible_half_achievement,
                       collectible_two_thousand_achievement})
      if (achievement_tracker::get()->is_awarded(n)) awarded.push_back(n);
    EXPECT_EQ(awarded, c.awarded);
  }
}

// Numbers are used up from left to right, and only by a conversion that is accepted. In \"%s%n%x
// %d\" the first three are copied as text and use nothing, so %d still gets the first number, 6.
// With a count of 1, the second %d in \"%d %d\" has no number and stays as it is.
TEST(CollectibleTexts, FormatTakesOnlyTheNumbersGiven) {
  const int32_t numbers[3] = {6, 4, 2};
  struct format_case {
    const char* format;
    size_t count;
    const char* out;
    bool reported;
  } cases[] = {
      {"%d of %d, tier %i", 3, "6 of 4, tier 2", false},
      {"100%% %d", 1, "100% 6", false},
      // A conversion past the numbers given, another letter, a width and a
      // string are kept as text.
      {"%d %d", 1, "6 %d", true},
      {"%s%n%x %d", 3, "%s%n%x 6", true},
      {"%5d", 3, "%5d", true},
      {"end %", 3, "end %", true},
  };
  for (const format_case& c : cases) {
    SCOPED_TRACE(c.format);
    debug_capture captured;
    EXPECT_STREQ(format_whole_numbers(c.format, numbers, c.count).c_str(), c.out);
    // Every format with a conversion left as text must also be reported through the debug output;
    // a doubled percent sign is not such a case.
    EXPECT_EQ(captured.messages() != 0, c.reported);
  }
  // A null format gives an empty string.
  EXPECT_STREQ(format_whole_numbers(nullptr, numbers, 3).c_str(), "");
}

// ---- combat identities ----

std::unique_ptr<entity> plain(const char* name) { return std::make_unique<entity>(string_hash(name), 0); }
// Builds an actor whose script data carries the given ids. A null id leaves its key unset, which
// is different from setting an empty string.
std::unique_ptr<actor> fighter(const char* name, const char* combat_id, const char* variant_id = nullptr) {
  auto a = std::make_unique<actor>(string_hash(name), 0);
  script_data_interface* data = create_script_data_interface_on_demand(a.get());
  if (combat_id != nullptr) data->set_string(string_hash("Combat_ID"), combat_id, 0);
  if (variant_id != nullptr) data->set_string(string_hash("Variant_ID"), variant_id, 0);
  return a;
}

// An entity matches through the hash of its own name or, for an actor, through the Combat_ID in
// its script data. The entities isolate one condition each: one matches by name without data, one
// has the id but is no actor, and one is an actor without script data.
TEST(CombatIdentity, ByNameHashElseByTheActorsCombatId) {
  auto named = plain("dvx_brute_01");
  auto brute = fighter("thug7", "dvx_brute");
  auto not_actor = plain("thug8");
  create_script_data_interface_on_demand(not_actor.get())->set_string(string_hash("Combat_ID"), "dvx_brute", 0);
  auto no_data = std::make_unique<actor>(string_hash("thug9"), 0);
  struct identity_case {
    const entity_base* e;
    const char* name;
    bool matches;
  } cases[] = {
      {named.get(), "dvx_brute_01", true},  // no Combat_ID needed
      {brute.get(), "dvx_brute", true},
      {brute.get(), "DVX_BRUTE", false},  // exact text
      {brute.get(), "dvx_brut", false},
      {not_actor.get(), "dvx_brute", false},  // only an actor's id counts
      {no_data.get(), "dvx_brute", false},
      {nullptr, "dvx_brute", false},
      {brute.get(), nullptr, false},
  };
  for (const identity_case& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
    EXPECT_EQ(matches_combat_identity(c.e, c.name), c.matches);
  }
}

// The six words of a record are two rows of three, one column per act. Act 1 on record T reads
// words[1] = 2 and words[4] = 12. Acts outside 0 to 2, such as 3 and -1, fall back to column 0 and
// give 1 and 11.
TEST(CombatRewards, FirstRecordMatchingEitherIdentityAtTheActsColumn) {
  quest_combat_reward_record t{}, b{};
  t.name = mString("T");
  b.name = mString("B");
  const uint32_t tw[6] = {1, 2, 3, 11, 12, 13}, bw[6] = {4, 5, 6, 14, 15, 16};
  std::memcpy(t.words, tw, sizeof tw);
  std::memcpy(b.words, bw, sizeof bw);
  const quest_combat_reward_record* records[2] = {&t, &b};
  // Matches T by Combat_ID and B by Variant_ID, so the result shows that the order of the records
  // decides, not the kind of id.
  auto enemy = fighter("e1", "T", "B");
  auto only_b = fighter("e2", "nobody", "B");
  auto stranger = fighter("e3", "X", "Y");
  auto bare = plain("e4");

  struct reward_case {
    const entity_base* e;
    int32_t act;
    bool found;
    uint32_t a, b;
  } cases[] = {
      // Variant_ID B but Combat_ID T: the first record that matches either.
      {enemy.get(), 0, true, 1, 11},
      {enemy.get(), 1, true, 2, 12},
      {enemy.get(), 2, true, 3, 13},
      {enemy.get(), 3, true, 1, 11},
      {enemy.get(), -1, true, 1, 11},
      {only_b.get(), 1, true, 5, 15},
      // No match, no script data or no entity: the caller's defaults stay.
      {stranger.get(), 0, false, 23, 17},
      {bare.get(), 0, false, 23, 17},
      {nullptr, 0, false, 23, 17},
  };
  for (const reward_case& c : cases) {
    SCOPED_TRACE(c.act);
    // 23 and 17 appear in neither record, so finding them afterwards proves that the outputs were
    // left untouched.
    uint32_t a = 23, bv = 17;
    EXPECT_EQ(get_combat_rewards(records, 2, c.act, c.e, &a, &bv), c.found);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(bv, c.b);
  }
  // Each output only when asked for.
  uint32_t a = 23;
  EXPECT_TRUE(get_combat_rewards(records, 2, 2, enemy.get(), &a, nullptr));
  EXPECT_EQ(a, 3u);
  // A null quest list is accepted and counts as no match.
  EXPECT_FALSE(get_combat_rewards(static_cast<const quest_list*>(nullptr), enemy.get(), &a, nullptr));
}

// ---- the combat move registry ----

class CombatMoves : public ::testing::Test {
 protected:
  // The registry is process-wide and may already be running, so it is shut down first to start
  // from a known state.
  void SetUp() override {
    combat_move_registry_shutdown();
    combat_move_registry_init();
  }
  // Ends with the registry running again, because a test here may have shut it down and later
  // tests may expect it.
  void TearDown() override {
    combat_move_registry_shutdown();
    combat_move_registry_init();
  }
};

// Checks sample rows by index, then the links between entries, then that shutdown empties
// everything.
TEST_F(CombatMoves, TwentySixEntriesLinkedInTableOrder) {
  combat_move_registry_init();  // a second start-up links nothing twice
  const combat_move_list& list = combat_move_registry();
  ASSERT_EQ(list.count, combat_move_count);
  struct row {
    uint32_t index;
    const char* name;
    uint32_t points;
    float factor;
    uint32_t category;
  } rows[] = {
      {0, "Grapple Punch", 20, 1.0f, 1},   {2, "Web Ball", 20, 1.0f, 2},  {9, "Zip Line Smackdown", 20, 1.0f, 1},
      {10, "Counter", 40, 1.0f, 4},        {11, "Dodge", 40, 1.0f, 4},    {12, "Big Air", 0, 0.0f, 0},
      {25, "Gain Altitude", 0, 0.0f, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const combat_move_entry* e = combat_move_at(r.index);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->name_hash, compute_string_hash(r.name));
    EXPECT_EQ(e->points, r.points);
    EXPECT_EQ(e->factor, r.factor);
    EXPECT_EQ(e->category, r.category);
    EXPECT_EQ(e->owner, &list);
  }
  // The count itself is one past the last index and must give null, not the memory after the
  // table.
  EXPECT_EQ(combat_move_at(combat_move_count), nullptr);
  uint32_t walked = 0;
  const combat_move_entry* last = nullptr;
  // Follows the next links while comparing each previous link with the entry just visited, so a
  // break in either direction shows up. The length and the tail are checked after the walk.
  for (const combat_move_entry* e = list.head; e != nullptr; e = e->next, ++walked) {
    EXPECT_EQ(e->previous, last);
    last = e;
  }
  EXPECT_EQ(walked, combat_move_count);
  EXPECT_EQ(list.tail, last);
  ASSERT_NE(combat_move_tallies(), nullptr);
  EXPECT_TRUE(combat_move_tallies()->empty());
  EXPECT_FALSE(g_combat_move_listing);

  combat_move_registry_shutdown();
  EXPECT_EQ(combat_move_registry().count, 0u);
  EXPECT_EQ(combat_move_registry().head, nullptr);
  EXPECT_EQ(combat_move_tallies(), nullptr);
}

TEST_F(CombatMoves, ListingStaysWithinItsBufferAndKeepsWholeEntries) {
  combat_move_tally small;
  // Each pair is a move index and an amount. Amounts are cut toward zero, so 2.9 prints as 2, and
  // index 40 lies past the 26 entries, so its name prints as a question mark.
  small.moves = {{10, 2.9f}, {40, 1.0f}, {0, -3.0f}};
  // The 16 extra bytes are filled with Z as a guard area; any of them changed means the listing
  // wrote past its limit.
  char text[combat_move_listing_size + 16];
  std::memset(text, 'Z', sizeof text);
  combat_move_tally_listing(small, text);
  EXPECT_STREQ(text, "Counter (2) ? (1) Grapple Punch (-3) ");

  // Far more pairs than fit: the text stops at the last whole entry inside
  // the 512 bytes and nothing past them is written.
  combat_move_tally big;
  // One entry is 34 characters, so 200 would need 6800. The 511 characters before the terminator
  // hold 15 whole entries, 510 characters, and a sixteenth would not fit.
  for (uint32_t i = 0; i < 200; ++i) big.moves.push_back({16, 1.0e9f});
  std::memset(text, 'Z', sizeof text);
  combat_move_tally_listing(big, text);
  const size_t length = std::strlen(text);
  EXPECT_LT(length, combat_move_listing_size);
  const std::string entry = "Alternating Wall Run (1000000000) ";
  EXPECT_EQ(length % entry.size(), 0u);
  // Together with the modulo check, this rules out stopping too early: one more entry must not
  // have fitted.
  EXPECT_GT(length + entry.size(), combat_move_listing_size - 1);
  for (size_t i = combat_move_listing_size; i < sizeof text; ++i) EXPECT_EQ(text[i], 'Z');

  // The frame's step lists only while the switch is on.
  combat_move_tallies()->push_back(&small);
  {
    debug_capture captured;
    combat_move_tallies_list();
    EXPECT_EQ(captured.messages(), 0);
    g_combat_move_listing = true;
    combat_move_tallies_list();
    EXPECT_NE(captured.text().find("Counter (2)"), std::string::npos);
  }
  // The list holds a pointer to the local tally, so it is emptied before that tally goes out of
  // scope.
  combat_move_tallies()->clear();
}

}  // namespace
