/*
 * Calls the entity damage natives by name and checks the damage request that reaches the victim.
 * The fixture places a victim with 1000 hit points, an attacker and an entity with no damage
 * interface; call() hands a native its arguments as 32-bit words and returns the answer words. A
 * callback on the victim's "DAMAGED" event copies every hit into the list behind heard(), and the
 * tests read the newest through last(). That list outlives a single test, so SetUp empties it. A
 * text table at the end runs the same natives on live and gone entities through the script
 * machine.
 */
#include "natives/damage/entity_damage_natives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/math/matrix4x4.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/damage/hits/damage_event.h"
#include "interfaces/damage/hits/damage_info.h"
#include "interfaces/damage/damage_interface.h"
#include "natives/native_call_test_support.h"
#include "natives/native_case_table_test_support.h"
#include "world/missions/mission_manager.h"

namespace {

// The hits the victim's "DAMAGED" event carried, whole.
std::vector<damage_info>& heard() {
  // The callback is a plain function with no fixture to write into, so the list is a function
  // static that both it and the tests can reach.
  static std::vector<damage_info> hits;
  return hits;
}
// Copies the record instead of keeping the pointer, so a hit can still be examined after the event
// and compared with later ones. An event that carries no damage info adds nothing.
void note(event* ev, uint32_t, uint32_t) {
  if (const damage_info* info = damage_event_info(ev)) heard().push_back(*info);
}

class EntityDamageNatives : public entity_test::world_fixture {
 protected:
  // The base set-up comes first because the entities are made inside the world it starts.
  void SetUp() override {
    world_fixture::SetUp();
    heard().clear();
    victim = std::make_unique<entity>(string_hash("victim"), 0u);
    attacker = std::make_unique<entity>(string_hash("attacker"), 0u);
    bare = std::make_unique<entity>(string_hash("bare"), 0u);
    victim->set_abs_position(vector3d{10, 0, 0});
    // Four units from the victim along z and level on the other axes, so the direction towards the
    // victim is exactly (0, 0, -1) once normalised.
    attacker->set_abs_position(vector3d{10, 0, 4});
    // Of the three entities the victim alone is given a damage interface here; bare stays without
    // one for the tests of the neutral answers.
    d = create_damage_interface_on_demand(victim.get());
    d->set_owner(victim.get());
    // Current hit points start at 1000, so the loss after a hit reads as 1000 - current.
    d->hit_points.reset(1000, 0, 1000);
    victim->add_callback(string_hash("DAMAGED").value, note, 0, false);
  }
  // The entities must go before the base tear-down. Left to the fixture's destructor, which runs
  // after TearDown, they would be destroyed when the world has already been stopped.
  void TearDown() override {
    victim.reset();
    attacker.reset();
    bare.reset();
    world_fixture::TearDown();
  }
  // Takes one word per slot: a handle or a number is one, a vector3d three in x, y, z order. The
  // name is the full listed one, with its "slf__" prefix and "__t" ending. A native without an
  // answer gives an empty vector.
  std::vector<uint32_t> call(const char* name, const std::vector<uint32_t>& args) {
    return call_listed_native(entity_damage_natives(), name, std::span<const uint32_t>(args));
  }
  // Reads the first answer word back as float bits; memcpy does this without breaking the aliasing
  // rules. An empty answer also reads as 0, so tests that care whether something was answered
  // check the size.
  float num(const std::vector<uint32_t>& w) {
    float f = 0;
    if (!w.empty()) std::memcpy(&f, &w[0], 4);
    return f;
  }
  // EXPECT_FALSE records a failure but does not stop the test, so an empty list needs a stand-by
  // record to return; calling back() on it would be undefined. The reference points into the
  // vector and may dangle after the next hit, so copy the record if it has to last longer.
  const damage_info& last() {
    EXPECT_FALSE(heard().empty());
    static damage_info none;
    return heard().empty() ? none : heard().back();
  }
  // Directions come out of a normalisation, so each component is compared with a small tolerance
  // instead of exactly.
  static void expect_near(const vector3d& got, const vector3d& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
  }
  // Compares exactly, which works because the values used here, such as 0.5 and 0.25, have exact
  // float forms and are expected to arrive unchanged. The three scales sit in column 0 of the
  // entries; of column 1 just the first entry is checked.
  static void expect_record(const quat3_record& r, uint32_t id, float value, float s0, float s1, float s2,
                            const char* what) {
    EXPECT_EQ(r.word, id) << what;
    EXPECT_EQ(r.value, value) << what;
    EXPECT_EQ(r.entries[0][0], s0) << what;
    EXPECT_EQ(r.entries[1][0], s1) << what;
    EXPECT_EQ(r.entries[2][0], s2) << what;
    EXPECT_EQ(r.entries[0][1], 0.0f) << what;
    EXPECT_EQ(r.last, 0u) << what;
  }

  std::unique_ptr<entity> victim, attacker, bare;
  damage_interface* d = nullptr;
};

// Numbers travel as the bits of a float in a word; num() is the way back.
uint32_t f(float v) { return float_word(v); }

TEST_F(EntityDamageNatives, PlainDamageHasNoAttackerAndMode2) {
  EXPECT_TRUE(call("slf__entity__apply_damage__num__t", {victim->handle, f(25.7f)}).empty());
  ASSERT_EQ(heard().size(), 1u);
  EXPECT_EQ(last().damage_kind, 2);
  EXPECT_EQ(last().attacker, 0u);
  // The interface scales the points (its modifier): whatever it deals is
  // what the hit points lost.
  EXPECT_GT(last().damage, 0);
  EXPECT_EQ(d->hit_points.current, 1000 - last().damage);
}

// A live attacker hits from where it stands; a dead one counts as none and
// the blow comes from one unit in front of the victim.
TEST_F(EntityDamageNatives, MeleeDamageAimsFromTheAttacker) {
  // The answer is compared with the hit points really lost, not with the 10 asked for, because the
  // interface may scale the points.
  const float dealt = num(call("slf__entity__apply_melee_damage__num__entity__t", {victim->handle, f(10), attacker->handle}));
  EXPECT_GT(dealt, 0.0f);
  EXPECT_EQ(dealt, static_cast<float>(1000 - d->hit_points.current)) << "the damage dealt is answered";
  EXPECT_EQ(last().attacker, attacker->handle);
  EXPECT_EQ(last().damage_kind, 3);
  // The attacker stands at (10, 0, 4) and the victim at (10, 0, 0): the difference (0, 0, -4)
  // normalises to (0, 0, -1).
  expect_near(last().position, {10, 0, 4}, "from the attacker");
  expect_near(last().direction, {0, 0, -1}, "towards the victim");

  // The inner scope destroys the entity and keeps its handle number, which gives a handle that was
  // once valid and no longer resolves.
  uint32_t dead = 0;
  {
    entity gone(string_hash("gone"), 0u);
    dead = gone.handle;
  }
  call("slf__entity__apply_melee_damage__num__entity__t", {victim->handle, f(10), dead});
  EXPECT_EQ(last().attacker, 0u);
  // The victim is not rotated, so its z axis is (0, 0, 1) and the blow starts at (10, 0, 0) + (0,
  // 0, 1) = (10, 0, 1).
  expect_near(last().position, {10, 0, 1}, "one unit along the victim's z axis");
  expect_near(last().direction, {0, 0, -1}, "back at the victim");
}

TEST_F(EntityDamageNatives, ReactionRecordsOfTheFixedForms) {
  call("slf__entity__apply_damage_with_react__num__num__num__entity__t",
       {victim->handle, f(5), f(7), f(9), attacker->handle});
  // After the 5 points, 7 is the id of the primary reaction and 9 that of the secondary. These
  // forms take no scales, so each record keeps value 0 and scales of 1.
  expect_record(last().reaction_a, 7, 0, 1, 1, 1, "primary");
  expect_record(last().reaction_b, 9, 0, 1, 1, 1, "secondary");
  EXPECT_EQ(last().attacker, attacker->handle);

  call("slf__entity__apply_damage_with_react_at_pos__num__num__num__vector3d__entity__t",
       {victim->handle, f(5), f(1), f(2), f(10), f(3), f(0), 0u});
  // The three words after the reactions are the point (10, 3, 0); from there to the victim is (0,
  // -3, 0), normalised to (0, -1, 0). The last argument, handle 0, means no attacker.
  expect_near(last().position, {10, 3, 0}, "at the given point");
  expect_near(last().direction, {0, -1, 0}, "from it to the victim");
  EXPECT_EQ(last().attacker, 0u);

  // The directed form normalises the direction and hits from one unit
  // along it.
  call("slf__entity__apply_damage_with_directed_react__num__num__num__vector3d__t",
       {victim->handle, f(5), f(1), f(2), f(0), f(0), f(-8)});
  // (0, 0, -8) becomes (0, 0, -1), and the position is (10, 0, 0) + (0, 0, -1) = (10, 0, -1).
  // Unlike in the aimed forms, the position therefore lies ahead along the direction and the
  // direction does not point from it to the victim.
  expect_near(last().direction, {0, 0, -1}, "normalised");
  expect_near(last().position, {10, 0, -1}, "victim plus the direction");
}

TEST_F(EntityDamageNatives, WebDamageGoesStraightToTheDamagePath) {
  const std::vector<uint32_t> w = call("slf__entity__apply_web_damage__num__t", {victim->handle, f(4)});
  ASSERT_EQ(w.size(), 1u);
  ASSERT_EQ(heard().size(), 1u);
  // 4 points were passed, yet current stays at 1000 although the event was raised: a web hit is
  // reported without costing hit points.
  EXPECT_EQ(d->hit_points.current, 1000) << "no hit points asked for";
  EXPECT_EQ(last().damage_kind, 3);
  call("slf__entity__apply_web_damage_with_directed_react__num__num__num__vector3d__t",
       {victim->handle, f(4), f(3), f(3), f(2), f(0), f(0)});
  expect_near(last().direction, {1, 0, 0}, "normalised");
  expect_record(last().reaction_a, 3, 0, 1, 1, 1, "primary");
}

// The extras e0..e9 after damage and attacker, with their defaults: the
// secondary copies e0, e1 and e2 unless given its own.
TEST_F(EntityDamageNatives, ReactionRecordsFromTheExtras) {
  const char* native = "slf__entity__apply_damage_with_react_and_scales__num__entity__t";
  // One case: the extras to pass, then the id, value and three scales expected in the primary
  // record (a) and in the secondary (b).
  struct row {
    std::vector<float> extras;
    uint32_t a_id;
    float a_value, a0, a1, a2;
    uint32_t b_id;
    float b_value, b0, b1, b2;
  };
  // e0 is the primary id, e1 to e3 its scales and e4 its value; e5 to e9 repeat that order for the
  // secondary. In the third row e5 to e9 are absent, so the secondary takes id 5 and scales 2 and
  // 3 from e0 to e2, while its third scale stays 1 and its value 0, not the 4 and 0.5 of the
  // primary.
  const row rows[] = {
      {{}, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1},
      {{5}, 5, 0, 1, 1, 1, 5, 0, 1, 1, 1},
      {{5, 2, 3, 4, 0.5f}, 5, 0.5f, 2, 3, 4, 5, 0, 2, 3, 1},
      {{5, 2, 3, 4, 0.5f, 6, 7, 8, 9, 0.25f}, 5, 0.5f, 2, 3, 4, 6, 0.25f, 7, 8, 9},
  };
  for (const row& r : rows) {
    std::vector<uint32_t> args{victim->handle, f(1), attacker->handle};
    for (float e : r.extras) args.push_back(f(e));
    // The count goes last and covers the damage and the attacker as well as the extras, but not
    // the entity itself: no extras is 2, all ten are 12.
    args.push_back(f(static_cast<float>(2 + r.extras.size())));
    // The list is not emptied between rows, so each row is checked for adding exactly one hit.
    const size_t before = heard().size();
    EXPECT_EQ(call(native, args).size(), 1u) << r.extras.size() << " extras";
    ASSERT_EQ(heard().size(), before + 1);
    const std::string label = std::to_string(r.extras.size()) + " extras";
    expect_record(last().reaction_a, r.a_id, r.a_value, r.a0, r.a1, r.a2, label.c_str());
    expect_record(last().reaction_b, r.b_id, r.b_value, r.b0, r.b1, r.b2, label.c_str());
    EXPECT_EQ(last().attacker, attacker->handle);
  }
}

// A count beyond what the native takes, or below 0, faults the thread
// through the bounded reader: nothing is hurt, nothing read past the stack.
TEST_F(EntityDamageNatives, ExtrasCountOutOfRangeHurtsNothing) {
  // 12 is the highest valid count, so 13 is the first one too many; -1 and 200 test a negative and
  // a far larger value.
  for (float count : {13.0f, -1.0f, 200.0f}) {
    std::unique_ptr<script_library_function> native;
    for (const script_core_native& e : entity_damage_natives())
      if (std::string(e.name) == "slf__entity__apply_damage_with_react_and_scales__num__entity__t")
        native.reset(e.make(nullptr));
    // Stops the test if the name is not in the list, since the null pointer would otherwise be
    // passed to the call below.
    ASSERT_NE(native, nullptr);
    // Each count gets its own thread, so the fault left by one cannot affect the next.
    native_test_thread t;
    t.word(victim->handle);
    t.num(1);
    t.word(attacker->handle);
    // No extras were pushed, so a reader that believed this count would go beyond the arguments
    // put on the stack.
    t.num(count);
    t.call(native.get());
    EXPECT_TRUE(heard().empty()) << count;
  }
  // Eleven: nine extras, all read.
  std::vector<uint32_t> args{victim->handle, f(1), attacker->handle};
  // The extras are 2 to 10, so e5 is 7 and e6 to e8 are 8, 9 and 10. The count is 2 + 9 = 11, and
  // e9, the secondary's value, falls back to 0.
  for (int i = 0; i < 9; ++i) args.push_back(f(static_cast<float>(i + 2)));
  args.push_back(f(11));
  call("slf__entity__apply_damage_with_react_and_scales__num__entity__t", args);
  ASSERT_EQ(heard().size(), 1u);
  expect_record(last().reaction_b, 7, 0, 8, 9, 10, "e9 left at its default");
}

// The position forms: aimed from the given point; the no-physics form
// differs only in flags 16.
TEST_F(EntityDamageNatives, PositionedScalesAndTheNoPhysicsFlag) {
  const char* forms[] = {"slf__entity__apply_damage_with_react_and_scales_at_pos__num__vector3d__entity__t",
                         "slf__entity__apply_damage_with_react_and_scales_at_pos_no_physics__num__vector3d__entity__t"};
  std::vector<damage_info> got;
  for (const char* form : forms) {
    // The count is 4 here: damage, point, attacker and one extra. The point counts as one argument
    // although it fills three words.
    call(form, {victim->handle, f(3), f(10), f(0), f(5), attacker->handle, f(4), f(4)});
    // Stores a copy, because the next form's hit may move the list that last() refers into.
    got.push_back(last());
  }
  ASSERT_EQ(got.size(), 2u);
  expect_near(got[0].position, {10, 0, 5}, "at the point");
  expect_near(got[0].direction, {0, 0, -1}, "towards the victim");
  expect_record(got[0].reaction_a, 4, 0, 1, 1, 1, "e0");
  EXPECT_EQ(got[0].flags & 16u, 0u);
  EXPECT_EQ(got[1].flags & 16u, 16u);
  // Setting bit 16 on both sides hides the one expected difference, so all the other flags must
  // match.
  EXPECT_EQ(got[0].flags | 16u, got[1].flags | 16u);
  EXPECT_EQ(got[0].attacker, got[1].attacker);
}

// An explosion on anyone but the hero is mode 4 with the extra vector; the
// hero reacts with reaction 6 and keeps the zero vector.
TEST_F(EntityDamageNatives, ExplosionsForHeroAndOthers) {
  EXPECT_TRUE(call("slf__entity__apply_explosive_damage__num__vector3d__vector3d__t",
                   {victim->handle, f(2), f(10), f(-2), f(0), f(0), f(9), f(0)})
                  .empty());
  EXPECT_EQ(last().damage_kind, 4);
  expect_near(last().third_vector, {0, 9, 0}, "the extra vector");
  // The blast at (10, -2, 0) is below the victim: (0, 2, 0) normalises to (0, 1, 0).
  expect_near(last().direction, {0, 1, 0}, "from the blast");

  // The same call is repeated with just the hero bit changed, so the differences below come from
  // that bit alone.
  victim->flags2 |= entity_base::flags2_hero;
  call("slf__entity__apply_explosive_damage__num__vector3d__vector3d__t",
       {victim->handle, f(2), f(10), f(-2), f(0), f(0), f(9), f(0)});
  EXPECT_EQ(last().damage_kind, 3);
  expect_record(last().reaction_a, 6, 0, 1, 1, 1, "hero primary");
  expect_record(last().reaction_b, 6, 0, 1, 1, 1, "hero secondary");
  expect_near(last().third_vector, {0, 0, 0}, "the hero keeps the zero vector");
  victim->flags2 &= ~entity_base::flags2_hero;
}

// Nothing is hurt and 0 is answered without a damage interface.
TEST_F(EntityDamageNatives, WithoutDamageInterface) {
  EXPECT_EQ(num(call("slf__entity__apply_melee_damage__num__entity__t", {bare->handle, f(10), attacker->handle})), 0.0f);
  EXPECT_TRUE(call("slf__entity__apply_explosive_damage__num__vector3d__t", {bare->handle, f(2), f(0), f(0), f(0)}).empty());
  // The neutral answer for a scale is 1, the factor that changes nothing, not 0 as for the damage
  // dealt.
  EXPECT_EQ(num(call("slf__entity__get_damage_scale__num__t", {bare->handle, f(0)})), 1.0f);
  // at(0) throws on an empty answer, so this also proves that a word was returned, which num()
  // would not show.
  EXPECT_EQ(call("slf__entity__get_last_entity_that_damaged_me__t", {bare->handle}).at(0), 0u);
}

TEST_F(EntityDamageNatives, ScalesAndLastAttacker) {
  // The form with one number sets every slot to 2, the next call changes slot 3 alone to 0.5, and
  // the write to slot 5 is out of range and has no effect.
  call("slf__entity__set_damage_scale__num__t", {victim->handle, f(2)});
  call("slf__entity__set_damage_scale__num__num__t", {victim->handle, f(3), f(0.5f)});
  call("slf__entity__set_damage_scale__num__num__t", {victim->handle, f(5), f(9)});
  // Slots run from 0 to 4. Slots 0 and 4 still hold the common 2, slot 3 its own 0.5, and 5 and -1
  // lie outside, where the answer is 1 rather than the 9 written above.
  const struct {
    float slot, scale;
  } cases[] = {{0, 2}, {3, 0.5f}, {4, 2}, {5, 1}, {-1, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(num(call("slf__entity__get_damage_scale__num__t", {victim->handle, f(c.slot)})), c.scale) << c.slot;

  call("slf__entity__apply_melee_damage__num__entity__t", {victim->handle, f(1), attacker->handle});
  EXPECT_EQ(call("slf__entity__get_last_entity_that_damaged_me__t", {victim->handle}).at(0), attacker->handle);
}

TEST_F(EntityDamageNatives, DamageFlags) {
  call("slf__entity__enable_push_away_force_on_damage__num__t", {victim->handle, f(0)});
  // The bit means "no push-away", so enabling clears it and disabling sets it. The pain sound bit
  // is inverted in the same way; the fall bit is not.
  EXPECT_NE(d->flags2 & damage_interface::flag2_no_push_away, 0u);
  call("slf__entity__enable_push_away_force_on_damage__num__t", {victim->handle, f(1)});
  EXPECT_EQ(d->flags2 & damage_interface::flag2_no_push_away, 0u);
  call("slf__entity__enable_die_on_fall_damage__num__t", {victim->handle, f(1)});
  EXPECT_NE(d->flags & damage_interface::flag_die_on_impact, 0u);
  // A negative number counts as off here, whereas for pain sounds -0.5 counts as on.
  call("slf__entity__enable_die_on_fall_damage__num__t", {victim->handle, f(-1)});
  EXPECT_EQ(d->flags & damage_interface::flag_die_on_impact, 0u);
  // Pain sounds switch on the absolute value against 0.0001.
  const struct {
    float value;
    // The expected state of the "no pain sounds" bit, so it is true where the number passed counts
    // as off. 0.0001 itself is still off; the value must exceed it.
    bool silent;
  } pains[] = {{-0.5f, false}, {0.0001f, true}, {0.00011f, false}, {0.0f, true}};
  for (const auto& c : pains) {
    call("slf__entity__enable_pain_sounds__num__t", {victim->handle, f(c.value)});
    EXPECT_EQ((d->flags2 & damage_interface::flag2_no_pain_sounds) != 0, c.silent) << c.value;
  }
  // This flag alone is enough for the native to answer 1.
  d->flags |= damage_interface::flag_death_immune_a;
  EXPECT_EQ(num(call("slf__entity__is_immune_to_death_from_damage__t", {victim->handle})), 1.0f);
}

// The switches land on the bits the hit paths read: a combat hit skips its
// push-away on second-word bit 6, and the damage path keeps a surviving
// victim's AI uninformed and its pain sound unposted on bit 7.
TEST_F(EntityDamageNatives, TheSwitchesSetTheBitsTheHitPathsRead) {
  // Starting from 0 lets the whole word be compared: 0x40 after the first switch, then 0x40 + 0x80
  // = 0xC0, which also shows that the second switch keeps the first one's bit.
  d->flags2 = 0;
  call("slf__entity__enable_push_away_force_on_damage__num__t", {victim->handle, f(0)});
  EXPECT_EQ(d->flags2, 0x40u);
  call("slf__entity__enable_pain_sounds__num__t", {victim->handle, f(0)});
  EXPECT_EQ(d->flags2, 0xC0u);
}

// The hero's invulnerability is counted by the mission manager: two holds
// and one release leave it held with the flag clear; a release with none
// held changes nothing.
TEST_F(EntityDamageNatives, HeroInvulnerabilityCount) {
  // The manager is a global, so the old pointer is kept and put back before the local one is
  // destroyed at the end of the test.
  mission_manager* previous = g_mission_manager;
  auto manager = std::make_unique<mission_manager>();
  g_mission_manager = manager.get();
  victim->flags2 |= entity_base::flags2_hero;
  const auto set = [&](float on) { call("slf__entity__set_invulnerable__num__t", {victim->handle, f(on)}); };
  const auto flag = [&] { return num(call("slf__entity__is_invulnerable__t", {victim->handle})); };
  set(1);
  set(1);
  EXPECT_EQ(manager->hero_invulnerable_count, 2);
  EXPECT_EQ(flag(), 1.0f);
  set(0);
  EXPECT_EQ(manager->hero_invulnerable_count, 1);
  // The flag follows the latest call, not the count: one hold remains, yet the flag already reads
  // 0.
  EXPECT_EQ(flag(), 0.0f);
  set(0);
  EXPECT_EQ(manager->hero_invulnerable_count, 0);
  set(1);
  set(0);
  set(0);
  EXPECT_EQ(manager->hero_invulnerable_count, 0) << "never below 0";
  // The flag is set by hand while the count is 0, so the release that follows would visibly clear
  // it if it did more than return.
  victim->flags2 |= entity_base::flags2_invulnerable;
  set(0);
  EXPECT_EQ(flag(), 1.0f) << "a release with none held leaves the flag";
  g_mission_manager = previous;
  victim->flags2 &= ~(entity_base::flags2_hero | entity_base::flags2_invulnerable);

  // Anyone else just takes the flag.
  call("slf__entity__set_invulnerable__num__t", {attacker->handle, f(1)});
  // The attacker has no hero bit, so the flag is set and cleared directly and a single release is
  // enough.
  EXPECT_EQ(num(call("slf__entity__is_invulnerable__t", {attacker->handle})), 1.0f);
  call("slf__entity__set_invulnerable__num__t", {attacker->handle, f(0)});
  EXPECT_EQ(num(call("slf__entity__is_invulnerable__t", {attacker->handle})), 0.0f);
}

// ---- the rows, through the script machine ----

// Live calls on the mannequin (100 of 100 hit points), then every native
// on a gone entity: its arguments taken, the neutral answer, nobody hurt.
// The variadic ones take their extras through the bounded reader: a count
// past the ten extras faults the thread and hurts nothing.
constexpr const char* damage_rows = R"(
entity__apply_damage__num                                      | actor0 num 10                   | mannequin | none  | hp=90  | 1
entity__apply_damage__num                                      | actor0 num 0                    | mannequin | none  | hp=100 | 1
entity__apply_melee_damage__num__entity                        | actor0 num 30 dead              | mannequin | num 30  | hp=70  | 1
entity__apply_damage_with_react_and_scales__num__entity        | actor0 num 10 null count 2      | mannequin | any1  | hp=90  | 1
entity__apply_damage_with_react_and_scales__num__entity        | actor0 num 10 null num 1 num 0 num 0 count 5 | mannequin | any1  | hp=90  | 1
entity__apply_damage_with_react_and_scales__num__entity        | actor0 num 10 null num 1 num 0 num 0 num 0 num 0 num 0 num 0 num 0 num 0 num 0 count 12 | mannequin | any1  | hp=90  | 1
entity__apply_damage_with_react_and_scales__num__entity        | actor0 num 10 null rawcount 13  | mannequin | fault | hp=100 | 1
entity__apply_damage_with_react_and_scales__num__entity        | actor0 num 10 null rawcount -1  | mannequin | fault | hp=100 | 1
entity__set_invulnerable__num                                  | actor0 num 1                    | mannequin | none  | hp=100 | 1
entity__is_invulnerable                                        | actor0                          | mannequin | num 0 | -      | 1
entity__is_immune_to_death_from_damage                         | actor0                          | mannequin | num 0 | -      | 1
entity__get_last_entity_that_damaged_me                        | actor0                          | mannequin | word 0 | -      | 1
entity__get_damage_scale__num                                  | actor0 num 0                    | mannequin | num 1 | -      | 1
entity__get_damage_scale__num                                  | actor0 num 5                    | mannequin | num 1 | -      | 1
entity__apply_damage__num                                      | dead num 0                      | mannequin | none  | hp=100 | 1
entity__apply_melee_damage__num__entity                        | dead num 0 dead                 | mannequin | num 0 | hp=100 | 1
entity__apply_damage_with_react__num__num__num__entity         | dead num 0 num 0 num 0 dead     | mannequin | num 0 | hp=100 | 1
entity__apply_damage_with_react_at_pos__num__num__num__vector3d__entity | dead num 0 num 0 num 0 vec 0 0 0 dead | mannequin | num 0 | hp=100 | 1
entity__apply_damage_with_directed_react__num__num__num__vector3d | dead num 0 num 0 num 0 vec 0 0 0 | mannequin | num 0 | hp=100 | 1
entity__apply_web_damage__num                                  | dead num 0                      | mannequin | num 0 | hp=100 | 1
entity__apply_web_damage_with_directed_react__num__num__num__vector3d | dead num 0 num 0 num 0 vec 0 0 0 | mannequin | num 0 | hp=100 | 1
entity__apply_damage_with_react_and_scales__num__entity        | dead num 0 dead count 2         | mannequin | num 0 | hp=100 | 1
entity__apply_damage_with_react_and_scales_at_pos__num__vector3d__entity | dead num 0 vec 0 0 0 dead count 3 | mannequin | num 0 | hp=100 | 1
entity__apply_damage_with_react_and_scales_at_pos_no_physics__num__vector3d__entity | dead num 0 vec 0 0 0 dead count 3 | mannequin | num 0 | hp=100 | 1
entity__apply_explosive_damage__num__vector3d                  | dead num 0 vec 0 0 0            | mannequin | none  | hp=100 | 1
entity__apply_explosive_damage__num__vector3d__vector3d        | dead num 0 vec 0 0 0 vec 0 0 0  | mannequin | none  | hp=100 | 1
entity__get_last_entity_that_damaged_me                        | dead                            | mannequin | word 0 | hp=100 | 1
entity__set_damage_scale__num__num                             | dead num 0 num 0                | mannequin | none  | hp=100 | 1
entity__set_damage_scale__num                                  | dead num 0                      | mannequin | none  | hp=100 | 1
entity__get_damage_scale__num                                  | dead num 0                      | mannequin | num 1 | hp=100 | 1
entity__set_invulnerable__num                                  | dead num 0                      | mannequin | none  | hp=100 | 1
entity__is_invulnerable                                        | dead                            | mannequin | num 0 | hp=100 | 1
entity__is_immune_to_death_from_damage                         | dead                            | mannequin | num 0 | hp=100 | 1
entity__enable_push_away_force_on_damage__num                  | dead num 0                      | mannequin | none  | hp=100 | 1
entity__enable_die_on_fall_damage__num                         | dead num 0                      | mannequin | none  | hp=100 | 1
entity__enable_pain_sounds__num                                | dead num 0                      | mannequin | none  | hp=100 | 1
)";

// Each row starts afresh: the first leaves 90 hit points and the next, with 0 points, expects 100
// again. Row names omit the "slf__" and "__t" that call() needs. A count of 12 with ten extras is
// accepted and takes 10 points, while 13 and -1 fault and leave 100.
TEST(EntityDamageNativeRows, LiveDeadAndBoundaryCalls) { native_case_run_table(damage_rows, entity_damage_natives()); }

}  // namespace
