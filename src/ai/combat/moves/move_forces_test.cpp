// The move forces, the landing and the move side effects of a combat state,
// on the combat kit's fighters.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/combat/targets/combat_target_search_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combat_state.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/framework/states/bases/ai_damage_services.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/framework/states/state_factory.h"
#include "ai/framework/states/state_machine.h"
#include "ai/names/state_exit_code.h"
#include "ai/locomotion/als_inode.h"
#include "anim/als/computed/als_computed_sources.h"
#include "anim/jobs/animation_runtime_services.h"
#include "anim/als/rules/als_rule_sources.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/als_variable_names.h"
#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/moves/combat_kit.h"
#include "hero/interface/hero_globals.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/launch_arcs.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/handlers/resource_handler.h"

namespace {

// Calls a combat state's push, landing, wall probe and clean-up methods on a two-fighter rig and
// compares the results with worked vectors. The rig builds the state from a one-node graph, so the
// tests act on a real actor with real interfaces. A test usually sets the velocity and standing
// flags, makes a move record with chosen bits and parameters, calls one method and reads the
// result back. Pushes are read as velocity plus pending change, because apply_force leaves them
// for the physics step. The fixture must bind the probe class and replace the fall damage call
// before a rig is made.
uint32_t h(const char* text) { return string_hash(text).value; }

// A combat state that asks for the kit's move of a test's kind.
class forces_probe_state : public combat_state {
  // The name must match the class= entry of the rig's graph text, since the rig creates the state
  // from that node's class hash.
  MASH_CLASS(forces_probe_state, "forces_probe_state", combat_state)

 public:
  forces_probe_state() {}
  int32_t get_initial_move_request(int32_t*) override { return kind; }
  // No follow-up is asked for here, so a test's one move is not followed by another of this
  // state's choosing.
  int32_t choose_move_request(float, int32_t*) override { return combat_no_move_request; }
  int32_t kind = 0;
};

// A move record made at run time with exactly the flag bits a test names.
struct move_record {
  explicit move_record(std::initializer_list<combo_move_flag> bits = {}) {
    // Clearing every word first leaves the move with no flag beyond those the test lists.
    for (uint32_t& w : data.flags) w = 0;
    // Words are counted from 1 and bits from 0, so {3, 13} sets the mask 0x2000 in flags[2].
    for (combo_move_flag f : bits) data.flags[f.word - 1] |= 1u << f.bit;
  }
  // Stores the value under the name's hash, the key by which the forces look parameters up, and
  // returns the record so calls chain. A parameter left unset takes the fallback of the method
  // that reads it: a launch without jump_launch_vector goes straight up.
  move_record& with(const char* name, float value) {
    data.params().set_float(h(name), value);
    return *this;
  }
  move_record& with(const char* name, const vector3d& value) {
    data.params().set_vector3d(h(name), value);
    return *this;
  }
  // Points into the record, which must therefore outlive the call that takes the pointer.
  const combo_move_data* get() const { return &data; }
  combo_move_data data;
};

vector3d v3(float x, float y, float z) { return vector3d(x, y, z); }

// Fighter 0 of the kit runs the probe state; fighter 1 is the target.
struct forces_rig {
  // Builds the parts in the order they depend on each other and stops at the first failure with
  // state still null. Tests must assert ok() before they touch anything else.
  forces_rig() {
    kit = std::make_unique<combat_kit>();
    pack = std::make_unique<hero_ground_test::graph_pack>(">combat: class=forces_probe_state\n");
    if (!kit->ok()) return;
    // In a region: a push on an owner outside every region is left alone.
    for (uint32_t i = 0; i < 2; ++i) static_cast<entity*>(body(i).entity)->add_region(&home);
    machine = std::make_unique<state_machine>(body(0).ai, pack->graph(), pack->key());
    const state_graph_node* n = pack->graph()->find_node(h("combat"));
    if (n == nullptr) return;
    // The downcast holds only because the graph's node names the probe class. The rig owns the
    // state from here on.
    state.reset(static_cast<forces_probe_state*>(create_state_from_hash(n->class_hash)));
    if (state != nullptr) state->activate(machine.get(), n, nullptr, 0);
  }
  // Tears down in reverse: the state is deactivated while its machine, graph and fighter still
  // exist, and the regions are taken off before the kit's fighters go.
  ~forces_rig() {
    if (state != nullptr) state->deactivate(nullptr);
    state.reset();
    machine.reset();
    if (kit != nullptr && kit->ok())
      for (uint32_t i = 0; i < 2; ++i) static_cast<entity*>(body(i).entity)->remove_region(&home);
    pack.reset();
    kit.reset();
  }
  // The last comparison matters because the forces act on get_actor(): a state tied to another
  // body would push the wrong fighter.
  bool ok() const { return kit != nullptr && kit->ok() && state != nullptr && state->get_actor() == body(0).entity; }
  test_hero& body(uint32_t i) const { return *kit->fighters[i].body; }
  physical_interface* physical(uint32_t i) const { return body(i).physical; }
  // The velocity the fighter leaves the frame with: its own and what was
  // pushed on it this frame.
  vector3d total_velocity(uint32_t i) const {
    vector3d v;
    physical(i)->get_velocity(v);
    // For a run of (0, 0, 5) and a launch of 15 up, an adding launch leaves (0, 15, 0) pending and
    // sums to (0, 15, 5). A replacing one leaves (0, 15, -5) pending and sums to (0, 15, 0).
    return vector3d_add(v, physical(i)->pending_velocity_change);
  }
  // Also drops the pending change, so a push from an earlier loop pass cannot leak into the next
  // case.
  void moving(uint32_t i, const vector3d& v) {
    physical(i)->set_velocity(v);
    physical(i)->pending_velocity_change = v3(0, 0, 0);
  }
  // The allow-manage flag sends release_standing through its standing update, where the velocity
  // is saved and restored. Without it the floor would just be cleared and that step would go
  // untested.
  void standing(uint32_t i) {
    body(i).standing->flags |= standing_interface::flag_allow_manage | standing_interface::flag_standing;
  }
  vector3d position(uint32_t i) const {
    vector3d p;
    body(i).entity->get_abs_position(p);
    return p;
  }
  // Fighter i at a place, facing a direction (levelled), world up.
  void place(uint32_t i, const vector3d& at, const vector3d& facing) {
    matrix4x4 m;
    // The facing becomes the frame's own +z. Facing +x with world up puts the fighter's own +x on
    // the world's -z, which the exit push cases rely on.
    m.set_from_facing_up(facing, v3(0, 1, 0), at);
    body(i).entity->set_abs_po(m);
    // The actor's position is the one its motion record last took.
    static_cast<actor*>(body(i).entity)->reset_motion();
  }
  // The methods under test write their animation variables to layer 0, so the results are read
  // from that layer's machine.
  float layer0(uint32_t index) const { return body(0).als->get_layer_machine(0)->number_variable(index); }
  vector3d layer0_vector(uint32_t index) const {
    return body(0).als->get_layer_machine(0)->vector_variable(index);
  }

  // Declared first so that it is destroyed last, after the fighters that were registered in it.
  test_district home;
  std::unique_ptr<combat_kit> kit;
  std::unique_ptr<hero_ground_test::graph_pack> pack;
  std::unique_ptr<state_machine> machine;
  std::unique_ptr<forces_probe_state> state;
};

void expect_vector(const vector3d& got, const vector3d& want, float tolerance = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

// What the damage interface's fall damage answered, and how often it was
// asked.
struct fall_record {
  // The answer to give, set by the test; the other two fields record the calls.
  bool hurts = false;
  int asked = 0;
  float speed = 0.0f;
};
// The replacement service captures nothing and reaches the running test's record through this
// pointer. It is set from SetUp to TearDown and null otherwise.
fall_record* falls = nullptr;

class MoveForces : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    // A bind that answers false is accepted as long as the class hash already creates a state.
    ASSERT_TRUE(bind_test_state_class<forces_probe_state>() ||
                create_state_from_hash(forces_probe_state::mash_class_hash) != nullptr);
    falls = &fall;
    // Starts from a copy of the current services, so only the fall damage call changes.
    ai_damage_services s = ai_damage();
    s.landing_fall_damage = [](actor*, float speed) {
      ++falls->asked;
      falls->speed = speed;
      return falls->hurts;
    };
    flight.emplace(ai_damage, s);
  }
  void TearDown() override {
    // The replaced call is withdrawn before its record pointer goes null, so it cannot run without
    // a record to write to.
    flight.reset();
    falls = nullptr;
    reset_hero_globals();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }
  fall_record fall;
  // Optional, so the install can begin in SetUp and end in TearDown ahead of the base fixture's
  // own teardown.
  std::optional<scoped_install<ai_damage_services>> flight;
};

TEST_F(MoveForces, a_launch_replaces_the_run_exactly_with_word_three_bit_13_and_adds_to_it_without) {
  forces_rig rig;
  ASSERT_TRUE(rig.ok());
  forces_probe_state* s = rig.state.get();
  for (bool replace : {true, false}) {
    SCOPED_TRACE(replace ? "replacing" : "adding");
    rig.moving(0, v3(0, 0, 5));
    rig.standing(0);
    move_record m(replace ? std::initializer_list<combo_move_flag>{{3, 13}} : std::initializer_list<combo_move_flag>{});
    // The vector has length 2 to show that only its direction counts: it is normalised and then
    // scaled by the force, giving 15 and not 30.
    m.with("jump_launch_force", 15.0f).with("jump_launch_vector", v3(0, 2, 0));
    EXPECT_TRUE(s->launch_jump(m.get()));
    const vector3d v = rig.total_velocity(0);
    // The replacing push holds -5 along z, which cancels the run without rounding, so exact
    // equality is asked for here.
    if (replace) {
      EXPECT_EQ(v.x, 0.0f);
      EXPECT_EQ(v.y, 15.0f);
      EXPECT_EQ(v.z, 0.0f);
    } else {
      expect_vector(v, v3(0, 15, 5));
    }
    // The floor let go of the fighter, and its run was kept until the push.
    EXPECT_FALSE(rig.body(0).standing->is_standing());
  }
}

// launch_jump tries its paths in order. With {5, 3} it aims, if the point is not zero, is not the
// fighter's own position and lies below 999.999; otherwise {6, 3} takes launch_offset, and failing
// that the move's parameters decide. A point at height 1000 therefore falls through to the
// prediction or the parameters.
TEST_F(MoveForces, a_launch_takes_the_aimed_the_predicted_or_the_parameter_path) {
  forces_rig rig;
  ASSERT_TRUE(rig.ok());
  forces_probe_state* s = rig.state.get();
  const vector3d at = rig.position(0);
  vector3d arc;
  calc_launch_vector(arc, at, vector3d_add(at, v3(0, 2, 6)), 1000.0f, rig.physical(0)->get_gravity());
  const vector3d predicted(1, 2, 3);
  const vector3d by_parameter(0, 15, 0);
  struct launch_case {
    const char* what;
    vector3d aim;  // last_als_position, relative to the fighter (or absolute zero)
    bool relative;
    bool predicted_flag;
    vector3d expected;
  } cases[] = {
      {"aimed", v3(0, 2, 6), true, true, arc},
      {"aimed at itself: predicted", v3(0, 0, 0), true, true, predicted},
      {"aimed at itself: parameter", v3(0, 0, 0), true, false, by_parameter},
      {"no aim point", v3(0, 0, 0), false, false, by_parameter},
      {"aimed at the apex: predicted", v3(at.x, 1000.0f, at.z + 3.0f), false, true, predicted},
      {"aimed above the apex: parameter", v3(at.x, 1200.0f, at.z), false, false, by_parameter},
  };
  for (const launch_case& c : cases) {
    SCOPED_TRACE(c.what);
    rig.moving(0, v3(0, 0, 0));
    // A relative aim of zero gives the fighter's own position, while an absolute zero means no aim
    // point: two separate conditions that both turn the aimed path down.
    s->last_als_position = c.relative ? vector3d_add(at, c.aim) : c.aim;
    s->launch_offset = predicted;
    // Both lists carry {5, 3}, so once the aim is turned down only {6, 3} decides between the
    // prediction and the parameters.
    std::initializer_list<combo_move_flag> aimed{{5, 3}, {6, 3}};
    std::initializer_list<combo_move_flag> not_predicted{{5, 3}};
    move_record m(c.predicted_flag ? aimed : not_predicted);
    m.with("jump_launch_force", 15.0f);
    ASSERT_TRUE(s->launch_jump(m.get()));
    const vector3d v = rig.total_velocity(0);
    // An arc worked out for a point it cannot reach would show up as a NaN or an infinity.
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    expect_vector(v, c.expected, 1e-3f);
  }
}

TEST_F(MoveForces, the_connect_push_goes_along_the_fighters_frame_and_replaces_with_word_three_bit_14) {
  forces_rig rig;
  ASSERT_TRUE(rig.ok());
  rig.place(0, rig.position(0), v3(1, 0, 0));  // facing +x: its own +z is the world's +x
  for (bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replacing" : "adding");
    rig.moving(0, v3(0, -3, 0));
    move_record m(replace ? std::initializer_list<combo_move_flag>{{3, 14}} : std::initializer_list<combo_move_flag>{});
    // The vector normalises to the fighter's own +z, the world's +x here, so the push is (4, 0,
    // 0). Replacing also subtracts the fall of -3, making it (4, 3, 0) and leaving no vertical
    // speed.
    m.with("jump_connect_force", 4.0f).with("jump_connect_vector", v3(0, 0, 2));
    EXPECT_TRUE(rig.state->apply_jump_connect_force(m.get()));
    expect_vector(rig.total_velocity(0), replace ? v3(4, 0, 0) : v3(4, -3, 0));
  }
}

TEST_F(MoveForces, a_slowdown_takes_a_share_or_a_speed_off_and_a_move_without_one_changes_nothing) {
  forces_rig rig;
  ASSERT_TRUE(rig.ok());
  struct slowdown_case {
    const char* what;
    // A share of the current velocity, a fixed speed along it, and a push along
    // jump_attack_vector. For the second case the run (0, 4, 3) has length 5, so two units off are
    // (0, 1.6, 1.2) and (0, 2.4, 1.8) remains.
    float pct, slow_speed, speed;
    vector3d run;
    bool applied;
    vector3d expected;
  } cases[] = {
      {"half", 0.5f, 0.0f, 0.0f, v3(0, 4, 8), true, v3(0, 2, 4)},
      {"two units off", 0.0f, 2.0f, 0.0f, v3(0, 4, 3), true, v3(0, 2.4f, 1.8f)},
      {"a push up", 0.0f, 0.0f, 3.0f, v3(0, 4, 8), true, v3(0, 7, 8)},
      {"nothing asked", 0.00005f, -0.00005f, 0.0f, v3(0, 4, 8), false, v3(0, 4, 8)},
  };
  for (const slowdown_case& c : cases) {
    SCOPED_TRACE(c.what);
    rig.moving(0, c.run);
    move_record m;
    m.with("jump_attack_slowdown_pct", c.pct).with("jump_attack_slowdown_speed", c.slow_speed);
    m.with("jump_attack_speed", c.speed).with("jump_attack_vector", v3(0, 1, 0));
    // The last case's values are all under the 0.0001 limit in size, so the method answers false
    // before it releases the floor or pushes.
    EXPECT_EQ(rig.state->apply_jump_attack_slowdown(m.get(), 0.1f), c.applied);
    expect_vector(rig.total_velocity(0), c.expected);
  }
  EXPECT_FALSE(rig.state->apply_jump_attack_slowdown(nullptr, 0.1f));
}

TEST_F(MoveForces, the_exit_push_stops_the_target_first_unless_it_keeps_its_velocity) {
  forces_rig rig;
  ASSERT_TRUE(rig.ok());
  forces_probe_state* s = rig.state.get();
  rig.place(0, rig.position(0), v3(1, 0, 0));
  const entity_handle target = rig.body(1).entity->handle;
  struct exit_case {
    float speed;
    bool keep;
    vector3d expected;
  } cases[] = {
      {0.0f, false, v3(0, 0, 0)},  // stopped dead
      {0.0f, true, v3(2, 0, 0)},
      {3.0f, false, v3(0, 0, 3)},  // the fighter's -x, that is the world's +z
      {3.0f, true, v3(2, 0, 3)},
  };
  for (const exit_case& c : cases) {
    rig.moving(1, v3(2, 0, 0));
    rig.standing(1);
    // Set again for each case because push_target_exit writes the normalised direction back. The
    // length of 4 must not scale the push.
    s->target_exit_direction = v3(-4, 0, 0);
    s->target_exit_speed = c.speed;
    s->keep_target_velocity_on_exit = c.keep ? 1 : 0;
    EXPECT_TRUE(s->push_target_exit(target));
    expect_vector(rig.total_velocity(1), c.expected);
    EXPECT_FALSE(rig.body(1).standing->is_standing());
    expect_vector(s->target_exit_direction, v3(-1, 0, 0));  // kept normalised
  }
  // A handle that resolves to no entity with a physical interface is answered with false.
  EXPECT_FALSE(s->push_target_exit(0));
  EXPECT_FALSE(s->push_target_exit(0x7FFF));
}

TEST_F(MoveForces, a_landing_tells_the_animation_its_speed_whether_or_not_it_hurt) {
  forces_rig rig;
  ASSERT_TRUE(rig.ok());
  for (bool hurts : {false, true}) {
    fall.hurts = hurts;
    // The replaced service ignores the speed when it answers, so the result follows hurts alone.
    EXPECT_EQ(rig.state->apply_landing_damage(hurts ? 30.0f : 4.0f), hurts);
    EXPECT_EQ(rig.layer0(als_var::FALL_SPEED), hurts ? 30.0f : 4.0f);
  }
  EXPECT_EQ(fall.asked, 2);
  // Without a damage interface nothing is asked, but the speed still goes.
  damage_interface* d = rig.body(0).damage;
  interface_table_remove(rig.body(0).entity->interfaces, d);
  // Set to true so that a false answer can only mean the service was not asked.
  fall.hurts = true;
  EXPECT_FALSE(rig.state->apply_landing_damage(7.0f));
  EXPECT_EQ(rig.layer0(als_var::FALL_SPEED), 7.0f);
  EXPECT_EQ(fall.asked, 2);
}

TEST_F(MoveForces, the_wall_probe_runs_a_unit_above_the_floor_and_takes_only_walls) {
  forces_rig rig;
  ASSERT_TRUE(rig.ok());
  // The logic's floor probe finds the arena's floor (y = 0) below a fighter
  // lying on it: a height of 0 above the ground.
  als_game_source_services floor = als_game_source();
  floor.record_velocity = als_game_source.defaults().record_velocity;
  floor.check_line = [](const vector3d* from, const vector3d* to, vector3d* point, vector3d* normal) {
    // Only a segment that starts at or above y = 0 and ends at or below it meets the floor.
    if (from->y < 0.0f || to->y > 0.0f) return false;
    *point = v3(from->x, 0, from->z);
    *normal = v3(0, 1, 0);
    return true;
  };
  scoped_install<als_game_source_services> probe(als_game_source, floor);
  namespace a = hero_arena_layout;
  move_record probing({{4, 23}});
  struct wall_case {
    const char* what;
    vector3d at, facing;
    float had;
  } cases[] = {
      // The block's west face (x = 10) a unit and a half ahead.
      {"a wall", v3(8.5f, 0, 20), v3(1, 0, 0), 1.0f},
      // The kerb (0.2 high) ahead: the probe passes over it.
      {"a kerb", v3(0, 0, a::kerb_edge.z + 1.5f), v3(0, 0, -1), 0.0f},
      {"open floor", v3(-50, 0, -50), v3(0, 0, 1), 0.0f},
  };
  for (const wall_case& c : cases) {
    SCOPED_TRACE(c.what);
    rig.place(0, c.at, c.facing);
    rig.kit->frame();
    // The probe writes 1 or 0, so a -1 that survives shows that it wrote nothing.
    rig.body(0).als->set_float_param(als_var::HAD_WALL_COLLISION, -1.0f, 0);
    // In the wall case the height of 0 lifts the line to y = 1. It runs from one unit behind the
    // fighter to three ahead, x = 7.5 to 11.5, and so meets the face at x = 10. That normal is at
    // right angles to the fighter's up, within the 0.1 limit for a wall.
    rig.state->check_wall_ahead(0.1f, probing.get(), rig.body(0).als, nullptr);
    EXPECT_EQ(rig.layer0(als_var::HAD_WALL_COLLISION), c.had);
    // Only a wall writes the three vectors; otherwise just the collision variable is set to 0, and
    // the vectors keep what they held.
    if (c.had == 1.0f) {
      expect_vector(rig.layer0_vector(als_var::DESIRED_FORWARD_VECTOR), v3(-1, 0, 0));
      expect_vector(rig.layer0_vector(als_var::DESIRED_UP_VECTOR), v3(0, 1, 0));
      const vector3d hit = rig.layer0_vector(als_var::DESIRED_DESTINATION);
      EXPECT_NEAR(hit.x, 10.0f, 1e-3f);
      EXPECT_NEAR(hit.y, 1.0f, 1e-3f) << "a unit above the floor";
    }
  }
  // A move that does not ask leaves the variables alone.
  rig.body(0).als->set_float_param(als_var::HAD_WALL_COLLISION, -1.0f, 0);
  move_record plain;
  rig.state->check_wall_ahead(0.1f, plain.get(), rig.body(0).als, nullptr);
  EXPECT_EQ(rig.layer0(als_var::HAD_WALL_COLLISION), -1.0f);
}

TEST_F(MoveForces, pending_draws_and_holsters_are_let_go_and_the_strength_test_cleared) {
  forces_rig rig;
  ASSERT_TRUE(rig.ok());
  forces_probe_state* s = rig.state.get();
  s->draw_weapons_pending = 1;
  s->holster_weapons_pending = 1;
  s->draw_pending_weapons(nullptr);
  EXPECT_EQ(s->draw_weapons_pending, 0);
  // Drawing clears its own flag only, so a holster still pending survives it.
  EXPECT_EQ(s->holster_weapons_pending, 1);
  s->holster_pending_weapons(nullptr);
  EXPECT_EQ(s->holster_weapons_pending, 0);
  // Given a running time first, so that the reset to 0 can be seen.
  s->strength_test_timer.remaining = 2.0f;
  s->clear_strength_test();
  EXPECT_EQ(s->strength_test, nullptr);
  EXPECT_EQ(s->strength_test_timer.remaining, 0.0f);
}

TEST_F(MoveForces, without_a_physical_interface_no_force_applies) {
  forces_rig rig;
  ASSERT_TRUE(rig.ok());
  interface_table_remove(rig.body(0).entity->interfaces, rig.physical(0));
  move_record m;
  // A share well above the limit, so the slowdown's false comes from the missing interface and not
  // from a move that asks for nothing.
  m.with("jump_attack_slowdown_pct", 0.5f);
  EXPECT_FALSE(rig.state->launch_jump(m.get()));
  EXPECT_FALSE(rig.state->apply_jump_connect_force(m.get()));
  EXPECT_FALSE(rig.state->apply_jump_attack_slowdown(m.get(), 0.1f));
}

// The frame launches a move that waits for its action moment there, once.
TEST_F(MoveForces, the_launcher_leaves_the_ground_at_its_action_moment_once) {
  forces_rig rig;
  ASSERT_TRUE(rig.ok());
  forces_probe_state* s = rig.state.get();
  rig.kit->play(0, combat_kit_layout::launcher);
  const auto frame = [&](bool action) {
    // Stopping the fighter and dropping its pending change each time means the total shows this
    // frame's push alone.
    rig.moving(0, v3(0, 0, 0));
    rig.kit->frame();
    // Raised after the kit's frame and before the state's, so the state can answer it within the
    // same frame.
    if (action) rig.body(0).entity->raise_event(h("ANIM_ACTION"));
    EXPECT_EQ(s->frame_advance(1.0f / 30.0f), NO_EXIT);
  };
  frame(false);
  ASSERT_EQ(s->chain_size, 1) << "the launcher started";
  EXPECT_EQ(s->launched, 0) << "it waits for its action moment";
  expect_vector(rig.total_velocity(0), v3(0, 0, 0));
  frame(true);
  EXPECT_EQ(s->launched, 1);
  EXPECT_EQ(s->started_on_ground, 0);
  expect_vector(rig.total_velocity(0), v3(0, combat_kit_layout::launcher_force, 0));
  // A second action moment finds launched already set, and no further push follows.
  frame(true);
  expect_vector(rig.total_velocity(0), v3(0, 0, 0));
}

}  // namespace

namespace {

// Uses the aiming kit's own state and scripts in place of forces_rig, because the launch callback
// needs a move with a script.
class MoveForcesScripts : public aim_test::fixture {};

TEST_F(MoveForcesScripts, the_launch_script_replaces_the_engines_launch) {
  start_move(aim_test::moves::aimed);
  ASSERT_NE(current_move(), nullptr);
  physical_interface* ph = kit->fighters[0].body->physical;
  // Clears whatever the start of the move left, so the sum below is the push of this one call.
  ph->set_velocity(vector3d(0.0f, 0.0f, 0.0f));
  ph->pending_velocity_change = vector3d(0.0f, 0.0f, 0.0f);
  ASSERT_TRUE(state->launch_jump(current_move()));
  vector3d v;
  ph->get_velocity(v);
  v = vector3d_add(v, ph->pending_velocity_change);
  EXPECT_NEAR(v.x, 0.0f, 1e-5f);
  EXPECT_NEAR(v.y, 7.0f, 1e-5f) << "the script's vector, not the move's force of 15";
  EXPECT_NEAR(v.z, 0.0f, 1e-5f);
  // The whole list is compared, so any further number recorded by the script would fail here too.
  EXPECT_EQ(aim_test::recorded_numbers(), (std::vector<float>{combat_aim_kit_mark::launch, 4.0f}));
}

}  // namespace
