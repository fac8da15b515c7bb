#include "ai/traffic/brain/ai_vehicle_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "ai/civilian/wander/wander_module.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/traffic/brain/ai_vehicle_record.h"
#include "ai/traffic/brain/guard_test_support.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "ai/traffic/vehicle_ai_test_support.h"

namespace {

constexpr uint32_t ai_module_kind_wander = 8;

// The car dodge waiting in the pedestrian's wander module (0: none), taken
// so that the next warning may post again.
uint8_t take_dodge(actor* ped) {
  auto* wander = static_cast<ai_wander_inode*>(ped->ai_holder->core->get_inode(ai_module_kind_wander));
  return wander->take_reaction();
}

// The 2 x 1.5 x 4 test car at the origin facing +z, with obstacles round it.
class Guards : public vehicle_ai_test::driven_car {
 protected:
  void SetUp() override {
    driven_car::SetUp();
    world.emplace();
  }
  void TearDown() override {
    world.reset();
    driven_car::TearDown();
  }
  // In handle order (the grid's order is its own).
  static std::vector<uint32_t> hits_of(const ai_vehicle_guard& g) {
    std::vector<uint32_t> h = g.hits;
    std::sort(h.begin(), h.end());
    return h;
  }

  std::optional<guard_test::obstacles> world;
};

TEST_F(Guards, PlacementAheadAndAlongTheFlanks) {
  ai_vehicle_guard_sphere near_guard, far_guard;
  record().speed = 6.0f;
  place_near_guard(record(), near_guard);
  place_far_guard(record(), far_guard);
  EXPECT_FLOAT_EQ(near_guard.centre.z, 3.0f);
  EXPECT_FLOAT_EQ(near_guard.radius, 1.0f);
  EXPECT_FLOAT_EQ(far_guard.centre.z, 6.5f) << "speed / 6 + 5.5";
  EXPECT_FLOAT_EQ(far_guard.radius, 1.0f);

  // Facing +x the car's own x axis is -z.
  place(vector3d(10, 0, 0), vector3d(1, 0, 0));
  struct row {
    uint32_t side;
    float z;
  } rows[] = {{0, -1.0f}, {1, 1.0f}};
  for (const row& r : rows) {
    ai_vehicle_guard_capsule g;
    place_side_guard(record(), g, r.side);
    EXPECT_FLOAT_EQ(g.a.x, 8.0f) << r.side;
    EXPECT_FLOAT_EQ(g.b.x, 12.0f) << r.side;
    EXPECT_FLOAT_EQ(g.a.z, r.z) << r.side;
    EXPECT_FLOAT_EQ(g.b.z, r.z) << r.side;
    EXPECT_FLOAT_EQ(g.a.y, 1.0f) << "one unit above the centre line";
    EXPECT_FLOAT_EQ(g.radius, 0.2f);
  }
}

// A car with its axle members puts the guard ahead of their midpoint and
// turns it with the steered member 0 (its x axis a quarter turn clockwise
// about the car's up axis).
TEST_F(Guards, TheGuardsTurnWithTheSteeredAxleMember) {
  entity_base* front_left = member(car, "wheel0");
  entity_base* front_right = member(car, "wheel1");
  ASSERT_NE(front_left, nullptr);
  ASSERT_NE(front_right, nullptr);
  car->wheels.push_back(front_left);
  car->wheels.push_back(front_right);
  struct row {
    const char* name;
    vector3d axle;  // member 0's x axis
    vector3d centre;
  } rows[] = {{"straight", vector3d(1, 0, 0), vector3d(0.0f, 0.5f, 4.5f)},
              {"steered", vector3d(0.8f, 0, -0.6f), vector3d(1.8f, 0.5f, 3.9f)}};
  for (const row& r : rows) {
    matrix4x4 po = *front_left->local_po;
    const vector3d z = vector3d_cross(r.axle, vector3d(0, 1, 0));
    po.m[0][0] = r.axle.x, po.m[0][1] = r.axle.y, po.m[0][2] = r.axle.z;
    po.m[1][0] = 0, po.m[1][1] = 1, po.m[1][2] = 0;
    po.m[2][0] = z.x, po.m[2][1] = z.y, po.m[2][2] = z.z;
    front_left->set_rel_po(po);
    ai_vehicle_guard_sphere g;
    place_near_guard(record(), g);
    EXPECT_NEAR(g.centre.x, r.centre.x, 1e-5f) << r.name;
    EXPECT_NEAR(g.centre.y, r.centre.y, 1e-5f) << r.name;
    EXPECT_NEAR(g.centre.z, r.centre.z, 1e-5f) << r.name;
  }
}

TEST_F(Guards, NewGuardsAreActiveAndTakeCharacters) {
  ai_vehicle_guard_sphere g;
  EXPECT_EQ(g.flags, guard_flag_active | guard_flag_include_characters);
  EXPECT_EQ(g.flags, 2u | 8u);
}

// The sphere's radius is capped at 100 / sqrt(12): a box whose near face is
// 28 m away is reached by a radius of 40, one at 30 m is not.
TEST_F(Guards, TheSphereRadiusIsCapped) {
  struct row {
    float face, radius;
    bool hit;
  } rows[] = {{28.0f, 40.0f, true}, {30.0f, 40.0f, false}, {28.0f, 27.5f, false}};
  for (const row& r : rows) {
    actor* box = world->box(vector3d(0, 0, r.face + 1.0f));
    ai_vehicle_guard_sphere g;
    g.radius = r.radius;
    record().update_guard(&g);
    EXPECT_EQ(hits_of(g), r.hit ? std::vector<uint32_t>{box->handle} : std::vector<uint32_t>{})
        << r.face << " " << r.radius;
    world->drop(box);
  }
}

// What a query keeps: characters only when included, solids by contact,
// nothing exempt (bit 11) and no static geometry.
TEST_F(Guards, QueriesSortHitsIntoCharactersAndSolids) {
  actor* ped = world->pedestrian(vector3d(0, 0, 3));
  actor* box = world->box(vector3d(-1.2f, 0.5f, 3), vector3d(0.5f, 0.5f, 0.5f));
  ai_vehicle_guard_sphere g;
  place_near_guard(record(), g);
  record().update_guard(&g);
  EXPECT_EQ(hits_of(g), (std::vector<uint32_t>{ped->handle, box->handle}));
  EXPECT_EQ(g.character_hit, 1);
  EXPECT_EQ(g.solid_hit, 1);

  g.flags &= ~guard_flag_include_characters;
  record().update_guard(&g);
  EXPECT_EQ(hits_of(g), std::vector<uint32_t>{box->handle});
  EXPECT_EQ(g.character_hit, 0);

  box->flags |= 0x800;
  record().update_guard(&g);
  EXPECT_TRUE(g.hits.empty());
  EXPECT_EQ(g.solid_hit, 0);
}

// A guard whose core runs into a hull (a car close ahead) still finds it.
TEST_F(Guards, AGuardReachingIntoAHullFindsIt) {
  actor* box = world->box(vector3d(0, 0.5f, 3), vector3d(2, 2, 2));
  ai_vehicle_guard_sphere sphere;
  place_near_guard(record(), sphere);
  record().update_guard(&sphere);
  EXPECT_EQ(hits_of(sphere), std::vector<uint32_t>{box->handle}) << "the centre inside";
  ai_vehicle_guard_capsule capsule;
  capsule.a = vector3d(0, 1, 2);
  capsule.b = vector3d(0, 1, 12);
  capsule.radius = 0.5f;
  record().update_guard(&capsule);
  EXPECT_EQ(hits_of(capsule), std::vector<uint32_t>{box->handle}) << "the axis through it";
}

// The capsule's skin (radius 0.5) against a box whose top is at y = 0 and
// whose side is at x = 1, its axis running along the box outside it.
TEST_F(Guards, ACapsuleMeetsWhatItsSkinTouches) {
  actor* box = world->box(vector3d(0, -1, 10));
  struct row {
    float x, y;
    bool hit;
  } rows[] = {{0, 0.4f, true}, {0, 0.6f, false}, {1.4f, -1, true}, {1.6f, -1, false}};
  for (const row& r : rows) {
    ai_vehicle_guard_capsule g;
    g.a = vector3d(r.x, r.y, 2);
    g.b = vector3d(r.x, r.y, 12);
    g.radius = 0.5f;
    record().update_guard(&g);
    EXPECT_EQ(hits_of(g), r.hit ? std::vector<uint32_t>{box->handle} : std::vector<uint32_t>{}) << r.x << " " << r.y;
  }
}

// The masks, the vehicle's own parts, destroyed hits and warned
// pedestrians.
TEST_F(Guards, WhatBlocks) {
  actor* box = world->box(vector3d(0, 0, 40));
  actor* ped = world->pedestrian(vector3d(0, 0, 40));
  actor* gone = world->box(vector3d(0, 0, 50));
  const uint32_t gone_handle = gone->handle;
  world->drop(gone);
  vehicle* other_car = load_car();
  ASSERT_NE(other_car, nullptr);
  entity_base* wheel = member(car, "wheel0");
  ASSERT_NE(wheel, nullptr);
  ASSERT_EQ(wheel->parent, car);

  struct row {
    const char* what;
    std::vector<uint32_t> hits;
    uint32_t ignore, require, flags;
    bool chasing_box, blocked;
  } rows[] = {
      {"a solid", {box->handle}, 0, 0, 0, false, true},
      {"the chase target ignored", {box->handle}, guard_class_chase_target, 0, 0, true, false},
      {"the chase target counted", {box->handle}, 0, 0, 0, true, true},
      {"the chase target required", {box->handle}, 0, guard_class_chase_target, 0, true, true},
      {"required but not the target", {box->handle}, 0, guard_class_chase_target, 0, false, false},
      {"a pedestrian", {ped->handle}, 0, 0, 0, false, true},
      {"a warned pedestrian", {ped->handle}, 0, 0, vehicle_flag_warn_peds, false, false},
      {"own wheel", {wheel->handle}, 0, 0, 0, false, false},
      {"a car without geometry", {other_car->handle}, 0, 0, 0, false, true},
      {"destroyed", {gone_handle}, 0, 0, 0, false, false},
      {"destroyed, then a solid", {gone_handle, box->handle}, 0, 0, 0, false, true},
  };
  for (const row& r : rows) {
    ai_vehicle_guard_sphere g;
    for (uint32_t h : r.hits) g.add_solid_hit(h);
    record().vehicle_flags = r.flags;
    record().purpose = r.chasing_box ? vehicle_purpose_chase : vehicle_purpose_slim;
    record().purpose_argument = r.chasing_box ? box->handle : 0;
    EXPECT_EQ(record().guard_blocked(&g, r.ignore, r.require), r.blocked) << r.what;
  }
  // A held chaser has no target.
  ai_vehicle_guard_sphere g;
  g.add_solid_hit(box->handle);
  record().held = 1;
  EXPECT_TRUE(record().guard_blocked(&g, guard_class_chase_target, 0));
  record().held = 0;
}

// A pedestrian in the near guard stops a plain car; a car with flag bit 2
// tells it to jump aside instead (once moving at 0.5 m/s).
TEST_F(Guards, APedestrianInTheNearGuardBlocksOrIsWarned) {
  actor* ped = world->pedestrian(vector3d(0, 0, 3));
  ai_vehicle_guard_sphere g;
  g.flags = guard_flag_active | guard_flag_warn_peds | guard_flag_include_characters;
  place_near_guard(record(), g);
  record().add_guard(&g);
  record().speed = 5.0f;

  record().update_guards(true);
  EXPECT_TRUE(record().any_guard_blocked(0, 0));
  EXPECT_EQ(take_dodge(ped), 0) << "only with flag bit 2";

  record().vehicle_flags = vehicle_flag_warn_peds;
  record().update_guards(true);
  EXPECT_FALSE(record().any_guard_blocked(0, 0));
  EXPECT_EQ(take_dodge(ped), 1) << "the car is behind the pedestrian, straight on";

  record().speed = 0.4f;
  record().update_guards(true);
  EXPECT_EQ(take_dodge(ped), 0) << "too slow to warn";
  record().update_guards(false);
  EXPECT_EQ(g.hits, std::vector<uint32_t>{ped->handle}) << "no query keeps the hits";
  record().remove_guard(&g);
}

// The direction by where the car is from the pedestrian (who faces +z with
// x to +x); a car on the pedestrian's own spot has no direction (zero
// vector) and counts as beside, behind.
TEST_F(Guards, TheWarningsDirection) {
  actor* ped = world->pedestrian(vector3d(0, 0, 0));
  actor* loner = world->pedestrian(vector3d(0, 0, 0), true, false);
  record().speed = 1.0f;
  struct row {
    vector3d car;
    uint32_t direction;
  } rows[] = {{{0.5f, 0, -3}, 2}, {{-0.5f, 0, 3}, 1}, {{3, 0, 1}, 4}, {{3, 0, -1}, 3}, {{0, 0, 0}, 3}};
  for (const row& r : rows) {
    place(r.car, vector3d(0, 0, 1));
    record().warn_pedestrian(ped);
    EXPECT_EQ(take_dodge(ped), r.direction) << r.car.x << " " << r.car.z;
  }
  record().warn_pedestrian(loner);
  EXPECT_EQ(take_dodge(ped), 0) << "no wander module: nothing to post to";
}

// A chaser is ahead of its target when both drive lanes of one road and it
// lies in front of the target's nose; on the target's own spot (no
// direction) it is not.
TEST_F(Guards, AheadOfTheChasedVehicle) {
  vehicle* target = load_car();
  ASSERT_NE(target, nullptr);
  vehicle_ai* chased = vehicle_ai_attach(target);
  road_segment road{}, other_road{};
  traffic_lane lane{}, beside{}, elsewhere{};
  lane.segment = beside.segment = &road;
  elsewhere.segment = &other_road;
  struct row {
    const char* what;
    vector3d chaser;
    traffic_lane* chaser_lane;
    bool ahead;
  } rows[] = {
      {"in front", {0, 0, 20}, &lane, true},
      {"in front on the next lane", {4, 0, 20}, &beside, true},
      {"behind", {0, 0, 0}, &lane, false},
      {"another road", {0, 0, 20}, &elsewhere, false},
      {"on the target's spot", {0, 0, 10}, &lane, false},
  };
  vehicle_ai_test::driven_car::place(vector3d(0, 0, 0), vector3d(0, 0, 1));
  matrix4x4& t = *target->world_po;
  t = *car->world_po;
  t.m[3][2] = 10.0f;
  chased->record->lane = &lane;
  for (const row& r : rows) {
    record().purpose = vehicle_purpose_chase;
    record().purpose_argument = target->handle;
    record().lane = r.chaser_lane;
    place(r.chaser, vector3d(0, 0, 1));
    EXPECT_EQ(record().ahead_of_target(), r.ahead) << r.what;
  }
  record().held = 1;
  place(vector3d(0, 0, 20), vector3d(0, 0, 1));
  record().lane = &lane;
  EXPECT_FALSE(record().ahead_of_target()) << "held: no target";
  record().held = 0;
  record().lane = nullptr;
  record().purpose = vehicle_purpose_slim;
  vehicle_ai_detach(target);
}

}  // namespace
