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
#include "interfaces/damage/damage_interface.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/vehicle/vehicle_test_support.h"
#include "physics/engine/phys_world.h"
#include "physics/game/physics_world.h"
#include "physics/game/props/prop_scene_test_support.h"

namespace {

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
      EXPECT_NEAR(v.x / speed, std::cos(r), 1e-4f);
      EXPECT_NEAR(v.z / speed, std::sin(r), 1e-4f);
    } else {
      // Flown under gravity it is at the aim after distance / speed.
      const float time = 10.0f / speed;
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

// ---- throws on the physics world ----

std::vector<uint32_t> ignored(const actor* a) {
  if (a->extension == nullptr || a->extension->ignore_list == nullptr) return {};
  const actor_ignore_list* l = a->extension->ignore_list;
  return std::vector<uint32_t>(l->items, l->items + l->count);
}

class ManipThrow : public ::testing::Test {
 protected:
  static prop_scene::desc empty_city() {
    prop_scene::desc d;
    d.crates = 0;
    d.start = false;
    return d;
  }
  void SetUp() override {
    ASSERT_TRUE(scene.ok());
    rock_actor = scene.add_crate(vector3d(60, 0.55f, 60));
    rock = manip_on(rock_actor);
    thrower = scene.add_capsule(vector3d(58, 0, 60));
  }
  void TearDown() override {
    for (actor* a : {rock_actor, thrower}) {
      delete a->interfaces;
      a->interfaces = nullptr;
      // The throws' collision ignorance gave the actors extensions.
      actor_test::free_heap_extension(a);
    }
  }
  rigid_body* body() const { return static_cast<rigid_body*>(rock->rigid_body); }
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

  manip_objects_frame_update(0.2f);
  manip_objects_frame_update(0.2f);
  EXPECT_EQ(ignored(rock_actor), std::vector<uint32_t>{thrower->handle});
  manip_objects_frame_update(0.2f);
  EXPECT_TRUE(ignored(rock_actor).empty());
  EXPECT_EQ(rock->ignore_timer, 0.0f);

  // At rest it leaves the thrown set, its body released.
  land();
  manip_objects_frame_update(0.016f);
  EXPECT_FALSE(rock->is_thrown());
  EXPECT_TRUE(in_set(manip_set_a, rock));
  EXPECT_EQ(phys_entity_map_find(rock_actor), nullptr);
  EXPECT_EQ(rock->rigid_body, nullptr);
}

TEST_F(ManipThrow, WithoutGravityTheBodyFloatsAndHomingTurnsItKeepingItsSpeed) {
  rock->manip_flags |= manip_obj_interface::flag_no_gravity;
  rock->throw_with_velocity(nullptr, vector3d(5, 0, 0), vector3d(0, 0, 0), 0);
  ASSERT_NE(body(), nullptr);
  EXPECT_NE(body()->flags & rigid_body_gravity_by_interface, 0u);
  EXPECT_EQ(body()->gravity_scale, 0.0f);
  EXPECT_EQ(rock->ignore_timer, 0.0f);  // nobody to pass through

  actor* aim = scene.add_crate(vector3d(60, 0.55f, 70));
  rock->target = aim->handle;
  rock->homing_time = 1.0f;
  manip_objects_frame_update(0.25f);
  const vector3d v(body()->velocity.x, body()->velocity.y, body()->velocity.z);
  EXPECT_NEAR(v.length(), 5.0f, 1e-4f);
  EXPECT_NEAR(v.z, 5.0f, 1e-3f);
  EXPECT_FLOAT_EQ(rock->homing_time, 0.75f);
  EXPECT_FLOAT_EQ(rock->target_point.z, 70.0f);

  // Within two units of its target it stops steering.
  scene.move(aim, vector3d(60.5f, 0.55f, 61));
  manip_objects_frame_update(0.25f);
  EXPECT_EQ(rock->homing_time, 0.0f);
  delete aim->interfaces;
  aim->interfaces = nullptr;
}

TEST_F(ManipThrow, TheAimedThrowFliesAtItsTargetAndASpeedOfZeroThrowsNothing) {
  actor* aim = scene.add_crate(vector3d(66, 0.55f, 60));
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

  rock->throw_at(thrower, 12.0f, aim, vector3d(0, 2, 0), 1.5f, 0.0f);
  ASSERT_NE(body(), nullptr);
  EXPECT_TRUE(rock->is_thrown());
  EXPECT_EQ(rock->target, aim->handle);
  EXPECT_FLOAT_EQ(rock->target_point.x, 66.0f);
  EXPECT_FLOAT_EQ(body()->gravity_scale, 1.5f);
  EXPECT_FLOAT_EQ(body()->angular_velocity.y, 2.0f);
  vector3d expected, aimed;
  const vector3d from(60, 0.55f, 60), by(58, 0, 60);
  manip_throw_launch(from, &by, vector3d(66, 0.55f, 60), 12.0f, 1.5f, 0.0f, expected, aimed);
  EXPECT_NEAR(body()->velocity.x, expected.x, 1e-4f);
  EXPECT_NEAR(body()->velocity.y, expected.y, 1e-4f);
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
  EXPECT_FLOAT_EQ(rock->target_point.x, 0.0f);
  EXPECT_FLOAT_EQ(rock->target_point.y, 0.0f);
  EXPECT_FLOAT_EQ(rock->target_point.z, 10.0f);
}

TEST_F(ManipThrow, AFlungObjectRestingInTheFirstSetIsThrownByTheNextFramePass) {
  physical_interface* pi = create_physical_interface_on_demand(rock_actor);
  rock->manip_flags |= manip_obj_interface::flag_listed;
  rock->start(true);
  manip_objects_frame_update(0.016f);
  EXPECT_TRUE(in_set(manip_set_a, rock)) << "still";
  pi->set_velocity(vector3d(0, 0, 0.001f));
  manip_objects_frame_update(0.016f);
  EXPECT_TRUE(rock->is_thrown());
  EXPECT_EQ(rock->holder, 0u);
  EXPECT_FLOAT_EQ(rock->target_point.z, 0.001f);
}

// ---- a thrown car comes to rest ----

class ManipCar : public vehicle_test::car_fixture {};

TEST_F(ManipCar, SettlingTwentyOrMoreFromItsThrowerLeavesItOneHitPointAndNoOverkill) {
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
    fields.flags = entity_base::flag_visible;
    vehicle* car = load_car(fields);
    ASSERT_NE(car, nullptr);
    damage_interface* d = create_damage_interface_on_demand(car);
    d->hit_points.reset(40, 0, 100);
    d->overkill.reset(30, 0, 50);
    manip_obj_interface* m = manip_on(car);
    m->holder = hero.handle;
    manip_set_join(m, manip_set_c);
    manip_objects_frame_update(0.016f);
    EXPECT_EQ(d->hit_points.current, r.hit_points);
    EXPECT_EQ(d->overkill.current, r.overkill);
    EXPECT_FALSE(m->is_thrown()) << "it has settled";
  }
}

}  // namespace
