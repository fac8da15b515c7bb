#include "anim/jobs/animation_pose_step.h"

#include <gtest/gtest.h>

#include "anim/als/meta/als_meta_anim_instances.h"
#include "anim/nal/nal_data.h"

namespace {

// A meta instance that records what it was asked.
class recording_instance : public als::alsAnimInstance {
 public:
  float get_duration() override { return 1.0f; }
  void evaluate(float p, float previous, nalPose* into, const nalBoneTable* bones) override {
    ++calls;
    phase = p;
    previous_phase = previous;
    pose = into;
    extra = bones;
  }
  int calls = 0;
  float phase = -1.0f, previous_phase = -1.0f;
  nalPose* pose = nullptr;
  const nalBoneTable* extra = nullptr;
};

// The pose step hands its stretch (previous, then current phase) to the meta
// instance in the instance's own order (current first), with the bone table.
TEST(AnimationPoseStep, AMetaInstanceIsEvaluatedInItsOwnPhaseOrderWithTheBoneTable) {
  recording_instance instance;
  nalPose pose{};
  nalBoneTable bones{};
  animation_pose_meta_evaluate(&instance, 0.25f, 0.5f, &pose, &bones);
  EXPECT_EQ(instance.calls, 1);
  EXPECT_EQ(instance.phase, 0.5f);
  EXPECT_EQ(instance.previous_phase, 0.25f);
  EXPECT_EQ(instance.pose, &pose);
  EXPECT_EQ(instance.extra, &bones);
  // Without a pose there is nothing to write into.
  animation_pose_meta_evaluate(&instance, 0.25f, 0.5f, nullptr, &bones);
  animation_pose_meta_evaluate(nullptr, 0.25f, 0.5f, &pose, &bones);
  EXPECT_EQ(instance.calls, 1);
}

}  // namespace
