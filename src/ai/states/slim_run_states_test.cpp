/*
 * Takes the states through activate, frame_advance and deactivate on one actor whose main
 * controller has no machine, and checks the free request and hop functions by themselves. A test
 * activates a state, writes a request into the basic module's record, and reads the outcome from
 * the returned exit code, the record's flags and the controller's fields. The states share that
 * one controller and record, so each is deactivated before the next one is bound.
 */
#include "ai/states/slim_run_states.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/cpu_combat_inode_test_support.h"
#include "ai/framework/states/state_machine.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/data/state_graph.h"
#include "ai/slim/ai_flag_dictionary.h"
#include "ai/slim/runtime/controllers.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/scripts/script_ref_table_scope.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr float deg = 3.14159265f / 180.0f;

// Unit direction in the ground plane: 0 degrees is +z, 90 is +x and -90 is -x.
vector3d heading(float degrees) { return vector3d(std::sin(degrees * deg), 0, std::cos(degrees * deg)); }

class SlimRunStates : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    ref_table = std::make_unique<script_ref_table_scope>();
    fighter = std::make_unique<ai_test::ai_actor>("fighter");
    fighter->core->owner = fighter.get();
    basic = static_cast<ai_basic_inode*>(fighter->core->add_inode(new ai_basic_inode()));
    fighter->core->add_inode(new ai_test::fake_cpu_combat_inode());
    // A main controller without a machine: stepping it changes nothing, so
    // the request record is the test's to set.
    main = std::make_unique<slim::slim_actor_controller>("", fighter.get(), 0, nullptr);
    fighter->core->main_controller = main.get();
    machine = std::make_unique<state_machine>(fighter->core, nullptr, resource_key());
  }
  // The core's pointer is cleared before the controller it names is freed, and the machine, built
  // on the fighter's core, goes before the fighter.
  void TearDown() override {
    fighter->core->main_controller = nullptr;
    main.reset();
    machine.reset();
    fighter.reset();
    ref_table.reset();
    world_fixture::TearDown();
  }
  slim::slim_asg_request& request() { return *slim::asg_request_of(basic); }
  // The pending bit is or-ed in, so bits that activation has already set, such as the idle skip,
  // stay in the record.
  void ask(int32_t type) {
    request().requested_type = type;
    request().flags |= slim::slim_asg_pending;
  }

  std::unique_ptr<script_ref_table_scope> ref_table;
  std::unique_ptr<ai_test::ai_actor> fighter;
  ai_basic_inode* basic = nullptr;
  std::unique_ptr<slim::slim_actor_controller> main;
  std::unique_ptr<state_machine> machine;
  state_graph_node node;
  state_graph_node previous;
};

TEST(SlimRunRequests, each_request_code_has_its_exit_and_others_none) {
  struct row {
    int32_t request;
    uint32_t exit;
  } rows[] = {{0, EXIT_WITH_BIPED_PHYSICS}, {1, EXIT_WITH_ATTACK}, {2, EXIT_WITH_TAKE_HOSTAGE},
              {3, NO_EXIT},                 {-1, NO_EXIT}};
  for (const row& r : rows) EXPECT_EQ(slim_request_exit(r.request), r.exit) << r.request;
  // The table compares names with names and would still pass if the codes were renumbered; these
  // lines pin the numbers.
  EXPECT_EQ(static_cast<uint32_t>(EXIT_WITH_BIPED_PHYSICS), 22u);
  EXPECT_EQ(static_cast<uint32_t>(EXIT_WITH_ATTACK), 15u);
  EXPECT_EQ(static_cast<uint32_t>(EXIT_WITH_TAKE_HOSTAGE), 44u);
}

TEST_F(SlimRunStates, activation_binds_the_main_controller_with_the_state_and_module) {
  generic_slim_biped_idle_state s;
  s.activate(machine.get(), &node, &previous, 0);
  EXPECT_EQ(main->host, &s);
  EXPECT_EQ(main->owner_node, basic);
  EXPECT_EQ(request().current_type, slim_reset_idle);
  EXPECT_TRUE(s.is_slim_run());
  s.deactivate(nullptr);

  generic_slim_sync_anim_state sync;
  sync.activate(machine.get(), &node, &previous, 0);
  EXPECT_EQ(main->host, &sync);
  EXPECT_EQ(request().current_type, slim_reset_sync_anim);
  sync.deactivate(nullptr);
}

// The previous node matters for the idle state: with nullptr it would begin its 0.1 s skip and
// return NO_EXIT instead of 44.
TEST_F(SlimRunStates, a_pending_take_hostage_request_ends_idle_and_sync_states_that_frame) {
  generic_slim_biped_idle_state idle;
  idle.activate(machine.get(), &node, &previous, 0);
  ask(2);
  EXPECT_EQ(idle.frame_advance(0.02f), static_cast<uint32_t>(EXIT_WITH_TAKE_HOSTAGE));
  idle.deactivate(nullptr);

  generic_slim_sync_anim_state sync;
  sync.activate(machine.get(), &node, &previous, 0);
  ask(2);
  EXPECT_EQ(sync.frame_advance(0.02f), static_cast<uint32_t>(EXIT_WITH_TAKE_HOSTAGE));
  sync.deactivate(nullptr);
}

TEST_F(SlimRunStates, without_a_request_the_frame_is_marked_taken_and_deactivation_invalidates_the_type) {
  generic_slim_biped_idle_state s;
  s.activate(machine.get(), &node, &previous, 0);
  EXPECT_EQ(s.frame_advance(0.02f), static_cast<uint32_t>(NO_EXIT));
  EXPECT_NE(request().flags & slim::slim_asg_ran, 0u);
  EXPECT_EQ(main->ancestor_value, static_cast<uint32_t>(NO_EXIT)) << "the base's code reaches the controller";
  s.deactivate(nullptr);
  // -3 is none of the reset codes 0, 1 and 2, so the record no longer names a bound state.
  EXPECT_EQ(request().current_type, -3);
}

TEST_F(SlimRunStates, a_machines_first_idle_state_skips_the_behaviour_machine_for_a_tenth_of_a_second) {
  generic_slim_biped_idle_state s;
  s.activate(machine.get(), &node, nullptr, 0);
  ask(2);
  // Skipped: the request is not looked at and the base's code returned.
  EXPECT_EQ(s.frame_advance(0.09f), static_cast<uint32_t>(NO_EXIT));
  EXPECT_NE(request().flags & slim::slim_asg_idle_no_step, 0u) << "0.09 s: still skipping";
  // 0.09 + 0.02 = 0.11 s passes the 0.1 s limit, but the frame that ends the skip still returns
  // the base's code; the request stays pending and takes effect one frame later.
  EXPECT_EQ(s.frame_advance(0.02f), static_cast<uint32_t>(NO_EXIT));
  EXPECT_EQ(request().flags & slim::slim_asg_idle_no_step, 0u) << "0.11 s: the skip ends";
  EXPECT_EQ(s.frame_advance(0.02f), static_cast<uint32_t>(EXIT_WITH_TAKE_HOSTAGE));
  s.deactivate(nullptr);
}

TEST_F(SlimRunStates, spawn_on_wall_without_an_attach_exit_leaves_the_flag_and_the_state_running) {
  const int32_t spawn_on_wall = ai_flag_dictionary::instance()->find(mash_name_hash("spawn_on_wall"));
  ASSERT_GE(spawn_on_wall, 0);
  basic->set_flag(spawn_on_wall, true);
  generic_slim_biped_idle_state s;
  s.activate(machine.get(), &node, &previous, 0);
  EXPECT_EQ(s.frame_advance(0.02f), static_cast<uint32_t>(NO_EXIT));
  EXPECT_TRUE(basic->get_flag(spawn_on_wall));
  s.deactivate(nullptr);
}

TEST_F(SlimRunStates, the_attack_queue_pops_its_head_and_an_empty_queue_answers_none) {
  generic_slim_combat_state s;
  s.activate(machine.get(), &node, &previous, 0);
  int32_t id = 0;
  EXPECT_EQ(s.choose_move_request(0.1f, &id), combat_no_move_request);
  EXPECT_EQ(id, -1);
  EXPECT_FALSE(s.begin_next_attack());
  for (int32_t i = 0; i < 8; ++i) ASSERT_TRUE(basic->push_attack(100 + i));
  // Asking only reads the head: 100 stays queued until begin_next_attack removes it. The pop then
  // moves 101 to 107 down into slots 0 to 6 and leaves -1 in slot 7.
  EXPECT_EQ(s.get_initial_move_request(&id), combat_scripted_move_request);
  EXPECT_EQ(id, 100);
  EXPECT_TRUE(s.begin_next_attack());
  EXPECT_EQ(basic->attack_count, 7u);
  EXPECT_EQ(basic->attack_queue[0], 101);
  EXPECT_EQ(basic->attack_queue[6], 107);
  EXPECT_EQ(basic->attack_queue[7], -1);
  s.deactivate(nullptr);
}

TEST_F(SlimRunStates, a_combat_state_entered_from_wounded_holds_the_behaviour_machine_for_the_whole_attack) {
  struct row {
    const char* previous_name;
    bool held;
  } rows[] = {{"Wounded", true}, {"Idle", false}};
  // Both rows use the same module, so the second also shows that a hold set in the first does not
  // carry over into the next activation.
  for (const row& r : rows) {
    previous.name = mash_name_hash(r.previous_name);
    generic_slim_combat_state s;
    s.activate(machine.get(), &node, &previous, 0);
    EXPECT_EQ((request().flags & slim::slim_asg_combat_no_step) != 0, r.held) << r.previous_name;
    EXPECT_EQ(main->host, &s);
    EXPECT_EQ(request().current_type, slim_reset_combat);
    s.deactivate(nullptr);
  }
}

// 40 and 50 degrees bracket the limit on both sides. The actor stands away from the origin so that
// the hit must be taken relative to it: at -50 the hit is near (8.47, 0, 11.29), which read as a
// bare direction would be only 37 degrees off and wrongly pass.
TEST(SlimRunHop, the_vehicle_must_lie_within_45_degrees_of_the_facing) {
  const vector3d at(10, 0, 10);
  struct row {
    float off;
    bool hopped;
  } rows[] = {{0, true}, {40, true}, {-40, true}, {50, false}, {-50, false}, {180, false}};
  for (const row& r : rows) {
    const vector3d d = heading(r.off);
    const vector3d hit(at.x + 2 * d.x, at.y, at.z + 2 * d.z);
    EXPECT_EQ(slim_hop_hit_in_front(at, heading(0), hit), r.hopped) << r.off;
  }
}

// A length just above 1 makes the dot product of a with itself exceed 1, where acos gives NaN
// unless the value is clamped first; the opposite pair does the same below -1.
TEST(SlimRunHop, the_angle_of_directions_whose_dot_rounds_past_one_is_not_nan) {
  const vector3d a(0, 0, 1.0000002f);
  EXPECT_EQ(slim_angle_between(a, a), 0.0f);
  EXPECT_FLOAT_EQ(slim_angle_between(a, vector3d(0, 0, -1.0000002f)), 3.14159265f);
  // A hit exactly at the actor has no direction: not in front, and no NaN.
  EXPECT_FALSE(std::isnan(slim_angle_between(vector3d(0, 0, 0), a)));
}

// Met from an end, the result is z = -1 behind the vehicle and 1 ahead of it. Met from a side, x
// is -1 on the left and 1 on the right, and z is 0.25 with the sign of the actor's offset along
// the vehicle: at (-3, 0, 1) heading +x it is (-1, 0, 0.25).
TEST(SlimRunHop, the_hop_direction_follows_how_the_actor_meets_the_vehicle) {
  // Vehicle at the origin facing +z, its right row +x.
  const vector3d vp(0, 0, 0), right(1, 0, 0), fwd(0, 0, 1);
  struct row {
    const char* label;
    vector3d actor_at;
    float actor_heading;
    vector3d h;
  } rows[] = {
      {"behind, same way", {0, 0, -3}, 0, {0, 0, -1}},
      {"ahead, head-on", {0, 0, 3}, 180, {0, 0, 1}},
      {"from the left side, ahead of centre", {-3, 0, 1}, 90, {-1, 0, 0.25f}},
      {"from the right side, behind centre", {3, 0, -1}, -90, {1, 0, -0.25f}},
  };
  for (const row& r : rows) {
    const vector3d h = slim_hop_direction(vp, right, fwd, r.actor_at, heading(r.actor_heading));
    EXPECT_NEAR(h.x, r.h.x, 1e-5f) << r.label;
    EXPECT_NEAR(h.y, r.h.y, 1e-5f) << r.label;
    EXPECT_NEAR(h.z, r.h.z, 1e-5f) << r.label;
  }
}

}  // namespace
