/*
 * Checks the small fight states on one actor whose core holds a basic module and a fake combat
 * brain. SetUp() builds the actor, its modules and a machine with an empty graph key; bind() then
 * activates a state by hand on that machine, and the test calls the state's methods directly
 * instead of running a graph. Input goes in through slots, parameters, flags and the scripted
 * animation system. Results are read from return values, the slots and the fake's recorded calls.
 */
#include "ai/states/generic_sync_states.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/cpu_combat_inode_test_support.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "ai/locomotion/jump/fall_state.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/data/state_graph.h"
#include "ai/states/cpu_combat_state.h"
#include "ai/targets/ai_simple_target.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"
#include "resources/classes/mash_name_hash.h"

namespace {

uint32_t h(const char* text) { return string_hash(text).value; }

// A target whose kind the test chooses.
class kind_target : public ai_simple_target {
 public:
  // The pointer may be null; when it is given, the destructor writes true through it, so the bool
  // must outlive the target.
  explicit kind_target(uint32_t k, bool* gone = nullptr) : kind(k), destroyed(gone) {}
  ~kind_target() override {
    if (destroyed != nullptr) *destroyed = true;
  }
  vector3d& get_position(vector3d& out, uint32_t) const override { return out = vector3d(0, 0, 0); }
  uint32_t get_kind() const override { return kind; }
  uint32_t kind;
  bool* destroyed;
};

// An entity target (of no live entity) that says when it goes.
class watched_entity_target : public ai_simple_target_entity {
 public:
  // Here the flag is required: the destructor writes through it without a null test.
  explicit watched_entity_target(bool* gone) : ai_simple_target_entity(0), destroyed(gone) {}
  ~watched_entity_target() override { *destroyed = true; }
  bool* destroyed;
};

// The modules are plain pointers to objects handed to the fighter's core. The fixture never
// deletes them itself, and they must not be used once the fighter is gone.
class SyncStates : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    fighter = std::make_unique<ai_test::ai_actor>("fighter");
    fighter->core->owner = fighter.get();
    basic = static_cast<ai_basic_inode*>(fighter->core->add_inode(new ai_basic_inode()));
    cpu = static_cast<ai_test::fake_cpu_combat_inode*>(fighter->core->add_inode(new ai_test::fake_cpu_combat_inode()));
    machine = std::make_unique<state_machine>(fighter->core, nullptr, resource_key());
  }
  void TearDown() override {
    // The machine goes first because it was built on the fighter's core; both actors go before the
    // world is torn down.
    machine.reset();
    fighter.reset();
    partner.reset();
    world_fixture::TearDown();
  }
  template <class S>
  void bind(S& s, const state_graph_node* n = nullptr) {
    // A state bound without a node gets the fixture's default one, on which no parameters are set.
    s.activate(machine.get(), n != nullptr ? n : &node, nullptr, 0);
  }

  std::unique_ptr<ai_test::ai_actor> fighter;
  std::unique_ptr<ai_test::ai_actor> partner;
  ai_basic_inode* basic = nullptr;
  ai_test::fake_cpu_combat_inode* cpu = nullptr;
  state_graph_node node;
  std::unique_ptr<state_machine> machine;
};

}  // namespace

TEST_F(SyncStates, the_move_to_attack_step_keeps_the_chain_only_for_the_attack_itself) {
  struct row {
    const char* next_class;
    bool kept;
  } rows[] = {{"cpu_combat_state", true}, {"generic_move_to_attack_state", true}, {"generic_combat_idle_state", false},
              {nullptr, false}};
  for (const row& r : rows) {
    cpu->calls.clear();
    // The entries taken from the chain belong to the caller, so they are deleted here. Each row
    // then starts with exactly one attack in the chain, whatever the row before left.
    for (attack_chain_entry* e : cpu->take_chain()) delete e;
    cpu->append_attack(0, target_hit_info(0u), -1);
    state_graph_node next;
    next.class_hash = r.next_class != nullptr ? mash_name_hash(r.next_class) : 0;
    generic_move_to_attack_state s;
    bind(s);
    EXPECT_EQ(s.frame_advance(0.1f), static_cast<uint32_t>(EXIT_WITH_FAILURE)) << "it fails at once";
    // The last row passes a null node rather than a node with class 0, which covers the state
    // ending without a follower.
    s.deactivate(r.next_class != nullptr ? &next : nullptr);
    const char* label = r.next_class != nullptr ? r.next_class : "no next node";
    EXPECT_EQ(!cpu->attack_chain_empty(), r.kept) << label;
    EXPECT_EQ(cpu->count("finish_attack"), r.kept ? 0u : 1u) << label << ": a discarded chain ends the attack";
  }
}

TEST_F(SyncStates, the_partners_come_from_slots_eight_and_nine_and_an_invalid_target_is_freed) {
  partner = std::make_unique<ai_test::ai_actor>("partner");
  generic_sync_anim_state s;
  bind(s);
  EXPECT_EQ(s.get_master_entity(), nullptr) << "empty slot";
  // The slot's target must come from new, because reading it deletes it once it reports itself
  // invalid, as happens at the end of this test.
  basic->target_slots[sync_master_slot] = new ai_simple_target_entity(partner->handle);
  EXPECT_EQ(s.get_master_entity(), partner.get());
  bool freed = false;
  basic->target_slots[sync_slave_slot] = new kind_target(ai_target_invalid, &freed);
  EXPECT_EQ(s.get_slave_entity(), nullptr);
  EXPECT_TRUE(freed);
  EXPECT_EQ(basic->target_slots[sync_slave_slot], nullptr);
  // Another kind answers null and stays.
  basic->target_slots[sync_slave_slot] = new kind_target(ai_target_location);
  EXPECT_EQ(s.get_slave_entity(), nullptr);
  EXPECT_NE(basic->target_slots[sync_slave_slot], nullptr);
  // An entity target whose entity is gone reads as invalid: freed too.
  partner.reset();
  EXPECT_EQ(s.get_master_entity(), nullptr);
  EXPECT_EQ(basic->target_slots[sync_master_slot], nullptr);
  s.deactivate(nullptr);
}

TEST_F(SyncStates, the_obstacle_hop_drops_both_partners_when_it_ends) {
  bool master_gone = false, slave_gone = false;
  basic->target_slots[sync_master_slot] = new watched_entity_target(&master_gone);
  basic->target_slots[sync_slave_slot] = new watched_entity_target(&slave_gone);
  ai_obs_hop_sync_state s;
  bind(s);
  // Neither partner was asked for beforehand, so the deletion comes from the deactivation itself
  // and not from a slot read that found an invalid target.
  s.deactivate(nullptr);
  EXPECT_TRUE(master_gone);
  EXPECT_TRUE(slave_gone);
  EXPECT_EQ(basic->target_slots[sync_master_slot], nullptr);
  EXPECT_EQ(basic->target_slots[sync_slave_slot], nullptr);
}

TEST_F(SyncStates, the_categories_come_from_the_basic_module_then_the_core_and_the_layer_from_the_behaviour) {
  generic_sync_anim_state s;
  bind(s);
  EXPECT_EQ(s.get_master_category().value, 0u);
  EXPECT_EQ(s.get_slave_category().value, 0u);
  fighter->core->params.set_hash(sync_master_category_param, h("Grab_Master"));
  fighter->core->params.set_hash(sync_slave_category_param, h("Grab_Slave"));
  EXPECT_EQ(s.get_master_category().value, h("Grab_Master"));
  // Just the slave is set in the basic module, so it changes to "Hop_Slave" while the master still
  // comes from the core: the two names are looked up separately.
  basic->active_params().set_hash(sync_slave_category_param, h("Hop_Slave"));
  EXPECT_EQ(s.get_slave_category().value, h("Hop_Slave")) << "the basic module first";
  EXPECT_EQ(s.get_master_category().value, h("Grab_Master"));
  // A layer of 3 can't be mistaken for the 0 that is returned without a module.
  basic->behavior_request[4] = 3;
  EXPECT_EQ(s.get_sync_layer(), 3u);
  EXPECT_FALSE(s.exit_on_anim_finished());
  basic->set_flag(flag_exit_on_anim_finished, true);
  EXPECT_TRUE(s.exit_on_anim_finished());
  s.deactivate(nullptr);
}

TEST_F(SyncStates, the_layer_test_takes_its_options_from_the_ai_flags_where_the_base_ignores_the_time) {
  als_stand_in::scripted_system als;
  auto* inode = new als_inode();
  ASSERT_EQ(fighter->core->add_inode(inode), inode);
  inode->system = &als.system;
  // Layer 0 plays the category's state with its animation nearly over.
  als.base.current = h("Grab");
  als.base.time_left = 0.001f;
  generic_sync_anim_state generic;
  bind(generic);
  sync_anim_state& base = generic;
  // Both flags are written explicitly, so the result doesn't depend on the values a new module
  // starts with.
  basic->set_flag(flag_sync_anim_disallow_looping, false);
  basic->set_flag(flag_sync_anim_ignore_time, false);
  EXPECT_TRUE(generic.is_layer_leaving(inode, string_hash("Grab"), 0)) << "both flags clear: time counts";
  // The qualified name bypasses virtual dispatch, so the base's test runs on the same object and
  // the same animation state as the line above.
  EXPECT_FALSE(base.sync_anim_state::is_layer_leaving(inode, string_hash("Grab"), 0)) << "the base ignores time";
  basic->set_flag(flag_sync_anim_ignore_time, true);
  EXPECT_FALSE(generic.is_layer_leaving(inode, string_hash("Grab"), 0));
  generic.deactivate(nullptr);
  // The scripted system is a local that dies before TearDown() destroys the core, so the module
  // must let go of it here.
  inode->system = nullptr;
}

TEST_F(SyncStates, a_zip_is_requested_only_when_the_node_routes_it_and_layer_zero_flies_the_zip) {
  als_stand_in::scripted_system als;
  auto* inode = new als_inode();
  ASSERT_EQ(fighter->core->add_inode(inode), inode);
  inode->system = &als.system;
  als.base.current = h("Zip_Fly");
  state_graph_node routed;
  // This parameter makes the node route EXIT_WITH_ZIP. The fixture's node lacks it, so the first
  // row expects no zip although "Zip_Fly" plays; the third row has the route but the wrong
  // animation.
  routed.params.set_int(h("exit_layer_on_zip"), 1);
  struct row {
    const state_graph_node* n;
    const char* playing;
    bool requested;
  } rows[] = {{&node, "Zip_Fly", false}, {&routed, "Zip_Fly", true}, {&routed, "Falling", false}};
  for (const row& r : rows) {
    als.base.current = h(r.playing);
    fall_state s;
    bind(s, r.n);
    EXPECT_EQ(s.wants_zip(0.0f), r.requested) << r.playing;
    s.deactivate(nullptr);
  }
  inode->system = nullptr;
}
