/*
 * Checks the web wall against a fake line probe: firing, the hull, the spiral's build, the visible
 * and hidden lists, firing from an entity, and clearing. The fixture swaps the global probe
 * pointer for one that hits at the far end of each segment and notes its length, so anchors can be
 * worked out by hand and the probes run can be counted. Probe numbers count from the last time
 * g_lengths was cleared, so a test that sets g_miss clears the list as well. The last test borrows
 * the fixture for a script's polytube.
 */
#include "world/objects/web_wall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/math/matrix4x4.h"
#include "entity/model/entity_test_support.h"
#include "entity/polytube/polytube.h"
#include "interfaces/physical/physical_interface.h"

namespace {

// The probe of the tests: every segment hits at its end except the probe
// numbered in g_miss; the segments' lengths are kept.
int g_miss = -1;
std::vector<float> g_lengths;
bool fake_probe(const vector3d& from, const vector3d& to, vector3d* hit) {
  // The count of lengths kept so far is the number of the current probe, so no separate counter is
  // needed.
  const int index = static_cast<int>(g_lengths.size());
  const float x = to.x - from.x, y = to.y - from.y, z = to.z - from.z;
  g_lengths.push_back(std::sqrt(x * x + y * y + z * z));
  // The length is already kept by now, so a missed probe is counted too; *hit stays untouched.
  if (index == g_miss) return false;
  *hit = to;
  return true;
}

void expect_near(const vector3d& got, const vector3d& want) {
  EXPECT_NEAR(got.x, want.x, 1e-4f);
  EXPECT_NEAR(got.y, want.y, 1e-4f);
  EXPECT_NEAR(got.z, want.z, 1e-4f);
}

// Follows next_wall alone; prev_wall is checked in the list test.
bool in_list(web_wall* head, const web_wall* wall) {
  for (web_wall* w = head; w != nullptr; w = w->next_wall)
    if (w == wall) return true;
  return false;
}

class WebWall : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    g_miss = -1;
    g_lengths.clear();
    g_web_wall_probe = fake_probe;
  }
  void TearDown() override {
    // The pointer is global, so without this the fake would stay in force for whatever runs next
    // in the program.
    g_web_wall_probe = web_wall_probe_world;
    world_fixture::TearDown();
  }
  // A web in the x-z plane around (10, 0, 5), probes of length 2.
  bool fire(web_wall& wall) {
    // With A along x, B along z and length 2, the probe direction (s, t) gives the anchor (10 +
    // 2s, 0, 5 + 2t).
    return wall.fire(vector3d(10.0f, 0.0f, 5.0f), vector3d(1.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f),
                     vector3d(0.0f, 1.0f, 0.0f), 3.0f, 2.0f);
  }
};

TEST_F(WebWall, ProbesAreNotNormalisedAndAnchorsRunAroundTheCentre) {
  web_wall wall(string_hash("wall"), 0u);
  ASSERT_TRUE(fire(wall));
  ASSERT_EQ(g_lengths.size(), 8u);
  // The length is 2 times the root of s² + t²: the outer probes give sqrt(1 + 0.25) = 1.118034,
  // the inner ones sqrt(1 + 0.0625) = 1.0307764.
  for (int i : {0, 3, 4, 7}) EXPECT_NEAR(g_lengths[i], 2.0f * 1.118034f, 1e-4f) << i;
  for (int i : {1, 2, 5, 6}) EXPECT_NEAR(g_lengths[i], 2.0f * 1.0307764f, 1e-4f) << i;
  // Probe 0 is (-1, -0.5): 10 - 2 = 8 and 5 - 1 = 4.
  expect_near(wall.anchors[0], vector3d(8.0f, 0.0f, 4.0f));
  expect_near(wall.anchors[4], vector3d(12.0f, 0.0f, 6.0f));
  for (polytube* spoke : wall.spokes) ASSERT_NE(spoke, nullptr);
  EXPECT_EQ(wall.spokes[2]->point_count(), 2u);
  EXPECT_EQ(wall.build_step, 0);
  expect_near(wall.build_point, wall.centre);
  vector3d at;
  wall.get_abs_position(at);
  expect_near(at, vector3d(10.0f, 0.0f, 5.0f));
  EXPECT_NE(wall.hull, nullptr);
  EXPECT_NE(wall.flags & entity_base::flag_mesh_collider, 0u);  // walkable
  const physical_interface* pi = find_physical_interface(&wall);
  ASSERT_NE(pi, nullptr);
  EXPECT_NE(pi->flags & physical_interface::flag_immobile, 0u);
  EXPECT_TRUE(in_list(web_walls_visible_head(), &wall));
}

TEST_F(WebWall, HullVerticesAreFourAnchorsEitherSideOfTheDepthAxis) {
  web_wall wall(string_hash("wall"), 0u);
  ASSERT_TRUE(fire(wall));
  vector3d v[8];
  wall.hull_vertices(v);
  // Relative to the centre, anchor 0 at (8, 0, 4) becomes (-2, 0, -1). A quarter of the unit depth
  // axis then moves y by 0.25, down for vertices 0 to 3 and up for 4 to 7.
  expect_near(v[0], vector3d(-2.0f, -0.25f, -1.0f));  // anchor 0 less d
  expect_near(v[1], vector3d(-2.0f, -0.25f, 1.0f));   // anchor 3
  expect_near(v[6], vector3d(2.0f, 0.25f, 1.0f));     // anchor 4 plus d
  expect_near(v[7], vector3d(2.0f, 0.25f, -1.0f));    // anchor 7
}

TEST_F(WebWall, AMissedProbeLeavesTheWallIdleAndHidden) {
  // The first and the last probe. With 7, seven anchors have been found before the miss, and the
  // wall must still end without spokes or hull.
  for (int miss : {0, 7}) {
    g_miss = miss;
    g_lengths.clear();
    web_wall wall(string_hash("wall"), 0u);
    EXPECT_FALSE(fire(wall)) << miss;
    EXPECT_FALSE(wall.is_active());
    EXPECT_EQ(g_lengths.size(), static_cast<size_t>(miss + 1));  // no probe after the miss
    for (polytube* spoke : wall.spokes) EXPECT_EQ(spoke, nullptr);
    EXPECT_EQ(wall.hull, nullptr);
    EXPECT_TRUE(in_list(web_walls_hidden_head(), &wall));
    EXPECT_FALSE(in_list(web_walls_visible_head(), &wall));
  }
}

TEST_F(WebWall, SpiralReachesAnchorZeroAndFireRefusesUntilStep65) {
  web_wall wall(string_hash("wall"), 0u);
  ASSERT_TRUE(fire(wall));
  // 0.01 is less than the interval of 1/60, about 0.0167.
  wall.frame_update(0.01f);  // the timer is still above zero
  EXPECT_EQ(wall.build_step, 0);
  wall.frame_update(1.0f);  // a long frame still lays one strand
  EXPECT_EQ(wall.build_step, 1);
  ASSERT_NE(wall.spiral[0], nullptr);
  EXPECT_EQ(wall.spiral[1], nullptr);
  // 63 more steps after the one above make 64 strands.
  for (int i = 1; i < 64; ++i) wall.frame_update(1.0f / 60.0f);
  EXPECT_EQ(wall.build_step, 64);
  expect_near(wall.build_point, wall.anchors[0]);  // strand 63: t2 = 1, anchor 64 mod 8
  EXPECT_FALSE(wall.is_building());
  // is_building ends at step 64 but fire waits for 65, so for one step the wall is neither
  // building nor ready. Emptying the list first lets the check below show that the refusal comes
  // before any probe.
  g_lengths.clear();
  EXPECT_FALSE(fire(wall));  // still refused at 64
  EXPECT_TRUE(g_lengths.empty());
  EXPECT_NE(wall.spiral[63], nullptr);
  wall.frame_update(1.0f / 60.0f);  // 64 → 65 lays nothing
  EXPECT_EQ(wall.build_step, 65);
  wall.frame_update(1.0f);
  EXPECT_EQ(wall.build_step, 65);
  EXPECT_TRUE(fire(wall));  // from finished: cleared and built anew
  EXPECT_EQ(wall.build_step, 0);
  EXPECT_EQ(wall.spiral[0], nullptr);
}

TEST_F(WebWall, AHiddenWallPausesAndResumesWhereItStopped) {
  web_wall wall(string_hash("wall"), 0u);
  ASSERT_TRUE(fire(wall));
  web_walls_frame_update(1.0f / 60.0f);
  web_walls_frame_update(1.0f / 60.0f);
  EXPECT_EQ(wall.build_step, 2);
  // Hiding takes the wall off the list the job walks, so the five frames below pass it by and its
  // step stays at 2.
  wall.set_visible(false, false);
  EXPECT_TRUE(in_list(web_walls_hidden_head(), &wall));
  for (int i = 0; i < 5; ++i) web_walls_frame_update(1.0f / 60.0f);
  EXPECT_EQ(wall.build_step, 2);
  wall.set_visible(true, false);
  web_walls_frame_update(1.0f / 60.0f);
  EXPECT_EQ(wall.build_step, 3);
}

TEST_F(WebWall, WallsMoveBetweenTheListsAndLeaveThemWhenDestroyed) {
  web_wall a(string_hash("a"), 0u), c(string_hash("c"), 0u);
  // On the heap, so that it can be destroyed while the walls on either side of it live on.
  auto b = std::make_unique<web_wall>(string_hash("b"), 0u);
  EXPECT_FALSE(in_list(web_walls_visible_head(), &a));  // in neither list before a first set_visible
  EXPECT_FALSE(in_list(web_walls_hidden_head(), &a));
  ASSERT_TRUE(fire(a));
  ASSERT_TRUE(fire(*b));
  ASSERT_TRUE(fire(c));
  b->set_visible(false, false);  // from the middle of the visible list
  EXPECT_TRUE(in_list(web_walls_visible_head(), &a));
  EXPECT_TRUE(in_list(web_walls_visible_head(), &c));
  EXPECT_FALSE(in_list(web_walls_visible_head(), b.get()));
  EXPECT_EQ(web_walls_hidden_head(), b.get());
  c.set_visible(false, false);
  // Destroyed while it shares the hidden list with c: it must unlink itself, which leaves c alone
  // with both links null.
  b.reset();
  EXPECT_EQ(web_walls_hidden_head(), &c);
  EXPECT_EQ(c.next_wall, nullptr);
  EXPECT_EQ(c.prev_wall, nullptr);
  EXPECT_EQ(web_walls_visible_head(), &a);
}

TEST_F(WebWall, TheJobScalesEachWallsStepByItsTimeFactor) {
  web_wall slow(string_hash("slow"), 0u), fast(string_hash("fast"), 0u);
  ASSERT_TRUE(fire(slow));
  ASSERT_TRUE(fire(fast));
  // The factor is a plain function pointer, so the lambda can capture nothing; it learns which
  // wall is slow through the context, the address of this variable.
  const web_wall* slow_wall = &slow;
  const auto factor = [](const entity_base* wall, const void* c) {
    return wall == *static_cast<const web_wall* const*>(c) ? 0.3f : 1.0f;
  };
  for (int i = 0; i < 3; ++i) web_walls_frame_update(1.0f / 60.0f, factor, &slow_wall);
  EXPECT_EQ(fast.build_step, 3);
  EXPECT_EQ(slow.build_step, 0);  // 0.9 of an interval so far
  // The fourth frame brings the slow wall to 4 × 0.3 = 1.2 intervals, enough for its first strand.
  web_walls_frame_update(1.0f / 60.0f, factor, &slow_wall);
  EXPECT_EQ(fast.build_step, 4);
  EXPECT_EQ(slow.build_step, 1);
}

TEST_F(WebWall, FiresFromAnEntityAlongItsFacingUnlessTheWayIsBlocked) {
  web_wall wall(string_hash("wall"), 0u);
  EXPECT_NE(wall.flags2 & entity_base::flags2_collide_entity_callbacks, 0u);
  entity from(string_hash("from"), 0u);
  matrix4x4 po;
  po.set_identity();
  // Row 3 of the matrix holds the position; the identity rows above it leave the entity facing
  // along z.
  po.m[3][0] = 1.0f;
  po.m[3][1] = 2.0f;
  po.m[3][2] = 3.0f;
  from.set_abs_po(po);
  EXPECT_FALSE(wall.fire_at_entity(0, 4.0f, 2.0f));  // dead handle
  EXPECT_TRUE(g_lengths.empty());
  // Every segment hits, the first (entity to centre) among them: blocked.
  EXPECT_FALSE(wall.fire_at_entity(from.handle, 4.0f, 2.0f));
  // One length only: a blocked way stops the call before the eight anchor probes, though the
  // target has been noted by then.
  EXPECT_EQ(g_lengths.size(), 1u);
  EXPECT_EQ(wall.target, from.handle);
  EXPECT_FALSE(wall.is_active());
  // Number 0 is the segment from the entity to the centre, where a miss means a free way. The
  // eight anchor probes then hit, nine segments in all.
  g_miss = 0;  // the way to the centre is clear
  g_lengths.clear();
  ASSERT_TRUE(wall.fire_at_entity(from.handle, 4.0f, 2.0f));
  EXPECT_EQ(g_lengths.size(), 9u);
  // From (1, 2, 3): 4 along z gives 7, and 1 up gives y = 3.
  expect_near(wall.centre, vector3d(1.0f, 3.0f, 7.0f));
  expect_near(wall.depth_axis, vector3d(0.0f, 0.0f, 1.0f));
  expect_near(wall.anchors[0], vector3d(-1.0f, 2.0f, 7.0f));  // -A - B/2, probe length 2
  EXPECT_FALSE(wall.fire_at_entity(from.handle, 4.0f, 2.0f));  // building
}

TEST_F(WebWall, ClearDeletesStrandsAndMaterialIsCut) {
  web_wall wall(string_hash("wall"), 0u);
  // Longer than the 256-byte field, which keeps 255 characters and the terminator.
  const std::string long_name(300, 'm');
  wall.set_material(long_name.c_str());
  EXPECT_EQ(std::string(wall.material_name), std::string(255, 'm'));
  ASSERT_TRUE(fire(wall));
  // Lays one spiral strand, so that clear has both kinds of strand to delete.
  wall.frame_update(1.0f);
  wall.clear();
  EXPECT_FALSE(wall.is_active());
  EXPECT_EQ(wall.spiral[0], nullptr);
  EXPECT_EQ(wall.spokes[0], nullptr);
  EXPECT_EQ(wall.hull, nullptr);
  EXPECT_EQ(wall.build_step, 1);  // clear leaves the step
  EXPECT_TRUE(in_list(web_walls_hidden_head(), &wall));
}

}  // namespace

namespace {

// A script's polytube: the set-up empties and hides whatever the tube held,
// the switch-on shows it, still without points.
TEST_F(WebWall, AScriptsPolytubeIsEmptiedAndHiddenThenShown) {
  polytube tube(string_hash("tqs_polytube_test"), 0);
  // Two points and a visible tube give the set-up something to undo.
  tube.add_control_pt(vector3d(0.0f, 0.0f, 0.0f));
  tube.add_control_pt(vector3d(0.0f, 1.0f, 0.0f));
  tube.set_visible(true, false);
  ASSERT_EQ(tube.point_count(), 2u);
  ASSERT_TRUE(tube.is_visible_now());
  world_objects_setup_polytube(&tube);
  EXPECT_EQ(tube.point_count(), 0u);
  EXPECT_FALSE(tube.is_visible_now());
  world_objects_switch_on_polytube(&tube);
  EXPECT_TRUE(tube.is_visible_now());
  EXPECT_EQ(tube.point_count(), 0u);
  // Nothing is expected of the null calls but that they return.
  world_objects_setup_polytube(nullptr);
  world_objects_switch_on_polytube(nullptr);
}

}  // namespace
