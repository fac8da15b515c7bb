// The crawling states' motion compensator on the mocomp rig, over worlds of
// planes: the crawl lives from initialize to deactivate, each update carries
// the root motion over the surface, and move and face crawls the same way
// when its state asks for the crawl IK.
#include "anim/mocomp/movement/ikcrawl_mocomp.h"

#include <cmath>
#include <optional>

#include "anim/ik/crawl/crawl_ik.h"
#include "anim/ik/crawl/crawl_ik_state.h"
#include "anim/ik/crawl/crawl_world_test_support.h"
#include "anim/ik/crawl/surface_field.h"
#include "anim/mocomp/mocomp_family.h"
#include "anim/mocomp/mocomp_interfaces_test_support.h"
#include "anim/mocomp/mocomp_rig_test_support.h"
#include "anim/mocomp/movement/move_and_face/move_and_face.h"

namespace mocomp_test {
namespace {

const vector3d X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
const vector3d minus_z(0, 0, -1);

class ikcrawl_test : public rig {
 protected:
  void SetUp() override {
    rig::SetUp();
    use_class(als::ikcrawl_mocomp::mash_class_hash);
    interfaces.give_physical(owner, {0, 0, 0});
    interfaces.give_standing(owner, 0);
    interfaces.of(owner).floor_offset = 0.4f;
    crawl_ik.surface_found = false;
  }
  void TearDown() override {
    destroy();
    crawl_ik_end(nullptr);
    crawl_ik.crawler = nullptr;
    {
      crawl_ik_lock_guard lock;
      surface_distance_cache_trim(true);
    }
    rig::TearDown();
  }
  // A wall across +z at z = 1, facing the owner at the origin.
  void wall_ahead() { world.add(minus_z, {0, 0, 1}); }
  // A step forward of `length` in the owner's frame, then one frame.
  void crawl(float length) {
    step(0, 0, length);
    frame();
  }

  fake_interfaces interfaces;
  crawl_ik_test::plane_world world;
};

TEST_F(ikcrawl_test, the_factory_builds_it_as_a_relative_orientation) {
  als::ikcrawl_mocomp* m = make<als::ikcrawl_mocomp>();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->get_class_hash(), compute_string_hash("als::ikcrawl_mocomp"));
  for (const char* a : {"als::relative_orientation", "als::simple_orientation", "als::motion_compensator"})
    EXPECT_TRUE(m->derives_from(compute_string_hash(a))) << a;
  EXPECT_FALSE(m->derives_from(compute_string_hash("als::vertical_orientation")));
  EXPECT_FALSE(m->needs_fresh_instance());
  EXPECT_EQ(als::crawl_family.count, 1u);
}

TEST_F(ikcrawl_test, with_no_wall_or_ceiling_within_reach_the_owner_stays_frozen) {
  world.add(Y, {0, 0, 0});       // a floor
  world.add(minus_z, {0, 0, 2.6f});  // a wall out of reach
  place({0, 0, 0}, Z);
  ASSERT_NE(make(), nullptr);
  EXPECT_FALSE(crawl_ik.surface_found);
  EXPECT_FALSE(interfaces.of(owner).physics_enabled);
  for (int k = 0; k < 3; ++k) {
    matrix4x4 turn;
    turn.set_rotation_about_axis(Y, -0.3f);
    po_set_position(turn, {0, 0, 0.2f});
    root_delta(turn);
    frame();
    expect_near(position(), {0, 0, 0}, 0.0f);
    expect_near(forward(), Z, 0.0f);
    EXPECT_FALSE(crawl_ik.request_pending);
  }
  destroy();
  EXPECT_TRUE(interfaces.of(owner).physics_enabled) << "restored by the end of the crawl";
}

// The first frame seats the owner on the wall (its step was taken across
// the wall, not along it); from then on each step climbs it.
TEST_F(ikcrawl_test, each_update_carries_the_root_motion_up_the_wall) {
  wall_ahead();
  place({0, 0, 0}, Z);
  ASSERT_NE(make(), nullptr);
  ASSERT_TRUE(crawl_ik.surface_found);
  crawl(0.1f);
  expect_near(position(), {0, 0, 0.6f}, 1e-3f);
  expect_near(up(), minus_z, 1e-4f);
  expect_near(forward(), Y, 1e-4f);
  EXPECT_TRUE(crawl_ik.request_pending);
  EXPECT_EQ(crawl_ik.crawler, owner);
  for (int k = 1; k <= 4; ++k) crawl(0.1f);
  expect_near(position(), {0, 0.4f, 0.6f}, 2e-3f);
  expect_near(up(), minus_z, 1e-3f);
  expect_near(forward(), Y, 1e-3f);
  // Ending the crawl drops the request the last update left.
  destroy();
  EXPECT_FALSE(crawl_ik.request_pending);
  EXPECT_EQ(crawl_ik.surface, nullptr);
}

TEST_F(ikcrawl_test, a_turn_of_the_root_motion_turns_the_owner_about_the_surface_normal) {
  wall_ahead();
  place({0, 0, 0}, Z);
  ASSERT_NE(make(), nullptr);
  crawl(0.0f);  // seated on the wall, heading up it
  const vector3d seated = position();
  matrix4x4 turn;
  turn.set_rotation_about_axis(Y, -0.4f);  // 0.4 about the owner's up, by the right-hand rule
  root_delta(turn);
  frame();
  // About the normal -z: up the wall (+y) turns toward +x.
  expect_near(forward(), {std::sin(0.4f), std::cos(0.4f), 0}, 1e-4f);
  expect_near(up(), minus_z, 1e-5f);
  expect_near(position(), seated, 1e-5f);
}

TEST_F(ikcrawl_test, it_wants_no_facing_and_reads_the_disable_switch_each_frame) {
  wall_ahead();
  place({0, 0, 0}, Z);
  als::ikcrawl_mocomp* m = make<als::ikcrawl_mocomp>();
  ASSERT_NE(m, nullptr);
  vector3d f(7, 8, 9), u(1, 2, 3);
  m->get_desired_orientation(&system, &base, f, u);
  expect_near(f, {7, 8, 9}, 0.0f);
  expect_near(u, {1, 2, 3}, 0.0f);
  crawl(0.0f);
  EXPECT_EQ(crawl_ik.disabled, 0);
  params().set_int(h("disable_ik_crawl"), 1);
  crawl(0.0f);
  EXPECT_EQ(crawl_ik.disabled, 1);
}

// Kept across a state change, the crawl goes on without a new search.
TEST_F(ikcrawl_test, activating_again_keeps_the_crawl) {
  wall_ahead();
  place({0, 0, 0}, Z);
  ASSERT_NE(make(), nullptr);
  crawl(0.0f);
  crawl(0.2f);
  const crawl_surface_frame* frame_before = crawl_ik.surface;
  const vector3d at = position();
  world.planes.clear();  // a new search would find nothing now
  world.add(minus_z, {0, 0, 1});
  mocomp->activate();
  EXPECT_EQ(crawl_ik.surface, frame_before);
  crawl(0.1f);
  expect_near(position(), v3_add(at, {0, 0.1f, 0}), 2e-3f);
}

// Move and face with "use_ik_crawl" hands its whole change of the update to
// the crawl, which carries it over the wall.
TEST_F(ikcrawl_test, move_and_face_with_the_crawl_ik_crawls) {
  wall_ahead();
  use_class(als::move_and_face::mash_class_hash);
  params().set_int(h("use_ik_crawl"), 1);
  anim.duration = 1.0f;
  anim.frames = 100;
  play();
  place({0, 0, 0}, Z);
  ASSERT_NE(make(), nullptr);
  ASSERT_TRUE(crawl_ik.surface_found);
  for (int k = 1; k <= 4; ++k) {
    set_time(0.05f * static_cast<float>(k));
    step(0, 0, 0.1f);
    frame();
  }
  expect_near(up(), minus_z, 1e-3f);
  EXPECT_NEAR(position().z, 0.6f, 2e-3f) << "held 0.4 off the wall";
  EXPECT_GT(position().y, 0.2f) << "climbing it";
  EXPECT_TRUE(crawl_ik.request_pending);
  destroy();
  EXPECT_EQ(crawl_ik.surface, nullptr);
  EXPECT_TRUE(interfaces.of(owner).physics_enabled);
}

}  // namespace
}  // namespace mocomp_test
