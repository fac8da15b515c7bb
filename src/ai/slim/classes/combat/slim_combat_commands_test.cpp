/*
 * Runs the combat commands against a small world of test fighters and reads the result back from
 * the modules that hold it: attack queue, combat brain, weapon module, combat-target parameters
 * and hit points. A test usually fills slot 2 of a fighter's basic node with a target and then
 * executes a command under that fighter's controller, so the slot must be set first. A command
 * holds only its arguments, so one object can be run repeatedly and under several controllers; the
 * controller decides who acts. The weapon tests also load a module from a binary image, whole or
 * cut short. The last test builds the commands from machine text and checks their default
 * arguments.
 */
#include "ai/slim/classes/combat/slim_combat_commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>


#include "ai/framework/actor_core/ai_core.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/slim/classes/combat/slim_combat_senses.h"
#include "ai/slim/classes/combat/slim_fighter_test_support.h"
#include "ai/slim/classes/motion/slim_navigation_commands.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "fixtures/ai_data/combat/ai_weapon_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/packs/mash_writer.h"
#include "resources/mash/mash_info.h"
#include "resources/classes/mash_name_hash.h"

namespace {

using namespace slim;
using slim_test::fighter;

constexpr uint32_t self = ai_target_self;
// The slot of the basic node that holds the attack target. Tests fill it with set_target_entity(2,
// ...) and pass this value as the target argument, so the two must stay equal.
constexpr uint32_t attack = 2;
// Parameter keys, hashed from their names. Reading the parameters directly, with a default such as
// -1, lets a test tell a value that was written from one that was never set.
constexpr uint32_t threat_value = mash_name_hash("threat_value");
constexpr uint32_t current_threat_level = mash_name_hash("current_threat_level");
constexpr uint32_t on_screen = mash_name_hash("on_screen");
constexpr uint32_t slim_target_distance = mash_name_hash("slim_target_distance");

// Gives each test an owner on team 1 at position 0. Further fighters are added by the test itself,
// with name, team and position in that order.
class CombatCommands : public slim_test::fighters_world {
 protected:
  void SetUp() override {
    fighters_world::SetUp();
    owner = add("owner", 1, 0.0f);
  }
  slim_generic_controller* c() { return owner->main.get(); }
  // Copies only the first attack_count entries, so whatever lies in the rest of the fixed array
  // cannot affect a comparison.
  std::vector<int32_t> queue() const {
    return std::vector<int32_t>(owner->basic->attack_queue, owner->basic->attack_queue + owner->basic->attack_count);
  }
  // The enable and draw commands on slot 0, which names `weapon`, an
  // enabled weapon of `w`.
  void expect_slot_zero_commands_drive(ai_weapon_inode* w, const ai_weapon_entry* weapon) {
    // The sense looks the weapon up by slot just as the commands do, so it shows whether enabling
    // reached the weapon that slot 0 names. It must start out true, or the switch to off would
    // prove nothing.
    const slim_weapon_available_sense available("available", float_option_var(0.0f));
    EXPECT_TRUE(available.evaluate(c(), 0, 0.0f));
    slim_enable_weapon_command("off", 1, float_option_var(0.0f), flag_option_var(false), flag_option_var(false))
        .execute(c(), 0.0f, 1);
    EXPECT_FALSE(available.evaluate(c(), 0, 0.0f));
    slim_enable_weapon_command("on", 1, float_option_var(0.0f), flag_option_var(true), flag_option_var(false))
        .execute(c(), 0.0f, 1);
    EXPECT_TRUE(available.evaluate(c(), 0, 0.0f));
    const flag_option_var no(false);
    slim_draw_weapon_command("draw", 1, float_option_var(0.0f), no, no, no).execute(c(), 0.0f, 1);
    // Drawing records the weapon as the one wanted in hand 0, and holstering below sets that back
    // to null. The helper therefore ends with the weapon enabled and nothing wanted, which a
    // caller may build on.
    EXPECT_EQ(w->wanted[0], weapon);
    slim_draw_weapon_command("holster", 1, float_option_var(0.0f), flag_option_var(true), no, no)
        .execute(c(), 0.0f, 1);
    EXPECT_EQ(w->wanted[0], nullptr);
  }
  fighter* owner = nullptr;
};

// ---- attack queue ----

TEST_F(CombatCommands, TheQueueKeepsEightAndAFrontInsertIsTakenFirst) {
  // Nine ids go to the back of a queue that holds eight: the ninth is dropped and the first eight
  // keep their order, so a full queue does not push out its oldest entry.
  for (int id = 1; id <= 9; ++id)
    slim_add_attack_to_queue_command("q", 1, float_option_var(static_cast<float>(id)), true, flag_option_var(false))
        .execute(c(), 0.0f, SLIM_PHASE_ENTER);
  EXPECT_EQ(queue(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));

  // The queue is still full here; without clearing it, the inserts below would find no room.
  owner->basic->clear_attacks();
  // The two fractions tell truncation from rounding: 4.9 becomes 4, not 5, and -7.9 becomes -7,
  // where rounding or flooring would give -8.
  const slim_add_attack_to_queue_command back("q", 1, float_option_var(4.9f), true, flag_option_var(false));
  const slim_add_attack_to_queue_command front("q", 1, float_option_var(-7.9f), false, flag_option_var(false));
  back.execute(c(), 0.0f, SLIM_PHASE_UPDATE);
  back.execute(c(), 0.0f, SLIM_PHASE_UPDATE);
  // Executed last yet expected first, since it inserts at the front. The two equal ids from the
  // back inserts both stay, so the queue does not merge duplicates.
  front.execute(c(), 0.0f, SLIM_PHASE_UPDATE);
  // Ids truncate toward zero.
  EXPECT_EQ(queue(), (std::vector<int32_t>{-7, 4, 4}));
}

TEST_F(CombatCommands, EnterOnlyQueuesOnTheEnterPhaseAlone) {
  // The phase is handed straight to execute, and the last argument limits the command to the enter
  // phase. Run on update, this would otherwise queue the attack again each frame.
  const slim_add_attack_to_queue_command once("q", 0x17, float_option_var(3.0f), true, flag_option_var(true));
  for (uint32_t phase : {uint32_t{SLIM_PHASE_UPDATE}, uint32_t{SLIM_PHASE_RULE}, uint32_t{SLIM_PHASE_EXIT}})
    once.execute(c(), 0.0f, phase);
  EXPECT_TRUE(queue().empty());
  once.execute(c(), 0.0f, SLIM_PHASE_ENTER);
  EXPECT_EQ(queue(), (std::vector<int32_t>{3}));
}

// ---- attack chain ----

TEST_F(CombatCommands, PrepareAttackComboAsksTheBrainForTheAttackTargetsChain) {
  fighter* enemy = add("enemy", 6, 3.0f);
  const slim_prepare_attack_combo_command keep("combo", 1, 5, flag_option_var(false));
  const slim_prepare_attack_combo_command reset("combo", 1, 2, flag_option_var(true));

  // The slot is filled, but with a point instead of an entity. The chain request needs an entity
  // handle, so the command must stop before it reaches the brain.
  owner->basic->set_target_location(2, vector3d(1, 0, 0));
  keep.execute(c(), 0.0f, 1);
  EXPECT_TRUE(owner->brain->requests.empty()) << "a location in slot 2 asks for nothing";

  owner->basic->set_target_entity(2, &enemy->a);
  // Puts a recognisable attack, code 7, into the chain beforehand. It must survive the command
  // that keeps the brain's state and be gone after the one that resets it.
  owner->brain->append_attack(7, target_hit_info(enemy->a.handle), -1);
  keep.execute(c(), 0.0f, 1);
  ASSERT_EQ(owner->brain->requests.size(), 1u);
  // The brain logs each request, so the arguments passed on can be checked apart from the chain
  // they produce: the owner's combat target, the reset flag, the chain type 5 and the enemy's
  // handle.
  const auto& r = owner->brain->requests[0];
  EXPECT_EQ(r.ct, owner->ct);
  EXPECT_FALSE(r.reset);
  EXPECT_EQ(r.kind, 5);
  EXPECT_EQ(r.target, enemy->a.handle);
  EXPECT_FALSE(r.keep_empty);
  // Not reset: the queued attack stays in front.
  ASSERT_FALSE(owner->brain->attack_chain.empty());
  EXPECT_EQ(owner->brain->attack_chain[0]->code, 7);

  // Chain type 2 is the car shooting chain, the same number the builder test gets from its name in
  // the text. That is why the default attack expected below is the car shooting one.
  reset.execute(c(), 0.0f, 1);
  ASSERT_EQ(owner->brain->requests.size(), 2u);
  EXPECT_TRUE(owner->brain->requests[1].reset);
  // Reset, with no script bound: the kind's default attack alone.
  ASSERT_EQ(owner->brain->attack_chain.size(), 1u);
  EXPECT_EQ(owner->brain->attack_chain[0]->code, attack_code::car_shooting_default);
}

// ---- weapons ----

TEST_F(CombatCommands, EnableAndDrawWeaponsBySlotName) {
  // The list position is the slot number, so slot 0 names the rifle.
  ai_weapon_inode* w = arm(owner, {"rifle", ""});
  ai_weapon_entry* rifle = w->find_weapon(compute_string_hash("rifle"));
  ASSERT_NE(rifle, nullptr);
  // Slot 4 names nothing and slot 1 an empty name: nothing changes.
  for (float slot : {4.0f, 1.0f})
    slim_enable_weapon_command("off", 1, float_option_var(slot), flag_option_var(false), flag_option_var(false))
        .execute(c(), 0.0f, 1);
  // The helper first expects the rifle to be available, which also proves that the two disable
  // commands above did not touch it.
  expect_slot_zero_commands_drive(w, rifle);
  const flag_option_var no(false);
  // The helper has left nothing wanted in hand 0, so a draw that wrongly fell back to the rifle
  // would show up here as a non-null entry.
  slim_draw_weapon_command("draw", 1, float_option_var(1.0f), no, no, no).execute(c(), 0.0f, 1);
  EXPECT_EQ(w->wanted[0], nullptr) << "an unnamed slot draws nothing";
}

// A weapon module loaded from an image: a rifle enabled at start in hand 0,
// category 1, and a pistol on the loose list, both stored with stale
// run-time words (an entity, enabled, owned) and stale action ids.
class LoadedWeapons : public CombatCommands {
 protected:
  static fixtures::ai_weapon_module_fields image_fields() {
    fixtures::ai_weapon_entry_fields rifle;
    rifle.hand = 0;
    rifle.category = 1;
    rifle.state = _AI_WEAPON_DRAWN;
    rifle.entity = 77;
    rifle.enabled = 1;
    rifle.owned = 1;
    rifle.template_name = compute_string_hash("rifle_template");
    rifle.weapon_name = compute_string_hash("rifle");
    rifle.entry_flags = ai_weapon_entry_flag::enabled_at_start;
    // Copied after the rifle is complete, so the pistol carries the same stale words. Only its
    // name and its flags differ, and without the start flag it is not enabled at start.
    fixtures::ai_weapon_entry_fields pistol = rifle;
    pistol.weapon_name = compute_string_hash("pistol");
    pistol.entry_flags = 0;
    fixtures::ai_weapon_module_fields m;
    // The list index is the category, so it has to match the rifle's category of 1; the load test
    // finds this list again as hands[0][1].
    m.lists[1] = {rifle};
    m.loose = {pistol};
    // Four different non-zero ids, so that an id left over from the image cannot pass for the 0 a
    // loaded module must report.
    m.aim_actions[0] = 3;
    m.aim_actions[1] = 4;
    m.weapon_actions[0] = 5;
    m.weapon_actions[1] = 6;
    return m;
  }
  // The image read into a module record as a pack holds one (its bytes
  // cleared, its class table set, nothing constructed); `cut` bytes dropped
  // from the end of the data stream.
  ai_weapon_inode* load(const fixtures::ai_weapon_module_fields& m, uint32_t cut, bool* ok) {
    mash_writer w(false);
    fixtures::write_ai_weapon_module_data(w, m);
    uint32_t prefix = 0;
    std::vector<uint8_t> bytes = w.finish_headerless(&prefix);
    // Held by the fixture and not by this function, so the bytes outlive the load for as long as
    // the test uses the module. A second load replaces the buffer, so the earlier module must be
    // gone by then.
    image = std::make_unique<fixture_buffer>(bytes);
    mash_info info(2, image->data(), image->size(), false);
    // The written bytes hold two sections, split at prefix. Only the first is shortened by cut;
    // the second still starts at prefix, so a short image is short in its data stream alone.
    info.set_section(0, image->data(), prefix - cut);
    info.set_section(1, image->data() + prefix, image->size() - prefix);
    // Uses the class's own operator new so that the record can later be released with an ordinary
    // delete, as the unique_ptr in the short image test does.
    void* record = ai_weapon_inode::operator new(sizeof(ai_weapon_inode));
    // The clearing has to come before the placement new: the in-place constructor sets the class
    // table, and zeroing the record afterwards would wipe it out.
    std::memset(record, 0, sizeof(ai_weapon_inode));
    auto* module = new (record) ai_weapon_inode(mash_in_place);
    module->unmash(info, nullptr, 0);
    *ok = info.ok();
    // Runs after a failed read too, so the short image test sees the module in the state this step
    // leaves behind.
    module->post_unmash();
    return module;
  }
  std::unique_ptr<fixture_buffer> image;
};

TEST_F(LoadedWeapons, ALoadedModuleClearsItsRunTimeWordsAndRunsTheSlotCommands) {
  weapons = std::make_unique<ai_weapon_test::weapons_scope>();
  // Registered under the hash that the rifle entry carries as its template name, so that a rifle
  // can be spawned once the module is bound to an actor.
  weapons->arms.templates[compute_string_hash("rifle_template")] = ai_weapon_test::fake_weapon{};
  bool ok = false;
  ai_weapon_inode* w = load(image_fields(), 0, &ok);
  ASSERT_TRUE(ok);
  ai_weapon_entry* rifle = w->find_weapon(compute_string_hash("rifle"));
  ASSERT_NE(rifle, nullptr);
  EXPECT_EQ(&w->list(0, 1), &w->hands[0][1]);
  EXPECT_EQ(rifle->hand, 0u);
  ASSERT_EQ(w->loose_list().count, 1u);
  ai_weapon_entry* pistol = w->loose_list().data[0];
  // The rifle sits in a hand list and the pistol on the loose list, so the clearing is checked on
  // both paths. The image stored 77 as entity, the drawn state and 1 for both enabled and owned.
  for (const ai_weapon_entry* e : {rifle, pistol}) {
    EXPECT_EQ(e->entity, 0u);
    EXPECT_EQ(e->state, static_cast<uint32_t>(_AI_WEAPON_HOLSTERED));
    EXPECT_EQ(e->enabled, 0);
    EXPECT_EQ(e->owned, 0) << "a loaded entry is never freed";
  }
  for (uint32_t hand = 0; hand < 2; ++hand) {
    EXPECT_EQ(w->get_aim_action(hand), 0u);
    EXPECT_EQ(w->get_weapon_action(hand), 0u);
  }
  EXPECT_EQ(w->kept, 1);

  // Bound to the owner, the rifle is spawned and enabled at start.
  owner->basic->params().set_string(compute_string_hash("weapon_name_00"), "rifle");
  ASSERT_EQ(owner->a.core->add_inode(w), w);
  // The entity was 0 right after loading, so a non-zero value here comes from binding the module
  // to the core, not from the image.
  EXPECT_NE(rifle->entity, 0u);
  expect_slot_zero_commands_drive(w, rifle);
}

// An image that ends inside the loose list or the action ids is refused
// with a report: the module keeps no weapons and still answers.
TEST_F(LoadedWeapons, AShortImageLeavesAnEmptyWorkingModule) {
  // Bytes taken off the end of the data stream: 4 in the first round, 136 in the second, so that
  // reading fails at two different depths.
  for (uint32_t cut : {4u, 8u + 128u}) {
    SCOPED_TRACE(cut);
    debug_capture captured;
    // Starts as true, so the check below passes only if load really reported the failure.
    bool ok = true;
    std::unique_ptr<ai_weapon_inode> w(load(image_fields(), cut, &ok));
    EXPECT_FALSE(ok);
    EXPECT_NE(debug_capture::text().find("ai_weapon_inode"), std::string::npos);
    EXPECT_EQ(w->find_weapon(compute_string_hash("rifle")), nullptr);
    EXPECT_EQ(w->loose_list().count, 0u);
    // The image stored 5 for this hand, so 0 shows that the ids do not keep stored values when the
    // load is refused.
    EXPECT_EQ(w->get_weapon_action(0), 0u);
    // Adding an entry and finding it by its name hash shows that the lists were left in a usable
    // state and not half read.
    auto* e = ai_weapon_test::make_entry(compute_string_hash("spare"), 1, 2, 0);
    EXPECT_TRUE(w->add_entry(e, true));
    EXPECT_EQ(w->find_weapon(compute_string_hash("spare")), e);
  }
}

// ---- hostile list ----

TEST_F(CombatCommands, TheHerosThreatCapacityTakesTheFirstAttackerAndRefusesTheSecond) {
  fighter* hero = hero_at(5.0f);
  fighter* second = add("second", 1, 2.0f);
  fighter* bystander = add("bystander", 1, 4.0f);
  owner->basic->set_target_entity(2, &hero->a);
  second->basic->set_target_entity(2, &hero->a);
  const slim_add_to_target_hostiles_list_command join("join", 1, float_option_var(2.0f), attack, self);

  join.execute(c(), 0.0f, 1);
  EXPECT_TRUE(hero->ct->is_on_hostile_list(owner->ct));
  // The level starts at 0 and rises by the threat of 2, which fills the hero's capacity of 2. The
  // same amount is noted on the attacker as its own threat value.
  EXPECT_EQ(hero->ct->params().get_int(current_threat_level, -1, nullptr), 2);
  EXPECT_EQ(owner->ct->params().get_int(threat_value, -1, nullptr), 2);
  join.execute(c(), 0.0f, 1);
  EXPECT_EQ(hero->ct->hostile_count(), 1u) << "joining twice counts once";

  // The same command object under another controller: its attack and self targets now resolve
  // through the second fighter's node.
  join.execute(second->main.get(), 0.0f, 1);
  EXPECT_FALSE(hero->ct->is_on_hostile_list(second->ct)) << "2 + 2 > 2";
  // A refused attacker must not be marked as if it had joined; the read falls back to -1 when the
  // value was never set.
  EXPECT_FALSE(second->ct->params().get_int(threat_value, -1, nullptr) == 2);

  // A target that is not the hero keeps no list here.
  owner->basic->set_target_entity(2, &bystander->a);
  join.execute(c(), 0.0f, 1);
  EXPECT_EQ(bystander->ct->hostile_count(), 0u);

  // Leaving does not give the threat back.
  owner->basic->set_target_entity(2, &hero->a);
  slim_remove_from_target_hostiles_list_command("leave", 1, attack, self).execute(c(), 0.0f, 1);
  EXPECT_FALSE(hero->ct->is_on_hostile_list(owner->ct));
  // The level stays at 2 although the list is empty, so a later join with threat 2 is still
  // refused until something lowers the level.
  EXPECT_EQ(hero->ct->params().get_int(current_threat_level, -1, nullptr), 2);
}

// Attackers on parallel jobs join at once: the capacity still admits one.
TEST_F(CombatCommands, AttackersJoiningAtOnceNeverOverfillTheHerosCapacity) {
  fighter* hero = hero_at(5.0f);
  std::vector<fighter*> attackers;
  for (int i = 0; i < 6; ++i) {
    attackers.push_back(add("attacker", 1, static_cast<float>(i)));
    attackers.back()->basic->set_target_entity(2, &hero->a);
  }
  const slim_add_to_target_hostiles_list_command join("join", 1, float_option_var(2.0f), attack, self);
  // A race between checking the capacity and adding to the list would show only now and then, so
  // the joins are repeated over 40 rounds.
  for (int round = 0; round < 40; ++round) {
    for (fighter* f : attackers) hero->ct->remove_hostile(f->ct);
    // Leaving the list does not lower the level, so it is put back to 0 by hand. Otherwise each
    // round after the first would admit nobody and the count of 1 below would fail.
    hero->ct->params().set_int(current_threat_level, 0);
    std::atomic<int> waiting{static_cast<int>(attackers.size())};
    std::vector<std::thread> jobs;
    for (fighter* f : attackers)
      jobs.emplace_back([&, f] {
        // A start gate: each thread counts itself in and then spins until all six have arrived, so
        // the joins overlap as closely as possible. Without it the first thread could finish
        // before the last one starts.
        waiting.fetch_sub(1);
        while (waiting.load() > 0) {
        }
        join.execute(f->main.get(), 0.0f, 1);
      });
    // All threads must have ended before the list is read, and also before the vector goes out of
    // scope, because destroying a thread that is still joinable ends the program.
    for (std::thread& t : jobs) t.join();
    ASSERT_EQ(hero->ct->hostile_count(), 1u) << "round " << round;
    ASSERT_EQ(hero->ct->params().get_int(current_threat_level, -1, nullptr), 2) << "round " << round;
  }
}

TEST_F(CombatCommands, AThreatOfZeroOnlySetsTheOwnersThreatValue) {
  fighter* hero = hero_at(5.0f);
  owner->basic->set_target_entity(2, &hero->a);
  // Set to 3 first, so the 0 expected below can only have been written by the command.
  owner->ct->set_threat_value(3);
  slim_add_to_target_hostiles_list_command("zero", 1, float_option_var(0.0f), attack, self).execute(c(), 0.0f, 1);
  EXPECT_EQ(owner->ct->params().get_int(threat_value, -1, nullptr), 0);
  EXPECT_EQ(hero->ct->hostile_count(), 0u);
  EXPECT_EQ(hero->ct->params().get_int(current_threat_level, 0, nullptr), 0);
}

TEST_F(CombatCommands, TheSecondTargetMustHoldAnEntity) {
  fighter* hero = hero_at(5.0f);
  // The first target is a valid hero, so only the empty second slot can be the reason why nobody
  // joins.
  owner->basic->set_target_entity(2, &hero->a);
  // Slot 5 is empty.
  slim_add_to_target_hostiles_list_command("join", 1, float_option_var(2.0f), attack, 5).execute(c(), 0.0f, 1);
  EXPECT_EQ(hero->ct->hostile_count(), 0u);
}

// ---- engagement ----

TEST_F(CombatCommands, EngagementDistanceCountsOffScreenAttackersFarAndRegistersOnce) {
  // Hero and owner stand 4 and 3 units from the origin on different axes, so they are 5 apart.
  // While the owner is not on screen 500 is added, giving 505; once on_screen is 1 the plain 5
  // remains.
  fighter* hero = hero_at(0.0f, 4.0f);
  owner->a.set_abs_position(vector3d(3.0f, 0.0f, 0.0f));
  owner->basic->set_target_entity(2, &hero->a);
  const slim_add_to_engagement_list_command engage("engage", 1);

  engage.execute(c(), 0.0f, 1);
  EXPECT_FLOAT_EQ(owner->ct->params().get_float(slim_target_distance, 0.0f, nullptr), 505.0f);
  owner->ct->params().set_int(on_screen, 1);
  engage.execute(c(), 0.0f, 1);
  EXPECT_FLOAT_EQ(owner->ct->params().get_float(slim_target_distance, 0.0f, nullptr), 5.0f);
  ASSERT_NE(hero->ct->get_engagement(), nullptr);
  // The command has run twice, so a count of 1 shows that the second run refreshed the distance
  // without adding a second entry.
  EXPECT_EQ(hero->ct->get_engagement()->count, 1u);
  EXPECT_EQ(hero->ct->get_engagement()->slots[0], owner->ct);
}

TEST_F(CombatCommands, OnlyTheHeroTakesEngagers) {
  fighter* other = add("other", 0, 2.0f);  // the hero's team, not the hero
  owner->basic->set_target_entity(2, &other->a);
  slim_add_to_engagement_list_command("engage", 1).execute(c(), 0.0f, 1);
  // The list must exist, so that the count of 0 means the fighter was turned away and not that
  // there was nowhere to put it.
  ASSERT_NE(other->ct->get_engagement(), nullptr);
  EXPECT_EQ(other->ct->get_engagement()->count, 0u);
}

// ---- alert team ----

TEST_F(CombatCommands, AlertTeamStartsTeamSupportAndHandsOnTheAttackTarget) {
  // Makes team 2 an ally of team 1. The fighter called ally can then be passed over in the first
  // search only because allies were not asked for.
  ai_team_set_likes(1, 2);
  fighter* enemy = add("enemy", 6, 50.0f);
  fighter* mate = add("mate", 1, 3.0f);
  fighter* busy = add("busy", 1, 4.0f);
  fighter* far_mate = add("far", 1, 30.0f);
  fighter* dead = add("dead", 1, 2.0f);
  fighter* ally = add("ally", 2, 1.0f);
  // The dead fighter stands 2 units away, well within the range of 10, so being dead is the only
  // thing that keeps it out.
  dead->a.core->alive = 0;
  busy->basic->set_target_entity(2, &far_mate->a);
  owner->basic->set_target_entity(2, &enemy->a);
  ready();
  const uint32_t support = compute_string_hash("team_support");
  auto supported = [&](fighter* f) { return ai_get_ai_flag(&f->a, support); };

  slim_alert_team_in_range_command("alert", 1, float_option_var(0.0f), flag_option_var(false))
      .execute(c(), 0.0f, 1);
  // With a range of 0 the command does nothing at all; even the owner, at distance 0, gets no
  // flag.
  for (fighter* f : {owner, mate, busy, far_mate, dead, ally}) EXPECT_FALSE(supported(f)) << "range 0";

  slim_alert_team_in_range_command("alert", 1, float_option_var(10.0f), flag_option_var(false))
      .execute(c(), 0.0f, 1);
  EXPECT_TRUE(supported(owner));
  EXPECT_TRUE(supported(mate));
  EXPECT_TRUE(supported(busy));
  EXPECT_FALSE(supported(far_mate));
  EXPECT_FALSE(supported(dead));
  EXPECT_FALSE(supported(ally)) << "not an ally search";
  // The support flag comes with one timer of 5 on the alerted fighter's own core.
  ASSERT_EQ(mate->a.core->active_timers.size(), 1u);
  EXPECT_FLOAT_EQ(mate->a.core->active_timers[0]->value, 5.0f);
  EXPECT_EQ(mate->basic->get_target_entity(2), &enemy->a);
  EXPECT_EQ(busy->basic->get_target_entity(2), &far_mate->a) << "a member's own attack target stays";
  EXPECT_EQ(dead->basic->get_target_type(2), 0u);

  // Only the ally flag differs from the search before, so the ally's new flag and attack target
  // are due to it alone.
  slim_alert_team_in_range_command("alert", 1, float_option_var(10.0f), flag_option_var(true))
      .execute(c(), 0.0f, 1);
  EXPECT_TRUE(supported(ally));
  EXPECT_EQ(ally->basic->get_target_entity(2), &enemy->a);
}

// ---- grapple ----

TEST_F(CombatCommands, GrappleLockTakesAFreeVictimOnlyAndOnlyTheHolderLetsGo) {
  fighter* victim = add("victim", 6, 1.0f);
  fighter* rival = add("rival", 1, 2.0f);
  owner->basic->set_target_entity(2, &victim->a);
  rival->basic->set_target_entity(2, &victim->a);
  // Victim and grappler are given as the attack and self targets, so the controller that runs the
  // command decides who grapples; both fighters below aim at the same victim.
  auto grapple = [](bool on, bool drop) {
    return slim_set_grapple_lock_command("grapple", 1, flag_option_var(on), attack, self, drop);
  };

  grapple(true, false).execute(rival->main.get(), 0.0f, 1);
  EXPECT_EQ(victim->ct->get_grapple_holder(), rival->a.handle);
  grapple(true, false).execute(c(), 0.0f, 1);
  EXPECT_EQ(victim->ct->get_grapple_holder(), rival->a.handle) << "held already";
  EXPECT_EQ(owner->basic->get_target_entity(2), &victim->a);
  grapple(false, false).execute(c(), 0.0f, 1);
  EXPECT_EQ(victim->ct->get_grapple_holder(), rival->a.handle) << "only the holder lets go";

  grapple(true, true).execute(c(), 0.0f, 1);
  // A failed take with the drop flag empties the owner's attack slot, while the one without it
  // above left the slot alone. The rival keeps its hold in both cases.
  EXPECT_EQ(owner->basic->get_target_type(2), 0u) << "taken: the victim slot is dropped";

  grapple(false, false).execute(rival->main.get(), 0.0f, 1);
  EXPECT_EQ(victim->ct->get_grapple_holder(), 0u);
  // The drop above emptied this slot; without filling it again the next take would have no victim.
  owner->basic->set_target_entity(2, &victim->a);
  grapple(true, true).execute(c(), 0.0f, 1);
  EXPECT_EQ(victim->ct->get_grapple_holder(), owner->a.handle);
  // The drop flag matters only when the take fails: here it succeeds, and the victim stays in the
  // slot.
  EXPECT_EQ(owner->basic->get_target_entity(2), &victim->a);
}

TEST_F(CombatCommands, TheGrappleCooldownRunsDownForAboutItsSeconds) {
  fighter* victim = add("victim", 6, 1.0f);
  owner->basic->set_target_entity(2, &victim->a);
  const slim_grapple_cooldown_sense ready_again("cooldown_over", attack);
  EXPECT_TRUE(ready_again.evaluate(c(), 0, 0.0f)) << "no cooldown yet (-1)";

  slim_set_global_grapple_cooldown_command("cool", 1, float_option_var(3.0f), attack).execute(c(), 0.0f, 1);
  EXPECT_FLOAT_EQ(victim->brain->get_global_grapple_cooldown(), 3.0f);
  int frames = 0;
  // Limited to 100 frames, so a cooldown that never ends fails the checks below instead of hanging
  // the test.
  while (!ready_again.evaluate(c(), 0, 0.0f) && frames < 100) {
    victim->brain->frame_advance(0.1f);
    ++frames;
  }
  // 3 seconds in steps of 0.1 make 30 frames. One frame of slack on either side covers the
  // rounding that builds up when 0.1 is subtracted repeatedly.
  EXPECT_GE(frames, 29);
  EXPECT_LE(frames, 31);

  slim_set_global_grapple_cooldown_command("cool", 1, float_option_var(0.0f), attack).execute(c(), 0.0f, 1);
  EXPECT_TRUE(ready_again.evaluate(c(), 0, 0.0f));
  // A target without a combat brain runs no cooldown.
  entity plain;
  // The cooldown is kept by the target's combat brain, so a bare entity has none, and the sense
  // answers that a grapple is allowed.
  owner->basic->set_target_entity(2, &plain);
  EXPECT_TRUE(ready_again.evaluate(c(), 0, 0.0f));
}

// ---- hit points ----

TEST_F(CombatCommands, HitPointsAddOrSetWithinTheLimits) {
  // Starting from 25: adding -10 gives 15, operation 1 sets 40, and operation 7 also sets, with
  // 40.9 cut to 40. Adding 500 gives 525, which is held to the maximum of 100.
  struct {
    float amount;
    uint32_t operation;
    int32_t expected;
  } cases[] = {
      {-10.0f, slim_mod_float_add, 15}, {40.0f, 1, 40}, {40.9f, 7, 40}, {500.0f, slim_mod_float_add, 100},
      {2.0e10f, 1, 100},  // far past the integers: the top of the range, not a death
  };
  for (const auto& k : cases) {
    // Put back before each case, so that an addition does not start from the result of the case
    // before.
    owner->damage->hit_points.current = 25;
    slim_modify_hit_points_command("hp", 1, float_option_var(k.amount), self, k.operation).execute(c(), 0.0f, 1);
    EXPECT_EQ(owner->damage->hit_points.current, k.expected) << k.amount << " op " << k.operation;
  }
}

TEST_F(CombatCommands, HitPointsOfAnotherActorTarget) {
  fighter* victim = add("victim", 6, 1.0f);
  owner->basic->set_target_entity(2, &victim->a);
  slim_modify_hit_points_command("hp", 1, float_option_var(-5.0f), attack, slim_mod_float_add).execute(c(), 0.0f, 1);
  EXPECT_EQ(victim->damage->hit_points.current, 20);
  // The owner keeps its 25, which shows that the amount went to the target and not to the actor
  // running the command.
  EXPECT_EQ(owner->damage->hit_points.current, 25);
}

// ---- controllers that are not an actor's ----

TEST_F(CombatCommands, NothingUnderAControllerThatIsNotAnActors) {
  fighter* hero = hero_at(5.0f);
  owner->basic->set_target_entity(2, &hero->a);
  slim_test::fake_fight_group group;
  slim_fight_director_controller fd("fd", &group, 0, nullptr);
  // The director controller shares the owner's node, so the attack target still resolves to the
  // hero. What stops the four commands is therefore the kind of controller, not a missing target.
  fd.set_owner_node(owner->basic, false);
  slim_add_attack_to_queue_command("q", 1, float_option_var(1.0f), true, flag_option_var(false)).execute(&fd, 0, 1);
  slim_add_to_target_hostiles_list_command("join", 1, float_option_var(2.0f), attack, attack).execute(&fd, 0, 1);
  slim_modify_hit_points_command("hp", 1, float_option_var(-5.0f), attack, 0).execute(&fd, 0, 1);
  slim_set_grapple_lock_command("g", 1, flag_option_var(true), attack, attack, false).execute(&fd, 0, 1);
  EXPECT_TRUE(queue().empty());
  EXPECT_EQ(hero->ct->hostile_count(), 0u);
  EXPECT_EQ(hero->damage->hit_points.current, 25);
  EXPECT_EQ(hero->ct->get_grapple_holder(), 0u);
}

// ---- through the builder ----

TEST_F(CombatCommands, BuiltFromTextWithTheirDefaults) {
  // Most lines give only the name and phase mask, so the omitted arguments come from the builder;
  // the navigate line leaves out even the mask and gets 3.
  const slim_test::built_text built(
      "SLIM_MACHINE( m )\n"
      "slim_add_attack_to_queue_command queue( \"queue\", 1, float_option_var( 12.0f ) );\n"
      "slim_prepare_attack_combo_command combo( \"combo\", 1, cpu_combat_inode::_ATTACK_CHAIN_CAR_SHOOTING );\n"
      "slim_enable_weapon_command enable( \"enable\", 1 );\n"
      "slim_draw_weapon_command draw( \"draw\", 2 );\n"
      "slim_add_to_target_hostiles_list_command join( \"join\", 1 );\n"
      "slim_remove_from_target_hostiles_list_command leave( \"leave\", 4 );\n"
      "slim_add_to_engagement_list_command engage( \"engage\", 2 );\n"
      "slim_alert_team_in_range_command alert( \"alert\", 1 );\n"
      "slim_set_grapple_lock_command grapple( \"grapple\", 1 );\n"
      "slim_set_global_grapple_cooldown_command cool( \"cool\", 1, float_option_var( 3.0f ) );\n"
      "slim_modify_hit_points_command hp( \"hp\", 1, float_option_var( -10.0f ) );\n"
      "slim_navigate_to_target_command go( \"go\" );\n"
      "slim_turn_to_target_command turn( \"turn\", 2, location_option_var( AI_TARGET_ATTACK ) );\n"
      "END_SLIM_MACHINE( m )\n");
  // A report from the builder would appear here, so empty text means that the whole machine was
  // accepted.
  EXPECT_EQ(debug_capture::text(), "");
  auto* queue_cmd = built.object<slim_add_attack_to_queue_command>(SYM_COMMAND, "queue");
  auto* combo = built.object<slim_prepare_attack_combo_command>(SYM_COMMAND, "combo");
  auto* enable = built.object<slim_enable_weapon_command>(SYM_COMMAND, "enable");
  auto* draw = built.object<slim_draw_weapon_command>(SYM_COMMAND, "draw");
  auto* join = built.object<slim_add_to_target_hostiles_list_command>(SYM_COMMAND, "join");
  auto* leave = built.object<slim_remove_from_target_hostiles_list_command>(SYM_COMMAND, "leave");
  auto* engage = built.object<slim_add_to_engagement_list_command>(SYM_COMMAND, "engage");
  auto* alert = built.object<slim_alert_team_in_range_command>(SYM_COMMAND, "alert");
  auto* grapple = built.object<slim_set_grapple_lock_command>(SYM_COMMAND, "grapple");
  auto* cool = built.object<slim_set_global_grapple_cooldown_command>(SYM_COMMAND, "cool");
  auto* hp = built.object<slim_modify_hit_points_command>(SYM_COMMAND, "hp");
  auto* go = built.object<slim_navigate_to_target_command>(SYM_COMMAND, "go");
  auto* turn = built.object<slim_turn_to_target_command>(SYM_COMMAND, "turn");
  // Stops the test when a command is missing or could not be fetched, because the checks below
  // dereference all of these pointers.
  ASSERT_TRUE(queue_cmd && combo && enable && draw && join && leave && engage && alert && grapple && cool && hp &&
              go && turn);
  EXPECT_FLOAT_EQ(queue_cmd->attack_id.value, 12.0f);
  EXPECT_EQ(queue_cmd->append, 1);
  EXPECT_EQ(queue_cmd->enter_only.value, 0);
  EXPECT_EQ(combo->chain_type, 2u);
  EXPECT_EQ(combo->reset_brain.value, 1);
  EXPECT_FLOAT_EQ(enable->weapon_slot.value, 0.0f);
  EXPECT_EQ(enable->enable.value, 1);
  EXPECT_EQ(draw->phases, 2u);
  EXPECT_EQ(draw->holster.value, 0);
  // By default an attacker joins with a threat of 2, which by itself fills the hero's capacity in
  // the tests above.
  EXPECT_FLOAT_EQ(join->threat.value, 2.0f);
  EXPECT_EQ(join->hostile_target, attack);
  EXPECT_EQ(join->hostile_second, self);
  EXPECT_EQ(leave->phases, 4u);
  EXPECT_EQ(leave->hostile_target, attack);
  EXPECT_EQ(engage->phases, 2u);
  EXPECT_FLOAT_EQ(alert->alert_range.value, 0.0f);
  EXPECT_EQ(alert->alert_allies.value, 0);
  EXPECT_EQ(grapple->lock.value, 1);
  EXPECT_EQ(grapple->victim, attack);
  EXPECT_EQ(grapple->grappler, self);
  EXPECT_EQ(grapple->drop_if_taken, 0);
  EXPECT_FLOAT_EQ(cool->cooldown.value, 3.0f);
  EXPECT_EQ(cool->cooldown_target, attack);
  EXPECT_FLOAT_EQ(hp->amount.value, -10.0f);
  // With its defaults the command adds to the hit points of the actor running it, so the text's
  // -10 is damage to itself.
  EXPECT_EQ(hp->hp_target, self);
  EXPECT_EQ(hp->operation, slim_mod_float_add);
  EXPECT_EQ(go->phases, 3u);
  EXPECT_FLOAT_EQ(go->goto_speed.value, -1.0f);
  EXPECT_FLOAT_EQ(go->movement_type.value, 0.0f);
  EXPECT_EQ(go->path_flag.value, 1);
  EXPECT_EQ(go->facing_location.target, ai_target_count);
  EXPECT_EQ(go->face_away.value, 0);
  EXPECT_FLOAT_EQ(go->goto_radius.value, -1.0f);
  EXPECT_EQ(turn->phases, 2u);
  EXPECT_EQ(turn->turn_location.target, attack);

  // The built queue command runs on the owner.
  queue_cmd->execute(c(), 0.0f, SLIM_PHASE_ENTER);
  // The text gave the id as 12.0f; the built object queues it as the integer 12, just like one
  // constructed directly.
  EXPECT_EQ(queue(), (std::vector<int32_t>{12}));
}

}  // namespace
