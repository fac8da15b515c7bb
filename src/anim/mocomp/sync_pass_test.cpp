// A synchronised pair of real actors through the world frame's animation
// step: two demo walkers whose states name als::sync_move_and_face, the
// second following the first's controller, their frames through the logic
// systems' pass and the animation jobs, inline and with job workers.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "anim/als/als_actor_test_support.h"
#include "anim/mocomp/sync_move_and_face.h"

namespace als_actor_test {
namespace {

class SyncPass : public actor_world, public testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    actor_world::SetUp();
    if (GetParam() > 0) queue_.emplace(GetParam());
  }
  void TearDown() override {
    unload();
    queue_.reset();
    actor_world::TearDown();
  }
  std::optional<animation_job_queue_scope> queue_;
};

INSTANTIATE_TEST_SUITE_P(InlineAndJobs, SyncPass, testing::Values(0, 3),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == 0 ? std::string("inline") : std::string("jobs");
                         });

TEST_P(SyncPass, APairMeetsInTheMiddleAndWalksOnTogetherWhileAWalkerWithoutAPartnerGoesItsOwnWay) {
  pack_desc p;
  for (als_state_desc& s : p.logic.base.states) s.mocomp_class_hash = als::sync_move_and_face::mash_class_hash;
  load({{"leader", 0.0f, 0.0f}, {"partner", 4.0f, 0.0f}, {"loner", 10.0f, 0.0f}}, p);
  actor* leader = walker_named("leader");
  actor* partner = walker_named("partner");
  actor* loner = walker_named("loner");
  ASSERT_NE(leader->get_als(), nullptr);
  ASSERT_NE(partner->anim_controller, nullptr);
  partner->anim_controller->set_sync_master(leader->anim_controller, 0);
  // The loner runs the class too, without a partner: its root motion alone.
  for (int i = 0; i < 45; ++i) frame(1.0f / 30.0f);
  ASSERT_TRUE(partner->get_als()->get_motion_compensator()->is_synchronised());
  const vector3d a = position_of(leader);
  const vector3d b = position_of(partner);
  EXPECT_NEAR(a.x, 2.0f, 1e-3f);
  EXPECT_NEAR(b.x, 2.0f, 1e-3f);
  EXPECT_NEAR(a.z, b.z, 1e-3f);
  EXPECT_GT(a.z, 0.1f) << "they walked on together";
  EXPECT_FLOAT_EQ(position_of(loner).x, 10.0f);
}

}  // namespace
}  // namespace als_actor_test
