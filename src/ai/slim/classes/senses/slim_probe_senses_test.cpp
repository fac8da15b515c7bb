/*
 * Builds small worlds of boxes, a hull, a car and floor cells, points target slots at places or
 * entities in them and checks what the three senses answer. Most tests call compute directly,
 * which bypasses the per-frame cache, so a slot can be changed and the answer read again at once;
 * the sharing test goes through evaluate to watch the cache itself. Many cases sit in tables whose
 * text is printed on failure. Geometry is chosen so that a wrong start, end or length flips the
 * result.
 */
#include "ai/slim/classes/senses/slim_probe_senses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/pathfinding/navmesh/region_kit_test_support.h"
#include "ai/pathfinding/ai_path.h"
#include "ai/slim/runtime/controller_test_support.h"
#include "ai/targets/ai_simple_target.h"
#include "ai/weapons/ai_weapon_inode.h"
#include "ai/weapons/ai_weapon_test_support.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/entity_image.h"
#include "entity/kinds/vehicle.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/interfaces/interface_writer_vehicle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/effects/ise_interface.h"
#include "resources/classes/register_mash_classes.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision/queries/query_test_support.h"
#include "physics/collision/static_world/static_world_test_support.h"

namespace {

using slim::float_option_var;
using slim::location_option_var;
using slim::slim_probe_sense;
using slim_test::slim_actor;
using static_world_test::box_leaf;
using query_test::city_world;
using query_test::sphere_actor_physics;
using query_test::stand_ins;

// The slot the tests re-point before a check. It is not the attack slot 2, so a probe ending here
// goes to the location itself and not to a member of a target.
constexpr uint32_t end_slot = 3;

// The option holds the slot number, so a sense built once follows whatever the slot contains when
// it is computed.
location_option_var at(uint32_t t) { return location_option_var(t); }

// Fixes the start at the owner and the hand at 0, leaving the settings that the tables vary. The
// weapon test and the attack target test build their senses by hand because they need another hand
// or end slot.
slim_probe_sense probe(float length, uint32_t ignored, int32_t origin, uint32_t entities, uint32_t statics,
                       float relative) {
  return slim_probe_sense("probe", at(slim::ai_target_self), at(end_slot), float_option_var(length), ignored, origin,
                          float_option_var(0.0f), entities, statics, float_option_var(relative));
}

class ProbeSenses : public slim_test::slim_world {};

// Walls: one 10 along +x, one 98 along -z (within the cap), one 100 along
// +z (beyond it).
TEST_F(ProbeSenses, OriginsModesAndLengths) {
  // A 99 long probe along -z goes right through the box from 97.5 to 98.5, while along +z it stops
  // half a unit before the box that begins at 99.5. Both of these end at x = 9, clear of the wall
  // at 10.
  static_world_test::loaded_world world({box_leaf(vector3d(10, -50, -50), vector3d(11, 50, 50)),
                                         box_leaf(vector3d(-50, -50, -98.5f), vector3d(9, 50, -97.5f)),
                                         box_leaf(vector3d(-50, -50, 99.5f), vector3d(9, 50, 100.5f))});
  ASSERT_TRUE(world.ok());
  slim_actor owner("owner");
  owner.a.core->alive = 1;
  owner.a.set_abs_position(vector3d(0, 0, 0));
  using P = slim_probe_sense;
  struct row {
    const char* what;
    vector3d end;
    // 0 probes as far as the end. Another value replaces that distance, so 12 towards (5, 0, 0)
    // ends at (12, 0, 0), behind the wall's near face at 10.
    float length;
    int32_t origin;
    // Traced from the owner at the origin: forward to (20, -5, 0) moves the start to (20, 0, 0),
    // and the drop of 5 happens beyond the wall at 10 to 11. Up to (-20, 5, 0) starts at (0, 6, 0)
    // and meets no wall on that side. Down to (0, -5, 0) lowers the start onto the end and leaves
    // no length.
    float relative;
    bool expected;
  } rows[] = {
      {"the wall 10 ahead blocks", {20, 0, 0}, 0, P::FROM_ROOT, P::RELATIVE_NONE, true},
      {"short of the wall", {5, 0, 0}, 0, P::FROM_ROOT, P::RELATIVE_NONE, false},
      {"length 5 towards an end 100 away tests 5", {100, 0, 0}, 5, P::FROM_ROOT, P::RELATIVE_NONE, false},
      {"length 12 towards an end 5 away reaches the wall", {5, 0, 0}, 12, P::FROM_ROOT, P::RELATIVE_NONE, true},
      {"a wall 98 away is within the cap", {0, 0, -150}, 0, P::FROM_ROOT, P::RELATIVE_NONE, true},
      {"150 long tests only 99: the wall at 100 is missed", {0, 0, 150}, 0, P::FROM_ROOT, P::RELATIVE_NONE, false},
      {"a length of 150 is cut to 99 as well", {0, 0, 1}, 150, P::FROM_ROOT, P::RELATIVE_NONE, false},
      {"start and end together: zero length never hits", {0, 0, 0}, 0, P::FROM_ROOT, P::RELATIVE_NONE, false},
      {"from the head of an owner without one: the root", {20, 0, 0}, 0, P::FROM_HEAD, P::RELATIVE_NONE, true},
      {"from the weapon of an owner without one: the root", {20, 0, 0}, 0, P::FROM_WEAPON, P::RELATIVE_NONE, true},
      {"forward, start below the end: true, no probe", {-20, 5, 0}, 0, P::FROM_ROOT, P::RELATIVE_FORWARD, true},
      {"forward, start above: drops onto the end", {20, -5, 0}, 0, P::FROM_ROOT, P::RELATIVE_FORWARD, false},
      {"down, start above on one line: zero length", {0, -5, 0}, 0, P::FROM_ROOT, P::RELATIVE_DOWN, false},
      {"down, end above the start's target: true, no probe", {-20, 5, 0}, 0, P::FROM_ROOT, P::RELATIVE_DOWN, true},
      {"up, end above: from 1 over the end's height", {-20, 5, 0}, 0, P::FROM_ROOT, P::RELATIVE_UP, false},
      {"up, end below the start's target: true, no probe", {-20, -5, 0}, 0, P::FROM_ROOT, P::RELATIVE_UP, true},
  };
  for (const row& r : rows) {
    owner.basic->set_target_location(end_slot, r.end);
    // Entity filter 0 keeps entities out of the result, so the walls alone decide, and
    // ai_target_count switches the ignored target off.
    const slim_probe_sense s = probe(r.length, slim::ai_target_count, r.origin, 0, 3, r.relative);
    EXPECT_EQ(s.compute(owner.main.get(), 0, 0.0f), r.expected) << r.what;
  }
  // The static filter decides what blocks: reject-all lets the wall by.
  owner.basic->set_target_location(end_slot, vector3d(20, 0, 0));
  EXPECT_FALSE(probe(0, slim::ai_target_count, 0, 0, 0, 0).compute(owner.main.get(), 0, 0.0f));
  EXPECT_TRUE(probe(0, slim::ai_target_count, 0, 0, 2, 0).compute(owner.main.get(), 0, 0.0f));
  // Under a controller that is not an actor's there is no probe.
  slim::slim_vehicle_controller vehicle("", &owner.a, 0, nullptr);
  // The vehicle controller gets the same node and slots as the actor's, so its kind is the one
  // thing that can turn the blocked probe into false.
  vehicle.set_owner_node(owner.basic, false);
  EXPECT_FALSE(probe(0, slim::ai_target_count, 0, 0, 2, 0).compute(&vehicle, 0, 0.0f));
  // An end that does not resolve is false.
  owner.basic->clear_target(end_slot);
  EXPECT_FALSE(probe(0, slim::ai_target_count, 0, 0, 2, 0).compute(owner.main.get(), 0, 0.0f));
}

// A gun held high in the right hand: the probe from its muzzle passes over
// the wall that the probe from the root meets.
TEST_F(ProbeSenses, FromTheWeaponStartsAtTheMuzzleOfTheGunInThatHand) {
  static_world_test::loaded_world world({box_leaf(vector3d(10, -50, -50), vector3d(11, 50, 50))});
  ai_weapon_test::weapons_scope weapons;
  slim_actor owner("owner");
  owner.a.core->alive = 1;
  owner.a.set_abs_position(vector3d(0, 0, 0));
  // From the root the line climbs to this point and is at height 30 when it reaches the wall at x
  // = 10, below the top at 50. From the muzzle at height 60 it runs level and clears the wall.
  owner.basic->set_target_location(end_slot, vector3d(20, 60, 0));
  ai_weapon_test::fake_weapon held;
  held.gun = true;
  held.muzzle = vector3d(0, 60, 0);
  entity* gun = weapons.arms.add(held);
  auto* module = static_cast<ai_weapon_inode*>(owner.a.core->add_inode(new ai_weapon_inode()));
  ai_weapon_entry* entry = ai_weapon_test::make_entry(1, 0, 0, 0);
  // The entry refers to the gun by handle.
  entry->entity = gun->handle;
  module->add_loose_entry(entry, true);
  // Index 0 of current is the hand the probe asks for with 0. Index 1 is left as it was, which
  // gives the empty hand case below.
  module->current[0] = entry;
  auto from_hand = [](float hand) {
    return slim_probe_sense("probe", at(slim::ai_target_self), at(end_slot), float_option_var(0.0f),
                            slim::ai_target_count, slim_probe_sense::FROM_WEAPON, float_option_var(hand), 0, 3,
                            float_option_var(0.0f));
  };
  // The fallbacks differ in where they stop: hand 1 passes the range check but finds no gun, hand
  // 2 is refused before the weapons are looked at, and the last case finds a held item that is not
  // a gun. In each the start stays at the root and the wall blocks.
  EXPECT_FALSE(from_hand(0.0f).compute(owner.main.get(), 0, 0.0f)) << "over the wall from the muzzle";
  EXPECT_TRUE(from_hand(1.0f).compute(owner.main.get(), 0, 0.0f)) << "the left hand is empty: from the root";
  EXPECT_TRUE(from_hand(2.0f).compute(owner.main.get(), 0, 0.0f)) << "no such hand: from the root";
  held.gun = false;
  weapons.arms.of(gun).gun = false;
  EXPECT_TRUE(from_hand(0.0f).compute(owner.main.get(), 0, 0.0f)) << "not a gun: from the root";
  module->current[0] = nullptr;
}

TEST_F(ProbeSenses, StaticFilterNumbers) {
  using namespace local_collision;
  // Compares addresses: the filters are shared objects, so the same number has to lead to the same
  // instance.
  EXPECT_EQ(slim_probe_sense::static_filter_for(0), shared_static_filter(shared_static_filter_reject_all));
  EXPECT_EQ(slim_probe_sense::static_filter_for(1), shared_static_filter(shared_static_filter_sphere_test));
  EXPECT_EQ(slim_probe_sense::static_filter_for(2), shared_static_filter(shared_static_filter_accept_all));
  EXPECT_EQ(slim_probe_sense::static_filter_for(3), shared_static_filter(shared_static_filter_line_segment_test));
  EXPECT_EQ(slim_probe_sense::static_filter_for(4), shared_static_filter(shared_static_filter_walkable));
  // The first number past the mapped ones. Null is the mapping's answer; a probe given this number
  // falls back to rejecting static geometry.
  EXPECT_EQ(slim_probe_sense::static_filter_for(5), nullptr);
}

// The city's hull stand-in is the only obstacle; the ignored target and a
// chain of entities hanging on it.
TEST_F(ProbeSenses, TheIgnoredTargetAndTheBodyItHangsOnCountAsClear) {
  scoped_install<actor_physics_services> physics(actor_physics, sphere_actor_physics());
  the_entity_grid().clear();
  city_world city;
  stand_ins ents(city);
  // Row 3 of the pose matrix holds the position, the same layout pose_head writes.
  const float* row3 = ents.hull_actor->world_po->m[3];
  const vector3d hull(row3[0], row3[1], row3[2]);
  slim_actor owner("owner");
  owner.a.core->alive = 1;
  // Start and end lie 5 to either side of the hull along x and half a unit above its position, so
  // the segment of 10 passes through it.
  owner.a.set_abs_position(vector3d(hull.x - 5, hull.y + 0.5f, hull.z));
  owner.basic->set_target_location(end_slot, vector3d(hull.x + 5, hull.y + 0.5f, hull.z));
  // hung[0] hangs on the hull, each next one on the one before.
  actor hung[4] = {actor(string_hash("h0"), 0), actor(string_hash("h1"), 0), actor(string_hash("h2"), 0),
                   actor(string_hash("h3"), 0)};
  // The search for the hit covers the ignored entity and three parents. From hung[2] that is
  // hung[2], hung[1], hung[0] and the hull, just enough; from hung[3] it ends at hung[0] and the
  // hull blocks.
  hung[0].parent = ents.hull_actor;
  for (int i = 1; i < 4; ++i) hung[i].parent = &hung[i - 1];
  struct row {
    const char* what;
    entity_base* ignored;
    bool expected;
  } rows[] = {
      {"no ignored target: the hull blocks", nullptr, true},
      {"the hull ignored", ents.hull_actor, false},
      {"hanging on the hull", &hung[0], false},
      {"the hull three up", &hung[2], false},
      {"the hull four up blocks", &hung[3], true},
      {"another entity ignored", &owner.a, true},
  };
  for (const row& r : rows) {
    uint32_t ignored = slim::ai_target_count;
    if (r.ignored != nullptr) {
      // Slot 5 is free in this test, as the probe itself uses self and slot 3. The first row
      // leaves it unset and passes ai_target_count instead.
      owner.basic->set_target_entity(5, r.ignored);
      ignored = 5;
    }
    // Entity filter 1 with static filter 0 lets entities alone block. The owner does not block its
    // own probe, because the start slot holds an actor and the query excludes it.
    EXPECT_EQ(probe(0, ignored, 0, 1, 0, 0).compute(owner.main.get(), 0, 0.0f), r.expected) << r.what;
  }
  // Entity filter 0 lets every entity by.
  EXPECT_FALSE(probe(0, slim::ai_target_count, 0, 0, 0, 0).compute(owner.main.get(), 0, 0.0f));
  // The parent pointers were written directly, so they are cleared the same way before the actors
  // and the hull go out of scope.
  for (actor& h : hung) h.parent = nullptr;
}

// Eight rules of a node's three controllers share one probe a frame.
TEST_F(ProbeSenses, ThreeControllersOfANodeShareOneProbeAFrame) {
  // Held by pointer so that the wall can be taken away in the middle of the test while the sense
  // and its controllers stay.
  auto wall = std::make_unique<static_world_test::loaded_world>(
      std::vector<static_box_leaf_desc>{box_leaf(vector3d(10, -50, -50), vector3d(11, 50, 50))});
  // The probe takes its slot before the node sizes its sense tables.
  const slim_probe_sense s = probe(0, slim::ai_target_count, 0, 0, 3, 0);
  slim_actor owner("owner");
  owner.a.core->alive = 1;
  owner.basic->set_target_location(end_slot, vector3d(20, 0, 0));
  slim::slim_actor_controller strategy("*STRATEGY*", &owner.a, 0, nullptr), tactics("*TACTICS*", &owner.a, 0, nullptr);
  // The two extra controllers join the node that the owner's main controller already uses; sharing
  // the node is what lets them share the answer.
  strategy.set_owner_node(owner.basic, false);
  tactics.set_owner_node(owner.basic, false);
  slim::slim_generic_controller* controllers[] = {owner.main.get(), &strategy, &tactics};
  // i % 3 hands the eight calls round the three controllers, so each asks at least twice within
  // the frame.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(s.evaluate(controllers[i % 3], 0, 0.0f)) << i;
  // The wall goes: the frame keeps its answer, the next frame probes again.
  wall.reset();
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(s.evaluate(controllers[i % 3], 0, 0.0f)) << i;
  // Advancing the node's frame is what retires the kept answer. The sense is told nothing and the
  // slots are unchanged, so the false that follows can come only from a new probe.
  owner.basic->frame_advance(0.1f);
  EXPECT_FALSE(s.evaluate(&tactics, 0, 0.0f));
}

// ---- facing ----

TEST_F(ProbeSenses, FacingWithinTheAngleInThePlaneOrAlongAnAxis) {
  slim_actor owner("owner");
  owner.a.core->alive = 1;
  owner.a.set_abs_position(vector3d(0, 0, 0));  // facing +z, up +y
  // Points on the unit circle at these angles from +z: 120 degrees is about (0.866, 0, -0.5) and
  // 150 degrees about (0.5, 0, -0.866). Against the limit cos 135, about -0.707, the first is
  // inside and the second outside.
  const float c120 = std::cos(120.0f * 3.14159265f / 180.0f), s120 = std::sin(120.0f * 3.14159265f / 180.0f);
  const float c150 = std::cos(150.0f * 3.14159265f / 180.0f), s150 = std::sin(150.0f * 3.14159265f / 180.0f);
  struct row {
    const char* what;
    vector3d point;
    // Degrees to each side of the direction. At 90 a point exactly sideways has a dot product of 0
    // and still counts, while moving it 0.1 back makes the product about -0.02 and fails.
    float angle;
    // Flattening turns (0, 50, 5) into a point straight ahead. Without it the same point is about
    // 84 degrees off, far beyond 10. Straight above flattens to a zero vector whose dot product is
    // 0, so the result depends on the angle alone: true at 90, false at 60.
    bool planar;
    // 0 is forward, 1 backward and 4 up. 9 lies beyond the last direction and is treated as 0.
    uint32_t direction;
    bool expected;
  } rows[] = {
      {"straight ahead", {0, 0, 5}, 90, true, 0, true},
      {"exactly to the side counts at 90", {5, 0, 0}, 90, true, 0, true},
      {"slightly behind does not", {5, 0, -0.1f}, 90, true, 0, false},
      {"120 degrees off within 135", {s120, 0, c120}, 135, true, 0, true},
      {"150 degrees off beyond 135", {s150, 0, c150}, 135, true, 0, false},
      {"straight above, planar: no direction, true at 90", {0, 5, 0}, 90, true, 0, true},
      {"straight above, planar: false at 60", {0, 5, 0}, 60, true, 0, false},
      {"straight above, not planar: 90 off", {0, 5, 0}, 60, false, 0, false},
      {"facing up ignores the plane", {0, 5, 0}, 10, true, 4, true},
      {"facing backwards", {0, 0, -5}, 10, true, 1, true},
      {"a direction past the last faces forward", {0, 0, 5}, 10, true, 9, true},
      {"high ahead, planar flattens it", {0, 50, 5}, 10, true, 0, true},
      {"high ahead, not planar", {0, 50, 5}, 10, false, 0, false},
  };
  for (const row& r : rows) {
    owner.basic->set_target_location(end_slot, r.point);
    // Self as the facer slot makes the owner the one that faces, and with the head flag off its
    // own axes are used.
    slim::slim_facing_target_sense s("facing", at(end_slot), float_option_var(r.angle), slim::flag_option_var(r.planar),
                                     r.direction, slim::ai_target_self, slim::flag_option_var(false));
    EXPECT_EQ(s.compute(owner.main.get(), 0, 0.0f), r.expected) << r.what;
  }
  // A facer that names a place faces nothing; one that names nothing leaves
  // the owner facing.
  owner.basic->set_target_location(end_slot, vector3d(0, 0, 5));
  owner.basic->set_target_location(6, vector3d(0, 0, -5));
  // Slot 6 was just given a place, which yields no entity and so no facing. Slot 7 has been given
  // nothing, so the owner remains the facer and looks straight at the point ahead.
  auto facer = [&](uint32_t f) {
    return slim::slim_facing_target_sense("facing", at(end_slot), float_option_var(90.0f),
                                          slim::flag_option_var(true), 0, f, slim::flag_option_var(false));
  };
  EXPECT_FALSE(facer(6).compute(owner.main.get(), 0, 0.0f));
  EXPECT_TRUE(facer(7).compute(owner.main.get(), 0, 0.0f));
  // Under a controller that is not an actor's, false.
  slim::slim_vehicle_controller vehicle("", &owner.a, 0, nullptr);
  // Same node and same sense as the true case just above, so the controller's kind alone makes the
  // difference.
  vehicle.set_owner_node(owner.basic, false);
  EXPECT_FALSE(facer(7).compute(&vehicle, 0, 0.0f));
}

// A car with a "BIP01 HEAD" member: a conglomerate to face from and to aim
// at. Its members go with the test's world.
struct head_car {
  // The classes are registered before the image is written and made into an entity. If the car or
  // its conglomerate does not come out, head stays null, and the tests assert on that before they
  // pose it.
  head_car() {
    bind_interface_mash_classes();
    register_mash_classes();
    std::vector<vehicle_image_member> members = vehicle_test_car_members(4);
    members.push_back({"BIP01 HEAD", {0, 1, 0}});
    image = std::make_unique<fixture_buffer>(conglomerate_image_write(vehicle_image(members, {})));
    car = create_entity_from_image(0, &(*image)[0], image->size(), nullptr, nullptr, 0);
    conglomerate* g = as_conglomerate(car);
    if (g != nullptr) head = g->get_member_entity(g->find_member_index(compute_string_hash("BIP01 HEAD")));
  }
  ~head_car() {
    // Creation may have failed, hence the null check. This body runs before the members are
    // destroyed, so the image still exists while the car releases its own.
    if (car != nullptr) static_cast<vehicle*>(car)->release_members();
  }
  // The head at p, looking along the forward row given (up stays +y).
  void pose_head(const vector3d& p, const vector3d& forward) {
    // The rows are side, up, forward and position. Forward is used as given, so it must be a unit
    // vector at right angles to +y; (1, 0, 0) gives the side (0, 0, -1). Needs a head that is not
    // null.
    matrix4x4 m;
    // A turn by 0 fills the whole matrix first, because the loop below writes just three columns
    // of each row.
    matrix4x4_from_axis_angle(m, vector3d(0, 1, 0), 0.0f);
    const vector3d side = vector3d_cross(vector3d(0, 1, 0), forward);
    const float rows[4][3] = {{side.x, side.y, side.z}, {0, 1, 0}, {forward.x, forward.y, forward.z}, {p.x, p.y, p.z}};
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 3; ++c) m.m[r][c] = rows[r][c];
    head->set_abs_po(m);
  }
  // Kept as a member so the bytes the car was created from live as long as this object.
  std::unique_ptr<fixture_buffer> image;
  entity_base* car = nullptr;
  entity_base* head = nullptr;
};

// The head looks along +x while the body faces +z.
TEST_F(ProbeSenses, FacingFromTheHeadTakesTheHeadsAxes) {
  head_car c;
  ASSERT_NE(c.head, nullptr);
  c.pose_head(vector3d(0, 1, 0), vector3d(1, 0, 0));
  slim_actor owner("owner");
  owner.a.core->alive = 1;
  // Slot 6 makes the car the facer in place of the owner, who supplies just the controller and the
  // slots.
  owner.basic->set_target_entity(6, c.car);
  // Lies along +x, where the head looks, and at a right angle to the body's +z. With a limit of 10
  // degrees, exactly one of the two can face it.
  owner.basic->set_target_location(end_slot, vector3d(5, 0, 0));
  auto facing = [&](bool use_head) {
    return slim::slim_facing_target_sense("facing", at(end_slot), float_option_var(10.0f),
                                          slim::flag_option_var(true), 0, 6, slim::flag_option_var(use_head));
  };
  EXPECT_TRUE(facing(true).compute(owner.main.get(), 0, 0.0f)) << "the head looks at it";
  EXPECT_FALSE(facing(false).compute(owner.main.get(), 0, 0.0f)) << "the body does not";
}

// A probe at the attack target ends at the member its damage interface
// names: the car's body lies behind a low wall, its head high above it.
TEST_F(ProbeSenses, AProbeAtTheAttackTargetEndsAtTheMemberAttacksAimAt) {
  static_world_test::loaded_world world({box_leaf(vector3d(-15, -50, -50), vector3d(-14, 20, 50))});
  head_car c;
  ASSERT_NE(c.head, nullptr);
  // From the owner at (-30, 0, 0) to the head at (0, 80, 0) the line is at height 40 when it
  // reaches the wall at x = -15, well over its top at 20. The distance is about 85, so the cap of
  // 99 does not shorten it.
  c.pose_head(vector3d(0, 80, 0), vector3d(0, 0, 1));
  slim_actor owner("owner");
  owner.a.core->alive = 1;
  owner.a.set_abs_position(vector3d(-30, 0, 0));
  owner.basic->set_target_entity(2, c.car);
  // The end is slot 2, the attack slot, which is the one slot that can send the probe to a named
  // member.
  const slim_probe_sense s("probe", at(slim::ai_target_self), at(2), float_option_var(0.0f), slim::ai_target_count,
                           0, float_option_var(0.0f), 0, 3, float_option_var(0.0f));
  EXPECT_TRUE(s.compute(owner.main.get(), 0, 0.0f)) << "no damage interface: at the body, behind the wall";
  // The same sense is computed three times while the car changes underneath it: first without a
  // damage interface, then with a name that matches no member, then with the head's name. The
  // first two leave the end at the body, where the wall blocks.
  if (c.car->interfaces == nullptr) c.car->interfaces = new entity_interface_table();
  damage_interface* d = damage_interface_of(c.car);
  if (d == nullptr) {
    d = new damage_interface();
    interface_table_insert(c.car->interfaces, d);
  }
  d->name = compute_string_hash("missing member");
  EXPECT_TRUE(s.compute(owner.main.get(), 0, 0.0f)) << "a name the car lacks: at the body";
  d->name = compute_string_hash("BIP01 HEAD");
  EXPECT_FALSE(s.compute(owner.main.get(), 0, 0.0f)) << "at the head, over the wall";
}

// The module kind the straight-walk test asks the walker for.
class surface_layer_stand_in : public info_node {
 public:
  uint32_t get_class_hash() const override { return mash_name_hash("swift_surface_layer_inode"); }
};

TEST_F(ProbeSenses, NavProbeWalksStraightOverTheWalkersCells) {
  region_kit_world w({qp_grid_floor(2, 2, 3.0f)});
  ASSERT_NE(w.graph, nullptr);
  slim_actor owner("owner");
  owner.a.core->alive = 1;
  owner.a.set_abs_position(vector3d(2, 0.2f, 1));  // over cell 0
  slim::slim_nav_probe_sense s("nav", at(end_slot), slim::ai_target_self);
  // A different cell from the walker's, so a true answer needs the walk to cross from one cell
  // into another.
  owner.basic->set_target_location(end_slot, vector3d(4, 0.2f, 5));
  // Without a surface layer or a path there is no walk.
  EXPECT_FALSE(s.evaluate(owner.main.get(), 0, 0.0f));
  ai_path path;
  // The route begins with the cell the walker stands over, matching the position from which the
  // sense starts the walk.
  path.cell_route.push_back(w.cell(0));
  owner.a.core->path = &path;
  EXPECT_FALSE(s.evaluate(owner.main.get(), 0, 0.0f)) << "a path but no surface layer";
  // Added after the path, so the false before it and the true after it show that a path alone is
  // not enough.
  ASSERT_NE(owner.a.core->add_inode(new surface_layer_stand_in()), nullptr);
  EXPECT_TRUE(s.evaluate(owner.main.get(), 0, 0.0f));
  owner.basic->set_target_location(end_slot, vector3d(40, 0.2f, 5));
  EXPECT_FALSE(s.evaluate(owner.main.get(), 0, 0.0f)) << "off the cells";
  owner.basic->clear_target(end_slot);
  EXPECT_FALSE(s.evaluate(owner.main.get(), 0, 0.0f)) << "no location";
  // A walker that names a place is no walker.
  owner.basic->set_target_location(end_slot, vector3d(4, 0.2f, 5));
  // The walker slot is the same one that holds the location. It contains a place and no actor, so
  // the sense stops before it casts the target to an actor.
  slim::slim_nav_probe_sense place("nav", at(end_slot), end_slot);
  EXPECT_FALSE(place.evaluate(owner.main.get(), 0, 0.0f));
  // path was declared after owner and is destroyed first, so the core's pointer is cleared while
  // both still exist.
  owner.a.core->path = nullptr;
}

}  // namespace
