#include "app/crawl_collision_link.h"

#include <gtest/gtest.h>

#include <vector>

#include "anim/ik/crawl_ik_lock.h"
#include "anim/ik/surface_field.h"
#include "physics/collision/local_collision.h"

namespace {

// The crawl's walk, without a gather of its own, over the physics area's
// static world: an inner corner of a floor and a wall, with a capsule the
// gather leaves out.
TEST(crawl_collision_link, TheWalkGathersThePhysicsWorld) {
  std::vector<colgeom::geometry> world = {colgeom::box({-20, -1, -20}, {20, 0, 20}),
                                          colgeom::box({2, -20, -20}, {3, 20, 20}),
                                          colgeom::capsule({1, 0, -1}, {1, 0, 1}, 0.3f)};
  local_collision::set_world(&world);
  install_crawl_collision_services();
  {
    crawl_ik_lock_guard lock;
    surface_distance_cache_trim(true);
    crawl_surface_frame f{};
    f.position = vector3d(0.5f, 0.4f, 0);
    f.up = vector3d(0, 1, 0);
    f.forward = vector3d(1, 0, 0);
    f.body_height = 0.4f;
    f.headroom = 0.3f;
    surface_walk(f, 0.5f, nullptr, false);
    EXPECT_NEAR(f.position.x, 1.0f, 0.01f);
    EXPECT_NEAR(f.position.y, 0.4f, 0.01f) << "the capsule is not crawled on";
    // On toward the wall and up it.
    surface_walk(f, 1.5f, nullptr, false);
    EXPECT_NEAR(f.position.x, 1.6f, 0.05f);
    EXPECT_GT(f.position.y, 1.0f);
    EXPECT_NEAR(f.up.x, -1.0f, 0.05f);
    surface_distance_cache_trim(true);
  }
  remove_crawl_collision_services();
  local_collision::set_world(nullptr);
}

}  // namespace
