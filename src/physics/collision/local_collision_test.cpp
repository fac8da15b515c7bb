/*
 * Checks closest_contact against hand-worked answers for boxes, planes and capsules, then the
 * crawl flag, then gathering from a small world. The gather test installs a pointer to its own
 * vector with set_world and expects back pointers into that vector, so the vector must not be
 * resized while installed. It is detached again before it goes out of scope.
 */
#include "physics/collision/local_collision.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

void expect_near(const vector3d& got, const vector3d& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

// Each row gives a shape, a query point and the expected contact. In the capsule side row the
// point is 2 from the axis; taking off the radius 0.5 leaves a distance of 1.5 and puts the
// contact at x = 0.5.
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
    // No row expects -1, so a distance that was never written fails the comparison.
    float distance = -1;
    ASSERT_TRUE(colgeom::closest_contact(c.g, c.p, 5.0f, &point, &normal, &distance)) << c.name;
    expect_near(point, c.point, c.name);
    expect_near(normal, c.normal, c.name);
    EXPECT_NEAR(distance, c.distance, 1e-5f) << c.name;
  }
  vector3d point, normal;
  float distance;
  // The point is 7 - 1 = 6 above the top face, more than the reach of 5.
  EXPECT_FALSE(colgeom::closest_contact(colgeom::box({0, 0, 0}, {1, 1, 1}), {0.5f, 7, 0.5f}, 5.0f, &point, &normal,
                                        &distance))
      << "beyond reach";
}

TEST(colgeom, NonCrawlableIsBitSixOfTheThirdFlagsByte) {
  colgeom::geometry g = colgeom::box({0, 0, 0}, {1, 1, 1}, true);
  EXPECT_TRUE(colgeom::is_non_crawlable(g));
  EXPECT_EQ(g.flags[2], 0x40);
  // 0xbf is the complement of 0x40: every other bit of the byte is set, and the answer must still
  // be no.
  g.flags[2] = 0xbf;
  EXPECT_FALSE(colgeom::is_non_crawlable(g));
  EXPECT_FALSE(colgeom::is_non_crawlable(colgeom::plane({0, 1, 0}, 0)));
}

TEST(local_collision, GatherKeepsWhatIsNearAndWhatTheFilterLetsThrough) {
  // An address that stands for an entity by identity alone: no object lives there, so it must not
  // be dereferenced.
  entity_base* crawler = reinterpret_cast<entity_base*>(0x1000);
  std::vector<colgeom::geometry> world = {
      colgeom::box({-5, -1, -5}, {5, 0, 5}),           // 0: the floor, 1 below
      colgeom::box({10, 0, 0}, {11, 1, 1}),            // 1: far away
      colgeom::capsule({0, 0, 1}, {0, 2, 1}, 0.2f),    // 2: a capsule
      colgeom::box({0.5f, 0, 0}, {1, 1, 1}),           // 3: the crawler's own
      colgeom::plane({1, 0, 0}, -1.2f),                // 4: a plane 1.2 away
  };
  world[3].owner = crawler;
  local_collision::set_world(&world);
  std::vector<const colgeom::geometry*> found;
  local_collision::gather({0, 1, 0}, 1.5f, 0, nullptr, found);
  // With radius 1.5 around (0, 1, 0), the floor is 1 away, the capsule 0.8, the crawler's box 0.5
  // and the plane 1.2. The far box is 10 away and drops out.
  EXPECT_EQ(found, (std::vector<const colgeom::geometry*>{&world[0], &world[2], &world[3], &world[4]}));
  local_collision::gather({0, 1, 0}, 1.5f, local_collision::entfilter_NO_CAPSULES | local_collision::entfilter_EXCLUDE_ENTITY,
                          crawler, found);
  // The capsule and the crawler's own box are filtered out. The vector still held four entries
  // from the call before, so this also shows that gather replaces its contents.
  EXPECT_EQ(found, (std::vector<const colgeom::geometry*>{&world[0], &world[4]}));
  local_collision::set_world(nullptr);
  local_collision::gather({0, 1, 0}, 1.5f, 0, nullptr, found);
  EXPECT_TRUE(found.empty());
}

}  // namespace
