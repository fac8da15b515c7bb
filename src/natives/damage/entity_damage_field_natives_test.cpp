/*
 * Calls the entity damage field natives by name with raw 32-bit argument words, then checks both
 * the words left on the stack and the fields of the damage interface behind the entity. The
 * fixture supplies one entity with a damage interface and one without, and the tests attach the
 * stun, web and life bar pointers themselves when they need them. Two tests loop over the whole
 * native list, so a native added to it is called there without further work. The last test sends a
 * text table of calls through the script machine and uses no fixture.
 */
#include "natives/damage/entity_damage_field_natives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "entity/model/entity_base.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_records.h"
#include "natives/native_call_test_support.h"
#include "natives/native_case_table_test_support.h"

namespace {

// Holds the two entities the tests contrast and a borrowed pointer, d, to the interface of hurt.
// Tests change state through the natives and look at it through d, or the other way round, so a
// getter and a setter that agree on the wrong field would still be caught.
class EntityDamageFieldNatives : public entity_test::world_fixture {
 protected:
  // The base fixture comes up before the entities are made and goes down after they are gone, so
  // they exist only inside a working world.
  void SetUp() override {
    world_fixture::SetUp();
    hurt = std::make_unique<entity>(string_hash("hurt"), 0u);
    bare = std::make_unique<entity>(string_hash("bare"), 0u);
    d = create_damage_interface_on_demand(hurt.get());
    d->set_owner(hurt.get());
    // The arguments are current, minimum and maximum: 80 within 0 to 100 here, and 5 within 2 to
    // 20 for armour. The armour minimum is deliberately not 0, so that clamping to the minimum can
    // be told from clamping to 0.
    d->hit_points.reset(80, 0, 100);
    d->armour.reset(5, 2, 20);
  }
  // The record pointers must be cleared before hurt is reset. They point at members of the
  // fixture, not at heap blocks, so nothing that runs while the entity is destroyed may find them.
  void TearDown() override {
    d->stun = nullptr;  // the records below are the test's own
    d->web = nullptr;
    hurt.reset();
    bare.reset();
    world_fixture::TearDown();
  }
  // Returns the words the native left on the stack, so an empty vector means that it pushed
  // nothing. This overload takes a braced list written at the call.
  std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
    return call_listed_native(entity_damage_field_natives(), name, args);
  }
  // For argument lists built at run time, such as those from arguments_for.
  std::vector<uint32_t> call(const char* name, const std::vector<uint32_t>& args) {
    return call_listed_native(entity_damage_field_natives(), name, std::span<const uint32_t>(args));
  }
  // The entity and as many copies of `value` as the native takes.
  static std::vector<uint32_t> arguments_for(const std::string& name, uint32_t who, float value) {
    // The count comes from the name, which spells each numeric argument as __num. In
    // slf__entity__set_webcast_counter_chance__num__num__t the search hits twice and gives the
    // entity and two values; a getter's name has no hit and gives the entity alone. Searching on
    // from at + 1 is enough, since two hits cannot overlap.
    std::vector<uint32_t> args{who};
    for (size_t at = name.find("__num"); at != std::string::npos; at = name.find("__num", at + 1))
      args.push_back(float_word(value));
    return args;
  }
  // Reads the single pushed word back as a float by copying its bits, not by converting the
  // integer. The size check is an EXPECT because an ASSERT cannot be used in a function that
  // returns a value; the empty test then keeps w[0] from being read when nothing was pushed, and 0
  // is returned.
  float get(const char* name, uint32_t who) {
    const std::vector<uint32_t> w = call(name, {who});
    EXPECT_EQ(w.size(), 1u) << name;
    float f = 0;
    if (!w.empty()) std::memcpy(&f, &w[0], 4);
    return f;
  }
  // For setters with one number. Each use also checks that the setter pushed nothing.
  void set(const char* name, uint32_t who, float value) {
    EXPECT_TRUE(call(name, {who, float_word(value)}).empty()) << name;
  }

  std::unique_ptr<entity> hurt, bare;
  damage_interface* d = nullptr;
  // Starts with 10 stun hit points. Neither record is attached in SetUp, so a test begins without
  // one until it points d->stun or d->web here.
  stun_info stun{10, 40, 2.0f, 0.5f};
  web_subdue_info web{};
};

// Every getter answers the neutral value and every setter changes nothing,
// each leaving the stack balanced, on an entity without a damage
// interface, on a handle whose entity is gone and on none; the lock
// threshold's neutral value is -1.
TEST_F(EntityDamageFieldNatives, WithoutInterfaceOrEntityAnswersNeutral) {
  // The handle is copied out before the inner scope ends, so the loop below can pass the handle of
  // an entity that had a damage interface and has since been destroyed.
  uint32_t dead = 0;
  {
    entity gone(string_hash("gone"), 0u);
    create_damage_interface_on_demand(&gone);
    dead = gone.handle;
  }
  for (const script_core_native& native : entity_damage_field_natives()) {
    const std::string name = native.name;
    for (uint32_t who : {bare->handle, dead, 0u}) {
      const std::vector<uint32_t> w = call(native.name, arguments_for(name, who, 1.0f));
      // A name with __num__ marks a setter. Cancelling the web subdue takes no number yet pushes
      // nothing either, so it has to be named; another action without arguments would need the
      // same treatment here and in StackBalance.
      if (name.find("__num__") != std::string::npos || name == "slf__entity__cancel_web_subdue__t") {
        EXPECT_TRUE(w.empty()) << name;
      } else {
        // An ASSERT, since w[0] is read next.
        ASSERT_EQ(w.size(), 1u) << name;
        const float neutral = name == "slf__entity__get_damage_lock_threshold__t" ? -1.0f : 0.0f;
        // Words are compared, not floats, so an answer of -0.0 would fail although it equals 0.0
        // as a number.
        EXPECT_EQ(w[0], float_word(neutral)) << name << " for " << who;
      }
    }
  }
  EXPECT_EQ(d->webcast, nullptr) << "nothing made for another entity";
}

// A getter pushes exactly one num; every setter takes its arguments.
TEST_F(EntityDamageFieldNatives, StackBalance) {
  // Only the number of words is checked here. The setters all run on the same entity in list order
  // with the value 1, so the state builds up from call to call and no value is compared.
  for (const script_core_native& native : entity_damage_field_natives()) {
    const std::string name = native.name;
    const std::vector<uint32_t> w = call(native.name, arguments_for(name, hurt->handle, 1.0f));
    const bool pushes = name.find("__num__") == std::string::npos && name != "slf__entity__cancel_web_subdue__t";
    EXPECT_EQ(w.size(), pushes ? 1u : 0u) << name;
  }
}

TEST_F(EntityDamageFieldNatives, HitPointsArmourAndBookkeeping) {
  const uint32_t e = hurt->handle;
  EXPECT_EQ(get("slf__entity__get_hit_points__t", e), 80.0f);
  EXPECT_EQ(get("slf__entity__get_max_hit_points__t", e), 100.0f);
  set("slf__entity__set_hit_points__num__t", e, 55.9f);
  EXPECT_EQ(d->hit_points.current, 55) << "truncated";
  set("slf__entity__set_hit_points__num__t", e, 500.0f);
  EXPECT_EQ(d->hit_points.current, 100) << "clamped to the range";
  set("slf__entity__set_hit_points_with_signal__num__t", e, 30.0f);
  // The variant with a signal must store the value just as the plain one does; whether a signal
  // went out is not checked here.
  EXPECT_EQ(d->hit_points.current, 30);

  // Armour: above the maximum stores the maximum, a negative value the minimum.
  const struct {
    float value;
    int32_t stored;
  } armour[] = {{7.6f, 7}, {99.0f, 20}, {-3.0f, 2}, {2.0f, 2}, {20.0f, 20}};
  // 7.6 lies within 2 to 20 and loses its fraction. 99 and -3 lie outside and end on the nearer
  // bound, and the last two rows show that the bounds themselves pass unchanged. The getter is
  // asked each time, so it must follow the stored value.
  for (const auto& c : armour) {
    set("slf__entity__set_armor_points__num__t", e, c.value);
    EXPECT_EQ(d->armour.current, c.stored) << c.value;
    EXPECT_EQ(get("slf__entity__get_armor_points__t", e), static_cast<float>(c.stored));
  }
  EXPECT_EQ(get("slf__entity__get_max_armor_points__t", e), 20.0f);

  // Cleared first, so that a mark left from earlier cannot pass for one made by the setter.
  d->flags &= ~damage_interface::flag_dealt_this_frame;
  set("slf__entity__set_damage_dealt__num__t", e, 12.7f);
  EXPECT_EQ(d->damage_dealt, 12);
  EXPECT_NE(d->flags & 0x2000000u, 0u) << "marked as set by script";
  EXPECT_EQ(get("slf__entity__get_damage_dealt__t", e), 12.0f);

  set("slf__entity__set_damage_modifier__num__t", e, 1.25f);
  EXPECT_EQ(d->damage_modifier, 1.25f);
  set("slf__entity__set_damage_lock_threshold__num__t", e, 42.9f);
  // Stored as a whole number: 42.9 reads back as 42, while the damage modifier above keeps its
  // fraction.
  EXPECT_EQ(get("slf__entity__get_damage_lock_threshold__t", e), 42.0f);

  set("slf__entity__set_entity_force_attack_multiplier__num__t", e, 3.5f);
  EXPECT_EQ(get("slf__entity__get_entity_force_attack_multiplier__t", e), 3.5f);
  set("slf__entity__set_entity_force_react_multiplier__num__t", e, 0.25f);
  EXPECT_EQ(get("slf__entity__get_entity_force_react_multiplier__t", e), 0.25f);
  // Attack goes to the scale for pushes dealt and react to the one for pushes taken. The two
  // values differ so that a swap would show, and both are exact in binary, so plain equality
  // holds.
  EXPECT_EQ(d->push_scale_dealt, 3.5f);
  EXPECT_EQ(d->push_scale_taken, 0.25f);
}

// The flag setters: immunity needs more than 0.5; the others take any
// value that is not 0, a NaN included.
TEST_F(EntityDamageFieldNatives, FlagThresholds) {
  // Tells the two kinds of test apart: a comparison of NaN with > 0.5 is false and leaves immunity
  // off, while NaN != 0 is true and turns the other flags on.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The rows run in order on the same flag words, so the order carries meaning. Immunity is turned
  // on by 0.51 before NaN has to clear it again, and the life bar is hidden by -1 before 0 shows
  // it.
  const struct {
    const char* setter;
    bool second_word;
    uint32_t bit;
    float value;
    bool on;
  } cases[] = {
      {"slf__entity__set_immune_to_death_from_damage__num__t", false, 0x100, 0.5f, false},
      {"slf__entity__set_immune_to_death_from_damage__num__t", false, 0x100, 0.51f, true},
      {"slf__entity__set_immune_to_death_from_damage__num__t", false, 0x100, nan, false},
      {"slf__entity__set_use_distance_based_invulnerability__num__t", true, 0x8, 0.0f, false},
      {"slf__entity__set_use_distance_based_invulnerability__num__t", true, 0x8, nan, true},
      {"slf__entity__set_life_bar_hidden__num__t", true, 0x1, -1.0f, true},
      {"slf__entity__set_life_bar_hidden__num__t", true, 0x1, 0.0f, false},
      {"slf__entity__set_webcast_enabled__num__t", true, 0x10, 0.0f, false},
      {"slf__entity__set_webcast_enabled__num__t", true, 0x10, 2.0f, true},
  };
  for (const auto& c : cases) {
    // Taken before the call and compared after it, so that a setter writing its bit into the wrong
    // one of the two words is caught.
    const uint32_t before_other = c.second_word ? d->flags : d->flags2;
    set(c.setter, hurt->handle, c.value);
    const uint32_t word = c.second_word ? d->flags2 : d->flags;
    EXPECT_EQ((word & c.bit) != 0, c.on) << c.setter << " " << c.value;
    EXPECT_EQ(c.second_word ? d->flags : d->flags2, before_other) << "the other word is left alone";
  }
  set("slf__entity__set_immune_to_death_from_damage__num__t", hurt->handle, 1.0f);
  EXPECT_EQ(get("slf__entity__get_immune_to_death_from_damage__t", hurt->handle), 1.0f);

  // The life bar reads hidden only while there is one.
  set("slf__entity__set_life_bar_hidden__num__t", hurt->handle, 1.0f);
  // The hidden bit is already set at this point, so the 0 can come only from the missing life bar.
  EXPECT_EQ(get("slf__entity__is_life_bar_hidden__t", hurt->handle), 0.0f) << "no life bar";
  // Its address serves just as a pointer that is not null; the same bit now reads as 1.
  int bar = 0;
  d->life_bar = &bar;
  EXPECT_EQ(get("slf__entity__is_life_bar_hidden__t", hurt->handle), 1.0f);
  // Cleared while bar still exists, because d lives on until TearDown and would otherwise hold the
  // address of a dead local.
  d->life_bar = nullptr;
}

TEST_F(EntityDamageFieldNatives, StunRecord) {
  const uint32_t e = hurt->handle;
  // Without a record: getters 0, setters change nothing, never stunned.
  set("slf__entity__set_stun_hit_points__num__t", e, 50.0f);
  // The 50 set just before must not appear: with no record there is nowhere to keep it.
  EXPECT_EQ(get("slf__entity__get_stun_hit_points__t", e), 0.0f);
  EXPECT_EQ(get("slf__entity__is_stunned__t", e), 0.0f);

  // From here on the natives work on the fixture's own record, so the test can read its fields
  // directly.
  d->stun = &stun;
  EXPECT_EQ(get("slf__entity__get_stun_hit_points__t", e), 10.0f);
  set("slf__entity__set_stun_hit_points__num__t", e, 80.9f);
  EXPECT_EQ(stun.stun_hit_points, 80);
  // The entity has 80 hit points and the stun level is now also 80, after 80.9 lost its fraction.
  // Being exactly at the level therefore counts as stunned.
  EXPECT_EQ(get("slf__entity__is_stunned__t", e), 1.0f) << "hit points 80 at the stun level";
  set("slf__entity__set_stun_restore_hit_points__num__t", e, 33.0f);
  EXPECT_EQ(get("slf__entity__get_stun_restore_hit_points__t", e), 33.0f);
  set("slf__entity__set_stun_recover_duration__num__t", e, 4.5f);
  EXPECT_EQ(get("slf__entity__get_stun_recover_duration__t", e), 4.5f);
  set("slf__entity__set_stun_recover_remaining__num__t", e, 1.5f);
  EXPECT_EQ(get("slf__entity__get_stun_recover_remaining__t", e), 1.5f);
  set("slf__entity__set_stun_hit_points__num__t", e, 10.0f);
  // With the level back at 10, the 80 hit points lie above it. The answer follows the two numbers
  // and does not stay on once it has been true.
  EXPECT_EQ(get("slf__entity__is_stunned__t", e), 0.0f);
}

TEST_F(EntityDamageFieldNatives, WebSubdueRecord) {
  const uint32_t e = hurt->handle;
  EXPECT_EQ(get("slf__entity__get_web_subdued__t", e), 0.0f) << "no record";
  set("slf__entity__set_web_hit_points__num__t", e, 5.0f);
  // The setter had no record to write to, so the 5 is gone and the getter answers as before.
  EXPECT_EQ(get("slf__entity__get_web_hit_points__t", e), 0.0f);

  // Filled in before it is attached: 10 of 40 web points left, so the entity does not start out
  // subdued.
  web.web_maximum = 40.0f;
  web.web_points = 10.0f;
  web.subdue_time = 3.0f;
  d->web = &web;
  EXPECT_EQ(get("slf__entity__get_max_web_hit_points__t", e), 40.0f);
  set("slf__entity__set_web_hit_points__num__t", e, 0.0f);
  // Running out of web points is what makes the entity subdued.
  EXPECT_EQ(get("slf__entity__get_web_subdued__t", e), 1.0f);
  set("slf__entity__set_web_subdue_recover_duration__num__t", e, 6.0f);
  // Replaces the 3 set above, which lets the check after the cancel tell the new duration from the
  // old.
  EXPECT_EQ(web.subdue_time, 6.0f);
  EXPECT_TRUE(call("slf__entity__cancel_web_subdue__t", {e}).empty());
  // Cancelling refills the points from 0 to the maximum of 40 and loads the timer with the current
  // duration, 6. With points left again, the entity no longer counts as subdued.
  EXPECT_EQ(web.web_points, 40.0f);
  EXPECT_EQ(web.subdue_timer, 6.0f);
  EXPECT_EQ(get("slf__entity__get_web_subdued__t", e), 0.0f);
}

// The webcast setters make the settings record on first use; the counter
// chance goes to the second slot only when `which` is above 0.
TEST_F(EntityDamageFieldNatives, WebcastSettings) {
  const uint32_t e = hurt->handle;
  // The rest of the test means something only if no settings record exists yet, hence an ASSERT.
  // The one after the first setter guards the dereferences that follow.
  ASSERT_EQ(d->webcast, nullptr);
  set("slf__entity__set_webcast_level__num__t", e, 0.75f);
  ASSERT_NE(d->webcast, nullptr);
  EXPECT_EQ(d->webcast->level, 0.75f);
  set("slf__entity__set_webcast_style__num__t", e, 2.9f);
  EXPECT_EQ(d->webcast->style, 2);
  set("slf__entity__set_webcast_sync_enabled__num__t", e, 0.0f);
  EXPECT_EQ(d->webcast->sync_enabled, 0);
  set("slf__entity__set_webcast_counter_scale__num__t", e, 1.5f);
  EXPECT_EQ(d->webcast->counter_scale, 1.5f);
  // Whatever the new record holds in its second slot is remembered, so the check does not depend
  // on a particular default.
  const float second = d->webcast->counter_chance_2;
  // Called directly because the set helper passes one number only. A which of 0 writes 0.3 to the
  // first slot; the call below with 1 writes 0.6 to the second and must leave that 0.3 alone.
  EXPECT_TRUE(call("slf__entity__set_webcast_counter_chance__num__num__t", {e, float_word(0.3f), float_word(0)}).empty());
  EXPECT_EQ(d->webcast->counter_chance_1, 0.3f);
  EXPECT_EQ(d->webcast->counter_chance_2, second);
  EXPECT_TRUE(call("slf__entity__set_webcast_counter_chance__num__num__t", {e, float_word(0.6f), float_word(1)}).empty());
  EXPECT_EQ(d->webcast->counter_chance_2, 0.6f);
  EXPECT_EQ(d->webcast->counter_chance_1, 0.3f);
}

// ---- the rows, through the script machine ----

// The mannequin's hit points (100 of 100) read and set, clamped to their
// range; then every native on a gone entity: the neutral answer (the lock
// threshold's is -1) and nothing changed.
constexpr const char* damage_field_rows = R"(
entity__get_hit_points                        | actor0        | mannequin | num 100 | -      | 1
entity__get_max_hit_points                    | actor0        | mannequin | num 100 | -      | 1
entity__set_hit_points__num                   | actor0 num 40 | mannequin | none    | hp=40  | 1
entity__set_hit_points__num                   | actor0 num 500 | mannequin | none   | hp=100 | 1
entity__set_hit_points__num                   | actor0 num -5 | mannequin | none    | hp=0   | 1
entity__set_hit_points_with_signal__num       | actor0 num 60 | mannequin | none    | hp=60  | 1
entity__get_stun_hit_points                   | actor0        | mannequin | num 0   | -      | 1
entity__is_stunned                            | actor0        | mannequin | num 0   | -      | 1
entity__get_web_subdued                       | actor0        | mannequin | num 0   | -      | 1
entity__get_hit_points                                                   | dead                         | mannequin | num 0 | hp=100 | 1
entity__set_hit_points__num                                              | dead num 0                   | mannequin | none | hp=100 | 1
entity__set_hit_points_with_signal__num                                  | dead num 0                   | mannequin | none | hp=100 | 1
entity__get_max_hit_points                                               | dead                         | mannequin | num 0 | hp=100 | 1
entity__get_damage_dealt                                                 | dead                         | mannequin | num 0 | hp=100 | 1
entity__set_damage_dealt__num                                            | dead num 0                   | mannequin | none | hp=100 | 1
entity__get_armor_points                                                 | dead                         | mannequin | num 0 | hp=100 | 1
entity__set_armor_points__num                                            | dead num 0                   | mannequin | none | hp=100 | 1
entity__get_max_armor_points                                             | dead                         | mannequin | num 0 | hp=100 | 1
entity__set_damage_modifier__num                                         | dead num 0                   | mannequin | none | hp=100 | 1
entity__set_damage_lock_threshold__num                                   | dead num 0                   | mannequin | none | hp=100 | 1
entity__get_damage_lock_threshold                                        | dead                         | mannequin | num -1 | hp=100 | 1
entity__set_immune_to_death_from_damage__num                             | dead num 0                   | mannequin | none | hp=100 | 1
entity__get_immune_to_death_from_damage                                  | dead                         | mannequin | num 0 | hp=100 | 1
entity__get_entity_force_attack_multiplier                               | dead                         | mannequin | num 0 | hp=100 | 1
entity__set_entity_force_attack_multiplier__num                          | dead num 0                   | mannequin | none | hp=100 | 1
entity__get_entity_force_react_multiplier                                | dead                         | mannequin | num 0 | hp=100 | 1
entity__set_entity_force_react_multiplier__num                           | dead num 0                   | mannequin | none | hp=100 | 1
entity__set_use_distance_based_invulnerability__num                      | dead num 0                   | mannequin | none | hp=100 | 1
entity__is_life_bar_hidden                                               | dead                         | mannequin | num 0 | hp=100 | 1
entity__set_life_bar_hidden__num                                         | dead num 0                   | mannequin | none | hp=100 | 1
entity__get_stun_hit_points                                              | dead                         | mannequin | num 0 | hp=100 | 1
entity__set_stun_hit_points__num                                         | dead num 0                   | mannequin | none | hp=100 | 1
entity__get_stun_restore_hit_points                                      | dead                         | mannequin | num 0 | hp=100 | 1
entity__set_stun_restore_hit_points__num                                 | dead num 0                   | mannequin | none | hp=100 | 1
entity__get_stun_recover_duration                                        | dead                         | mannequin | num 0 | hp=100 | 1
entity__set_stun_recover_duration__num                                   | dead num 0                   | mannequin | none | hp=100 | 1
entity__get_stun_recover_remaining                                       | dead                         | mannequin | num 0 | hp=100 | 1
entity__set_stun_recover_remaining__num                                  | dead num 0                   | mannequin | none | hp=100 | 1
entity__is_stunned                                                       | dead                         | mannequin | num 0 | hp=100 | 1
entity__get_web_hit_points                                               | dead                         | mannequin | num 0 | hp=100 | 1
entity__set_web_hit_points__num                                          | dead num 0                   | mannequin | none | hp=100 | 1
entity__get_max_web_hit_points                                           | dead                         | mannequin | num 0 | hp=100 | 1
entity__set_web_subdue_recover_duration__num                             | dead num 0                   | mannequin | none | hp=100 | 1
entity__get_web_subdued                                                  | dead                         | mannequin | num 0 | hp=100 | 1
entity__cancel_web_subdue                                                | dead                         | mannequin | none | hp=100 | 1
entity__set_webcast_enabled__num                                         | dead num 0                   | mannequin | none | hp=100 | 1
entity__set_webcast_level__num                                           | dead num 0                   | mannequin | none | hp=100 | 1
entity__set_webcast_style__num                                           | dead num 0                   | mannequin | none | hp=100 | 1
entity__set_webcast_sync_enabled__num                                    | dead num 0                   | mannequin | none | hp=100 | 1
entity__set_webcast_counter_chance__num__num                             | dead num 0 num 0             | mannequin | none | hp=100 | 1
entity__set_webcast_counter_scale__num                                   | dead num 0                   | mannequin | none | hp=100 | 1
)";

// Has a suite name of its own, since GoogleTest does not let TEST and TEST_F share one. Rows name
// a native without its slf__ prefix and __t suffix, then give its arguments, the scene, the
// expected answer and the state afterwards. The dead hit point setters pass 0 while the mannequin
// must keep 100, so a call that reached it by mistake would show.
TEST(EntityDamageFieldNativeRows, LiveAndDeadCalls) {
  native_case_run_table(damage_field_rows, entity_damage_field_natives());
}

}  // namespace
