#include "natives/entity/entity_transform_natives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "ai/modules/ai_basic_inode.h"
#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/kinds/vehicle.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/physical/physical_interface.h"
#include "natives/native_call_test_support.h"
#include "natives/native_case_table_test_support.h"
#include "physics/collision/queries/query_test_support.h"
#include "render/city/entity_sphere_region_job_type.h"
#include "physics/collision/static_world/region_lists.h"
#include "script/library/script_native_frame.h"
#include "script/script_controller.h"

namespace {

class EntityTransformNatives : public entity_test::world_fixture {};

uint32_t float_word(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

std::vector<uint32_t> with_vectors(uint32_t handle, std::initializer_list<vector3d> vectors) {
  std::vector<uint32_t> args{handle};
  for (const vector3d& v : vectors) {
    args.push_back(float_word(v.x));
    args.push_back(float_word(v.y));
    args.push_back(float_word(v.z));
  }
  return args;
}

std::vector<uint32_t> call(const char* name, const std::vector<uint32_t>& args) {
  return call_listed_native(entity_transform_natives(), name, std::span<const uint32_t>(args));
}

vector3d as_vector(const std::vector<uint32_t>& out) {
  EXPECT_EQ(out.size(), 3u);
  if (out.size() != 3) return vector3d(0.0f, 0.0f, 0.0f);
  return vector3d(word_float(out[0]), word_float(out[1]), word_float(out[2]));
}

vector3d row(const matrix4x4& m, int r) { return vector3d(m.m[r][0], m.m[r][1], m.m[r][2]); }

void expect_near(const vector3d& got, const vector3d& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

// An entity at (3, 0, 4), turned a quarter about y (facing +x), so that a
// setter that changes nothing is told apart from one that resets it.
void place(entity& e) {
  matrix4x4 m;
  matrix4x4_from_vectors(m, vector3d(0, 0, -1), vector3d(0, 1, 0), vector3d(1, 0, 0), vector3d(3, 0, 4));
  e.set_rel_po(m);
}

uint32_t dead_handle() {
  entity gone(string_hash("transform_gone"), 0);
  return gone.handle;
}

// Each facing setter on the normal, vertical, zero and straight-down
// directions: what the entity's world z axis becomes, and whether its
// position stayed. "Unchanged" rows keep the starting facing +x.
TEST_F(EntityTransformNatives, FacingSettersTurnOnlyForUsableDirections) {
  const vector3d start_facing(1, 0, 0);
  const struct {
    const char* native;
    vector3d argument;
    vector3d facing;
  } rows[] = {
      {"slf__entity__set_xz_facing__vector3d__t", {0, 0.5f, -2}, {0, 0, -1}},
      {"slf__entity__set_xz_facing__vector3d__t", {0, 1, 0}, start_facing},
      // The zero vector re-levels along the current facing.
      {"slf__entity__set_xz_facing__vector3d__t", {0, 0, 0}, start_facing},
      // Straight down has no heading once levelled: nothing changes.
      {"slf__entity__set_xz_facing__vector3d__t", {0, -1, 0}, start_facing},
      {"slf__entity__set_xz_facing__vector3d__t", {0, -1, 0.1f}, {0, 0, 1}},
      // A point to face: (3, 9, -6) lies straight toward -z of (3, 0, 4).
      {"slf__entity__set_abs_xz_facing__vector3d__t", {3, 9, -6}, {0, 0, -1}},
      {"slf__entity__set_abs_xz_facing__vector3d__t", {3, 50, 4}, start_facing},
      {"slf__entity__set_abs_xz_facing__vector3d__t", {3, 0, 4.005f}, start_facing},
      {"slf__entity__set_po_facing__vector3d__t", {0, 0, -3}, {0, 0, -1}},
      {"slf__entity__set_po_facing__vector3d__t", {0, 0, 0}, start_facing},
      {"slf__entity__set_rel_po_facing__vector3d__t", {-2, 0, 0}, {-1, 0, 0}},
      {"slf__entity__set_rel_po_facing__vector3d__t", {0.05f, 0, 0}, start_facing},
  };
  for (const auto& r : rows) {
    entity e(string_hash("transform_facing"), 0);
    place(e);
    call(r.native, with_vectors(e.handle, {r.argument}));
    const std::string what = std::string(r.native) + " (" + std::to_string(r.argument.x) + ", " +
                             std::to_string(r.argument.y) + ", " + std::to_string(r.argument.z) + ")";
    expect_near(row(*e.world_po, 2), r.facing, what.c_str());
    expect_near(row(*e.world_po, 1), vector3d(0, 1, 0), what.c_str());
    expect_near(row(*e.world_po, 3), vector3d(3, 0, 4), what.c_str());
    // Whatever it did, the frame stays orthonormal.
    EXPECT_NEAR(row(*e.world_po, 0).length(), 1.0f, 1e-4f) << what;
  }
}

// The facing with an up direction: the y axis becomes the up, z the facing
// across it; parallel or too short arguments change nothing.
TEST_F(EntityTransformNatives, SetFacingTakesTheUpDirectionAndRefusesParallelOnes) {
  const char* name = "slf__entity__set_facing__vector3d__vector3d__t";
  const struct {
    vector3d facing, up, want_z, want_y;
  } rows[] = {
      {{0, 1, -1}, {1, 0, 0}, {0, 0.7071068f, -0.7071068f}, {1, 0, 0}},
      {{0, 0, 2}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {{0.05f, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}},
      {{0, 0, 1}, {0, 0.05f, 0}, {1, 0, 0}, {0, 1, 0}},
  };
  for (const auto& r : rows) {
    entity e(string_hash("transform_set_facing"), 0);
    place(e);
    call(name, with_vectors(e.handle, {r.facing, r.up}));
    expect_near(row(*e.world_po, 2), r.want_z, "z");
    expect_near(row(*e.world_po, 1), r.want_y, "y");
    expect_near(row(*e.world_po, 3), vector3d(3, 0, 4), "position");
  }
}

struct particle_like : entity {
  particle_like() : entity(string_hash("transform_particle"), 0) {}
  uint32_t get_flavor() const override { return 7; }
};

// Getters read world or local rows; a particle faces along y; a dead
// handle gives the neutral value of each.
TEST_F(EntityTransformNatives, GettersReadTheRowsAndGiveZeroForADeadHandle) {
  entity parent(string_hash("transform_parent"), 0);
  matrix4x4 shifted;
  matrix4x4_translation(shifted, vector3d(10, 0, 0));
  parent.set_rel_po(shifted);
  entity child(string_hash("transform_child"), 0);
  place(child);
  child.set_parent_rel(&parent);
  particle_like spark;
  place(spark);

  expect_near(as_vector(call("slf__entity__get_abs_position__t", {child.handle})), vector3d(3, 0, 4), "abs");
  expect_near(as_vector(call("slf__entity__get_rel_position__t", {child.handle})), vector3d(-7, 0, 4), "rel");
  expect_near(as_vector(call("slf__entity__get_x_facing__t", {child.handle})), vector3d(0, 0, -1), "x");
  expect_near(as_vector(call("slf__entity__get_rel_z_facing__t", {child.handle})), vector3d(1, 0, 0), "rel z");
  expect_near(as_vector(call("slf__entity__get_facing__t", {child.handle})), vector3d(1, 0, 0), "facing");
  expect_near(as_vector(call("slf__entity__get_facing__t", {spark.handle})), vector3d(0, 1, 0), "particle");
  EXPECT_EQ(call("slf__entity__get_parent__t", {child.handle}), std::vector<uint32_t>{parent.handle});
  EXPECT_EQ(call("slf__entity__get_parent__t", {parent.handle}), std::vector<uint32_t>{0});
  // Not a member: the entity answers for itself.
  EXPECT_EQ(call("slf__entity__get_conglom_owner__t", {child.handle}), std::vector<uint32_t>{child.handle});
  // The hero keeps no anchor, whoever asks.
  EXPECT_EQ(call("slf__entity__get_last_anchor__t", {child.handle}), std::vector<uint32_t>{0});

  const uint32_t dead = dead_handle();
  for (const char* name : {"slf__entity__get_abs_position__t", "slf__entity__get_rel_position__t",
                           "slf__entity__get_y_facing__t", "slf__entity__get_rel_x_facing__t",
                           "slf__entity__get_facing__t", "slf__entity__get_visual_center__t"})
    expect_near(as_vector(call(name, {dead})), vector3d(0, 0, 0), name);
  for (const char* name : {"slf__entity__get_parent__t", "slf__entity__get_conglom_owner__t",
                           "slf__entity__get_vehicle__t", "slf__entity__get_last_anchor__t",
                           "slf__entity__get_visual_radius__t"})
    EXPECT_EQ(call(name, {dead}), std::vector<uint32_t>{0}) << name;
  expect_near(as_vector(call("slf__entity__get_rel_velocity__entity__t", {child.handle, dead})),
              vector3d(0, 0, 0), "rel velocity");
  // Setters on a dead handle touch nothing and still balance the stack.
  call("slf__entity__set_xz_facing__vector3d__t", with_vectors(dead, {vector3d(1, 0, 0)}));
  call("slf__entity__set_parent__entity__t", {dead, parent.handle});
}

// get_vehicle answers a slim actor that its AI says is in a car with the
// vehicle it hangs under, directly or through a member of the vehicle.
TEST_F(EntityTransformNatives, GetVehicleAnswersASeatedSlimActorsCar) {
  vehicle* car = query_test::make_in_place<vehicle>();
  entity seat(string_hash("transform_seat"), 0);
  seat.set_parent_rel(car);
  seat.flags |= entity_base::flag_member;
  entity crate(string_hash("transform_crate"), 0);
  struct vehicle_case {
    const char* name;
    entity_base* parent;
    bool slim;
    bool in_car;
    uint32_t want;
  };
  const vehicle_case cases[] = {
      {"seated under the car", car, true, true, car->handle},
      {"seated on a member of the car", &seat, true, true, car->handle},
      {"not in a car", car, true, false, 0},
      {"not a slim actor", car, false, true, 0},
      {"under something else", &crate, true, true, 0},
      {"no parent", nullptr, true, true, 0},
  };
  for (const vehicle_case& c : cases) {
    ai_test::ai_actor rider("transform_rider");
    rider.core->owner = &rider;
    rider.core->add_inode(new ai_basic_inode());
    ai_set_ai_flag(&rider, compute_string_hash("is_slim_actor"), c.slim);
    ai_set_ai_flag(&rider, compute_string_hash("currently_in_car"), c.in_car);
    if (c.parent != nullptr) rider.set_parent_rel(c.parent);
    EXPECT_EQ(call("slf__entity__get_vehicle__t", {rider.handle}), std::vector<uint32_t>{c.want}) << c.name;
    rider.set_parent_rel(nullptr);
  }
  seat.set_parent_rel(nullptr);
  // A member's matrix is its owner's to free: the seat is a member only
  // for the table above.
  seat.flags &= ~entity_base::flag_member;
  query_test::drop_in_place(car);
}

// set_parent puts the entity at the new parent's origin with its own local
// axes; set_parent_rel keeps its world placement; a dead parent unlinks.
TEST_F(EntityTransformNatives, ParentingMovesOrKeepsTheWorldPlacement) {
  entity parent(string_hash("transform_parent"), 0);
  matrix4x4 shifted;
  matrix4x4_translation(shifted, vector3d(10, 2, 0));
  parent.set_rel_po(shifted);

  entity moved(string_hash("transform_moved"), 0);
  place(moved);
  call("slf__entity__set_parent__entity__t", {moved.handle, parent.handle});
  EXPECT_EQ(moved.parent, &parent);
  expect_near(row(*moved.world_po, 3), vector3d(10, 2, 0), "set_parent position");
  expect_near(row(*moved.world_po, 2), vector3d(1, 0, 0), "set_parent facing");

  entity kept(string_hash("transform_kept"), 0);
  place(kept);
  call("slf__entity__set_parent_rel__entity__t", {kept.handle, parent.handle});
  EXPECT_EQ(kept.parent, &parent);
  expect_near(row(*kept.world_po, 3), vector3d(3, 0, 4), "set_parent_rel position");

  call("slf__entity__set_parent__entity__t", {moved.handle, dead_handle()});
  EXPECT_EQ(moved.parent, nullptr);
  call("slf__entity__set_parent_rel__entity__t", {kept.handle, 0});
  EXPECT_EQ(kept.parent, nullptr);
  expect_near(row(*kept.world_po, 3), vector3d(3, 0, 4), "unparented position");
}

test_district parenting_west, parenting_east;

// West of x = 100 is one district, east of it the other.
int32_t parenting_districts(const vector3d& centre, float, region** out, uint32_t max) {
  if (max == 0) return 0;
  out[0] = centre.x < 100.0f ? &parenting_west : &parenting_east;
  return 1;
}

// An actor linked under a parent in another district is filed there at
// once, by either native, before any region pass runs.
TEST_F(EntityTransformNatives, AnActorParentedAcrossADistrictIsFiledThereAtOnce) {
  parenting_west = test_district{};
  parenting_east = test_district{};
  region_record_services s = region_records();
  s.regions_for_sphere = parenting_districts;
  region_records.install(s);
  entity parent(string_hash("transform_far_parent"), 0);
  matrix4x4 shifted;
  matrix4x4_translation(shifted, vector3d(300, 0, 0));
  parent.set_rel_po(shifted);
  // set_parent moves the actor to the parent's origin; set_parent_rel keeps
  // him where he stands, east, while his list still names the west.
  const std::pair<const char*, float> rows[] = {{"slf__entity__set_parent__entity__t", 20.0f},
                                                {"slf__entity__set_parent_rel__entity__t", 320.0f}};
  for (const auto& [native, x] : rows) {
    actor a(string_hash("transform_linked_actor"), 0);
    a.set_abs_position(vector3d(20, 0, 0));
    ASSERT_TRUE(entity_update_regions(&a));
    a.set_abs_position(vector3d(x, 0, 0));
    ASSERT_EQ(a.regions[0], &parenting_west);
    call(native, {a.handle, parent.handle});
    ASSERT_EQ(a.region_count, 1u) << native;
    EXPECT_EQ(a.regions[0], &parenting_east) << native;
  }
  region_records.reset();
}

// Every facing setter tells an animated actor's locomotion its new world
// facing (vector 143 of layer 0), or it would turn the actor back; a
// refused direction and an actor without the module write nothing.
TEST_F(EntityTransformNatives, FacingSettersTellTheActorsLocomotionTheNewFacing) {
  const struct {
    const char* native;
    std::vector<vector3d> arguments;
    bool written;
    vector3d facing;
  } rows[] = {
      {"slf__entity__set_xz_facing__vector3d__t", {{0, 0, -1}}, true, {0, 0, -1}},
      {"slf__entity__set_xz_facing__vector3d__t", {{0, -1, 0}}, false, {}},
      {"slf__entity__set_abs_xz_facing__vector3d__t", {{13, 0, 0}}, true, {1, 0, 0}},
      {"slf__entity__set_facing__vector3d__vector3d__t", {{-1, 0, 0}, {0, 1, 0}}, true, {-1, 0, 0}},
      {"slf__entity__set_po_facing__vector3d__t", {{0, 0, 1}}, true, {0, 0, 1}},
      {"slf__entity__set_rel_po_facing__vector3d__t", {{1, 0, 0}}, true, {1, 0, 0}},
  };
  for (const auto& r : rows) {
    ai_test::ai_actor walker("transform_walker");
    matrix4x4 m;
    matrix4x4_translation(m, vector3d(3, 0, 0));
    walker.set_rel_po(m);
    als_stand_in::scripted_system logic;
    auto* als = static_cast<als_inode*>(walker.core->add_inode(new als_inode()));
    ASSERT_NE(als, nullptr);
    als->system = &logic.system;
    std::vector<uint32_t> args{walker.handle};
    for (const vector3d& v : r.arguments)
      for (float f : {v.x, v.y, v.z}) args.push_back(float_word(f));
    call(r.native, args);
    ASSERT_EQ(logic.base.vector_writes.size(), r.written ? 1u : 0u) << r.native;
    if (!r.written) continue;
    EXPECT_EQ(logic.base.vector_writes[0].first, 143u) << r.native;
    expect_near(logic.base.vector_writes[0].second, r.facing, r.native);
  }
  // Without the module the setter still turns the actor.
  ai_test::ai_actor plain("transform_plain");
  call("slf__entity__set_xz_facing__vector3d__t", with_vectors(plain.handle, {vector3d(1, 0, 0)}));
  expect_near(row(*plain.world_po, 2), vector3d(1, 0, 0), "without the module");
}

// Velocities go to an actor's physical interface, in its own axes or as
// given; the relative velocity is read back through another's axes. An
// entity that is no actor keeps none.
TEST_F(EntityTransformNatives, VelocitiesGoToAnActorsPhysicalInterface) {
  actor mover(string_hash("transform_mover"), 0);
  place(mover);  // facing +x, x axis -z
  physical_interface* physical = create_physical_interface_on_demand(&mover);
  ASSERT_NE(physical, nullptr);
  entity turned(string_hash("transform_turned"), 0);
  place(turned);
  vector3d got;

  call("slf__entity__set_velocity__vector3d__t", with_vectors(mover.handle, {vector3d(1, 2, 3)}));
  physical->get_velocity(got);
  expect_near(got, vector3d(3, 2, -1), "own axes");
  call("slf__entity__set_abs_velocity__vector3d__t", with_vectors(mover.handle, {vector3d(1, 2, 3)}));
  physical->get_velocity(got);
  expect_near(got, vector3d(1, 2, 3), "world");
  // (1, 2, 3) through the turned entity's axes: 1 (0,0,-1) + 2 (0,1,0) + 3 (1,0,0).
  expect_near(as_vector(call("slf__entity__get_rel_velocity__entity__t", {mover.handle, turned.handle})),
              vector3d(3, 2, -1), "relative");
  expect_near(as_vector(call("slf__entity__get_rel_velocity__entity__t", {turned.handle, mover.handle})),
              vector3d(0, 0, 0), "without an interface");
}

const void* g_camera = nullptr;
float g_held_stamp = 0.0f;

// The free debug camera held by another thread (its stamp differs from
// the caller's 0) is neither turned nor re-parented, yet every native
// finishes with the stack balanced; held by the caller's stamp it obeys.
TEST_F(EntityTransformNatives, ADebugCameraHeldByAnotherThreadIsNotMoved) {
  entity camera(string_hash("transform_camera"), 0);
  entity parent(string_hash("transform_parent"), 0);
  place(camera);
  script_hero_services services = script_hero();
  services.debug_camera_entity = [] { return g_camera; };
  services.debug_camera_held_stamp = [] { return g_held_stamp; };
  scoped_install<script_hero_services> installed{script_hero, services};
  g_camera = &camera;
  for (const float stamp : {1.0f, std::nanf("")}) {
    g_held_stamp = stamp;
    call("slf__entity__set_abs_xz_facing__vector3d__t", with_vectors(camera.handle, {vector3d(3, 0, -6)}));
    call("slf__entity__set_xz_facing__vector3d__t", with_vectors(camera.handle, {vector3d(0, 0, -1)}));
    call("slf__entity__set_po_facing__vector3d__t", with_vectors(camera.handle, {vector3d(0, 0, -1)}));
    call("slf__entity__look_at__vector3d__t", with_vectors(camera.handle, {vector3d(3, 0, -6)}));
    call("slf__entity__set_parent__entity__t", {camera.handle, parent.handle});
    expect_near(row(*camera.world_po, 2), vector3d(1, 0, 0), "held elsewhere");
    EXPECT_EQ(camera.parent, nullptr);
  }
  g_held_stamp = 0.0f;
  call("slf__entity__set_abs_xz_facing__vector3d__t", with_vectors(camera.handle, {vector3d(3, 0, -6)}));
  expect_near(row(*camera.world_po, 2), vector3d(0, 0, -1), "held by the caller");
  // Another entity is never held back by the camera's owner.
  g_held_stamp = 1.0f;
  entity other(string_hash("transform_other"), 0);
  place(other);
  call("slf__entity__look_at__vector3d__t", with_vectors(other.handle, {vector3d(3, 0, -6)}));
  expect_near(row(*other.world_po, 2), vector3d(0, 0, -1), "other entity");
}

}  // namespace

namespace {

// Through the script machine: each native's argument layout, its result
// for a live and a dead entity, and a stack left as the call found it.
constexpr const char* transform_rows = R"(
entity__get_abs_position     | dead             | one_actor | vec 0 0 0 | -        | 1
entity__get_rel_position     | dead             | one_actor | vec 0 0 0 | -        | 1
entity__get_x_facing         | dead             | one_actor | vec 0 0 0 | -        | 1
entity__get_rel_z_facing     | dead             | one_actor | vec 0 0 0 | -        | 1
entity__get_y_facing         | actor0           | one_actor | vec 0 1 0 | -        | 1
entity__get_y_facing         | dead             | one_actor | vec 0 0 0 | -        | 1
entity__get_z_facing         | actor0           | one_actor | vec 0 0 1 | -        | 1
entity__get_z_facing         | dead             | one_actor | vec 0 0 0 | -        | 1
entity__get_rel_x_facing     | actor0           | one_actor | vec 1 0 0 | -        | 1
entity__get_rel_x_facing     | dead             | one_actor | vec 0 0 0 | -        | 1
entity__get_rel_y_facing     | actor0           | one_actor | vec 0 1 0 | -        | 1
entity__get_rel_y_facing     | dead             | one_actor | vec 0 0 0 | -        | 1
entity__get_facing           | dead             | one_actor | vec 0 0 0 | -        | 1
entity__get_visual_center    | dead             | one_actor | vec 0 0 0 | -        | 1
entity__get_visual_radius    | dead             | one_actor | num 0     | -        | 1
entity__get_rel_velocity__entity | actor0 dead  | one_actor | vec 0 0 0 | -        | 1
entity__get_rel_velocity__entity | actor0 actor0 | one_actor | vec 0 0 0 | -       | 1
entity__get_parent           | actor0           | one_actor | null      | -        | 1
entity__get_parent           | dead             | one_actor | null      | -        | 1
entity__get_conglom_owner    | actor0           | one_actor | actor0    | -        | 1
entity__get_conglom_owner    | dead             | one_actor | null      | -        | 1
entity__get_vehicle          | actor0           | one_actor | null      | -        | 1
entity__get_last_anchor      | actor0           | one_actor | null      | -        | 1
entity__compute_sector       | actor0           | one_actor | none      | frames=1 | 1
entity__set_parent__entity   | actor0 actor1    | two_actors | none     | frames=1 | 1
entity__set_parent_rel__entity | actor0 dead    | one_actor | none      | frames=1 | 1
entity__set_velocity__vector3d | actor0 vec 1 2 3 | one_actor | none    | frames=1 | 1
entity__set_abs_velocity__vector3d | dead vec 1 2 3 | one_actor | none  | frames=1 | 1
entity__look_at__vector3d    | actor0 vec 5 0 5 | one_actor | none      | frames=1 | 1
entity__set_xz_facing__vector3d | actor0 vec 0 -1 0 | one_actor | none  | frames=1 | 1
entity__set_abs_xz_facing__vector3d | dead vec 1 0 0 | one_actor | none | frames=1 | 1
entity__set_facing__vector3d__vector3d | actor0 vec 0 0 1 vec 0 1 0 | one_actor | none | frames=1 | 1
entity__set_po_facing__vector3d | actor0 vec 1 0 0 | one_actor | none    | frames=1 | 1
entity__set_rel_po_facing__vector3d | dead vec 1 0 0 | one_actor | none | frames=1 | 1
)";

TEST(EntityTransformNativeRows, EachNativeAnswersItsRows) {
  native_case_run_table(transform_rows, entity_transform_natives());
}

}  // namespace
