#include "natives/player/mutation_natives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "ai/mutation/mutation_test_support.h"
#include "core/math/scalar/fast_math.h"
#include "script/library/script_native_test_support.h"

using namespace mutation_test;

namespace {

std::unique_ptr<script_library_function> make_native(const char* name) {
  for (const script_core_native& native : mutation_natives())
    if (std::string(native.name) == name) return std::unique_ptr<script_library_function>(native.make(nullptr));
  return nullptr;
}

constexpr const char* set_scale = "slf__entity__ai_set_mutation_scale__str__vector3d__num__num__t";
constexpr const char* set_scale_anim = "slf__entity__ai_set_mutation_scale_anim__str__vector3d__num__num__num__t";
constexpr const char* stop_scale_anim = "slf__entity__ai_stop_mutation_scale_anim__str__num__t";
constexpr const char* get_scale = "slf__entity__ai_get_mutation_scale__str__t";
constexpr const char* set_trans = "slf__entity__ai_set_mutation_trans__str__vector3d__num__num__num__t";
constexpr const char* set_trans_anim = "slf__entity__ai_set_mutation_trans_anim__str__vector3d__num__num__num__t";
constexpr const char* stop_trans_anim = "slf__entity__ai_stop_mutation_trans_anim__str__num__t";
constexpr const char* current_trans = "slf__entity__ai_get_mutation_current_trans__str__t";
constexpr const char* abs_position = "slf__entity__ai_set_mutation_trans_abs_position__str__num__num__t";
constexpr const char* affects_children = "slf__entity__ai_is_mutation_trans_affect_children__str__t";

class MutationNatives : public mutation_fixture {
 protected:
  void SetUp() override {
    mutation_fixture::SetUp();
    g_ = make_actor();
    ASSERT_NE(g_, nullptr);
  }
  // Calls a native on the entity and bone, with a vector when given and
  // then the numbers; answers what it pushed.
  std::vector<float> call(const char* native, const char* bone_name, std::initializer_list<float> numbers,
                          const vector3d* v = nullptr, uint32_t handle = 0) {
    auto body = make_native(native);
    EXPECT_NE(body, nullptr) << native;
    if (body == nullptr) return {};
    native_test_thread t;
    t.word(handle != 0 ? handle : g_->handle).str(bone_name);
    if (v != nullptr) t.vector(*v);
    for (float f : numbers) t.num(f);
    EXPECT_TRUE(t.call(body.get()));
    return t.nums();
  }
  std::vector<float> call_v(const char* native, const char* bone_name, const vector3d& v,
                            std::initializer_list<float> numbers, uint32_t handle = 0) {
    return call(native, bone_name, numbers, &v, handle);
  }
  ai_mutation_inode* module() const { return module_of(g_); }
  float arm_x_scale() { return row_length(bone(g_, "arm"), 0); }
  conglomerate* g_ = nullptr;
};

TEST_F(MutationNatives, ChildModeFourKeepsTheModeOrStartsAtZero) {
  for (const char* native : {set_scale, set_scale_anim}) {
    SCOPED_TRACE(native);
    const bool anim = native == set_scale_anim;
    const auto set = [&](float mode) {
      if (anim)
        call_v(native, "arm", vector3d(0.5f, 0, 0), {2.0f, 0.0f, mode});
      else
        call_v(native, "arm", vector3d(2, 1, 1), {mode, 0.0f});
    };
    set(4.0f);
    ASSERT_NE(module(), nullptr);
    EXPECT_EQ(module()->find_scale_record(key("arm"))->child_mode, 0u);
    set(2.7f);
    EXPECT_EQ(module()->find_scale_record(key("arm"))->child_mode, 2u);
    set(4.0f);
    EXPECT_EQ(module()->find_scale_record(key("arm"))->child_mode, 2u);
    set(0.0f);
  }
}

// Amplitude (0.5, 0, 0) over 2 s: one-shot climbs a quarter sine to 1.5 and
// holds; looping swings between 0.5 and 1.5 with a period of 2 s.
TEST_F(MutationNatives, ScaleAnimationsFollowTheirSineWaves) {
  call_v(set_scale_anim, "arm", vector3d(0.5f, 0, 0), {2.0f, 0.0f, 0.0f});
  const float one_shot[] = {1.0f + 0.5f * std::sin(pi / 8), 1.0f + 0.5f * std::sin(pi / 4),
                            1.0f + 0.5f * std::sin(3 * pi / 8), 1.5f, 1.5f, 1.5f};
  for (float expected : one_shot) {
    frame(g_, 0.5f);
    EXPECT_NEAR(arm_x_scale(), expected, 1e-5f);
  }
  call_v(set_scale_anim, "arm", vector3d(0.5f, 0, 0), {2.0f, 1.0f, 0.0f});
  const float looping[] = {1.5f, 1.0f, 0.5f, 1.0f, 1.5f};
  for (float expected : looping) {
    frame(g_, 0.5f);
    EXPECT_NEAR(arm_x_scale(), expected, 1e-5f);
  }
}

// Kept as defined: a duration of 0 or less is 0.0001 s, so a looping
// animation turns at 62832 rad/s and a one-shot one is done in a frame.
TEST_F(MutationNatives, ADurationOfZeroIsATenThousandthOfASecond) {
  call_v(set_scale_anim, "arm", vector3d(0.5f, 0, 0), {0.0f, 1.0f, 0.0f});
  EXPECT_NEAR(module()->find_scale_record(key("arm"))->channels[0].rate, 62831.85f, 0.01f);
  frame(g_, 1.0f / 30.0f);
  const float value = module()->find_scale_record(key("arm"))->channels[0].value;
  EXPECT_GE(value, 0.5f);
  EXPECT_LE(value, 1.5f);
  call_v(set_scale_anim, "arm", vector3d(0.5f, 0, 0), {-1.0f, 0.0f, 0.0f});
  frame(g_, 1.0f / 30.0f);
  EXPECT_FLOAT_EQ(arm_x_scale(), 1.5f);
}

TEST_F(MutationNatives, StoppingWithAndWithoutKeep) {
  for (float keep : {1.0f, 0.0f}) {
    call_v(set_scale, "arm", vector3d(1, 1, 1), {4.0f, 1.0f});
    call_v(set_scale_anim, "arm", vector3d(0.5f, 0, 0), {2.0f, 0.0f, 0.0f});
    frame(g_, 0.5f);
    frame(g_, 0.5f);
    const float midway = arm_x_scale();
    call(stop_scale_anim, "arm", {keep});
    frame(g_, 0.5f);
    EXPECT_NEAR(arm_x_scale(), keep > 0 ? midway : 1.0f, 1e-5f) << keep;
    const std::vector<float> base = call(get_scale, "arm", {});
    EXPECT_NEAR(base.at(0), keep > 0 ? midway : 1.0f, 1e-5f);
  }
  // The stop flag of the setter stops first, then sets the base.
  call_v(set_scale_anim, "arm", vector3d(0.5f, 0, 0), {2.0f, 1.0f, 0.0f});
  call_v(set_scale, "arm", vector3d(2, 1, 1), {4.0f, 1.0f});
  EXPECT_EQ(module()->find_scale_record(key("arm"))->channels[0].amplitude, 0.0f);
  frame(g_, 0.5f);
  EXPECT_NEAR(arm_x_scale(), 2.0f, 1e-5f);
}

TEST_F(MutationNatives, GettersReadTheBaseScaleAndTheAppliedTranslation) {
  call_v(set_scale_anim, "arm", vector3d(0.5f, 0, 0), {2.0f, 1.0f, 0.0f});
  call_v(set_trans_anim, "head", vector3d(0, 1, 0), {2.0f, 1.0f, 1.0f});
  frame(g_, 0.5f);
  EXPECT_EQ(call(get_scale, "arm", {}), (std::vector<float>{1, 1, 1}));
  const std::vector<float> trans = call(current_trans, "head", {});
  EXPECT_NEAR(trans.at(1), 1.0f, 1e-5f);
  const mutation_trans_record* head = module()->find_trans_record(key("head"));
  EXPECT_EQ(head->absolute, 0);
  EXPECT_EQ(head->channels[1].base, 0.0f);
  EXPECT_EQ(call(affects_children, "head", {}), (std::vector<float>{1}));
  EXPECT_EQ(call(affects_children, "arm", {}), (std::vector<float>{0}));
}

// Without a module, or on an entity that is not a conglomerate with an AI,
// or for a name the actor lacks: nothing happens and the getters answer
// their defaults.
TEST_F(MutationNatives, NothingWithoutTheModuleOrTheBone) {
  EXPECT_EQ(call(get_scale, "arm", {}), (std::vector<float>{1, 1, 1}));
  EXPECT_EQ(call(current_trans, "arm", {}), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(call(affects_children, "arm", {}), (std::vector<float>{0}));
  call(stop_scale_anim, "arm", {1.0f});
  call(abs_position, "arm", {1.0f, 1.0f});
  EXPECT_EQ(module(), nullptr);
  call_v(set_scale, "no such bone", vector3d(2, 2, 2), {0.0f, 0.0f});
  EXPECT_EQ(module(), nullptr);
  ai_core* core = core_of(g_);
  g_->ai_holder->core = nullptr;
  call_v(set_trans, "arm", vector3d(0, 1, 0), {0.0f, 0.0f, 0.0f});
  g_->ai_holder->core = core;
  EXPECT_EQ(module(), nullptr);
  // A stale handle.
  call_v(set_trans, "arm", vector3d(0, 1, 0), {0.0f, 0.0f, 0.0f}, 0x7FFFFFF0u);
  EXPECT_EQ(module(), nullptr);
  // A member entity's name makes a record that edits nothing.
  call_v(set_scale, "prop", vector3d(2, 2, 2), {0.0f, 0.0f});
  ASSERT_NE(module(), nullptr);
  EXPECT_FALSE(module()->find_scale_record(key("prop"))->head.is_bound());
}

TEST_F(MutationNatives, PinningABoneWithoutARecord) {
  call(abs_position, "hand", {0.0f, 0.0f});
  EXPECT_EQ(module(), nullptr);  // the switch never makes the module
  call_v(set_trans, "spine", vector3d(0, 0, 0), {0.0f, 0.0f, 0.0f});
  call(abs_position, "hand", {1.0f, 0.0f});
  const mutation_trans_record* hand = module()->find_trans_record(key("hand"));
  ASSERT_NE(hand, nullptr);
  EXPECT_EQ(hand->absolute, 1);
  expect_near(hand->values(), vector3d(12, 2, 0));
  call(abs_position, "head", {0.0f, 1.0f});
  const mutation_trans_record* head = module()->find_trans_record(key("head"));
  EXPECT_EQ(head->absolute, 0);
  expect_near(head->values(), vector3d(0, 0, 0), 0.0f);
}

TEST_F(MutationNatives, SwitchingWithoutKeepReadsTheNumbersTheOtherWay) {
  call_v(set_trans, "head", vector3d(0, 1, 0), {0.0f, 0.0f, 0.0f});
  frame(g_, 0.1f);
  expect_near(world_position(g_, "head"), vector3d(10, 4, 0));
  call(abs_position, "head", {1.0f, 0.0f});
  frame(g_, 0.1f);
  expect_near(world_position(g_, "head"), vector3d(0, 1, 0));
}

// With keep position the bone stays where it is seen: into absolute mode
// after a pass (the mark still set), and back to an offset when no pass ran
// on the pose.
TEST_F(MutationNatives, SwitchingWithKeepLeavesTheBoneInPlace) {
  call_v(set_trans, "arm", vector3d(0, 0.5f, 0), {0.0f, 1.0f, 0.0f});
  frame(g_, 0.1f);
  const vector3d seen = world_position(g_, "arm");
  expect_near(seen, vector3d(11, 2.5f, 0));
  call(abs_position, "arm", {1.0f, 1.0f});
  expect_near(module()->find_trans_record(key("arm"))->values(), seen);
  frame(g_, 0.1f);
  expect_near(world_position(g_, "arm"), seen);

  restore_rest_pose(g_);
  mutation_pass_clear();
  call(abs_position, "arm", {0.0f, 1.0f});
  const mutation_trans_record* arm = module()->find_trans_record(key("arm"));
  EXPECT_EQ(arm->absolute, 0);
  expect_near(arm->values(), vector3d(0, 0.5f, 0));
  frame(g_, 0.1f);
  expect_near(world_position(g_, "arm"), seen);

  // After a pass, without an animation module to give the unmutated pose,
  // the bone's mutated place stands for it: the offset comes out zero.
  call(abs_position, "arm", {1.0f, 1.0f});
  frame(g_, 0.1f);
  call(abs_position, "arm", {0.0f, 1.0f});
  expect_near(module()->find_trans_record(key("arm"))->values(), vector3d(0, 0, 0));
}

}  // namespace
