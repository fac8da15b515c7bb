// The throws of manipulable objects and the frame pass that flies and lands
// them: the launch of an aimed throw, the throws on crates of the test
// city's physics world, and a thrown car coming to rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/actor/actor_test_support.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_names.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_test_support.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/manip/manip_search.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/vehicle/vehicle_test_support.h"
#include "physics/engine/phys_world.h"
#include "physics/game/physics_world.h"
#include "physics/game/props/prop_scene_test_support.h"
#include "physics/game/props/rigid_body_event.h"
#include "resources/classes/register_mash_classes.h"

namespace {

// Gives the entity's existing interface or creates one in its table. It is released with that
// table, which is why the tests delete interfaces and not this pointer.
manip_obj_interface* manip_on(entity_base* e) {
  return static_cast<manip_obj_interface*>(interface_table_get_or_create(
      e, interface_type_manip_obj, []() -> generic_interface* { return new manip_obj_interface(); }));
}

bool in_set(manip_set_id set, const manip_obj_interface* m) {
  const auto& s = manip_set(set);
  return std::find(s.begin(), s.end(), m) != s.end();
}

// ---- the launch ----

TEST(ManipThrowLaunch, StraightAtSixtyDegreesOrMoreElseAnArcThatArrives) {
  const vector3d from(0, 0, 0), aim(10, 0, 0);
  const float speed = 12.0f, gravity = 1.0f;
  // 59 and 61 stand on either side of the limit, where the cosine passes 0.5. 120 covers a thrower
  // on the far side of the aim.
  for (float degrees : {0.0f, 59.0f, 61.0f, 120.0f}) {
    SCOPED_TRACE(degrees);
    const float r = degrees * 3.14159265f / 180.0f;
    // The thrower stands so that thrower-to-aim makes the angle with the line.
    const vector3d thrower(aim.x - 10.0f * std::cos(r), 0.0f, aim.z - 10.0f * std::sin(r));
    vector3d v, t;
    const bool arc = manip_throw_launch(from, &thrower, aim, speed, gravity, 0.0f, v, t);
    EXPECT_EQ(arc, degrees < 60.0f);
    if (!arc) {
      // Along thrower-to-aim at the speed.
      EXPECT_NEAR(v.length(), speed, 1e-4f);
      // The straight launch follows thrower-to-aim, not the line from the object, so its x and z
      // parts are the cosine and sine of the angle.
      EXPECT_NEAR(v.x / speed, std::cos(r), 1e-4f);
      EXPECT_NEAR(v.z / speed, std::sin(r), 1e-4f);
    } else {
      // Flown under gravity it is at the aim after distance / speed.
      const float time = 10.0f / speed;
      // Checks the arc by flying it: after 10 / 12 seconds x must be 10, and the height must be
      // back at 0 once the fall is taken off.
      EXPECT_NEAR(v.x * time, 10.0f, 1e-3f);
      EXPECT_NEAR(v.y * time - 0.5f * 9.8f * gravity * time * time, 0.0f, 1e-3f);
    }
  }
  // Without a thrower the line itself is the direction: an arc.
  vector3d v, t;
  EXPECT_TRUE(manip_throw_launch(from, nullptr, aim, speed, gravity, 0.0f, v, t));
}

TEST(ManipThrowLaunch, AMaximumDistancePullsTheAimBackAlongTheLine) {
  const vector3d from(1, 2, 3);
  // The aim lies 30 units along x from 1. A limit of 10 pulls it to 11; 40 does not reach, and 0
  // and -5 mean no limit, so these stay at 31.
  const struct {
    float max_distance;
    float aimed_x;
  } rows[] = {{10.0f, 11.0f}, {0.0f, 31.0f}, {40.0f, 31.0f}, {-5.0f, 31.0f}};
  for (const auto& r : rows) {
    vector3d v, t;
    manip_throw_launch(from, nullptr, vector3d(31, 2, 3), 15.0f, 1.0f, r.max_distance, v, t);
    EXPECT_FLOAT_EQ(t.x, r.aimed_x) << r.max_distance;
    EXPECT_FLOAT_EQ(t.y, 2.0f);
    EXPECT_FLOAT_EQ(t.z, 3.0f);
  }
}

TEST(ManipThrowObject, TheLaunchVelocityOfAPropAndOfAVehicle) {
  const vector3d thrower_at(2, 0, 0), thrower_z(0, 0, 1), object_z(1, 0, 0);
  // The line (3, 0, 4) is 5 long, so at speed 10 a prop gets (6, 0, 8) and a vehicle 1.3 times
  // that. In the last row the point is 0.05 away, under the 0.1 limit, so the object's z axis (1,
  // 0, 0) gives the direction.
  const struct {
    const char* what;
    vector3d to;
    float speed;
    bool vehicle;
    bool thrower;
    vector3d velocity;
  } rows[] = {
      {"a prop along the line at the speed", {3, 0, 4}, 10, false, true, {6, 0, 8}},
      {"a vehicle 1.3 times as fast", {3, 0, 4}, 10, true, true, {7.8f, 0, 10.4f}},
      {"a slow prop has no least speed", {1, 0, 0}, 2, false, true, {2, 0, 0}},
      {"a vehicle below 7 across the ground goes 7 ahead of its thrower", {5, 0, 0}, 5, true, true, {2, 0, 7}},
      {"straight up is no speed across the ground", {0, 10, 0}, 10, true, true, {2, 0, 7}},
      {"without a thrower the slow vehicle keeps its line", {5, 0, 0}, 5, true, false, {6.5f, 0, 0}},
      {"at the point itself: along the object's z axis", {0, 0.05f, 0}, 10, false, true, {10, 0, 0}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const vector3d v = manip_throw_object_velocity(vector3d(0, 0, 0), object_z, r.to, r.speed, r.vehicle,
                                                   r.thrower ? &thrower_at : nullptr, thrower_z);
    EXPECT_NEAR(v.x, r.velocity.x, 1e-5f);
    EXPECT_NEAR(v.y, r.velocity.y, 1e-5f);
    EXPECT_NEAR(v.z, r.velocity.z, 1e-5f);
  }
}

// ---- throws on the physics world ----

std::vector<uint32_t> ignored(const actor* a) {
  // An actor that has never ignored anything may have no extension or no list; both count as an
  // empty list.
  if (a->extension == nullptr || a->extension->ignore_list == nullptr) return {};
  const actor_ignore_list* l = a->extension->ignore_list;
  // A copy, so it can be compared after the actor's own list has changed.
  return std::vector<uint32_t>(l->items, l->items + l->count);
}

class ManipThrow : public ::testing::Test {
 protected:
  static prop_scene::desc empty_city() {
    prop_scene::desc d;
    // No crates of its own: each test adds what it needs, and nothing else is there to be hit.
    d.crates = 0;
    d.start = false;
    return d;
  }
  void SetUp() override {
    ASSERT_TRUE(scene.ok());
    // The rock and its thrower stand 2 units apart along x. The expected launch directions below
    // are worked out from these places.
    rock_actor = scene.add_crate(vector3d(60, 0.55f, 60));
    rock = manip_on(rock_actor);
    thrower = scene.add_capsule(vector3d(58, 0, 60));
  }
  void TearDown() override {
    // Covers only the two actors of the fixture. A test that adds another has to release that
    // one's interfaces itself.
    for (actor* a : {rock_actor, thrower}) {
      delete a->interfaces;
      // Cleared because the actors live on until the scene is destroyed, which happens after this.
      a->interfaces = nullptr;
      // The throws' collision ignorance gave the actors extensions.
      actor_test::free_heap_extension(a);
    }
  }
  // Fetched on each call, because a throw creates the body and a landing releases it.
  rigid_body* body() const { return static_cast<rigid_body*>(rock->rigid_body); }
  // Marks each body as stable, so the next frame pass finds the object settled without the physics
  // having to run. It needs a thrown rock: without a record the assertion fails.
  void land() {
    phys_entity_record* record = phys_entity_map_find(rock_actor);
    ASSERT_NE(record, nullptr);
    for (phys_body_record* b = record->first; b != nullptr; b = b->next) b->body->flags |= rigid_body_stable;
  }

  prop_scene::scene scene{empty_city()};
  actor* rock_actor = nullptr;
  manip_obj_interface* rock = nullptr;
  actor* thrower = nullptr;
};

TEST_F(ManipThrow, ThePlainThrowLaunchesTheBodyAndTheThrowerPassesThroughForHalfASecond) {
  // The velocity (3, 4, 0) has different parts, so a swapped axis would show, and the spin is
  // about y alone.
  rock->throw_with_velocity(thrower, vector3d(3, 4, 0), vector3d(0, 1, 0), 0);
  ASSERT_NE(body(), nullptr);
  EXPECT_TRUE(rock->is_thrown());
  EXPECT_FALSE(in_set(manip_set_a, rock));
  EXPECT_FLOAT_EQ(body()->velocity.x, 3.0f);
  EXPECT_FLOAT_EQ(body()->velocity.y, 4.0f);
  EXPECT_FLOAT_EQ(body()->angular_velocity.y, 1.0f);
  EXPECT_FLOAT_EQ(body()->param, 9.0f);
  EXPECT_EQ(body()->flags & rigid_body_gravity_by_interface, 0u);  // falls
  EXPECT_FLOAT_EQ(rock->target_point.y, 4.0f);  // the launch velocity is kept
  EXPECT_EQ(rock->holder, thrower->handle);
  EXPECT_EQ(ignored(rock_actor), std::vector<uint32_t>{thrower->handle});

  // Two steps use 0.4 of the 0.5 seconds, so the thrower is still ignored.
  manip_objects_frame_update(0.2f);
  manip_objects_frame_update(0.2f);
  EXPECT_EQ(ignored(rock_actor), std::vector<uint32_t>{thrower->handle});
  // The third step passes the end. The timer stops at exactly 0 and the ignorance goes.
  manip_objects_frame_update(0.2f);
  EXPECT_TRUE(ignored(rock_actor).empty());
  EXPECT_EQ(rock->ignore_timer, 0.0f);

  // At rest it leaves the thrown set, its body released.
  land();
  manip_objects_frame_update(0.016f);
  EXPECT_FALSE(rock->is_thrown());
  EXPECT_TRUE(in_set(manip_set_a, rock));
  // Landing stops the physics, so both the record in the map and the pointer to the body are gone.
  EXPECT_EQ(phys_entity_map_find(rock_actor), nullptr);
  EXPECT_EQ(rock->rigid_body, nullptr);
}

TEST_F(ManipThrow, WithoutGravityTheBodyFloatsAndHomingTurnsItKeepingItsSpeed) {
  // Set before the throw, because the throw reads the flag when it switches gravity.
  rock->manip_flags |= manip_obj_interface::flag_no_gravity;
  rock->throw_with_velocity(nullptr, vector3d(5, 0, 0), vector3d(0, 0, 0), 0);
  ASSERT_NE(body(), nullptr);
  EXPECT_NE(body()->flags & rigid_body_gravity_by_interface, 0u);
  EXPECT_EQ(body()->gravity_scale, 0.0f);
  EXPECT_EQ(rock->ignore_timer, 0.0f);  // nobody to pass through

  actor* aim = scene.add_crate(vector3d(60, 0.55f, 70));
  // Target and homing time are set by hand, since a plain throw clears the target and starts no
  // homing.
  rock->target = aim->handle;
  rock->homing_time = 1.0f;
  // The target lies 10 units along z while the rock flies along x. Steering turns (5, 0, 0) into
  // (0, 0, 5), and the homing time falls from 1 to 0.75.
  manip_objects_frame_update(0.25f);
  const vector3d v(body()->velocity.x, body()->velocity.y, body()->velocity.z);
  EXPECT_NEAR(v.length(), 5.0f, 1e-4f);
  EXPECT_NEAR(v.z, 5.0f, 1e-3f);
  EXPECT_FLOAT_EQ(rock->homing_time, 0.75f);
  EXPECT_FLOAT_EQ(rock->target_point.z, 70.0f);

  // Within two units of its target it stops steering.
  scene.move(aim, vector3d(60.5f, 0.55f, 61));
  // The offset is now (0.5, 0, 1), whose square of 1.25 is within the limit of 4. Homing drops to
  // 0 at once instead of counting down to 0.5.
  manip_objects_frame_update(0.25f);
  EXPECT_EQ(rock->homing_time, 0.0f);
  delete aim->interfaces;
  aim->interfaces = nullptr;
}

TEST_F(ManipThrow, TheAimedThrowFliesAtItsTargetAndASpeedOfZeroThrowsNothing) {
  actor* aim = scene.add_crate(vector3d(66, 0.55f, 60));
  // Zero and negative speeds are turned away before the set-up, so holder, ignorance, physics and
  // set all stay as they were.
  for (float nothing : {0.0f, -3.0f}) {
    rock->throw_at(thrower, nothing, aim, vector3d(0, 0, 0), 0.0f, 0.0f);
    EXPECT_FALSE(rock->is_thrown());
    EXPECT_TRUE(in_set(manip_set_a, rock));
    EXPECT_EQ(rock->holder, 0u);
    EXPECT_TRUE(ignored(rock_actor).empty());
    EXPECT_EQ(phys_entity_map_find(rock_actor), nullptr);
  }
  rock->throw_at(nullptr, 12.0f, nullptr, vector3d(0, 0, 0), 0.0f, 0.0f);  // no thrower, no target
  EXPECT_FALSE(rock->is_thrown());

  // The gravity of 1.5 is given as an argument and so takes the place of the body's own scale.
  rock->throw_at(thrower, 12.0f, aim, vector3d(0, 2, 0), 1.5f, 0.0f);
  ASSERT_NE(body(), nullptr);
  EXPECT_TRUE(rock->is_thrown());
  EXPECT_EQ(rock->target, aim->handle);
  EXPECT_FLOAT_EQ(rock->target_point.x, 66.0f);
  EXPECT_FLOAT_EQ(body()->gravity_scale, 1.5f);
  EXPECT_FLOAT_EQ(body()->angular_velocity.y, 2.0f);
  vector3d expected, aimed;
  const vector3d from(60, 0.55f, 60), by(58, 0, 60);
  // The expected velocity comes from the launch function itself, so this checks that throw_at
  // hands over the right places, speed and gravity. The arc's own arithmetic is tested above.
  manip_throw_launch(from, &by, vector3d(66, 0.55f, 60), 12.0f, 1.5f, 0.0f, expected, aimed);
  EXPECT_NEAR(body()->velocity.x, expected.x, 1e-4f);
  EXPECT_NEAR(body()->velocity.y, expected.y, 1e-4f);
  // An aimed throw is launched once and not steered, unlike throw_object.
  EXPECT_EQ(rock->homing_time, 0.0f);
  EXPECT_EQ(rock->ignore_timer, 0.5f);
  delete aim->interfaces;
  aim->interfaces = nullptr;
}

TEST_F(ManipThrow, AnAimedThrowWithoutATargetAimsAtForwardTimesSpeedAsAWorldPoint) {
  // The thrower stands at (58, 0, 60) facing +z; the aim is (0, 0, 10), not
  // ten units in front of it.
  rock->throw_at(thrower, 10.0f, nullptr, vector3d(0, 0, 0), 0.0f, 0.0f);
  EXPECT_TRUE(rock->is_thrown());
  EXPECT_EQ(rock->target, 0u);
  // The forward axis (0, 0, 1) times the speed 10 gives the point (0, 0, 10), with the thrower's
  // position not added.
  EXPECT_FLOAT_EQ(rock->target_point.x, 0.0f);
  EXPECT_FLOAT_EQ(rock->target_point.y, 0.0f);
  EXPECT_FLOAT_EQ(rock->target_point.z, 10.0f);
}

TEST_F(ManipThrow, AFlungObjectRestingInTheFirstSetIsThrownByTheNextFramePass) {
  // The pass reads an object's velocity from its physical interface when it has one, so the test
  // can set the rock moving through it.
  physical_interface* pi = create_physical_interface_on_demand(rock_actor);
  rock->manip_flags |= manip_obj_interface::flag_listed;
  rock->start(true);
  // With no velocity the object must stay in the first set.
  manip_objects_frame_update(0.016f);
  EXPECT_TRUE(in_set(manip_set_a, rock)) << "still";
  // A speed of 0.001 is ten times the threshold of 0.0001, so even this slow drift counts as
  // flung.
  pi->set_velocity(vector3d(0, 0, 0.001f));
  manip_objects_frame_update(0.016f);
  EXPECT_TRUE(rock->is_thrown());
  EXPECT_EQ(rock->holder, 0u);
  // The pass throws with the velocity it found, and a plain throw keeps that velocity in
  // target_point.
  EXPECT_FLOAT_EQ(rock->target_point.z, 0.001f);
}

TEST_F(ManipThrow, ThrowObjectFliesStraightAtThePointWithItsFlightTimeAndListensForHits) {
  rock->throw_object(thrower, vector3d(60, 0.55f, 70), nullptr, true, vector3d(0, 3, 0));
  ASSERT_NE(body(), nullptr);
  EXPECT_TRUE(rock->is_thrown());
  EXPECT_FLOAT_EQ(body()->velocity.x, 0.0f);
  // The point is 10 units away along z, so the whole throw velocity of 15 goes into z.
  EXPECT_FLOAT_EQ(body()->velocity.z, 15.0f) << "the throw velocity along the line";
  EXPECT_FLOAT_EQ(body()->angular_velocity.y, 3.0f);
  EXPECT_EQ(rock->target, 0u);
  EXPECT_FLOAT_EQ(rock->target_point.z, 70.0f);
  // The homing time starts full, as no frame pass has run yet.
  EXPECT_FLOAT_EQ(rock->homing_time, rock->flight_time_start);
  EXPECT_EQ(rock->holder, thrower->handle);
  EXPECT_EQ(rock->ignore_timer, 0.5f);
  EXPECT_EQ(ignored(rock_actor), std::vector<uint32_t>{thrower->handle});
  // Checked on both sides: the object holds a callback id, and the event system knows a callback
  // for its handle.
  EXPECT_NE(rock->callbacks[0].callback_id, 0u);
  EXPECT_TRUE(event_has_callbacks(rock_actor->handle, event_id::COLLIDE_PROP));

  // Landed: the thrown object's callback goes.
  land();
  manip_objects_frame_update(0.016f);
  EXPECT_FALSE(rock->is_thrown());
  EXPECT_EQ(rock->callbacks[0].callback_id, 0u);

  // At a target: its aim point, no spin asked for.
  actor* aim = scene.add_crate(vector3d(66, 0.55f, 60));
  // The point (0, 0, 0) must be ignored because a target is given, and the spin vector because
  // spin is false.
  rock->throw_object(thrower, vector3d(0, 0, 0), aim, false, vector3d(0, 3, 0));
  ASSERT_NE(body(), nullptr);
  EXPECT_EQ(rock->target, aim->handle);
  EXPECT_FLOAT_EQ(rock->target_point.x, 66.0f);
  EXPECT_FLOAT_EQ(body()->velocity.x, 15.0f);
  EXPECT_FLOAT_EQ(body()->angular_velocity.y, 0.0f);
  delete aim->interfaces;
  aim->interfaces = nullptr;
}

TEST_F(ManipThrow, ThrowObjectLeavesAHiddenObjectWhereItIs) {
  // An object that is not visible is not living for the manip code, so the set-up refuses before
  // holder or callback are touched.
  rock_actor->flags &= ~entity_base::flag_visible;
  rock->throw_object(thrower, vector3d(60, 0.55f, 70), nullptr, false, vector3d(0, 0, 0));
  EXPECT_FALSE(rock->is_thrown());
  EXPECT_EQ(rock->holder, 0u);
  EXPECT_EQ(rock->callbacks[0].callback_id, 0u);
  rock_actor->flags |= entity_base::flag_visible;
}

TEST_F(ManipThrow, TheIgnoredEntityIsSwappedAndOnlyActorsAreIgnored) {
  actor* other = scene.add_capsule(vector3d(62, 0, 60));
  rock->set_ignored_entity(thrower);
  // The repeat must change nothing: the list is still expected to hold the thrower exactly once.
  rock->set_ignored_entity(thrower);
  EXPECT_EQ(ignored(rock_actor), std::vector<uint32_t>{thrower->handle});
  // The old entity has to leave the list as the new one enters, so just one handle is expected.
  rock->set_ignored_entity(other);
  EXPECT_EQ(ignored(rock_actor), std::vector<uint32_t>{other->handle});
  EXPECT_EQ(rock->ignored_entity, other->handle);
  // Null takes away the last ignorance and sets the stored handle to 0.
  rock->set_ignored_entity(nullptr);
  EXPECT_TRUE(ignored(rock_actor).empty());
  EXPECT_EQ(rock->ignored_entity, 0u);
  // TearDown frees the extensions of the rock and the thrower alone, so this extra actor is
  // handled here.
  actor_test::free_heap_extension(other);
}

// ---- the hits of a thrown object ----

using damage_test::heard_hits;

// The weapons' pair list as the world keeps it: records in either order.
struct pair_record {
  uint32_t a, b, flag;
  // Only recorded for the test to read. Nothing counts it down, so a pair lasts until the test
  // clears the list.
  float seconds;
};
// Global so that the two service lambdas can reach it without a capture. SetUp empties it for each
// test.
std::vector<pair_record> g_pairs;
interfaces_game_services pair_list() {
  // Starts from the services in place and replaces just the two pair calls.
  interfaces_game_services s = interfaces_game();
  s.collision_pair_seen = [](uint32_t a, uint32_t b) {
    // Matches in either order, since the same pair can be asked about with the handles the other
    // way round.
    return std::any_of(g_pairs.begin(), g_pairs.end(),
                       [&](const pair_record& p) { return (p.a == a && p.b == b) || (p.a == b && p.b == a); });
  };
  s.collision_pair_note = [](uint32_t a, uint32_t b, uint32_t flag, float seconds) {
    g_pairs.push_back({a, b, flag, seconds});
  };
  return s;
}

class ThrownHits : public ManipThrow {
 protected:
  void SetUp() override {
    ManipThrow::SetUp();
    bind_interface_mash_classes();
    register_mash_classes();
    g_pairs.clear();
    heard_hits().clear();
    // Stands 4 units from the rock along z, on the line of the throw in this set-up.
    victim = scene.add_capsule(vector3d(60, 0, 64));
    create_damage_interface_on_demand(victim)->hit_points.reset(100, 0, 100);
    damage_test::listen_for_hits(victim);
    // A real throw, so that body, holder and callback are as they would be in flight. The contacts
    // are then handed in by the tests.
    rock->throw_object(thrower, vector3d(60, 0.55f, 70), nullptr, false, vector3d(0, 0, 0));
    ASSERT_NE(body(), nullptr);
  }
  void TearDown() override {
    // Released before the base fixture's TearDown, which knows nothing of the victim.
    delete victim->interfaces;
    victim->interfaces = nullptr;
    ManipThrow::TearDown();
  }
  // A contact of the rock (first or second in the event) with another.
  void hit(uint32_t other, const vector3d& v, const vector3d& n, bool rock_first = true) {
    // Builds the event by hand: the rock has velocity v and the other side stands still.
    // rock_first swaps both handles and velocities, so the relative velocity is the same in either
    // order.
    rigid_body_event e;
    const vector4 zero(0, 0, 0, 0), vv(v.x, v.y, v.z, 0), nn(n.x, n.y, n.z, 0);
    const uint32_t r = rock_actor->handle;
    rigid_body_event_init(e, event_id::COLLIDE_PROP, rock_first ? r : other, rock_first ? other : r,
                          vector4(60, 0.55f, 63, 1), nn, rock_first ? vv : zero, rock_first ? zero : vv);
    // Calls the callback directly with the rock as recipient, so no collision has to happen in the
    // physics world.
    thrown_object_on_collide(&e, r, 0);
  }
  float body_speed() const {
    return vector3d(body()->velocity.x, body()->velocity.y, body()->velocity.z).length();
  }
  // Puts the pair list above in place of the current services for as long as the fixture lives.
  scoped_install<interfaces_game_services> pairs_{interfaces_game, pair_list()};
  actor* victim = nullptr;
};

TEST_F(ThrownHits, ARunInHitsTheVictimAndAPairCountsOnceWithinItsTime) {
  // The velocity runs straight against the normal, which gives -1 and so counts as a full impact.
  hit(victim->handle, vector3d(0, 0, 15), vector3d(0, 0, -1));
  ASSERT_EQ(heard_hits().size(), 1u);
  EXPECT_EQ(heard_hits()[0].victim, victim->handle);
  EXPECT_FLOAT_EQ(heard_hits()[0].push.length(), 15.0f) << "pushed by the closing velocity";
  ASSERT_EQ(g_pairs.size(), 1u);
  EXPECT_EQ(g_pairs[0].a, rock_actor->handle);
  EXPECT_EQ(g_pairs[0].b, victim->handle);
  EXPECT_EQ(g_pairs[0].flag, 1u);
  EXPECT_FLOAT_EQ(g_pairs[0].seconds, 1.0f / 30.0f);

  // The same pair again, the rock now second: the record stops it before
  // the object's own contact list is asked.
  delete rock->contacts;
  rock->contacts = nullptr;
  // The rock is second now, so its velocity is read from the other side of the event, and the pair
  // must still be recognised.
  hit(victim->handle, vector3d(0, 0, 15), vector3d(0, 0, -1), false);
  EXPECT_EQ(heard_hits().size(), 1u);
  EXPECT_EQ(g_pairs.size(), 1u);

  // Gone from the list: it hits again.
  g_pairs.clear();
  delete rock->contacts;
  rock->contacts = nullptr;
  hit(victim->handle, vector3d(0, 0, 15), vector3d(0, 0, -1), false);
  EXPECT_EQ(heard_hits().size(), 2u);
}

TEST_F(ThrownHits, AGrazingContactOrOneWithItselfHurtsNothing) {
  // The velocity is at right angles to the normal. The product is 0, not below -0.1, so no hit is
  // heard.
  hit(victim->handle, vector3d(0, 0, 15), vector3d(1, 0, 0));
  EXPECT_TRUE(heard_hits().empty()) << "along the surface";
  // The pair is noted before the angle is judged, so the list grows although nobody was hurt.
  EXPECT_EQ(g_pairs.size(), 1u) << "still recorded";
  // A contact of the rock with itself returns before the pair list is asked, so the count stays at
  // 1.
  hit(rock_actor->handle, vector3d(0, 0, 15), vector3d(0, 0, -1));
  EXPECT_EQ(g_pairs.size(), 1u);
  // A plain event of another class is no contact.
  event plain;
  thrown_object_on_collide(&plain, rock_actor->handle, 0);
  thrown_object_on_collide(nullptr, rock_actor->handle, 0);
  EXPECT_EQ(g_pairs.size(), 1u);
}

TEST_F(ThrownHits, AFloorSlowsAFastBodyAndTheFlightGravityIsKept) {
  // Speeds of 5 and 1.5 lie on either side of the 1.7 limit, and an up part of 0.6 lies under the
  // 0.7 for a floor. The last normal is 3 long and must act like one of length 1.
  const struct {
    vector3d velocity;
    vector3d normal;
    float speed_after;
  } rows[] = {
      {{3, 0, 4}, {0, 1, 0}, 5.0f - 0.85f},   // a floor: slowed
      {{0.9f, 0, 1.2f}, {0, 1, 0}, 1.5f},     // too slow to lose anything
      {{3, 0, 4}, {0, 0.6f, 0.8f}, 5.0f},     // a slope is no floor
      {{3, 0, 4}, {0, 3, 0}, 5.0f - 0.85f},   // the normal is taken as a direction
  };
  rock->flight_gravity = 1.5f;
  // Each row uses a new handle. With the same one the pair list would stop the second contact
  // before it reached the floor check.
  uint32_t other = 1000;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.speed_after);
    // The slowdown works on the body's own velocity, so that is set here; the velocity in the
    // event decides only whether there is an impact.
    body()->velocity = vector4(r.velocity.x, r.velocity.y, r.velocity.z, 0);
    // Zeroed so that reading 1.5 afterwards proves the contact wrote the flight gravity back.
    body()->gravity_scale = 0.0f;
    hit(++other, vector3d(0, -2, 0), r.normal);
    EXPECT_NEAR(body_speed(), r.speed_after, 1e-5f);
    EXPECT_NEAR(body()->velocity.x / body_speed(), r.velocity.x / r.velocity.length(), 1e-5f) << "direction kept";
    EXPECT_FLOAT_EQ(body()->gravity_scale, 1.5f);
  }
}

// ---- a thrown car comes to rest ----

class ManipCar : public vehicle_test::car_fixture {};

TEST_F(ManipCar, SettlingTwentyOrMoreFromItsThrowerLeavesItOneHitPointAndNoOverkill) {
  // 20 itself already counts as far. At 15 the car is too near and keeps its 40 hit points and 30
  // overkill points.
  const struct {
    float distance;
    int32_t hit_points;
    int32_t overkill;
  } rows[] = {{25.0f, 1, 0}, {20.0f, 1, 0}, {15.0f, 40, 30}};
  entity hero(string_hash("HERO"), 0);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.distance);
    vehicle_image_fields fields;
    fields.position[0] = r.distance;
    // Visible, so that the car counts as living; this is the flag whose absence makes a throw
    // refuse a hidden object.
    fields.flags = entity_base::flag_visible;
    vehicle* car = load_car(fields);
    ASSERT_NE(car, nullptr);
    damage_interface* d = create_damage_interface_on_demand(car);
    d->hit_points.reset(40, 0, 100);
    d->overkill.reset(30, 0, 50);
    manip_obj_interface* m = manip_on(car);
    // Holder and set are written by hand in place of a throw: the distance is measured from the
    // holder, and the third set is the one the pass flies.
    m->holder = hero.handle;
    manip_set_join(m, manip_set_c);
    manip_objects_frame_update(0.016f);
    EXPECT_EQ(d->hit_points.current, r.hit_points);
    EXPECT_EQ(d->overkill.current, r.overkill);
    // Holds for the near car as well, since the landing does not depend on the distance.
    EXPECT_FALSE(m->is_thrown()) << "it has settled";
  }
}

}  // namespace
