// The challenge request events and the hero interface's request records:
// what each event copies, by the rules the challenge states rely on, and
// that events raised on the hero reach his records.

#include "hero/challenges/challenge_requests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "entity/model/entity.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/ai_data/combat/challenge_event_writer.h"
#include "fixtures/support/debug_capture.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/controls/game_control.h"
#include "resources/mash/mash_info.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_object.h"

namespace {

class ChallengeRequests : public entity_test::world_fixture {
 protected:
  static void SetUpTestSuite() { bind_challenge_event_mash_classes(); }
  void TearDown() override {
    hero_challenge_requests_release(pi);
    entity_test::world_fixture::TearDown();
  }
  quellan_dvx_player_interface pi;
};

template <class T>
std::vector<T> items(const mash_vector<T>& v) {
  return std::vector<T>(v.begin(), v.end());
}

std::vector<uint32_t> counting(uint32_t n, uint32_t from) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < n; ++i) out.push_back(from + i);
  return out;
}
std::vector<float> timing(uint32_t n, float from) {
  std::vector<float> out;
  for (uint32_t i = 0; i < n; ++i) out.push_back(from + static_cast<float>(i));
  return out;
}

TEST_F(ChallengeRequests, AnAgilityRequestKeepsEachStepsValuesOnlyWhereTheStepBeforeThemIsKept) {
  const struct {
    uint32_t names, counts, starts, ends, buttons;
    uint32_t kept_counts, kept_starts, kept_ends, kept_buttons;
  } rows[] = {
      {6, 3, 2, 4, 5, 3, 2, 2, 5},  // an end only where its start is
      {2, 0, 0, 0, 3, 0, 0, 0, 0},  // no counts: no buttons either
      {2, 4, 4, 4, 1, 2, 2, 2, 1},  // nothing past the last step
      {0, 2, 2, 2, 2, 0, 0, 0, 2},  // no steps, but counts: the buttons stay
  };
  for (const auto& r : rows) {
    agility_test_event e;
    for (uint32_t v : counting(r.names, 100)) e.step_names.push_back(v);
    for (uint32_t v : counting(r.counts, 1)) e.press_counts.push_back(v);
    for (float v : timing(r.starts, 0.5f)) e.window_starts.push_back(v);
    for (float v : timing(r.ends, 0.25f)) e.window_ends.push_back(v);
    for (uint32_t v : counting(r.buttons, 8)) e.buttons.push_back(v);
    e.time_dilation = 0.4f;
    store_agility_test_request(pi, &e);
    const hero_agility_test& got = pi.agility_test;
    EXPECT_EQ(got.active, 1);
    EXPECT_EQ(items(got.step_names), counting(r.names, 100)) << r.names;
    EXPECT_EQ(items(got.press_counts), counting(r.kept_counts, 1)) << r.names << "/" << r.counts;
    EXPECT_EQ(items(got.window_starts), timing(r.kept_starts, 0.5f)) << r.names << "/" << r.starts;
    EXPECT_EQ(items(got.window_ends), timing(r.kept_ends, 0.25f)) << r.names << "/" << r.ends;
    EXPECT_EQ(items(got.buttons), counting(r.kept_buttons, 8)) << r.counts;
    EXPECT_FLOAT_EQ(got.time_dilation, 0.4f);
  }
}

TEST_F(ChallengeRequests, ANewStrengthRequestReplacesAPendingOneExtraActorsAndAll) {
  strength_test_event first;
  first.init_with_opponent(0x1234, true);
  for (entity_handle h : {11u, 12u, 13u}) first.extra_actors.push_back(h);
  store_strength_test_request(pi, &first);
  EXPECT_TRUE(pi.is_strength_test_active());
  EXPECT_EQ(pi.strength_test.opponent, 0x1234u);
  EXPECT_TRUE(pi.is_strength_test_flag());
  EXPECT_FALSE(pi.is_strength_test_named());
  EXPECT_EQ(items(hero_strength_test_extra_actors(pi)), (std::vector<entity_handle>{11, 12, 13}));

  // A named test while the first still waits: no opponent, trigger or
  // extras are left of the first.
  strength_test_event second;
  second.init_with_name(string_hash("ROOFTOP_DOOR").value);
  store_strength_test_request(pi, &second);
  EXPECT_TRUE(pi.is_strength_test_active());
  EXPECT_EQ(pi.strength_test.opponent, 0u);
  EXPECT_TRUE(pi.is_strength_test_named());
  EXPECT_FALSE(pi.is_strength_test_flag());
  EXPECT_TRUE(hero_strength_test_extra_actors(pi).empty());

  // Re-filling an event drops what it held before.
  first.init_with_name(0);
  EXPECT_TRUE(first.extra_actors.empty());
  EXPECT_EQ(first.opponent, 0u);
  // An empty name still asks, but names nothing and is no trigger.
  store_strength_test_request(pi, &first);
  EXPECT_TRUE(pi.is_strength_test_active());
  EXPECT_FALSE(pi.is_strength_test_named());
  EXPECT_FALSE(pi.is_strength_test_flag());
}

// The target list of the strength-test native: the first handle is the
// opponent, the rest the extra actors in order, whatever the event held.
TEST_F(ChallengeRequests, ATargetListGivesTheOpponentAndTheExtraActors) {
  const struct {
    const char* what;
    std::vector<entity_handle> handles;
    bool trigger;
    entity_handle opponent;
    std::vector<entity_handle> extras;
    uint32_t capacity;  // the queue keeps its storage and grows by eights
  } cases[] = {
      {"empty", {}, false, 0, {}, 8},
      {"target alone", {0x40}, true, 0x40, {}, 8},
      {"target and three", {0x40, 1, 2, 3}, false, 0x40, {1, 2, 3}, 8},
      {"past one block of eight", {9, 1, 2, 3, 4, 5, 6, 7, 8, 10}, false, 9, {1, 2, 3, 4, 5, 6, 7, 8, 10}, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    strength_test_event e;
    e.init_with_name(string_hash("OLD").value);
    for (entity_handle h : {0x91u, 0x92u}) e.extra_actors.push_back(h);
    e.init_targets(c.handles.data(), static_cast<uint32_t>(c.handles.size()), c.trigger);
    EXPECT_EQ(e.opponent, c.opponent);
    EXPECT_EQ(e.test_name, 0u);
    EXPECT_EQ(e.trigger, c.trigger ? 1 : 0);
    EXPECT_EQ(items(e.extra_actors), c.extras);
    EXPECT_EQ(e.extra_actors.capacity, c.capacity);
  }
  strength_test_event e;
  e.init_targets(nullptr, 3, false);
  EXPECT_EQ(e.opponent, 0u);
  EXPECT_TRUE(e.extra_actors.empty());
}

// Both challenge events come from their own named pools: a block of 32 at
// start-up, one block more each time a pool runs dry, and each element goes
// back to its pool.
TEST(ChallengeEventPools, EachClassTakesThirtyTwoABlockAndGrowsByOneBlockWhenEmpty) {
  challenge_event_pools_set_up();
  auto exercise = [](entity_pool& pool, auto make) {
    SCOPED_TRACE(pool.name());
    EXPECT_GE(pool.block_count(), 1u);
    const uint32_t blocks = pool.block_count();
    const uint32_t in_use = pool.in_use();
    const uint32_t free_now = blocks * 32 - in_use;
    std::vector<event*> taken;
    for (uint32_t i = 0; i < free_now; ++i) taken.push_back(make());
    EXPECT_EQ(pool.block_count(), blocks);
    taken.push_back(make());  // the pool was empty: one block more
    EXPECT_EQ(pool.block_count(), blocks + 1);
    for (event* e : taken) {
      EXPECT_TRUE(pool.contains(e));
      delete e;
    }
    EXPECT_EQ(pool.in_use(), in_use);
  };
  exercise(strength_test_event::pool, [] { return static_cast<event*>(new strength_test_event()); });
  exercise(slingshot_point_event::pool, [] { return static_cast<event*>(new slingshot_point_event()); });
  EXPECT_STREQ(strength_test_event::pool.name(), "strength_test_event");
  EXPECT_STREQ(slingshot_point_event::pool.name(), "slingshot_point_event");
}

TEST_F(ChallengeRequests, EventsRaisedOnTheHeroFillHisRecordsAndOthersAreRefused) {
  entity hero(string_hash("challenged_hero"), 0);
  pi.set_owner(&hero);

  strength_test_event strength;
  strength.init_with_opponent(0x77, false);
  hero.raise_event_object(&strength);
  EXPECT_TRUE(pi.is_strength_test_active());
  EXPECT_EQ(pi.strength_test.opponent, 0x77u);

  slingshot_point_event sling;
  sling.init(0x10, 0x11, 0x12, vector3d(1.0f, 2.0f, 3.0f), 0x13, true);
  hero.raise_event_object(&sling);
  const hero_slingshot_test& s = pi.slingshot_test;
  EXPECT_TRUE(pi.is_slingshot_test_active());
  EXPECT_EQ(s.anchor, 0x10u);
  EXPECT_EQ(s.attach_point_1, 0x11u);
  EXPECT_EQ(s.attach_point_2, 0x12u);
  EXPECT_EQ(s.target, 0x13u);
  EXPECT_EQ(s.landing_point.y, 2.0f);
  EXPECT_EQ(s.forced, 1);
  EXPECT_TRUE(pi.is_slingshot_test_forced());

  // A challenge state takes a request: the record stays, no longer pending.
  EXPECT_EQ(pi.clear_slingshot_test(), static_cast<void*>(&pi.slingshot_test));
  EXPECT_FALSE(pi.is_slingshot_test_active());
  EXPECT_EQ(s.target, 0x13u);

  // A bare event under a request's name is not a request.
  debug_capture reports;
  hero.raise_event(event_id::AGILITY_TEST_REQUEST);
  EXPECT_FALSE(pi.is_agility_test_active());
  EXPECT_NE(reports.text().find("not a agility_test_event"), std::string::npos) << reports.text();
  pi.release_members();
}

TEST_F(ChallengeRequests, AnAgilityEventFromLoadedDataBringsItsArraysAndTheRecordOwnsItsCopies) {
  agility_event_desc d;
  d.step_names = {1, 2, 3, 4};
  d.press_counts = {2, 1};
  d.buttons = {8, 9, 10};
  d.window_starts = {0.5f, 0.75f};
  d.window_ends = {0.1f};
  d.time_dilation = 0.3f;
  fixture_buffer bytes(agility_test_event_image(d));
  auto* e = mash_fixup_resource<agility_test_event>(&bytes[0], bytes.size());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->name, event_id::AGILITY_TEST_REQUEST);
  EXPECT_EQ(items(e->step_names), d.step_names);
  EXPECT_EQ(items(e->buttons), d.buttons);
  EXPECT_EQ(items(e->window_starts), d.window_starts);
  EXPECT_FLOAT_EQ(e->time_dilation, 0.3f);

  store_agility_test_request(pi, e);
  // The loaded event's arrays lie in its bytes; the record's are its own.
  e->release_members();
  const uint8_t* begin = bytes.data();
  const uint8_t* end = begin + bytes.size();
  for (const void* p : {static_cast<const void*>(pi.agility_test.step_names.data),
                        static_cast<const void*>(pi.agility_test.window_ends.data)}) {
    const auto* q = static_cast<const uint8_t*>(p);
    EXPECT_TRUE(q < begin || q >= end);
  }
  EXPECT_EQ(items(pi.agility_test.step_names), d.step_names);
  EXPECT_EQ(items(pi.agility_test.press_counts), d.press_counts);
  EXPECT_EQ(items(pi.agility_test.window_ends), d.window_ends);
  EXPECT_EQ(items(pi.agility_test.buttons), d.buttons);
}

// The agility record's part of an image, by hand: the record itself at the
// block's start (as it lies in the interface), the data stream behind it
// starting two bytes off a 4-byte boundary, the counts in their own stream.
struct agility_record_bytes {
  static constexpr uint32_t data_at = 96 + 2;  // the data stream's start in the block
  static constexpr uint32_t control = 76;
  alignas(8) uint8_t block[4096] = {};
  alignas(4) uint32_t counts[5];
  hero_agility_test* record = reinterpret_cast<hero_agility_test*>(block);

  agility_record_bytes(const uint32_t (&n)[5], uint32_t data_bytes) {
    std::memcpy(counts, n, sizeof(counts));
    for (uint32_t i = data_at; i < sizeof(block); ++i) block[i] = static_cast<uint8_t>(i);
    info.set_section(0, block + data_at, data_bytes);
    info.set_section(1, reinterpret_cast<uint8_t*>(counts), sizeof(counts));
  }
  uint8_t* at(uint32_t offset) { return block + offset; }
  mash_info info{2, block, 0, false};
};

TEST(AgilityRecordLayout, EachListIsItsCountThenItsFourAlignedElementsInPlaceThenTheControls) {
  static_assert(sizeof(hero_agility_test) == 92);
  struct row {
    const char* what;
    uint32_t counts[5];
    // Offsets in the block: each list's elements (0: none) and the controls.
    uint32_t elements[5];
    uint32_t controls;
  } rows[] = {
      // The first list starts at the boundary after the stream's start.
      {"all lists filled", {2, 1, 3, 1, 2}, {100, 108, 112, 124, 128}, 136},
      // An empty list takes only its count: nothing in the data stream.
      {"empty lists between", {2, 0, 3, 0, 1}, {100, 0, 108, 0, 120}, 124},
      {"no lists at all", {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 100},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    agility_record_bytes b(r.counts, 4096 - agility_record_bytes::data_at);
    hero_agility_test& rec = *b.record;
    // The image's child words are another run's pointers.
    for (uint32_t i = 0; i < hero_agility_control_count; ++i) {
      uint8_t* c = b.at(r.controls + i * agility_record_bytes::control);
      std::memset(c + 0x0C, 0xEE, 8);
    }
    const uint32_t source_of_3 = *reinterpret_cast<uint32_t*>(b.at(r.controls + 3 * 76 + 8));
    rec.unmash(b.info, &rec, 0);
    ASSERT_TRUE(b.info.ok());
    const mash_vector<uint32_t>* u32s[] = {&rec.step_names, &rec.press_counts, &rec.buttons};
    const mash_vector<float>* f32s[] = {&rec.window_starts, &rec.window_ends};
    auto check = [&](auto* v, uint32_t i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(v->count, r.counts[i]);
      EXPECT_EQ(v->capacity, r.counts[i]);
      const void* want = r.elements[i] != 0 ? b.at(r.elements[i]) : nullptr;
      EXPECT_EQ(static_cast<const void*>(v->data), want);
      // The extent runs to the end of this list's elements.
      const uint32_t end = r.elements[i] != 0 ? r.elements[i] + 4 * r.counts[i] : 0;
      if (end != 0) {
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(v) + v->in_place_extent, b.at(end));
        EXPECT_TRUE(v->lies_in_place(v->data));
      }
    };
    for (uint32_t i = 0; i < 3; ++i) check(u32s[i], i);
    for (uint32_t i = 0; i < 2; ++i) check(f32s[i], 3 + i);
    EXPECT_EQ(static_cast<const void*>(rec.controls), b.at(r.controls));
    // 25 controls of 76 bytes: the next member starts 1,900 bytes on.
    EXPECT_EQ(b.info.here(0), b.at(r.controls + 1900));
    EXPECT_EQ(b.info.cursor[1], 20u);
    for (uint32_t i = 0; i < hero_agility_control_count; ++i) {
      EXPECT_EQ(rec.controls[i].child_a, nullptr) << i;
      EXPECT_EQ(rec.controls[i].child_b, nullptr) << i;
    }
    EXPECT_EQ(rec.controls[3].source, source_of_3) << "the rest of a control is used as it lies";
    // The record's own elements, read where they lie.
    if (r.counts[0] == 2) {
      EXPECT_EQ(rec.step_names[1], *reinterpret_cast<const uint32_t*>(b.at(104)));
    }
  }
}

TEST(AgilityRecordLayout, AStreamTooShortForTheControlsFaultsAndPlacesNone) {
  const uint32_t counts[5] = {1, 0, 0, 0, 0};
  // One list element (2 + 4 bytes from the stream's start), then a byte
  // less than the 25 controls.
  agility_record_bytes b(counts, 6 + 1900 - 1);
  debug_capture capture;
  b.record->unmash(b.info, b.record, 0);
  EXPECT_FALSE(b.info.ok());
  EXPECT_EQ(b.record->controls, nullptr);
  EXPECT_NE(capture.text(), "");
}

TEST_F(ChallengeRequests, TheReleaseFreesARunTimeControlSetAndLeavesALoadedOneInItsBytes) {
  // The run-time set: made once, freed by the release (a sanitizer build
  // sees a leak or a bad free otherwise).
  game_control* made = hero_agility_controls(pi);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(hero_agility_controls(pi), made);
  hero_challenge_requests_release(pi);
  EXPECT_EQ(pi.agility_test.controls, nullptr);
  // A set that lies in loaded bytes keeps them: only what it took at run
  // time (an owned child) is given back.
  alignas(8) uint8_t bytes[25 * 76] = {};
  auto* in_place = reinterpret_cast<game_control*>(bytes);
  for (uint32_t i = 0; i < hero_agility_control_count; ++i) in_place[i].clear();
  in_place[2].copy_child_a(in_place[2]);
  ASSERT_NE(in_place[2].child_a, nullptr);
  pi.agility_test.controls = in_place;
  hero_challenge_requests_release(pi);
  EXPECT_EQ(pi.agility_test.controls, nullptr);
  EXPECT_EQ(in_place[2].child_a, nullptr);
  EXPECT_EQ(in_place[2].device, game_control::any_device);
}

}  // namespace
