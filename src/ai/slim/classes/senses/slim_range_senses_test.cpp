/*
 * Checks the range senses against small scenes whose distances and angles can be worked out by
 * hand. A scene fills the target slots of an owner's basic node, builds a sense from the row's
 * options and passes it the owner's main controller, so the slot numbers in the scene and in the
 * sense have to agree. Most tests are tables in which neighbouring rows sit on either side of a
 * limit. The hero handle and the AI lists are shared by the whole process, so the fixture and the
 * tests put them back when they finish.
 */
#include "ai/slim/classes/senses/slim_range_senses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/behaviours/target_search/combat_target_inode.h"
#include "ai/civilian/registry/ai_civilian_inode.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/damage/damage_interface.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/pathfinding/navmesh/region_kit_test_support.h"
#include "ai/slim/runtime/controller_test_support.h"
#include "ai/targets/ai_simple_target.h"
#include "core/math/matrix4x4.h"
#include "physics/collision/static_world/static_world_test_support.h"

namespace {

using slim::location_option_var;
using slim_test::slim_actor;

// Multiplies an angle in degrees to give radians, for the bearings of the engagement scene.
constexpr float deg = 3.14159265f / 180.0f;

// The handle that the installed hero source returns. It is a global because that source is a
// lambda without captures; zero stands for no hero.
uint32_t g_hero = 0;

class RangeSenses : public slim_test::slim_world {
 protected:
  // The base world is set up before the services and the hero source are installed on top of it,
  // and TearDown undoes this in the opposite order.
  void SetUp() override {
    slim_test::slim_world::SetUp();
    install_actor_ai_services();
    ai_set_hero_handle_source([] { return g_hero; });
  }
  void TearDown() override {
    // The source goes first, so that nothing asks for a hero while the hero target is destroyed
    // and the handle cleared.
    ai_set_hero_handle_source(nullptr);
    destroy_hero_target();
    g_hero = 0;
    slim_test::slim_world::TearDown();
  }
  static void place(entity_base& e, const vector3d& p) { e.set_abs_position(p); }
  // Rolled about z so that its up axis (row 1) is +x or -x.
  static void lay(entity_base& e, const vector3d& up, const vector3d& at) {
    matrix4x4 m;
    // A rotation by zero gives the identity, so the lines below need to write just the entries
    // that differ from it.
    matrix4x4_from_axis_angle(m, vector3d(0.0f, 0.0f, 1.0f), 0.0f);
    // The sign of up.x is all that is read from the vector. A value of zero or less gives an up
    // axis of -x.
    const float s = up.x > 0.0f ? 1.0f : -1.0f;
    m.m[0][0] = 0.0f;
    // With row 0 at (0, -s, 0) and row 1 at (s, 0, 0) the matrix stays a proper rotation for
    // either sign, with no mirroring.
    m.m[0][1] = -s;
    m.m[1][0] = s;
    m.m[1][1] = 0.0f;
    m.m[3][0] = at.x;
    m.m[3][1] = at.y;
    m.m[3][2] = at.z;
    e.set_abs_po(m);
  }
};

location_option_var at(uint32_t t) { return location_option_var(t); }

// ---- within range ----

TEST_F(RangeSenses, WithinRangeMeasuresByModeAndCountsTheRangeItself) {
  // The measured difference is (3, 10, 4) in all rows: 3D length about 11.18, horizontal 5,
  // vertical 10. An up axis along x removes the 3 and leaves about 10.77.
  slim_actor owner("owner");
  owner.a.core->alive = 1;
  place(owner.a, vector3d(0, 0, 0));
  actor lying(string_hash("lying"), 0);
  lay(lying, vector3d(1, 0, 0), vector3d(0, 0, 0));
  // The surface relative rows depend on this axis, so a pose that was not stored as given stops
  // the test here and not in a puzzling row.
  ASSERT_NEAR(lying.world_po->m[1][0], 1.0f, 1e-6f);
  owner.basic->set_target_location(0, vector3d(3, 10, 4));
  owner.basic->set_target_entity(1, &lying);
  // Gives the range expression a named value to look up: reach * 2 is exactly 5, the horizontal
  // distance, so that row also shows that the limit itself counts.
  owner.basic->set_float_param(compute_string_hash("reach"), 2.5f);
  struct row {
    const char* what;
    float mode;
    uint32_t to;
    const char* range;
    bool expected;
  } rows[] = {
      {"3D: 11.18 against 11.2", 0, slim::ai_target_self, "11.2", true},
      {"3D: 11.18 against 11.1", 0, slim::ai_target_self, "11.1", false},
      {"horizontal ignores the height: 5 against reach * 2", 1, slim::ai_target_self, "reach * 2", true},
      {"horizontal: 5 against 4.9", 1, slim::ai_target_self, "4.9", false},
      {"vertical only: 10 against 10", 2, slim::ai_target_self, "(4 + 6)", true},
      {"vertical only: 10 against 9.9", 2, slim::ai_target_self, "9.9", false},
      {"surface relative on an upright owner: 5", 3, slim::ai_target_self, "5", true},
      {"surface relative across a lying entity: 10.77 not 5", 3, 1, "10", false},
      {"surface relative across a lying entity: 10.77", 3, 1, "10.8", true},
      {"a mode past the last is 3D", 7, slim::ai_target_self, "11.1", false},
      {"no expression is a range of 0", 0, slim::ai_target_self, "", false},
  };
  for (const row& r : rows) {
    // The sense is built anew for the row, with slot 0 as the first location and the row's target
    // as the second.
    slim::slim_within_range_sense s("in", at(0), r.range, at(r.to), slim::float_option_var(r.mode));
    EXPECT_EQ(s.evaluate(owner.main.get(), 0, 0.0f), r.expected) << r.what;
  }
  // An empty slot never is within range, whatever the range.
  slim::slim_within_range_sense empty("in", at(5), "1000000", at(slim::ai_target_self), slim::float_option_var(0.0f));
  EXPECT_FALSE(empty.evaluate(owner.main.get(), 0, 0.0f));
}

// ---- cramped engager ----

// An owner and two more attackers engaged on the hero, all 10 from him on
// the ground plane: the owner on +x, the others at their bearings.
struct engagement_scene {
  // The bearing is the angle at the hero between the owner and the second attacker. At 50 degrees
  // the two are 2 * 10 * sin(25), about 8.45, apart.
  explicit engagement_scene(float other_bearing_deg) {
    hero.a.core->team = 0;
    hero.a.core->alive = 1;
    hero.a.flags2 |= entity_base::flags2_hero;
    // The pointer is kept because list() reaches the hero's engagement list through this node.
    hero_node = static_cast<combat_target_inode*>(hero.a.core->add_inode(new combat_target_inode()));
    owner.a.core->alive = 1;
    owner.a.set_abs_position(vector3d(10, 0, 0));
    own_node = static_cast<combat_target_inode*>(owner.a.core->add_inode(new combat_target_inode()));
    const float b = other_bearing_deg * deg;
    other.a.set_abs_position(vector3d(10 * std::cos(b), 0, 10 * std::sin(b)));
    other_node = static_cast<combat_target_inode*>(other.a.core->add_inode(new combat_target_inode()));
    // Directly opposite the owner, 20 away and straight ahead. With a radius of 20 he passes the
    // direction and distance tests, and his 180 degree bearing is what keeps him from crowding the
    // owner, while he still raises the count to three.
    far.a.set_abs_position(vector3d(-10, 0, 0));
    far_node = static_cast<combat_target_inode*>(far.a.core->add_inode(new combat_target_inode()));
    // Slot 2 is where the sense looks for the hero.
    owner.basic->set_target_entity(2, &hero.a);
  }
  // The three as the engagement update leaves them: engaged or waiting.
  void list(bool engaged) {
    engagement_list* l = hero_node->get_engagement();
    l->slots[0] = own_node;
    l->slots[1] = other_node;
    l->slots[2] = far_node;
    l->count = 3;
    l->end = l->slots + 3;
    // This pointer splits the slots in two. At the end all three are engaged and nobody waits; at
    // the start all three wait and nobody is engaged.
    l->reservists_begin = engaged ? l->end : l->slots;
    // The flag has to agree with the split above, since the sense picks the group by the flag and
    // would otherwise look at an empty one.
    owner.basic->set_flag(380, engaged);
  }
  slim_actor hero{"hero"}, owner{"owner"}, other{"other"}, far{"far"};
  combat_target_inode *hero_node, *own_node, *other_node, *far_node;
};

// Three attackers and a spread of 1 give a share of 60 degrees. The rival at 70 degrees is still
// ahead and within 20, so the share alone turns him down; at 50 degrees a radius of 8 is too short
// for the 8.45 between them.
TEST_F(RangeSenses, CrampedEngagerWhenAnotherAttackerStandsAheadWithinTheOwnersShare) {
  struct row {
    const char* what;
    float bearing;
    uint32_t direction;
    bool engaged;
    const char* radius;
    bool expected;
  } rows[] = {
      {"50 degrees round the hero: inside the share of 60", 50, 0, true, "20", true},
      {"70 degrees: outside the share", 70, 0, true, "20", false},
      {"50 degrees but beyond the radius", 50, 0, true, "8", false},
      {"50 degrees but behind the probe direction", 50, 1, true, "20", false},
      {"a direction past the last probes forward", 50, 9, true, "20", true},
      {"waiting attackers are a group of their own", 50, 0, false, "20", true},
  };
  for (const row& r : rows) {
    // The scene is made again for the row, because its bearing and its engaged or waiting split
    // are fixed when it is built and listed.
    engagement_scene scene(r.bearing);
    scene.list(r.engaged);
    g_hero = scene.hero.a.handle;
    slim::slim_cramped_engager_sense s("cramped", r.radius, r.direction, slim::float_option_var(1.0f));
    // Calls compute directly, so the row checks the geometry itself.
    EXPECT_EQ(s.compute(scene.owner.main.get(), 0, 0.0f), r.expected) << r.what;
  }
  {
    // The same crowd around someone who is not the hero.
    engagement_scene scene(50);
    scene.list(true);
    // The one change from the first row of the table, which is true, so the false answer comes
    // from the missing hero flag.
    scene.hero.a.flags2 &= ~entity_base::flags2_hero;
    slim::slim_cramped_engager_sense s("cramped", "20", 0, slim::float_option_var(1.0f));
    EXPECT_FALSE(s.compute(scene.owner.main.get(), 0, 0.0f));
  }
  {
    // The owner alone with one other in its group: fewer than two others.
    engagement_scene scene(50);
    scene.list(true);
    engagement_list* l = scene.hero_node->get_engagement();
    // Moves the split behind the first slot, which leaves the owner as the only engaged attacker.
    // The one at 50 degrees is now waiting and is not looked at, and a count of 1 ends the test
    // early.
    l->reservists_begin = l->slots + 1;
    slim::slim_cramped_engager_sense s("cramped", "20", 0, slim::float_option_var(1.0f));
    EXPECT_FALSE(s.compute(scene.owner.main.get(), 0, 0.0f));
  }
}

// ---- entity type within range ----

TEST_F(RangeSenses, TheHeroCountsAtTheRangeAndListedActorsOnlyInsideIt) {
  slim_actor owner("owner");
  owner.a.core->alive = 1;
  owner.a.set_abs_position(vector3d(0, 0, 0));
  slim_actor hero("hero");
  hero.a.flags2 |= entity_base::flags2_hero;
  // The offset (3, 0, 4) puts the hero exactly 5 from the owner, so 5 tests the limit itself and
  // 4.99 falls just short.
  hero.a.set_abs_position(vector3d(3, 0, 4));
  g_hero = hero.a.handle;
  using type_sense = slim::slim_entity_type_within_range_sense;
  // Passing ai_target_count as the excluded slot means nobody is left out.
  auto sense = [](uint32_t type, float r) {
    return type_sense("near", type, slim::float_option_var(r), at(slim::ai_target_self), slim::ai_target_count);
  };
  EXPECT_TRUE(sense(type_sense::ENTITY_TYPE_HERO, 5.0f).evaluate(owner.main.get(), 0, 0.0f));
  EXPECT_FALSE(sense(type_sense::ENTITY_TYPE_HERO, 4.99f).evaluate(owner.main.get(), 0, 0.0f));
  EXPECT_TRUE(sense(42, 5.0f).evaluate(owner.main.get(), 0, 0.0f)) << "an unknown type asks for the hero";
  // Out of the suit the hero is the red suit, never both.
  EXPECT_TRUE(sense(type_sense::ENTITY_TYPE_REDSUIT, 5.0f).evaluate(owner.main.get(), 0, 0.0f));
  EXPECT_FALSE(sense(type_sense::ENTITY_TYPE_RARURORED, 5.0f).evaluate(owner.main.get(), 0, 0.0f));
  EXPECT_FALSE(sense(type_sense::ENTITY_TYPE_HOSTLESS_SPAWNER, 1000.0f).evaluate(owner.main.get(), 0, 0.0f));
  // Under a controller that is not an actor's nothing is near.
  slim::slim_vehicle_controller vehicle("", &owner.a, 0, nullptr);
  // The vehicle controller gets the same owner node as the actor's, so its kind is the reason for
  // the false answer.
  vehicle.set_owner_node(owner.basic, false);
  EXPECT_FALSE(sense(type_sense::ENTITY_TYPE_HERO, 5.0f).evaluate(&vehicle, 0, 0.0f));

  // The list search: strictly inside, skipping the excluded and the dead.
  slim_actor a("a"), b("b"), dead("dead");
  for (slim_actor* s : {&a, &b, &dead}) s->a.core->alive = 1;
  // From the owner, a is 6 away, b is 8 and the dead one is 1.
  a.a.set_abs_position(vector3d(0, 0, 6));
  b.a.set_abs_position(vector3d(8, 0, 0));
  dead.a.set_abs_position(vector3d(1, 0, 0));
  // The loop above marked this one alive as well, so the flag is cleared here afterwards.
  dead.a.core->alive = 0;
  ai_core_list list;
  // Links made by hand, with just the core filled in, let the search run over a private list and
  // leave the AI's own lists alone.
  ai_core_link la{nullptr, nullptr, nullptr, a.a.core}, lb{nullptr, nullptr, nullptr, b.a.core},
      ld{nullptr, nullptr, nullptr, dead.a.core};
  // The dead actor is put first and is also the nearest, so the search has to step over it to
  // reach the others.
  list.push_back(&ld);
  list.push_back(&la);
  list.push_back(&lb);
  struct row {
    const char* what;
    float r;
    const entity_base* excluded;
    bool expected;
  } rows[] = {
      {"exactly at the range is outside", 6.0f, nullptr, false},
      {"just beyond it", 6.01f, nullptr, true},
      {"the excluded one is passed over", 7.0f, &a.a, false},
      {"the next one counts", 8.01f, &a.a, true},
      {"the dead one never counts", 1.5f, nullptr, false},
  };
  // With a excluded, a range of 7 finds nobody because b is 8 away, and 8.01 finds b. This shows
  // that the search goes on after passing someone over.
  for (const row& r : rows)
    EXPECT_EQ(slim::slim_list_has_actor_within(&owner.a, list, r.r, 0, r.excluded), r.expected) << r.what;
  // The links are locals, so they are unhooked before they go out of scope.
  list.remove(&la);
  list.remove(&lb);
  list.remove(&ld);
}

// Pedestrians are looked for in the light list only: a civilian the AI
// frame keeps in the active list is not one.
TEST_F(RangeSenses, PedestriansAreSearchedInTheLightList) {
  slim_actor owner("owner");
  owner.a.core->alive = 1;
  owner.a.set_abs_position(vector3d(0, 0, 0));
  slim_actor ped("ped");
  ped.a.core->alive = 1;
  // Visibility, an opaque colour, the civilian node and hit points are set up so that the ped can
  // pass the target filter. The two checks below then differ in nothing but the list that holds
  // him.
  ped.a.flags |= entity_base::flag_visible;
  ped.a.set_abs_position(vector3d(2, 0, 0));
  ped.a.set_render_alpha(1.0f);
  ped.a.set_render_color(0xFFFFFFFFu);
  ped.a.core->add_inode(new ai_civilian_inode());
  // A table that the actor already has is kept, and a new one is made only where there is none.
  if (ped.a.interfaces == nullptr) ped.a.interfaces = new entity_interface_table();
  auto* health = new damage_interface();
  health->hit_points.maximum = 100;
  health->hit_points.current = 50;
  interface_table_insert(ped.a.interfaces, health);
  health->owner = &ped.a;
  using type_sense = slim::slim_entity_type_within_range_sense;
  const type_sense near_ped("near", type_sense::ENTITY_TYPE_PED, slim::float_option_var(5.0f), at(slim::ai_target_self),
                            slim::ai_target_count);
  ai_core_link* link = ped.a.core->link;
  // The first check means something only if the ped really starts in the active list.
  ASSERT_EQ(link->list, &ai_active_list);
  EXPECT_FALSE(near_ped.evaluate(owner.main.get(), 0, 0.0f));
  // The link leaves one list before it joins the other, and at the end it goes back to the active
  // list, where the core had it.
  ai_active_list.remove(link);
  ai_light_list.push_back(link);
  EXPECT_TRUE(near_ped.evaluate(owner.main.get(), 0, 0.0f));
  ai_light_list.remove(link);
  ai_active_list.push_back(link);
}

// ---- no-fly cone ----

TEST_F(RangeSenses, NoFlyConeIsTheDoubleConeAboutTheApexUpAxis) {
  // The apex sits at the origin and stands upright, so the height of a point is its part along the
  // axis and its x its part across. The point (3, 4, 0) at slope 2 gives 4 > 6 and is outside.
  slim_actor owner("owner");
  owner.a.core->alive = 1;
  actor apex(string_hash("apex"), 0);
  apex.set_abs_position(vector3d(0, 0, 0));
  owner.basic->set_target_entity(2, &apex);
  struct row {
    const char* what;
    vector3d point;
    float slope, offset;
    bool expected;
  } rows[] = {
      {"straight above", {0, 5, 0}, 1, 0, true},
      {"straight below", {0, -5, 0}, 1, 0, true},
      {"level with it", {5, 0, 0}, 1, 0, false},
      {"exactly on the 45 degree cone is outside", {4, 4, 0}, 1, 0, false},
      {"just inside it", {4, 4.01f, 0}, 1, 0, true},
      {"a steeper cone leaves 45 degrees out", {3, 4, 0}, 2, 0, false},
      {"an offset widens it", {4, 4, 0}, 1, 0.5f, true},
  };
  for (const row& r : rows) {
    // The point is a plain location in slot 3, while slot 2 holds the apex as an entity, whose up
    // axis the sense needs.
    owner.basic->set_target_location(3, r.point);
    slim::slim_within_no_fly_cone_sense s("cone", slim::float_option_var(r.slope), slim::float_option_var(r.offset),
                                          2, 3);
    EXPECT_EQ(s.evaluate(owner.main.get(), 0, 0.0f), r.expected) << r.what;
  }
  // Slot 5 was never filled, so there is no apex and the answer is false even though the point is
  // still set.
  slim::slim_within_no_fly_cone_sense no_apex("cone", slim::float_option_var(1.0f), slim::float_option_var(0.0f), 5,
                                              3);
  EXPECT_FALSE(no_apex.evaluate(owner.main.get(), 0, 0.0f));
}

// ---- surfaces ----

TEST_F(RangeSenses, SurfaceKindsByTheCellNormal) {
  // A room 10 x 5 x 10 (floor, ceiling, walls) and, apart from it, a ramp
  // whose normal has y = 0.7.
  qp_navmesh room;
  qp_extruded_box(room, {0, 0, 0}, {10, 5, 10});
  qp_navmesh ramp;
  // Rises 7.1414284 over a run of 7.0, a slope 10 long, so the normal has y = 7.0 / 10 = 0.7,
  // right at the ground limit. The steeper ramp has a run of 6.9 on the same length, which gives
  // 0.69.
  qp_ramp(ramp, 20, 30, 0, 7.1414284f, 0, 7.0f);
  qp_navmesh steeper;  // normal y = 0.69
  qp_ramp(steeper, 40, 50, 0, 7.2380937f, 0, 6.9f);
  region_kit_world w({room, ramp, steeper});
  // Without a graph no cell could be found, and the rows that expect false would pass for the
  // wrong reason.
  ASSERT_NE(w.graph, nullptr);
  slim_actor owner("owner");
  owner.a.core->alive = 1;
  // The owner stands just above the room's floor, because his position is the reference for the
  // same surface rows.
  owner.a.set_abs_position(vector3d(2, 0.2f, 2));
  using surface = slim::slim_target_on_surface_sense;
  struct row {
    const char* what;
    vector3d point;
    uint32_t test;
    bool expected;
  } rows[] = {
      {"floor is ground", {5, 0.2f, 5}, surface::SURFACE_ON_GROUND, true},
      {"floor is no wall", {5, 0.2f, 5}, surface::SURFACE_ON_WALL, false},
      {"ceiling is ceiling", {5, 4.8f, 5}, surface::SURFACE_ON_CEILING, true},
      {"ceiling is no wall", {5, 4.8f, 5}, surface::SURFACE_ON_WALL, false},
      {"a wall is wall", {0.2f, 2.5f, 5}, surface::SURFACE_ON_WALL, true},
      {"a wall is no ground", {0.2f, 2.5f, 5}, surface::SURFACE_ON_GROUND, false},
      {"a 0.7 slope is ground", {25, 3.6f, 3.4f}, surface::SURFACE_ON_GROUND, true},
      {"a 0.69 slope is wall", {45, 3.7f, 3.4f}, surface::SURFACE_ON_WALL, true},
      {"a test past the last is never true", {5, 0.2f, 5}, 4, false},
      {"the same floor as the owner", {8, 0.2f, 8}, surface::SURFACE_SAME_AS_REFERENCE, true},
      {"the wall is another surface", {0.2f, 2.5f, 5}, surface::SURFACE_SAME_AS_REFERENCE, false},
      {"over no cell", {50, 0.2f, 50}, surface::SURFACE_ON_GROUND, false},
  };
  for (const row& r : rows) {
    // Slot 3 is overwritten for the row. The reference is passed to every sense but matters only
    // to SURFACE_SAME_AS_REFERENCE.
    owner.basic->set_target_location(3, r.point);
    surface s("on", at(3), r.test, at(slim::ai_target_self));
    EXPECT_EQ(s.evaluate(owner.main.get(), 0, 0.0f), r.expected) << r.what;
  }
}

TEST_F(RangeSenses, SurfaceWithinReachBelowAlongTheUpAxisAsStored) {
  // A floor slab under the origin and a wall slab at x = 3.
  static_world_test::loaded_world world({static_world_test::box_leaf(vector3d(-20, -1, -20), vector3d(20, 0, 20)),
                                         static_world_test::box_leaf(vector3d(3, 0, -20), vector3d(4, 20, 20))});
  ASSERT_TRUE(world.ok());
  slim_actor owner("owner");
  owner.a.core->alive = 1;
  // One above the floor, whose top is at y = 0, and 3 from the face of the wall. The probes in the
  // table start from here.
  owner.a.set_abs_position(vector3d(0, 1, 0));
  actor on_wall(string_hash("on_wall"), 0);
  // This entity lends only its up axis; its own position plays no part. With up at -x the probe
  // runs towards +x, so a reach of 3.5 ends at x = 3.5 inside the wall and 2.5 stops short of it.
  lay(on_wall, vector3d(-1, 0, 0), vector3d(1, 5, 0));  // up points away from the wall at +x
  owner.basic->set_target_entity(2, &on_wall);
  using reach = slim::slim_within_range_of_surface_sense;
  struct row {
    const char* what;
    const char* extra;
    float distance;
    uint32_t up_source;
    bool expected;
  } rows[] = {
      {"the floor 1 below, reach 1.5", "", 1.5f, slim::ai_target_count, true},
      {"reach 0.5 falls short", "", 0.5f, slim::ai_target_count, false},
      {"the expression adds to the reach", "0.5 + 0.25", 0.5f, slim::ai_target_count, true},
      {"an up source on the wall probes sideways, into the wall 3 away", "", 3.5f, 2, true},
      {"sideways, short of the wall", "", 2.5f, 2, false},
  };
  for (const row& r : rows) {
    // An up source of ai_target_count names no target, so those rows probe straight down. In the
    // third row the expression adds 0.75 to 0.5, and the reach of 1.25 ends at y = -0.25, below
    // the floor's top.
    reach s("reach", r.extra, slim::float_option_var(r.distance), r.up_source, slim::ai_target_self);
    EXPECT_EQ(s.evaluate(owner.main.get(), 0, 0.0f), r.expected) << r.what;
  }
}

}  // namespace
