#include "ai/states/combat_idle_states.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/actions/ai_anim_actions.h"
#include "ai/behaviours/behaviour_modules.h"
#include "ai/behaviours/fear_inode.h"
#include "ai/combat/targets/combat_pie.h"
#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/framework/actor_core/module_kinds.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/locomotion/loco_layer_test_support.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/graphs/path_graph.h"
#include "ai/data/state_graph.h"
#include "ai/states/state_module_report.h"
#include "ai/weapons/ai_weapon_inode.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/scripts/script_ref_table_scope.h"
#include "interfaces/standing_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {

using loco_test::recording_layer;

uint32_t h(const char* text) { return string_hash(text).value; }

// A brain whose movement script the test may pretend is bound.
class scripted_brain : public cpu_combat_inode {
 public:
  // Counts each call, bound or not, and a false answer lets the state do its own movement.
  bool run_update_movement(float) override {
    ++script_runs;
    return script_bound;
  }
  bool script_bound = false;
  int script_runs = 0;
};

// A fighter with a brain and a combat-target module next to a target that
// stands on a floor one unit below its centre (the pie lies in y = 0).
class CombatIdle : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    // The brain keeps its numbers in a script array.
    ref_table = std::make_unique<script_ref_table_scope>();
    // A missing module is reported once, so a report left from an earlier test would keep the
    // expected line from being printed.
    reset_missing_state_module_reports();
    target = std::make_unique<ai_test::ai_actor>("target");
    target->set_abs_position(vector3d(20, 0, 0));
    create_standing_interface_on_demand(target.get())->floor_height = -1.0f;
    fighter = std::make_unique<ai_test::ai_actor>("fighter");
    fighter->core->owner = fighter.get();
    fighter->set_abs_position(vector3d(0, 0, 0));
    // The fixture keeps plain pointers to the two modules for direct access; they are handed to
    // the core and not deleted here.
    cpu = static_cast<scripted_brain*>(fighter->core->add_inode(new scripted_brain()));
    ct = static_cast<combat_target_inode*>(fighter->core->add_inode(new combat_target_inode()));
    // Navigation requests end up in this recorder, where tests read the speed, radius, destination
    // and request count.
    fighter->core->locomotion_layer = &layer;
    machine = std::make_unique<state_machine>(fighter->core, nullptr, resource_key());
  }
  void TearDown() override {
    // The state goes before the machine it was activated with, and the brain leaves its pie while
    // both actors still exist. Only then can the pie count below be expected to reach 0.
    state.reset();
    if (cpu != nullptr) cpu->leave_pie();
    // The layer is a member of the fixture, not of the actor, so it is detached before the fighter
    // is destroyed.
    fighter->core->locomotion_layer = nullptr;
    machine.reset();
    fighter.reset();
    target.reset();
    EXPECT_EQ(combat_pie_count(), 0u);
    ref_table.reset();
    world_fixture::TearDown();
  }
  generic_combat_idle_state* enter() {
    // Replaces the state from an earlier call without deactivating it, so tests that enter
    // repeatedly call deactivate themselves where it matters.
    state = std::make_unique<generic_combat_idle_state>();
    state->activate(machine.get(), &node, nullptr, 0);
    return state.get();
  }
  // Writes handle and status straight into the module, so the threat holds from the next frame
  // without any target search.
  void engage(uint32_t status = combat_target_inode::status_in_combat) {
    ct->target.init(target->handle);
    ct->target_status = status;
  }
  // A tether of radius 0: every new spot is its centre.
  void pin_spots_to(const vector3d& c) {
    // The tether is read from the core's parameters. With radius 0, the clamp turns any spot drawn
    // from the pie into `c`, whatever the random draw was.
    fighter->core->params.set_int(h("TETHER_ACTIVE"), 1);
    fighter->core->params.set_float(h("TETHER_RADIUS"), 0.0f);
    fighter->core->params.set_vector3d(h("TETHER_CENTER"), c);
  }
  float timer() const { return cpu->script_number(cpu_script_number::attack_timer); }

  std::unique_ptr<script_ref_table_scope> ref_table;
  std::unique_ptr<ai_test::ai_actor> target;
  std::unique_ptr<ai_test::ai_actor> fighter;
  scripted_brain* cpu = nullptr;
  combat_target_inode* ct = nullptr;
  recording_layer layer;
  state_graph_node node;
  std::unique_ptr<state_machine> machine;
  std::unique_ptr<generic_combat_idle_state> state;
};

TEST_F(CombatIdle, activation_marks_the_brain_and_deactivation_clears_only_the_idle_bit) {
  generic_combat_idle_state* s = enter();
  EXPECT_EQ(cpu->state_word & (cpu_combat_state_bits::combat_idle_running | cpu_combat_state_bits::pie_movement),
            cpu_combat_state_bits::combat_idle_running | cpu_combat_state_bits::pie_movement);
  s->deactivate(nullptr);
  EXPECT_EQ(cpu->state_word & cpu_combat_state_bits::combat_idle_running, 0u);
  // This bit outlives the state, so a deactivation that wiped the whole word would fail here.
  EXPECT_NE(cpu->state_word & cpu_combat_state_bits::pie_movement, 0u);
}

// Leaving the idle stops a weapon module's firing on both hands.
TEST_F(CombatIdle, leaving_stops_the_weapons_firing_on_both_hands) {
  auto* weapons = static_cast<ai_weapon_inode*>(fighter->core->add_inode(new ai_weapon_inode()));
  ASSERT_NE(weapons, nullptr);
  generic_combat_idle_state* s = enter();
  // One queued action per hand, so stopping only the first hand would leave something behind.
  for (uint32_t hand = 0; hand < 2; ++hand) {
    string_hash id = ai_weapon_inode::get_fire_action_name(hand);
    weapons->add_action(&id, new play_anim_ai_action(fighter->core, id));
    weapons->set_weapon_action(hand, id.value);
  }
  // Checks the starting point; with an empty queue the later expectations would pass without
  // proving anything.
  ASSERT_EQ(weapons->queued().size(), 2u);
  s->deactivate(nullptr);
  EXPECT_TRUE(weapons->queued().empty());
  EXPECT_EQ(weapons->get_weapon_action(0), 0u);
  EXPECT_EQ(weapons->get_weapon_action(1), 0u);
}

TEST_F(CombatIdle, with_a_threat_it_joins_the_pie_and_primes_the_attack_timer_with_a_fresh_draw_each_frame) {
  engage();
  generic_combat_idle_state* s = enter();
  // Well below any draw, so the frame has to raise it. With the defaults, 1.0 plus or minus 0.25,
  // the result lies from 0.75 to 1.25.
  cpu->set_script_number(cpu_script_number::attack_timer, -5.0f);
  EXPECT_EQ(s->frame_advance(0.1f), static_cast<uint32_t>(NO_EXIT));
  EXPECT_TRUE(cpu->is_in_pie_of(target->handle));
  EXPECT_GE(timer(), 0.75f);
  EXPECT_LE(timer(), 1.25f);
  // Every frame draws afresh: a timer run down to 0 is primed again at once.
  for (int i = 0; i < 50; ++i) {
    cpu->set_script_number(cpu_script_number::attack_timer, 0.0f);
    s->frame_advance(0.1f);
    EXPECT_GE(timer(), 0.75f);
    EXPECT_LE(timer(), 1.25f);
  }
  // Above the highest draw of 1.25. Exact equality also shows that the frame itself doesn't count
  // the timer down.
  cpu->set_script_number(cpu_script_number::attack_timer, 2.0f);
  s->frame_advance(0.1f);
  EXPECT_EQ(timer(), 2.0f) << "above every draw: left alone";
}

TEST_F(CombatIdle, an_attack_request_starts_the_base_attack_which_clears_both_requests) {
  engage();
  generic_combat_idle_state* s = enter();
  // Both requests are set, so the test can tell that the base attack drops the pair and not just
  // the one that started it.
  cpu->set_script_number(cpu_script_number::attack_request, 1.0f);
  cpu->set_script_number(cpu_script_number::chain_clear_request, 1.0f);
  cpu->set_script_number(cpu_script_number::attack_timer, -1.0f);
  EXPECT_EQ(s->frame_advance(0.1f), static_cast<uint32_t>(NO_EXIT));
  EXPECT_EQ(cpu->script_number(cpu_script_number::attack_request), 0.0f);
  EXPECT_EQ(cpu->script_number(cpu_script_number::chain_clear_request), 0.0f);
  // The base attack answers NO_EXIT, so the frame goes on to raise the timer from -1 to at least
  // 0.75.
  EXPECT_GE(timer(), 0.75f) << "raised after the attack";
}

// Each row first fights for one frame to join the pie, then changes the target's status and
// expects the matching exit. The last row shows the order of the checks: the target is dead, but
// the outside-combat parameter is looked at first.
TEST_F(CombatIdle, the_threat_exits_follow_the_target_status_and_the_brain_parameters) {
  struct row {
    const char* what;
    uint32_t status;
    int32_t run_outside;
    int32_t allow_investigate;
    uint32_t code;
  } rows[] = {
      {"dead", combat_target_inode::status_dead, 0, 1, EXIT_WITH_THREAT_DEAD},
      {"lost", combat_target_inode::status_lost, 0, 1, EXIT_WITH_THREAT_LOST},
      {"lost, no investigation", combat_target_inode::status_lost, 0, 0, EXIT_WITH_THREAT_UNKNOWN},
      {"none", 0, 0, 1, EXIT_WITH_THREAT_UNKNOWN},
      {"dead, script outside combat", combat_target_inode::status_dead, 1, 1, EXIT_WITH_THREAT_UNKNOWN},
  };
  for (const row& r : rows) {
    cpu->params().set_int(h("run_ai_script_outside_combat"), r.run_outside);
    cpu->params().set_int(h("allow_investigate"), r.allow_investigate);
    engage();
    generic_combat_idle_state* s = enter();
    // The first frame must stay in the state and join the pie, or the later check that the pie was
    // left would prove nothing.
    ASSERT_EQ(s->frame_advance(0.1f), static_cast<uint32_t>(NO_EXIT)) << r.what;
    ASSERT_TRUE(cpu->is_in_pie_of(target->handle)) << r.what;
    ct->target_status = r.status;
    EXPECT_EQ(s->frame_advance(0.1f), r.code) << r.what;
    EXPECT_FALSE(cpu->is_in_pie_of(target->handle)) << r.what << ": the pie is left";
    s->deactivate(nullptr);
  }
}

// The rows sit around the limit of 36: 35 and 36 are walked, because the comparison is strict, and
// 37 is run.
TEST_F(CombatIdle, a_spot_outside_the_slice_is_run_to_beyond_six_metres_and_walked_to_within) {
  struct row {
    float distance_sq;
    float speed;
    float radius;
    bool option;
  } rows[] = {{35.0f, 0.5f, 1.0f, true}, {36.0f, 0.5f, 1.0f, true}, {37.0f, 1.0f, 2.0f, false}};
  engage();
  generic_combat_idle_state* s = enter();
  for (const row& r : rows) {
    // The fighter at the origin is far outside the band around the target.
    const vector3d spot(std::sqrt(r.distance_sq), 0.0f, 0.0f);
    pin_spots_to(spot);
    // The recorder's count keeps growing over the rows, so each one compares with the count just
    // before its frame.
    const int before = layer.requests;
    s->frame_advance(0.1f);
    ASSERT_EQ(layer.requests, before + 1) << r.distance_sq;
    EXPECT_EQ(layer.destination.x, spot.x);
    EXPECT_EQ(layer.goto_speed, r.speed) << r.distance_sq;
    EXPECT_EQ(layer.goto_radius, r.radius) << r.distance_sq;
    EXPECT_EQ(layer.allow_nonpath_fallback != 0, r.option) << r.distance_sq;
    // Any code but NO_EXIT tells the state that the last move is over, so the next row doesn't
    // start in mid-move.
    fighter->core->locomotion_result = 1;
  }
}

// The rows sit around the limit of 2.25, which is 1.5 squared. The root of 2.25 is exactly 1.5, so
// the middle row tests the strict comparison itself, not a rounding error.
TEST_F(CombatIdle, inside_the_slice_an_idle_step_shorter_than_one_and_a_half_metres_is_not_taken) {
  struct row {
    float distance_sq;
    bool moves;
  } rows[] = {{2.2f, false}, {2.25f, false}, {2.3f, true}};
  // Three units from the target at x = 20, so between the default pie distances of 2 and 4.
  const vector3d me(17.0f, 0.0f, 0.0f);
  fighter->set_abs_position(me);
  engage();
  for (const row& r : rows) {
    generic_combat_idle_state* s = enter();
    // Stay where it stands while joining (the spot is its own position).
    pin_spots_to(me);
    s->frame_advance(0.1f);
    // Without this, the next frame would take the branch for a destination outside the slice,
    // where neither the timer nor the short-step limit applies.
    ASSERT_TRUE(cpu->pie_member.pos_inside_pie_slice(&me, false)) << "the fighter stands in its slice";
    // The wait runs down only after a move has ended, so the end is faked here.
    fighter->core->locomotion_result = 1;
    // Less than one frame's 0.1, so the next frame runs the timer out and has to choose a spot.
    s->move_timer.remaining = 0.05f;
    // Moved only after joining: the fighter's current destination is still its own position inside
    // the slice, and this spot matters only once the timer runs out.
    pin_spots_to(vector3d(me.x + std::sqrt(r.distance_sq), 0.0f, 0.0f));
    const int before = layer.requests;
    s->frame_advance(0.1f);
    EXPECT_EQ(layer.requests, before + (r.moves ? 1 : 0)) << r.distance_sq;
    if (r.moves) {
      EXPECT_EQ(layer.goto_speed, 0.5f);
      EXPECT_EQ(layer.goto_radius, 1.0f);
      EXPECT_TRUE(layer.allow_nonpath_fallback);
    }
    EXPECT_GE(s->move_timer.remaining, 0.0f) << "the move timer is reset either way";
    // The new wait is 1 plus or minus 1 with the defaults. The lower bound of 0 is a possible
    // draw, so the test can't ask for more than that.
    EXPECT_LE(s->move_timer.remaining, 2.0f);
    s->deactivate(nullptr);
  }
}

TEST_F(CombatIdle, a_bound_movement_script_moves_the_fighter_instead) {
  engage();
  cpu->script_bound = true;
  generic_combat_idle_state* s = enter();
  // Lies outside the slice, so without the script this frame would send a request; the count of 0
  // shows the state's own movement was skipped.
  pin_spots_to(vector3d(3, 0, 0));
  s->frame_advance(0.1f);
  EXPECT_EQ(cpu->script_runs, 1);
  EXPECT_EQ(layer.requests, 0);
}

// Uses an actor of its own, because the fixture's fighter already has a brain.
TEST_F(CombatIdle, without_a_brain_the_frame_answers_the_idle_code_and_says_so_once) {
  auto bare = std::make_unique<ai_test::ai_actor>("bare");
  bare->core->owner = bare.get();
  bare->core->add_inode(new combat_target_inode());
  state_machine m(bare->core, nullptr, resource_key());
  // Opened before the frames, so the report from the first one is caught.
  debug_capture capture;
  generic_combat_idle_state s;
  s.activate(&m, &node, nullptr, 0);
  EXPECT_EQ(s.frame_advance(0.1f), static_cast<uint32_t>(NO_EXIT));
  // The second frame gives the same answer but must not print the line again.
  EXPECT_EQ(s.frame_advance(0.1f), static_cast<uint32_t>(NO_EXIT));
  s.deactivate(nullptr);
  const std::string text = capture.text();
  const std::string line = "generic_combat_idle_state: the actor has no cpu_combat_inode";
  const size_t first = text.find(line);
  EXPECT_NE(first, std::string::npos);
  // Searching from just past the first hit finds a repeat if there is one.
  EXPECT_EQ(text.find(line, first + 1), std::string::npos);
}

// ---- non-combat idle ----

// The path-graph module, as far as the states need it: it is there.
class path_graph_stand_in : public info_node {
 public:
  // Answers with the hash of the path-graph kind's class name, so the core's lookup by kind finds
  // this module. It has no patrol data, so it is used only with a state that overrides both patrol
  // methods.
  uint32_t get_class_hash() const override { return mash_name_hash(module_kind_class_name(ai_inode_path_graph)); }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<info_node>(hash); }
  uint32_t get_size() const override { return sizeof(*this); }
};

// A module of another kind (the fear module's class).
class fear_stand_in : public info_node {
 public:
  // Names the fear kind, so the path-graph class test in reset_patrol turns it away before the
  // cast.
  uint32_t get_class_hash() const override { return mash_name_hash(module_kind_class_name(ai_inode_fear)); }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<info_node>(hash); }
  uint32_t get_size() const override { return sizeof(*this); }
};

// Makes the protected reset callable, so the test reaches the real method without running a frame.
class resetting_idle : public generic_noncombat_idle_state {
 public:
  using generic_noncombat_idle_state::reset_patrol;
};

// Replaces both patrol methods with plain flags and a counter, so a test decides the answers and
// sees how often a reset was asked for.
class patrolling_idle : public generic_noncombat_idle_state {
 public:
  // With ready_after_reset alone, the first question is answered false and the one after a reset
  // true, like a finished patrol that can start over.
  bool patrol_ready(info_node*) override { return ready || (ready_after_reset && resets > 0); }
  void reset_patrol(info_node*) override { ++resets; }
  bool ready = false;
  bool ready_after_reset = false;
  int resets = 0;
};

TEST_F(CombatIdle, the_noncombat_idle_leaves_on_a_routed_threat_else_on_a_patrol) {
  struct row {
    const char* what;
    bool threat, routes_threat, path_graph, routes_patrol, ready, ready_after_reset, reset_on_finish;
    uint32_t code;
    int resets;
  } rows[] = {
      {"threat", true, true, true, true, true, false, false, EXIT_WITH_THREAT, 0},
      {"threat not routed: patrol", true, false, true, true, true, false, false, EXIT_WITH_PATROL, 0},
      {"patrol after a reset", false, false, true, true, false, true, true, EXIT_WITH_PATROL, 1},
      {"no patrol, no reset", false, false, true, true, false, true, false, NO_EXIT, 0},
      {"patrol not routed", false, false, true, false, true, false, false, NO_EXIT, 0},
      {"no path graph", false, false, false, true, true, false, false, NO_EXIT, 0},
  };
  for (const row& r : rows) {
    // Each row builds its own actor, so modules and targets from one row can't affect the next.
    auto a = std::make_unique<ai_test::ai_actor>("walker");
    a->core->owner = a.get();
    combat_target_inode* c = static_cast<combat_target_inode*>(a->core->add_inode(new combat_target_inode()));
    if (r.path_graph) {
      ASSERT_NE(a->core->add_inode(new path_graph_stand_in()), nullptr) << r.what;
    }
    if (r.threat) {
      c->target.init(target->handle);
      c->target_status = combat_target_inode::status_in_combat;
    }
    state_graph_node n;
    // The exit parameters on the node are what make it route a code; without them the state
    // ignores the threat or the patrol.
    if (r.routes_threat) n.params.set_int(h("exit_layer_on_threat"), 1);
    if (r.routes_patrol) n.params.set_int(h("exit_layer_on_patrol"), 1);
    if (r.reset_on_finish) n.params.set_int(h("reset_patrol_on_finish"), 1);
    state_machine m(a->core, nullptr, resource_key());
    patrolling_idle s;
    s.ready = r.ready;
    s.ready_after_reset = r.ready_after_reset;
    s.activate(&m, &n, nullptr, 0);
    // For "patrol after a reset", the first patrol test is false, the reset raises the count to 1,
    // and the second test is true, so the frame answers EXIT_WITH_PATROL. Without
    // reset_patrol_on_finish the same actor stays with NO_EXIT and a count of 0.
    EXPECT_EQ(s.frame_advance(0.1f), r.code) << r.what;
    EXPECT_EQ(s.resets, r.resets) << r.what;
    s.deactivate(nullptr);
  }
}

// The idle states keep the fear module's threat: the combat idle fears what
// it fights, the noncombat idle forgets it.
TEST_F(CombatIdle, the_idle_states_set_and_clear_the_fear_modules_threat) {
  auto* fear = static_cast<std_fear_inode*>(fighter->core->add_inode(new std_fear_inode()));
  ASSERT_NE(fear, nullptr);
  engage();
  enter()->frame_advance(0.1f);
  EXPECT_EQ(fear->fear_source, target->handle);
  // The combat idle ends before the calm one starts on the same core, as it would in a change of
  // state.
  state->deactivate(nullptr);

  state_machine m(fighter->core, nullptr, resource_key());
  state_graph_node n;
  generic_noncombat_idle_state calm;
  calm.activate(&m, &n, nullptr, 0);
  calm.frame_advance(0.1f);
  // Handle 0 stands for no threat; the calm state clears it although the combat target is still
  // set.
  EXPECT_EQ(fear->fear_source, 0u);
  calm.deactivate(nullptr);
}

// The reset clears the path-graph module's patrol progress (its graph and
// both nodes); a module of another kind is left alone.
TEST_F(CombatIdle, the_patrol_reset_clears_the_path_graph_modules_progress) {
  bind_behaviour_module_mash_classes();
  path_graph_node nodes[2]{};
  path_graph_inode module;
  // Only a non-null marker: no path_graph object lies behind this pointer, so it must not be
  // followed.
  module.graph = reinterpret_cast<path_graph*>(&nodes[0]);
  module.current_node = &nodes[0];
  module.previous_node = &nodes[1];
  resetting_idle idle;
  fear_stand_in other_kind;
  // A module of another class and a null pointer must both return quietly, with no cast to
  // path_graph_inode.
  idle.reset_patrol(&other_kind);
  idle.reset_patrol(nullptr);
  EXPECT_NE(module.current_node, nullptr);
  idle.reset_patrol(&module);
  // All three pointers were set to non-null values above, so each check shows a real change.
  EXPECT_EQ(module.graph, nullptr);
  EXPECT_EQ(module.current_node, nullptr);
  EXPECT_EQ(module.previous_node, nullptr);
}

}  // namespace
