// The damage interface: defaults and named values, the packed records, hit
// points with death, revival and stun recovery, the webcast settings and
// the zone table of conglomerates.

#include "interfaces/damage/damage_interface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/entities/conglomerate_image_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/interfaces/interface_writer_damage.h"
#include "interfaces/damage/hits/damage_event.h"
#include "interfaces/base/interfaces_ai.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/runtime/entity_interface_test_support.h"
#include "interfaces/runtime/interface_save_data.h"
#include "resources/mash/mash_object.h"
#include "script/events/brisc_library_parameter_event.h"

namespace {

uint32_t h(const char* text) { return compute_string_hash(text); }

// The start value -12345 is no default of any name, so a refused name shows in the caller's
// comparison as well as in the check here.
float get(damage_interface& d, const char* name) {
  float out = -12345.0f;
  EXPECT_TRUE(d.get_num(string_hash(name), out, 0)) << name;
  return out;
}

// Events raised at an entity, by name, and the numbers of EXTENDED_DAMAGED2.
struct event_log {
  // Names are appended in the order the events are raised, so a test can compare sequences. The
  // two extended lists run in parallel: entry k of both belongs to the same event.
  std::vector<std::string> names;
  std::vector<float> extended_numbers;
  std::vector<uint32_t> extended_attackers;
};
// The callback captures nothing and finds the log through this pointer. SetUp points it at the
// fixture's log and TearDown clears it; while it is null, events are dropped.
event_log* g_log = nullptr;

// Registers a callback that records the event under its text. The event carries a hash, so the
// text is found again through an index handed to add_callback.
void listen(entity_base& e, const char* name) {
  const uint32_t id = h(name);
  // Static and never emptied, so the captureless callback can reach it and an index given out
  // earlier stays valid. Each fixture adds its six names at the end: the first gets 0 to 5, the
  // next in the same process 6 to 11.
  static std::vector<std::string> texts;
  texts.push_back(name);
  e.add_callback(
      id,
      [](event* ev, uint32_t, uint32_t index) {
        if (g_log == nullptr) return;
        g_log->names.push_back(texts[index]);
        // The cast holds for this one event name, whose class carries the number and the attacker.
        // The other events are recorded by name alone.
        if (texts[index] == "EXTENDED_DAMAGED2") {
          auto* x = static_cast<brisc_sle_EXTENDED_DAMAGED2_t*>(ev);
          g_log->extended_numbers.push_back(x->parameters.number);
          g_log->extended_attackers.push_back(x->parameters.entity);
        }
      },
      static_cast<uint32_t>(texts.size() - 1), false);
}

// What the higher areas were asked.
struct service_log {
  // Calls and last_hit are what the code under test produced. The two booleans go the other way: a
  // test sets them to choose what the services answer.
  std::vector<std::string> calls;
  damage_info last_hit;
  bool takes_over = false;
  bool in_sync_disabled_state = false;
};
// The service functions capture nothing either, so they reach the fixture's log this way. They do
// not check for null: the pointer must be set as long as the recording tables are in force.
service_log* g_services = nullptr;

interfaces_game_services recording_services() {
  interfaces_game_services s{};
  // The answer decides whether the ordinary death goes on: with true, no DESTROYED event follows
  // and no death is left pending.
  s.special_death_takes_over = [](entity_base*, const damage_info& info) {
    g_services->calls.push_back("special_death");
    g_services->last_hit = info;
    return g_services->takes_over;
  };
  s.destroy_entity = [](uint32_t) { g_services->calls.push_back("destroy_entity"); };
  s.population_mark_active = [](uint32_t) { g_services->calls.push_back("population_mark_active"); };
  return s;
}

// The owner's AI's part, over the AI table in force.
interfaces_ai_services recording_ai() {
  // Starts as a copy of the table in force and replaces five entries, so the others go on
  // answering as before. It therefore has to be called before the new table is installed.
  interfaces_ai_services s = interfaces_ai();
  s.ai_notify_hit = [](entity_base*, const damage_info& info) {
    g_services->calls.push_back("ai_notify_hit");
    g_services->last_hit = info;
  };
  s.ai_release_held_item = [](entity_base*) { g_services->calls.push_back("ai_release_held_item"); };
  s.ai_play_voice_line = [](entity_base*, uint32_t line) {
    // Any line but the death line is recorded as "voice ?", so a wrong line fails the comparison
    // instead of passing as a voice call.
    g_services->calls.push_back(line == compute_string_hash("death") ? "voice death" : "voice ?");
  };
  s.ai_flag_set = [](entity_base*, uint32_t flag) { return flag == 7; };
  s.ai_animation_in_state = [](entity_base*, uint32_t state) {
    // Both must hold: the switch set by the test and the one state name. A question about another
    // state is answered with false.
    return g_services->in_sync_disabled_state && state == compute_string_hash("webcast_sync_disabled");
  };
  return s;
}

// Gives each test a fresh, visible actor with a damage interface made on demand, and recording
// services in place of the game's. The interface's effects are then read from its fields, from the
// event log and from the service log.
class DamageInterface : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    bind_interface_mash_classes();
    register_mash_classes();
    // Both log pointers are set before the services are installed and the actor is made, since
    // either could be called from then on.
    g_log = &log;
    g_services = &services;
    services_.emplace(interfaces_game, recording_services());
    ai_.emplace(interfaces_ai, recording_ai());
    a = std::make_unique<actor>(string_hash("victim"), 0);
    // Owners that are hidden say no voice line at their death, so the tests that expect one need
    // this flag.
    a->flags |= entity_base::flag_visible;
    d = create_damage_interface_on_demand(a.get());
    ASSERT_NE(d, nullptr);
    for (const char* n : {"DAMAGED", "HEALED", "DESTROYED", "EXTENDED_DAMAGED", "EXTENDED_DAMAGED2", "AI_SYM_ATTACHED"})
      listen(*a, n);
  }
  void TearDown() override {
    // The actor goes first, while the services and the logs it may still reach are in place. Then
    // the tables are taken out in the reverse order of their installation, and the pointers are
    // cleared last.
    a.reset();
    ai_.reset();
    services_.reset();
    g_log = nullptr;
    g_services = nullptr;
    world_fixture::TearDown();
  }
  int count(const char* name) const {
    int n = 0;
    for (const std::string& s : log.names) n += s == name;
    return n;
  }

  event_log log;
  service_log services;
  // Optional so that the installation happens in SetUp and ends in TearDown at a chosen moment,
  // not with the fixture's construction and destruction.
  std::optional<scoped_install<interfaces_game_services>> services_;
  std::optional<scoped_install<interfaces_ai_services>> ai_;
  std::unique_ptr<actor> a;
  // A plain pointer to the actor's interface. The fixture does not delete it, and it is of no use
  // once the actor is reset.
  damage_interface* d = nullptr;
};

TEST_F(DamageInterface, ANewInterfaceReadsItsDefaults) {
  EXPECT_EQ(d->get_type_id(), 0u);
  EXPECT_STREQ(d->get_name(), "damage");
  EXPECT_EQ(d->get_owner_level(), 3u);
  EXPECT_EQ(d->constructed, 1);
  EXPECT_EQ(create_damage_interface_on_demand(a.get()), d) << "a second request makes nothing";
  // Some values follow from others: 1000 of 1000 hit points read as 1.0, 0 of 1000 armour points
  // as 0. A lock threshold of -1 means none, and its percentage then reads 0. The five stun names
  // answer 0 because there is no stun record yet.
  const struct {
    const char* name;
    float value;
  } defaults[] = {
      {"HIT_POINTS", 1000},
      {"MAX_HIT_POINTS", 1000},
      {"OVERKILL_HIT_POINTS", 100},
      {"ARMOR_POINTS", 0},
      {"MAX_ARMOR_POINTS", 1000},
      {"HIT_POINT_PERCENT", 1.0f},
      {"ARMOR_POINT_PERCENT", 0},
      {"DAMAGED_LAST_FRAME", 0},
      {"DAMAGE_MOD", 1.0f},
      {"ALLOW_ARMOR", 1},
      {"ARMOR_ONLY", 0},
      {"DAMAGE_LOCK_THRESHOLD", -1},
      {"DAMAGE_LOCK_THRESHOLD_PERCENT", 0},
      {"STUN_HIT_POINTS", 0},
      {"STUN_RESTORE_HIT_POINTS", 0},
      {"STUN_TIME", 0},
      {"CURRENT_STUN_TIMER", 0},
      {"IS_STUNNED", 0},
      {"FALL_DAMAGE_SPEED_THRESHOLD", 10},
      {"FALL_DAMAGE_MPS_PER_POINT", 0.5f},
      {"WALL_HIT_DAMAGE_SPEED_THRESHOLD", 10},
      {"WALL_HIT_DAMAGE_ANGLE_THRESHOLD", 45},
      {"WALL_HIT_DAMAGE_ANGLE_THRESHOLD_NEG", -45},
      {"ALLOW_HERO_DESTRUCTION", 1},
      {"LIFE_BAR_HIDDEN", 0},
      {"IS_WEB_SUBDUED", 0},
      {"HIT_COUNTER", 0},
  };
  for (const auto& c : defaults) EXPECT_EQ(get(*d, c.name), c.value) << c.name;
  // 0x1a is bits 1, 3 and 4. A new default bit in flags2 has to be added here too.
  EXPECT_EQ(d->flags2, 0x1au);
  EXPECT_EQ(d->handles[0], 0xFFFFFFFFu);
  EXPECT_EQ(d->unnamed_constant, 5.0f);
  EXPECT_EQ(d->last_damage.direction.z, 1.0f);
  EXPECT_EQ(d->last_damage.scale, 1.0f);

  // Set-only names and unknown ones: false, the output untouched.
  for (const char* name : {"HIT_POINTS_WITH_SIGNAL", "LIFE_BAR_SCALE", "LIFE_BAR_OFFSET", "NO_SUCH_NAME"}) {
    // 7 marks the output, so a refusing get_num that still wrote a 0 would be noticed.
    float out = 7.0f;
    EXPECT_FALSE(d->get_num(string_hash(name), out, 0)) << name;
    EXPECT_EQ(out, 7.0f);
  }
  // Read-only names refuse a write.
  for (const char* name : {"OVERKILL_HIT_POINTS", "HIT_POINT_PERCENT", "IS_STUNNED", "WALL_HIT_DAMAGE_SPEED_THRESHOLD",
                           "HIT_COUNTER", "LIFE_BAR_OFFSET"})
    EXPECT_FALSE(d->set_num(string_hash(name), 3.0f, 0)) << name;
}

TEST_F(DamageInterface, NamedWritesKeepTheirRangesAndRounding) {
  // 200.7 is cut to 200, not rounded. The current value, 1000 until now, is pulled down into the
  // new range.
  EXPECT_TRUE(d->set_num(string_hash("MAX_HIT_POINTS"), 200.7f, 0));
  EXPECT_EQ(get(*d, "HIT_POINTS"), 200) << "current follows the lower maximum";
  EXPECT_EQ(get(*d, "MAX_HIT_POINTS"), 200);

  // With a maximum of 100 a percentage and its threshold have the same digits, which makes the
  // rounding below easy to read.
  EXPECT_TRUE(d->set_num(string_hash("MAX_HIT_POINTS"), 100.0f, 0));
  // 0.004 gives 0.4 points and becomes 1 instead of 0, 1.5 would be 150 and stops at the maximum
  // 100, and 0.255 gives about 25.5 and becomes 26. Zero and negative percentages switch the lock
  // off with -1.
  const struct {
    float percent;
    int32_t threshold;
  } percents[] = {{0.004f, 1}, {1.5f, 100}, {0.0f, -1}, {-2.0f, -1}, {0.25f, 25}, {0.255f, 26}};
  for (const auto& c : percents) {
    EXPECT_TRUE(d->set_num(string_hash("DAMAGE_LOCK_THRESHOLD_PERCENT"), c.percent, 0));
    EXPECT_EQ(d->lock_threshold, c.threshold) << c.percent;
  }
  // Written directly, the threshold is cut and not rounded: 30.9 becomes 30, and 30 of 100 reads
  // back as 0.3.
  EXPECT_TRUE(d->set_num(string_hash("DAMAGE_LOCK_THRESHOLD"), 30.9f, 0));
  EXPECT_EQ(get(*d, "DAMAGE_LOCK_THRESHOLD_PERCENT"), 0.3f);

  EXPECT_TRUE(d->set_num(string_hash("ARMOR_POINTS"), 5000.0f, 0));
  EXPECT_EQ(get(*d, "ARMOR_POINTS"), 1000) << "clamped to its range";
  // Lowering the maximum to 400 takes the current 1000 down with it, so the percentage is 400 /
  // 400 = 1.
  EXPECT_TRUE(d->set_num(string_hash("MAX_ARMOR_POINTS"), 400.0f, 0));
  EXPECT_EQ(get(*d, "ARMOR_POINTS"), 400);
  EXPECT_EQ(get(*d, "ARMOR_POINT_PERCENT"), 1.0f);

  EXPECT_TRUE(d->set_num(string_hash("ALLOW_ARMOR"), 0.0f, 0));
  EXPECT_EQ(get(*d, "ALLOW_ARMOR"), 0);
  EXPECT_TRUE(d->set_num(string_hash("ALLOW_HERO_DESTRUCTION"), 0.0f, 0));
  // The flag is stored the other way round from the name: writing 0 to the permission raises the
  // "may not" bit.
  EXPECT_NE(d->flags & damage_interface::flag_hero_may_not_destroy, 0u);
  EXPECT_TRUE(d->set_num(string_hash("ARMOR_ONLY"), 1.0f, 0));
  EXPECT_EQ(get(*d, "ARMOR_ONLY"), 1);

  // Without a stun record the stun names answer and change nothing.
  EXPECT_TRUE(d->set_num(string_hash("STUN_TIME"), 4.0f, 0));
  // The write was accepted although there was nowhere to keep it, so a true result from set_num is
  // no proof that the value was stored.
  EXPECT_EQ(get(*d, "STUN_TIME"), 0);

  // The hidden bit is written, but reads 0 while there is no life bar.
  EXPECT_TRUE(d->set_num(string_hash("LIFE_BAR_HIDDEN"), 1.0f, 0));
  EXPECT_NE(d->flags2 & damage_interface::flag2_life_bar_hidden, 0u);
  EXPECT_EQ(get(*d, "LIFE_BAR_HIDDEN"), 0);

  // The offset can be written as a vector but not read or written as a number. The scale refuses
  // this vector form.
  EXPECT_TRUE(d->set_vector_by_name(string_hash("LIFE_BAR_OFFSET"), 1, 2, 3));
  EXPECT_EQ(d->life_bar_offset.z, 3.0f);
  EXPECT_FALSE(d->set_vector_by_name(string_hash("LIFE_BAR_SCALE"), 1, 2, 3));
}

TEST_F(DamageInterface, AMaximumBelowTheMinimumSwapsTheRangeWithoutADeath) {
  // The range was 0 to 1000. A maximum of -5 lies below the minimum 0, so the two change places,
  // giving -5 to 0, and the current value is clamped to 0.
  EXPECT_TRUE(d->set_num(string_hash("MAX_HIT_POINTS"), -5.0f, 0));
  EXPECT_EQ(d->hit_points.minimum, -5);
  EXPECT_EQ(d->hit_points.maximum, 0);
  EXPECT_EQ(d->hit_points.current, 0);
  // Zero hit points reached through set_num on HIT_POINTS would be a death. A change of the range
  // merely clamps, so no event is raised and no service is called.
  EXPECT_EQ(count("DESTROYED"), 0);
  EXPECT_TRUE(services.calls.empty());
}

TEST_F(DamageInterface, DamageScalesOutsideTheFiveClassesAreIgnored) {
  d->set_damage_scale(2, 3.0f);
  d->set_damage_scale(5, 9.0f);
  // The largest unsigned value is what a -1 turns into. Class numbers from 5 up are dropped on
  // writing and read as the neutral scale 1.0.
  d->set_damage_scale(0xFFFFFFFFu, 9.0f);
  EXPECT_EQ(d->get_damage_scale(2), 3.0f);
  EXPECT_EQ(d->get_damage_scale(5), 1.0f);
  EXPECT_EQ(d->get_damage_scale(0xFFFFFFFFu), 1.0f);
  for (uint32_t k : {0u, 1u, 3u, 4u}) EXPECT_EQ(d->get_damage_scale(k), 1.0f);
  // The form without a class number sets all five at once, overwriting the 3.0 given to class 2.
  d->set_damage_scale(0.5f);
  for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(d->get_damage_scale(k), 0.5f);
  // No zone table exists on this actor, so a valid zone number gives null just as zone 10 does.
  EXPECT_EQ(d->get_zone(0), nullptr);
  EXPECT_EQ(d->get_zone(10), nullptr);
}

TEST_F(DamageInterface, FallingBelowOneDiesOnceAndRisingRevivesOnce) {
  // -20 is clamped to the minimum 0. The death comes from crossing below 1, not from the amount
  // asked for.
  EXPECT_TRUE(a->set_num(string_hash("HIT_POINTS"), -20.0f, 0)) << "through the entity";
  EXPECT_EQ(d->hit_points.current, 0);
  EXPECT_EQ(count("DESTROYED"), 1);
  EXPECT_NE(d->flags & damage_interface::flag_death_pending, 0u);
  // From 0 to 0 nothing is crossed, so the death is not raised again.
  EXPECT_TRUE(d->set_num(string_hash("HIT_POINTS"), 0.0f, 0));
  EXPECT_EQ(count("DESTROYED"), 1) << "no second death";
  EXPECT_EQ(count("DAMAGED"), 0) << "no signal";

  // Emptied first, so that the 100 points seen after the revival must have come from the revival.
  d->drain_overkill();
  EXPECT_EQ(d->overkill.current, 0);
  web_subdue_info web{};
  web.web_maximum = 50.0f;
  web.subdue_time = 3.0f;
  // The record lives on the test's stack. It has to be taken off the interface before the test
  // returns, because the actor is destroyed later, in TearDown.
  d->web = &web;
  // Drops what the death recorded, so the list compared below holds the revival alone.
  services.calls.clear();
  // Rising from 0 to 50 crosses 1 upwards and revives. Overkill points are refilled, web points go
  // to their maximum 50, the subdue timer goes back to its time 3, and the pending death and the
  // stun are cleared.
  EXPECT_TRUE(d->set_num(string_hash("HIT_POINTS"), 50.0f, 0));
  EXPECT_EQ(d->overkill.current, 100) << "revival restores the overkill points";
  EXPECT_EQ(web.web_points, 50.0f);
  EXPECT_EQ(web.subdue_timer, 3.0f);
  EXPECT_EQ(d->flags & (damage_interface::flag_death_pending | damage_interface::flag_stunned), 0u);
  EXPECT_EQ(services.calls, std::vector<std::string>{"population_mark_active"});
  // From 50 to 80 the owner was alive already, so the revival steps do not run again.
  EXPECT_TRUE(d->set_num(string_hash("HIT_POINTS"), 80.0f, 0));
  EXPECT_EQ(services.calls.size(), 1u) << "no second revival";
  d->web = nullptr;
}

TEST_F(DamageInterface, ASignalledSetRaisesDamagedOrHealedByDirection) {
  // Set without a signal to get a known start value. No event is logged for it, as the exact list
  // below shows.
  d->set_hit_points(80, false, nullptr, nullptr);
  actor attacker(string_hash("attacker"), 0);
  d->set_hit_points(30, true, &attacker, nullptr);
  // One loss raises three events in this order, while a gain raises HEALED alone and an unchanged
  // value raises nothing.
  EXPECT_EQ(log.names, (std::vector<std::string>{"DAMAGED", "EXTENDED_DAMAGED", "EXTENDED_DAMAGED2"}));
  ASSERT_EQ(log.extended_numbers.size(), 1u);
  // The number is the loss, 80 - 30 = 50, and not the new value.
  EXPECT_EQ(log.extended_numbers[0], 50.0f);
  EXPECT_EQ(log.extended_attackers[0], attacker.handle);
  log.names.clear();
  d->set_hit_points(80, true, nullptr, nullptr);
  EXPECT_EQ(log.names, std::vector<std::string>{"HEALED"});
  log.names.clear();
  d->set_hit_points(80, true, nullptr, nullptr);
  EXPECT_TRUE(log.names.empty());
  // A signalled fall past 0 counts what was really lost.
  d->set_hit_points(-40, true, &attacker, nullptr);
  ASSERT_EQ(log.extended_numbers.size(), 2u);
  // The call asked for a fall of 120, from 80 to -40, but the value stops at 0, so 80 points were
  // lost.
  EXPECT_EQ(log.extended_numbers[1], 80.0f);
  EXPECT_EQ(count("DESTROYED"), 1);
}

TEST_F(DamageInterface, ADeathBySetIsDescribedFromTheAttackerOrTheOwner) {
  destroy_info record{};
  d->destroy = &record;
  matrix4x4 po;
  po.set_identity();
  po.m[2][0] = 0.0f, po.m[2][1] = 0.0f, po.m[2][2] = 1.0f;  // facing +z
  po.m[3][0] = 4.0f, po.m[3][1] = 0.0f, po.m[3][2] = 0.0f;
  a->set_abs_po(po);

  // With no attacker the direction is the owner's third row negated: it faces (0, 0, 1), so the
  // hit is described as (0, 0, -1).
  d->set_hit_points(0, false, nullptr, nullptr);
  EXPECT_EQ(record.direction.z, -1.0f) << "the negated third row";
  EXPECT_EQ(record.attacker, 0u);

  // Brings the owner back to life, since a death is described when the value crosses below 1 and
  // not while it stays there.
  d->set_hit_points(10, false, nullptr, nullptr);
  actor attacker(string_hash("attacker"), 0);
  matrix4x4 at;
  at.set_identity();
  // The attacker stands at (4, 3, 0) and the owner at (4, 0, 0). The difference is (0, -3, 0),
  // which normalised gives (0, -1, 0).
  at.m[3][0] = 4.0f, at.m[3][1] = 3.0f, at.m[3][2] = 0.0f;
  attacker.set_abs_po(at);
  d->set_hit_points(0, false, &attacker, nullptr);
  EXPECT_EQ(record.attacker, attacker.handle);
  EXPECT_NEAR(record.direction.y, -1.0f, 1e-6f) << "from the attacker to the owner";
  EXPECT_NEAR(record.direction.x, 0.0f, 1e-6f);
  d->destroy = nullptr;
}

// flags2 bit 0x200 of an attacker is the hero's side: a kill by it marks the
// victim killed by the hero.
TEST_F(DamageInterface, ADeathWithAReplacementWaitsForItsDebrisAndCreditsTheHero) {
  destroy_info record{};
  // A non-zero replacement name is what makes the death wait for the debris. The record must be
  // attached for that name to be seen.
  record.replacement.name = h("wreck");
  d->destroy = &record;
  actor hero(string_hash("hero"), 0);
  hero.flags2 |= 0x200;
  damage_info info;
  info.attacker = hero.handle;
  info.flags = damage_info_flag_death_mark;
  info.direction = vector3d(0, 1, 0);
  info.third_vector = vector3d(0, 0, 7);
  // Called directly with a prepared description, so the hit points play no part: the flags and the
  // record are filled from the description and the attacker it names by handle.
  d->on_death(info);
  // The two pending flags exclude each other here: with a replacement the destruction waits,
  // without one the death does.
  EXPECT_NE(d->flags & damage_interface::flag_destroy_pending, 0u);
  EXPECT_EQ(d->flags & damage_interface::flag_death_pending, 0u);
  EXPECT_NE(d->flags & damage_interface::flag_killed_by_hero, 0u);
  EXPECT_NE(d->flags & damage_interface::flag_death_by_marked_damage, 0u);
  EXPECT_EQ(record.attacker, hero.handle);
  // The impulse is taken from the third vector of the description, not from its direction.
  EXPECT_EQ(record.impulse.z, 7.0f);
  EXPECT_EQ(count("DESTROYED"), 1);

  // Without a replacement name: the death handling waits instead.
  d->flags = 0;
  // The record stays attached and just loses its name, so the difference that follows is due to
  // the name and not to a missing record. The flags were cleared so that none is left from the
  // first death.
  record.replacement.name = 0;
  hero.flags2 &= ~0x200u;
  d->on_death(info);
  EXPECT_EQ(d->flags & (damage_interface::flag_destroy_pending | damage_interface::flag_killed_by_hero), 0u);
  EXPECT_NE(d->flags & damage_interface::flag_death_pending, 0u);
  d->destroy = nullptr;
}

TEST_F(DamageInterface, AnActorWithAIHearsOfItsDeathInOrder) {
  ai_holder holder{};
  a->ai_holder = &holder;
  // The owner is set again because the interface was made before the actor had an AI holder. The
  // holder is looked at in set_owner, which then queues the update.
  d->set_owner(a.get());
  EXPECT_NE(d->flags & damage_interface::flag_queued_for_update, 0u) << "an AI holder queues the update";
  d->set_hit_points(0, false, nullptr, nullptr);
  // The order is part of the contract: the AI learns of the hit, then the held item is let go,
  // then the voice line is played.
  EXPECT_EQ(services.calls, (std::vector<std::string>{"ai_notify_hit", "ai_release_held_item", "voice death"}));
  EXPECT_EQ(log.names, (std::vector<std::string>{"DESTROYED", "AI_SYM_ATTACHED"}));

  // Hidden or suspended owners say nothing.
  d->set_hit_points(10, false, nullptr, nullptr);
  // The revival to 10 has recorded a call of its own, which must not mix with those of the next
  // death.
  services.calls.clear();
  a->flags2 |= entity_base::flags2_suspended;
  d->set_hit_points(0, false, nullptr, nullptr);
  // The AI still hears of the hit and drops its item. Suspension silences just the voice line.
  EXPECT_EQ(services.calls, (std::vector<std::string>{"ai_notify_hit", "ai_release_held_item"}));

  // The webcast sync is off while the AI's animation is in its sync-disabled state.
  d->set_webcast_sync_enabled(true);
  EXPECT_TRUE(d->is_webcast_sync_enabled());
  services.in_sync_disabled_state = true;
  // The setting was not changed in between: the animation's state is asked for each time, so the
  // sync comes back by itself once the state ends.
  EXPECT_FALSE(d->is_webcast_sync_enabled());
  // The holder is a local of this test, so the actor must let go of it before the test returns.
  a->ai_holder = nullptr;
}

TEST_F(DamageInterface, TheHerosSpecialDeathTakesItsDeathOver) {
  a->set_hero(true);
  services.takes_over = true;
  // The hero's special death is asked before the ordinary death steps. Its true answer ends the
  // matter: no event, no pending flag and no call to the AI.
  d->set_hit_points(0, false, nullptr, nullptr);
  EXPECT_EQ(services.calls, std::vector<std::string>{"special_death"});
  EXPECT_EQ(count("DESTROYED"), 0);
  EXPECT_EQ(d->flags & damage_interface::flag_death_pending, 0u);
  // The description made for a plain set counts all that was lost, here the full 1000, and has
  // damage kind 2.
  EXPECT_EQ(services.last_hit.damage, 1000);
  EXPECT_EQ(services.last_hit.damage_kind, 2);
}

TEST_F(DamageInterface, EndingAStunRestoresOrLiftsTheHitPoints) {
  // Threshold 10, restore value 40, stun time 2 and a running timer of 0.
  stun_info stun{10, 40, 2.0f, 0.0f};
  d->stun = &stun;
  const struct {
    int32_t hit_points;
    bool stunned_flag;
    bool restore;
    int32_t expected;
  } cases[] = {
      {5, false, true, 40},   // restored
      {5, false, false, 11},  // only lifted above the stun threshold
      {30, true, true, 40},   // stunned by the flag, restored
      {30, true, false, 30},  // stunned by the flag, above the threshold: kept
      {50, false, true, 50},  // not stunned: only the flag cleared
  };
  // Each round starts where the last one ended, for example at 40 before the second. None of the
  // values is below 1, so no round dies or revives.
  for (const auto& c : cases) {
    d->set_hit_points(c.hit_points, false, nullptr, nullptr);
    // 0.5 is neither 0 nor the stun time, so the last check can tell a timer set back to 2 from
    // one left alone.
    stun.stun_timer = 0.5f;
    if (c.stunned_flag) d->flags |= damage_interface::flag_stunned;
    // Either is enough for a stun: hit points at or below the threshold 10, or the flag. With 30
    // points the flag alone decides.
    EXPECT_EQ(d->is_stunned(), c.hit_points <= 10 || c.stunned_flag);
    d->end_stun(c.restore);
    // Lifting without restoring gives the threshold plus one, 10 + 1 = 11, the least that no
    // longer counts as stunned. Restoring never lowers: 50 stays 50 although the restore value is
    // 40.
    EXPECT_EQ(d->hit_points.current, c.expected) << c.hit_points << " " << c.restore;
    EXPECT_EQ(d->flags & damage_interface::flag_stunned, 0u);
    EXPECT_EQ(stun.stun_timer, c.hit_points > 10 && !c.stunned_flag ? 0.5f : 2.0f);
  }
  EXPECT_EQ(count("DESTROYED"), 0);
  d->stun = nullptr;
}

TEST_F(DamageInterface, WebcastSettingsAreMadeOnTheFirstWrite) {
  // Without a record the getters answer with 0, 0 and false, and must not create one.
  EXPECT_EQ(d->get_webcast_level(), 0.0f);
  EXPECT_EQ(d->get_webcast_style(), 0u);
  EXPECT_FALSE(d->is_webcast_sync_enabled());
  EXPECT_EQ(d->webcast, nullptr) << "reading makes nothing";

  d->set_webcast_level(0.5f);
  ASSERT_NE(d->webcast, nullptr);
  // Marks the settings as made by this interface, the bit that a load clears for a record inside
  // an image.
  EXPECT_NE(d->flags2 & damage_interface::flag2_webcast_owned, 0u);
  // The argument is the answer for a level that is not set. Here 0.5 is set, so 0.75 is ignored.
  EXPECT_EQ(d->get_webcast_level(0.75f), 0.5f);
  // -1 stands for "not set". The getter then falls back to the record's default level.
  d->set_webcast_level(-1.0f);
  d->webcast->default_level = 0.2f;
  EXPECT_EQ(d->get_webcast_level(), 0.2f) << "unset falls back to the default";
  d->set_webcast_style(3);
  EXPECT_EQ(d->get_webcast_style(), 3u);
  // The boolean chooses which of the two chances is written: false the first, true the second. The
  // other one keeps its value, -1 while it was never set.
  d->set_webcast_counter_chance(0.3f, false);
  EXPECT_EQ(d->webcast->counter_chance_1, 0.3f);
  EXPECT_EQ(d->webcast->counter_chance_2, -1.0f);
  d->set_webcast_counter_chance(0.6f, true);
  EXPECT_EQ(d->webcast->counter_chance_2, 0.6f);
  d->set_webcast_counter_scale(2.0f);
  EXPECT_EQ(d->webcast->counter_scale, 2.0f);
  // No call has switched the sync on: the settings made by the first write start with it enabled.
  EXPECT_TRUE(d->is_webcast_sync_enabled());
  d->set_webcast_sync_enabled(false);
  EXPECT_FALSE(d->is_webcast_sync_enabled());
  webcast_settings* first = d->webcast;
  EXPECT_EQ(d->get_webcast_settings(), first) << "made once";
}

TEST_F(DamageInterface, TheSavedHeroStateReadsAndRestoresHitPoints) {
  float hp = 0, maximum = 0;
  d->set_hit_points(640, false, nullptr, nullptr);
  // Current and maximum come back through the two pointers, and the result says whether there was
  // an interface to read.
  ASSERT_TRUE(damage_interface_hit_points(d, &hp, &maximum));
  EXPECT_EQ(hp, 640.0f);
  EXPECT_EQ(maximum, 1000.0f);
  // Takes a float and cuts it: 300.9 is stored as 300.
  damage_interface_set_hit_points(d, 300.9f);
  EXPECT_EQ(d->hit_points.current, 300);
  EXPECT_FALSE(damage_interface_hit_points(nullptr, &hp, &maximum));
}

TEST_F(DamageInterface, AnActorsAliveTestReadsItsHitPoints) {
  // Makes the actor's alive test ask the damage interface. It changes a shared setting, so the
  // test removes it again before it ends.
  damage_interface_services_install();
  EXPECT_TRUE(a->is_alive());
  d->set_hit_points(0, false, nullptr, nullptr);
  EXPECT_FALSE(a->is_alive());
  damage_interface_services_remove();
  // The hit points are still 0. Without the installed service the actor no longer looks at them
  // and counts as alive.
  EXPECT_TRUE(a->is_alive()) << "the entity model's default again";
}

TEST(DamageEvent, AFreshDescriptionHasItsDefaultsAndAnUnpackedOneIsReset) {
  auto* e = new damage_event(string_hash("DAMAGED"), false);
  EXPECT_EQ(e->name, h("DAMAGED"));
  EXPECT_EQ(e->info.direction.z, 1.0f);
  EXPECT_EQ(e->info.direction.x, 0.0f);
  EXPECT_EQ(e->info.scale, 1.0f);
  EXPECT_EQ(e->info.attacker, 0u);
  EXPECT_EQ(e->info.source, 0u);
  EXPECT_EQ(e->info.reaction_a.word, 0u);
  EXPECT_EQ(e->info.reaction_b.word, 0u);
  EXPECT_EQ(e->info.reaction_a.entries[2][0], 1.0f);
  EXPECT_EQ(e->info.zone, damage_zone_none);
  // The description is found by the event's type and not by its name: the plain event further down
  // has the same name and gives null.
  EXPECT_EQ(damage_event_info(e), &e->info);
  e->info.damage = 55;
  e->info.zone = 3;
  // What a pack holds in the description is thrown away, so the damage 55 becomes 0. The zone is
  // the exception and keeps its 3.
  e->post_unmash();
  EXPECT_EQ(e->info.damage, 0);
  EXPECT_EQ(e->info.zone, 3) << "the zone is the caller's";
  EXPECT_EQ(e->from_pack, 1);
  delete e;
  event plain(string_hash("DAMAGED"), false);
  EXPECT_EQ(damage_event_info(&plain), nullptr);
  EXPECT_EQ(damage_event_info(nullptr), nullptr);
}

TEST(DamageSummary, KeepsTheFieldsUpToTheAttackAndBothReactionIds) {
  damage_info info;
  info.type = 9;
  info.position = vector3d(1, 2, 3);
  info.damage_kind = 3;
  info.zone = 4;
  info.damage = 70;
  info.raw_damage = 140;
  info.scale = 0.5f;
  info.attack = 0xABCD;
  info.reaction_a = quat3_record(6, 1.5f);
  // Entries 0 and 1 of a reaction travel with the summary and entry 2 does not, so one value is
  // set on either side of that limit.
  info.reaction_a.entries[1][2] = 8.0f;
  info.reaction_a.entries[2][2] = 9.0f;  // beyond the two entries kept
  info.reaction_b = quat3_record(7, 2.5f);
  info.attacker = 11;
  info.source = 12;
  // To the summary and back: fields the summary does not hold return at the defaults of a new
  // description, such as the reactions' values 1.5 and 2.5, which come back as 0.
  const damage_info back = damage_info_of(damage_summary_of(info));
  EXPECT_EQ(back.type, 9u);
  EXPECT_EQ(back.position.z, 3.0f);
  EXPECT_EQ(back.zone, 4);
  EXPECT_EQ(back.raw_damage, 140);
  EXPECT_EQ(back.attack, 0xABCDu);
  EXPECT_EQ(back.reaction_a.word, 6u);
  EXPECT_EQ(back.reaction_b.word, 7u);
  EXPECT_EQ(back.reaction_a.entries[1][2], 8.0f);
  EXPECT_EQ(back.reaction_a.entries[2][2], 0.0f) << "the rest at its default";
  EXPECT_EQ(back.reaction_a.value, 0.0f);
  EXPECT_EQ(back.reaction_b.value, 0.0f);
  EXPECT_EQ(back.attacker, 11u);
  EXPECT_EQ(back.source, 12u);
}

TEST_F(DamageInterface, InvulnerabilityTimerRaisesTheFlagOnlyFromASpentTime) {
  // Cleared by hand so that the checks see what the setter does and not an earlier state.
  d->flags &= ~damage_interface::flag_invulnerable;
  d->invulnerability_timer = 0.0f;
  d->set_invulnerability_timer(0.0f);
  EXPECT_EQ(d->flags & damage_interface::flag_invulnerable, 0u) << "no time, no invulnerability";
  // The old timer was at 0 and the new time is positive. Both are needed for the flag to be
  // raised.
  d->set_invulnerability_timer(2.0f);
  EXPECT_NE(d->flags & damage_interface::flag_invulnerable, 0u);
  EXPECT_EQ(d->invulnerability_timer, 2.0f);
  // The timer still holds 2, so it counts as running. With the flag taken away, the next call
  // shows that it replaces the time and does not raise the flag again.
  d->flags &= ~damage_interface::flag_invulnerable;
  d->set_invulnerability_timer(1.0f);
  EXPECT_EQ(d->flags & damage_interface::flag_invulnerable, 0u) << "a running timer is only replaced";
  EXPECT_EQ(d->invulnerability_timer, 1.0f);
}

TEST(DamageKind, FirstSetBitOfTheFourthMoveWordInItsOrder) {
  // The order of the bits is 16, 17, 19, 15, 18, and the position in it is the kind. Two rows set
  // two bits: 15 wins over 18 and gives 3, 16 wins over 19 and gives 0. A word of 0 gives kind 1.
  struct row {
    uint32_t word;
    int32_t kind;
  } rows[] = {{0, 1},        {1u << 16, 0}, {1u << 17, 1}, {1u << 19, 2},
              {1u << 15, 3}, {1u << 18, 4}, {(1u << 18) | (1u << 15), 3}, {(1u << 19) | (1u << 16), 0}};
  for (const row& r : rows) {
    // The other five words are all ones, so reading the wrong one would find bit 16 and give kind
    // 0 in each row.
    uint32_t words[6] = {0xffffffffu, 0xffffffffu, 0xffffffffu, r.word, 0xffffffffu, 0xffffffffu};
    EXPECT_EQ(damage_interface::get_damage_kind(nullptr, words), r.kind) << std::hex << r.word;
  }
  // A missing move gives the same kind as a move with none of the bits set.
  EXPECT_EQ(damage_interface::get_damage_kind(nullptr, nullptr), 1) << "no move";
}

}  // namespace
