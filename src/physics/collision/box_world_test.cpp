/*
 * Checks the shape queries and the gather against contacts that can be worked out by hand. The
 * shape tests run tables of named rows and print the row's name on failure. The gather test
 * installs its own local list as the process-wide world and has to uninstall it before that list
 * goes out of scope.
 */
#include "physics/collision/box_world.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

void expect_near(const vector3d& got, const vector3d& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

// The edge row leaves the box by (1,1,0), so its distance is the root of 2 and its normal is that
// offset made unit length. The plane rows share one contact and normal from both sides.
TEST(colgeom, ClosestContactOfEachKind) {
  struct {
    const char* name;
    colgeom::geometry g;
    vector3d p;
    vector3d point, normal;
    float distance;
  } cases[] = {
      {"box, above a face", colgeom::box({0, 0, 0}, {1, 1, 1}), {0.5f, 3, 0.5f}, {0.5f, 1, 0.5f}, {0, 1, 0}, 2},
      {"box, off an edge", colgeom::box({0, 0, 0}, {1, 1, 1}), {2, 2, 0.5f}, {1, 1, 0.5f},
       {0.70710677f, 0.70710677f, 0}, 1.4142135f},
      {"box, inside: the nearest face", colgeom::box({0, 0, 0}, {1, 1, 1}), {0.5f, 0.9f, 0.5f}, {0.5f, 1, 0.5f},
       {0, 1, 0}, 0.1f},
      {"plane", colgeom::plane({0, 0, 1}, 2), {3, 4, 5}, {3, 4, 2}, {0, 0, 1}, 3},
      {"plane, behind", colgeom::plane({0, 0, 1}, 2), {3, 4, 1}, {3, 4, 2}, {0, 0, 1}, 1},
      {"capsule, side", colgeom::capsule({0, 0, 0}, {0, 2, 0}, 0.5f), {2, 1, 0}, {0.5f, 1, 0}, {1, 0, 0}, 1.5f},
      {"capsule, past an end", colgeom::capsule({0, 0, 0}, {0, 2, 0}, 0.5f), {0, 4, 0}, {0, 2.5f, 0}, {0, 1, 0},
       1.5f},
  };
  for (const auto& c : cases) {
    vector3d point, normal;
    // A negative start cannot pass for a real distance if the call fails to write one.
    float distance = -1;
    // Reach 5 exceeds the largest expected distance, 3, so these rows test the contact and not the
    // cut-off.
    ASSERT_TRUE(colgeom::closest_contact(c.g, c.p, 5.0f, &point, &normal, &distance)) << c.name;
    expect_near(point, c.point, c.name);
    expect_near(normal, c.normal, c.name);
    EXPECT_NEAR(distance, c.distance, 1e-5f) << c.name;
  }
  vector3d point, normal;
  float distance;
  EXPECT_FALSE(colgeom::closest_contact(colgeom::box({0, 0, 0}, {1, 1, 1}), {0.5f, 7, 0.5f}, 5.0f, &point, &normal,
                                        &distance))
      << "beyond reach";
}

TEST(colgeom, NonCrawlableIsBitSixOfTheThirdFlagsByte) {
  colgeom::geometry g = colgeom::box({0, 0, 0}, {1, 1, 1}, true);
  EXPECT_TRUE(colgeom::is_non_crawlable(g));
  EXPECT_EQ(g.flags[2], 0x40);
  // Every bit but 0x40 is set, so a check for a non-zero byte would fail here.
  g.flags[2] = 0xbf;
  EXPECT_FALSE(colgeom::is_non_crawlable(g));
  EXPECT_FALSE(colgeom::is_non_crawlable(colgeom::plane({0, 1, 0}, 0)));
}

// The penetration probe's two tests: a sphere touching a solid pushes out
// along the surface normal of its nearest point (out of the solid even from
// inside it), and a point inside a solid (not on its faces) counts as inside.
TEST(colgeom, SphereTestAndPointInside) {
  const colgeom::geometry box = colgeom::box({0, 0, 0}, {1, 1, 1});
  const colgeom::geometry plane = colgeom::plane({0, 1, 0}, 2);
  const colgeom::geometry capsule = colgeom::capsule({0, 0, 0}, {0, 2, 0}, 0.5f);
  struct {
    const char* name;
    const colgeom::geometry* g;
    vector3d centre;
    bool hit;
    vector3d contact, push;
  } spheres[] = {
      {"box, 0.5 off a face", &box, {0.5f, 1.5f, 0.5f}, true, {0.5f, 1, 0.5f}, {0, 1, 0}},
      {"box, out of reach", &box, {0.5f, 2.5f, 0.5f}, false, {}, {}},
      {"box, from inside", &box, {0.5f, 0.5f, 0.1f}, true, {0.5f, 0.5f, 0}, {0, 0, -1}},
      {"plane, behind it", &plane, {3, 1.5f, 3}, true, {3, 2, 3}, {0, 1, 0}},
      {"capsule, beside it", &capsule, {1.2f, 1, 0}, true, {0.5f, 1, 0}, {1, 0, 0}},
  };
  for (const auto& c : spheres) {
    vector3d contact, push;
    // Radius 1 against centres 0.5 and 1.5 above the box's top gives a hit and a miss. From
    // inside, z = 0.1 is nearest the low z face, so the push is -z.
    ASSERT_EQ(colgeom::sphere_test(*c.g, c.centre, 1.0f, &contact, &push), c.hit) << c.name;
    if (!c.hit) continue;
    expect_near(contact, c.contact, c.name);
    expect_near(push, c.push, c.name);
  }
  struct {
    const char* name;
    const colgeom::geometry* g;
    vector3d p;
    bool inside;
  } points[] = {
      {"box, within", &box, {0.5f, 0.5f, 0.5f}, true},
      {"box, on a face", &box, {0.5f, 1, 0.5f}, false},
      {"box, outside", &box, {0.5f, 1.1f, 0.5f}, false},
      {"plane, behind", &plane, {0, 1.9f, 0}, true},
      {"plane, in front", &plane, {0, 2.1f, 0}, false},
      {"capsule, within its radius", &capsule, {0.4f, 2.2f, 0}, true},
      {"capsule, outside", &capsule, {0.6f, 1, 0}, false},
  };
  // (0.4, 2.2, 0) is beyond the capsule's end at y = 2 but only about 0.45 from it, so it lies
  // within the rounded cap.
  for (const auto& c : points) EXPECT_EQ(colgeom::point_inside(*c.g, c.p), c.inside) << c.name;
}

TEST(box_world, GatherKeepsWhatIsNearAndWhatTheFilterLetsThrough) {
  // Stands for an entity by address alone; it is compared and never dereferenced.
  entity_base* crawler = reinterpret_cast<entity_base*>(0x1000);
  std::vector<colgeom::geometry> world = {
      colgeom::box({-5, -1, -5}, {5, 0, 5}),           // 0: the floor, 1 below
      colgeom::box({10, 0, 0}, {11, 1, 1}),            // 1: far away
      colgeom::capsule({0, 0, 1}, {0, 2, 1}, 0.2f),    // 2: a capsule
      colgeom::box({0.5f, 0, 0}, {1, 1, 1}),           // 3: the crawler's own
      colgeom::plane({1, 0, 0}, -1.2f),                // 4: a plane 1.2 away
  };
  world[3].owner = crawler;
  box_world::set_world(&world);
  std::vector<const colgeom::geometry*> found;
  // Distances from (0,1,0) are 1 to the floor, 10 to box 1, 0.8 to the capsule, 0.5 to box 3 and
  // 1.2 to the plane, so only box 1 falls outside 1.5. The comparison relies on results keeping
  // the world's order.
  box_world::gather({0, 1, 0}, 1.5f, 0, nullptr, found);
  EXPECT_EQ(found, (std::vector<const colgeom::geometry*>{&world[0], &world[2], &world[3], &world[4]}));
  box_world::gather({0, 1, 0}, 1.5f, box_world::entfilter_NO_CAPSULES | box_world::entfilter_EXCLUDE_ENTITY,
                          crawler, found);
  EXPECT_EQ(found, (std::vector<const colgeom::geometry*>{&world[0], &world[4]}));
  // The crawl's filter: the same, every pair being a valid one for now.
  box_world::gather({0, 1, 0}, 1.5f, box_world::crawl_entity_filter, crawler, found);
  EXPECT_EQ(found, (std::vector<const colgeom::geometry*>{&world[0], &world[4]}));
  // Clears the global pointer before the local world dies. found still holds two entries, so the
  // empty result also shows that gather clears it.
  box_world::set_world(nullptr);
  box_world::gather({0, 1, 0}, 1.5f, 0, nullptr, found);
  EXPECT_TRUE(found.empty());
}

}  // namespace
