#include "interfaces/standing_interface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "anim/controller/animation_controller.h"
#include "entity/actor/actor_test_support.h"
#include "core/memory/heap.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/runtime/entity_interface_link.h"
#include "interfaces/runtime/entity_interface_test_support.h"
#include "interfaces/runtime/interface_save_data.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/time_interface.h"
#include "physics/actor_collision_services.h"
#include "physics/collision/entities/capsule_updater.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision/queries/query_test_support.h"
#include "physics/collision/static_world/static_world_test_support.h"
#include "physics/game/phys_records.h"
#include "physics/game/physics_world.h"

namespace {

using static_world_test::box_leaf;

// The floors the probes stand on: a flat floor with its top at y = 0 over
// x < 10, and a step 0.15 high beyond it. Face bytes of the floor 10..15.
std::vector<static_box_leaf_desc> floors() {
  static_box_leaf_desc floor = box_leaf(vector3d(-40, -1, -40), vector3d(10, 0, 40));
  for (int i = 0; i < 6; ++i) floor.surface[i] = static_cast<uint8_t>(10 + i);
  const static_box_leaf_desc step = box_leaf(vector3d(10, -1, -40), vector3d(40, 0.15f, 40));
  return {floor, step};
}

bool g_ai_core = false;
float g_water_level = -10000.0f;

class Standing : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    the_entity_grid().clear();
    world = std::make_unique<static_world_test::loaded_world>(floors());
    ASSERT_TRUE(world->ok());
    owner = query_test::make_in_place<conglomerate>();
    pose.set_identity();
    owner->world_po = owner->local_po = &pose;
    entity_test::add_entity(&place, owner);
    si = create_standing_interface_on_demand(owner);
    si->set_floor_offset_override(1.0f);
    si->set_num(string_hash("ALLOW_MANAGE_STANDING"), 1.0f, 0);
    interfaces_ai_services ai = answering_nothing<interfaces_ai_services>();
    ai.has_ai_core = [](const entity_base*) { return g_ai_core; };
    ai.water_level = [](const entity_base*) { return g_water_level; };
    ai.keep_at_water_level = [](const entity_base*) { return int32_t(1); };
    ai_install = std::make_unique<scoped_install<interfaces_ai_services>>(interfaces_ai, ai);
    g_ai_core = false;
    g_water_level = -10000.0f;
  }
  void TearDown() override {
    ai_install.reset();
    if (physical_interface* pi = find_physical_interface(owner)) pi->prop_record = nullptr;
    entity_test::remove_entity(&place, owner);
    // Parenting gave the owner a world matrix of its own; it is freed with
    // the entity, which these tests take apart by hand.
    if (owner->world_po != owner->local_po && (owner->flags2 & entity_base::flags2_world_po_not_owned) == 0)
      heap_free(owner->world_po);
    delete owner->interfaces;
    owner->interfaces = nullptr;
    // A render scale gave the owner an extension of its own on the heap.
    actor_test::free_heap_extension(owner);
    query_test::drop_in_place(owner);
    world.reset();
    the_entity_grid().clear();
    entity_test::world_fixture::TearDown();
  }
  // A falling owner: a physical interface with gravity and a downward speed.
  physical_interface* falling() {
    physical_interface* pi = create_physical_interface_on_demand(owner);
    pi->set_gravity_enabled(true);
    pi->velocity = vector3d(0, -1, 0);
    return pi;
  }
  void put(const vector3d& p) { po_set_position(pose, p); }
  float y() const { return pose.m[3][1]; }

  std::unique_ptr<static_world_test::loaded_world> world;
  test_district place;
  matrix4x4 pose;
  conglomerate* owner = nullptr;
  standing_interface* si = nullptr;
  std::unique_ptr<scoped_install<interfaces_ai_services>> ai_install;
  phys_entity_record record{};  // a prop's record without bodies
};

TEST_F(Standing, ANewInterfaceStartsUnmanagedAndNotStanding) {
  standing_interface fresh;
  float v = 5.0f;
  EXPECT_TRUE(fresh.get_num(string_hash("FLOOR_OFFSET_SCALE"), v, 0));
  EXPECT_EQ(v, 0.0f);
  EXPECT_FALSE(fresh.is_standing());
  EXPECT_EQ(fresh.surface_id, -1);
  EXPECT_EQ(fresh.get_standing_parent(), nullptr);
}

// The names as the table gives them, the two render-scale spellings and the
// one-way "ALLOW_ADV_STANDING" pinned.
TEST_F(Standing, NamedValues) {
  struct row {
    const char* name;
    float value;
    bool set_result;
    uint32_t bit;  // set after the write (0: no flag)
  };
  const row rows[] = {
      {"FLOOR_OFFSET_USE_RENDER_SCALE", 1.0f, false, 0},
      {"FLOOR_OFFSET_USES_RENDER_SCALE", 0.0f, true, standing_interface::flag_uses_render_scale},
      {"ALLOW_ADV_STANDING", 0.0f, true, standing_interface::flag_adv_standing},
      {"ALLOW_SWIMMING", 1.0f, true, standing_interface::flag_allow_swimming},
      {"SIMPLE_STANDING", 2.0f, true, standing_interface::flag_simple},
      {"NOT_A_NAME", 1.0f, false, 0},
  };
  for (const row& r : rows) {
    standing_interface s;
    const uint32_t before = s.flags;
    EXPECT_EQ(s.set_num(string_hash(r.name), r.value, 0), r.set_result) << r.name;
    EXPECT_EQ(s.flags & ~before, r.bit) << r.name;
  }
  standing_interface s;
  float out = 7.0f;
  EXPECT_FALSE(s.get_num(string_hash("FLOOR_OFFSET_USE_RENDER_SCALE"), out, 0));
  EXPECT_EQ(out, 7.0f);
  EXPECT_EQ(s.flags & standing_interface::flag_uses_render_scale, 0u) << "a get changes nothing";
  EXPECT_FALSE(s.get_num(string_hash("FLOOR_OFFSET_USES_RENDER_SCALE"), out, 0));
  EXPECT_TRUE(s.get_num(string_hash("ALLOW_SWIMMING"), out, 0));
  EXPECT_EQ(out, 7.0f) << "switches answer without writing";
  s.set_num(string_hash("ALLOW_SWIMMING"), 1.0f, 0);
  s.set_num(string_hash("ALLOW_SWIMMING"), 0.0f, 0);
  EXPECT_EQ(s.flags & standing_interface::flag_allow_swimming, 0u);
}

TEST_F(Standing, AResetKeepsOnlyItsSettings) {
  si->flags = 0xffffffffu;
  si->standing_parent = 99;
  si->hold_timer = 3.0f;
  si->reset();
  EXPECT_EQ(si->flags, standing_interface::kept_by_reset);
  EXPECT_EQ(si->flags & 0x3fu, 0x11u) << "bits 0 and 4 kept, 1-3 and 5 cleared";
  EXPECT_EQ(si->standing_parent, 0u);
  EXPECT_EQ(si->hold_timer, 0.0f);
  EXPECT_EQ(standing_interface_registry()->size(), 1u) << "registered once";
}

TEST_F(Standing, FloorOffsetRule) {
  si->set_floor_offset_override(0.0f);
  EXPECT_EQ(si->get_floor_offset(), 1.0f) << "an actor without animation answers 1";
  si->set_floor_offset_override(1.2f);
  physical_interface* pi = create_physical_interface_on_demand(owner);
  pi->prop_record = &record;
  EXPECT_EQ(si->get_floor_offset(), 1.2f) << "the override whatever the physics";
  si->set_floor_offset_override(0.0f);
  EXPECT_EQ(si->get_floor_offset(), 0.25f) << "body physics";
  pi->prop_record = nullptr;
  si->set_floor_offset_override(0.9f);
  si->set_num(string_hash("FLOOR_OFFSET_USES_RENDER_SCALE"), 0.0f, 0);
  owner->set_render_scale(vector3d(1, 2, 1));
  EXPECT_FLOAT_EQ(si->get_floor_offset(), 1.8f);
  EXPECT_FLOAT_EQ(si->floor_offset, 1.8f) << "stored";
  EXPECT_EQ(si->get_base_floor_offset(), 1.0f) << "no override, no scale";
}

TEST_F(Standing, FloorOffsetWithTheOwnersPhysicalInterfaceHandedIn) {
  physical_interface* pi = create_physical_interface_on_demand(owner);
  struct row {
    float override_value;
    bool body;
    float expected;
  };
  for (const row& r : {row{0.0f, false, 1.0f}, row{0.0f, true, 0.25f}, row{1.2f, true, 1.2f}, row{0.7f, false, 0.7f}}) {
    si->set_floor_offset_override(r.override_value);
    pi->prop_record = r.body ? &record : nullptr;
    const float looked_up = si->get_floor_offset();
    EXPECT_EQ(si->get_floor_offset(pi), looked_up) << r.override_value << " " << r.body;
    EXPECT_EQ(looked_up, r.expected);
    EXPECT_EQ(si->floor_offset, r.expected) << "stored";
  }
  // What was handed in is what decides: no interface means no body physics.
  pi->prop_record = &record;
  si->set_floor_offset_override(0.0f);
  EXPECT_EQ(si->get_floor_offset(nullptr), 1.0f);
  EXPECT_EQ(si->get_base_floor_offset(nullptr), 1.0f);
  EXPECT_EQ(si->get_base_floor_offset(pi), 0.25f);
  pi->prop_record = nullptr;
}

TEST_F(Standing, RegistryIsMadeByTheFirstAndFreedWithTheLast) {
  ASSERT_NE(standing_interface_registry(), nullptr);
  {
    standing_interface other;
    EXPECT_EQ(standing_interface_registry_copy().size(), 2u);
    EXPECT_EQ(standing_interface_registry_copy()[1], &other);
  }
  EXPECT_EQ(standing_interface_registry_copy().size(), 1u);
  delete owner->interfaces;
  owner->interfaces = nullptr;
  EXPECT_EQ(standing_interface_registry(), nullptr);
}

// The probe's edges over the floor fixture. Heights are of the feet above
// the floor (origin = floor + offset + gap).
TEST_F(Standing, FallingProbeSnapsWithinItsLimits) {
  struct row {
    const char* what;
    float x;          // < 10 over the floor, > 10 over the step
    float gap;        // feet above the low floor
    float offset;     // floor offset override
    bool stood;       // standing the frame before
    bool forced;
    float snap_limit;
    uint32_t extra_flags;
    bool stands;
    float floor_top;  // where the feet end when it stands
  };
  const row rows[] = {
      {"0.15 above, stood before (limit 1.25)", 0, 0.15f, 1.0f, true, false, -1, 0, true, 0},
      {"0.3 above, not standing (limit 0.2)", 0, 0.3f, 1.0f, false, false, -1, 0, false, 0},
      {"0.3 above, stood before", 0, 0.3f, 1.0f, true, false, -1, 0, true, 0},
      {"forced with no limit snaps within reach", 0, 0.9f, 1.0f, false, true, -1, 0, true, 0},
      {"forced with a limit below the gap", 0, 0.9f, 1.0f, false, true, 0.5f, 0, false, 0},
      {"an offset of 0.01 is probed as 0.05", 0, 0.1f, 0.01f, false, false, -1, 0, true, 0},
      {"up a step of 0.15", 15, 0.0f, 1.0f, true, false, -1, 0, true, 0.15f},
      {"no snapping: never unforced", 0, 0.05f, 1.0f, true, false, -1, standing_interface::flag_no_snap, false, 0},
      {"no snapping, forced with a limit", 0, 0.05f, 1.0f, true, true, 0.5f, standing_interface::flag_no_snap, false,
       0},
      {"no snapping, forced without a limit", 0, 0.05f, 1.0f, true, true, -1, standing_interface::flag_no_snap, true,
       0},
  };
  for (const row& r : rows) {
    physical_interface* pi = falling();
    si->set_floor_offset_override(r.offset);
    const float offset = std::max(r.offset, 0.05f);
    put(vector3d(r.x, offset + r.gap, 0));
    si->flags = standing_interface::flag_allow_manage | r.extra_flags | (r.stood ? standing_interface::flag_standing : 0);
    si->manage_standing(0.01f, r.forced, r.snap_limit);
    EXPECT_EQ(si->is_standing(), r.stands) << r.what;
    if (r.stands) {
      EXPECT_NEAR(y(), r.floor_top + offset, 1e-4f) << r.what;
      EXPECT_EQ(pi->velocity.y, 0.0f) << r.what << ": the velocity stops";
      EXPECT_NEAR(si->floor_height, r.floor_top, 1e-4f) << r.what;
    }
  }
}

// The decision rule on floors the box fixture cannot tilt.
TEST_F(Standing, SnapDecision) {
  struct row {
    const char* what;
    uint32_t flags;
    float floor_y, normal_y, gap, limit;
    bool forced;
    float snap_limit;
    bool gravity;
    float v_dot_g;
    bool snaps;
  };
  const uint32_t adv = standing_interface::flag_adv_standing;
  const row rows[] = {
      {"normal y 0.7 is too steep", 0, 0, 0.7f, 0.0f, 0.2f, false, -1, true, 1, false},
      {"normal y 0.71 is walkable", 0, 0, 0.71f, 0.0f, 0.2f, false, -1, true, 1, true},
      {"no floor", 0, -10000, 1, 0.0f, 0.2f, true, -1, true, 1, false},
      {"moving up: limit 0.0001", 0, 0, 1, 0.001f, 0.0001f, false, -1, true, 1, false},
      {"moving up, forced with no limit", 0, 0, 1, 0.5f, 0.0001f, true, -1, true, 1, true},
      {"advanced, forced: |gap| within the limit", adv, 0, 0.2f, -0.4f, 0, true, 0.5f, true, 0, true},
      {"advanced, forced, no limit: 100", adv, 0, 0.2f, 9.0f, 0, true, -1, true, 0, true},
      {"advanced, no gravity: within 1", adv, 0, 0.2f, 0.9f, 0, false, -1, false, 0, true},
      {"advanced, gravity, moving against it", adv, 0, 0.2f, 0.1f, 0, false, -1, true, -1, false},
      {"advanced, gravity, falling, within 0.25", adv, 0, 0.2f, 0.1f, 0, false, -1, true, 1, true},
      {"advanced, gap of 10", adv, 0, 1, 10.0f, 0, true, -1, true, 1, false},
  };
  for (const row& r : rows)
    EXPECT_EQ(standing_snap_decision(r.flags, r.floor_y, r.normal_y, r.gap, r.limit, r.forced, r.snap_limit,
                                     r.gravity, r.v_dot_g),
              r.snaps)
        << r.what;
}

TEST_F(Standing, NotFallingWithGravityIsNotKeptOnTheFloor) {
  physical_interface* pi = falling();
  pi->velocity = vector3d(0, 0, 0);
  put(vector3d(0, 1.0f, 0));
  si->flags |= standing_interface::flag_standing;
  si->manage_standing(0.01f, false, -1.0f);
  EXPECT_FALSE(si->is_standing());
  EXPECT_EQ(si->flags & standing_interface::flag_was_standing, standing_interface::flag_was_standing);
}

TEST_F(Standing, AFloorHitCarriesTheTopFacesSurfaceId) {
  falling();
  put(vector3d(0, 1.1f, 0));
  si->manage_standing(0.01f, false, -1.0f);
  ASSERT_TRUE(si->is_standing());
  EXPECT_EQ(si->surface_id, 12) << "face +y of the floor";
}

TEST_F(Standing, AnOwnerCarriedBySomethingElseStandsWithoutAProbe) {
  entity_base* vehicle = query_test::make_in_place<conglomerate>();
  matrix4x4 vehicle_pose;
  vehicle_pose.set_identity();
  vehicle->world_po = vehicle->local_po = &vehicle_pose;
  put(vector3d(500, 50, 500));  // over no floor at all
  owner->set_parent(vehicle);
  si->manage_standing(0.01f, false, -1.0f);
  EXPECT_TRUE(si->is_standing());
  EXPECT_EQ(y(), 50.0f) << "not moved";
  owner->set_parent(nullptr);
  query_test::drop_in_place(vehicle);
}

TEST_F(Standing, StandingParentOfADestroyedOrReplacedEntity) {
  g_ai_core = true;
  entity_base* a = query_test::make_in_place<conglomerate>();
  entity_base* b = query_test::make_in_place<conglomerate>();
  matrix4x4 pa, pb;
  pa.set_identity();
  pb.set_identity();
  a->world_po = a->local_po = &pa;
  b->world_po = b->local_po = &pb;
  si->set_standing_parent(a);
  EXPECT_EQ(owner->parent, a);
  EXPECT_EQ(si->get_standing_parent(), a);
  // Meanwhile parented elsewhere: the handle goes, the parent stays.
  owner->set_parent(b);
  si->set_standing_parent(nullptr);
  EXPECT_EQ(si->standing_parent, 0u);
  EXPECT_EQ(owner->parent, b);
  owner->set_parent(nullptr);
  // A destroyed standing parent reads as none and its handle is cleared.
  si->standing_parent = a->handle;
  entity_handle_release(&a->handle);
  EXPECT_EQ(si->get_standing_parent(), nullptr);
  EXPECT_EQ(si->standing_parent, 0u);
  // Its handle is gone already (a second release does nothing); the drop
  // also frees the list the parenting gave it.
  query_test::drop_in_place(a);
  query_test::drop_in_place(b);
}

TEST_F(Standing, BodyProbeWaitsForRest) {
  physical_interface* pi = create_physical_interface_on_demand(owner);
  pi->prop_record = &record;
  si->set_floor_offset_override(0.0f);  // 0.25 under body physics
  put(vector3d(0, 0.25f + 0.4f, 0));
  pi->rest_timer = 0.2f;
  si->manage_standing(0.01f, false, -1.0f);
  EXPECT_FALSE(si->is_standing()) << "not probed before 0.25 s of rest";
  EXPECT_EQ(si->floor_height, standing_interface::no_floor_height);
  pi->rest_timer = 0.3f;
  si->manage_standing(0.01f, false, -1.0f);
  EXPECT_TRUE(si->is_standing());
  EXPECT_NEAR(si->floor_height, 0.0f, 1e-5f);
  EXPECT_NEAR(y(), 0.65f, 1e-6f) << "a body is never snapped";

  // A conglomerate's pelvis is probed, wherever its origin stayed.
  actor* pelvis = query_test::make_in_place<actor>();
  matrix4x4 pelvis_pose;
  pelvis_pose.set_identity();
  po_set_position(pelvis_pose, vector3d(0, 0.65f, 0));
  pelvis->world_po = pelvis->local_po = &pelvis_pose;
  pelvis->id = string_hash("BIP01 PELVIS").value;
  entity_base* members[1] = {pelvis};
  owner->members.count = 1;
  owner->members.data = members;
  owner->bound_ = 1;
  put(vector3d(0, 5, 0));
  si->manage_standing(0.01f, false, -1.0f);
  EXPECT_TRUE(si->is_standing()) << "from the pelvis";
  owner->members.count = 0;
  owner->members.data = nullptr;
  si->manage_standing(0.01f, false, -1.0f);
  EXPECT_FALSE(si->is_standing()) << "from the origin, 5 up";
  query_test::drop_in_place(pelvis);
}

TEST_F(Standing, KeptAtWaterLevel) {
  g_ai_core = true;
  g_water_level = 5.48f;  // surface height 5
  physical_interface* pi = create_physical_interface_on_demand(owner);
  si->set_num(string_hash("ALLOW_SWIMMING"), 1.0f, 0);
  put(vector3d(0, 5.1f, 0));
  si->manage_standing(0.01f, false, -1.0f);
  EXPECT_TRUE(si->is_standing());
  EXPECT_NEAR(y(), 5.0f, 1e-5f);
  put(vector3d(0, 5.3f, 0));
  pi->velocity = vector3d(0.02f, 0, 0);  // not at rest: probed
  si->flags |= standing_interface::flag_standing;
  si->manage_standing(0.01f, false, -1.0f);
  EXPECT_FALSE(si->is_standing()) << "the water probe has no 1.25 case";
}

TEST_F(Standing, AHoldRunningOutInTheCallIsManagedInIt) {
  falling();
  put(vector3d(0, 1.1f, 0));
  si->set_hold_timer(1.0f);
  si->manage_standing(0.01f, false, -1.0f);
  EXPECT_FALSE(si->is_standing()) << "held: not managed";
  EXPECT_NEAR(y(), 1.1f, 1e-6f);
  si->set_hold_timer(0.01f);
  EXPECT_NE(si->flags & standing_interface::flag_held, 0u);
  si->manage_standing(0.01f, false, -1.0f);
  EXPECT_EQ(si->flags & standing_interface::flag_held, 0u);
  EXPECT_TRUE(si->is_standing());
}

TEST_F(Standing, FrameJobKillsTheHorizontalVelocityOfAStandingOwner) {
  physical_interface* pi = falling();
  pi->velocity = vector3d(3, -1, 4);
  put(vector3d(0, 1.1f, 0));
  EXPECT_TRUE(si->wanted_by_frame_job());
  si->frame_update(1.0f / 30.0f);
  ASSERT_TRUE(si->is_standing());
  EXPECT_EQ(pi->velocity.x, 0.0f);
  EXPECT_EQ(pi->velocity.z, 0.0f);
  si->set_num(string_hash("ALLOW_MANAGE_STANDING"), 0.0f, 0);
  EXPECT_FALSE(si->wanted_by_frame_job());
  entity_test::remove_entity(&place, owner);
  si->set_num(string_hash("ALLOW_MANAGE_STANDING"), 1.0f, 0);
  EXPECT_FALSE(si->wanted_by_frame_job()) << "no region";
}

TEST_F(Standing, TheLowerAreasReadTheStandingState) {
  const phys_interface_services saved_cf = phys_interface_hooks();
  phys_interface_services floor = saved_cf;
  standing_interface_floor_answers(floor);
  phys_interface_hooks.install(floor);
  si->flags |= standing_interface::flag_standing;
  si->floor_offset = 0.8f;
  EXPECT_EQ(standing_interface_flags_of(owner), si->flags);
  capsule_standing_facts facts{};
  ASSERT_TRUE(phys_interface_hooks().standing_facts(owner, &facts));
  EXPECT_TRUE(facts.standing);
  EXPECT_EQ(facts.floor_offset, 0.8f);
  phys_interface_hooks.install(saved_cf);
}

TEST(StandingSurfaceId, BoxFaces) {
  struct row {
    const char* what;
    uint8_t kind;
    vector3d point;
    vector3d half;
    uint16_t half16[3];
    int32_t id;
  };
  const uint16_t one = 936;  // 936 * 70 / 65535 = 0.99977
  const row rows[] = {
      {"top of a float box", 5, vector3d(0.2f, 1, 0.1f), vector3d(1, 1, 1), {0, 0, 0}, 102},
      {"-x of a large oriented box", 7, vector3d(-2, 0.5f, 0), vector3d(2, 1, 1), {0, 0, 0}, 101},
      {"-z of a 16-bit box", 4, vector3d(0, 0, -0.9f), vector3d(0, 0, 0), {one, one, one}, 105},
      {"top bit of the kind ignored", 0x85, vector3d(0, -1, 0), vector3d(1, 1, 1), {0, 0, 0}, 103},
      {"ties go to x", 5, vector3d(1, 1, 1), vector3d(1, 1, 1), {0, 0, 0}, 100},
      {"a flat axis never dominates", 5, vector3d(3, 0, 0.5f), vector3d(0, 1, 1), {0, 0, 0}, 104},
      {"no extents at all", 5, vector3d(3, 1, 0.5f), vector3d(0, 0, 0), {0, 0, 0}, -1},
      {"unknown kind", 3, vector3d(3, 1, 0.5f), vector3d(1, 1, 1), {0, 0, 0}, -1},
  };
  for (const row& r : rows) {
    standing_floor_hit h{};
    h.kind = r.kind;
    h.point = r.point;
    h.box_centre = vector3d(0, 0, 0);
    h.half_extents = r.half;
    for (int i = 0; i < 3; ++i) h.half_extents_u16[i] = r.half16[i];
    for (int i = 0; i < 6; ++i) h.face_surface[i] = 100 + i;
    EXPECT_EQ(standing_interface::surface_id_of_hit(h), r.id) << r.what;
  }
  standing_floor_hit h{};
  h.kind = 15;
  h.surface = 42;
  EXPECT_EQ(standing_interface::surface_id_of_hit(h), 42) << "kind 15 carries its id";
}

}  // namespace

namespace {

// The hit slow-down takes the air code for a victim whose standing interface
// is not standing, the ground code once it stands.
TEST_F(Standing, HitSlowDownsReadTheGroundFlag) {
  apply_hit_time_effect(owner, -3, -4);
  time_interface* t = create_time_interface_on_demand(owner);
  EXPECT_FLOAT_EQ(t->hold_timer, 0.3f) << "in the air";
  t->hold_timer = 0.0f;
  t->effect_phase = time_interface::phase_none;
  si->flags |= standing_interface::flag_standing;
  apply_hit_time_effect(owner, -3, -4);
  EXPECT_FLOAT_EQ(t->hold_timer, 0.2f) << "on the ground";
}

// A load settles the hero at once: forced, at any distance within reach.
TEST_F(Standing, ALoadSettlesAtOnce) {
  falling();
  put(vector3d(0, 1.9f, 0));
  si->flags |= standing_interface::flag_standing;
  standing_interface_settle_now(si);
  EXPECT_TRUE(si->is_standing());
  EXPECT_NEAR(y(), 1.0f, 1e-5f);
}

}  // namespace

namespace {

// An AI actor landing on a walkable platform entity stands on it and is
// parented to it, so that it rides along. He lands away from the platform's
// centre, which the floor probe meets only through the body's own bounding
// sphere.
TEST_F(Standing, AnAIActorOnAPlatformIsParentedToIt) {
  g_ai_core = true;
  scoped_install<actor_physics_services> bodies(actor_physics, actor_body_query_services());
  test_hull hull(test_hull::box(vector3d(0, 0, 0), vector3d(2, 0.25f, 2)));
  actor* platform = query_test::make_in_place<actor>();
  matrix4x4 platform_pose = query_test::translation(vector3d(-20, 2.0f, 0));  // top at 2.25
  platform->world_po = platform->local_po = &platform_pose;
  platform->colgeom = &hull.geometry;
  hull.geometry.owner = platform;
  platform->flags |= entity_base::flag_collisions | entity_base::flag_mesh_collider;
  entity_grid_update(platform);
  falling();
  put(vector3d(-21.5f, 2.25f + 1.1f, 1.25f));
  si->manage_standing(0.01f, false, -1.0f);
  EXPECT_TRUE(si->is_standing());
  EXPECT_NEAR(owner->world_po->m[3][1], 3.25f, 1e-4f) << "on the platform's top";
  EXPECT_NEAR(pose.m[3][1], 1.25f, 1e-4f) << "kept relative to the platform";
  EXPECT_EQ(si->get_standing_parent(), platform);
  EXPECT_EQ(owner->parent, platform);
  si->set_standing_parent(nullptr);
  EXPECT_EQ(owner->parent, nullptr);
  EXPECT_NEAR(owner->world_po->m[3][1], 3.25f, 1e-4f) << "the world placement kept";
  entity_grid_remove(platform);
  query_test::drop_in_place(platform);
}

}  // namespace

namespace {

// The animation logic system's tag for its own calls.
constexpr uint32_t als_tag = 0xDEADBEEF;


// Once nothing drives the owner by animation, its standing interface stops
// managing that state and its physical interface stops running for it;
// while the owner stays animation-driven both keep their bits. The answers
// are the ones the game installs.
TEST_F(Standing, LeavingAnimationDrivenClearsTheInterfacesBits) {
  physical_interface* pi = create_physical_interface_on_demand(owner);
  entity_interface_test::install_part(entity_interface_answers);
  struct row {
    bool driven_before;  // flags2's animation-driven bit before the call
    bool on;
    uint32_t tag;
    bool cleared;
  };
  for (const row& r : {row{false, true, als_tag, false}, row{true, false, als_tag, true},
                       row{false, false, 0u, true}, row{true, false, 0u, false}, row{true, true, 0u, false}}) {
    owner->flags2 = r.driven_before ? (owner->flags2 | entity_base::flags2_animation_driven)
                                    : (owner->flags2 & ~entity_base::flags2_animation_driven);
    si->flags |= standing_interface::flag_manage_animation_driven;
    pi->flags |= physical_interface::flag_run_when_animation_driven;
    owner->set_animation_driven(r.on, r.tag);
    const bool standing_bit = (si->flags & standing_interface::flag_manage_animation_driven) != 0;
    const bool physical_bit = (pi->flags & physical_interface::flag_run_when_animation_driven) != 0;
    EXPECT_EQ(standing_bit, !r.cleared) << r.driven_before << " " << r.on << " " << r.tag;
    EXPECT_EQ(physical_bit, !r.cleared) << r.driven_before << " " << r.on << " " << r.tag;
  }
  // The animation controller's sync links clear the owner's mark the same
  // way: the bits go with an unlink and stay with a link.
  for (const bool linked : {true, false}) {
    si->flags |= standing_interface::flag_manage_animation_driven;
    pi->flags |= physical_interface::flag_run_when_animation_driven;
    animation_controller_set_owner_sync_linked(owner, linked);
    EXPECT_EQ((si->flags & standing_interface::flag_manage_animation_driven) != 0, linked) << linked;
    EXPECT_EQ((pi->flags & physical_interface::flag_run_when_animation_driven) != 0, linked) << linked;
  }
  entity_interfaces.reset();
  sound_interface_forget_steps();
}

// The surface sweep of a hero-flagged owner: his player interface's mode
// flag holds the sweep back unless it is forced; without the flag it stands
// him on the floor below.
TEST_F(Standing, TheSurfaceSweepWaitsWhileThePlayersModeFlagIsSet) {
  // The table owns what it holds: the removal below deletes it.
  auto* player = new player_interface();
  player->owner = owner;
  ASSERT_NE(owner->interfaces, nullptr);
  interface_table_insert(owner->interfaces, player);
  ASSERT_EQ(player_interface_of(owner), player);
  owner->flags2 |= entity_base::flags2_hero;
  const struct {
    const char* what;
    bool mode_flag;
    bool forced;
    bool stands;
  } cases[] = {
      {"mode flag set", true, false, false},
      {"mode flag set, forced", true, true, true},
      {"mode flag clear", false, false, true},
  };
  for (const auto& c : cases) {
    player->set_mode_flags(c.mode_flag, false);
    put(vector3d(0, 1.2f, 0));
    si->flags = standing_interface::flag_allow_manage | standing_interface::flag_adv_standing |
                standing_interface::flag_adv_surface_sweep;
    si->manage_standing(0.01f, c.forced, -1.0f);
    EXPECT_EQ(si->is_standing(), c.stands) << c.what;
  }
  interface_table_remove(owner->interfaces, player);
  owner->flags2 &= ~entity_base::flags2_hero;
}

// The surface sweep of a hero-flagged conglomerate swept with the character
// sphere: over the rim of a ledge that the line straight down from it
// passes beside, the sphere's side meets the rim, and the owner stands on
// it, tilted part of the way towards the rim's normal; with nothing within
// the sweep's reach it does not stand.
TEST_F(Standing, TheSurfaceSweepStandsOnALedgeTheLineDownMisses) {
  // A ledge with its top at y = 0 ending at x = 0, and nothing below it.
  world.reset();
  world = std::make_unique<static_world_test::loaded_world>(
      std::vector<static_box_leaf_desc>{box_leaf(vector3d(-20, -2, -20), vector3d(0, 0, 20))});
  ASSERT_TRUE(world->ok());
  owner->flags2 |= entity_base::flags2_hero;
  const uint32_t sweep = standing_interface::flag_allow_manage | standing_interface::flag_adv_standing |
                         standing_interface::flag_adv_surface_sweep;

  // 0.3 past the rim, 0.6 above it: the sphere (radius 0.5) meets the rim
  // with its centre at (0.3, 0.4), so the contact normal is (0.6, 0.8) and
  // the gap |(0.3, 0.6)| - 0.5 = 0.17 lies under the 0.2 of an owner not
  // yet standing.
  pose.set_identity();
  put(vector3d(0.3f, 0.6f, 0));
  si->flags = sweep;
  si->manage_standing(0.01f, false, -1.0f);
  ASSERT_TRUE(si->is_standing()) << "the sphere meets the rim";
  EXPECT_NEAR(si->floor_normal.x, 0.6f, 1e-3f);
  EXPECT_NEAR(si->floor_normal.y, 0.8f, 1e-3f);
  EXPECT_NEAR(si->floor_normal.z, 0.0f, 1e-3f);
  // Placed at the contact (the rim) plus the old up axis times the radius;
  // the up axis moved 30 percent of the way towards the normal.
  EXPECT_NEAR(pose.m[3][0], 0.0f, 1e-3f);
  EXPECT_NEAR(y(), 0.5f, 1e-3f);
  const float up_length = std::sqrt(0.18f * 0.18f + 0.94f * 0.94f);
  EXPECT_NEAR(pose.m[1][0], 0.18f / up_length, 1e-3f);
  EXPECT_NEAR(pose.m[1][1], 0.94f / up_length, 1e-3f);

  // Past the sphere's reach of the rim (1.0 beyond it): nothing below, not
  // standing, and the owner stays where it was.
  pose.set_identity();
  put(vector3d(1.0f, 0.6f, 0));
  si->flags = sweep | standing_interface::flag_standing;
  si->manage_standing(0.01f, false, -1.0f);
  EXPECT_FALSE(si->is_standing());
  EXPECT_FLOAT_EQ(pose.m[3][0], 1.0f);
  EXPECT_FLOAT_EQ(y(), 0.6f);
  owner->flags2 &= ~entity_base::flags2_hero;
}

// A walkable ramp entity (normal (0.8, 0.6, 0)) under a hero-flagged
// conglomerate whose player has its mode flag clear, run by the standing
// frame job: the sphere meets the slope where its centre lies 0.5 from the
// plane, 1/6 down the sweep, not below the owner as a line would. The gap
// to that contact (0.115) is under 0.2, so the owner is snapped there,
// tilted towards the slope; the line's contact straight down would have
// left a gap of 0.5 and the owner where it was.
TEST_F(Standing, TheFrameJobsSurfaceSweepStandsOnASlopeWhereTheSphereMeetsIt) {
  scoped_install<actor_physics_services> physics{actor_physics, query_test::sphere_actor_physics()};
  mesh_block_desc ramp;
  auto at = [](float x, float z) { return vector3d(x, -4.0f / 3.0f * x, z); };
  ramp.triangles = {{at(-5, -5), at(5, -5), at(5, 5)}, {at(-5, -5), at(5, 5), at(-5, 5)}};
  for (auto& t : ramp.triangles) {
    const vector3d u(t[2].x - t[0].x, t[2].y - t[0].y, t[2].z - t[0].z);
    const vector3d v(t[1].x - t[0].x, t[1].y - t[0].y, t[1].z - t[0].z);
    if (u.z * v.x - u.x * v.z < 0) std::swap(t[1], t[2]);  // front faces along (C - A) x (B - A)
  }
  test_mesh ramp_mesh(ramp);
  ASSERT_NE(ramp_mesh.mesh.mesh, nullptr);
  actor* slope = query_test::make_in_place<actor>();
  matrix4x4 slope_pose = query_test::translation(vector3d(0, 20, 0));
  slope->world_po = slope->local_po = &slope_pose;
  slope->colgeom = &ramp_mesh.mesh;
  ramp_mesh.mesh.owner = slope;
  ramp_mesh.mesh.geometry_flags |= 0x2;
  slope->flags |= entity_base::flag_collisions | entity_base::flag_mesh_collider;
  entity_grid_update(slope);

  auto* player = new player_interface();  // the table owns it
  player->owner = owner;
  interface_table_insert(owner->interfaces, player);
  player->set_mode_flags(false, false);
  owner->flags2 |= entity_base::flags2_hero;
  si->flags = standing_interface::flag_allow_manage | standing_interface::flag_adv_standing |
              standing_interface::flag_adv_surface_sweep;
  pose.set_identity();
  put(vector3d(0, 21, 0));
  ASSERT_TRUE(si->wanted_by_frame_job());
  si->frame_update(1.0f / 30.0f);

  EXPECT_TRUE(si->is_standing());
  EXPECT_NEAR(si->floor_normal.x, 0.8f, 1e-3f);
  EXPECT_NEAR(si->floor_normal.y, 0.6f, 1e-3f);
  // The contact: the centre (0, 21 - 1/6) less 0.5 along the normal; the
  // owner at it plus the old up axis times 0.5.
  EXPECT_NEAR(pose.m[3][0], -0.4f, 1e-3f);
  EXPECT_NEAR(y(), 21.0f - 1.0f / 6.0f - 0.3f + 0.5f, 1e-3f);
  const float up_length = std::sqrt(0.24f * 0.24f + 0.88f * 0.88f);
  EXPECT_NEAR(pose.m[1][0], 0.24f / up_length, 1e-3f);
  EXPECT_NEAR(pose.m[1][1], 0.88f / up_length, 1e-3f);

  interface_table_remove(owner->interfaces, player);
  owner->flags2 &= ~entity_base::flags2_hero;
  entity_grid_remove(slope);
  query_test::drop_in_place(slope);
}

}  // namespace
