/*
 * Checks the hero's defence operations by setting his fields directly, calling one operation and
 * comparing the fields it leaves behind. Most tests walk a table of rows, and since one hero
 * serves all rows of a test, each row first writes back the inputs an earlier one may have
 * changed. What the hero asks of the rest of the game goes through hero_world, whose members are
 * replaced by fakes that read their answers from the fixture through a global pointer. Those fakes
 * therefore have to be uninstalled before the pointer is cleared. Three fixtures split the work:
 * the input gates, the blocked-attack record with the block timers, and the surface operations.
 */
#include "hero/interface/hero_defence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/framework/combat/combo_move_data.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "ai/names/state_exit_code.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/hero_kit.h"
#include "hero/cameras/game_axis.h"
#include "hero/interface/hero_records_test_support.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player/swing_param_block.h"
#include "hero/player_interface/webs/web_line.h"
#include "hero/interface/hero_world.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/line_info.h"

namespace {

// Short names for the three controls; the two evades have one each, which is what the gate tests
// rely on.
constexpr int32_t evade = player_command_evade;
constexpr int32_t air_evade = player_command_air_evade;
constexpr int32_t block = player_command_block;

// ---- the gates ----

class HeroDefenceGates : public hero_test::records_fixture<> {
 protected:
  void SetUp() override {
    records_fixture::SetUp();
    // The gates read the deflection through this pointer, so a test steers the stick by writing
    // stick.magnitude.
    q().axis_controls[0] = &stick;
    stick.magnitude = 0.0f;
  }
  void TearDown() override {
    // The stick is a member of this fixture, so the hero must let go of it before the base fixture
    // takes him down.
    q().axis_controls[0] = nullptr;
    records_fixture::TearDown();
  }
  // The control's flags as the base frame leaves them, switched off or not.
  void set_control(int32_t i, bool down, bool released, bool disabled) {
    set_command(i, down, false, released);
    uint16_t& f = command(i).flags;
    // The bit is cleared as well as set, so a row that switches its control off does not leave it
    // off for the next one.
    f = static_cast<uint16_t>(disabled ? (f | game_control::flag_disabled) : (f & ~game_control::flag_disabled));
  }
  player_axis_control stick;
};

// One call of an evade gate: the state before it, the answer, and whether the gate is armed
// afterwards. The last matters as much as the answer, because the call itself may arm the gate.
struct gate_case {
  const char* name;
  bool forced;
  bool armed;
  bool down;
  bool released;  // the control reports it was let go
  bool disabled;
  // Goes into cooldown_5, which is_evade_locked reads. The rows show that only a value above 0
  // locks: 0.2 does, while 0 and -0.1 do not.
  float lockout;
  float stick;
  bool answer;
  bool armed_after;
};

// Runs the same rows through both gates. In the switched-off row the release report is ignored,
// but the control is not down either, so the gate ends armed and still refuses. In the forced row
// the control is up and the gate nevertheless stays disarmed, because a forced evade answers
// before arming is looked at.
TEST_F(HeroDefenceGates, BothEvadeGatesAnswerByArmingLockOutAndStickOnTheirOwnControl) {
  const gate_case cases[] = {
      {"pushed and held, armed", false, true, true, false, false, 0.0f, 0.8f, true, true},
      {"the stick at the threshold is not pushed", false, true, true, false, false, 0.0f, 0.3f, false, true},
      {"the stick just above it is", false, true, true, false, false, 0.0f, 0.31f, true, true},
      {"held after an evade: not armed again", false, false, true, false, false, 0.0f, 0.8f, false, false},
      {"let go: armed again, but not down", false, false, false, false, false, 0.0f, 0.8f, false, true},
      {"the release bit re-arms a held control", false, false, true, true, false, 0.0f, 0.8f, true, true},
      {"switched off: not down, so armed but no evade", false, false, true, true, true, 0.0f, 0.8f, false, true},
      {"the lock-out runs", false, true, true, false, false, 0.2f, 0.8f, false, true},
      {"a lock-out run out below 0 does not hold", false, true, true, false, false, -0.1f, 0.8f, true, true},
      {"forced: fires whatever the inputs", true, false, false, false, false, 1.0f, 0.0f, true, false},
  };
  // Pairs each gate with its own control and with the one it must ignore; the member pointer lets
  // both run through the same loop.
  struct gate {
    const char* name;
    int32_t command;
    int32_t other;
    bool (quellan_dvx_player_interface::*ask)();
  };
  const gate gates[] = {{"ground", evade, air_evade, &quellan_dvx_player_interface::wants_ground_evade},
                        {"air", air_evade, evade, &quellan_dvx_player_interface::wants_evade}};
  for (const gate& g : gates) {
    for (const gate_case& c : cases) {
      // All inputs are written for every row, since the call before may have armed the gate and
      // the row before may have forced the evade.
      q().forced_evade.active = c.forced ? 1 : 0;
      q().evade_armed = c.armed ? 1 : 0;
      q().cooldowns.cooldown_5 = c.lockout;
      stick.magnitude = c.stick;
      set_control(g.command, c.down, c.released, c.disabled);
      // The other control is kept up, so a true answer can come only from the gate's own control.
      set_control(g.other, false, false, false);
      EXPECT_EQ((q().*g.ask)(), c.answer) << g.name << ": " << c.name;
      EXPECT_EQ(q().is_evade_armed(), c.armed_after) << g.name << ": " << c.name;
    }
    // The other gate's control held does nothing for this one.
    q().forced_evade.active = 0;
    // Everything but the gate's own control now speaks for an evade: armed, no lock-out, stick
    // fully pushed. A false answer then shows that the other control was not read.
    q().evade_armed = 1;
    q().cooldowns.cooldown_5 = 0.0f;
    stick.magnitude = 1.0f;
    set_control(g.command, false, false, false);
    set_control(g.other, true, false, false);
    EXPECT_FALSE((q().*g.ask)()) << g.name;
  }
}

// Follows one press through its whole life: fire, stay down without firing again, let go, press
// again. The gate never disarms itself, so the test has to do that where the evade would.
TEST_F(HeroDefenceGates, AnEvadeFiresAgainOnlyAfterTheControlIsLetGo) {
  stick.magnitude = 1.0f;
  q().evade_armed = 1;
  set_control(evade, true, false, false);
  ASSERT_TRUE(q().wants_ground_evade());
  q().set_evade_armed(false);  // what the evade does when it starts
  // Nothing changes between these calls, which shows that asking again and again while the control
  // is held does not arm the gate.
  for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(q().wants_ground_evade()) << "still held, frame " << frame;
  // This call answers false because the control is up, but it arms the gate, and the next press
  // depends on that.
  set_control(evade, false, true, false);
  EXPECT_FALSE(q().wants_ground_evade()) << "let go";
  set_control(evade, true, false, false);
  EXPECT_TRUE(q().wants_ground_evade()) << "pressed again";
}

// Like gate_case, for the block. It has no forced field and no switched-off field, as the block
// gate knows no forced start and these rows keep the control switched on.
struct block_case {
  const char* name;
  bool armed;
  bool down;
  bool released;
  float stick;
  float lockout;
  bool answer;
  bool armed_after;
};

TEST_F(HeroDefenceGates, TheBlockGateLetsAPushedStickBlockOnlyInsideTheEvadeLockOut) {
  const block_case cases[] = {
      {"held, stick at rest", true, true, false, 0.0f, 0.0f, true, true},
      {"held, stick at rest, lock-out running", true, true, false, 0.3f, 0.5f, true, true},
      {"held, stick pushed: an evade could start", true, true, false, 0.9f, 0.0f, true, true},
      {"held, stick pushed, no evade possible", true, true, false, 0.9f, 0.5f, false, true},
      {"not down", true, false, false, 0.0f, 0.0f, false, true},
      {"disarmed and held", false, true, false, 0.0f, 0.0f, false, false},
      {"disarmed, the release bit re-arms", false, true, true, 0.0f, 0.0f, true, true},
      {"disarmed and up: armed for next time", false, false, false, 0.0f, 0.0f, false, true},
  };
  for (const block_case& c : cases) {
    // Written for each row because a disarmed row may leave the gate armed, as the one with the
    // release report does.
    q().block_armed = c.armed ? 1 : 0;
    q().cooldowns.cooldown_5 = c.lockout;
    stick.magnitude = c.stick;
    set_control(block, c.down, c.released, false);
    EXPECT_EQ(q().wants_block(0.0f), c.answer) << c.name;
    EXPECT_EQ(q().is_block_armed(), c.armed_after) << c.name;
  }
}

// The gates only report and do not use up their arming, so several can be asked in a row without
// setting the flags again.
TEST_F(HeroDefenceGates, TheStatesRowsReachTheirOwnGates) {
  q().evade_armed = 1;
  q().block_armed = 1;
  stick.magnitude = 1.0f;
  // The ground states' evade is the EVADE control's, the flight's the
  // AIR_EVADE control's.
  set_control(evade, true, false, false);
  EXPECT_TRUE(q().wants_ground_evade());
  // Asked with the stick pushed and the shared flag armed, so only the state of the air evade's
  // own control can make this false.
  EXPECT_FALSE(q().wants_evade());
  set_control(evade, false, false, false);
  set_control(air_evade, true, false, false);
  EXPECT_FALSE(q().wants_ground_evade());
  EXPECT_TRUE(q().wants_evade());
  // The block, as the hero's states and, through the base class, the
  // combat states ask.
  stick.magnitude = 0.0f;
  // With the stick centred the lock-out plays no part, so the block's answer rests on its control,
  // the arming, the player kind and free hands.
  set_control(block, true, false, false);
  EXPECT_TRUE(q().wants_block(0.0f));
  // Asked through the base class, the question must reach the same gate and give the same answer.
  player_interface& base = q();
  EXPECT_TRUE(base.wants_block(0.0f));
}

// ---- the blocked attack ----

struct fake_records {
  // The answers the fake services give. A test changes these fields between calls instead of
  // installing new fakes.
  bool from_param = false;
  int32_t damage = 0;
  uint32_t weapon_id = 0;
  float variance = 1.0f;
  hero_blocked_source_kind source_kind = hero_blocked_source_kind::none;
  int32_t source_damage = 0;
};
// The fakes are lambdas without captures, so they can reach a fixture's answers only through a
// global. It is set while a HeroBlockedAttack test runs and null otherwise.
fake_records* g_records = nullptr;

// Starts from the services in place and replaces only the five the blocked-attack record asks, so
// the other members keep their answers.
hero_world_services fake_defence() {
  hero_world_services s = hero_world();
  s.move_damage_from_param = [](const param_block_creatable_class*) { return g_records->from_param; };
  s.move_damage = [](const param_block_creatable_class*) { return g_records->damage; };
  s.weapon_identifier = [](const weapon_record*) { return g_records->weapon_id; };
  s.weapon_variance_sample = [](const weapon_record*) { return g_records->variance; };
  // The source itself is ignored and its damage is reported for every kind, which lets a row show
  // that a melee source's damage is dropped.
  s.classify_source = [](entity_base*, int32_t* damage) {
    *damage = g_records->source_damage;
    return g_records->source_kind;
  };
  return s;
}

// A hero who is already blocking, with separate entities for the attacker, the weapon and the
// weapon's owner, so that a handle stored in the wrong field would show.
class HeroBlockedAttack : public hero_test::hero_fixture<> {
 protected:
  void SetUp() override {
    hero_fixture::SetUp();
    g_records = &records;
    // Must be read before the fakes go in; afterwards hero_world would hand back the fake.
    default_classify = hero_world().classify_source;
    install = std::make_unique<scoped_install<hero_world_services>>(hero_world, fake_defence());
    attacker = std::make_unique<hero_test::test_owner>();
    weapon_entity = std::make_unique<hero_test::test_owner>();
    thrower = std::make_unique<hero_test::test_owner>();
    // Without this flag register_blocked_attack returns false at once and records nothing.
    q().block_flags[0] = 1;  // blocking
    // A handle of 0 means nobody in the record, so the handle checks would prove nothing if these
    // entities had none.
    ASSERT_NE(attacker->handle, 0u);
    ASSERT_NE(thrower->handle, 0u);
  }
  void TearDown() override {
    // The fakes read through g_records, so they are taken out before it becomes null.
    install.reset();
    g_records = nullptr;
    attacker.reset();
    weapon_entity.reset();
    thrower.reset();
    hero_fixture::TearDown();
  }
  quellan_dvx_player_interface& q() { return *hero; }
  entity_base* att() { return attacker.get(); }

  // Any non-null record stands for one: the fakes read the test's answers.
  const param_block_creatable_class* a_move() { return reinterpret_cast<const param_block_creatable_class*>(&records); }
  // The address only has to be non-null. It may be passed only while the fakes are installed,
  // since they never look at the argument.
  const weapon_record* a_weapon() { return reinterpret_cast<const weapon_record*>(&records); }

  fake_records records;
  // Kept for the test that wants the interface table read for real while the other services stay
  // faked.
  hero_blocked_source_kind (*default_classify)(entity_base*, int32_t*) = nullptr;
  std::unique_ptr<scoped_install<hero_world_services>> install;
  std::unique_ptr<hero_test::test_owner> attacker, weapon_entity, thrower;
};

// One attack as the hero receives it, followed by the record it must leave. The source's kind and
// damage matter only in rows without a move.
struct blocked_case {
  const char* name;
  bool move;
  bool from_param;
  int32_t damage;
  bool weapon;
  uint32_t weapon_id;
  hero_blocked_source_kind source;
  int32_t source_damage;
  // The damage expected in block_values[1]. Each row starts a new chain, so this is one attack's
  // value and no sum.
  float value;
  bool counterable;
  // The expected block_word: the weapon's identifier, 1 for a melee source, or 0 when no
  // identifier was taken over.
  uint32_t weapon_after;
  float variance_after;
};

// The rows with a named damage of 0 are the fine ones. With weapon 7 the attack can be countered
// although it does no damage. With the no-weapon identifier it cannot, yet identifier and variance
// are still written to the record. In the row with both a move and a gun the move's 5 counts and
// the gun's 99 is never asked for.
TEST_F(HeroBlockedAttack, EachKindOfAttackGivesItsDamageWeaponAndWhetherItCanBeCountered) {
  using k = hero_blocked_source_kind;
  const uint32_t none_id = hero_no_weapon_id;
  const blocked_case cases[] = {
      {"a move without its own damage", true, false, 40, false, 0, k::none, 0, 10001.0f, true, 0, 1.0f},
      {"... with a weapon: the weapon is not read", true, false, 40, true, 7, k::none, 0, 10001.0f, true, 0, 1.0f},
      {"a move's named damage", true, true, 25, false, 0, k::none, 0, 25.0f, true, 0, 1.0f},
      {"a move's named damage of 0", true, true, 0, false, 0, k::none, 0, 0.0f, false, 0, 1.0f},
      {"0 damage with a named weapon", true, true, 0, true, 7, k::none, 0, 0.0f, true, 7, 0.75f},
      {"0 damage with the no-weapon id", true, true, 0, true, none_id, k::none, 0, 0.0f, false, none_id, 0.75f},
      {"a move wins over its source", true, true, 5, false, 0, k::gun, 99, 5.0f, true, 0, 1.0f},
      {"a gun's shot", false, false, 0, false, 0, k::gun, 30, 30.0f, false, 0, 1.0f},
      {"a thrown weapon", false, false, 0, false, 0, k::thrown, 12, 12.0f, true, 0, 1.0f},
      {"a melee weapon", false, false, 0, false, 0, k::melee, 50, 0.0f, true, 1, 1.0f},
      {"a source that is no weapon", false, false, 0, false, 0, k::none, 50, 0.0f, false, 0, 1.0f},
  };
  for (const blocked_case& c : cases) {
    records.from_param = c.from_param;
    records.damage = c.damage;
    records.weapon_id = c.weapon_id;
    // Differs from the default of 1, so a variance of 0.75 in the record proves that the weapon
    // was read.
    records.variance = 0.75f;
    records.source_kind = c.source;
    records.source_damage = c.source_damage;
    q().block_flags[2] = 0;  // a new chain
    // An attack that can't be countered does not touch this field, so the 0 expected for such rows
    // holds only if it is set here.
    q().block_entity = 0;
    // Leftovers no row expects: they show that the weapon fields are reset for each blocked attack
    // and not just when a weapon is given.
    q().block_word = 12345;
    q().block_values[0] = 9.0f;
    ASSERT_TRUE(q().register_blocked_attack(att(), 0, c.move ? a_move() : nullptr, c.weapon ? a_weapon() : nullptr,
                                            weapon_entity.get(), thrower.get(), 0))
        << c.name;
    EXPECT_FLOAT_EQ(q().block_values[1], c.value) << c.name;
    EXPECT_EQ(q().counterable != 0, c.counterable) << c.name;
    EXPECT_EQ(q().block_word, c.weapon_after) << c.name;
    EXPECT_FLOAT_EQ(q().block_values[0], c.variance_after) << c.name;
    // Stored for every blocked attack, while the counter attacker on the next line depends on
    // whether the attack can be countered.
    EXPECT_EQ(q().block_handles[0], att()->handle) << c.name;
    EXPECT_EQ(q().get_counter_attacker(), c.counterable ? att()->handle : 0u) << c.name;
    EXPECT_EQ(q().get_blocked_source_owner(), thrower.get()->handle) << c.name;
  }
}

// With the default reads a real move record decides: its word 2 bit 31 makes
// the blocked damage its "damage" value (0 when absent); without the bit the
// move counts as one without its own damage.
TEST_F(HeroBlockedAttack, AMoveRecordsFlagAndDamageValueGiveTheBlockedDamage) {
  // With the fakes gone the record's flag and value are read by the hero's own functions, so this
  // test has to pass a true move record and not a_move().
  install.reset();  // the defaults
  struct row {
    const char* name;
    bool from_param;
    bool has_damage;
    float value;
  };
  const row rows[] = {{"flag and value", true, true, 25.0f},
                      {"flag without a value", true, false, 0.0f},
                      {"a value without the flag", false, true, hero_unnamed_move_damage}};
  for (const row& r : rows) {
    combo_move_data move;
    // Word 2 is counted from 1, so it is flags[1], and bit 31 is its highest bit. It is cleared as
    // well as set, so that no row leans on the value a new record starts with.
    move.flags[1] = r.from_param ? move.flags[1] | 0x80000000u : move.flags[1] & ~0x80000000u;
    // The value is stored under compute_string_hash while the hero looks it up with
    // mash_name_hash. The first row yields 25 only if both give the same key for the same name.
    if (r.has_damage) move.params().set_int(compute_string_hash("damage"), 25);
    q().block_flags[2] = 0;
    ASSERT_TRUE(q().register_blocked_attack(att(), 0, &move, nullptr, weapon_entity.get(), thrower.get(), 0))
        << r.name;
    // The flag alone decides where the damage comes from: with the flag but no value it is 0, and
    // a value of 25 without the flag is passed over for 10001.
    EXPECT_FLOAT_EQ(q().block_values[1], r.value) << r.name;
  }
}

// Puts the default source reader back between the fakes, so the order of its interface checks is
// tested on tables built here.
TEST_F(HeroBlockedAttack, TheSourcesWeaponInterfacesAreAskedGunFirstThenThrownThenMelee) {
  hero_world_services s = fake_defence();
  s.classify_source = default_classify;
  // Lies on top of the fixture's install and ends with the test body, before TearDown removes the
  // one below, so the two are undone in reverse order.
  scoped_install<hero_world_services> real_sources(hero_world, s);
  // The gun and the thrown weapon each come with a melee interface. Were melee asked first, both
  // rows would show the identifier 1.
  struct sources_case {
    const char* name;
    std::vector<uint32_t> types;
    bool counterable;
    uint32_t weapon;
  };
  const sources_case cases[] = {
      {"gun and melee: a shot", {interface_type_gun_weapon, interface_type_melee_weapon}, false, 0},
      {"thrown and melee: thrown", {interface_type_thrown_weapon, interface_type_melee_weapon}, true, 0},
      {"melee alone", {interface_type_melee_weapon}, true, hero_melee_weapon_id},
      {"no weapon interface", {interface_type_damage}, false, 0},
      {"no interface table", {}, false, 0},
  };
  for (const sources_case& c : cases) {
    hero_test::test_owner source;
    // An empty list gives the source no table at all, which is a different path from a table
    // holding no weapon interface.
    if (!c.types.empty()) {
      source.interfaces = new entity_interface_table();
      for (uint32_t t : c.types) interface_table_insert(source.interfaces, new entity_test::test_interface(t));
    }
    q().block_flags[2] = 0;
    ASSERT_TRUE(q().register_blocked_attack(att(), 0, nullptr, nullptr, &source, nullptr, 0)) << c.name;
    EXPECT_EQ(q().counterable != 0, c.counterable) << c.name;
    EXPECT_EQ(q().block_word, c.weapon) << c.name;
    // The reader reports a damage of 0 for each kind, so here only the counter flag and the
    // identifier tell the sources apart.
    EXPECT_FLOAT_EQ(q().block_values[1], 0.0f) << c.name << ": no damage value is known yet";
  }
}

// Walks one chain from start to end: 20, then 20 + 15 = 35, then a call while not blocking, then a
// fresh 5. The sum itself is not cleared when the chain ends; the next blocked attack merely no
// longer adds to it.
TEST_F(HeroBlockedAttack, DamageSumsOverAChainAndAnUnblockedCallEndsIt) {
  records.from_param = true;
  records.damage = 20;
  ASSERT_TRUE(q().register_blocked_attack(att(), 0, a_move(), nullptr, nullptr, nullptr, 0));
  records.damage = 15;
  ASSERT_TRUE(q().register_blocked_attack(att(), 0, a_move(), nullptr, nullptr, nullptr, 0));
  EXPECT_FLOAT_EQ(q().block_values[1], 35.0f);
  EXPECT_EQ(q().block_flags[2], 1);

  // The block drops: the call is not a block and the chain ends.
  q().block_flags[0] = 0;
  // A marker value: a blocked attack would have reset it to 0, so finding 3 again shows that the
  // refused call left before the reset.
  q().block_word = 3;
  EXPECT_FALSE(q().register_blocked_attack(att(), 0, a_move(), nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(q().block_flags[2], 0);
  EXPECT_EQ(q().block_word, 3u) << "an unblocked attack leaves the record alone";
  EXPECT_FLOAT_EQ(q().block_values[1], 35.0f);

  // Blocking again starts a new sum.
  q().block_flags[0] = 1;
  records.damage = 5;
  ASSERT_TRUE(q().register_blocked_attack(att(), 0, a_move(), nullptr, nullptr, nullptr, 0));
  // It would be 40 if the refused call had not ended the chain.
  EXPECT_FLOAT_EQ(q().block_values[1], 5.0f);
}

// The handles follow different rules when a participant is missing. Those of the attacker stay as
// they were, although this attack with its damage of 10 could be countered, while the handle of
// the source's owner is cleared.
TEST_F(HeroBlockedAttack, WithoutAnAttackerOrASourceTheirHandlesAreKeptOrCleared) {
  records.from_param = true;
  records.damage = 10;
  // Three different values, so that a handle copied into the wrong field can't pass unnoticed.
  q().block_handles[0] = 77;
  q().block_entity = 78;
  q().block_handles[1] = 79;
  // A source owner without a source is no source owner.
  ASSERT_TRUE(q().register_blocked_attack(nullptr, 0, a_move(), nullptr, nullptr, thrower.get(), 0));
  EXPECT_EQ(q().block_handles[0], 77u);
  EXPECT_EQ(q().block_entity, 78u);
  EXPECT_EQ(q().block_handles[1], 0u);
}

// Calls the operation once in the blocking state and once in each of two others. The two timers
// start with different values, so each is checked on its own.
TEST_F(HeroBlockedAttack, TheBlockTimersResetOutsideTheBlockingState) {
  for (int32_t state : {hero_state_blocking, hero_state_standing, hero_state_combat}) {
    q().state_id = state;
    q().block_limits[0] = 1.5f;
    q().block_limits[1] = 2.5f;
    q().keep_block_timers();
    const bool kept = state == hero_state_blocking;
    EXPECT_FLOAT_EQ(q().block_limits[0], kept ? 1.5f : hero_block_timer_reset) << state;
    EXPECT_FLOAT_EQ(q().block_limits[1], kept ? 2.5f : hero_block_timer_reset) << state;
  }
}

// ---- the surface attach and the swing's ground avoidance ----

struct ground_probe {
  // Whether the scripted ground is there. Without a hit the fake leaves the line's position and
  // normal as they came.
  bool hit = false;
  vector3d position{0.0f, 0.0f, 0.0f};
  vector3d normal{0.0f, 1.0f, 0.0f};
  // The lines as they were passed in, copied before the fake writes its hit, so a test can check
  // where the hero looked.
  std::vector<line_info> asked;
};
// Set for the length of a HeroSurfaceOps test, as the fake services have no other way to reach the
// fixture.
ground_probe* g_probe = nullptr;

// One call to the crawl layer service. The line's fields are copied, because the hero passes it by
// reference.
struct crawl_layer_call {
  vector3d start, end, hit, normal;
  bool from_transition;
};
std::vector<crawl_layer_call>* g_crawl_layer = nullptr;

// The kit hero (interfaces, AI core and ALS) standing at (0, 1, 0),
// upright and facing +z, with a scripted ground probe and a scripted ALS
// that records its writes.
class HeroSurfaceOps : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_kit_bind_classes();
    hero = make_test_hero();
    ASSERT_NE(hero->player, nullptr);
    ASSERT_NE(hero->physical, nullptr);
    ASSERT_NE(hero->standing, nullptr);
    ASSERT_NE(hero->als, nullptr);
    ASSERT_NE(pi().swing_params, nullptr);
    // A row without a swing block sets the hero's pointer to null; this copy is what later rows
    // and TearDown put back.
    kept_block = pi().swing_params;
    ASSERT_NE(pi().webs[0], nullptr);
    ASSERT_NE(pi().webs[1], nullptr);
    // The hero's ALS module now writes to the scripted system, which keeps the parameters in the
    // order they were set.
    hero->als->system = &als.system;
    place({0.0f, 1.0f, 0.0f});
    orient({0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    // Together with the hero's height of 1 this sets the probe's lower end at -0.2.
    hero->standing->floor_offset_override = 1.2f;
    pi().swing_params->avoid_ground = 1;
    g_probe = &probe;
    g_crawl_layer = &crawl_layer;
    hero_world_services s = hero_world();
    // Records the question first and then answers as the real check would, by filling in hit
    // position and normal and returning true.
    s.probe_ground = [](line_info& line) {
      g_probe->asked.push_back(line);
      if (!g_probe->hit) return false;
      line.hit_position = g_probe->position;
      line.hit_normal = g_probe->normal;
      return true;
    };
    s.tell_crawl_layer = [](actor*, const line_info& l, bool from_transition) {
      g_crawl_layer->push_back({l.start, l.end, l.hit_position, l.hit_normal, from_transition});
    };
    install = std::make_unique<scoped_install<hero_world_services>>(hero_world, s);
  }
  void TearDown() override {
    // The fakes go first: they use the two globals that are cleared right after.
    install.reset();
    g_probe = nullptr;
    g_crawl_layer = nullptr;
    // GoogleTest runs TearDown even after a failed ASSERT in SetUp, so the hero and his parts may
    // be missing here.
    if (hero != nullptr && hero->player != nullptr) pi().swing_params = kept_block;
    // The scripted system belongs to the fixture, so the hero's module has to let go of it before
    // he is destroyed.
    if (hero != nullptr && hero->als != nullptr) hero->als->system = nullptr;
    hero.reset();
    world_fixture::TearDown();
  }
  quellan_dvx_player_interface& pi() { return *hero->player; }
  // Writes row 3 of the world matrix directly, the same row the avoidance reads as the hero's
  // position.
  void place(const vector3d& at) {
    matrix4x4& m = *hero->entity->world_po;
    m.m[3][0] = at.x, m.m[3][1] = at.y, m.m[3][2] = at.z;
  }
  // Sets rows 1 and 2 as given, without making them square to each other. The avoidance reads each
  // of them by itself, so a test can tilt the up axis and leave the facing alone.
  void orient(const vector3d& up, const vector3d& forward) {
    matrix4x4& m = *hero->entity->world_po;
    m.m[1][0] = up.x, m.m[1][1] = up.y, m.m[1][2] = up.z;
    m.m[2][0] = forward.x, m.m[2][1] = forward.y, m.m[2][2] = forward.z;
  }
  vector3d position() const {
    const matrix4x4& m = *hero->entity->world_po;
    return vector3d{m.m[3][0], m.m[3][1], m.m[3][2]};
  }
  // A swinging web of that hand from the anchor point, its rope that long.
  void swing_web(int hand, const vector3d& anchor, float length) {
    // Sets the rope length and its limit alike, and the web active, since the avoidance passes
    // over inactive ones. The hand is an index into webs, 0 or 1.
    web_line& w = *pi().webs[hand];
    pendulum_set_anchor(&w.anchor, nullptr, anchor);
    w.anchor.length = length;
    w.length_limit = length;
    w.set_swing_active(true);
  }

  std::unique_ptr<test_hero> hero;
  als_stand_in::scripted_system als;
  ground_probe probe;
  std::vector<crawl_layer_call> crawl_layer;
  swing_param_block* kept_block = nullptr;
  std::unique_ptr<scoped_install<hero_world_services>> install;
};

// Runs the attach with and without a transition and checks all three receivers of the line: the
// animation, the hero's line record and the crawl layer.
TEST_F(HeroSurfaceOps, TheAttachSetsTheAnimationTheSurfaceLineAndTheCrawlLayer) {
  line_info line(vector3d{0, 1, 0}, vector3d{2, 1, 0});
  line.hit_position = vector3d{1.5f, 1.0f, 0.0f};
  line.hit_normal = vector3d{-1.0f, 0.0f, 0.0f};
  line.hit_entity = 4321;  // the line's other results stay out of the surface line
  // Both start out set, so the later checks for 0 show that the attach clears them.
  pi().crawl_transition_flags[1] = pi().crawl_transition_flags[2] = 1;
  // A z scale other than 1 shows that it enters the desired distance: 0.5 * 1.6 = 0.8.
  hero->entity->set_render_scale(vector3d{1.0f, 1.0f, 1.6f});
  for (bool from_transition : {true, false}) {
    als.base.float_writes.clear();
    als.base.vector_writes.clear();
    crawl_layer.clear();
    // Set to 0 so that the line's 4321 would show up if the attach copied the whole line.
    pi().get_line_record()->hit_entity = 0;
    pi().begin_surface_attach(line, from_transition);
    const std::vector<std::pair<uint32_t, float>> floats = {
        {als_param_id::CRAWL_TYPE, 0.0f},
        {als_param_id::CRAWL_TRANSITION_TYPE, from_transition ? 1.0f : 0.0f},
        {als_param_id::DESIRED_DISTANCE, 0.8f}};
    // Compares the entire list, so an extra float write, a missing one or a changed order fails
    // the test.
    EXPECT_EQ(als.base.float_writes, floats) << from_transition;
    ASSERT_EQ(als.base.vector_writes.size(), 2u);
    EXPECT_EQ(als.base.vector_writes[0].first, static_cast<uint32_t>(als_param_id::ATTACH_NORMAL));
    EXPECT_FLOAT_EQ(als.base.vector_writes[0].second.x, -1.0f);
    EXPECT_EQ(als.base.vector_writes[1].first, static_cast<uint32_t>(als_param_id::ATTACH_POINT));
    EXPECT_FLOAT_EQ(als.base.vector_writes[1].second.x, 1.5f);

    const line_info& surface = *pi().get_line_record();
    EXPECT_FLOAT_EQ(surface.start.x, 0.0f);
    EXPECT_FLOAT_EQ(surface.end.x, 2.0f);
    EXPECT_FLOAT_EQ(surface.hit_position.x, 1.5f);
    EXPECT_FLOAT_EQ(surface.hit_normal.x, -1.0f);
    EXPECT_EQ(surface.hit_entity, 0u);
    EXPECT_EQ(pi().crawl_transition_flags[0], from_transition ? 1 : 0);
    EXPECT_EQ(pi().crawl_transition_flags[1], 0);
    EXPECT_EQ(pi().crawl_transition_flags[2], 0);

    // The service must be called exactly once for an attach, even though the hero's own record was
    // written as well.
    ASSERT_EQ(crawl_layer.size(), 1u);
    EXPECT_FLOAT_EQ(crawl_layer[0].end.x, 2.0f);
    EXPECT_FLOAT_EQ(crawl_layer[0].hit.x, 1.5f);
    EXPECT_EQ(crawl_layer[0].from_transition, from_transition);
  }
}

// One look at the ground: what the hero and the probe offer, whether the probe is asked at all,
// and which of the three outcomes follows.
struct avoid_case {
  const char* name;
  bool block;
  bool avoid;
  bool hit;
  vector3d normal;
  vector3d up;
  bool probed;
  int32_t exit_code;
  bool skims;
};

// Two rows sit exactly on a limit. A ground normal with y 0.7 is still no ground, and an up axis
// with y 0.5 already makes him land, because both comparisons ask for more than the limit. Only
// the last row touches position, standing flag and physics.
TEST_F(HeroSurfaceOps, TheGroundAvoidanceLandsSkimsOrLeavesTheSwingAlone) {
  const vector3d level{0.0f, 1.0f, 0.0f};
  const vector3d upright{0.0f, 1.0f, 0.0f};
  const vector3d leaning{0.0f, 0.5f, 0.866f};
  const avoid_case cases[] = {
      {"no swing block", false, true, true, level, upright, false, NO_EXIT, false},
      {"the avoidance is off", true, false, true, level, upright, false, NO_EXIT, false},
      {"nothing below", true, true, false, level, upright, true, NO_EXIT, false},
      {"a slope is no ground", true, true, true, vector3d{0.0f, 0.7f, 0.714f}, upright, true, NO_EXIT, false},
      {"leaning over: he lands", true, true, true, level, leaning, true, EXIT_WITH_LAND, false},
      {"upright: he skims", true, true, true, level, upright, true, NO_EXIT, true},
  };
  for (const avoid_case& c : cases) {
    // A skim moves the hero to the contact, so he is put back to y 1 for each row.
    place({0.0f, 1.0f, 0.0f});
    orient(c.up, vector3d{0.0f, 0.0f, 1.0f});
    pi().swing_params = c.block ? kept_block : nullptr;
    if (pi().swing_params != nullptr) pi().swing_params->avoid_ground = c.avoid ? 1 : 0;
    probe = ground_probe{};
    probe.hit = c.hit;
    probe.position = vector3d{0.0f, 0.1f, 0.0f};
    probe.normal = c.normal;
    // Marked as standing beforehand, so the skim's clear_standing can be seen and the other rows
    // can show that it was not called.
    hero->standing->flags |= standing_interface::flag_standing;
    hero->physical->velocity = vector3d{0.0f, -3.0f, 12.0f};
    // An exit code left from before. Expecting NO_EXIT even in the rows that return early shows
    // that it is cleared ahead of every check.
    pi().pending_exit_code = EXIT_WITH_WALL_SPLAT;

    pi().avoid_ground_while_swinging(0.0f);
    EXPECT_EQ(pi().pending_exit_code, static_cast<int32_t>(c.exit_code)) << c.name;
    // An ASSERT, because the lines below read the first recorded probe and must not run on an
    // empty list.
    ASSERT_EQ(probe.asked.size(), c.probed ? 1u : 0u) << c.name;
    if (c.probed) {
      EXPECT_FLOAT_EQ(probe.asked[0].start.y, 1.0f) << c.name;
      EXPECT_FLOAT_EQ(probe.asked[0].end.y, 1.0f - 1.2f) << c.name << ": down over the floor offset";
    }
    // At the contact's height of 0.1 only after a skim; landing asks for an exit and leaves the
    // move to others.
    EXPECT_FLOAT_EQ(position().y, c.skims ? 0.1f : 1.0f) << c.name;
    EXPECT_EQ(hero->standing->is_standing(), !c.skims) << c.name;
    EXPECT_EQ((hero->physical->flags & physical_interface::flag_attached_5) != 0, c.skims) << c.name;
    if (c.skims) {
      // Along the ground at the speed he had.
      EXPECT_NEAR(hero->physical->velocity.y, 0.0f, 1e-5f) << c.name;
      // The whole speed is kept: sqrt(3 * 3 + 12 * 12) is about 12.37, and not just the 12 he had
      // along z.
      EXPECT_NEAR(hero->physical->velocity.z, std::sqrt(9.0f + 144.0f), 1e-4f) << c.name;
      EXPECT_FLOAT_EQ(hero->physical->held_contact_point.y, 0.1f) << c.name;
      EXPECT_FLOAT_EQ(hero->physical->held_contact_normal.y, 1.0f) << c.name;
      // Gravity now points along the skim and no longer down.
      EXPECT_NEAR(hero->physical->gravity_direction.z, 1.0f, 1e-5f) << c.name;
      hero->physical->flags &= ~physical_interface::flag_attached_5;
    }
  }
}

// A velocity and a boost going in, and the expected direction, a unit vector, and speed coming
// out.
struct skim_case {
  const char* name;
  vector3d velocity;
  float boost;
  vector3d direction;  // of the new velocity
  float speed;
};

// Level ground and a hero facing +z make each choice visible. A velocity of 20 straight up has no
// part along the ground, so he goes backwards at 20. Straight down he goes the way he faces, at 20
// + 10 * 1 = 30. At rest the minimum of 8 applies.
TEST_F(HeroSurfaceOps, TheSkimTakesItsDirectionFromTheVelocityOrTheFacing) {
  const skim_case cases[] = {
      {"slow: at least 8, plus the boost", vector3d{3.0f, 0.0f, 0.0f}, 0.5f, vector3d{1, 0, 0}, 8.0f + 5.0f},
      {"at rest: the facing", vector3d{0.0f, 0.0f, 0.0f}, 0.0f, vector3d{0, 0, 1}, 8.0f},
      {"straight up the normal: backwards", vector3d{0.0f, 20.0f, 0.0f}, 0.0f, vector3d{0, 0, -1}, 20.0f},
      {"straight down into it: the facing", vector3d{0.0f, -20.0f, 0.0f}, 1.0f, vector3d{0, 0, 1}, 30.0f},
  };
  probe.hit = true;
  probe.position = vector3d{0.0f, 0.2f, 0.0f};
  for (const skim_case& c : cases) {
    // The row before left him at the contact, so he starts above it again.
    place({0.0f, 1.0f, 0.0f});
    hero->physical->velocity = c.velocity;
    pi().avoid_ground_while_swinging(c.boost);
    const vector3d v = hero->physical->velocity;
    EXPECT_NEAR(v.length(), c.speed, 1e-4f) << c.name;
    // As the expected direction is a unit vector, this product reaches the full speed only if the
    // new velocity points exactly that way.
    EXPECT_NEAR(vector3d_dot(v, c.direction), c.speed, 1e-3f) << c.name;
  }
}

// Both anchors lie 10 above the contact. The rope of 12 is cut to 10 and the one of 9 stays, so
// the avoidance never lengthens a rope.
TEST_F(HeroSurfaceOps, ASkimShortensOnlyTheActiveRopesLongerThanTheWayToTheContact) {
  probe.hit = true;
  probe.position = vector3d{0.0f, 0.0f, 0.0f};
  swing_web(0, vector3d{0.0f, 10.0f, 0.0f}, 12.0f);  // 10 from the contact: shortened
  swing_web(1, vector3d{0.0f, 10.0f, 0.0f}, 9.0f);   // already shorter: kept
  pi().avoid_ground_while_swinging(0.0f);
  EXPECT_FLOAT_EQ(pi().webs[0]->anchor.length, 10.0f);
  EXPECT_FLOAT_EQ(pi().webs[0]->length_limit, 10.0f);
  EXPECT_FLOAT_EQ(pi().webs[1]->anchor.length, 9.0f);
  EXPECT_FLOAT_EQ(pi().webs[1]->length_limit, 9.0f);
  // A web not in use is left as it is.
  swing_web(0, vector3d{0.0f, 10.0f, 0.0f}, 12.0f);
  // The same rope of 12 that was cut before now has to stay at 12, which leaves the active flag as
  // the only difference.
  pi().webs[0]->set_swing_active(false);
  // The first skim took him down to the contact; he is lifted so that the second call starts from
  // the same place.
  place({0.0f, 1.0f, 0.0f});
  pi().avoid_ground_while_swinging(0.0f);
  EXPECT_FLOAT_EQ(pi().webs[0]->anchor.length, 12.0f);
}

}  // namespace
