/*
 * Drives the achievement tracker through its own calls, the script function and raised events,
 * then reads the map, the flags and the save bytes it leaves. The tracker is one global object, so
 * the fixture drops it before and after each case and sets up the entity handles and the event
 * registry around it. Cases that expect an award call register_all first, because the map is empty
 * until then. The save cases work on raw byte records, some written by the tracker and some laid
 * out by the save writer.
 */
#include "world/missions/achievement_tracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "entity/events/event.h"
#include "entity/handles/entity_handle.h"
#include "entity/events/event_registry.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/game_data/save_writer.h"
#include "script/events/brisc_parameter_event.h"

namespace {

// The event a script raises, its blob beginning with the number.
class parameter_event : public brisc_parameter_event {
 public:
  // The blob is the bytes of the float and nothing else, so its size is that of one float. A case
  // below lowers blob_size afterwards to imitate a blob that ends too early.
  explicit parameter_event(float number)
      : brisc_parameter_event(string_hash("AWARD_ACHIEVEMENT").value, &number, sizeof number) {}
};

// A stand-in for an event by the type's class name (the type has no class):
// the number follows the event part.
class award_class_event : public event {
  // The class name given here is what marks the event as this type; the C++ name of the class
  // plays no part in it.
  MASH_CLASS_GLUE(award_class_event, "brisc_sle_AWARD_ACHIEVEMENT_t", event)
 public:
  explicit award_class_event(mash_in_place_t t) : event(t) {}
  award_class_event(float number) : event(string_hash("AWARD_ACHIEVEMENT"), false), value(number) {}
  float value;
};
// Pins the number at byte 16, directly behind the event part. If event grew or shrank, the build
// would stop here instead of the class event case reading a wrong place.
static_assert(offsetof(award_class_event, value) == 16);

class AchievementTracker : public ::testing::Test {
 protected:
  // The registry must stand before any tracker registers its callback. The destroy at the end
  // drops a tracker left from earlier, so each case starts with none.
  void SetUp() override {
    entity_handle_table_init();
    event_registry_setup();
    achievement_tracker::destroy();
  }
  // The reverse order matters: the tracker goes first, while the registry that holds its callback
  // still exists.
  void TearDown() override {
    achievement_tracker::destroy();
    event_registry_shutdown();
    entity_handle_table_free();
  }
  // Adds up the flags, which gives the number of awards because a flag is 0 or 1. It goes through
  // get, so it would create a tracker if none existed.
  uint32_t awarded_count() const {
    uint32_t n = 0;
    for (const auto& [id, a] : achievement_tracker::get()->data()->achievements) n += a;
    return n;
  }
};

TEST_F(AchievementTracker, RegistersTheKnownNumbersOnce) {
  // This must come before the first get, which creates the tracker. Afterwards existing and get
  // have to give the same pointer.
  EXPECT_EQ(achievement_tracker::existing(), nullptr);
  achievement_tracker* t = achievement_tracker::get();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(achievement_tracker::existing(), t);
  EXPECT_EQ(achievement_tracker::get(), t);
  ASSERT_NE(t->data(), nullptr);
  EXPECT_FALSE(t->is_ready());
  EXPECT_FALSE(t->award(84));  // before registration nothing is known
  t->start();
  EXPECT_TRUE(t->is_ready());
  const auto& map = t->data()->achievements;
  ASSERT_EQ(map.size(), 45u);
  // The expected list is built apart from the table under test: 64 to 84 gives 21 numbers, 87 to
  // 106 gives 20, and four single ones make 45.
  std::vector<uint32_t> expected;
  for (uint32_t n = 64; n <= 84; ++n) expected.push_back(n);
  for (uint32_t n = 87; n <= 106; ++n) expected.push_back(n);
  for (uint32_t n : {110u, 111u, 112u, 116u}) expected.push_back(n);
  // The map iterates in ascending order, so one comparison of the two vectors covers missing,
  // extra and wrong numbers together.
  std::vector<uint32_t> held;
  for (const auto& [n, awarded] : map) {
    held.push_back(n);
    EXPECT_EQ(awarded, 0);
  }
  EXPECT_EQ(held, expected);
  uint32_t callback = t->data()->callback_id;
  EXPECT_NE(callback, 0u);
  // 70 is marked between the two registrations, so a second one that put the numbers in again as
  // not awarded would show as a lost mark.
  t->award(70);
  t->register_all();  // neither a second callback nor a refill
  EXPECT_EQ(t->data()->callback_id, callback);
  EXPECT_TRUE(t->is_awarded(70));
}

TEST_F(AchievementTracker, AwardsKnownNumbersOnly) {
  achievement_tracker* t = achievement_tracker::get();
  t->register_all();
  // 85 lies in the gap between 84 and 87. Asking is_awarded about it afterwards must give false
  // too, not add it to the map.
  EXPECT_FALSE(t->award(85));
  EXPECT_FALSE(t->is_awarded(85));
  EXPECT_TRUE(t->award(84));
  EXPECT_TRUE(t->is_awarded(84));
  EXPECT_TRUE(t->award(84));  // again: reported and marked again
  // Still one after two awards of 84, since the second sets a flag that is already 1.
  EXPECT_EQ(awarded_count(), 1u);
  award_achievement(100.0f);
  award_achievement(85.0f);
  award_achievement(116.9f);  // the fraction is dropped
  EXPECT_TRUE(t->is_awarded(100));
  EXPECT_TRUE(t->is_awarded(116));
  // The three are 84, 100 and 116; the script call with 85 added nothing.
  EXPECT_EQ(awarded_count(), 3u);
}

TEST_F(AchievementTracker, ScriptNumbersOutOfRangeAwardNothing) {
  // The rows sit on the edges of the range. -0.5 drops its fraction and becomes 0, while -1 is
  // refused. 4294967040 is the largest float below 4294967296, because floats of that size lie 256
  // apart; the next one up is already out of range. NaN and both infinities are refused as well.
  struct {
    float value;
    bool ok;
    uint32_t number;
  } cases[] = {{0.0f, true, 0},           {-0.5f, true, 0},          {-1.0f, false, 0},
               {-1e9f, false, 0},         {4294967040.0f, true, 4294967040u},
               {4294967296.0f, false, 0}, {1e20f, false, 0},         {NAN, false, 0},
               {INFINITY, false, 0},      {-INFINITY, false, 0},     {65.99f, true, 65}};
  for (const auto& c : cases) {
    // A starting value that no row expects, so an accepted 0 proves that the function wrote its
    // output.
    uint32_t n = 12345;
    EXPECT_EQ(achievement_number_from_float(c.value, &n), c.ok) << c.value;
    if (c.ok) {
      EXPECT_EQ(n, c.number) << c.value;
    }
  }
  achievement_tracker* t = achievement_tracker::get();
  t->register_all();
  award_achievement(-1.0f);
  award_achievement(1e20f);
  award_achievement(NAN);
  EXPECT_EQ(awarded_count(), 0u);
}

TEST_F(AchievementTracker, AwardEventInBothFormsAndTheIgnoredNumber) {
  achievement_tracker* t = achievement_tracker::get();
  t->register_all();
  uint32_t name = string_hash("AWARD_ACHIEVEMENT").value;

  // First form: the number is the start of the parameter blob. The second form below carries it as
  // a member behind the event part, and both must reach the same award.
  parameter_event by_script(100.0f);
  raise_event_object(&by_script, 0);
  EXPECT_TRUE(t->is_awarded(100));

  award_class_event by_class(66.0f);
  raise_event_object(&by_class, 0);
  EXPECT_TRUE(t->is_awarded(66));

  parameter_event minus_one(-1.0f);
  raise_event_object(&minus_one, 0);
  // 70 is a known number, so a callback that read the float without checking the blob size would
  // mark it and raise the count below to three.
  parameter_event cut_short(70.0f);
  cut_short.blob_size = 2;  // too short for the number it seems to hold
  raise_event_object(&cut_short, 0);
  raise_event(name, 0);  // the plain event carries no number
  event other(string_hash("AWARD_ACHIEVEMENT"), false);
  raise_event_object(&other, 0);
  // The two are 100 and 66 from the top of the case; none of the four events after them may add a
  // mark.
  EXPECT_EQ(awarded_count(), 2u);
}

TEST_F(AchievementTracker, DestructionRemovesTheCallback) {
  achievement_tracker* t = achievement_tracker::get();
  t->register_all();
  achievement_tracker::destroy();
  EXPECT_EQ(achievement_tracker::existing(), nullptr);
  parameter_event e(64.0f);
  raise_event_object(&e, 0);  // no callback left to reach a dead tracker
  // The new tracker begins with an empty map and no registration, so neither the old state nor the
  // event raised in between can show in it.
  achievement_tracker* fresh = achievement_tracker::get();
  EXPECT_FALSE(fresh->is_ready());
  EXPECT_FALSE(fresh->is_awarded(64));
}

TEST_F(AchievementTracker, SaveRecordSizesAndBytes) {
  achievement_tracker* t = achievement_tracker::get();
  EXPECT_EQ(t->saved_size(), 8u);
  t->register_all();
  // 8 + 45 × 5 = 233. The write below gets a buffer of exactly that size, which must be enough.
  EXPECT_EQ(t->saved_size(), 233u);
  std::vector<uint8_t> full(233);
  EXPECT_EQ(t->write_save_record(full.data(), 233), 233u);

  // Three numbers, one awarded: 8 + 3 × 5 = 23 bytes.
  achievement_tracker::data_block* block = const_cast<achievement_tracker::data_block*>(t->data());
  // data() hands out a const block, so the cast is what lets the case replace the 45 numbers by
  // three of its own.
  block->achievements.clear();
  // Given out of order on purpose: the map sorts them, and the record must list 64, 90, 116.
  block->achievements = {{90, 0}, {64, 1}, {116, 0}};
  // Larger than the record and filled with a marker byte, so a write past byte 23 would be seen.
  std::vector<uint8_t> out(40, 0xCC);
  ASSERT_EQ(t->write_save_record(out.data(), static_cast<uint32_t>(out.size())), 23u);
  byte_writer expected;
  expected.u32(block->callback_id);
  expected.u32(3);
  expected.u32(64);
  expected.u8(1);
  expected.u32(90);
  expected.u8(0);
  expected.u32(116);
  expected.u8(0);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 23), expected.bytes);
  EXPECT_EQ(out[23], 0xCC);  // nothing past the record

  EXPECT_EQ(t->write_save_record(nullptr, 100), 0u);
  EXPECT_EQ(t->write_save_record(out.data(), 0), 0u);
  // The capture starts after the null and zero-size calls, so the message found can come from the
  // short buffer alone.
  debug_capture capture;
  EXPECT_EQ(t->write_save_record(out.data(), 22), 0u);  // would not fit
  EXPECT_TRUE(capture.contains("achievement_tracker"));
}

TEST_F(AchievementTracker, SaveRecordReadsBack) {
  achievement_tracker* t = achievement_tracker::get();
  t->register_all();
  t->award(64);
  t->award(116);
  std::vector<uint8_t> record(t->saved_size());
  ASSERT_EQ(t->write_save_record(record.data(), static_cast<uint32_t>(record.size())), 233u);
  // The record outlives the tracker that wrote it. The next tracker does not call register_all, so
  // what it holds comes from the record.
  achievement_tracker::destroy();

  achievement_tracker* loaded = achievement_tracker::get();
  ASSERT_TRUE(loaded->read_save_record(record.data(), static_cast<uint32_t>(record.size())));
  EXPECT_EQ(loaded->data()->achievements.size(), 45u);
  EXPECT_TRUE(loaded->is_awarded(64));
  EXPECT_TRUE(loaded->is_awarded(116));
  EXPECT_FALSE(loaded->is_awarded(65));

  debug_capture capture;
  // 232 bytes leave 224 after the first 8, which is 44 whole entries and 4 bytes over. The 7 below
  // does not even cover those first 8.
  EXPECT_FALSE(loaded->read_save_record(record.data(), 232));  // count says 45, bytes hold 44
  EXPECT_FALSE(loaded->read_save_record(record.data(), 7));
  EXPECT_EQ(loaded->data()->achievements.size(), 45u);  // kept as it was
  EXPECT_TRUE(loaded->is_awarded(64));
  EXPECT_TRUE(capture.contains("achievement_tracker"));
}

// A record of three as the save writer lays it out: 8 + 3 x 5 bytes, read
// whole, and written back in the same bytes after the first word.
TEST_F(AchievementTracker, ASavedRecordOfThreeIsTwentyThreeBytes) {
  save_writer w;
  w.achievement_record(7, {{64, 1}, {90, 0}, {116, 1}});
  const std::vector<uint8_t>& bytes = w.payload.bytes;
  ASSERT_EQ(bytes.size(), 23u);
  // The check is static and runs before any tracker exists here; one byte less than the 23 must
  // turn its answer round.
  ASSERT_TRUE(achievement_tracker::is_save_record_sound(bytes.data(), 23));
  EXPECT_FALSE(achievement_tracker::is_save_record_sound(bytes.data(), 22));
  achievement_tracker* t = achievement_tracker::get();
  ASSERT_TRUE(t->read_save_record(bytes.data(), 23));
  EXPECT_EQ(t->data()->achievements.size(), 3u);
  EXPECT_TRUE(t->is_awarded(116));
  EXPECT_FALSE(t->is_awarded(90));
  std::vector<uint8_t> out(23);
  ASSERT_EQ(t->write_save_record(out.data(), 23), 23u);
  // The first word is left out because the save writer put 7 there, while the tracker writes its
  // callback id. The other 19 bytes are the count and three entries of 5.
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 4, out.end()), std::vector<uint8_t>(bytes.begin() + 4, bytes.end()));
}

// The tracker's cases as one table: what was done (registered or not, and
// through which door the number came) and what it left marked.
TEST_F(AchievementTracker, ConformsToItsCases) {
  enum door { direct, script_function, script_event, class_event };
  struct conformance_case {
    const char* name;
    bool registered;
    door through;
    float number;
    bool answer;  // award's answer (direct only)
    bool marked;
  } cases[] = {
      {"a known number", true, direct, 84.0f, true, true},
      {"a number between the known ranges", true, direct, 85.0f, false, false},
      {"before registration nothing is known", false, direct, 84.0f, false, false},
      {"the script function marks a known number", true, script_function, 84.0f, true, true},
      {"the script function ignores an unknown one", true, script_function, 85.0f, false, false},
      {"the script function before registration", false, script_function, 84.0f, false, false},
      {"the event with parameter 100", true, script_event, 100.0f, true, true},
      {"the script event by its class", true, class_event, 100.0f, true, true},
      {"the event for an unknown number", true, script_event, 107.0f, false, false},
      {"the event before registration has no callback", false, script_event, 100.0f, false, false},
  };
  for (const conformance_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row needs its own tracker, or marks and registration from the row before would carry
    // over.
    achievement_tracker::destroy();
    achievement_tracker* t = achievement_tracker::get();
    if (c.registered) t->register_all();
    // The rows hold whole numbers from 84 to 107, so the cast is exact and is_awarded is asked
    // about the number that was sent.
    const uint32_t number = static_cast<uint32_t>(c.number);
    switch (c.through) {
      case direct:
        EXPECT_EQ(t->award(number), c.answer);
        break;
      case script_function:
        award_achievement(c.number);
        break;
      case script_event: {
        parameter_event e(c.number);
        raise_event_object(&e, 0);
        break;
      }
      case class_event: {
        award_class_event e(c.number);
        raise_event_object(&e, 0);
        break;
      }
    }
    EXPECT_EQ(t->is_awarded(number), c.marked);
    // A marked row needs a count of exactly one, so an award that also touched a neighbour would
    // fail here.
    EXPECT_EQ(awarded_count() == 1u, c.marked);  // nothing else was marked
    EXPECT_EQ(t->is_ready(), c.registered);
    // The record the save carries: 8 bytes and 5 per number held.
    EXPECT_EQ(t->saved_size(), 8u + 5u * (c.registered ? 45u : 0u));
  }
}

// The known numbers are exactly 64-84, 87-106, 110-112 and 116: each edge of
// each range, from either side.
TEST_F(AchievementTracker, KnownNumbersAndTheirEdges) {
  achievement_tracker* t = achievement_tracker::get();
  t->register_all();
  const uint32_t* listed = achievement_known_numbers();
  // Runs past 116 to 129, so the numbers above the last known one are tried as well. Marks pile up
  // over the loop, which the total afterwards relies on.
  for (uint32_t n = 0; n < 130; ++n) {
    const bool known = (n >= 64 && n <= 84) || (n >= 87 && n <= 106) || (n >= 110 && n <= 112) || n == 116;
    EXPECT_EQ(t->award(n), known) << n;
    EXPECT_EQ(t->is_awarded(n), known) << n;
  }
  EXPECT_EQ(awarded_count(), achievement_known_count);
  // Strictly less also rules out duplicates. The loop starts at 1 because each step looks back at
  // the entry before.
  for (uint32_t i = 1; i < achievement_known_count; ++i) EXPECT_LT(listed[i - 1], listed[i]);  // inserted in order
}

}  // namespace
