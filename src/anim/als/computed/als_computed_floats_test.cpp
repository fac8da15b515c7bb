// The computed number variables over a fake actor: every id's default when
// its source is missing, the animation timing, headings and their quadrant,
// the per-frame cache and its random draws, the camera, the floor probes,
// the player's, the AI's and the interfaces' values, sync and coordinator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "anim/als/computed/als_computed_test_support.h"
#include "anim/als/rules/als_rule_sources.h"
#include "anim/als/definition/als_animation_event.h"
#include "anim/als/als_variable_names.h"
#include "crt/crt.h"

namespace {

using namespace als_computed_test;
// A height with no accepted hit reads as this value, so it compares as higher than any measured
// height. The probe itself answers -1 for the same case; the two must not be mixed up.
constexpr float largest = std::numeric_limits<float>::max();

// Adds nothing to the shared fixture; it only gives these tests their own suite name. GoogleTest
// builds a fresh fixture object for each test.
class computed_floats : public computed_fixture {};

// The value of each number variable whose source is missing, where it is
// not 0 (an actor with nothing but a transform, no animation, no event).
float missing_default(uint32_t id) {
  // The sweep below checks ids against this table, and an id that is not listed must read 0. A new
  // number variable with another missing value has to be added here, or the sweep fails on it.
  switch (id) {
    case als_var::FRAMES_FROM_END_OF_ANIM:
      return 30.0f;
    // These read as full, neutral or already allowed when nothing answers: with no damage
    // interface the hit points count as 100 percent, and with no event to wait for the block exit
    // is open.
    case als_var::DAMAGE_HIT_POINT_PERCENT:
    case als_var::SWING_TO_ANCHOR_ANGLE:
    case als_var::SWING_SIDE_ANGLE:
    case als_var::SWING_ENTRY_SPEED:
    case als_var::SWING_EXIT_SPEED:
    case als_var::SWING_LEVEL_RATING:
    case als_var::PHYS_STABLE:
    case als_var::BLOCK_EXIT_SWITCH:
      return 1.0f;
    case als_var::SWING_ANGLE:
      return 270.0f;
    // -1 stands for "no answer" where 0 is a real one. Seat, mode and hand are numbered from 0,
    // and the yes/no variables in this group answer 1 or -1 when they have a source.
    case als_var::SWING_HAND:
    case als_var::IS_CARRYING:
    case als_var::IS_BEING_CARRIED:
    case als_var::AI_LOCOMOTION_MODE:
    case als_var::AI_PIE_RING:
    case als_var::AI_CAR_SEAT:
    case als_var::ON_FIRE:
    case als_var::SYNC_MASTER_CHANGED_STATE:
    case als_var::COORDINATOR_CHANGED_STATE:
    case als_var::AI_COVER_TYPE:
    case als_var::DISTANCE_TO_CAMERA:
    case als_var::DISTANCE_TO_HERO:
    case als_var::POS_TO_CAMERA_FACING_DOT_PRODUCT:
    case als_var::POS_TO_CAMERA_FACING_ANGLE:
    case als_var::IS_INFORMANT_SCARED:
    case als_var::IS_INFORMANT_DROPPED:
    case als_var::GM_MINI_HEAD_INDEX:
      return -1.0f;
    case als_var::HEIGHT_ABOVE_GROUND:
    case als_var::HEIGHT_ABOVE_FLOOR:
    case als_var::HEIGHT_ABOVE_WALL:
      return largest;
    default:
      return 0.0f;
  }
}

// Sweeps the whole id range twice, first with the sources gone and then with sources that exist
// but hold nothing. Both must give the same defaults, so a rule cannot tell an absent source from
// an empty one.
TEST_F(computed_floats, EveryNumberHasItsDefaultWhenItsSourceIsMissing) {
  // The default tables answer nothing: an actor with no AI, no interfaces.
  als_owner_services player_gone = als_owner();
  // Only this one entry goes back to its default; the rest of the copied table keeps the answers
  // of the fake world. The installs are named locals because an unnamed temporary would be
  // destroyed at the end of its own statement.
  player_gone.player_values = als_owner.defaults().player_values;
  scoped_install<als_owner_services> no_player{als_owner, player_gone};
  // The AI table is replaced as a whole. Its defaults answer nothing except in_world, which still
  // checks that the owner exists, is not in limbo and has a primary region.
  scoped_install<als_ai_source_services> no_ai{als_ai_source, als_ai_source.defaults()};
  als_game_source_services game_gone = als_game_source();
  game_gone.stars_mode = als_game_source.defaults().stars_mode;
  scoped_install<als_game_source_services> no_game{als_game_source, game_gone};
  owner->set_flags(entity_base::flag_visible, false);
  // The number ids run up to, but not including, the first vector id, so the loop picks up any id
  // added between the two bounds.
  for (uint32_t id = als_first_computed_float; id < als_first_computed_vector; ++id) {
    // The two random ids are drawn anew, so they have no fixed value to compare with.
    if (id == als_var::RANDOM_ZERO_TO_ONE || id == als_var::RANDOM_PLUS_MINUS_ONE) continue;
    EXPECT_EQ(number(id), missing_default(id)) << "id " << id;
  }
  // With an AI core that has no modules, and a player interface whose area
  // has not answered, the same.
  give_ai();
  add_interface(interface_type_player);
  add_interface(interface_type_damage);
  // The first sweep left a cached value for the ids it read. Without this the second sweep would
  // get those back and never reach the new AI core and interfaces.
  als_variable_cache_clear(system.get_cache());
  for (uint32_t id = als_first_computed_float; id < als_first_computed_vector; ++id) {
    if (id == als_var::RANDOM_ZERO_TO_ONE || id == als_var::RANDOM_PLUS_MINUS_ONE) continue;
    EXPECT_EQ(number(id), missing_default(id)) << "id " << id << " with an empty AI";
  }
  // Without a logic system owner or machine nothing fails either.
  als::animation_logic_system bare;
  // Calls the computation directly, because number() goes through the fixture's system, which has
  // both an owner and a machine.
  EXPECT_EQ(als::compute_float_variable(&bare, nullptr, als_var::FRAMES_FROM_END_OF_ANIM), 30.0f);
  EXPECT_EQ(als::compute_float_variable(nullptr, nullptr, als_var::SWING_ANGLE), 270.0f);
  EXPECT_EQ(als::compute_float_variable(&bare, nullptr, 255), 0.0f) << "not a number id";
}

TEST_F(computed_floats, TimingFollowsTheNewestAnimationOfTheMachinesLayer) {
  // A phase of 1.25 over 2 s means one full loop and a quarter of the next. The plain times keep
  // the loops, 1.25 * 2 = 2.5 s, while the "anim" ones take only the fraction, 0.25 * 2 = 0.5 s.
  // The frames left are not wrapped and so go negative past the first end.
  play(2.0f, 1.25f);
  EXPECT_FLOAT_EQ(number(als_var::CURRENT_TIME_IN_SECONDS), 2.5f);
  EXPECT_FLOAT_EQ(number(als_var::CURRENT_ANIM_TIME_IN_SECONDS), 0.5f);
  EXPECT_FLOAT_EQ(number(als_var::CURRENT_NORMALIZED_TIME), 1.25f);
  EXPECT_FLOAT_EQ(number(als_var::CURRENT_ANIM_NORMALIZED_TIME), 0.25f);
  EXPECT_FLOAT_EQ(number(als_var::FRAMES_FROM_END_OF_ANIM), -15.0f) << "(1 - 1.25) * 2 s * 30";
  handle.set_layer_phase(0, 0.5f);
  // Forgetting the machine's values is enough here, as the timing is among them; a full clear
  // would drop the owner's values as well.
  als::forget_machine_values(system.get_cache());
  // (1 - 0.5) * 2 s * 30 = 30, which is also the value with no animation at all. The current time
  // checked next, 1 s and not 0, shows that the animation is still being read.
  EXPECT_FLOAT_EQ(number(als_var::FRAMES_FROM_END_OF_ANIM), 30.0f);
  EXPECT_FLOAT_EQ(number(als_var::CURRENT_TIME_IN_SECONDS), 1.0f);
}

TEST_F(computed_floats, HeadingsAreMeasuredFromTheFacingTowardsTheAxis) {
  // The owner faces +z, so +x lies at +90 degrees and -x at -90. The 90 of the desired heading
  // then falls in quadrant 1.
  machine.set_vector_variable(als_var::DESIRED_FORWARD_VECTOR, vector3d(1, 0, 0));
  machine.set_vector_variable(als_var::DESIRED_MOVEMENT_DIR, vector3d(0, 1, 0));
  machine.set_vector_variable(als_var::ATTACK_DIRECTION, vector3d(0, 0, 1));
  machine.set_vector_variable(als_var::AIM_DIRECTION, vector3d(-1, 0, 0));
  // From the owner at the origin this is a 3-4-5 triangle: sqrt(9 + 0 + 16) = 5.
  machine.set_vector_variable(als_var::DESIRED_DESTINATION, vector3d(3, 0, 4));
  EXPECT_NEAR(number(als_var::DESIRED_ANGLE), 90.0f, 0.01f);
  EXPECT_EQ(number(als_var::DESIRED_DIR), 1.0f);
  EXPECT_NEAR(number(als_var::STRAFE_Y_ANGLE), 90.0f, 0.01f);
  EXPECT_EQ(number(als_var::STRAFE_ANGLE), 0.0f) << "straight up has no heading in the ground plane";
  // The attack vector equals the facing, yet reads as 180 and not 0: this heading is measured on
  // the reversed vector, unlike the desired and aim ones.
  EXPECT_NEAR(number(als_var::ATTACK_ANGLE), 180.0f, 0.01f) << "the attack comes from ahead";
  EXPECT_NEAR(number(als_var::AIM_YAW_ANGLE), -90.0f, 0.01f);
  EXPECT_EQ(number(als_var::AIM_PITCH_ANGLE), number(als_var::AIM_YAW_ANGLE));
  EXPECT_FLOAT_EQ(number(als_var::COMPUTED_DISTANCE), 5.0f);
}

TEST_F(computed_floats, TheDirectionIsTheQuadrantOfTheCachedAngle) {
  // Each quadrant owns its lower bound and not its upper one: 0 is [-45, 45), 1 is [45, 135), 3 is
  // [-135, -45), and 2 is what remains on both sides of 180. So -135 still gives 3, while -135.5,
  // the same heading as 224.5, gives 2.
  const struct {
    float angle;
    float dir;
  } rows[] = {{45.0f, 1}, {-45.0f, 0}, {0.0f, 0}, {134.9f, 1}, {135.0f, 2},
              {180.0f, 2}, {-135.0f, 3}, {-135.5f, 2}, {-90.0f, 3}, {44.99f, 0}};
  als_variable_cache* cache = system.get_cache();
  for (const auto& r : rows) {
    als_variable_cache_clear(cache);
    // The direction reads the angle through the cache, whatever the machine's
    // vectors say.
    cache->floats[als_var::DESIRED_ANGLE - als_first_computed_float] = r.angle;
    // A slot counts only when its flag is set. Without this the planted angle would be ignored and
    // computed again from the machine's vectors.
    cache->float_set[als_var::DESIRED_ANGLE - als_first_computed_float] = 1;
    EXPECT_EQ(number(als_var::DESIRED_DIR), r.dir) << r.angle;
  }
}

TEST_F(computed_floats, ARandomValueIsOneDrawPerFrameAndTheMachineSwitchForgetsIt) {
  // Seeding twice with the same number reveals the draw that the variable will get. The match
  // holds only if the computation takes exactly one rand() and nothing else draws before it.
  srand(7);
  const int r = rand();
  srand(7);
  const float first = number(als_var::RANDOM_ZERO_TO_ONE);
  EXPECT_FLOAT_EQ(first, static_cast<float>(r) / 32767.0f);
  EXPECT_EQ(number(als_var::RANDOM_ZERO_TO_ONE), first) << "read twice in a frame: one draw";
  // Read for its side effect: it fills the cache slot and sets its flag, so that the 5 written
  // into the slot below counts as a cached value.
  number(als_var::SWING_ANGLE);
  const float plus_minus = number(als_var::RANDOM_PLUS_MINUS_ONE);
  EXPECT_GE(plus_minus, -1.0f);
  EXPECT_LE(plus_minus, 1.0f);

  // Between two machines the machine's own values and the draws go; the
  // owner's stay.
  als_variable_cache* cache = system.get_cache();
  cache->floats[als_var::SWING_ANGLE - als_first_computed_float] = 5.0f;
  // Had the swing angle been forgotten too, the next read would compute it again and give 270, the
  // value without a player, instead of the planted 5.
  als::forget_machine_values(cache);
  EXPECT_EQ(number(als_var::SWING_ANGLE), 5.0f) << "kept";
  EXPECT_NE(number(als_var::RANDOM_ZERO_TO_ONE), first) << "a new draw";
  // The flags are looked at directly, since number() would fill the very slot it is asked about. A
  // flag of 0 means forgotten and not read since; the draw read just above has already filled its
  // slot again.
  for (uint32_t id : {161u, 167u, 191u, 192u, 199u, 202u, 218u, 219u})
    EXPECT_EQ(cache->float_set[id - als_first_computed_float], id == 218u ? 1 : 0) << id;

  // The next frame draws again.
  const float second = number(als_var::RANDOM_ZERO_TO_ONE);
  als_variable_cache_clear(cache);
  EXPECT_NE(number(als_var::RANDOM_ZERO_TO_ONE), second);
}

TEST_F(computed_floats, TheCameraSeesTheActorAheadAtZeroAndBehindAt180) {
  matrix4x4 camera;
  camera.set_identity();
  // Row 3 of the matrix holds the position. The direction from the camera to the actor is then (0,
  // 0, 1), the same as the camera's facing, so the dot product is 1 and the angle 0.
  camera.m[3][2] = -10.0f;  // 10 behind the actor, looking along +z at it
  place_camera(camera);
  EXPECT_FLOAT_EQ(number(als_var::DISTANCE_TO_CAMERA), 10.0f);
  EXPECT_FLOAT_EQ(number(als_var::POS_TO_CAMERA_FACING_DOT_PRODUCT), 1.0f);
  EXPECT_NEAR(number(als_var::POS_TO_CAMERA_FACING_ANGLE), 0.0f, 0.01f);
  camera.m[3][2] = 10.0f;  // now ahead of it, looking away
  place_camera(camera);
  // Moving the camera does not touch the cache, so the values of the first position would be
  // returned again without this. With the camera at +10 the direction to the actor turns to (0, 0,
  // -1) and the dot product to -1.
  als_variable_cache_clear(system.get_cache());
  EXPECT_FLOAT_EQ(number(als_var::POS_TO_CAMERA_FACING_DOT_PRODUCT), -1.0f);
  EXPECT_NEAR(number(als_var::POS_TO_CAMERA_FACING_ANGLE), 180.0f, 0.01f);

  actor hero{string_hash("hero"), 0};
  matrix4x4 at;
  at.set_identity();
  at.m[3][0] = 6.0f;
  at.m[3][2] = 8.0f;
  hero.set_rel_po(at);
  // The global points at a local actor, so it must be reset before the test returns. EXPECT checks
  // do not leave the test on failure, so the reset below is reached either way. The distance is
  // sqrt(36 + 64) = 10.
  g_game_state.hero = &hero;
  EXPECT_FLOAT_EQ(number(als_var::DISTANCE_TO_HERO), 10.0f);
  g_game_state.hero = nullptr;
}

TEST_F(computed_floats, AFloorProbeSkipsSteepHitsAndSearchesOnlyFourSegments) {
  add_interface(interface_type_physical);
  // A slope 50 below whose normal has y 0.7, and a floor 250 below.
  world().surfaces = {{-50.0f, vector3d(0.714f, 0.7f, 0.0f)}, {-250.0f, vector3d(0, 1, 0)}};
  // The ground height takes the first hit whatever its slope. The floor height turns down the
  // slope with normal y 0.7 and goes on with the segments below it.
  EXPECT_FLOAT_EQ(number(als_var::HEIGHT_ABOVE_GROUND), 50.0f);
  EXPECT_FLOAT_EQ(number(als_var::HEIGHT_ABOVE_FLOOR), 250.0f) << "the next segment found the floor";
  // Only the slope, or a floor past 400: nothing accepted.
  world().surfaces = {{-50.0f, vector3d(0.714f, 0.7f, 0.0f)}, {-450.0f, vector3d(0, 1, 0)}};
  // Both heights were cached for the earlier surfaces; changing the world alone would not be seen.
  als_variable_cache_clear(system.get_cache());
  EXPECT_EQ(number(als_var::HEIGHT_ABOVE_FLOOR), largest);
  EXPECT_FLOAT_EQ(number(als_var::HEIGHT_ABOVE_GROUND), 50.0f);
  // A slope in a segment hides what lies further in that segment.
  world().surfaces = {{-50.0f, vector3d(0.714f, 0.7f, 0.0f)}, {-80.0f, vector3d(0, 1, 0)}};
  // After a steep hit the search resumes at the next segment, not just below the hit, so the level
  // floor at 80 is never met. The probe is called directly here, past the cache, and gives its raw
  // -1.
  EXPECT_EQ(als::als_probe_floor(owner.get(), true, false), -1.0f);
  // Along the owner's own axis: lying on its side, its down is world -x.
  matrix4x4 side;
  side.set_identity();
  side.m[0][0] = 0.0f;
  side.m[0][1] = -1.0f;
  side.m[1][0] = 1.0f;
  side.m[1][1] = 0.0f;
  owner->set_rel_po(side);
  world().surfaces = {{-30.0f, vector3d(0, 1, 0)}};
  // The last argument selects the wall probe, which follows the owner's own down axis. With the
  // owner on its side that ray runs level and cannot meet a surface lying 30 below.
  EXPECT_EQ(als::als_probe_floor(owner.get(), false, true), -1.0f) << "the wall probe goes sideways";
  // Without the wall argument the probe goes straight down in the world however the owner is
  // turned, so it finds the surface at 30.
  EXPECT_FLOAT_EQ(als::als_probe_floor(owner.get(), false, false), 30.0f);
}

TEST_F(computed_floats, PlayerValuesAndTheCarryingTest) {
  add_interface(interface_type_player);
  world().player = true;
  world().player_values.swing_angle = 12.0f;
  world().player_values.swing_hand = 1;
  // Uneven components tell the three speeds apart: the full length is sqrt(9 + 4 + 16), the
  // lateral speed leaves out y and gives sqrt(9 + 16) = 5, and the vertical speed is y alone, 2.
  world().player_values.smoothed_velocity = vector3d(3, 2, 4);
  world().player_values.trick_window = 1;
  world().player_values.current_state_id = 21;
  EXPECT_EQ(number(als_var::SWING_ANGLE), 12.0f);
  EXPECT_EQ(number(als_var::SWING_HAND), 1.0f);
  EXPECT_EQ(number(als_var::TRICK_WINDOW), 1.0f);
  EXPECT_FLOAT_EQ(number(als_var::SMOOTHED_SPEED), std::sqrt(29.0f));
  EXPECT_FLOAT_EQ(number(als_var::SMOOTHED_LATERAL_SPEED), 5.0f);
  EXPECT_FLOAT_EQ(number(als_var::SMOOTHED_VERTICAL_SPEED), 2.0f);
  EXPECT_EQ(number(als_var::IS_CARRYING), -1.0f) << "without an AI the player state does not count";

  give_ai();
  const ai_core* core = ai.core;
  // The check above cached -1 for the carrying test, so the new AI would go unnoticed without a
  // clear.
  als_variable_cache_clear(system.get_cache());
  EXPECT_EQ(number(als_var::IS_CARRYING), 1.0f) << "player state 21";
  // Moves the player out of the state that counts as carrying, so that only the carry module can
  // give the next answer.
  world().player_values.current_state_id = 3;
  world().inodes[core] = {ai_inode_carry};
  world().carry[core] = als_ai_carry{0, 1, 0, {}, 7};
  als_variable_cache_clear(system.get_cache());
  EXPECT_EQ(number(als_var::IS_CARRYING), 1.0f) << "the carry module holds an object";
  EXPECT_EQ(number(als_var::IS_BEING_CARRIED), -1.0f);
  // Turns the roles round: the same module now makes the owner the carried one. Both variables
  // answer -1, not 0, for "no".
  world().carry[core] = als_ai_carry{99, 0, 1, {}, 0};
  world().inode_ints[string_hash("scaring_informant").value] = 1;
  als_variable_cache_clear(system.get_cache());
  EXPECT_EQ(number(als_var::IS_CARRYING), -1.0f);
  EXPECT_EQ(number(als_var::IS_BEING_CARRIED), 1.0f);
  EXPECT_EQ(number(als_var::IS_INFORMANT_SCARED), 1.0f);
  EXPECT_EQ(number(als_var::IS_INFORMANT_DROPPED), -1.0f);
}

TEST_F(computed_floats, TheLocomotionModeGoesByTheLayersClass) {
  give_ai();
  const ai_core* core = ai.core;
  // Most classes give a fixed mode. The swift surface layer is decided by its flags, 0x2 giving
  // the mode of crawling and 0x1 that of a biped; the swift stationary layer gives the flight mode
  // when gravity is ignored and the biped mode otherwise. An unknown class reads -1, as with no
  // AI.
  const struct {
    const char* layer;
    uint32_t flags;
    int32_t ignore_gravity;
    float mode;
  } rows[] = {{"biped_layer_inode", 0, 0, 0},         {"crawl_layer_inode", 0, 0, 1},
              {"flight_layer_inode", 0, 0, 2},        {"swift_flight_layer_inode", 0, 0, 2},
              {"hybrid_layer_inode", 0, 0, 3},        {"swift_surface_layer_inode", 0x2, 0, 1},
              {"swift_surface_layer_inode", 0x1, 0, 0}, {"swift_stationary_layer_inode", 0, 1, 2},
              {"swift_stationary_layer_inode", 0, 0, 0}, {"teleporting_layer_inode", 0, 0, 4},
              {"some_other_inode", 0, 0, -1}};
  for (const auto& r : rows) {
    als_ai_locomotion loco{};
    loco.exit_code = 106;
    loco.layer_class_hash = string_hash(r.layer).value;
    loco.layer_flags = r.flags;
    loco.ignore_gravity = r.ignore_gravity;
    // Set in every row, so the check of the strafing mode shows that it does not depend on the
    // layer's class.
    loco.strafing = 1;
    world().locomotion[core] = loco;
    als_variable_cache_clear(system.get_cache());
    EXPECT_EQ(number(als_var::AI_LOCOMOTION_MODE), r.mode) << r.layer;
    EXPECT_EQ(number(als_var::STRAFING_MODE), 1.0f);
  }
  // Strafing is still set in the record; the exit code alone turns the answer to 0, whereas 106 in
  // the rows above counted as still running.
  world().locomotion[core].exit_code = 3;
  als_variable_cache_clear(system.get_cache());
  EXPECT_EQ(number(als_var::STRAFING_MODE), 0.0f) << "a locomotion that exited";
}

TEST_F(computed_floats, AiModulesAndFlags) {
  give_ai();
  const ai_core* core = ai.core;
  // The last four numbers all differ, so an idle type or walk item read from a neighbouring field
  // would fail the checks below.
  world().core_values[core] = als_ai_core_values{1, 0, 1, 0, 0, 5, 2, 3, 4};
  world().inodes[core] = {ai_inode_car};
  world().car_seat = 2;
  EXPECT_EQ(number(als_var::ON_FIRE), 1.0f);
  EXPECT_EQ(number(als_var::WADING_WATER), 1.0f);
  EXPECT_EQ(number(als_var::IN_WATER), 0.0f);
  EXPECT_EQ(number(als_var::CAN_RECOVER_TO_WALL), 1.0f);
  EXPECT_EQ(number(als_var::AI_IDLE_TYPE), 2.0f);
  EXPECT_EQ(number(als_var::AI_WALK_ITEM), 4.0f);
  EXPECT_EQ(number(als_var::AI_CAR_SEAT), 2.0f) << "without the basic module, the car's seat";
  EXPECT_EQ(number(als_var::AI_CAR_COMBAT_ENGAGED), 0.0f) << "no car entity";
  // The basic module's parameters and flags.
  world().inodes[core] = {ai_inode_car, ai_inode_basic};
  world().inode_flags[963] = true;  // can_convert
  world().inode_flags[397] = true;  // frenzy_mode
  als_variable_cache_clear(system.get_cache());
  EXPECT_EQ(number(als_var::AI_CAR_SEAT), -1.0f) << "\"actual_car_seat\" missing: -1";
  // This variable runs opposite to its flag: 0 while can_convert is on, and 1 further down once it
  // is off. Without the basic module it is 0 as well, so the flag counts only when the module
  // exists.
  EXPECT_EQ(number(als_var::IS_POD_CONVERTING_SYMBIOTE), 0.0f);
  EXPECT_EQ(number(als_var::AI_DVX_FRENZY_MODE), 1.0f);
  EXPECT_EQ(number(als_var::AI_DVX_POD_OFF_BASE), 0.0f);
  EXPECT_EQ(number(als_var::GM_MINI_HEAD_INDEX), -1.0f);
  world().inode_floats[string_hash("actual_car_seat").value] = 1.0f;
  world().inode_floats[string_hash("MV_MINI_HEAD_INDEX").value] = 3.0f;
  world().inode_flags[963] = false;
  als_variable_cache_clear(system.get_cache());
  EXPECT_EQ(number(als_var::AI_CAR_SEAT), 1.0f);
  EXPECT_EQ(number(als_var::GM_MINI_HEAD_INDEX), 3.0f);
  EXPECT_EQ(number(als_var::IS_POD_CONVERTING_SYMBIOTE), 1.0f);
}

TEST_F(computed_floats, InterfacesGiveDamageStandingAndPhysicsStates) {
  add_interface(interface_type_damage);
  add_interface(interface_type_physical);
  add_interface(interface_type_standing);
  world().damage = true;
  // Hit points of 50 in a range from 0 to 200 give 0.25. The armor's range runs from 3 to 3, which
  // would divide by zero, so it must answer 0.
  world().damage_values = als_damage_values{1, {}, 50, 0, 200, 3, 3, 3};
  world().physical_word = 0x80000 | 0x40000;
  world().standing = true;
  world().standing_flags = 0x2;
  world().elevation = 4.5f;
  EXPECT_EQ(number(als_var::DAMAGE_STUNNED), 1.0f);
  EXPECT_FLOAT_EQ(number(als_var::DAMAGE_HIT_POINT_PERCENT), 0.25f);
  EXPECT_EQ(number(als_var::DAMAGE_ARMOR_PERCENT), 0.0f) << "an empty range";
  EXPECT_EQ(number(als_var::PHYS_ACTIVE), 1.0f);
  EXPECT_EQ(number(als_var::PHYS_ALLOWED), 0.0f);
  // With no physical interface this variable defaults to 1; once the interface is there, unsettled
  // biped physics must bring it down to 0.
  EXPECT_EQ(number(als_var::PHYS_STABLE), 0.0f) << "biped physics not settled";
  EXPECT_EQ(number(als_var::EFFECTIVELY_STANDING), 1.0f);
  EXPECT_EQ(number(als_var::ELEVATION), 4.5f);
  world().settled = true;
  als_variable_cache_clear(system.get_cache());
  EXPECT_EQ(number(als_var::PHYS_STABLE), 1.0f);
}

TEST_F(computed_floats, SyncMasterAndCoordinatorChanges) {
  // The coordinator answers through its machine of its own hook word's layer.
  als::animation_logic_system coordinator;
  als::base_state_machine coordinator_machine{&coordinator};
  coordinator.base = &coordinator_machine;
  EXPECT_EQ(number(als_var::COORDINATOR_CHANGED_STATE), -1.0f) << "no hook";
  // The 5 is not the layer that gets asked. Were it used, the coordinator would have no machine
  // for it, and the changed state below would read 0 instead of 1.
  system.set_hook(&coordinator, 5);
  als_variable_cache_clear(system.get_cache());
  EXPECT_EQ(number(als_var::COORDINATOR_CHANGED_STATE), 0.0f);
  coordinator_machine.state_changed = 1;
  als_variable_cache_clear(system.get_cache());
  EXPECT_EQ(number(als_var::COORDINATOR_CHANGED_STATE), 1.0f) << "layer 0: the coordinator's own hook word";
  als::animation_logic_system above;
  coordinator.set_hook(&above, 3);  // a layer the coordinator has no machine of
  als_variable_cache_clear(system.get_cache());
  EXPECT_EQ(number(als_var::COORDINATOR_CHANGED_STATE), 0.0f);
  // The fixture's system outlives these local systems, so the hooks are taken off before they go
  // out of scope.
  coordinator.set_hook(nullptr, 0);
  system.set_hook(nullptr, 0);

  // The sync master: its owner's logic system's machine of the link's layer.
  play(1.0f, 0.0f);
  EXPECT_EQ(number(als_var::SYNC_MASTER_CHANGED_STATE), -1.0f) << "no master";
  actor master_owner{string_hash("master"), 0};
  animation_controller_handle master{nullptr};
  master.create(&master_owner, nullptr, 0);
  ASSERT_NE(master.controller, nullptr);
  // A master that exists but whose owner has no logic system reads 0, "not changed", while -1 is
  // kept for having no master at all.
  handle.set_sync_master(&master, 0);
  als_variable_cache_clear(system.get_cache());
  EXPECT_EQ(number(als_var::SYNC_MASTER_CHANGED_STATE), 0.0f) << "a master without a logic system";
  // The link is cut before the master is released, so the fixture's handle is not left pointing at
  // a released controller.
  handle.set_sync_master(nullptr, 0);
  master.release();
}

TEST_F(computed_floats, TargetsAreReadThroughTheirHandles) {
  give_ai();
  actor target{string_hash("target"), 0};
  ai_holder target_ai{};
  uint64_t storage = 0;
  target_ai.core = fake_core(&storage);
  target.ai_holder = &target_ai;
  // The target is kept as a handle and looked up on each computation, which is why a stale one
  // further down can read as no target.
  world().state_target = target.handle;
  EXPECT_EQ(number(als_var::DVX_TARGET_IN_SYNC_ANIM), 0.0f);
  EXPECT_EQ(number(als_var::DVX_TARGET_IS_CARRIED), 0.0f) << "its AI has no carry module";
  target.flags2 |= 0x20000;
  world().inodes[target_ai.core] = {ai_inode_carry, ai_inode_basic};
  world().carry[target_ai.core] = als_ai_carry{5, 0, 0, {}, 0};
  als_variable_cache_clear(system.get_cache());
  EXPECT_EQ(number(als_var::DVX_TARGET_IN_SYNC_ANIM), 1.0f);
  EXPECT_EQ(number(als_var::DVX_TARGET_IS_CARRIED), 1.0f);
  // The player's target: its basic module's parameter of that hash.
  add_interface(interface_type_player);
  world().player = true;
  world().player_values.target_entity_handle = target.handle;
  // The fake looks this parameter up by hash alone, but the target still needs the basic module
  // given to it above for the read to count.
  world().inode_floats[0x6698AF55u] = 0.75f;
  EXPECT_EQ(number(als_var::TARGET_MINI_HEAD_DAMAGE_LEVEL), 0.75f);
  // A handle that no longer resolves reads as no target.
  world().state_target = 0x7ffe;
  world().player_values.target_entity_handle = 0x7ffe;
  als_variable_cache_clear(system.get_cache());
  EXPECT_EQ(number(als_var::DVX_TARGET_IN_SYNC_ANIM), 0.0f);
  EXPECT_EQ(number(als_var::TARGET_MINI_HEAD_DAMAGE_LEVEL), 0.0f);
  // target_ai was declared after target and so is destroyed first; clearing the pointer keeps the
  // actor from holding a dead one when its own destructor runs.
  target.ai_holder = nullptr;
}

TEST_F(computed_floats, RulesReadTheComputersInForceByDefault) {
  // No computer installed: the rules' reads reach these computations.
  EXPECT_EQ(als::als_rule_variable_value(&machine, &system, als_var::SWING_ANGLE), 270.0f);
  EXPECT_EQ(als::als_rule_variable_value(&machine, &system, als_var::FRAMES_FROM_END_OF_ANIM), 30.0f);
  EXPECT_EQ(als::als_variable_hash_any(&machine, &system, als_var::ENTITY_ID), string_hash("walker").value);
  EXPECT_FLOAT_EQ(als::als_variable_vector_component_any(&machine, &system, als_var::CURRENT_FORWARD_VECTOR, 2),
                  1.0f);
}

TEST_F(computed_floats, EventSwitchesTurnOnOnceTheEventIsReached) {
  mash_ptr_vector<als::animation_event> events;
  std::memset(static_cast<void*>(&events), 0, sizeof events);
  als::animation_event block;
  // Events are matched by the hash of their name, and their time is in seconds, not in phase: 0.25
  // of the 2 s animation is 0.5 s, past the combo event at 0.25 s but short of the block event at
  // 1 s.
  block.name = string_hash("BLOCK_EXIT_SWITCH_TIME").value;
  block.time = 1.0f;
  als::animation_event combo;
  combo.name = string_hash("COMBO_NEXT_MOVE_SWITCH_TIME").value;
  combo.time = 0.25f;
  events.push_back(&block);
  events.push_back(&combo);
  machine.events = &events;
  play(2.0f, 0.25f);  // 0.5 s into a 2 s animation that does not loop
  EXPECT_EQ(number(als_var::BLOCK_EXIT_SWITCH), 0.0f) << "still ahead";
  EXPECT_EQ(number(als_var::COMBO_NEXT_MOVE_SWITCH), 1.0f) << "passed";
  EXPECT_EQ(number(als_var::NAV_EXIT_SWITCH), 0.0f) << "no such event";
  // 0.5 * 2 s is exactly the event's time, so the comparison has to include equality.
  handle.set_layer_phase(0, 0.5f);  // exactly at the block event
  als_variable_cache_clear(system.get_cache());
  EXPECT_EQ(number(als_var::BLOCK_EXIT_SWITCH), 1.0f);
  events.clear();
  // The list keeps one event whose name matches nothing, so this is a state with events but not
  // the wanted one, not an empty list. The block switch then reads 1 while the early exit reads 0.
  combo.name = 0;
  events.push_back(&combo);
  als_variable_cache_clear(system.get_cache());
  EXPECT_EQ(number(als_var::BLOCK_EXIT_SWITCH), 1.0f) << "a state without the event";
  EXPECT_EQ(number(als_var::EARLY_EXIT_SWITCH), 0.0f);
  // The machine belongs to the fixture and lives longer than the local list, so it must let go of
  // the list before the test ends.
  machine.events = nullptr;
  events.clear();
}

}  // namespace
