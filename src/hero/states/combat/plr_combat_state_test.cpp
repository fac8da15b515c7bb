/*
 * Plays the hero's combat state on a small arena and checks what it leaves on his interfaces,
 * meters, combo tracker and animation layer. The fixture swaps entries in three service tables for
 * fakes that write to and answer from one shared record, and takes them out again after each test.
 * A test builds a ground_rig, prepares the hero, enters the state through fight(), then calls one
 * step of the state directly or hands after_shared_frame an exit of its choice. Order matters
 * here: what activation reads must be set before fight(), and what activation may overwrite must
 * be set after it. Tests with several cases walk a table of rows and build a fresh rig for each,
 * so the hero starts anew every time.
 */
#include "hero/states/combat/plr_combat_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "interfaces/base/quest_event_sink.h"
#include "ai/civilian/car/ai_car_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "anim/als/machine/als_state_machine.h"
#include "core/jobs/job_queue.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"
#include "hero/cameras/game_axis.h"
#include "hero/interface/hero_hud.h"
#include "hero/names/hero_names.h"
#include "hero/player/hero_upgrades.h"
#include "hero/player_interface/attacks/combo_move_tracker_hooks.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/attacks/plr_combat_attack.h"
#include "hero/progression/combo_move_test_support.h"
#include "hero/progression/combo_move_tracker.h"
#include "hero/progression/game_meter_base.h"
#include "hero/progression/meter_data_file.h"
#include "hero/progression/meter_manager.h"
#include "hero/interface/hero_world.h"
#include "hero/states/combat/hero_combat_services.h"
#include "hero/states/air/hero_flight_test_support.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/combo_interface.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/hits/damage_receive.h"
#include "interfaces/occupant_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/line_info.h"

namespace {

using hero_ground_test::ground_rig;
using pi_t = quellan_dvx_player_interface;

// The names of the nodes in the rig's state graph. Deactivation tests look up their next state
// here by name, and the exit test removes "crawl" to show that a CRAWL exit needs a node to go to.
const std::vector<std::string> combat_nodes = {"combat",  "standing", "crawl",   "falling",
                                               "swing_launch", "jump_launch", "wounded", "car_combat_attack"};

// Gives the bare 32-bit hash under which move parameters, weapons and upgrade names are stored, so
// a test can write and compare them by their text.
uint32_t h(const char* text) { return string_hash(text).value; }

// What the fakes below were asked, and what they answer.
struct combat_record {
  // One entry for each quest event, in call order. A whole stay in the combat state, entered and
  // left once, gives {3}.
  std::vector<int32_t> quest_events;
  // Name hashes of the moves shown, in call order. A move without "combo_move_name" adds nothing.
  std::vector<uint32_t> shown;
  std::vector<std::string> upgrades;  // by name: index = position
  // Runs parallel to upgrades: entry i tells whether the upgrade with id i is bought. Ids past its
  // end count as not bought.
  std::vector<bool> purchased;
};
// The fakes' lambdas capture nothing, so they reach the running test's record through this
// pointer. It is set before the fakes are installed and goes back to null only after they are
// removed, because they dereference it without a check.
combat_record* record = nullptr;

// The quest manager and the HUD's combo tracker widget sit above the hero:
// what the state tells them is recorded.
quest_event_sink_services fake_quests() {
  // Starts from a copy of the current table, so every entry but the one replaced below answers as
  // before.
  quest_event_sink_services s = quest_event_sink();
  s.quest_game_event = [](int32_t e) { record->quest_events.push_back(e); };
  return s;
}

hero_hud_services fake_hud() {
  hero_hud_services s = hero_hud();
  // The name arrives as a hash and is kept so; tests compare it with h() of the text.
  s.show_move_start = [](uint32_t name) { record->shown.push_back(name); };
  return s;
}

// A quell meter (type 0) the test holds.
struct quell_test_meter : game_meter_base {
  // Type 0 is the number passed to hero_subtract_from_meter and hero_add_to_meter in the meter
  // job, so those calls land on this meter.
  uint32_t get_meter_type() const override { return 0; }
};

// The hero's meters: one quell meter of the given value in a manager of
// the test's, the process's manager while it lives.
struct held_meters {
  // The meter is filled before it is registered, and the manager becomes the process's one last,
  // so whoever looks it up finds it complete.
  explicit held_meters(float value) {
    meter.value = value;
    // The ceiling lies well above the values the tests start from (100 and 800), which leaves room
    // for every gain to show in full.
    meter.max_value = 1000.0f;
    // The list refers to a meter that is a member of this object, so it must not own, and free,
    // its elements.
    file.meters.owns_elements = 0;
    file.meters.push_back(&meter);
    manager.register_meters(&file);
    previous = g_meter_manager;
    g_meter_manager = &manager;
  }
  // Clears the manager while the meter and the file it refers to still exist, then hands the
  // process back the manager it had before.
  ~held_meters() {
    manager.clear_meters();
    g_meter_manager = previous;
  }
  // The file's list and g_meter_manager hold addresses inside this object, so a copy would refer
  // to the members of the first one.
  held_meters(const held_meters&) = delete;
  held_meters& operator=(const held_meters&) = delete;

  quell_test_meter meter;
  meter_manager manager;
  meter_data_file file{};
  meter_manager* previous = nullptr;
};

// The fake store's ids are positions in the record's upgrades list, so a test decides both which
// upgrades exist and which are bought.
hero_world_services fake_upgrades() {
  hero_world_services s = hero_world();
  // Only the hash of the name comes in, so the listed names are hashed in turn until one matches.
  // With {"UP_2", "UP_3", "UP_4"} the hash of "UP_3" answers 1.
  s.get_upgrade_id = [](uint32_t name) {
    for (size_t i = 0; i < record->upgrades.size(); ++i)
      if (h(record->upgrades[i].c_str()) == name) return static_cast<int32_t>(i);
    // A name that is not listed is one the store does not know. The weapons test uses this with
    // "UNKNOWN" to have rank 4 skipped.
    return int32_t{-1};
  };
  // The -1 of an unknown name, or an id past the list, answers false instead of indexing
  // purchased.
  s.is_upgrade_purchased = [](int32_t i) { return i >= 0 && static_cast<size_t>(i) < record->purchased.size() && record->purchased[i]; };
  return s;
}

// gtest makes a new fixture object for each test, so calls starts empty once per test. Rows inside
// a test share it, and a loop that checks the recorded calls has to clear it itself.
class PlrCombat : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    // Set before the fakes go in, so a call that reaches them at any later moment finds a record.
    record = &calls;
    combat = std::make_unique<scoped_install<quest_event_sink_services>>(quest_event_sink, fake_quests());
    hud = std::make_unique<scoped_install<hero_hud_services>>(hero_hud, fake_hud());
    upgrades = std::make_unique<scoped_install<hero_world_services>>(hero_world, fake_upgrades());
  }
  // Undoes SetUp backwards: the fakes leave in the reverse of their order of arrival, and the
  // record pointer is dropped once none of them can use it.
  void TearDown() override {
    upgrades.reset();
    hud.reset();
    combat.reset();
    // Tests that start a tracker end it themselves, but a failed ASSERT returns from the test
    // early; this call covers that case. It also runs after tests that never started one.
    combo_move_tracker_end();
    record = nullptr;
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  combat_record calls;
  // Held by pointer so that SetUp and TearDown fix the moment of install and removal. Despite its
  // name this one holds the quest event fake.
  std::unique_ptr<scoped_install<quest_event_sink_services>> combat;
  std::unique_ptr<scoped_install<hero_hud_services>> hud;
  std::unique_ptr<scoped_install<hero_world_services>> upgrades;
};

// An attack put in a roster slot of the hero's interface for one test, taken
// out again (and freed) when it goes.
struct roster_attack {
  // The slot number is also the attack's kind: a test picks this attack by writing the same number
  // to current_attack_index. The object must be declared after the rig, so that it is destroyed
  // while the interface it refers to still exists.
  roster_attack(pi_t& p, int32_t slot, game_control* control, const std::vector<entity_handle>& targets = {})
      : pi(p), index(slot) {
    attack = new plr_combat_attack();
    attack->configure(control, true, 0, 0.0f, 6.0f, 0.5f, -5.0f, 5.0f, -1.1f, false, false);
    // Targets keep the order they are given in, which the test of "max_targets" relies on.
    for (entity_handle t : targets) attack->targets->push_back(target_hit_info{t, -1.0f, -10000.0f, 0});
    // The attack that was in the slot is freed here and not brought back, so the slot is empty
    // after this object is gone.
    delete pi.attacks[index];
    pi.attacks[index] = attack;
  }
  // Empties the slot only if it still holds this attack, so the interface keeps no pointer to
  // freed memory and does not lose another attack put there since. The attack itself is freed in
  // either case.
  ~roster_attack() {
    if (pi.attacks[index] == attack) pi.attacks[index] = nullptr;
    delete attack;
  }
  pi_t& pi;
  int32_t index;
  plr_combat_attack* attack;
};

// A move record made at run time with the given flag bits and values.
struct move_record {
  explicit move_record(std::initializer_list<combo_move_flag> on = {}) {
    // Clears every word first, so the move has exactly the flags the test lists.
    for (uint32_t& w : move.flags) w = 0;
    // A flag counts its words from 1 while the array counts from 0: air_move {1, 12} sets bit 12
    // of flags[0], and targets_focus {6, 7} sets bit 7 of flags[5].
    for (const combo_move_flag& f : on) move.flags[f.word - 1] |= 1u << f.bit;
  }
  // Both the parameter's name and its value are stored as hashes. Returns the record itself, so
  // that several values can be set in one chain.
  move_record& hash(const char* name, const char* value) {
    move.params().set_hash(h(name), h(value));
    return *this;
  }
  move_record& number(const char* name, float value) {
    move.params().set_float(h(name), value);
    return *this;
  }
  move_record& integer(const char* name, int32_t value) {
    move.params().set_int(h(name), value);
    return *this;
  }
  combo_move_data move;
};

// The move records' description for the kit's logic: the same flags and
// values on the state the hero plays.
combo_move_data_desc move_desc(std::initializer_list<combo_move_flag> on, int32_t max_targets = 0) {
  combo_move_data_desc d;
  for (const combo_move_flag& f : on) d.flags[f.word - 1] |= 1u << f.bit;
  // With 0 the parameter is left out altogether: the state then sees a move that names no limit,
  // not one that allows no targets.
  if (max_targets > 0) d.params.values.push_back(param_desc::of_int(h("max_targets"), max_targets));
  return d;
}

// Reads a variable back from layer 0, where the state publishes its parameters. It needs a hero
// with an ALS module.
float als_number(ground_rig& rig, uint32_t id) { return rig.hero->als->get_layer_machine(0)->number_variable(id); }

// Activates the combat state as if the node named by from had been playing. Whether the hero comes
// off a wall is decided by the interface's state_id, not by this node: the surface test enters
// from "standing" in every row and changes only state_id.
plr_combat_state* fight(ground_rig& rig, const char* from = "standing") { return rig.enter<plr_combat_state>("combat", from); }

// ---- activation and deactivation ----

TEST_F(PlrCombat, AnAttackFromASurfaceStopsTheHeroAndLeavingUndoesIt) {
  struct row {
    const char* name;
    int32_t before;
    // True where activation has to zero his velocity, switch gravity off and raise both the
    // advanced standing flag and timed flag A. The four change together or not at all.
    bool stops;
  };
  const row rows[] = {
      {"crawl", hero_state_crawl, true},         {"wall grind", hero_state_wall_grind, true},
      {"wall sprint", hero_state_wall_sprint, true}, {"wallplant", hero_state_wall_plant, true},
      {"standing", hero_state_standing, false},  {"swing", hero_state_swing, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ground_rig rig(combat_nodes);
    ASSERT_TRUE(rig.ok());
    physical_interface* ph = rig.hero->physical;
    // Gravity, velocity and timed flag A start at the opposite of what a stop leaves, so the
    // standing and swing rows prove that activation left them alone.
    ph->set_gravity_enabled(true);
    ph->velocity = vector3d(3.0f, -2.0f, 1.0f);
    // Written before fight(), since activation moves this value to previous_state_id, puts the
    // combat id in its place and chooses by it whether to stop the hero.
    rig.hero->player->state_id = r.before;
    rig.hero->player->set_timed_flag_a(false, 0.0f);
    plr_combat_state* s = fight(rig);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(rig.hero->player->state_id, hero_state_combat);
    EXPECT_EQ(rig.hero->player->previous_state_id, r.before);
    EXPECT_EQ((ph->flags & physical_interface::flag_gravity) == 0, r.stops);
    EXPECT_EQ(vector3d_length_squared(ph->velocity) == 0.0f, r.stops);
    EXPECT_EQ((rig.hero->standing->flags & standing_interface::flag_adv_standing) != 0, r.stops);
    EXPECT_EQ(rig.hero->player->is_timed_flag_a(), r.stops);
    rig.leave();
    // Checked in every row: leaving turns gravity on and clears the standing flag whether or not
    // activation had touched them.
    EXPECT_NE(ph->flags & physical_interface::flag_gravity, 0u);
    EXPECT_EQ(rig.hero->standing->flags & standing_interface::flag_adv_standing, 0u);
  }
}

TEST_F(PlrCombat, AKnockFromAWebHangStandsTheHeroUpright) {
  struct row {
    const char* name;
    bool hanging;
    const char* next;  // null: no next state
    bool upright;
  };
  const row rows[] = {
      {"wounded from a hang", true, "wounded", true},
      {"no next state from a hang", true, nullptr, true},
      {"standing from a hang", true, "standing", false},
      {"wounded without a hang", false, "wounded", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    calls = combat_record{};
    ground_rig rig(combat_nodes);
    ASSERT_TRUE(rig.ok());
    // This up axis has y = 0.8, below the 0.999 asked for further down, so the check passes only
    // if deactivation really stood the hero up.
    const vector3d tilted = vector3d_unit(vector3d(0.6f, 0.8f, 0.0f));
    matrix4x4 m;
    m.set_from_facing_up(vector3d(0.0f, 0.0f, 1.0f), tilted, vector3d(0.0f, 1.0f, 0.0f));
    rig.hero->entity->set_abs_po(m);
    // Gravity is turned sideways as well; a y of -1 afterwards shows that it was set straight
    // together with the body.
    rig.hero->physical->gravity_direction = vector3d(0.0f, 0.0f, 1.0f);
    // swing_hold() returns a reference, so this assignment marks the hero as hanging on his web.
    rig.hero->player->swing_hold() = r.hanging ? 1 : 0;
    ASSERT_NE(fight(rig), nullptr);
    // The state is left by hand here, because the choice of the next node, or null for none, is
    // what the rows vary.
    rig.state->deactivate(r.next != nullptr ? rig.node(r.next) : nullptr);
    // The call above has already left the state; without this the rig would still count it as
    // entered.
    rig.active = false;
    // Row 1 of the entity's matrix is its up axis.
    const vector3d up = hero_state::row(rig.hero->entity, 1);
    EXPECT_EQ(up.y > 0.999f, r.upright) << up.x << " " << up.y;
    EXPECT_EQ(rig.hero->physical->gravity_direction.y == -1.0f, r.upright);
    // One event for the whole stay, whichever state follows and whether or not the hero was
    // hanging.
    EXPECT_EQ(calls.quest_events, std::vector<int32_t>{3});
  }
}

TEST_F(PlrCombat, LeavingForACarCombatStateKeepsTheVehicle) {
  struct row {
    const char* name;
    bool vehicle_lives;
    const char* next;
    bool taken_off;
  };
  const row rows[] = {
      {"into car combat", true, "car_combat_attack", false},
      {"into standing", true, "standing", true},
      {"into nothing", true, nullptr, true},
      {"a vehicle that is gone", false, "standing", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    calls = combat_record{};
    ground_rig rig(combat_nodes);
    ASSERT_TRUE(rig.ok());
    // The hero rides the arena's car: its seats name him as their car
    // combat target.
    occupant_interface* seats = occupant_interface_of(rig.arena->vehicle);
    ASSERT_NE(seats, nullptr);
    seats->set_car_combat_target(rig.hero->entity, true);
    // The other handle names no entity. It stands for a vehicle that was destroyed while the hero
    // was still noted as riding it.
    const entity_handle ridden = r.vehicle_lives ? rig.arena->vehicle->handle : 0x7FFF0FFFu;
    // The ride is kept on two sides, the hero's handle here and the seats' target above, and
    // leaving has to clear both.
    rig.hero->player->set_car_combat_vehicle(ridden);
    ASSERT_NE(fight(rig), nullptr);
    rig.state->deactivate(r.next != nullptr ? rig.node(r.next) : nullptr);
    rig.active = false;
    // For a vehicle that is gone there is nothing to get off: the arena's seats go on naming the
    // hero and his interface keeps the old handle. Staying in car combat leaves both sides alone
    // too, with the vehicle alive.
    EXPECT_EQ(seats->car_combat_target, r.taken_off ? 0u : rig.hero->entity->handle);
    EXPECT_EQ(rig.hero->player->get_car_combat_vehicle(), r.taken_off ? 0u : ridden);
  }
}

TEST_F(PlrCombat, NoAttackAsksForMoveZeroButTheNextMoveQueryAnswersNone) {
  ground_rig rig(combat_nodes);
  ASSERT_TRUE(rig.ok());
  // Kind 38 stands for no attack.
  rig.hero->player->current_attack_index = 38;
  plr_combat_state* s = fight(rig);
  ASSERT_NE(s, nullptr);
  // Starts at a value no attack here carries, so the check below shows that neither query writes
  // it for a move that is not scripted.
  int32_t script = -1;
  // The two queries answer "no attack" differently: the initial request turns 38 into 0, while the
  // query for the next move passes the 38 on.
  EXPECT_EQ(s->get_initial_move_request(&script), 0);
  EXPECT_EQ(s->choose_move_request(0.0f, &script), 38);
  EXPECT_EQ(script, -1);

  // The scripted-move attack hands on the move number it carries.
  roster_attack scripted(*rig.hero->player, 21, nullptr);
  // For kind 21 the tag holds the script's move number, which both queries copy out through their
  // pointer.
  scripted.attack->tag = 7;
  rig.hero->player->current_attack_index = 21;
  EXPECT_EQ(s->choose_move_request(0.0f, &script), 21);
  EXPECT_EQ(script, 7);
  // Leaving resets the attacks: the kind is chosen again before the next
  // combat state starts on it.
  rig.leave();
  EXPECT_EQ(rig.hero->player->current_attack_index, 38);
  rig.hero->player->current_attack_index = 21;
  s = fight(rig);
  // Reset, so that the 7 read below must come from this call and not from the earlier one.
  script = -1;
  EXPECT_EQ(s->get_initial_move_request(&script), 21);
  EXPECT_EQ(script, 7);
}

// ---- the move ----

TEST_F(PlrCombat, TheHighestPurchasedRankChoosesTheWeapons) {
  struct row {
    const char* name;
    std::vector<bool> purchased;  // rank 2, 3, 4 upgrades
    const char* weapon;
    const char* weapon_2;  // null: the rank names none
  };
  const row rows[] = {
      {"only rank 2", {true, false, false}, "fist_r2", "foot_r2"},
      {"ranks 2 and 3", {true, true, false}, "fist_r3", "foot_r3"},
      {"all ranks", {true, true, true}, "fist_r4", nullptr},
      {"none", {false, false, false}, "kept", "kept_2"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ground_rig rig(combat_nodes);
    ASSERT_TRUE(rig.ok());
    // The position in this list is the id the fake store returns, so purchased[0] answers for UP_2
    // and purchased[2] for UP_4.
    calls.upgrades = {"UP_2", "UP_3", "UP_4"};
    calls.purchased = r.purchased;
    plr_combat_state* s = fight(rig);
    move_record m;
    // Each rank has three entries: the upgrade that unlocks it and the two weapons it brings.
    m.hash("rank2_weapon_upgrade_id", "UP_2").hash("rank2_weapon_to_use", "fist_r2").hash("rank2_weapon_to_use_2", "foot_r2");
    m.hash("rank3_weapon_upgrade_id", "UP_3").hash("rank3_weapon_to_use", "fist_r3").hash("rank3_weapon_to_use_2", "foot_r3");
    // An upgrade the store does not know skips its rank.
    m.hash("rank4_weapon_upgrade_id", r.purchased[2] ? "UP_4" : "UNKNOWN").hash("rank4_weapon_to_use", "fist_r4");
    // The move's own weapons, which the shared move start puts in the pair.
    m.hash("weapon_to_use", "kept").hash("weapon_to_use_2", "kept_2");
    s->update_move_params(&m.move, true);
    // Higher ranks win: with ranks 2 and 3 bought the pair becomes fist_r3 and foot_r3, not the
    // weapons of rank 2. With no rank bought the move's own kept and kept_2 stay.
    EXPECT_EQ(s->weapon_pair->weapon_to_use.value, h(r.weapon));
    // Rank 4 names no second weapon, and the pair then reads 0: neither foot_r3 nor the move's
    // kept_2 is carried over.
    EXPECT_EQ(s->weapon_pair->weapon_to_use_2.value, r.weapon_2 != nullptr ? h(r.weapon_2) : 0u);
  }
}

TEST_F(PlrCombat, AMoveStartSpendsTheSpecialMeterShowsItsNameAndRenewsTheSuitLock) {
  ground_rig rig(combat_nodes);
  ASSERT_TRUE(rig.ok());
  held_meters meters(800.0f);
  plr_combat_state* s = fight(rig);
  // This move also asks not to renew the suit lock, so the lock found at the end has outlived one
  // start without a renewal and one with it.
  move_record special({plr_combat_flags::costs_special_meter, plr_combat_flags::keeps_suit_lock});
  special.hash("combo_move_name", "UPPERCUT");
  s->update_move_params(&special.move, true);
  // 800 less the 300 a special move costs.
  EXPECT_FLOAT_EQ(meters.meter.value, 500.0f);
  EXPECT_EQ(calls.shown, std::vector<uint32_t>{h("UPPERCUT")});
  // A move without the cost flag and a null move are both accepted; they spend nothing and show no
  // name, so the meter stays at 500 and the list at one entry.
  move_record plain;
  s->update_move_params(&plain.move, true);
  s->update_move_params(nullptr, true);
  EXPECT_FLOAT_EQ(meters.meter.value, 500.0f);
  EXPECT_EQ(calls.shown.size(), 1u);
  EXPECT_TRUE(rig.hero->player->is_suit_mode_locked()) << "renewed, not dropped";
}

TEST_F(PlrCombat, TheMovesPushNeedsTheButtonHeldWhenTheMoveSaysSo) {
  ground_rig rig(combat_nodes);
  ASSERT_TRUE(rig.ok());
  game_control& light = rig.command(player_command_combat_light_melee);
  roster_attack attack(*rig.hero->player, 2, &light);
  rig.hero->player->current_attack_index = 2;
  // Held before the attack is taken, because on_move_started notes the state of the button at that
  // moment.
  rig.hold(player_command_combat_light_melee);
  plr_combat_state* s = fight(rig);
  s->on_move_started();
  EXPECT_EQ(s->attack_control, &light);
  EXPECT_EQ(s->attack_button_held, 1);
  s->after_shared_frame(0.03f, NO_EXIT);
  EXPECT_EQ(s->attack_button_held, 1);
  rig.release(player_command_combat_light_melee);
  // The frame is what notices the release. Until it has run, the flag still holds the old answer.
  s->after_shared_frame(0.03f, NO_EXIT);
  EXPECT_EQ(s->attack_button_held, 0);
  move_record needs({plr_combat_flags::momentum_needs_button});
  // False means the push is withheld; the move carries the flag that ties it to the button, and
  // the button was let go.
  EXPECT_FALSE(s->apply_move_momentum(&needs.move));
  // Pressed again, the held flag stays down until the next attack is taken.
  rig.hold(player_command_combat_light_melee);
  s->after_shared_frame(0.03f, NO_EXIT);
  // The frame clears this flag but does not raise it again. Without that rule a second press in
  // the middle of a move would bring back a push that had already stopped.
  EXPECT_EQ(s->attack_button_held, 0);
}

// ---- hits ----

TEST_F(PlrCombat, AHitFeedsTheComboByItsCounterValueAndDelay) {
  struct row {
    const char* name;
    // False leaves "combo_counter_value" out of the move, which then counts as 1.
    bool has_value;
    float value;
    float delay;
    int32_t hits;
    // The hold_time expected afterwards. Normally it is the move's delay, and a negative delay
    // gives 10/30 instead. A counter value of 0 leaves the combo alone, so the 9 stays, while a
    // value of -1 adds no hit but still sets the hold to 0.5.
    float hold;
  };
  const row rows[] = {
      {"default value", false, 0.0f, 0.5f, 1, 0.5f},
      {"two", true, 2.0f, -1.0f, 2, 10.0f / 30.0f},
      {"zero", true, 0.0f, 0.5f, 0, 9.0f},
      {"negative", true, -1.0f, 0.5f, 0, 0.5f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    calls = combat_record{};
    ground_rig rig(combat_nodes);
    ASSERT_TRUE(rig.ok());
    combo_interface* combo = rig.hero->combo;
    ASSERT_NE(combo, nullptr);
    combo->active = 1;
    // No delay in the table gives 9, so this value afterwards means the hold was not touched.
    combo->hold_time = 9.0f;
    const int32_t before = combo->hit_count;
    plr_combat_state* s = fight(rig);
    move_record m;
    if (r.has_value) m.number("combo_counter_value", r.value);
    m.number("combo_counter_delay", r.delay);
    s->hit_target(rig.arena->enemy, &m.move, 0, 0, 0);
    // Compared as a difference, so the count the rig starts with does not matter.
    EXPECT_EQ(combo->hit_count - before, r.hits);
    EXPECT_FLOAT_EQ(combo->hold_time, r.hold);
  }
}

TEST_F(PlrCombat, AHitIsNotedOnTheTrackerWithItsTypeId) {
  struct row {
    const char* name;
    bool has_id;
    int32_t id;
    bool direct_hit;
    bool reported;
    int32_t reported_id;
  };
  const row rows[] = {
      {"no type id", false, 0, false, true, 999},
      {"type id 12", true, 12, false, true, 12},
      {"already hit directly", true, 12, true, false, 0},
  };
  // The world's tracker with a combat move under each id the hits may name.
  bind_combo_move_mash_classes();
  combo_moves_writer w;
  // A table with one move for each id the hits can report: 12 from the move's own parameter and
  // 999 for a move that names none. A report under any other id would find no move here.
  w.moves = {combo_moves_writer::combat_move(12, "jab", 2.0f, 0.0f),
             combo_moves_writer::combat_move(999, "any", 2.0f, 0.0f)};
  combo_test::loaded_table table(w);
  ASSERT_NE(table.table, nullptr);
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    calls = combat_record{};
    ground_rig rig(combat_nodes);
    ASSERT_TRUE(rig.ok());
    combo_move_tracker_start();
    combo_move_tracker* tracker = combo_move_tracker_get();
    ASSERT_NE(tracker, nullptr);
    // The tracker borrows the table, which is loaded once and serves all the rows.
    tracker->move_types = table.table;
    tracker->set_owner(rig.hero->entity);
    plr_combat_state* s = fight(rig);
    // Set after fight(), directly on the running state. While this entry is set, the hit counts as
    // already noted and is not reported a second time.
    s->direct_hit[1] = r.direct_hit ? 1 : 0;
    move_record m({plr_combat_flags::ground_hit_event});
    if (r.has_id) m.integer("combo_move_type_id", r.id);
    s->hit_target(rig.arena->enemy, &m.move, 0, 0, 0);
    ASSERT_EQ(tracker->chain_count, r.reported ? 1u : 0u);
    if (r.reported) {
      // Compares pointers into the same table, so the chain must hold that very move and not
      // merely one with equal values.
      EXPECT_EQ(tracker->chain_head(), table.table->find_move(r.reported_id));
    }
    // The victim becomes the grab target in every row, also where the tracker is not told.
    EXPECT_EQ(rig.hero->player->get_grab_target(), rig.arena->enemy->handle);
    // The table must outlive this tracker for the next row, so the tracker lets go of it before it
    // is ended.
    tracker->move_types = nullptr;
    combo_move_tracker_end();
  }
}

TEST_F(PlrCombat, AHitsMeterRewardGoesToTheComboAndTheMeterUnlessTheMoveWithholdsIt) {
  struct row {
    const char* name;
    int32_t reward;
    bool withheld;
    // The expected change of the hero's meter; an empty list means none.
    std::vector<float> meter;
  };
  const row rows[] = {
      {"reward 10", 10, false, {5.0f}},
      {"withheld", 10, true, {}},
      {"no reward", 0, false, {}},
      {"a negative reward", -10, false, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    calls = combat_record{};
    ground_rig rig(combat_nodes);
    ASSERT_TRUE(rig.ok());
    held_meters meters(100.0f);
    const float combo_before = rig.hero->combo->meter;
    move_record m = r.withheld ? move_record({plr_combat_flags::no_meter_reward}) : move_record();
    // The function is static and takes the combo as an argument, so this test never enters the
    // combat state.
    plr_combat_state::pay_meter_reward(*rig.hero->combo, &m.move, static_cast<float>(r.reward));
    EXPECT_FLOAT_EQ(meters.meter.value - 100.0f, r.meter.empty() ? 0.0f : r.meter[0]);
    // A reward of 10 gives the combo 1.0 and the hero's meter 5.0. A move that withholds the
    // reward loses only the 5.0; rewards of 0 and -10 change neither meter.
    EXPECT_FLOAT_EQ(rig.hero->combo->meter - combo_before, r.reward > 0 ? static_cast<float>(r.reward) * 0.1f : 0.0f);
  }
}

// The victim's two reward values, as the damage path answers them for it: a
// combat reward record's, or 23 and 17 when none names it.
int32_t victim_rewards[2] = {0, 0};
// The victim of the last query. Each row sets it back to null, so that an answer left over from
// the row before cannot satisfy the check.
const entity_base* rewards_asked_for = nullptr;
interfaces_game_services victim_rewards_answer() {
  interfaces_game_services d = interfaces_game();
  d.quest_experience_pools = [](entity_base* victim, int32_t* pools) {
    rewards_asked_for = victim;
    // The first value is what the hit is worth on the tracker, the second is its meter reward.
    pools[0] = victim_rewards[0];
    pools[1] = victim_rewards[1];
  };
  return d;
}

TEST_F(PlrCombat, AHitIsWorthTheVictimsRewardValuesOnTheTrackerAndTheMeter) {
  struct row {
    const char* name;
    bool named;  // a combat reward record names the victim
    int32_t tracker_value, meter_reward;
    float points, meter;
  };
  // The table's move scores its points per second of the value reported.
  const row rows[] = {
      {"no record: the damage code's 23 and 17", false, 0, 0, 2.0f * 23.0f, 8.5f},
      {"a record's 5 and 40", true, 5, 40, 2.0f * 5.0f, 20.0f},
      {"a record that pays no meter", true, 3, 0, 2.0f * 3.0f, 0.0f},
  };
  bind_combo_move_mash_classes();
  combo_moves_writer w;
  // With this on, the move's 2.0 multiplies the value the hit reports: a record's 5 scores 10
  // points, and the default 23 scores 46.
  w.combat_per_second = 1;
  w.moves = {combo_moves_writer::combat_move(999, "any", 1.0f, 2.0f)};
  combo_test::loaded_table table(w);
  ASSERT_NE(table.table, nullptr);
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    calls = combat_record{};
    victim_rewards[0] = r.tracker_value;
    victim_rewards[1] = r.meter_reward;
    rewards_asked_for = nullptr;
    // Filled only for rows with a record; the others keep the normal service and so reach the
    // defaults. Declared ahead of the rig, it is removed after the rig is gone.
    std::unique_ptr<scoped_install<interfaces_game_services>> named;
    if (r.named) named = std::make_unique<scoped_install<interfaces_game_services>>(interfaces_game, victim_rewards_answer());
    ground_rig rig(combat_nodes);
    ASSERT_TRUE(rig.ok());
    held_meters meters(100.0f);
    combo_move_tracker_start();
    combo_move_tracker* tracker = combo_move_tracker_get();
    ASSERT_NE(tracker, nullptr);
    tracker->move_types = table.table;
    tracker->set_owner(rig.hero->entity);
    const float combo_before = rig.hero->combo->meter;
    plr_combat_state* s = fight(rig);
    move_record m;
    s->hit_target(rig.arena->enemy, &m.move, 0, 0, 0);
    if (r.named) {
      EXPECT_EQ(rewards_asked_for, rig.arena->enemy) << "the values are the victim's";
    }
    EXPECT_FLOAT_EQ(tracker->combo_points, r.points);
    EXPECT_FLOAT_EQ(meters.meter.value - 100.0f, r.meter);
    // r.meter is half of the reward, so doubling it gives the reward back and a tenth of that goes
    // to the combo: 8.5 stands for 17, which pays 1.7.
    EXPECT_FLOAT_EQ(rig.hero->combo->meter - combo_before, r.meter * 2.0f * 0.1f);
    tracker->move_types = nullptr;
    combo_move_tracker_end();
  }
}

// ---- the pending attack ----

TEST_F(PlrCombat, TheMoveTakesUpToItsMaxTargetsInListOrder) {
  struct row {
    const char* name;
    bool move;  // a move record on the playing state
    bool keeps;
    int32_t max_targets;
    uint32_t taken;  // of the enemy and the first occupant, in order
  };
  const row rows[] = {
      {"max 2 of three, one gone", true, false, 2, 1},
      {"max 3 of three", true, false, 3, 2},
      {"no move record takes one", false, false, 0, 0},
      {"a move that keeps its targets", true, true, 3, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<hero_als_state> states = hero_als_states();
    // The move has to be on the animation state before the rig is built, since the rig takes the
    // list of states when it is made.
    if (r.move) {
      std::initializer_list<combo_move_flag> keep = {plr_combat_flags::keeps_targets};
      ASSERT_TRUE(hero_als_set_combo_move(states, "Idle_Walk_Run",
                                          r.keeps ? move_desc(keep, r.max_targets) : move_desc({}, r.max_targets)));
    }
    ground_rig rig(combat_nodes, {}, states);
    ASSERT_TRUE(rig.ok());
    game_control& grapple = rig.command(player_command_combat_grapple);
    const entity_handle gone = 0x7FFF0FFFu;
    const entity_handle enemy = rig.arena->enemy->handle;
    const entity_handle occupant = rig.arena->occupants.at(0)->handle;
    // The dead handle comes first and still uses up a place. With a limit of 2 the move takes it
    // and the enemy, which leaves one living target; with 3 both living ones fit. Without a move
    // record the single place goes to the dead handle, so none is left.
    roster_attack attack(*rig.hero->player, 4, &grapple, {gone, enemy, occupant});
    rig.hero->player->current_attack_index = 4;
    plr_combat_state* s = fight(rig);
    s->on_move_started();
    std::vector<entity_handle> taken;
    // Only living targets are compared; whether the dead handle is still listed is left open.
    for (entity_handle e : s->copy_targets())
      if (e != gone) taken.push_back(e);
    const std::vector<entity_handle> both = {enemy, occupant};
    EXPECT_EQ(taken, std::vector<entity_handle>(both.begin(), both.begin() + r.taken));
    EXPECT_EQ(s->attack_control, &grapple) << "the button is kept whatever the targets";
    // The attack is used up on both sides, the interface's current kind and the state's own, so
    // the next move cannot take it again.
    EXPECT_EQ(rig.hero->player->current_attack_index, 38);
    EXPECT_EQ(s->attack_kind, 38);
  }
}

// ---- the frame's exits ----

TEST_F(PlrCombat, TheSharedExitsBecomeTheHerosNextState) {
  struct row {
    const char* name;
    bool crawl_node;
    bool request;
    bool surface;
    // The exit the shared frame is taken to have returned. Passing it in tests the hero's
    // translation without playing a move to its end.
    uint32_t in;
    uint32_t out;
    bool request_after;
  };
  const row rows[] = {
      {"failure falls", true, false, false, EXIT_WITH_FAILURE, EXIT_WITH_FALL, false},
      {"success with a request and a surface", true, true, true, EXIT_WITH_SUCCESS, EXIT_WITH_CRAWL, false},
      {"no surface", true, true, false, EXIT_WITH_SUCCESS, EXIT_WITH_SUCCESS, false},
      {"no crawl follow-up", false, true, true, EXIT_WITH_SUCCESS, EXIT_WITH_SUCCESS, false},
      {"a damage exit keeps the request", true, true, true, EXIT_WITH_DAMAGED, EXIT_WITH_DAMAGED, true},
      {"no request", true, false, true, EXIT_WITH_SUCCESS, EXIT_WITH_SUCCESS, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    calls = combat_record{};
    std::vector<std::string> nodes = combat_nodes;
    // With this node gone, CRAWL would have no state to lead to, so SUCCESS has to stand even with
    // the request and the wall there.
    if (!r.crawl_node) std::erase(nodes, std::string("crawl"));
    ground_rig rig(nodes);
    ASSERT_TRUE(rig.ok());
    plr_combat_state* s = fight(rig);
    // A surface: the hero by the block's wall, the stick pushed toward it;
    // else he stands in the open.
    if (r.surface) {
      hero_flight_test::place_by_the_wall(rig);
    } else {
      rig.stick(0.0f, hero_flight_test::toward_the_wall);
    }
    // Set after fight(), because activation can raise this same flag.
    rig.hero->player->set_timed_flag_a(r.request, 0.0f);
    EXPECT_EQ(s->after_shared_frame(0.03f, r.in), r.out);
    // SUCCESS uses up the request even when no crawl comes of it, for want of a wall or of a node.
    // DAMAGED leaves it standing.
    EXPECT_EQ(rig.hero->player->is_timed_flag_a(), r.request_after);
  }
}

TEST_F(PlrCombat, ThePlayingMoveSetsTheHerosPerMoveFlagsEveryFrame) {
  namespace f = plr_combat_flags;
  struct row {
    const char* name;
    bool move;
    std::initializer_list<combo_move_flag> on;
    bool first_hint, seventh_hint, timer_a, timer_b, latch;
  };
  const row rows[] = {
      {"first and seventh hints, both timers and the latch", true,
       {f::move_hints[0], f::move_hints[6], f::starts_move_timer_a, f::starts_move_timer_b, f::sets_move_latch},
       true, true, true, true, true},
      {"a move without them clears the hints and starts nothing", true, {}, false, false, false, false, false},
      {"no move record leaves the hints as they were", false, {}, true, true, false, false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<hero_als_state> states = hero_als_states();
    if (r.move) {
      // "Idle_Walk_Run" is the state that layer 0 plays in the rig, so a move placed on it is the
      // one the combat state finds as its current move.
      ASSERT_TRUE(hero_als_set_combo_move(states, "Idle_Walk_Run", move_desc(r.on)));
    }
    ground_rig rig(combat_nodes, {}, states);
    ASSERT_TRUE(rig.ok());
    pi_t& pi = *rig.hero->player;
    plr_combat_state* s = fight(rig);
    // The hints start on and everything else off. That tells clearing from leaving alone: a move
    // without the hint flags turns both hints off, while a missing move record leaves them on.
    pi.set_cam_focus_on_next_webcast_target(true);
    pi.set_cam_hint_7(true);
    pi.hit_list_timer = 0.0f;
    pi.set_combat_pulse(false);
    pi.set_move_flag(0);
    pi.set_combat_camera(false);
    s->after_shared_frame(0.03f, NO_EXIT);
    EXPECT_TRUE(pi.is_combat_camera_on()) << "every combat frame keeps the combat camera wanted";
    EXPECT_EQ(pi.get_cam_focus_on_next_webcast_target(), r.first_hint);
    EXPECT_EQ(pi.get_cam_hint_7(), r.seventh_hint);
    // Move timer A shows as a hit_list_timer of exactly 1, and move timer B as the strong combat
    // pulse two lines further on.
    EXPECT_EQ(pi.hit_list_timer == 1.0f, r.timer_a);
    EXPECT_EQ(pi.is_combat_pulse_strong(), r.timer_b);
    EXPECT_EQ(pi.get_move_flag(), r.latch);
  }
}

TEST_F(PlrCombat, AnAirMoveSteersTheHeroWithTheStickWhileHeIsOffTheGround) {
  struct row {
    const char* name;
    bool air_move;
    bool standing;
    // Whether the entity carries the mark of the hero; without it the stick does not steer, even
    // in an air move.
    bool hero_mark;
    bool steers;
  };
  const row rows[] = {
      {"an air move in the air", true, false, true, true},
      {"standing", true, true, true, false},
      {"not the hero", true, false, false, false},
      {"a ground move", false, false, true, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<hero_als_state> states = hero_als_states();
    ASSERT_TRUE(hero_als_set_combo_move(states, "Idle_Walk_Run",
                                        r.air_move ? move_desc({plr_combat_flags::air_move}) : move_desc({})));
    ground_rig rig(combat_nodes, {}, states);
    ASSERT_TRUE(rig.ok());
    pi_t& pi = *rig.hero->player;
    plr_combat_state* s = fight(rig);
    pi.set_timed_flag_a(false, 0.0f);
    pi.set_timed_flag_b(false, 0.0f);
    rig.standing_on_floor(r.standing);
    // The mark is written both ways, so the row holds whatever the rig gave the entity.
    if (r.hero_mark)
      rig.hero->entity->flags2 |= entity_base::flags2_hero;
    else
      rig.hero->entity->flags2 &= ~entity_base::flags2_hero;
    // The stick is written straight into its control: pushed fully, along +x on the ground.
    pi.axis_controls[0]->magnitude = 1.0f;
    pi.axis_controls[0]->ground_direction = vector3d(1.0f, 0.0f, 0.0f);
    // From a standstill, any speed along +x after the frame must come from the stick.
    rig.hero->physical->velocity = vector3d(0.0f, 0.0f, 0.0f);
    s->after_shared_frame(0.1f, NO_EXIT);
    EXPECT_EQ(rig.hero->physical->velocity.x > 0.0f, r.steers) << rig.hero->physical->velocity.x;
  }
}

TEST_F(PlrCombat, ALiveZipTargetZipsWhenTheHeroWantsTo) {
  struct row {
    const char* name;
    bool target_lives;
    bool wanted;
    uint32_t out;
  };
  const row rows[] = {
      {"a live target, wanted", true, true, EXIT_WITH_ZIP},
      {"not wanted", true, false, NO_EXIT},
      {"a target that is gone", false, true, NO_EXIT},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    calls = combat_record{};
    ground_rig rig(combat_nodes);
    ASSERT_TRUE(rig.ok());
    // The zip's target is the entity the jump line has hit. A handle that names nothing stops the
    // zip even if the hero wants it.
    rig.hero->player->get_jump_line_block()->hit_entity = r.target_lives ? rig.arena->enemy->handle : 0x7FFF0FFFu;
    hero_flight_test::open_zip(rig, r.wanted);
    plr_combat_state* s = fight(rig);
    // Cleared after fight(), so a jump kind of 10 can only come from the frame that chose the zip.
    rig.hero->player->set_jump_kind(0);
    EXPECT_EQ(s->after_shared_frame(0.03f, NO_EXIT), r.out);
    EXPECT_EQ(rig.hero->player->get_jump_kind(), r.out == EXIT_WITH_ZIP ? 10 : 0);
  }
}

TEST_F(PlrCombat, TheAnimationSetsAndClearsTheStickToWallRequest) {
  // 5 is here to show that any value other than 0 asks for the wall, not just 1.
  for (int32_t value : {1, 0, 5}) {
    SCOPED_TRACE(value);
    std::vector<hero_als_state> states = hero_als_states();
    ASSERT_TRUE(hero_als_set_value(states, "Idle_Walk_Run", {"should_stick_to_wall", static_cast<float>(value), true}));
    ground_rig rig(combat_nodes, {}, states);
    ASSERT_TRUE(rig.ok());
    plr_combat_state* s = fight(rig);
    // The request starts on, so 0 shows the animation taking it back, while 1 and 5 show it
    // staying on.
    rig.hero->player->set_timed_flag_a(true, 0.0f);
    EXPECT_EQ(s->after_shared_frame(0.03f, NO_EXIT), NO_EXIT);
    EXPECT_EQ(rig.hero->player->is_timed_flag_a(), value != 0);
  }
}

TEST_F(PlrCombat, LettingGoOfSwingDuringASwingAttackSwingsAgain) {
  struct row {
    const char* name;
    bool from_swing;
    uint16_t swing_flags;
    uint32_t out;
  };
  const row rows[] = {
      {"released", true, game_control::flag_released, EXIT_WITH_SWING},
      {"pressed", true, game_control::flag_down | game_control::flag_pressed, NO_EXIT},
      {"released while disabled", true, game_control::flag_released | game_control::flag_disabled, NO_EXIT},
      {"released, not from a swing", false, game_control::flag_released, NO_EXIT},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    calls = combat_record{};
    ground_rig rig(combat_nodes);
    ASSERT_TRUE(rig.ok());
    // Marks the attack as one begun out of a swing; without it a release of the swing button means
    // nothing here.
    rig.hero->player->swing_hold() = r.from_swing ? 1 : 0;
    plr_combat_state* s = fight(rig);
    // The flags are written directly, which allows a mix such as released and disabled at once. In
    // that mix the release is ignored.
    rig.command(player_command_swing).flags = r.swing_flags;
    EXPECT_EQ(s->after_shared_frame(0.03f, NO_EXIT), r.out);
  }
}

TEST_F(PlrCombat, TheAnimationsSwingHandSwapsTheHands) {
  struct row {
    const char* name;
    std::vector<hero_clip_value> values;
    // The hand expected after the frame. In the two web shot rows it ends as "swing_hand2" says,
    // not as "swing_hand" does: 1 with a second hand of 0 gives 0, and 0 with a second hand of 1
    // gives 1.
    int32_t hand_after;
  };
  const row rows[] = {
      {"swing_hand 1", {{"swing_hand", 1.0f, true}}, 1},
      {"swing_hand 0", {{"swing_hand", 0.0f, true}}, 0},
      {"no swing_hand", {}, 0},
      {"web shot, second hand is the current one",
       {{"swing_hand", 1.0f, true}, {"WEB_SHOOT", -1.0f, false}, {"swing_hand2", 0.0f, true}},
       0},
      {"web shot, second hand differs",
       {{"swing_hand", 0.0f, true}, {"WEB_SHOOT", -1.0f, false}, {"swing_hand2", 1.0f, true}},
       1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    calls = combat_record{};
    std::vector<hero_als_state> states = hero_als_states();
    for (const hero_clip_value& v : r.values) ASSERT_TRUE(hero_als_set_value(states, "Idle_Walk_Run", v));
    ground_rig rig(combat_nodes, {}, states);
    ASSERT_TRUE(rig.ok());
    rig.hero->player->swing_hold() = 1;
    plr_combat_state* s = fight(rig);
    // Set after fight(), so the hand is known to be 0 when the frame runs and a 1 afterwards is a
    // swap.
    rig.hero->player->swing_hand = 0;
    EXPECT_EQ(s->after_shared_frame(0.03f, NO_EXIT), NO_EXIT);
    EXPECT_EQ(rig.hero->player->get_swing_hand(), r.hand_after);
  }
}

// ---- the animation's target parameters ----

TEST_F(PlrCombat, TheNextTargetsAnglesFollowTheAttackTheStickAndTheHerosFacing) {
  struct row {
    const char* name;
    bool attack;
    vector3d target;  // relative to the hero; zero: no target
    float stick;
    vector3d stick_dir;
    // Degrees, clockwise seen from above, with the hero facing +z and +x at 90. The stick's angle
    // is measured from the target's direction: target at 90 and stick at 0 make -90, brought into
    // range as 270. A target straight above has no direction on the ground and counts as 0.
    // Without an attack the first angle follows the stick instead.
    float angle, stick_angle;
  };
  const row rows[] = {
      {"idle, no attack", false, {0, 0, 0}, 0.0f, {0, 0, 1}, 0.0f, 0.0f},
      {"no attack, stick to the right", false, {0, 0, 0}, 1.0f, {1, 0, 0}, 90.0f, 0.0f},
      {"target to the right, stick ahead", true, {3, 0, 0}, 1.0f, {0, 0, 1}, 90.0f, 270.0f},
      {"target straight above, stick to the right", true, {0, 4, 0}, 1.0f, {1, 0, 0}, 0.0f, 90.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ground_rig rig(combat_nodes);
    ASSERT_TRUE(rig.ok());
    rig.place(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    std::unique_ptr<roster_attack> attack;
    if (r.attack) {
      matrix4x4 m;
      m.set_from_facing_up(vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 1.0f, 0.0f), r.target);
      rig.arena->enemy->set_abs_po(m);
      attack = std::make_unique<roster_attack>(*rig.hero->player, 2, &rig.command(player_command_combat_light_melee),
                                               std::vector<entity_handle>{rig.arena->enemy->handle});
      attack->attack->facing = vector3d(0.0f, 0.0f, 1.0f);
      rig.hero->player->current_attack_index = 2;
    } else {
      rig.hero->player->current_attack_index = 38;
    }
    rig.stick(r.stick, r.stick_dir);
    plr_combat_state* s = fight(rig);
    // A null move is allowed; the angles come from the attack, the stick and the hero, not from
    // the move.
    s->update_als_target_params(rig.hero->als, nullptr);
    EXPECT_NEAR(als_number(rig, als_param_id::COMBAT_NEXT_TARGET_ANGLE), r.angle, 0.01f);
    // The stick angle and the count are compared only with an attack, so the 0 in the rows without
    // one is a filler.
    if (r.attack) {
      EXPECT_NEAR(als_number(rig, als_param_id::COMBAT_NEXT_TARGET_STICK_ANGLE), r.stick_angle, 0.01f);
      EXPECT_FLOAT_EQ(als_number(rig, als_param_id::COMBAT_NEXT_NUM_TARGETS), 1.0f);
    }
  }
}

// The next target's seat goes to the animation only while its car module
// says it sits in the car.
TEST_F(PlrCombat, TheNextTargetsSeatIsTheSeatOfTheCarItSitsIn) {
  for (const bool inside : {false, true}) {
    SCOPED_TRACE(inside ? "sitting in the car" : "car taken, not inside");
    ground_rig rig(combat_nodes);
    ASSERT_TRUE(rig.ok());
    ASSERT_NE(rig.arena->enemy_ai, nullptr);
    rig.place(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    matrix4x4 m;
    m.set_from_facing_up(vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 3.0f));
    rig.arena->enemy->set_abs_po(m);
    auto* car = static_cast<ai_car_inode*>(rig.arena->enemy_ai->add_inode(new ai_car_inode()));
    ASSERT_NE(car, nullptr);
    // The seat is 3 in both passes and only inside differs, so the seat number alone must not be
    // enough to have it published.
    car->seat = 3;
    car->inside = inside ? 1 : 0;
    roster_attack attack(*rig.hero->player, 2, &rig.command(player_command_combat_light_melee),
                         std::vector<entity_handle>{rig.arena->enemy->handle});
    attack.attack->facing = vector3d(0.0f, 0.0f, 1.0f);
    rig.hero->player->current_attack_index = 2;
    plr_combat_state* s = fight(rig);
    s->update_als_target_params(rig.hero->als, nullptr);
    const float seat = als_number(rig, als_param_id::COMBAT_NEXT_PRIMARY_TARGET_SEAT);
    if (inside)
      EXPECT_FLOAT_EQ(seat, 3.0f);
    else
      EXPECT_NE(seat, 3.0f) << "not written";
  }
}

TEST_F(PlrCombat, OnceLetGoTheButtonHeldThroughTheStateStaysOff) {
  ground_rig rig(combat_nodes);
  ASSERT_TRUE(rig.ok());
  plr_combat_state* s = fight(rig);
  const uint32_t through = als_param_id::COMBAT_BUTTON_HELD_THROUGH_STATE;
  s->attack_button_held = 1;
  // Nothing has been let go yet, so both the held value and the held-through value read 1 after
  // this call.
  s->update_als_target_params(rig.hero->als, nullptr);
  EXPECT_EQ(als_number(rig, through), 1.0f);
  EXPECT_EQ(als_number(rig, als_param_id::COMBAT_BUTTON_HELD), 1.0f);
  s->attack_button_held = 0;
  s->update_als_target_params(rig.hero->als, nullptr);
  EXPECT_EQ(als_number(rig, through), 0.0f);
  s->attack_button_held = 1;
  s->update_als_target_params(rig.hero->als, nullptr);
  // The held-through value remembers the gap: pressing again brings the plain held value back to 1
  // below, but not this one.
  EXPECT_EQ(als_number(rig, through), 0.0f);
  EXPECT_EQ(als_number(rig, als_param_id::COMBAT_BUTTON_HELD), 1.0f);
}

// ---- the move arguments and the special targets ----

TEST_F(PlrCombat, TheMoveArgumentsCarryThePressesAndTheHeldButtonsGroup) {
  struct row {
    const char* name;
    uint32_t held;
    uint32_t pressed;
    // Entry 47 names the group of the held button by that group's own entry number, 41 to 45, or
    // -1 when the control belongs to none.
    float entry_47;
    uint32_t lit;  // the entry 41-45 that reads 1
  };
  const row rows[] = {
      {"light melee held", player_command_combat_light_melee, player_command_combat_light_melee, 42.0f, 42},
      {"boost air held", player_command_combat_boost_air_attack, player_command_combat_boost_air_attack, 41.0f, 41},
      {"grapple pressed, web held", player_command_combat_light_ranged, player_command_combat_grapple, 45.0f, 44},
      // No group holds the control: the base's -1 stands.
      {"another control held", player_command_combat_dodge, player_command_combat_heavy_melee, -1.0f, 43},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ground_rig rig(combat_nodes);
    ASSERT_TRUE(rig.ok());
    plr_combat_state* s = fight(rig);
    rig.hold(r.held);
    rig.press(r.pressed);
    // Written by hand instead of through an attack, so the held control can differ from the
    // pressed one. In the third row a grapple press lights entry 44 while the held web button
    // gives 45.
    s->attack_control = &rig.command(r.held);
    s->attack_button_held = 1;
    // A 7 is planted so that a value left from before would show; even the control without a group
    // has to overwrite it, with -1.
    s->set_move_value(47, 7.0f);
    s->update_move_values(nullptr, rig.hero->als, 0.0f);
    // All five entries are checked, not just the lit one, because the others must be written as 0.
    for (uint32_t e = 41; e <= 45; ++e) EXPECT_EQ(s->move_value(e), e == r.lit ? 1.0f : 0.0f) << e;
    EXPECT_EQ(s->move_value(46), 1.0f);
    EXPECT_EQ(s->move_value(47), r.entry_47);
  }
}

TEST_F(PlrCombat, MovesThatNameTheirTargetsTakeTheLockOrFocusTarget) {
  struct row {
    const char* name;
    bool move;
    bool web_lock_flag, focus_flag;
    bool lock_set, focus_set;
    bool supplied;
    // Which of the two handles is expected when a target is supplied: the web lock's or the focus
    // target's.
    bool is_lock;
  };
  const row rows[] = {
      {"no move", false, true, true, true, true, false, false},
      {"web lock", true, true, false, true, false, true, true},
      {"web lock empty falls to focus", true, true, true, false, true, true, false},
      {"focus empty", true, false, true, true, false, false, false},
      {"neither flag", true, false, false, true, true, false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ground_rig rig(combat_nodes);
    ASSERT_TRUE(rig.ok());
    const entity_handle lock = rig.arena->enemy->handle, focus = rig.arena->occupants.at(0)->handle;
    // A handle of 0 means that no target is set.
    rig.hero->player->set_lock_target(r.lock_set ? lock : 0);
    rig.hero->player->set_focus_target(r.focus_set ? focus : 0);
    plr_combat_state* s = fight(rig);
    std::vector<combo_move_flag> on;
    if (r.web_lock_flag) on.push_back(plr_combat_flags::targets_web_lock);
    if (r.focus_flag) on.push_back(plr_combat_flags::targets_focus);
    move_record m;
    for (const combo_move_flag& f : on) m.move.flags[f.word - 1] |= 1u << f.bit;
    std::vector<target_hit_info> out;
    EXPECT_EQ(s->custom_gather_targets(r.move ? &m.move : nullptr, out), r.supplied);
    // When the move supplies no target, the answer is false and the list stays empty. In the focus
    // row a lock target is there, but the move does not name it, so it is not taken instead.
    ASSERT_EQ(out.size(), r.supplied ? 1u : 0u);
    if (r.supplied) {
      EXPECT_EQ(out[0].handle, r.is_lock ? lock : focus);
      // The same score that roster_attack gives its targets.
      EXPECT_FLOAT_EQ(out[0].score, -10000.0f);
    }
  }
}

// ---- a hero without his ALS module ----

TEST_F(PlrCombat, AHeroWithoutHisAlsModuleFightsWithoutTheAnimationSteps) {
  test_hero_options o;
  // Kind 10 is the ALS module: with it left out of the options the hero is built without one, as
  // the null check below confirms.
  std::erase(o.inode_kinds, 10u);
  ground_rig rig(combat_nodes, o);
  ASSERT_EQ(rig.hero->als, nullptr);
  // Marks him as hanging, so the frame also meets its swing steps without an animation to ask.
  rig.hero->player->swing_hold() = 1;
  game_control& light = rig.command(player_command_combat_light_melee);
  roster_attack attack(*rig.hero->player, 2, &light, {rig.arena->enemy->handle});
  rig.hero->player->current_attack_index = 2;
  plr_combat_state* s = fight(rig);
  ASSERT_NE(s, nullptr);
  s->on_move_started();
  s->update_als_target_params(nullptr, nullptr);
  s->update_move_values(nullptr, nullptr, 0.0f);
  rig.hero->player->set_timed_flag_a(true, 0.0f);
  EXPECT_EQ(s->after_shared_frame(0.03f, NO_EXIT), NO_EXIT);
  EXPECT_TRUE(rig.hero->player->is_timed_flag_a()) << "no animation to clear the request";
  // Without an animation the shared state has no move to play: it fails at
  // once, which the hero takes as a fall, and the exit ends the request.
  EXPECT_EQ(s->frame_advance(0.03f), EXIT_WITH_FALL);
  // Unlike the NO_EXIT frame before, this one ended the state, and the request went with it.
  EXPECT_FALSE(rig.hero->player->is_timed_flag_a());
}

// ---- meter changes from the AI job ----

struct meter_job {
  static void run(jq_job* job) {
    auto* self = reinterpret_cast<meter_job*>(job->payload[0]);
    // Noted so the test can tell that the changes were really asked for on a worker and not on the
    // main thread.
    self->on_worker = jq_on_worker_thread();
    // Taking away comes before adding. The meter stops at 0, so the order of the two shows in the
    // end value.
    hero_subtract_from_meter(0, 300.0f);
    hero_add_to_meter(0, 50.0f);
    // Stored last: once the main thread reads true here, the write to on_worker and both meter
    // calls have already happened.
    self->done.store(true);
  }
  bool on_worker = false;
  std::atomic<bool> done{false};
};
jq_job_descriptor meter_job_descriptor{&meter_job::run};

TEST(PlrCombatMeters, ChangesAskedForOnAWorkerWaitForTheMainThreadInTheirOrder) {
  quell_test_meter meter;
  meter.value = 100.0f;
  meter.max_value = 1000.0f;
  meter_manager manager;
  meter_data_file file{};
  file.meters.owns_elements = 0;
  file.meters.push_back(&meter);
  manager.register_meters(&file);
  meter_manager* previous = g_meter_manager;
  g_meter_manager = &manager;

  jq_init();
  jq_set_job_capacity(64);
  jq_set_job_type_capacity(8);
  jq_set_worker_count(1);
  meter_job work;
  jq_job job{};
  job.payload[0] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&work));
  job.descriptor = &meter_job_descriptor;
  job.type_id = -1;
  jq_submit(job, jq_priority_high);
  // A time limit, so that a job which never runs fails the test instead of hanging it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!work.done.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  // The queue is stopped before the meter is read, so no worker is running while the values are
  // checked.
  jq_stop();
  jq_shutdown();
  ASSERT_TRUE(work.done.load());
  EXPECT_TRUE(work.on_worker);
  EXPECT_FLOAT_EQ(meter.value, 100.0f) << "nothing changed off the main thread";
  // The next change on the main thread applies the kept ones first, in the
  // order asked: 100 - 300 stops at 0, then 50, then 5.
  hero_add_to_meter(0, 5.0f);
  // The reverse order would show: 100 + 50 - 300 stops at 0, and the last 5 would leave 5 instead
  // of 55.
  EXPECT_FLOAT_EQ(meter.value, 55.0f);
  // The kept changes were used up by the call before, so applying the queue again must add
  // nothing.
  apply_queued_meter_changes();
  EXPECT_FLOAT_EQ(meter.value, 55.0f);

  // The manager lets go of the meter and the file, both locals of this test, before the earlier
  // manager takes its place again.
  manager.clear_meters();
  g_meter_manager = previous;
}

}  // namespace
