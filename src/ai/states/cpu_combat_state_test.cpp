/*
 * Checks the attack queue from activation to teardown, using a fake brain whose chain, requests
 * and ready bits the tests set by hand. The fixture builds a fighter with that brain and a combat
 * target, and enter() activates a new state on it. Tests then load a chain, call one step of the
 * state and compare the queued codes, the brain's record of calls or the animation variables
 * written. Since activation already queues a first attack, most tests empty the queue before
 * loading their own.
 */
#include "ai/states/cpu_combat_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/civilian/car/ai_car_inode.h"
#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/combat/cpu_combat_inode_test_support.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "ai/states/state_module_report.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/data/state_graph.h"
#include "anim/als/als_variable_names.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/scripts/script_ref_table_scope.h"

namespace {

// A brain whose dodge and block chains the test makes ready by hand.
class brain : public ai_test::fake_cpu_combat_inode {
 public:
  // Frees the chain without ending the attack, as a fresh brain would have it.
  void drop_chain() {
    // take_chain gives up ownership of the entries, so they have to be deleted here.
    for (attack_chain_entry* e : take_chain()) delete e;
  }
  // Replaces the brain's chain, not the state's queue; take_attack_chain moves it across. Every
  // entry gets the same target and the parameter -1.
  void set_chain(std::initializer_list<int32_t> codes, entity_handle target = 0) {
    drop_chain();
    for (int32_t c : codes) append_attack(c, target_hit_info(target), -1);
  }
  // Records the entry's code, or -1 for a null entry, and leaves both target lists untouched, so
  // target checks see just what the state itself added.
  void update_target_lists(const attack_chain_entry* entry, combat_array_holder*, combat_array_holder*) override {
    target_list_updates.push_back(entry != nullptr ? entry->code : -1);
  }
  std::vector<int32_t> target_list_updates;
};

// A missing queue and an empty one both give an empty list; a test that must tell them apart looks
// at attack_queue itself.
std::vector<int32_t> codes_of(const cpu_combat_state& s) {
  std::vector<int32_t> out;
  if (s.attack_queue != nullptr)
    for (const auto& e : *s.attack_queue) out.push_back(e->code);
  return out;
}

class CpuCombatState : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    // The brain keeps its numbers in a script array.
    ref_table = std::make_unique<script_ref_table_scope>();
    fighter = std::make_unique<ai_test::ai_actor>("fighter");
    fighter->core->owner = fighter.get();
    // The raw pointers let tests reach the nodes after the core has taken them; the fixture itself
    // deletes neither.
    cpu = static_cast<brain*>(fighter->core->add_inode(new brain()));
    ct = static_cast<combat_target_inode*>(fighter->core->add_inode(new combat_target_inode()));
    machine = std::make_unique<state_machine>(fighter->core, nullptr, resource_key());
  }
  void TearDown() override {
    // A test that deactivated its own state left attack_queue null, so this ends only a state that
    // is still active. It must happen while the machine and the fighter exist.
    if (state != nullptr && state->attack_queue != nullptr) state->deactivate(nullptr);
    state.reset();
    machine.reset();
    fighter.reset();
    others.clear();
    ref_table.reset();
    world_fixture::TearDown();
  }
  // A second call destroys the previous state before the new one is used, so a test looping over
  // rows should deactivate the old one first. With no chain in the brain, the returned state
  // already holds the default attack, code 0.
  cpu_combat_state* enter() {
    state = std::make_unique<cpu_combat_state>();
    state->activate(machine.get(), &node, nullptr, 0);
    return state.get();
  }
  // The actor lives in `others`, in order of creation; resetting its slot destroys it and leaves a
  // handle that no longer resolves, which is how tests make a dead target.
  entity_handle other(const vector3d& at) {
    others.push_back(std::make_unique<ai_test::ai_actor>("other"));
    others.back()->set_abs_position(at);
    return others.back()->handle;
  }

  std::unique_ptr<script_ref_table_scope> ref_table;
  std::unique_ptr<ai_test::ai_actor> fighter;
  std::vector<std::unique_ptr<ai_test::ai_actor>> others;
  brain* cpu = nullptr;
  combat_target_inode* ct = nullptr;
  state_graph_node node;
  std::unique_ptr<state_machine> machine;
  std::unique_ptr<cpu_combat_state> state;
};

// Follows one full life of the state. The attack request is raised and stale move bits are set
// beforehand, so the checks show that activation drops them while combat_idle_running survives
// both activation and deactivation.
TEST_F(CpuCombatState, activation_takes_a_first_chain_and_fills_the_default_attack_when_the_brain_has_none) {
  const entity_handle foe = other(vector3d(0, 0, 3));
  ct->target.init(foe);
  cpu->set_script_number(cpu_script_number::attack_request, 1.0f);
  cpu->state_word = cpu_combat_state_bits::move_class_a | cpu_combat_state_bits::attack_hit |
                    cpu_combat_state_bits::combat_idle_running;
  cpu->set_script_number(cpu_script_number::move_element, 7.0f);
  cpu_combat_state* s = enter();
  ASSERT_NE(s->attack_queue, nullptr);
  // The shared activation told the brain an attack state runs.
  EXPECT_EQ(cpu->state_word, cpu_combat_state_bits::attack_running | cpu_combat_state_bits::combat_idle_running);
  EXPECT_EQ(cpu->count("begin_attack"), 1u);
  EXPECT_EQ(cpu->script_number(cpu_script_number::move_element), 0.0f);
  // The brain's chain was empty, so take_attack_chain had it filled first, and the single entry of
  // code 0 is that default.
  EXPECT_EQ(codes_of(*s), std::vector<int32_t>{0});
  ASSERT_EQ(s->front_attack()->targets.size(), 1u);
  EXPECT_EQ(s->front_attack()->targets[0].handle, foe) << "aimed at the combat target";
  EXPECT_TRUE(cpu->attack_chain_empty());
  EXPECT_EQ(cpu->script_number(cpu_script_number::attack_request), 0.0f);
  s->deactivate(nullptr);
  EXPECT_EQ(s->attack_queue, nullptr);
  EXPECT_EQ(cpu->state_word, cpu_combat_state_bits::combat_idle_running) << "the attack bits end with the state";
  ASSERT_NE(cpu->last("finish_attack"), nullptr);
  EXPECT_EQ(cpu->last("finish_attack")->values, std::vector<float>{0.0f});
}

// Each row starts from a queue of {5, 6}, then takes the row's chain with or without the clear. In
// the last row the empty chain is filled with code 0 before the append, giving {5, 6, 0}.
TEST_F(CpuCombatState, taking_a_chain_clears_or_appends_and_leaves_the_brain_empty) {
  struct row {
    const char* what;
    bool clear;
    std::initializer_list<int32_t> chain;
    std::vector<int32_t> queue;
  } rows[] = {
      {"clear replaces", true, {1, 2}, {1, 2}},
      {"append goes behind", false, {1, 2}, {5, 6, 1, 2}},
      {"an empty chain is filled first", false, {}, {5, 6, 0}},
  };
  for (const row& r : rows) {
    cpu_combat_state* s = enter();
    // Drops the calls recorded by activation and earlier rows, so the finish_attack count covers
    // this row alone.
    cpu->calls.clear();
    s->clear_attack_queue();
    cpu->set_chain({5, 6});
    s->take_attack_chain(true);
    ASSERT_EQ(codes_of(*s), (std::vector<int32_t>{5, 6})) << r.what;
    cpu->set_chain(r.chain);
    // Both ready bits and the clear request are raised on purpose, to show that taking any chain
    // lowers them, even one that is neither a dodge nor a block.
    cpu->state_word |= cpu_combat_state_bits::dodge_chain_ready | cpu_combat_state_bits::block_chain_ready;
    cpu->set_script_number(cpu_script_number::chain_clear_request, 1.0f);
    s->take_attack_chain(r.clear);
    EXPECT_EQ(codes_of(*s), r.queue) << r.what;
    EXPECT_TRUE(cpu->attack_chain_empty()) << r.what;
    EXPECT_EQ(cpu->state_word & (cpu_combat_state_bits::dodge_chain_ready | cpu_combat_state_bits::block_chain_ready),
              0u)
        << r.what;
    EXPECT_EQ(cpu->script_number(cpu_script_number::chain_clear_request), 0.0f) << r.what;
    EXPECT_EQ(cpu->count("finish_attack"), 0u) << r.what << ": the emptied chain ends no attack";
    s->deactivate(nullptr);
  }
}

// Drives the refresh through frame_advance, each stage starting from the queue the one before
// left.
TEST_F(CpuCombatState, each_frame_clears_on_request_and_refreshes_once_a_dodge_chain_first) {
  cpu_combat_state* s = enter();
  s->clear_attack_queue();
  cpu->set_chain({3, 4});
  s->take_attack_chain(true);

  // Both requests with no defence chain: emptied, then refilled without a
  // second clear.
  cpu->set_chain({7});
  cpu->set_script_number(cpu_script_number::chain_clear_request, 1.0f);
  cpu->set_script_number(cpu_script_number::attack_request, 1.0f);
  s->frame_advance(0.1f);
  // The old {3, 4} went with the clear request, and the attack request then appended {7} to an
  // empty queue.
  EXPECT_EQ(codes_of(*s), std::vector<int32_t>{7});
  EXPECT_EQ(cpu->script_number(cpu_script_number::chain_clear_request), 0.0f);
  EXPECT_EQ(cpu->script_number(cpu_script_number::attack_request), 0.0f);

  // A dodge chain replaces the queue even with an attack request pending.
  cpu->set_chain({6, 5});
  cpu->state_word |= cpu_combat_state_bits::dodge_chain_ready;
  cpu->set_script_number(cpu_script_number::attack_request, 1.0f);
  // Takes the chain once, with a clear, so {7} gives way to {6, 5}. The same take lowers the
  // attack request and the ready bit, which is why the next frame finds nothing to do.
  s->frame_advance(0.1f);
  EXPECT_EQ(codes_of(*s), (std::vector<int32_t>{6, 5}));

  // Nothing asked: the queue stays.
  s->frame_advance(0.1f);
  EXPECT_EQ(codes_of(*s), (std::vector<int32_t>{6, 5}));
}

TEST_F(CpuCombatState, the_requests_answer_the_front_attack_and_leave_the_argument_alone_when_empty) {
  cpu_combat_state* s = enter();
  s->clear_attack_queue();
  // A value no answer here supplies, so an argument still at -1 proves it was not written.
  int32_t arg = -1;
  EXPECT_EQ(s->choose_move_request(0.1f, &arg), combat_no_move_request);
  EXPECT_EQ(s->get_initial_move_request(&arg), 0);
  EXPECT_EQ(arg, -1);
  cpu->drop_chain();
  // Code and parameter differ, so a mix-up of the two would show. Both request methods return the
  // same pair because neither removes the entry.
  cpu->append_attack(21, target_hit_info(0u), 101);
  s->take_attack_chain(true);
  EXPECT_EQ(s->choose_move_request(0.1f, &arg), 21);
  EXPECT_EQ(arg, 101);
  arg = -1;
  // The argument pointer is optional; null still returns the code.
  EXPECT_EQ(s->get_initial_move_request(nullptr), 21);
  EXPECT_EQ(s->get_initial_move_request(&arg), 21);
  EXPECT_EQ(arg, 101);
}

// Two dead records come ahead of two live ones, so the result depends on dead targets being
// skipped without using up the budget.
TEST_F(CpuCombatState, a_move_start_takes_the_first_live_targets_within_the_budget_and_consumes_the_entry) {
  cpu_combat_state* s = enter();
  s->clear_attack_queue();
  const entity_handle dead_a = other(vector3d(1, 0, 0));
  const entity_handle dead_b = other(vector3d(2, 0, 0));
  const entity_handle alive = other(vector3d(3, 0, 0));
  const entity_handle second = other(vector3d(4, 0, 0));
  auto entry = std::make_unique<attack_chain_entry>();
  entry->code = 2;
  for (entity_handle t : {dead_a, dead_b, alive, second}) entry->targets.push_back(target_hit_info(t));
  // Pushed straight into the queue, because set_chain gives an entry one target and this one needs
  // four.
  s->attack_queue->push_back(std::move(entry));
  others[0].reset();
  others[1].reset();
  // Without a move record the budget is one.
  s->on_move_started();
  // The two dead records are passed over, the third takes the budget of one, and the fourth is
  // left out though it is alive.
  EXPECT_EQ(s->target_count(), 1u);
  EXPECT_EQ(s->first_target(), alive);
  EXPECT_EQ(s->queued_attacks(), 0u);
  EXPECT_EQ(cpu->target_list_updates, std::vector<int32_t>{2}) << "the script's say on the lists";
  // An empty queue starts nothing.
  s->on_move_started();
  EXPECT_EQ(cpu->target_list_updates.size(), 1u);
}

// Places one target on each side of a fighter at the origin and reads the angle written for the
// animation. With the default axes, x is across and z is ahead, so (5, 0, 0) is atan2(5, 0), or 90
// degrees, and (0, 0, -5) is 180.
TEST_F(CpuCombatState, the_next_attack_angle_reads_ninety_and_two_seventy_on_either_side) {
  fighter->set_abs_position(vector3d(0, 0, 0));
  cpu_combat_state* s = enter();
  als_stand_in::scripted_system als;
  auto* inode = new als_inode();
  ASSERT_EQ(fighter->core->add_inode(inode), inode);
  inode->system = &als.system;
  struct row {
    vector3d at;
    float angle;
  } rows[] = {{{5, 0, 0}, 90.0f}, {{-5, 0, 0}, 270.0f}, {{0, 0, 5}, 0.0f}, {{0, 0, -5}, 180.0f}};
  for (const row& r : rows) {
    const entity_handle foe = other(r.at);
    s->clear_attack_queue();
    auto entry = std::make_unique<attack_chain_entry>();
    entry->targets.push_back(target_hit_info(foe));
    s->attack_queue->push_back(std::move(entry));
    // Only this row's writes may count, otherwise an earlier angle could pass for the current one.
    als.base.float_writes.clear();
    s->update_als_target_params(inode, nullptr);
    float angle = -1.0f;
    float count = -1.0f;
    // Keeps the last write of each variable, since the shared state may write a value before this
    // state replaces it.
    for (const auto& w : als.base.float_writes) {
      if (w.first == als_var::COMBAT_NEXT_TARGET_ANGLE) angle = w.second;
      if (w.first == als_var::COMBAT_NEXT_NUM_TARGETS) count = w.second;
    }
    EXPECT_NEAR(angle, r.angle, 0.001f) << r.at.x << " " << r.at.z;
    EXPECT_EQ(count, 1.0f);
  }
  // All records dead: the count is still published, the angle left as the
  // shared state wrote it.
  others.back().reset();
  als.base.float_writes.clear();
  s->update_als_target_params(inode, nullptr);
  float last_angle = -1.0f, last_count = -1.0f;
  for (const auto& w : als.base.float_writes) {
    if (w.first == als_var::COMBAT_NEXT_TARGET_ANGLE) last_angle = w.second;
    if (w.first == als_var::COMBAT_NEXT_NUM_TARGETS) last_count = w.second;
  }
  EXPECT_EQ(last_count, 1.0f);
  EXPECT_EQ(last_angle, 0.0f);
  s->deactivate(nullptr);
  // The scripted system is a local of this test while the node stays with the fighter until
  // TearDown, so the pointer must be dropped before the local goes.
  inode->system = nullptr;
}

// The next target's kind and, while it sits in a car, its seat.
TEST_F(CpuCombatState, the_next_target_gives_its_type_and_its_seat_only_while_seated) {
  cpu_combat_state* s = enter();
  als_stand_in::scripted_system als;
  auto* inode = new als_inode();
  ASSERT_EQ(fighter->core->add_inode(inode), inode);
  inode->system = &als.system;
  const entity_handle foe = other(vector3d(0, 0, 5));
  ai_test::ai_actor& target = *others.back();
  target.core->owner = &target;
  // The type is read from the target's own parameters, so 5 has to appear whether or not it sits
  // in the car.
  target.core->params.set_int(string_hash("combat_target_type").value, 5);
  auto* car = static_cast<ai_car_inode*>(target.core->add_inode(new ai_car_inode()));
  ASSERT_NE(car, nullptr);
  s->clear_attack_queue();
  auto entry = std::make_unique<attack_chain_entry>();
  entry->targets.push_back(target_hit_info(foe));
  s->attack_queue->push_back(std::move(entry));
  // Returns the last value written to a variable; -100 means no write at all, which keeps that
  // case apart from the -1 expected for an unseated target.
  auto written = [&](uint32_t var) {
    float v = -100.0f;
    for (const auto& w : als.base.float_writes)
      if (w.first == var) v = w.second;
    return v;
  };
  // The same seat 3 is published only once `inside` is set, and the last row shows that seat 0 is
  // published too.
  struct row {
    uint8_t inside;
    uint32_t seat;
    float expected_seat;  // -1: the shared state's value stands
  } rows[] = {{0, 3, -1.0f}, {1, 3, 3.0f}, {1, 0, 0.0f}};
  for (const row& r : rows) {
    car->inside = r.inside;
    car->seat = r.seat;
    als.base.float_writes.clear();
    s->update_als_target_params(inode, nullptr);
    EXPECT_EQ(written(als_var::COMBAT_NEXT_PRIMARY_TARGET_TYPE), 5.0f);
    EXPECT_EQ(written(als_var::COMBAT_NEXT_PRIMARY_TARGET_SEAT), r.expected_seat) << int(r.inside) << " " << r.seat;
  }
  car->inside = 0;
  s->deactivate(nullptr);
  inode->system = nullptr;
}

// Activation and both frames each find no brain, yet the message may appear just once in the
// captured text.
TEST_F(CpuCombatState, a_fighter_without_a_brain_runs_the_shared_frame_and_says_so_once) {
  // Reports are remembered across tests, so without this reset an earlier one could keep the
  // expected line from being printed.
  reset_missing_state_module_reports();
  auto bare = std::make_unique<ai_test::ai_actor>("bare");
  bare->core->owner = bare.get();
  state_machine m(bare->core, nullptr, resource_key());
  debug_capture capture;
  {
    cpu_combat_state s;
    s.activate(&m, &node, nullptr, 0);
    EXPECT_EQ(s.combat_module, nullptr);
    EXPECT_EQ(s.queued_attacks(), 0u);
    s.frame_advance(0.1f);
    s.frame_advance(0.1f);
    s.deactivate(nullptr);
  }
  const std::string text = capture.text();
  const size_t first = text.find("cpu_combat_state: the actor has no cpu_combat_inode");
  EXPECT_NE(first, std::string::npos);
  // Searching from one past the first match finds any second copy.
  EXPECT_EQ(text.find("cpu_combat_state: the actor has no cpu_combat_inode", first + 1), std::string::npos);
}

// Thirteen appends of five make 65. After the twelfth the queue holds 60, still under the mark of
// 64, so the thirteenth is the one that crosses it and reports.
TEST_F(CpuCombatState, a_queue_past_sixty_four_attacks_is_reported_and_kept) {
  cpu_combat_state* s = enter();
  s->clear_attack_queue();
  debug_capture capture;
  for (int i = 0; i < 13; ++i) {
    cpu->set_chain({1, 2, 3, 4, 5});
    s->take_attack_chain(false);
  }
  EXPECT_EQ(s->queued_attacks(), 65u);
  EXPECT_NE(capture.text().find("65 attacks queued"), std::string::npos);
  // This append starts at 65, already past the mark, so it grows the queue to 66 without another
  // report.
  cpu->set_chain({1});
  s->take_attack_chain(false);
  EXPECT_EQ(s->queued_attacks(), 66u);
  EXPECT_EQ(capture.text().find("66 attacks queued"), std::string::npos) << "once as the mark is passed";
}

}  // namespace
