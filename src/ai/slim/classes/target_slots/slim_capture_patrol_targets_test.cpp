/*
 * Checks the eight target-slot commands by building each with literal arguments, running it on an
 * owner actor and reading back what changed on AI nodes or in the spectacle table. The fixture
 * sets up one owner and lets a test add gang members and civilians by coordinates; small factory
 * functions fill in the arguments a test does not care about. Commands keep no state, so tests
 * prefill a slot, flag or parameter, execute, and compare. Tests that search for a capture target
 * must rebuild the team lists after the last actor is added. The final tests run the commands
 * under a controller of another kind and build them from script text to check the defaults.
 */
#include "ai/slim/classes/target_slots/slim_capture_patrol_targets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "ai/civilian/attraction_points.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "ai/slim/classes/slim_class_build_test_support.h"
#include "ai/slim/classes/target_slots/slim_team_actor_test_support.h"
#include "ai/slim/runtime/controller_test_support.h"
#include "ai/targets/ai_simple_target.h"
#include "ai/teams/ai_team_relations.h"
#include "ai/teams/team_lists.h"
#include "core/math/scalar/fast_math.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "fixtures/support/debug_capture.h"
#include "interfaces/script_data_interface.h"

namespace {

using namespace slim;
using slim_test::slim_actor;

constexpr uint32_t owner_team = 1;
constexpr uint32_t gang_team = 6;
constexpr uint32_t civilians = 3;
constexpr int32_t self = -2;

// The pose a captor's first capture move takes its captive from.
const uint32_t capture_pose = compute_string_hash("captive_kneel");
// Key of the owner node's parameter that holds the pose a captive must be in. SetUp stores
// capture_pose under it and add() puts the same pose in the actor's base state; if the two
// differed, the added actors would not fit the owner's capture move.
constexpr uint32_t capture_pose_name = 0x2cdd7639u;

uint32_t hash(const char* text) { return compute_string_hash(text); }

float distance(const vector3d& a, const vector3d& b) { return vector3d_sub(a, b).length(); }

// Actors of three teams placed by coordinates: the owner (team 1, hating the
// gang and the civilians), gang members and civilians that the owner may
// capture (visible, alive, capturable, in the pose the owner's capture move
// starts from).
class CapturePatrolTargets : public slim_test::slim_world {
 protected:
  // The base world comes up first because the actor services and the owner are built on top of it.
  void SetUp() override {
    slim_test::slim_world::SetUp();
    install_actor_ai_services();
    ai_team_relations_init();
    // Wipes the hate table the init call filled, so the two relations set below are the only ones
    // among teams 0 to 19 and a search result cannot come from default relations.
    for (uint32_t a = 0; a < 20; ++a)
      for (uint32_t b = 0; b < 20; ++b) ai_team_clear_hates(a, b);
    ai_team_set_hates(owner_team, gang_team);
    ai_team_set_hates(owner_team, civilians);
    owner = std::make_unique<slim_actor>("owner");
    owner->a.core->team = owner_team;
    owner->a.core->alive = 1;
    owner->a.set_abs_position(vector3d(0.0f, 0.0f, 0.0f));
    ai_set_ai_flag(&owner->a, hash("has_capture_01"), true);
    owner->basic->params().set_hash(capture_pose_name, capture_pose);
    // The spectacle table is shared by the whole process, not owned by the fixture, so it is
    // emptied here and again in TearDown to keep points from leaking between tests.
    spectacle_table_clear();
  }
  // Actors go before the base world is torn down. Left to the fixture's destructor, they would be
  // destroyed only after that, when what they were built on is already gone.
  void TearDown() override {
    actors.clear();
    owner.reset();
    spectacle_table_clear();
    ai_team_relations_init();
    slim_test::slim_world::TearDown();
  }

  // Member order matters: members are destroyed in reverse, so the actor, whose inode points at
  // the scripted system, goes before the system does. Both sit behind unique_ptr, so their
  // addresses hold when the vector grows and moves its elements.
  struct placed {
    std::unique_ptr<als_stand_in::scripted_system> als = std::make_unique<als_stand_in::scripted_system>();
    std::unique_ptr<slim_actor> s;
  };

  // Adds an actor that meets the capture conditions: placed on its team, flagged capturable and
  // standing in the pose the owner expects. The returned pointer stays valid until actors is
  // cleared, even when later calls make the vector grow.
  slim_actor* add(const char* name, uint32_t team, float x, float z = 0.0f) {
    actors.push_back(placed{});
    placed& p = actors.back();
    p.s = std::make_unique<slim_actor>(name);
    slim_actor* s = p.s.get();
    slim_test::place_team_actor(*s, team, vector3d(x, 0.0f, z));
    ai_set_ai_flag(&s->a, hash("is_captureable"), true);
    auto* als = static_cast<als_inode*>(s->a.core->add_inode(new als_inode()));
    als->system = &p.als->system;
    p.als->base.current = capture_pose;
    // The team number alone does not make a civilian here; the core flag has to be set as well.
    if (team == civilians) s->a.core->flags |= ai_core_flags::civilian;
    return s;
  }
  // Rebuilds the global team lists from the actors that exist now. Call it after the last add()
  // and before a capture search; flags changed afterwards need no rebuild, as the slot 12 test
  // shows.
  static void ready() { ai_team_lists().rebuild(); }

  ai_basic_inode* node() { return owner->basic; }
  slim_actor_controller* run() { return owner->main.get(); }
  // Gives null for an empty slot and also for one that holds a location, so comparing the result
  // with an actor checks the slot's type as well.
  entity_base* in_slot(ai_root_inode* n, int32_t slot) {
    return n->get_target_type(slot) == ai_target_entity ? n->get_target_entity(slot) : nullptr;
  }
  // The -999 coordinates survive when the slot holds no location, so a comparison then fails on an
  // obvious value instead of reading leftovers.
  static vector3d location_in(ai_root_inode* n, int32_t slot) {
    vector3d p{-999.0f, -999.0f, -999.0f};
    if (n->get_target_type(slot) == ai_target_location) n->get_target_position(p, slot);
    return p;
  }

  std::unique_ptr<slim_actor> owner;
  std::vector<placed> actors;
};

// ---- capture ----------------------------------------------------------

slim_set_capture_target_command capture(float type = 0.0f, float min = 20.0f, float max = 100.0f,
                                        float reference = -2.0f, float mode = 0.0f) {
  // With no arguments this is a pedestrian search from the owner (reference -2) over 20 to 100
  // units in range mode 0.
  return slim_set_capture_target_command("capture", 1, float_option_var(type), float_option_var(min),
                                         float_option_var(max), float_option_var(reference),
                                         float_option_var(mode));
}

TEST_F(CapturePatrolTargets, CaptureSearchTakesTheClosestInRange) {
  struct row {
    const char* what;
    std::vector<float> civilian_x;
    std::vector<float> gang_x;
    slim_set_capture_target_command command;
    int32_t expected;  // index into civilians then gang members; -1 nobody
  };
  // The expected index counts civilians first, then gang members. In the enemy row the civilian at
  // 25 is made[0] and the gang member at 50 is made[1], so 1 means the farther actor wins because
  // of its kind. In the vertical row everyone stands at height 0, so the measured range is 0,
  // below the minimum of 20, and nobody qualifies.
  const row rows[] = {
      {"10 units is too close, 20.0 is inside", {10.0f, 20.0f}, {}, capture(), 1},
      {"30 beats 40", {40.0f, 30.0f}, {}, capture(), 1},
      {"past the maximum", {120.0f}, {}, capture(), -1},
      {"pedestrians: a closer gang member is not one", {50.0f}, {25.0f}, capture(), 0},
      {"enemies never yield a civilian", {25.0f}, {50.0f}, capture(1.0f), 1},
      {"any: the closest of both", {25.0f}, {50.0f}, capture(2.0f), 0},
      {"a type past the table", {25.0f}, {}, capture(3.0f), -1},
      {"a negative type counts as large", {25.0f}, {}, capture(-1.0f), -1},
      {"only the owner or slot 12 measure", {25.0f}, {}, capture(0.0f, 20.0f, 100.0f, 2.0f), -1},
      {"slot 12 empty measures from the owner", {25.0f}, {}, capture(0.0f, 20.0f, 100.0f, 12.0f), 0},
      {"vertical mode measures the height alone", {25.0f}, {}, capture(0.0f, 20.0f, 100.0f, -2.0f, 2.0f), -1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Both the actors and slot 13 are reset for each row. A search that finds nobody leaves the
    // slot as it was, so an earlier row's captive would otherwise hide a miss.
    actors.clear();
    node()->clear_target(13);
    std::vector<slim_actor*> made;
    for (float x : r.civilian_x) made.push_back(add("civilian", civilians, x));
    for (float x : r.gang_x) made.push_back(add("gang", gang_team, x));
    ready();
    r.command.execute(run(), 0.0f, 1);
    if (r.expected < 0)
      EXPECT_EQ(node()->get_target_type(13), 0u);
    else
      EXPECT_EQ(in_slot(node(), 13), &made[r.expected]->a);
  }
}

TEST_F(CapturePatrolTargets, CaptureSearchFromSlot12AndWhatItSkips) {
  slim_actor* near_owner = add("near_owner", civilians, 25.0f);
  slim_actor* near_mark = add("near_mark", civilians, 80.0f);
  ready();
  // With the mark at x = 100, near_mark at 80 is 20 away and near_owner at 25 is 75 away. Measured
  // from the owner the order would be reversed, so the result shows that slot 12 was the origin.
  node()->set_target_location(12, vector3d(100.0f, 0.0f, 0.0f));
  capture(0.0f, 10.0f, 100.0f, 12.0f).execute(run(), 0.0f, 1);
  EXPECT_EQ(in_slot(node(), 13), &near_mark->a);

  // A civilian that may not be targeted is skipped even when closest; a
  // hated gang member is not held to that test.
  near_mark->a.core->flags |= ai_core_flags::light_exempt;
  // Emptied so that near_owner can only get there through the next search.
  node()->clear_target(13);
  capture(0.0f, 10.0f, 100.0f, 12.0f).execute(run(), 0.0f, 1);
  EXPECT_EQ(in_slot(node(), 13), &near_owner->a);
  slim_actor* gang = add("gang", gang_team, 90.0f);
  gang->a.core->flags |= ai_core_flags::light_exempt;
  ready();
  // The gang member at 90 is 10 from the mark, and type 1 looks at enemies only. It carries the
  // same exempt flag that ruled out near_mark a moment ago and is still taken.
  capture(1.0f, 0.0f, 100.0f, 12.0f).execute(run(), 0.0f, 1);
  EXPECT_EQ(in_slot(node(), 13), &gang->a);

  // Nothing qualifies: the slot keeps what it held.
  capture(0.0f, 500.0f, 600.0f).execute(run(), 0.0f, 1);
  EXPECT_EQ(in_slot(node(), 13), &gang->a);
  // The same miss again, now with a location in the slot: its kind and value are kept too, not
  // just an entity.
  node()->set_target_location(13, vector3d(1.0f, 2.0f, 3.0f));
  capture(0.0f, 500.0f, 600.0f).execute(run(), 0.0f, 1);
  EXPECT_EQ(location_in(node(), 13).y, 2.0f);
}

// ---- capture navigation ----------------------------------------------------

slim_set_capture_navigation_target_command navigation(float radius = 5.0f, float height = 10.0f) {
  return slim_set_capture_navigation_target_command("nav", 1, float_option_var(radius), float_option_var(height));
}

// Runs the slot 19 to slot 1 derivation over the combinations of the two flags and the kind of
// source. The drop-off flag matters only while flying: the first row sets it without flying and
// still expects a plain copy. When flying with it set, the default height of 10 is added, so y
// goes from 1 to 11.
TEST_F(CapturePatrolTargets, CaptureNavigationCopiesOrRaisesSlot19) {
  constexpr int32_t can_fly = 108, dropoff = 1062;
  slim_actor* plain = add("plain", gang_team, 7.0f, 2.0f);
  slim_actor* carrier = add("carrier", gang_team, 3.0f, 4.0f);
  // Gives the carrier script data with an identifier that is not a pod's, which separates it from
  // plain, an actor with no script data at all. Both end up copied as entities, but for different
  // reasons.
  create_script_data_interface_on_demand(&carrier->a)->set_string(string_hash(hash("Combat_ID")), "dvx_brute", 0);
  const vector3d spot(4.0f, 1.0f, 6.0f);
  struct row {
    const char* what;
    bool fly, drop;
    int32_t source;  // 0 location, 1 actor without script data, 2 actor that is not a pod
    entity_base* entity;
    vector3d location;
  };
  const row rows[] = {
      {"walking: a location is copied", false, true, 0, nullptr, spot},
      {"walking: an actor is copied", false, false, 1, &plain->a, {}},
      {"flying, no drop-off: the location is copied", true, false, 0, nullptr, spot},
      {"flying drop-off: the location raised", true, true, 0, nullptr, vector3d(4.0f, 11.0f, 6.0f)},
      {"flying: an actor without script data is copied", true, false, 1, &plain->a, {}},
      {"flying: an actor that is not a pod is followed", true, true, 2, &carrier->a, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    node()->set_flag(can_fly, r.fly);
    node()->set_flag(dropoff, r.drop);
    // Slot 1 is emptied so that a row in which the command wrote nothing fails instead of passing
    // on the previous row's value.
    node()->clear_target(1);
    if (r.source == 0)
      node()->set_target_location(19, spot);
    else
      node()->set_target_entity(19, r.source == 1 ? &plain->a : &carrier->a);
    navigation().execute(run(), 0.0f, 1);
    // Rows with an entity expect that very actor in slot 1, so that it keeps being followed; the
    // other rows expect a fixed location.
    if (r.entity != nullptr) {
      EXPECT_EQ(in_slot(node(), 1), r.entity);
    } else {
      const vector3d got = location_in(node(), 1);
      EXPECT_FLOAT_EQ(got.x, r.location.x);
      EXPECT_FLOAT_EQ(got.y, r.location.y);
      EXPECT_FLOAT_EQ(got.z, r.location.z);
    }
  }
  // An empty slot 19 leaves slot 1 alone.
  node()->clear_target(19);
  node()->set_target_location(1, spot);
  navigation().execute(run(), 0.0f, 1);
  EXPECT_FLOAT_EQ(location_in(node(), 1).x, 4.0f);
}

// A flying owner whose slot 19 holds a pod gets a random point on a circle around it. With the pod
// at (20, 3, -5), radius 6 and height 2, the point lies 6 units away in x and z and at y = 3 + 2 =
// 5.
TEST_F(CapturePatrolTargets, CaptureNavigationCirclesAPod) {
  slim_actor* pod = add("pod", gang_team, 20.0f, -5.0f);
  pod->a.set_abs_position(vector3d(20.0f, 3.0f, -5.0f));
  create_script_data_interface_on_demand(&pod->a)->set_string(string_hash(hash("Combat_ID")), "DVX_SymbiotePod", 0);
  node()->set_flag(108, true);
  node()->set_target_entity(19, &pod->a);

  // Seeds the generator, takes the first number and works out the angle with the command's own
  // formula. Seeding again with 1 before the execution makes the command draw that same number, so
  // nothing between the two may call rand().
  std::srand(1);
  const float angle = static_cast<float>(std::rand()) / 32767.0f * pi * 2.0f;
  std::srand(1);
  navigation(6.0f, 2.0f).execute(run(), 0.0f, 1);
  const vector3d first = location_in(node(), 1);
  EXPECT_NEAR(first.x, 20.0f + std::cos(angle) * 6.0f, 1e-4f);
  EXPECT_NEAR(first.z, -5.0f + std::sin(angle) * 6.0f, 1e-4f);
  EXPECT_FLOAT_EQ(first.y, 5.0f);
  // Not reseeded, so this execution draws the next number: a new angle is picked every time the
  // command runs, while distance and height stay the same.
  navigation(6.0f, 2.0f).execute(run(), 0.0f, 1);
  const vector3d second = location_in(node(), 1);
  EXPECT_GT(distance(first, second), 0.01f);
  // Adding 5 to z subtracts the pod's z of -5, so this is the horizontal distance from the pod.
  EXPECT_NEAR(std::hypot(second.x - 20.0f, second.z + 5.0f), 6.0f, 1e-4f);
  EXPECT_FLOAT_EQ(second.y, 5.0f);
}

// ---- hand-over ------------------------------------------------------------

TEST_F(CapturePatrolTargets, HandOverTellsTheCaptiveItsCaptorAndItself) {
  slim_actor* captive = add("captive", civilians, 5.0f);
  const slim_set_targets_on_capture_command hand_over("hand_over", 1, true);
  // A location in slot 13 names no captive, so nobody is told anything even though an actor stands
  // at that very spot.
  node()->set_target_location(13, vector3d(5.0f, 0.0f, 0.0f));
  hand_over.execute(run(), 0.0f, 1);
  EXPECT_EQ(captive->basic->get_target_type(9), 0u);

  node()->set_target_entity(13, &captive->a);
  // Slot 9 is filled beforehand to show that the hand-over replaces whatever the captive had
  // there.
  captive->basic->set_target_location(9, vector3d(1.0f, 1.0f, 1.0f));
  hand_over.execute(run(), 0.0f, 1);
  // On the captive's own node, slot 9 names the captor and slot 8 names the captive itself.
  EXPECT_EQ(in_slot(captive->basic, 9), &owner->a);
  EXPECT_EQ(in_slot(captive->basic, 8), &captive->a);

  // An actor without the basic AI node takes nothing, and nothing breaks.
  ai_test::ai_actor bare("bare", civilians);
  // The core needs its owner pointer set by hand here, since this actor is built without the
  // helper the other actors go through.
  bare.core->owner = &bare;
  node()->set_target_entity(13, &bare);
  hand_over.execute(run(), 0.0f, 1);
  EXPECT_EQ(in_slot(node(), 13), &bare);
}

// ---- wander ---------------------------------------------------------------

slim_set_wander_target_command wander(float min, float extra, bool in_plane, uint32_t destination = 1,
                                      uint32_t centre = ai_target_self) {
  // The distance is min plus a random share of extra, so it lies between min and min + extra. By
  // default the point goes to slot 1 and the centre is the owner.
  return slim_set_wander_target_command("wander", 1, float_option_var(min), float_option_var(extra),
                                        flag_option_var(in_plane), destination, centre);
}

TEST_F(CapturePatrolTargets, WanderPointsLieOnTheCentresCircleOrSphere) {
  // The owner lies on its side: its up axis is world x, its forward world z.
  matrix4x4 po;
  const vector3d centre(2.0f, 3.0f, 4.0f);
  // The second vector is the up axis, here world x. A point in the plane across it keeps x = 2
  // while y and z vary; a command that used the world's up would keep y = 3 instead and fail.
  matrix4x4_from_vectors(po, vector3d(0.0f, -1.0f, 0.0f), vector3d(1.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f),
                         centre);
  owner->a.set_abs_po(po);

  // With both distances zero the direction does not matter and the result is the centre itself.
  wander(0.0f, 0.0f, false).execute(run(), 0.0f, 1);
  EXPECT_LT(distance(location_in(node(), 1), centre), 1e-5f);

  // A single draw off the plane may land close to it by chance, so it is enough that one of the
  // twenty points is more than 0.1 away from it.
  bool left_plane = false;
  for (int i = 0; i < 20; ++i) {
    wander(3.0f, 2.0f, true).execute(run(), 0.0f, 1);
    const vector3d p = location_in(node(), 1);
    EXPECT_NEAR(p.x, centre.x, 1e-4f) << "in the plane across the centre's own up axis";
    EXPECT_GE(distance(p, centre), 3.0f - 1e-4f);
    EXPECT_LE(distance(p, centre), 5.0f + 1e-4f);
    wander(3.0f, 2.0f, false).execute(run(), 0.0f, 1);
    const vector3d q = location_in(node(), 1);
    EXPECT_LE(distance(q, centre), 5.0f + 1e-4f);
    left_plane = left_plane || std::fabs(q.x - centre.x) > 0.1f;
  }
  EXPECT_TRUE(left_plane);

  // Off the plane three draws are taken, the distance last.
  std::srand(7);
  std::rand();
  std::rand();
  const float expected = 3.0f + static_cast<float>(std::rand()) / 32767.0f * 2.0f;
  std::srand(7);
  wander(3.0f, 2.0f, false).execute(run(), 0.0f, 1);
  EXPECT_NEAR(distance(location_in(node(), 1), centre), expected, 1e-4f);

  // A location centre uses the world axes.
  node()->set_target_location(6, vector3d(10.0f, 0.0f, 0.0f));
  // A location has no orientation, so the plane is the level one and y stays at 0. With no extra
  // distance the point is exactly 4 from the centre.
  wander(4.0f, 0.0f, true, 1, 6).execute(run(), 0.0f, 1);
  EXPECT_FLOAT_EQ(location_in(node(), 1).y, 0.0f);
  EXPECT_NEAR(distance(location_in(node(), 1), vector3d(10.0f, 0.0f, 0.0f)), 4.0f, 1e-4f);
}

TEST_F(CapturePatrolTargets, WanderWithoutCentreOrSlotDoesNothing) {
  node()->set_target_location(1, vector3d(9.0f, 9.0f, 9.0f));
  // Neither a centre type past the last slot nor an empty slot gives a position, so slot 1 must
  // still hold the 9s written above.
  wander(1.0f, 0.0f, true, 1, ai_target_count).execute(run(), 0.0f, 1);
  wander(1.0f, 0.0f, true, 1, 7).execute(run(), 0.0f, 1);  // an empty slot
  EXPECT_FLOAT_EQ(location_in(node(), 1).x, 9.0f);
  // Type 24 is the patrol collection, not a single slot. As a destination it is refused: the one
  // member is neither replaced nor joined by a second.
  node()->get_patrol()->add_location(vector3d(5.0f, 0.0f, 0.0f));
  wander(1.0f, 0.0f, true, 24).execute(run(), 0.0f, 1);
  EXPECT_EQ(node()->get_patrol()->size(), 1u);
  vector3d p;
  EXPECT_FLOAT_EQ(node()->get_patrol()->get_position(p).x, 5.0f);
}

// ---- patrol ---------------------------------------------------------------

constexpr int32_t patrol_done = 647;

// The flag is cleared on every call, so a true from an earlier lookup cannot carry over into this
// one.
float variable(ai_root_inode* n, uint32_t name, bool* missing) {
  *missing = false;
  return n->get_float_param(name, missing);
}

// Runs the parameter command against different first members of the patrol. Only a location
// waypoint brings its own value and count; for the other members the node's defaults are written,
// with the count cut to a whole number, 4.9 becoming 4.
TEST_F(CapturePatrolTargets, PatrolParamsComeFromLocationWaypointsOnly) {
  slim_actor* post = add("post", gang_team, 2.0f);
  auto gone = std::make_unique<ai_test::ai_actor>("gone");
  const slim_set_patrol_target_params_command params("params", float_option_var(-1.0f));
  // Phases 3 is enter (1) and update (2) together, which is why the command takes no phase
  // argument; the rows below run it with phase 2.
  EXPECT_EQ(params.phases, 3u);
  node()->set_float_param(patrol_default_value_name, 1.25f);
  node()->set_float_param(patrol_default_count_name, 4.9f);
  struct row {
    const char* what;
    // Plain function pointers, so the row lambdas cannot capture anything; the two actors are
    // passed in instead.
    void (*fill)(ai_simple_target_patrol& p, entity_base* post, entity_base* gone);
    float value;
    float count;
  };
  const row rows[] = {
      {"a location waypoint gives its own", [](ai_simple_target_patrol& p, entity_base*, entity_base*) {
         p.add_waypoint_location(vector3d(1.0f, 0.0f, 0.0f), 2.5f, 3);
       }, 2.5f, 3.0f},
      {"an entity waypoint keeps the defaults", [](ai_simple_target_patrol& p, entity_base* e, entity_base*) {
         p.add_waypoint_entity(e, 7.0f, 9);
       }, 1.25f, 4.0f},
      {"a plain location keeps the defaults", [](ai_simple_target_patrol& p, entity_base*, entity_base*) {
         p.add_location(vector3d(1.0f, 0.0f, 0.0f));
       }, 1.25f, 4.0f},
      {"a gone member is dropped first", [](ai_simple_target_patrol& p, entity_base*, entity_base* g) {
         p.add_entity(g);
         p.add_waypoint_location(vector3d(1.0f, 0.0f, 0.0f), -1.0f, 0);
       }, -1.0f, 0.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    node()->get_patrol()->clear();
    r.fill(*node()->get_patrol(), &post->a, gone.get());
    // The row's label decides this step: the actor is destroyed only when the text contains
    // "gone", after the patrol has taken it in. Rewording that label would leave the actor alive
    // and change what the row tests. With the dead member dropped, index 0 falls on the waypoint,
    // whose -1 and 0 are written as they are, not replaced by the defaults.
    if (std::strstr(r.what, "gone") != nullptr) gone.reset();
    // Set beforehand to show that finding a current point clears it.
    node()->set_flag(patrol_done, true);
    params.execute(run(), 0.0f, 2);
    bool missing = false;
    EXPECT_FALSE(node()->get_flag(patrol_done));
    EXPECT_FLOAT_EQ(variable(node(), patrol_value_name, &missing), r.value);
    EXPECT_FLOAT_EQ(variable(node(), patrol_count_name, &missing), r.count);
    EXPECT_FALSE(missing);
  }
}

TEST_F(CapturePatrolTargets, NothingToPatrolSetsDoneAndWritesNothing) {
  const slim_set_patrol_target_params_command params("params", float_option_var(-1.0f));
  const slim_advance_patrol_target_command advance("advance", float_option_var(0.0f));
  for (bool ran_off : {false, true}) {
    SCOPED_TRACE(ran_off ? "index past the end" : "empty collection");
    node()->get_patrol()->clear();
    if (ran_off) {
      node()->get_patrol()->add_location(vector3d(1.0f, 0.0f, 0.0f));
      // An index of -1 is what the once mode leaves after stepping past the last member, so this
      // stands for a patrol that has finished while its members are still there.
      node()->get_patrol()->current = -1;
    }
    node()->set_flag(patrol_done, false);
    params.execute(run(), 0.0f, 1);
    advance.execute(run(), 0.0f, 1);
    EXPECT_TRUE(node()->get_flag(patrol_done));
    bool missing = false;
    // The names must be unknown to the node, which a written zero would not satisfy. This relies
    // on the node being fresh in each test.
    for (uint32_t name : {patrol_value_name, patrol_count_name, patrol_index_name}) {
      variable(node(), name, &missing);
      EXPECT_TRUE(missing) << std::hex << name;
    }
  }
}

// Each row steps a patrol of three (indices 0 to 2) and lists the index written after each
// execution. From 1, looping gives 2 then 0, running once gives 2 then -1, and going back and
// forth gives 2, 1, 0, 1, turning round at both ends.
TEST_F(CapturePatrolTargets, AdvanceWritesTheIndexByMode) {
  struct row {
    const char* what;
    float mode;
    int32_t from;
    std::vector<float> expect;
  };
  const row rows[] = {
      {"the default only reports the index", -1.0f, 1, {1.0f, 1.0f}},
      {"loop wraps", 0.0f, 1, {2.0f, 0.0f}},
      {"once runs off the end", 1.0f, 1, {2.0f, -1.0f}},
      {"back and forth", 2.0f, 1, {2.0f, 1.0f, 0.0f, 1.0f}},
      {"an unknown mode keeps the index", 4.0f, 2, {2.0f}},
  };
  const slim_advance_patrol_target_command probe("advance", float_option_var(-1.0f));
  EXPECT_EQ(probe.phases, 1u);
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ai_simple_target_patrol* p = node()->get_patrol();
    p->clear();
    for (int i = 0; i < 3; ++i) p->add_location(vector3d(static_cast<float>(i), 0.0f, 0.0f));
    p->current = r.from;
    // Back and forth changes the direction as it runs, so it is set forward again for each row.
    p->direction = 1;
    const slim_advance_patrol_target_command advance("advance", float_option_var(r.mode));
    std::vector<float> got;
    for (size_t i = 0; i < r.expect.size(); ++i) {
      advance.execute(run(), 0.0f, 1);
      got.push_back(node()->get_float_param(patrol_index_name));
    }
    // Comparing floats exactly is fine here because small whole numbers have exact float values.
    EXPECT_EQ(got, r.expect);
  }
  // Random: never the current index, always a member.
  const slim_advance_patrol_target_command random("advance", float_option_var(3.0f));
  // The last row left the patrol at index 2, and the random steps go on from there. A new row at
  // the end of the table would have to finish at 2 as well, or this start value must change.
  float last = 2.0f;
  for (int i = 0; i < 30; ++i) {
    random.execute(run(), 0.0f, 1);
    const float now = node()->get_float_param(patrol_index_name);
    EXPECT_NE(now, last);
    EXPECT_GE(now, 0.0f);
    EXPECT_LE(now, 2.0f);
    last = now;
  }
}

// ---- clear ----------------------------------------------------------------

TEST_F(CapturePatrolTargets, ClearTargetOnItselfOrAnotherActor) {
  slim_actor* other = add("other", gang_team, 3.0f);
  other->basic->set_target_location(4, vector3d(1.0f, 0.0f, 0.0f));
  other->basic->get_patrol()->add_location(vector3d(2.0f, 0.0f, 0.0f));
  // Slot 5 says whose node to clear. Slot 6 holds a location, so it names no actor and serves
  // below as the invalid case.
  node()->set_target_entity(5, &other->a);
  node()->set_target_location(6, vector3d(0.0f, 0.0f, 0.0f));
  node()->set_target_location(4, vector3d(0.0f, 0.0f, 0.0f));

  // Clearing type 24 empties the other actor's whole patrol collection, where an ordinary type
  // empties one slot.
  slim_clear_target_command("clear", 1, 24, 5).execute(run(), 0.0f, 1);
  EXPECT_EQ(other->basic->get_patrol()->size(), 0u);
  slim_clear_target_command("clear", 1, 4, 5).execute(run(), 0.0f, 1);
  EXPECT_EQ(other->basic->get_target_type(4), 0u);
  EXPECT_EQ(node()->get_target_type(4), ai_target_location) << "the owner's own slot 4 stays";

  // Types outside the slots, and a whose that is no actor, change nothing.
  other->basic->set_target_location(4, vector3d(1.0f, 0.0f, 0.0f));
  // As an unsigned type, -1 becomes the largest value and lies outside the slots.
  slim_clear_target_command("clear", 1, static_cast<uint32_t>(-1), 5).execute(run(), 0.0f, 1);
  slim_clear_target_command("clear", 1, 4, 6).execute(run(), 0.0f, 1);
  EXPECT_EQ(other->basic->get_target_type(4), ai_target_location);

  slim_clear_target_command("clear", 1, 4, ai_target_self).execute(run(), 0.0f, 1);
  EXPECT_EQ(node()->get_target_type(4), 0u);
}

// Another actor clears the owner's patrol while the owner's own commands
// step through it: both sides hold the owner node's slot lock, so no member
// is read after it is freed (the sanitizer build checks).
TEST_F(CapturePatrolTargets, ClearingAnotherActorsPatrolWhileItRuns) {
  slim_actor* other = add("other", gang_team, 3.0f);
  // The other actor's slot 5 points at the owner, so its clear command reaches over and empties
  // the owner's patrol from the second thread.
  other->basic->set_target_entity(5, &owner->a);
  const slim_clear_target_command clear("clear", 1, 24, 5);
  const slim_advance_patrol_target_command advance("advance", float_option_var(0.0f));
  const slim_set_patrol_target_params_command params("params", float_option_var(-1.0f));
  std::thread clearer([&] {
    for (int i = 0; i < 3000; ++i) clear.execute(other->main.get(), 0.0f, 1);
  });
  for (int i = 0; i < 3000; ++i) {
    {
      // Holding the lock across the size check and the three adds makes the refill one step, so
      // the clearer cannot empty the patrol halfway through it. The mutex is recursive, so a call
      // in here that takes it again on this thread does not block.
      std::lock_guard<std::recursive_mutex> held(node()->slot_lock());
      if (node()->get_patrol()->size() == 0)
        for (int k = 0; k < 3; ++k) node()->get_patrol()->add_waypoint_location(vector3d(1.0f, 0.0f, 0.0f), 1.0f, k);
    }
    // The lock is not held between these two, so the patrol may be emptied after the step and
    // before the parameters are read. Both commands must cope with finding nothing.
    advance.execute(run(), 0.0f, 1);
    params.execute(run(), 0.0f, 2);
  }
  // Joined before the checks and before the function ends, because the thread uses clear and other
  // by reference.
  clearer.join();
  const float index = node()->get_float_param(patrol_index_name);
  EXPECT_GE(index, 0.0f);
  EXPECT_LE(index, 2.0f);
}

// ---- points of interest ---------------------------------------------------

struct used_point {
  uint32_t kind;
  float radius, tag, shrink_rate;
  uint32_t entity;
  vector3d point;
};
// Copies the used points while holding the table's lock, so the tests never look at a table entry
// after the lock is released. The result follows slot order, and unused slots are skipped.
std::vector<used_point> used_points() {
  std::vector<used_point> used;
  recursive_lock_guard held(&spectacle_lock);
  for (int32_t i = 0; i < spectacle_slot_count; ++i)
    if (const spectacle_point* p = spectacle_point_at(i))
      used.push_back({p->kind, p->radius, p->tag, p->shrink_rate, p->entity, p->point});
  return used;
}

slim_add_point_of_interest_command poi(float radius, uint32_t entity = ai_target_self,
                                       uint32_t location = ai_target_self) {
  return slim_add_point_of_interest_command("poi", 2, 5, float_option_var(radius), location_option_var(location),
                                            entity, float_option_var(1.5f), float_option_var(2.0f));
}

TEST_F(CapturePatrolTargets, PointOfInterestAddsOnceThenRefreshes) {
  owner->a.set_abs_position(vector3d(1.0f, 2.0f, 3.0f));
  // Three executions must leave a single point: the later ones find the first and refresh it
  // instead of adding more.
  for (int i = 0; i < 3; ++i) poi(4.0f).execute(run(), 0.0f, 2);
  std::vector<used_point> used = used_points();
  ASSERT_EQ(used.size(), 1u);
  EXPECT_EQ(used[0].kind, 5u);
  EXPECT_FLOAT_EQ(used[0].radius, 4.0f);
  EXPECT_FLOAT_EQ(used[0].tag, 1.5f);
  // A radius of 4 with a shrink time of 2 is stored as a rate of -2; the sign is negative because
  // the radius goes down.
  EXPECT_FLOAT_EQ(used[0].shrink_rate, -2.0f);
  EXPECT_EQ(used[0].entity, owner->a.handle);
  EXPECT_FLOAT_EQ(used[0].point.z, 3.0f);

  // A zero radius, an entity slot holding a location, or a location that
  // cannot be resolved add nothing.
  slim_actor* other = add("other", gang_team, 3.0f);
  node()->set_target_entity(3, &other->a);
  node()->set_target_location(4, vector3d(5.0f, 0.0f, 0.0f));
  // Three refusals in turn: a zero radius, slot 4 as the entity although it holds a location, and
  // empty slot 7 as the location. The count stays at the one point added above.
  poi(0.0f, 3).execute(run(), 0.0f, 2);
  poi(4.0f, 4).execute(run(), 0.0f, 2);
  poi(4.0f, 3, 7).execute(run(), 0.0f, 2);
  EXPECT_EQ(used_points().size(), 1u);
  poi(4.0f, 3, 4).execute(run(), 0.0f, 2);
  used = used_points();
  ASSERT_EQ(used.size(), 2u);
  EXPECT_EQ(used[1].entity, other->a.handle);
  // The position comes from the location argument (x = 5 from slot 4), not from the entity, which
  // stands at x = 3.
  EXPECT_FLOAT_EQ(used[1].point.x, 5.0f);
}

// ---- under other controllers, and through the builder -------------------

TEST_F(CapturePatrolTargets, NothingUnderAControllerThatIsNotAnActors) {
  // A civilian in range, a patrol member and filled slots 19 and 4 give the commands something to
  // act on, so an unchanged node is due to the controller and not to empty input.
  add("civilian", civilians, 30.0f);
  ready();
  node()->get_patrol()->add_location(vector3d(1.0f, 0.0f, 0.0f));
  node()->set_target_location(19, vector3d(1.0f, 0.0f, 0.0f));
  node()->set_target_location(4, vector3d(1.0f, 0.0f, 0.0f));
  slim_test::fake_fight_group group;
  slim_fight_director_controller fd("fd", &group, 0, nullptr);
  // The controller is given the owner's node, so the commands could reach it; what stops them is
  // the kind of controller.
  fd.set_owner_node(node(), false);
  capture().execute(&fd, 0.0f, 1);
  navigation().execute(&fd, 0.0f, 1);
  wander(1.0f, 0.0f, true, 2).execute(&fd, 0.0f, 1);
  slim_set_patrol_target_params_command("params", float_option_var(-1.0f)).execute(&fd, 0.0f, 1);
  slim_advance_patrol_target_command("advance", float_option_var(0.0f)).execute(&fd, 0.0f, 1);
  slim_clear_target_command("clear", 1, 4, ai_target_self).execute(&fd, 0.0f, 1);
  poi(4.0f).execute(&fd, 0.0f, 1);
  EXPECT_EQ(node()->get_target_type(13), 0u);
  EXPECT_EQ(node()->get_target_type(1), 0u);
  EXPECT_EQ(node()->get_target_type(2), 0u);
  EXPECT_EQ(node()->get_target_type(4), ai_target_location);
  EXPECT_EQ(node()->get_patrol()->current, 0);
  EXPECT_FALSE(node()->get_flag(patrol_done));
  EXPECT_TRUE(used_points().empty());
}

TEST_F(CapturePatrolTargets, BuiltFromTextWithTheirDefaults) {
  // Created before the text is built so that complaints from the builder are caught; the empty
  // text checked afterwards means it had none.
  debug_capture capture_output;
  const slim_test::real_built_text built(
      "slim_set_capture_target_command grab( \"grab\", 1 );\n"
      "slim_set_capture_navigation_target_command fly( \"fly\", 2 );\n"
      "slim_set_targets_on_capture_command hand( \"hand\", 1 );\n"
      "slim_set_wander_target_command roam( \"roam\", 1, 2.0f, 3.0f );\n"
      "slim_set_patrol_target_params_command patrol_params( \"patrol_params\" );\n"
      "slim_advance_patrol_target_command patrol_step( \"patrol_step\", 2 );\n"
      "slim_clear_target_command wipe( \"wipe\", 4, AI_TARGET_SCRATCH );\n"
      "slim_add_point_of_interest_command show( \"show\", 2, SPECTACLE_WATCH, 6.0f );\n");
  EXPECT_EQ(debug_capture::text(), "");
  auto* grab = built.command<slim_set_capture_target_command>("grab");
  auto* fly = built.command<slim_set_capture_navigation_target_command>("fly");
  auto* hand = built.command<slim_set_targets_on_capture_command>("hand");
  auto* roam = built.command<slim_set_wander_target_command>("roam");
  auto* params = built.command<slim_set_patrol_target_params_command>("patrol_params");
  auto* step = built.command<slim_advance_patrol_target_command>("patrol_step");
  auto* wipe = built.command<slim_clear_target_command>("wipe");
  auto* show = built.command<slim_add_point_of_interest_command>("show");
  // A name that was not built, or was built as another class, would give null here, so the test
  // stops before the pointers below are used.
  ASSERT_TRUE(grab && fly && hand && roam && params && step && wipe && show);
  EXPECT_FLOAT_EQ(grab->capture_type.value, 0.0f);
  EXPECT_FLOAT_EQ(grab->min_range.value, 20.0f);
  EXPECT_FLOAT_EQ(grab->max_range.value, 100.0f);
  EXPECT_FLOAT_EQ(grab->reference_target.value, -2.0f);
  EXPECT_FLOAT_EQ(grab->range_mode.value, 0.0f);
  EXPECT_FLOAT_EQ(fly->circle_radius.value, 5.0f);
  EXPECT_FLOAT_EQ(fly->height_offset.value, 10.0f);
  EXPECT_EQ(fly->phases, 2u);
  EXPECT_EQ(hand->flag_arg, 0);
  EXPECT_FLOAT_EQ(roam->min_distance.value, 2.0f);
  EXPECT_FLOAT_EQ(roam->extra_distance.value, 3.0f);
  EXPECT_EQ(roam->keep_in_plane.value, 0);
  EXPECT_EQ(roam->destination, 1u);
  EXPECT_EQ(roam->centre, ai_target_self);
  // The text gives no phase and the command still runs on enter and update.
  EXPECT_EQ(params->phases, 3u);
  EXPECT_FLOAT_EQ(params->mode_arg.value, -1.0f);
  // The 2 in the text is the advance mode, not a phase mask; the phase is fixed to enter.
  EXPECT_EQ(step->phases, 1u);
  EXPECT_FLOAT_EQ(step->advance_mode.value, 2.0f);
  EXPECT_EQ(wipe->phases, 4u);
  // The script constant resolves to slot 4. The 4 before it in the text is the phase mask, and
  // whose node to clear falls back to the owner's.
  EXPECT_EQ(wipe->slot, 4u);
  EXPECT_EQ(wipe->whose, ai_target_self);
  EXPECT_EQ(show->spectacle_type, 5);
  EXPECT_FLOAT_EQ(show->poi_radius.value, 6.0f);
  EXPECT_EQ(show->poi_location.target, ai_target_self);
  EXPECT_EQ(show->poi_entity, ai_target_self);
  EXPECT_FLOAT_EQ(show->poi_time.value, 1.0f);
  EXPECT_FLOAT_EQ(show->poi_shrink_time.value, 0.0f);
}

}  // namespace
