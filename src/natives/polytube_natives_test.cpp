/*
 * Drives the polytube natives the way a script would: each test packs its arguments into 32-bit
 * words with the tube's handle in front, calls a native by its full name, and decodes the words
 * that come back. What a native should have changed is then checked directly on the tube, its
 * geometry, its tentacle or the engine found by id. The tentacle natives need the AI's tentacle
 * answers in the shared actor table, so these go in before a tube is made and come out after the
 * tests are done with it. The second half runs a text table of calls and expected results over a
 * small world holding one tube and one entity that is no tube.
 */
#include "natives/polytube_natives.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "ai/tentacle/engines/ai_tentacle_engine.h"
#include "ai/tentacle/engines/tentacle_rope.h"
#include "ai/tentacle/tentacle_state.h"
#include "entity/actor/actor_services.h"
#include "entity/model/entity_test_support.h"
#include "entity/polytube/polytube.h"
#include "natives/native_call_test_support.h"
#include "natives/player/tentacle_natives.h"

namespace {

// Copies the bits of the float unchanged into an argument word, so 1.0f travels as its bit pattern
// and not as the integer 1. The memcpy does this without reading a float through an integer
// pointer, which the language leaves undefined.
uint32_t num_word(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// The AI's tentacle answers alone, over the actor table in force.
void install_tentacle_answers() {
  // The table in force is copied first and only then filled in, so answers installed by others are
  // still there when the copy goes back.
  actor_ai_services s = actor_ai();
  polytube_tentacle_answers(s);
  actor_ai.install(s);
}
// Takes the entries out one by one, leaving the rest of the actor table alone. An entry installed
// above but not reset here would stay in force for the tests that follow.
void remove_tentacle_answers() {
  actor_ai.reset(&actor_ai_services::tentacle_create);
  actor_ai.reset(&actor_ai_services::tentacle_destroy);
  actor_ai.reset(&actor_ai_services::tentacle_tip);
  actor_ai.reset(&actor_ai_services::tentacle_face_point);
}

// A world with one tube that is both turned and moved, so that a native which skips or reverses
// the conversion between world and tube space gives visibly different numbers. The helpers hide
// the packing of words, and the tentacle is made only by the tests that ask for it.
class PolytubeNatives : public entity_test::world_fixture {
 protected:
  // The base sets up the world first and the tentacle answers follow, so both are in place before
  // the tube exists and before any test makes a tentacle.
  void SetUp() override {
    world_fixture::SetUp();
    install_tentacle_answers();
    tube_ = std::make_unique<polytube>(string_hash("script_tube"), 0u);
    // Turned a quarter about y and moved to (10, 0, 0): the tube's x axis
    // runs along the world's -z.
    matrix4x4 po;
    // Rows 0 to 2 are the tube's axes in the world and row 3 is its position. A tube point (x, y,
    // z) therefore lands at (10 + z, y, -x) in the world; for example (3, 2, 0) lands at (10, 2,
    // -3).
    po.set_identity();
    po.m[0][0] = 0.0f, po.m[0][2] = -1.0f;
    po.m[2][0] = 1.0f, po.m[2][2] = 0.0f;
    po.m[3][0] = 10.0f;
    tube_->set_abs_po(po);
  }
  // Undoes SetUp in reverse order. The tube may still hold a tentacle here, so it goes while the
  // answers and the world are still in place.
  void TearDown() override {
    tube_.reset();
    remove_tentacle_answers();
    world_fixture::TearDown();
  }

  // (tube, arguments...): the words the native leaves as its result.
  std::vector<uint32_t> call(const char* name, std::vector<uint32_t> args, uint32_t handle = 0) {
    // The handle is the first argument word of each call. A handle of 0 stands for the fixture's
    // own tube, so a test that wants a bad handle must pass some other value. The vector is taken
    // by value, which lets a test change one word of its own list and call again without a handle
    // piling up in front.
    args.insert(args.begin(), handle != 0 ? handle : tube_->handle);
    // Only the polytube list is searched here. The joined name is a temporary that lives until the
    // whole call has returned, so its c_str() stays valid throughout.
    return call_listed_native(polytube_natives(), (std::string("slf__polytube__") + name).c_str(), args);
  }
  // A vector takes three argument words, in the order x, y, z.
  static void put(std::vector<uint32_t>& args, const vector3d& p) {
    for (float f : {p.x, p.y, p.z}) args.push_back(num_word(f));
  }
  // EXPECT is used because ASSERT cannot appear in a function that returns a value. On a wrong
  // word count the answer is (-1, -1, -1), so it cannot be mistaken for the origin that many tests
  // expect.
  static vector3d vec(const std::vector<uint32_t>& out) {
    EXPECT_EQ(out.size(), 3u);
    if (out.size() != 3) return vector3d(-1, -1, -1);
    return vector3d(word_float(out[0]), word_float(out[1]), word_float(out[2]));
  }
  // Answers -1 when the native left no result, so a missing answer does not pass for the neutral
  // 0.
  float num(const char* name, std::vector<uint32_t> args) {
    const std::vector<uint32_t> out = call(name, std::move(args));
    EXPECT_EQ(out.size(), 1u) << name;
    return out.empty() ? -1.0f : word_float(out[0]);
  }
  // Takes a world position, as the native does, and also checks that the native leaves no result
  // word.
  void add_point(const vector3d& world) {
    std::vector<uint32_t> args;
    put(args, world);
    EXPECT_TRUE(call("add_control_pt__vector3d__t", args).empty());
  }
  // A tube of five points along the world's x and its tentacle (three
  // positions between anchor and end).
  tentacle_state* tentacle() {
    // The points run from (10, 1, 0) to (18, 1, 0). They must be there before the tentacle is
    // made, since its number of positions follows from them: five points less the two ends gives
    // three.
    for (int i = 0; i < 5; ++i) add_point(vector3d(10.0f + 2.0f * i, 1.0f, 0.0f));
    call("create_tentacle__t", {});
    // This records a failure but does not stop the test, so a caller must check the returned
    // pointer for null before using it. The tube keeps the tentacle; the pointer is only borrowed.
    EXPECT_NE(tube_->tentacle, nullptr);
    return tube_->tentacle;
  }
  // Makes a strike engine with fixed arguments and answers its id. The native gives the id as a
  // float number, which is turned back into an integer here; 0 means that no engine was made.
  uint32_t add_strike() {
    std::vector<uint32_t> args;
    put(args, vector3d(0, 9, 0));
    args.push_back(num_word(4.0f));
    args.push_back(num_word(0.5f));
    const std::vector<uint32_t> out = call("tentacle_add_strike_engine__vector3d__num__num__t", args);
    return out.size() == 1 ? static_cast<uint32_t>(word_float(out[0])) : 0u;
  }

  // Owned by the fixture and released in TearDown, before the base takes the world down.
  std::unique_ptr<polytube> tube_;
};

// Compares each component with a small tolerance, since converting to tube space and back can
// leave rounding errors.
void expect_near(const vector3d& a, const vector3d& b) {
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST_F(PolytubeNatives, ControlPointsAreKeptInTheTubesSpaceAndAnsweredInTheWorld) {
  add_point(vector3d(10, 2, -3));
  add_point(vector3d(13, 0, 0));
  ASSERT_EQ(tube_->point_count(), 2u);
  // Taking off the tube's position leaves (0, 2, -3). The tube's x runs along the world's -z,
  // which gives x = 3, and its z runs along the world's x, which gives z = 0.
  expect_near(tube_->geometry.points[0], vector3d(3, 2, 0));
  expect_near(tube_->geometry.points[1], vector3d(0, 0, 3));
  // An index is cut down to a whole number, so 1.9 reads point 1, and the stored (0, 0, 3) comes
  // back as the world position that was added.
  expect_near(vec(call("get_control_pt__num__t", {num_word(1.9f)})), vector3d(13, 0, 0));
  EXPECT_FLOAT_EQ(num("get_num_control_pts__t", {}), 2.0f);

  std::vector<uint32_t> args{num_word(0.0f)};
  // The tube's own position in the world, so it must be stored as the origin of tube space.
  put(args, vector3d(10, 0, 0));
  call("set_control_pt__num__vector3d__t", args);
  expect_near(tube_->geometry.points[0], vector3d(0, 0, 0));
  // An index past the points replaces nothing and adds nothing.
  args[0] = num_word(2.0f);
  call("set_control_pt__num__vector3d__t", args);
  args[0] = num_word(-1.0f);
  call("set_control_pt__num__vector3d__t", args);
  EXPECT_EQ(tube_->point_count(), 2u);
  expect_near(tube_->geometry.points[1], vector3d(0, 0, 3));
}

// The points of the tube only are read: any other index answers the origin.
TEST_F(PolytubeNatives, AControlPointIndexOutsideThePointsReadsTheOrigin) {
  // Neither point lies at the origin, so an answer of (0, 0, 0) cannot come from reading a real
  // point.
  add_point(vector3d(11, 1, 1));
  add_point(vector3d(12, 1, 1));
  // With two points, 2 is the first index past the end. 1e12 does not fit in 32 bits, so the range
  // has to be settled before the float is turned into a 32-bit index.
  for (float index : {-1.0f, 2.0f, 3.0f, 1e12f})
    expect_near(vec(call("get_control_pt__num__t", {num_word(index)})), vector3d(0, 0, 0));
  // Index 0 is valid for the fixture's tube, so here the handle alone leads to the origin.
  expect_near(vec(call("get_control_pt__num__t", {num_word(0.0f)}, 0xDEAD)), vector3d(0, 0, 0));
}

TEST_F(PolytubeNatives, SplinePointsClampTheirParameterAndTakeOnlyTheFourModes) {
  // Four points with only the second raised to y = 3, so the curve is not a plain straight line
  // and different modes can give different positions.
  for (float x : {10.0f, 12.0f, 14.0f, 16.0f}) add_point(vector3d(x, x == 12.0f ? 3.0f : 0.0f, 0.0f));
  auto spline_pt = [&](float t, float mode) {
    return vec(call("get_spline_pt__num__num__t", {num_word(t), num_word(mode)}));
  };
  // A parameter above 1 counts as 1 and one below 0 counts as 0. In mode 1 these are the two end
  // points, at x = 16 and x = 10.
  expect_near(spline_pt(1.7f, 2.0f), spline_pt(1.0f, 2.0f));
  expect_near(spline_pt(1.0f, 1.0f), vector3d(16, 0, 0));
  expect_near(spline_pt(-0.5f, 1.0f), vector3d(10, 0, 0));
  // Mode 9 draws in the tube's own mode, as mode 0 does.
  expect_near(spline_pt(0.4f, 9.0f), spline_pt(0.4f, 0.0f));
}

TEST_F(PolytubeNatives, TheLookIsStoredAndANewRadiusOrSideCountRebuildsTheMesh) {
  // Cleared first so that a 1 seen later can only come from the setters called after this line.
  tube_->geometry.shape_changed = 0;
  // These are the values a new tube already has, the side count after 2.9 is cut to 2. Setting a
  // value that does not differ must not ask for a new mesh.
  call("set_tube_radius__num__t", {num_word(0.025f)});
  call("set_num_sides__num__t", {num_word(2.9f)});
  EXPECT_EQ(tube_->geometry.shape_changed, 0) << "the stored radius and side count keep the mesh";
  call("set_tube_radius__num__t", {num_word(0.5f)});
  EXPECT_EQ(tube_->geometry.shape_changed, 1);
  EXPECT_FLOAT_EQ(tube_->tube_radius, 0.5f);
  // Cleared again so that the change of side count is seen apart from the change of radius.
  tube_->geometry.shape_changed = 0;
  call("set_num_sides__num__t", {num_word(6.0f)});
  EXPECT_EQ(tube_->num_sides, 6u);
  EXPECT_EQ(tube_->geometry.shape_changed, 1);

  // The speed is stored with its sign turned: 2 from the script becomes -2 in the tube.
  call("v_animate__num__t", {num_word(2.0f)});
  EXPECT_FLOAT_EQ(tube_->v_speed, -2.0f);
  call("set_additive__num__t", {num_word(1.0f)});
  EXPECT_EQ(tube_->additive, 1);
  call("set_max_length__num__t", {num_word(7.0f)});
  call("set_tiles_per_meter__num__t", {num_word(3.0f)});
  EXPECT_FLOAT_EQ(tube_->max_length, 7.0f);
  EXPECT_FLOAT_EQ(tube_->tiles_per_meter, 3.0f);
  call("build__num__num__t", {num_word(8.0f), num_word(7.0f)});
  EXPECT_EQ(tube_->geometry.segments, 5u) << "mode 7 builds nothing";
  // The same call with an accepted mode stores both the segment count and the mode, which shows
  // that the mode alone held back the call before it.
  call("build__num__num__t", {num_word(8.0f), num_word(1.0f)});
  EXPECT_EQ(tube_->geometry.segments, 8u);
  EXPECT_EQ(tube_->geometry.mode, 1u);
}

// Positions of the tentacle are read and written by index only within its
// count: -1, the count and one past it read the origin and write nothing.
TEST_F(PolytubeNatives, TentaclePositionsOutsideTheCountReadTheOriginAndWriteNothing) {
  tentacle_state* t = tentacle();
  ASSERT_NE(t, nullptr);
  const uint32_t count = t->points.count;
  ASSERT_EQ(num("tentacle_get_num_positions__t", {}), static_cast<float>(count));
  ASSERT_EQ(count, 3u);
  // A copy of the values, taken before the bad writes, so that a stray write into any position
  // shows up in the comparison below.
  std::vector<vector3d> before(t->points.begin(), t->points.end());
  // With three positions the indexes tried are -1, 3 and 4. Each is written first and then read,
  // so a write that got through would read back as (7, 7, 7) instead of the origin.
  for (float index : {-1.0f, static_cast<float>(count), static_cast<float>(count + 1)}) {
    std::vector<uint32_t> args{num_word(index)};
    put(args, vector3d(7, 7, 7));
    call("tentacle_set_position__num__vector3d__t", args);
    expect_near(vec(call("tentacle_get_position__num__t", {num_word(index)})), vector3d(0, 0, 0));
  }
  for (uint32_t i = 0; i < count; ++i) expect_near(t->points[i], before[i]);

  // 1.5 is cut to index 1. The value arrives in the tentacle as (7, 7, 7) although the tube is
  // turned and moved: tentacle positions are kept in the world, unlike control points, which are
  // converted.
  std::vector<uint32_t> args{num_word(1.5f)};
  put(args, vector3d(7, 7, 7));
  call("tentacle_set_position__num__vector3d__t", args);
  expect_near(t->points[1], vector3d(7, 7, 7));
  expect_near(vec(call("tentacle_get_position__num__t", {num_word(1.0f)})), vector3d(7, 7, 7));

  // The tube lets go of its tentacle here, so t must not be used past this line. The calls below
  // go through the handle and must find no tentacle, even for index 1, which was valid a moment
  // ago.
  call("destroy_tentacle__t", {});
  EXPECT_EQ(tube_->tentacle, nullptr);
  expect_near(vec(call("tentacle_get_position__num__t", {num_word(1.0f)})), vector3d(0, 0, 0));
  EXPECT_FLOAT_EQ(num("tentacle_add_slack_engine__num__num__t", {num_word(3.0f), num_word(0.0f)}), 0.0f);
}

TEST_F(PolytubeNatives, ShortLinesAreStraightAndLongerOnesSagBelowTheChord) {
  tentacle_state* t = tentacle();
  ASSERT_NE(t, nullptr);
  // The target is set off from the anchor along x only, so the chord is level and 8 long, and any
  // sag shows as a y below the anchor's.
  const vector3d a = t->get_anchor_position();
  const vector3d target = vector3d_add(a, vector3d(8, 0, 0));
  std::vector<uint32_t> args;
  put(args, target);
  // A length of 0.005 is far shorter than the chord of 8 and cannot span it. The positions are
  // then laid straight along the chord, and the end still goes to the target.
  args.push_back(num_word(0.005f));
  call("tentacle_create_line__vector3d__num__t", args);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_NEAR(t->points[i].y, a.y, 1e-5f) << i;
  expect_near(vec(call("tentacle_get_end_position__t", {})), target);

  // The length is the last argument word, so only that one changes. A line of 10 over a chord of 8
  // has halves of 5 and 4, which gives the sag of 3 checked below.
  args.back() = num_word(10.0f);
  call("tentacle_create_line__vector3d__num__t", args);
  // The middle of three positions: u = 0, lowered by sqrt(5² − 4²).
  EXPECT_NEAR(t->points[1].y, a.y - 3.0f, 1e-4f);
  EXPECT_LT(t->points[0].y, a.y);
}

TEST_F(PolytubeNatives, EngineIdsAreNeverZeroAndNeverRepeat) {
  ASSERT_NE(tentacle(), nullptr);
  std::set<uint32_t> seen;
  // Each engine is killed before the next is made, so an id taken from a freed slot or from the
  // number of live engines would come round again and fail the insert. The ids travel as floats,
  // which hold whole numbers exactly up to 16777216, so none is rounded in these calls.
  for (int i = 0; i < 1000; ++i) {
    const uint32_t id = add_strike();
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(seen.insert(id).second) << id;
    EXPECT_FLOAT_EQ(num("tentacle_engine_running__num__t", {num_word(static_cast<float>(id))}), 1.0f);
    call("tentacle_kill_engine__num__t", {num_word(static_cast<float>(id))});
    EXPECT_FLOAT_EQ(num("tentacle_engine_running__num__t", {num_word(static_cast<float>(id))}), 0.0f);
  }
}

// Each setting reaches only the engines of the kinds that keep it.
TEST_F(PolytubeNatives, EngineSettingsReachOnlyTheKindsThatKeepThem) {
  tentacle_state* t = tentacle();
  ASSERT_NE(t, nullptr);
  const uint32_t strike = add_strike();
  // Slack percent, drag, gravity and a last number. Both of the first two are given below zero on
  // purpose: the slack of -2 is stored as 0, while the drag of -4 is stored as 4.
  std::vector<uint32_t> follow_args{num_word(-2.0f), num_word(-4.0f)};
  put(follow_args, vector3d(0, -1, 0));
  follow_args.push_back(num_word(0.0f));
  const float follow = num("tentacle_add_follow_engine__num__num__vector3d__num__t", follow_args);
  const float slack = num("tentacle_add_slack_engine__num__num__t", {num_word(6.0f), num_word(0.0f)});
  const float dangle = num("tentacle_add_dangle_engine__num__num__t", {num_word(0.00005f), num_word(1.0f)});
  ASSERT_GT(follow, 0.0f);
  ASSERT_GT(slack, 0.0f);
  ASSERT_GT(dangle, 0.0f);
  // The cast is unchecked, so it relies on the id having come from the native that makes follow
  // engines, and on the checks above that it is not 0.
  auto* f = static_cast<ai_tentacle_follow*>(t->find_engine(static_cast<uint32_t>(follow)));
  EXPECT_FLOAT_EQ(f->slack, 0.0f);
  EXPECT_FLOAT_EQ(f->drag, 4.0f);
  // A follow engine has its rope from the start, and the drag must reach the rope as well as the
  // engine's own field.
  ASSERT_NE(f->get_rope(), nullptr);
  EXPECT_FLOAT_EQ(f->get_rope()->drag, 4.0f);
  EXPECT_FLOAT_EQ(f->get_rope()->elasticity, 1000.0f);
  auto* d = t->find_engine(static_cast<uint32_t>(dangle));
  // A length as small as 0.00005 is not kept as a length: the setting becomes -1. The drag of 10
  // and elasticity of 1000 were not passed in; they are what a new dangle engine answers.
  EXPECT_FLOAT_EQ(d->length_setting, -1.0f);
  EXPECT_FLOAT_EQ(num("tentacle_get_engine_drag__num__t", {num_word(dangle)}), 10.0f);
  EXPECT_FLOAT_EQ(num("tentacle_get_engine_elasticity__num__t", {num_word(dangle)}), 1000.0f);

  // The setter has the same lower limit as the creating call, so -3 is stored as 0, while 0.75
  // passes unchanged.
  call("tentacle_set_engine_slack_percent__num__num__t", {num_word(follow), num_word(-3.0f)});
  EXPECT_FLOAT_EQ(f->slack, 0.0f);
  call("tentacle_set_engine_slack_percent__num__num__t", {num_word(follow), num_word(0.75f)});
  EXPECT_FLOAT_EQ(num("tentacle_get_engine_slack_percent__num__t", {num_word(follow)}), 0.75f);
  // Slack percent belongs to the follow engine and length to the slack engine. Asking either one
  // for the other's setting gives 0, not an error.
  EXPECT_FLOAT_EQ(num("tentacle_get_engine_slack_percent__num__t", {num_word(slack)}), 0.0f);
  EXPECT_FLOAT_EQ(num("tentacle_get_engine_length__num__t", {num_word(slack)}), 6.0f);
  EXPECT_FLOAT_EQ(num("tentacle_get_engine_length__num__t", {num_word(follow)}), 0.0f);

  // A target for a follow engine, and an attach entity for a strike, do
  // nothing.
  std::vector<uint32_t> target{num_word(follow)};
  put(target, vector3d(5, 5, 5));
  call("tentacle_set_engine_target__num__vector3d__t", target);
  // Only the id word changes, so the strike gets the very target that was offered to the follow
  // engine. (5, 5, 5) differs from the vector the strike was made with, so the check proves that
  // the call stored it.
  target[0] = num_word(static_cast<float>(strike));
  call("tentacle_set_engine_target__num__vector3d__t", target);
  expect_near(static_cast<ai_tentacle_strike*>(t->find_engine(strike))->target, vector3d(5, 5, 5));
  // The tube's own handle serves as the entity to attach to, being a live one at hand. The strike
  // is tried first and the follow engine after it, with the same entity and offset.
  std::vector<uint32_t> attach{num_word(static_cast<float>(strike)), tube_->handle};
  put(attach, vector3d(1, 2, 3));
  call("tentacle_set_engine_attach_ent__num__entity__vector3d__t", attach);
  attach[0] = num_word(follow);
  call("tentacle_set_engine_attach_ent__num__entity__vector3d__t", attach);
  EXPECT_EQ(f->attach_entity, tube_->handle);
  expect_near(f->end_offset, vector3d(1, 2, 3));
  EXPECT_FLOAT_EQ(num("tentacle_get_engine_elasticity__num__t", {num_word(static_cast<float>(strike))}), 0.0f);
  // The follow engine answers the gravity it was made with, while the slack engine answers the
  // origin.
  expect_near(vec(call("tentacle_get_engine_gravity__num__t", {num_word(slack)})), vector3d(0, 0, 0));
  expect_near(vec(call("tentacle_get_engine_gravity__num__t", {num_word(follow)})), vector3d(0, -1, 0));
  // No engine of that id: the neutral answers.
  EXPECT_FLOAT_EQ(num("tentacle_get_engine_drag__num__t", {num_word(99999.0f)}), 0.0f);
}

}  // namespace

#include "natives/native_case_table_test_support.h"

namespace {

// A tube of four points along x at the origin with its tentacle (two
// positions between anchor and end); "actor0" is an entity that is no tube.
constexpr const char* polytube_rows = R"(
polytube__get_num_control_pts                 | tube0                     | polytube | num 4 | - | 1
polytube__get_num_control_pts                 | dead                      | polytube | num 0 | - | 1
polytube__get_control_pt__num                 | tube0 num 2               | polytube | vec 2 0 0 | - | 1
polytube__get_control_pt__num                 | tube0 num -1              | polytube | vec 0 0 0 | - | 1
polytube__get_control_pt__num                 | tube0 num 4               | polytube | vec 0 0 0 | - | 1
polytube__get_control_pt__num                 | tube0 num 5               | polytube | vec 0 0 0 | - | 1
polytube__get_control_pt__num                 | actor0 num 0              | polytube | vec 0 0 0 | - | 1
polytube__add_control_pt__vector3d            | tube0 vec 4 0 0           | polytube | none | - | 1
polytube__set_control_pt__num__vector3d       | tube0 num 9 vec 4 0 0     | polytube | none | - | 1
polytube__get_spline_pt__num__num             | tube0 num 1.7 num 1       | polytube | vec 3 0 0 | - | 1
polytube__get_spline_pt__num__num             | dead num 0.5 num 1        | polytube | vec 0 0 0 | - | 1
polytube__build__num__num                     | tube0 num 4 num 2         | polytube | none | - | 1
polytube__set_tube_radius__num                | tube0 num 0.1             | polytube | none | - | 1
polytube__set_num_sides__num                  | tube0 num 4               | polytube | none | - | 1
polytube__set_tiles_per_meter__num            | tube0 num 2               | polytube | none | - | 1
polytube__set_max_length__num                 | tube0 num 9               | polytube | none | - | 1
polytube__v_animate__num                      | tube0 num 1               | polytube | none | - | 1
polytube__set_additive__num                   | tube0 num 1               | polytube | none | - | 1
polytube__set_material__str                   | tube0 str "fx\\web_line.mat" | polytube | none | - | 1
polytube__set_material_dynamic__str__entity   | tube0 str web_line null   | polytube | none | - | 1
polytube__extend_to_have_widths_and_normals   | tube0                     | polytube | none | - | 1
polytube__initialize_ends_closed              | tube0                     | polytube | none | - | 1
polytube__simulate_slack__vector3d__vector3d__num | tube0 vec 0 0 0 vec 3 0 0 num 4 | polytube | none | - | 1
polytube__create_tentacle                     | tube0                     | polytube | none | - | 1
polytube__destroy_tentacle                    | tube0                     | polytube | none | - | 1
polytube__reverse_tentacle                    | tube0                     | polytube | none | - | 1
polytube__tentacle_set_collide__num           | tube0 num 0               | polytube | none | - | 1
polytube__tentacle_set_end_position__vector3d | tube0 vec 3 1 0           | polytube | none | - | 1
polytube__tentacle_get_end_position           | dead                      | polytube | vec 0 0 0 | - | 1
polytube__tentacle_get_num_positions          | tube0                     | polytube | num 2 | - | 1
polytube__tentacle_get_num_positions          | actor0                    | polytube | num 0 | - | 1
polytube__tentacle_set_position__num__vector3d | tube0 num 2 vec 1 1 1    | polytube | none | - | 1
polytube__tentacle_get_position__num          | tube0 num -1              | polytube | vec 0 0 0 | - | 1
polytube__tentacle_get_position__num          | tube0 num 2               | polytube | vec 0 0 0 | - | 1
polytube__tentacle_get_position__num          | tube0 num 3               | polytube | vec 0 0 0 | - | 1
polytube__tentacle_create_line__vector3d__num | tube0 vec 3 0 0 num 0     | polytube | none | - | 1
polytube__set_code_blend__num__num            | tube0 num 1 num 0.5       | polytube | none | - | 1
polytube__tentacle_add_strike_engine__vector3d__num__num | tube0 vec 0 5 0 num 2 num 0 | polytube | any1 | - | 1
polytube__tentacle_add_strike_engine__vector3d__num__num | dead vec 0 5 0 num 2 num 0 | polytube | num 0 | - | 1
polytube__tentacle_add_swirl_strike_engine__vector3d__num__num__num__num | tube0 vec 0 5 0 num 2 num 1 num 1 num 0 | polytube | any1 | - | 1
polytube__tentacle_add_dangle_engine__num__num | tube0 num 3 num 0         | polytube | any1 | - | 1
polytube__tentacle_add_follow_engine__num__num__vector3d__num | tube0 num 1 num 2 vec 0 -9.8 0 num 0 | polytube | any1 | - | 1
polytube__tentacle_add_slack_engine__num__num | tube0 num 5 num 0          | polytube | any1 | - | 1
polytube__tentacle_add_slack_engine__num__num | actor0 num 5 num 0         | polytube | num 0 | - | 1
polytube__tentacle_kill_engine__num           | tube0 num 0               | polytube | none | - | 1
polytube__tentacle_engine_running__num        | tube0 num 0               | polytube | num 0 | - | 1
polytube__tentacle_set_engine_target__num__vector3d | tube0 num 0 vec 1 1 1 | polytube | none | - | 1
polytube__tentacle_set_engine_attach_ent__num__entity | tube0 num 0 actor0  | polytube | none | - | 1
polytube__tentacle_set_engine_attach_ent__num__entity__vector3d | tube0 num 0 actor0 vec 1 1 1 | polytube | none | - | 1
polytube__tentacle_get_engine_length__num     | tube0 num 0               | polytube | num 0 | - | 1
polytube__tentacle_set_engine_length__num__num | tube0 num 0 num 3        | polytube | none | - | 1
polytube__tentacle_get_engine_slack_percent__num | tube0 num 0            | polytube | num 0 | - | 1
polytube__tentacle_set_engine_slack_percent__num__num | tube0 num 0 num 1 | polytube | none | - | 1
polytube__tentacle_get_engine_drag__num       | tube0 num 0               | polytube | num 0 | - | 1
polytube__tentacle_set_engine_drag__num__num  | tube0 num 0 num 1         | polytube | none | - | 1
polytube__tentacle_get_engine_elasticity__num | tube0 num 0               | polytube | num 0 | - | 1
polytube__tentacle_set_engine_elasticity__num__num | tube0 num 0 num 1    | polytube | none | - | 1
polytube__tentacle_get_engine_gravity__num    | tube0 num 0               | polytube | vec 0 0 0 | - | 1
polytube__tentacle_set_engine_gravity__num__vector3d | tube0 num 0 vec 0 -1 0 | polytube | none | - | 1
polytube__reserve_control_pts__num            | tube0 num 8               | polytube | none | - | 1
polytube__tentacle_web_set_up__entity__uint__num | tube0 actor0 word 0 num -1 | polytube | none | - | 1
)";

// Runs the rows above through the table runner. This is a plain TEST without the fixture, so it
// installs and removes the tentacle answers itself, and they must be in before the runner builds
// the first world.
TEST(PolytubeNativeRows, EveryPolytubeNativeOverATubeAndNone) {
  install_tentacle_answers();
  // The key is the name in the third column of the rows. The destroy_tentacle row is followed by
  // one that expects two positions, so the rows count on a newly made tube and not on what an
  // earlier row left behind.
  native_case_setups()["polytube"] = [](native_case_world& w) {
    auto tube = std::make_unique<polytube>(string_hash("case_tube0"), 0u);
    // The tube is given no turn or offset, so the rows can name points by their plain positions:
    // index 2 is (2, 0, 0), and a spline parameter of 1.7 ends at the last point, (3, 0, 0).
    for (int i = 0; i < 4; ++i) tube->add_control_pt(vector3d(static_cast<float>(i), 0.0f, 0.0f));
    // Called once the points are in, so the four of them leave two positions between anchor and
    // end, the count the rows expect.
    tube->create_tentacle();
    // The names used in the rows are bound to handles here. This has to come before the moves
    // below, which leave the local pointers null.
    w.handles["tube0"] = tube->handle;
    // A live entity with a valid handle, so rows using it test the check on the kind of entity and
    // not merely a handle that finds nothing.
    auto other = std::make_unique<entity>(string_hash("case_actor0"), 0u);
    w.handles["actor0"] = other->handle;
    // The world takes over both objects, which would otherwise be destroyed at the end of this
    // function and leave the handles pointing at nothing.
    w.keep.push_back(std::move(tube));
    w.keep.push_back(std::move(other));
  };
  // The two calls must give spans over the same storage for this pair of iterators to be a valid
  // range. The tentacle natives are added to the copy, so that a row may name a native from either
  // list.
  std::vector<script_core_native> natives(polytube_natives().begin(), polytube_natives().end());
  for (const script_core_native& native : tentacle_natives()) natives.push_back(native);
  native_case_run_table(polytube_rows, natives);
  // The registry of setups outlasts this test, so the entry is taken out again once the rows have
  // run.
  native_case_setups().erase("polytube");
  remove_tentacle_answers();
}

}  // namespace
