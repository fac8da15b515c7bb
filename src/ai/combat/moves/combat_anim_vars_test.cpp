// What a combat state tells its fighter's animation logic each frame: the
// target variables, the defence test and the movement goals.

#include "ai/combat/moves/combat_anim_vars.h"

#include <cmath>

#include "ai/combat/moves/move_test_support.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/teams/ai_team_relations.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/als_variable_names.h"
#include "core/math/matrix4x4.h"
#include "interfaces/standing_interface.h"

namespace {

using namespace move_test;

// SetUp registers both grab states on top of the scripted ones, so that the grab permission test
// can put the target into them by name.
constexpr const char* grapple_grab = "Combat_QN_Grapple_Grab";
constexpr const char* tackle_grab = "Combat_BS_Tackle_Grab";

vector3d v3(float x, float y, float z) { return vector3d(x, y, z); }

// Compares component by component with a tolerance of 1e-4, tighter than the 1e-3 degrees used for
// the angles. The text in what names the case when a row of a table fails.
void expect_near(const vector3d& got, const vector3d& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

// Fighter 0 is the one whose state is updated and whose variables are read in nearly every test;
// fighters 1 to 3 serve as its targets or bystanders. The tests write poses, brains and flags
// directly, call one update_als_* and read the result back from layer 0.
class CombatAnimVars : public fixture {
 protected:
  void SetUp() override {
    combat_kit_options o;
    o.states = scripted_states();
    o.states.push_back(scripted_move(grapple_grab, nullptr, 1.0f, false));
    o.states.push_back(scripted_move(tackle_grab, nullptr, 1.0f, false));
    // Brains are needed because the tests set defence flags and the dodge and block types through
    // cpu_combat_inode.
    o.brains = true;
    // Four fighters leave three targets for fighter 0, the number the test of the averaged facing
    // needs.
    o.fighters = 4;
    start(o);
    // Fighter 0 at the origin facing +z; the others out of the way.
    place(0, v3(0, 0, 0), v3(0, 0, 1), v3(0, 1, 0));
    for (uint32_t i = 1; i < 4; ++i) place(i, v3(20.0f * i, 0, 20), v3(0, 0, 1), v3(0, 1, 0));
  }
  // Puts a fighter at a pose at once. The matrix call takes facing, up and then position, while
  // this helper takes the position first; mixing the two orders still compiles, since all three
  // are vectors.
  void place(uint32_t i, const vector3d& at, const vector3d& facing, const vector3d& up) {
    matrix4x4 m;
    m.set_from_facing_up(facing, up, at);
    fighter(i)->set_abs_po(m);
    fighter(i)->reset_motion();
  }
  als::state_machine* layer0(uint32_t i) { return als(i)->get_layer_machine(0); }
  float number(uint32_t i, uint32_t index) { return layer0(i)->number_variable(index); }
  vector3d vector(uint32_t i, uint32_t index) { return layer0(i)->vector_variable(index); }
  cpu_combat_inode* brain(uint32_t i) { return cpu_combat_inode_of(fighter(i)); }
  // A move whose flags are the given word.bit pairs, and nothing else.
  static void only(combo_move_data& m, std::initializer_list<std::pair<uint32_t, uint32_t>> bits) {
    // Words are counted from 1 and bits from 0, so {4, 8} sets bit 8 of flags[3]. The first number
    // of a pair must lie between 1 and flag_word_count and the second below 32. All words are
    // cleared first, so that a move's default flags cannot take part in a test.
    for (uint32_t w = 0; w < combo_move_data::flag_word_count; ++w) m.flags[w] = 0;
    for (const auto& b : bits) m.flags[b.first - 1] |= 1u << b.second;
  }
};

// ---- target variables ----------------------------------------------------------------------------

TEST_F(CombatAnimVars, the_primary_target_s_angles_follow_its_place_and_its_axes) {
  // The angles are in degrees. angle is the target's heading from the fighter's forward axis
  // towards its x axis, and facing_angle is the fighter's heading as seen from the target: a
  // target at (3, 0, 0) facing +z has the fighter on its -x side, hence 270.
  struct row {
    vector3d at;
    vector3d target_up;
    float angle, up_angle, facing_angle, tilt_angle;
  };
  // A level target exactly to the side has no forward component and is expected on the behind half
  // of the up angle, at 180 and not 0. Directly above or below, the heading has no horizontal part
  // to measure and 0 is expected.
  const row rows[] = {
      {v3(0, 0, 3), v3(0, 1, 0), 0.0f, 0.0f, 180.0f, 0.0f},     // level ahead, seen from behind
      {v3(3, 0, 0), v3(0, 1, 0), 90.0f, 180.0f, 270.0f, 0.0f},   // level towards the fighter's x axis
      {v3(0, 0, -3), v3(0, 1, 0), 180.0f, 180.0f, 0.0f, 0.0f},  // level behind, facing away from the fighter
      {v3(-3, 0, 0), v3(0, 1, 0), 270.0f, 180.0f, 90.0f, 0.0f},
      {v3(0, 3, 0), v3(0, 1, 0), 0.0f, 90.0f, 0.0f, 0.0f},      // straight up
      {v3(0, -3, 0), v3(0, 1, 0), 0.0f, 270.0f, 0.0f, 180.0f},  // straight down
      {v3(0, 3, 3), v3(0, 1, 0), 0.0f, 45.0f, 180.0f, 0.0f},
      {v3(0, -3, 3), v3(0, 1, 0), 0.0f, 315.0f, 180.0f, 180.0f},  // upright below: 180
      {v3(0, 3, -3), v3(0, 1, 0), 180.0f, 135.0f, 0.0f, 0.0f},
      {v3(0, 0, 0), v3(0, 1, 0), 0.0f, 0.0f, 180.0f, 0.0f},     // on the fighter: its forward axis
      {v3(0, 0, 3), v3(1, 0, 0), 0.0f, 0.0f, 180.0f, 90.0f},    // lying along R
      {v3(0, 0, 3), v3(-1, 0, 0), 0.0f, 0.0f, 180.0f, 270.0f},  // lying along -R
  };
  // Added once for all rows: the state holds the target's handle, so moving the fighter between
  // updates is enough to change what is measured.
  state(0).add_target(fighter(1)->handle);
  for (const row& r : rows) {
    // The target faces +z unless it lies on its side (then it faces +z too).
    place(1, r.at, v3(0, 0, 1), r.target_up);
    state(0).update_als_target_params(als(0), nullptr);
    const std::string where = std::to_string(r.at.x) + "," + std::to_string(r.at.y) + "," + std::to_string(r.at.z) +
                              " up " + std::to_string(r.target_up.x);
    EXPECT_NEAR(number(0, als_var::COMBAT_TARGET_ANGLE), r.angle, 1e-3f) << where;
    EXPECT_NEAR(number(0, als_var::COMBAT_TARGET_UP_ANGLE), r.up_angle, 1e-3f) << where;
    EXPECT_NEAR(number(0, als_var::COMBAT_TARGET_FACING_ANGLE), r.facing_angle, 1e-3f) << where;
    EXPECT_NEAR(number(0, als_var::COMBAT_TARGET_TILT_ANGLE), r.tilt_angle, 1e-3f) << where;
    // Fighter 0 stands at the origin with its axes along the world's, so the delta equals the
    // target's position. For the same reason these rows cannot tell a delta in world axes from one
    // in the fighter's own frame.
    expect_near(vector(0, als_var::COMBAT_PRIMARY_TARGET_DELTA), r.at, where.c_str());
    EXPECT_EQ(number(0, als_var::COMBAT_NUM_TARGETS), 1.0f);
  }
}

TEST_F(CombatAnimVars, wrapped_degrees_stay_within_one_turn) {
  EXPECT_FLOAT_EQ(combat_wrapped_degrees(0.0f), 0.0f);
  // A quarter turn the negative way, -90 degrees, comes back as -90 + 360 = 270.
  EXPECT_NEAR(combat_wrapped_degrees(-1.5707964f), 270.0f, 1e-3f);
  // About -6e-8 degrees. Adding 360 to it in float rounds to exactly 360, which lies outside the
  // half-open range, so the upper bound is tested with a strict less-than.
  const float tiny = combat_wrapped_degrees(-1e-9f);
  EXPECT_GE(tiny, 0.0f);
  EXPECT_LT(tiny, 360.0f);
}

TEST_F(CombatAnimVars, the_second_target_is_measured_from_the_primary_or_from_the_forward_axis_above_it) {
  struct row {
    vector3d primary;
    bool second;
    vector3d second_at;
    float angle;
  };
  // The result is the second target's heading less the primary's, wrapped. With the primary at 90
  // and the second at 0 that is -90, so 270. A primary straight above has no heading and the
  // forward axis stands in, which leaves the second's own 90. Without a second target the value is
  // 0, wherever the primary is.
  const row rows[] = {
      {v3(0, 0, 3), true, v3(3, 0, 3), 45.0f},
      {v3(3, 0, 0), true, v3(0, 0, 3), 270.0f},  // measured from the primary on the x axis
      {v3(0, 3, 0), true, v3(3, 0, 0), 90.0f},   // the primary straight above: from the forward axis
      {v3(0, 0, 3), false, v3(0, 0, 0), 0.0f},
      {v3(3, 0, 0), false, v3(0, 0, 0), 0.0f},
  };
  for (const row& r : rows) {
    // The list must start empty for each row: a second target left over from the row before would
    // spoil the rows that have none, and fighter 1 has to be added first to be the primary.
    state(0).clear_targets();
    place(1, r.primary, v3(0, 0, 1), v3(0, 1, 0));
    state(0).add_target(fighter(1)->handle);
    if (r.second) {
      place(2, r.second_at, v3(0, 0, 1), v3(0, 1, 0));
      state(0).add_target(fighter(2)->handle);
    }
    state(0).update_als_target_params(als(0), nullptr);
    EXPECT_NEAR(number(0, als_var::COMBAT_SECONDARY_TARGET_ANGLE), r.angle, 1e-3f)
        << r.primary.x << "," << r.primary.y << "," << r.primary.z << " second " << r.second;
  }
}

TEST_F(CombatAnimVars, without_targets_the_identity_is_cleared_and_the_outcome_is_still_written) {
  combat_state& s = state(0);
  // Just some of the outcome fields are set, and their current or previous counterparts are left
  // at 0, so a value written to the wrong one of a pair shows up. attack_connected is 1, for
  // example, while the previous one must read 0.
  s.attack_applied = 1;
  s.attack_connected = 1;
  s.prev_attack_missed = 1;
  s.attack_blocked = 1;
  s.chain_size = 3;
  s.moves_with_same_primary_target = 2;
  s.recovery_time = 0.75f;
  // The dodge and block types come from the brain and not from the combat state. They differ, 4
  // and 6, so that an exchange of the two would be noticed.
  brain(0)->dodge_type = 4;
  brain(0)->block_type = 6;
  s.update_als_target_params(als(0), nullptr);

  EXPECT_EQ(number(0, als_var::COMBAT_NUM_TARGETS), 0.0f);
  // No target is -2 and not 0, because 0 is a real kind: the team test below expects it for an AI
  // fighter. A missing seat is -1.
  EXPECT_EQ(number(0, als_var::COMBAT_PRIMARY_TARGET_TYPE), -2.0f);
  EXPECT_EQ(number(0, als_var::COMBAT_PRIMARY_TARGET_STUNNED), 0.0f);
  EXPECT_EQ(layer0(0)->hash_variable(als_var::COMBAT_PRIMARY_TARGET_ID), 0u);
  EXPECT_TRUE(layer0(0)->is_variable_set(als_var::COMBAT_PRIMARY_TARGET_VAR_ID));
  EXPECT_EQ(number(0, als_var::COMBAT_NEXT_PRIMARY_TARGET_TYPE), -2.0f);
  EXPECT_EQ(number(0, als_var::COMBAT_NEXT_PRIMARY_TARGET_SEAT), -1.0f);
  EXPECT_EQ(number(0, als_var::COMBAT_SAME_PRIMARY_TARGET), 1.0f);
  EXPECT_EQ(number(0, als_var::COMBAT_RECOVERY_TIME), 0.75f);
  const std::pair<uint32_t, float> outcome[] = {
      {als_var::COMBAT_ATTACK_APPLIED, 1.0f},       {als_var::COMBAT_ATTACK_CONNECTED, 1.0f},
      {als_var::COMBAT_PREV_ATTACK_CONNECTED, 0.0f}, {als_var::COMBAT_ATTACK_MISSED, 0.0f},
      {als_var::COMBAT_PREV_ATTACK_MISSED, 1.0f},   {als_var::COMBAT_ATTACK_DODGED, 0.0f},
      {als_var::COMBAT_PREV_ATTACK_DODGED, 0.0f},   {als_var::COMBAT_ATTACK_BLOCKED, 1.0f},
      {als_var::COMBAT_PREV_ATTACK_BLOCKED, 0.0f},  {als_var::COMBAT_CHAIN_SIZE, 3.0f},
      {als_var::COMBAT_SECONDARY_CHAIN_SIZE, 0.0f}, {als_var::COMBAT_MOVES_WITH_SAME_PRIMARY_TARGET, 2.0f},
      {als_var::COMBAT_DODGE_TYPE, 4.0f},           {als_var::COMBAT_BLOCK_TYPE, 6.0f},
  };
  for (const auto& o : outcome) {
    // Several of the expected values are 0, which a variable never written might read as well, so
    // being set is checked apart from the value.
    EXPECT_TRUE(layer0(0)->is_variable_set(o.first)) << o.first;
    EXPECT_EQ(number(0, o.first), o.second) << o.first;
  }
}

TEST_F(CombatAnimVars, targets_that_do_not_resolve_are_counted_but_leave_the_primary_as_it_was) {
  combat_state& s = state(0);
  place(1, v3(3, 0, 0), v3(0, 0, 1), v3(0, 1, 0));
  s.add_target(fighter(1)->handle);
  // A first update with a real target gives the variables values other than their resets: the 90
  // degrees here make the 0 at the end of the test meaningful.
  s.update_als_target_params(als(0), nullptr);
  EXPECT_NEAR(number(0, als_var::COMBAT_TARGET_ANGLE), 90.0f, 1e-3f);
  const float type = number(0, als_var::COMBAT_PRIMARY_TARGET_TYPE);

  s.clear_targets();
  // The words go straight into the list, past add_target, to stand for handles whose entities no
  // longer resolve.
  combat_detail::array_push_word(s.target_list, 0x7FFF1234u);  // names nothing
  combat_detail::array_push_word(s.target_list, 0x7FFF1235u);
  s.update_als_target_params(als(0), nullptr);
  // The count is the length of the list, not the number of targets that resolve: two dead handles
  // still give 2.
  EXPECT_EQ(number(0, als_var::COMBAT_NUM_TARGETS), 2.0f);
  EXPECT_EQ(number(0, als_var::COMBAT_PRIMARY_TARGET_TYPE), type);
  // The angles are reset each frame on the combat layer all the same.
  EXPECT_EQ(number(0, als_var::COMBAT_TARGET_ANGLE), 0.0f);
}

TEST_F(CombatAnimVars, the_grab_permissions_follow_the_target_s_layer_state) {
  struct row {
    const char* state;
    float grapple, beatdown;
  };
  // The grapple grab allows the grapple alone and the tackle grab the beatdown alone. The ready
  // state is the control: it must allow neither, which also shows that a permission granted in an
  // earlier row is taken back.
  const row rows[] = {{grapple_grab, 1.0f, 0.0f}, {tackle_grab, 0.0f, 1.0f}, {combat_kit_layout::ready, 0.0f, 0.0f}};
  state(0).add_target(fighter(1)->handle);
  for (const row& r : rows) {
    play(1, r.state);
    place(1, v3(0, 0, 3), v3(0, 0, 1), v3(0, 1, 0));
    state(0).update_als_target_params(als(0), nullptr);
    EXPECT_EQ(number(0, als_var::COMBAT_PRIMARY_TARGET_ALLOW_GRAPPLE), r.grapple) << r.state;
    EXPECT_EQ(number(0, als_var::COMBAT_PRIMARY_TARGET_ALLOW_BEATDOWN), r.beatdown) << r.state;
    // These three permissions must stay 0 in all three states, so neither grab may grant more than
    // its own.
    EXPECT_EQ(number(0, als_var::COMBAT_PRIMARY_TARGET_ALLOW_MOMENTUM), 0.0f) << r.state;
    EXPECT_EQ(number(0, als_var::COMBAT_PRIMARY_TARGET_ALLOW_OLD_WEB_FIRE), 0.0f) << r.state;
    EXPECT_EQ(number(0, als_var::COMBAT_PRIMARY_TARGET_ALLOW_FRIENDLY_WEBCAST), 0.0f) << r.state;
  }
}

TEST_F(CombatAnimVars, an_upright_target_high_above_its_floor_is_airborne) {
  state(0).add_target(fighter(1)->handle);
  struct row {
    float height;
    float airborne;
  };
  for (const row r : {row{0.0f, 0.0f}, row{5.0f, 1.0f}}) {
    place(1, v3(0, r.height, 3), v3(0, 0, 1), v3(0, 1, 0));
    state(0).update_als_target_params(als(0), nullptr);
    EXPECT_EQ(number(0, als_var::COMBAT_TARGET_AIRBORNE), r.airborne) << r.height;
    // For an upright target the state variable is expected to carry the same 0 or 1 as the
    // airborne one.
    EXPECT_EQ(number(0, als_var::COMBAT_TARGET_STATE), r.airborne) << r.height;
  }
}

TEST_F(CombatAnimVars, the_primary_is_an_enemy_a_friend_or_neither_by_the_teams) {
  struct row {
    uint32_t mine, theirs;
    bool hates, likes;
    float enemy;
  };
  // Hate gives 1, liking -1 and neither 0. In the last two rows team 2 still hates team 3, but one
  // of the fighters is on 20, and the relation must then not count.
  const row rows[] = {
      {2, 3, true, false, 1.0f}, {2, 3, false, true, -1.0f}, {2, 3, false, false, 0.0f},
      {20, 3, true, false, 0.0f},  // no team of its own
      {2, 20, true, false, 0.0f},  // a target of no team
  };
  state(0).add_target(fighter(1)->handle);
  place(1, v3(0, 0, 3), v3(0, 0, 1), v3(0, 1, 0));
  for (const row& r : rows) {
    // The relations are global, so each row starts from a fresh table. Both relations of the pair
    // are then cleared, so that nothing the defaults hold for teams 2 and 3 decides the result.
    ai_team_relations_init();
    ai_team_clear_hates(2, 3);
    ai_team_clear_likes(2, 3);
    if (r.hates) ai_team_set_hates(2, 3);
    if (r.likes) ai_team_set_likes(2, 3);
    kit->fighters[0].body->ai->team = r.mine;
    kit->fighters[1].body->ai->team = r.theirs;
    state(0).update_als_target_params(als(0), nullptr);
    EXPECT_EQ(number(0, als_var::COMBAT_PRIMARY_IS_ENEMY), r.enemy) << r.mine << " " << r.theirs << " " << r.hates;
    EXPECT_EQ(number(0, als_var::COMBAT_PRIMARY_TARGET_TYPE), 0.0f) << "an AI fighter's default kind";
  }
  // Puts the global table back to its defaults, so that the last row's relations do not reach the
  // tests that run afterwards.
  ai_team_relations_init();
}

// ---- the defence test ----------------------------------------------------------------------------

TEST_F(CombatAnimVars, a_fighter_evades_every_attacker_or_the_one_it_names) {
  struct row {
    uint32_t flags;
    int evaded;  // -1: none named; else the fighter named
    bool evading, dodging, blocking;
  };
  // The last row separates the answer from the out-flags: fighter 1 dodges, but names fighter 2,
  // so fighter 0 is not evaded and the dodging flag is still reported as true.
  const row rows[] = {
      {0, -1, false, false, false},
      {cpu_combat_inode::defence_dodging, -1, true, true, false},
      {cpu_combat_inode::defence_blocking, -1, true, false, true},
      {cpu_combat_inode::defence_blocking, 0, true, false, true},   // names this attacker
      {cpu_combat_inode::defence_dodging, 2, false, true, false},   // names another
  };
  for (const row& r : rows) {
    brain(1)->defence_flags = r.flags;
    // A handle of 0 names nobody, and the defence then holds against every attacker.
    brain(1)->evaded_attacker = r.evaded < 0 ? 0 : fighter(static_cast<uint32_t>(r.evaded))->handle;
    // Both start false because the out-flags are written once there is a defence to report; in the
    // first row there is none and they have to be false already.
    bool dodging = false;
    bool blocking = false;
    EXPECT_EQ(is_evading_attacker(fighter(1), fighter(0), &dodging, &blocking), r.evading) << r.flags << " " << r.evaded;
    EXPECT_EQ(dodging, r.dodging) << r.flags;
    EXPECT_EQ(blocking, r.blocking) << r.flags;
  }
  // The brain dodges every attacker here, so the three false answers below come from the
  // arguments: the fighter itself as attacker, no defender and no attacker. Null out-flags must be
  // accepted too.
  brain(1)->defence_flags = cpu_combat_inode::defence_dodging;
  brain(1)->evaded_attacker = 0;
  EXPECT_FALSE(is_evading_attacker(fighter(1), fighter(1), nullptr, nullptr));
  EXPECT_FALSE(is_evading_attacker(nullptr, fighter(0), nullptr, nullptr));
  EXPECT_FALSE(is_evading_attacker(fighter(1), nullptr, nullptr, nullptr));
}

// ---- the movement goals --------------------------------------------------------------------------

TEST_F(CombatAnimVars, the_fighter_faces_the_target_nearest_the_average_or_the_first_alone) {
  // The mean place of the three is (0, 0, 3). Fighter 2 lies 1 from it, against 4 and 3 for the
  // others, so the expected target is neither the first added nor the last.
  place(1, v3(-4, 0, 3), v3(0, 0, 1), v3(0, 1, 0));
  place(2, v3(1, 0, 3), v3(0, 0, 1), v3(0, 1, 0));
  place(3, v3(3, 0, 3), v3(0, 0, 1), v3(0, 1, 0));
  for (uint32_t i = 1; i < 4; ++i) state(0).add_target(fighter(i)->handle);
  // Points at none of the targets, so the fallback to the start of the move can be told from a
  // facing chosen by target.
  state(0).move_start_facing = v3(-1, 0, 0);

  combo_move_data nearest;
  only(nearest, {{4, 8}});
  state(0).update_als_facing(als(0), &nearest);
  expect_near(vector(0, als_var::DESIRED_FORWARD_VECTOR), vector3d_unit(v3(1, 0, 3)), "nearest the average");

  combo_move_data first;
  // Bit {4, 8} asks for a facing at all; {2, 2} added to it narrows the choice to the first
  // target, here the one farthest from the mean.
  only(first, {{4, 8}, {2, 2}});
  state(0).update_als_facing(als(0), &first);
  expect_near(vector(0, als_var::DESIRED_FORWARD_VECTOR), vector3d_unit(v3(-4, 0, 3)), "the first alone");

  // All of them dodging this fighter: the facing the move started with.
  for (uint32_t i = 1; i < 4; ++i) brain(i)->defence_flags = cpu_combat_inode::defence_dodging;
  // The dodging brains name no attacker, so all three evade fighter 0 and none is left to face.
  state(0).update_als_facing(als(0), &nearest);
  expect_near(vector(0, als_var::DESIRED_FORWARD_VECTOR), v3(-1, 0, 0), "every target dodging");
}

TEST_F(CombatAnimVars, a_target_straight_above_leaves_the_forward_axis) {
  place(1, v3(0, 4, 0), v3(0, 0, 1), v3(0, 1, 0));
  state(0).add_target(fighter(1)->handle);
  combo_move_data m;
  only(m, {{4, 8}});
  state(0).update_als_facing(als(0), &m);
  // The direction to (0, 4, 0) has no horizontal part, so it gives no facing once the height is
  // dropped; the fighter's own forward axis is used instead of a vector without length.
  expect_near(vector(0, als_var::DESIRED_FORWARD_VECTOR), v3(0, 0, 1), "above");
}

TEST_F(CombatAnimVars, the_facing_goes_to_the_partner_held_in_the_sync) {
  combat_state& s = state(0);
  s.move_start_facing = v3(1, 0, 0);
  // Known values are planted first, so that a vector left alone can be recognised. The 5 is no
  // unit length and could not come from a computed facing.
  als(1)->set_vector_param(als_var::DESIRED_FORWARD_VECTOR, v3(0, 0, -1), 0);
  als(2)->set_vector_param(als_var::DESIRED_FORWARD_VECTOR, v3(0, 0, 5), 0);
  kit->fighters[0].body->standing->flags |= standing_interface::flag_standing;
  s.sync_target = fighter(1)->handle;
  // A partner that is named but not in an active sync must not be turned; the flag and the handle
  // are both needed.
  s.target_sync_active = 0;
  s.update_als_facing(als(0), nullptr);
  expect_near(vector(1, als_var::DESIRED_FORWARD_VECTOR), v3(0, 0, -1), "no sync: the partner keeps its own");

  s.target_sync_active = 1;
  s.update_als_facing(als(0), nullptr);
  expect_near(vector(0, als_var::DESIRED_FORWARD_VECTOR), v3(1, 0, 0), "the fighter's own");
  expect_near(vector(1, als_var::DESIRED_FORWARD_VECTOR), v3(1, 0, 0), "the partner turns with the fighter");
  expect_near(vector(2, als_var::DESIRED_FORWARD_VECTOR), v3(0, 0, 5), "another fighter is left alone");
  // The sync was switched on by hand, so both fields are put back before the fixture is torn down.
  s.target_sync_active = 0;
  s.sync_target = 0;
}

TEST_F(CombatAnimVars, the_up_goal_is_the_world_s_the_target_s_or_the_fighter_s_own) {
  // Three different up axes are in play: the target's along x, the fighter's tilted back by 45
  // degrees and the world's y. Each expectation below can therefore match one source alone.
  place(1, v3(0, 0, 3), v3(0, 0, 1), v3(1, 0, 0));  // lying on its side
  state(0).add_target(fighter(1)->handle);
  // The facing is not perpendicular to this up; the first expectation relies on the matrix keeping
  // the up axis exactly as given.
  place(0, v3(0, 0, 0), v3(0, 0, 1), vector3d_unit(v3(0, 1, -1)));

  state(0).update_als_up(als(0), nullptr);
  expect_near(vector(0, als_var::DESIRED_UP_VECTOR), vector3d_unit(v3(0, 1, -1)), "no move: its own up");
  combo_move_data world;
  only(world, {{4, 10}});
  state(0).update_als_up(als(0), &world);
  expect_near(vector(0, als_var::DESIRED_UP_VECTOR), v3(0, 1, 0), "world up");
  combo_move_data theirs;
  only(theirs, {{4, 20}});
  state(0).update_als_up(als(0), &theirs);
  expect_near(vector(0, als_var::DESIRED_UP_VECTOR), v3(1, 0, 0), "the target's up");

  // A move that asks for none of the goals leaves each as it was.
  combo_move_data none;
  only(none, {});
  // Lengths of 7, 8 and 9 mark the planted values: an up or forward goal written by mistake would
  // have unit length, and the fighter itself stands at the origin.
  als(0)->set_vector_param(als_var::DESIRED_UP_VECTOR, v3(0, 0, 7), 0);
  als(0)->set_vector_param(als_var::DESIRED_FORWARD_VECTOR, v3(0, 0, 8), 0);
  als(0)->set_vector_param(als_var::DESIRED_DESTINATION, v3(0, 0, 9), 0);
  state(0).update_als_up(als(0), &none);
  state(0).update_als_facing(als(0), &none);
  state(0).update_als_position(als(0), &none);
  expect_near(vector(0, als_var::DESIRED_UP_VECTOR), v3(0, 0, 7), "up kept");
  expect_near(vector(0, als_var::DESIRED_FORWARD_VECTOR), v3(0, 0, 8), "forward kept");
  expect_near(vector(0, als_var::DESIRED_DESTINATION), v3(0, 0, 9), "destination kept");
}

TEST_F(CombatAnimVars, the_destination_keeps_the_desired_distance_from_the_target_point) {
  combat_state& s = state(0);
  kit->fighters[0].body->standing->flags |= standing_interface::flag_standing;
  place(1, v3(0, 0, 3), v3(0, 0, 1), v3(0, 1, 0));
  s.add_target(fighter(1)->handle);

  combo_move_data plain;
  only(plain, {{4, 7}});
  s.update_als_position(als(0), &plain);
  // The target is 3 away and a move that sets no distance stops 0.2 short of it, so 3 - 0.2 = 2.8
  // on the line to the target.
  expect_near(vector(0, als_var::DESIRED_DESTINATION), v3(0, 0, 2.8f), "0.2 short of the target");
  expect_near(s.last_als_position, v3(0, 0, 2.8f), "kept");
  EXPECT_EQ(number(0, als_var::DISABLE_MOCOMP_MOVEMENT), 0.0f);

  // An offset of 1 towards the fighter (in its frame, o.z) and 1 up, on the
  // floor: the vertical part is dropped.
  combo_move_data offset;
  only(offset, {{4, 7}});
  // The 1 in z moves the point from 3 to 2, and the distance of 0.5 then leaves 1.5. The sideways
  // 5 must leave no trace in the result.
  offset.params().set_vector3d(h("set_als_position_offset"), v3(5, 1, 1));
  offset.params().set_float(h("desired_distance"), 0.5f);
  s.update_als_position(als(0), &offset);
  expect_near(vector(0, als_var::DESIRED_DESTINATION), v3(0, 0, 1.5f), "offset and distance");

  // Without targets: the point the move started at, movement compensation
  // off unless the move keeps it.
  s.clear_targets();
  // Away from both the fighter and its former target, so that the destination shows which point
  // was taken.
  s.move_start_point = v3(4, 0, 4);
  s.update_als_position(als(0), &plain);
  expect_near(vector(0, als_var::DESIRED_DESTINATION), v3(4, 0, 4), "no target");
  EXPECT_EQ(number(0, als_var::DISABLE_MOCOMP_MOVEMENT), 1.0f);
  combo_move_data keeps;
  // The same position request with {4, 3} added, the bit that keeps movement compensation on when
  // there is no target.
  only(keeps, {{4, 7}, {4, 3}});
  s.update_als_position(als(0), &keeps);
  EXPECT_EQ(number(0, als_var::DISABLE_MOCOMP_MOVEMENT), 0.0f);
}

TEST_F(CombatAnimVars, the_frame_without_a_move_writes_all_three_goals) {
  combat_state& s = state(0);
  kit->fighters[0].body->standing->flags |= standing_interface::flag_standing;
  s.move_start_facing = v3(1, 0, 0);
  s.move_start_point = v3(2, 0, 2);
  // A null move is not the same as a move with no bits: the latter leaves the goals alone, while
  // here all three are written. Without targets they fall back on the point and facing of the
  // move's start and, for up, the fighter's own axis.
  s.update_als_position(als(0), nullptr);
  s.update_als_facing(als(0), nullptr);
  s.update_als_up(als(0), nullptr);
  expect_near(vector(0, als_var::DESIRED_DESTINATION), v3(2, 0, 2), "destination");
  expect_near(vector(0, als_var::DESIRED_FORWARD_VECTOR), v3(1, 0, 0), "forward");
  expect_near(vector(0, als_var::DESIRED_UP_VECTOR), v3(0, 1, 0), "up");
  EXPECT_EQ(number(0, als_var::DISABLE_MOCOMP_MOVEMENT), 1.0f);
}

TEST_F(CombatAnimVars, off_the_floor_without_targets_the_fighter_faces_along_its_flight) {
  combat_state& s = state(0);
  // The combat layer plays its combat category: the flight decides.
  play(0, combat_kit_layout::ready);
  standing_interface* si = kit->fighters[0].body->standing;
  // Clearing the standing flag takes the fighter off the floor. Left set, the facing would come
  // from the start of the move, as in the test above.
  si->flags = (si->flags | standing_interface::flag_allow_manage) & ~standing_interface::flag_standing;
  // The fall of -5 is dropped and the rest scaled to unit length: (3, 0, 4) has length 5, which
  // gives (0.6, 0, 0.8).
  kit->fighters[0].body->physical->set_velocity(v3(3, -5, 4));
  // The start facing and start point are decoys: in flight neither may be used, and the
  // destination is the fighter's own place.
  s.move_start_facing = v3(-1, 0, 0);
  s.move_start_point = v3(9, 9, 9);
  place(0, v3(0, 6, 0), v3(0, 0, 1), v3(0, 1, 0));
  s.update_als_facing(als(0), nullptr);
  s.update_als_position(als(0), nullptr);
  expect_near(vector(0, als_var::DESIRED_FORWARD_VECTOR), v3(0.6f, 0, 0.8f), "along the flight");
  expect_near(vector(0, als_var::DESIRED_DESTINATION), v3(0, 6, 0), "where it is");
}

TEST_F(CombatAnimVars, the_move_s_script_may_replace_the_facing_and_a_frame_without_a_move_never_asks_it) {
  play(0, moves::a);
  // The move is played first and its script bound afterwards, so that the bound script belongs to
  // the state now playing.
  state(0).bind_move_script(1.0f / 30.0f);
  kit->fighters[0].body->standing->flags |= standing_interface::flag_standing;
  state(0).move_start_facing = v3(1, 0, 0);
  state(0).update_als_facing(als(0), nullptr);
  // The script is bound already, yet its answer (0, 0, -1) must not appear while the move is null.
  expect_near(vector(0, als_var::DESIRED_FORWARD_VECTOR), v3(1, 0, 0), "no move: the engine's facing");
  combo_move_data m;
  only(m, {{4, 8}});
  // Nothing but the move argument differs from the call above. There are no targets, so the engine
  // alone would keep (1, 0, 0); the changed result is the script's.
  state(0).update_als_facing(als(0), &m);
  expect_near(vector(0, als_var::DESIRED_FORWARD_VECTOR), v3(0, 0, -1), "the script's answer");
}

}  // namespace

