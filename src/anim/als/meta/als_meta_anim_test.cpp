#include "anim/als/meta/als_meta_anim.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "anim/als/computed/als_game_source.h"
#include "anim/als/meta/als_meta_anim_instances.h"
#include "anim/als/als_variable_names.h"
#include "anim/controller/animation_controller.h"
#include "anim/controller/controller_anim_source.h"
#include "anim/nal/nal_lookups.h"
#include "anim/nal/nal_pose.h"
#include "anim/nal/nal_test_support.h"
#include "core/strings/string_hash.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/anim_data/meta_anim_writer.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_object.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/partitions/resource_partition.h"

namespace {

using als::als_meta_anim_swing;
using als::als_meta_linear_blend;
using als::als_nal_meta_anim;

// The world the meta animations see: loaded animations by name, and a
// machine's parameters and variables.
struct fake_world {
  std::map<uint32_t, nalAnim*> loaded;
  std::map<uint32_t, int32_t> int_params;
  std::map<uint32_t, float> float_params;
  std::map<uint32_t, float> variables;         // stored number variables by id
  std::map<uint32_t, float> computed_numbers;  // by name hash
  std::map<uint32_t, std::array<float, 3>> computed_vectors;
  int lookups = 0;
};
fake_world* world = nullptr;

// A skeleton of two bones, the root carrying root motion.
nal_skeleton_desc walker_skeleton() { return nal_test::two_bone_skeleton("meta_walker"); }

// Four frames, the root at x = first + frame.
nal_anim_desc root_walk(const nal_skeleton_desc& s, const char* name, int first) {
  nal_anim_desc a = nal_test::all_animated(s, name);
  nal_layout_shape shape = nal_layout_of(s);
  a.provided[shape.first_bits[NAL_POSE_FIELD_FK_TRAJECTORY]] = false;
  for (int f = 0; f < 4; ++f)
    a.frames.push_back({1024 * (first + f), 0, 0, 0, 0, 0, 0, 0, 0, 1024, 0, 0, 0, 1024});
  return a;
}

constexpr als_game_source_services fake_meta_services = [] {
  als_game_source_services s{};
  s.int_param = [](als::state_machine*, uint32_t h, int32_t fallback) {
    auto it = world->int_params.find(h);
    return it == world->int_params.end() ? fallback : it->second;
  };
  s.float_param = [](als::state_machine*, uint32_t h, float fallback) {
    auto it = world->float_params.find(h);
    return it == world->float_params.end() ? fallback : it->second;
  };
  s.number_variable = [](als::animation_logic_system*, als::state_machine*, uint32_t id, float* out) {
    auto it = world->variables.find(id);
    if (it == world->variables.end()) return false;
    *out = it->second;
    return true;
  };
  s.computed_number = [](als::animation_logic_system*, als::state_machine*, uint32_t h, float* out) {
    auto it = world->computed_numbers.find(h);
    if (it == world->computed_numbers.end()) return false;
    *out = it->second;
    return true;
  };
  s.computed_vector = [](als::animation_logic_system*, als::state_machine*, uint32_t h, float out[3]) {
    auto it = world->computed_vectors.find(h);
    if (it == world->computed_vectors.end()) return false;
    std::memcpy(out, it->second.data(), 12);
    return true;
  };
  s.find_animation = [](uint32_t key) -> nalAnim* {
    ++world->lookups;
    auto it = world->loaded.find(key);
    return it == world->loaded.end() ? nullptr : it->second;
  };
  return s;
}();

class MetaAnim : public ::testing::Test {
 protected:
  void SetUp() override {
    world = &state;
    als::bind_meta_anim_mash_classes();
    register_mash_classes();
  }
  void TearDown() override {
    // Their entries' watches go with them, before the images do.
    for (mash_virtual_base* object : loaded) object->release_members();
    world = nullptr;
  }

  // A loaded animation of that name, written for the fixture's skeleton and
  // bound to it: its root walks from x = value to value + 3 over its four
  // frames, so a pose at phase p holds value + 3p in its first position
  // element, and the root motion from p0 to p is 3 (p - p0) along x.
  nalAnim* add_anim(const char* name, int value, float duration = 2.0f, bool looping = false) {
    nal_anim_desc d = root_walk(skeleton_desc, name, value);
    d.duration = duration;
    d.looping = looping;
    written.push_back(std::make_unique<nal_test::bound_anims>(nal_test::write_and_bind(skeleton_desc, skeleton, {d})));
    nalAnim* a = written.back()->anim(0);
    state.loaded[compute_string_hash(name)] = a;
    return a;
  }
  // A loaded animation record of that name with nothing to decode and no
  // skeleton.
  nalAnim* add_record(const char* name) {
    records.push_back(std::make_unique<nalAnim>());
    nalAnim* a = records.back().get();
    std::memset(a, 0, sizeof(*a));
    a->duration = 2.0f;
    state.loaded[compute_string_hash(name)] = a;
    return a;
  }
  const nalBoneTable* bone_table() const { return nal_skeleton_bone_table(skeleton.skeleton()); }

  // The object the mashed image holds, fixed up and post-loaded.
  template <class T>
  T* load(const std::vector<uint8_t>& image) {
    buffers.push_back(std::make_unique<fixture_buffer>(image));
    mash_info info(2, buffers.back()->data(), buffers.back()->size(), true);
    T* object = mash_read_object<T>(info, nullptr, 0);
    EXPECT_TRUE(info.ok());
    if (object) {
      object->post_unmash();
      loaded.push_back(object);
    }
    return object;
  }

  als_meta_linear_blend* load_blend(const std::vector<std::string>& names) {
    mash_writer w;
    meta_write_linear_blend(w, "blend", names);
    return load<als_meta_linear_blend>(w.finish(16));
  }

  als_meta_anim_swing* load_swing(const std::array<std::string, 8>& names) {
    mash_writer w;
    meta_write_swing(w, "swing", names);
    return load<als_meta_anim_swing>(w.finish(16));
  }

  fake_world state;
  scoped_install<als_game_source_services> meta_services{als_game_source, fake_meta_services};
  std::vector<std::unique_ptr<fixture_buffer>> buffers;
  nal_skeleton_desc skeleton_desc = walker_skeleton();
  nal_test::bound_skeleton skeleton = nal_test::write_skeleton(skeleton_desc);
  std::vector<std::unique_ptr<nal_test::bound_anims>> written;
  std::vector<std::unique_ptr<nalAnim>> records;
  std::vector<mash_virtual_base*> loaded;
};

float first_position(const nalPose& pose) { return nal_pose_element(&pose, NAL_POSE_FIELD_FK_POSITION, 0)[0]; }

// The root motion the pose carries (its trajectory element), along x.
float root_motion_x(const nalPose& pose) {
  nalTransform step;
  std::memcpy(&step, nal_pose_element(&pose, NAL_POSE_FIELD_FK_TRAJECTORY, 0), sizeof step);
  return step.p[0];
}

TEST(MetaAnimPicks, LinearBlendEntriesAndWeight) {
  struct row {
    uint32_t n;
    float position;
    uint32_t lo, hi;
    float f;
  } rows[] = {{3, 0.75f, 1, 2, 0.5f}, {3, 1.0f, 2, 2, 0.0f}, {3, 0.0f, 0, 0, 0.0f},
              {2, 0.25f, 0, 1, 0.25f}, {1, 0.6f, 0, 0, 0.0f}, {5, 0.5f, 2, 2, 0.0f}};
  for (const row& r : rows) {
    als::linear_blend_pick p = als::meta_linear_blend_pick(r.n, r.position);
    EXPECT_EQ(p.lo, r.lo) << r.n << " at " << r.position;
    EXPECT_EQ(p.hi, r.hi) << r.n << " at " << r.position;
    EXPECT_NEAR(p.f, r.f, 1e-6f) << r.n << " at " << r.position;
  }
}

TEST(MetaAnimPicks, SwingSectorsAndWeight) {
  struct row {
    float angle;
    uint32_t i, j;
    float f;
  } rows[] = {{100.0f, 2, 3, 0.2222f}, {315.0f, 7, 0, 0.0f}, {0.0f, 0, 1, 0.0f}, {-30.0f, 0, 1, 0.0f},
              {44.9f, 0, 1, 0.99778f}, {45.0f, 1, 2, 0.0f}, {400.0f, 7, 0, 1.8889f}};
  for (const row& r : rows) {
    als::swing_pick p = als::meta_swing_pick(r.angle);
    EXPECT_EQ(p.i, r.i) << r.angle;
    EXPECT_EQ(p.j, r.j) << r.angle;
    EXPECT_NEAR(p.f, r.f, 1e-4f) << r.angle;
  }
}

TEST(MetaAnimPicks, FollowedVariableByIndex) {
  const int32_t index[] = {0, 1, 2, 3, 4, 5, -1};
  const uint32_t expected[] = {106, 107, 108, 109, 110, 106, 106};
  for (size_t k = 0; k < std::size(index); ++k) EXPECT_EQ(als::meta_linear_blend_variable(index[k]), expected[k]);
  EXPECT_EQ(uint32_t(als_var::META_LINEAR_BLEND_AMOUNT), 106u);
}

// Seconds of constant conditions until the boost target flips.
float seconds_until_target_changes(float timer, float target, float up_y, float speed) {
  float amount = 0.0f, start = target;
  for (int step = 1; step <= 1000; ++step) {
    als::meta_swing_boost_step(timer, target, amount, up_y, speed, 0.01f);
    if (target != start) return step * 0.01f;
  }
  return -1.0f;
}

TEST(MetaAnimSwingBoost, TargetTimings) {
  // Upright at sustain speed: the target rises after the timer runs out.
  EXPECT_NEAR(seconds_until_target_changes(1.5f, 0.0f, 0.9f, 25.0f), 1.5f, 0.015f);
  EXPECT_NEAR(seconds_until_target_changes(1.0f, 0.0f, 0.9f, 25.0f), 1.0f, 0.015f);
  // Slow and very upright: the boost drops twice as fast.
  EXPECT_NEAR(seconds_until_target_changes(1.0f, 1.0f, 0.9f, 5.0f), 0.5f, 0.015f);
  EXPECT_NEAR(seconds_until_target_changes(1.0f, 1.0f, 0.7f, 5.0f), 1.0f, 0.015f);
  // Below sustain speed the timer is held full and the target stays down.
  EXPECT_LT(seconds_until_target_changes(1.0f, 0.0f, 0.9f, 10.0f), 0.0f);

  float timer = 0.2f, target = 0.0f, amount = 0.0f;
  als::meta_swing_boost_step(timer, target, amount, 0.3f, 0.0f, 0.1f);  // tipped over: full boost
  EXPECT_EQ(target, 1.0f);
  EXPECT_EQ(timer, 1.5f);
  als::meta_swing_boost_step(timer, target, amount, 0.9f, 40.0f, 0.0f);
  EXPECT_EQ(timer, 1.5f);
}

TEST(MetaAnimSwingBoost, AmountFollowsTheTargetAndStaysBelowOne) {
  float timer = 1.0f, target = 1.0f, amount = 0.0f;
  als::meta_swing_boost_step(timer, target, amount, 0.9f, 40.0f, 0.25f);
  EXPECT_NEAR(amount, 0.25f, 1e-6f);
  for (int i = 0; i < 20; ++i) als::meta_swing_boost_step(timer, target, amount, 0.9f, 40.0f, 0.25f);
  EXPECT_FLOAT_EQ(amount, 0.99f);
  target = 0.0f;
  timer = 1.5f;
  als::meta_swing_boost_step(timer, target, amount, 0.9f, 0.0f, 0.5f);  // slow: held down
  EXPECT_NEAR(amount, 0.49f, 1e-6f);
}

// The entry's bytes by hand: the hash of "Run_Fwd", its lower-cased text,
// then the null animation and the unused word.
TEST(MetaAnimWriter, EntryBytesByHand) {
  uint8_t expected[40] = {0x95, 0x00, 0x57, 0x60, 'r', 'u', 'n', '_', 'f', 'w', 'd'};
  std::array<uint8_t, 40> bytes = meta_anim_entry_bytes("Run_Fwd");
  EXPECT_EQ(std::memcmp(bytes.data(), expected, 40), 0);
  static_assert(sizeof(als::als_meta_anim_entry) == 40);
}

TEST_F(MetaAnim, LoadedLinearBlendResolvesItsEntriesAndStartsHalfway) {
  nalAnim* walk = add_anim("walk", 0, 1.5f, true);
  nalAnim* run = add_anim("run", 20);
  als_meta_linear_blend* blend = load_blend({"Walk", "missing", "RUN"});
  ASSERT_NE(blend, nullptr);
  EXPECT_STREQ(blend->name.text, "blend");
  ASSERT_EQ(blend->entry_count(), 3u);
  EXPECT_EQ(blend->entry(0)->anim, walk);
  EXPECT_EQ(blend->entry(1)->anim, nullptr);
  EXPECT_EQ(blend->entry(2)->anim, run);
  EXPECT_FLOAT_EQ(blend->position(), 0.5f);
  EXPECT_EQ(blend->get_animation(), walk);
  EXPECT_TRUE(blend->is_looping());
  EXPECT_FLOAT_EQ(blend->get_duration(), 1.5f);
}

// An entry resolved to the newest pack's copy of its animation follows the
// packs as they go while the blend plays: the copy still loaded, then none.
TEST_F(MetaAnim, AnEntryFollowsItsAnimationWhenThePackOfItsCopyUnloads) {
  nalAnim* first_pack = add_anim("shared", 0);
  nal_register_record(nal_record_type::anim, compute_string_hash("shared"), first_pack);
  nalAnim* second_pack = add_anim("shared", 30);
  nal_register_record(nal_record_type::anim, compute_string_hash("shared"), second_pack);
  als_game_source_services library = fake_meta_services;
  library.find_animation = [](uint32_t key) { return nalFindAnim({nullptr, key}); };
  scoped_install<als_game_source_services> by_the_library{als_game_source, library};

  als_meta_linear_blend* blend = load_blend({"shared"});
  ASSERT_NE(blend, nullptr);
  ASSERT_EQ(blend->entry(0)->anim, second_pack);
  anim_slot slot{};
  blend->create_instance(&slot, skeleton.skeleton(), 0, 0, nullptr, blend, nullptr, nullptr);
  ASSERT_NE(slot.meta, nullptr);
  nalPose pose{};
  nalPoseInit(&pose, skeleton.layout(), nullptr);
  slot.meta->evaluate(0.5f, 0.25f, &pose, bone_table());
  EXPECT_NEAR(first_position(pose), 31.5f, 1e-3f);

  nal_unregister_record(nal_record_type::anim, second_pack);
  EXPECT_EQ(blend->entry(0)->anim, first_pack);
  EXPECT_EQ(blend->get_animation(), first_pack);
  slot.meta->evaluate(0.5f, 0.25f, &pose, bone_table());
  EXPECT_NEAR(first_position(pose), 1.5f, 1e-3f);

  nal_unregister_record(nal_record_type::anim, first_pack);
  EXPECT_EQ(blend->entry(0)->anim, nullptr);
  EXPECT_FLOAT_EQ(blend->get_duration(), 0.0f);
  slot.meta->evaluate(0.5f, 0.25f, &pose, bone_table());
  delete slot.meta;
  nalPoseRelease(&pose);
}

TEST_F(MetaAnim, ATruncatedBlendImageIsRefusedWithoutReadingPastIt) {
  mash_writer w;
  meta_write_linear_blend(w, "blend", {"a", "b", "c"});
  std::vector<uint8_t> image = w.finish(16);
  // Claim more entries than the data holds.
  image[image.size() - 4] = 200;
  buffers.push_back(std::make_unique<fixture_buffer>(image));
  mash_info info(2, buffers.back()->data(), buffers.back()->size(), true);
  auto* blend = mash_read_object<als_meta_linear_blend>(info, nullptr, 0);
  if (blend) {
    EXPECT_LT(blend->entry_count(), 200u);
  }
  EXPECT_FALSE(info.ok());
}

TEST_F(MetaAnim, LinearBlendEvaluatesTheTwoEntriesOfItsPosition) {
  add_anim("a", 0);
  add_anim("b", 10);
  add_anim("c", 20);
  als_meta_linear_blend* blend = load_blend({"a", "b", "c"});
  ASSERT_NE(blend, nullptr);
  anim_slot slot{};
  blend->create_instance(&slot, skeleton.skeleton(), 0, 0, nullptr, blend, nullptr, nullptr);
  ASSERT_NE(slot.meta, nullptr);
  EXPECT_EQ(slot.nal, nullptr);
  nalPose pose{};
  nalPoseInit(&pose, skeleton.layout(), nullptr);

  // Each entry's pose at phase 0.5 holds its number + 1.5.
  struct row {
    bool has_variable;
    float variable, speed, position_after, value;
  } rows[] = {
      {true, 0.75f, 1.0f, 0.75f, 16.5f},  // jumps to the variable: entries 1 and 2 at f = 0.5
      {true, 1.0f, 1.0f, 1.0f, 21.5f},    // the last entry alone
      {true, 0.0f, 0.0f, 1.0f, 21.5f},    // speed 0 freezes the position
      {true, 3.0f, 0.5f, 1.0f, 21.5f},    // the target is clamped to 1
      {true, 0.0f, 0.5f, 0.5f, 11.5f},    // half way toward 0
      {false, 0.9f, 1.0f, 0.5f, 11.5f},   // no variable: the position holds
  };
  for (const row& r : rows) {
    state.variables.clear();
    if (r.has_variable) state.variables[als_var::META_LINEAR_BLEND_AMOUNT] = r.variable;
    state.float_params[compute_string_hash("meta_linear_param_blend_speed")] = r.speed;
    slot.meta->evaluate(0.5f, 0.25f, &pose, bone_table());
    EXPECT_NEAR(blend->position(), r.position_after, 1e-6f) << r.variable << " at speed " << r.speed;
    EXPECT_NEAR(first_position(pose), r.value, 1e-3f) << r.variable << " at speed " << r.speed;
    // Each instance is settled at the previous time before it is evaluated:
    // the root motion is the stretch from 0.25 to 0.5, whatever the
    // instance played before (unsettled, a fresh instance reports none and
    // a used one the stretch from where it last was).
    EXPECT_NEAR(root_motion_x(pose), 0.75f, 1e-3f) << r.variable << " at speed " << r.speed;
  }

  // Once the track fades out the blend stops following the variable.
  slot.meta->begin_fade_out();
  state.variables[als_var::META_LINEAR_BLEND_AMOUNT] = 0.0f;
  state.float_params[compute_string_hash("meta_linear_param_blend_speed")] = 1.0f;
  slot.meta->evaluate(0.5f, 0.25f, &pose, nullptr);
  EXPECT_NEAR(blend->position(), 0.5f, 1e-6f);

  // Another index follows another variable.
  als::alsAnimInstance* second = als::alsMetaLinearBlendInstance::create(blend, nullptr, 0, 0, nullptr, nullptr);
  state.int_params[compute_string_hash("meta_linear_param_index")] = 2;
  state.variables[als_var::META_LINEAR_BLEND_AMOUNT_3] = 1.0f;
  second->evaluate(0.5f, 0.25f, &pose, nullptr);
  EXPECT_NEAR(blend->position(), 1.0f, 1e-6f);
  delete second;
  delete slot.meta;
  nalPoseRelease(&pose);
}

TEST_F(MetaAnim, ALinearBlendWithoutEntriesLeavesThePoseAlone) {
  als_meta_linear_blend* blend = load_blend({});
  ASSERT_NE(blend, nullptr);
  EXPECT_EQ(blend->get_animation(), nullptr);
  anim_slot slot{};
  blend->create_instance(&slot, nullptr, 0, 0, nullptr, blend, nullptr, nullptr);
  ASSERT_NE(slot.meta, nullptr);
  EXPECT_FALSE(slot.meta->is_looping());
  EXPECT_EQ(slot.meta->get_duration(), 0.0f);
  nalPose pose{};
  nalPoseInit(&pose, skeleton.layout(), nullptr);
  nal_pose_element(&pose, NAL_POSE_FIELD_FK_POSITION, 0)[0] = 7.0f;
  slot.meta->evaluate(0.5f, 0.25f, &pose, nullptr);
  EXPECT_EQ(first_position(pose), 7.0f);
  delete slot.meta;
  nalPoseRelease(&pose);
}

TEST_F(MetaAnim, SwingBlendsTheTwoDirectionsOfItsAngle) {
  std::array<std::string, 8> names;
  for (int d = 0; d < 8; ++d) {
    names[d] = "dir" + std::to_string(d);
    if (d != 5) add_anim(names[d].c_str(), 10 * d);
  }
  als_meta_anim_swing* swing = load_swing(names);
  ASSERT_NE(swing, nullptr);
  EXPECT_EQ(swing->entries[5].anim, nullptr);
  anim_slot slot{};
  swing->create_instance(&slot, nullptr, 0, 0, nullptr, swing, nullptr, nullptr);
  ASSERT_NE(slot.meta, nullptr);
  auto* instance = static_cast<als::alsMetaAnimSwingInstance*>(slot.meta);
  for (int d = 0; d < 8; ++d) EXPECT_EQ(instance->slots[d].nal != nullptr, d != 5) << d;
  EXPECT_FLOAT_EQ(instance->boost_timer, 1.0f);
  EXPECT_FLOAT_EQ(instance->boost_target, 1.0f);
  EXPECT_FLOAT_EQ(instance->boost_amount, 0.0f);
  EXPECT_FLOAT_EQ(slot.meta->get_duration(), 1.0f);
  EXPECT_FALSE(slot.meta->is_looping());
  EXPECT_EQ(slot.meta->get_animation(), nullptr);

  nalPose pose{};
  nalPoseInit(&pose, skeleton.layout(), nullptr);
  state.computed_numbers[compute_string_hash("SWING_ANGLE")] = 100.0f;
  state.computed_vectors[compute_string_hash("CURRENT_UP_VECTOR")] = {0.0f, 2.0f, 0.0f};
  state.computed_vectors[compute_string_hash("CURRENT_VELOCITY_VECTOR")] = {40.0f, 0.0f, 0.0f};
  // A quarter of the 2-second animation: the boost rises by 0.5.
  slot.meta->evaluate(0.75f, 0.5f, &pose, nullptr);
  EXPECT_NEAR(instance->boost_amount, 0.5f, 1e-5f);
  // The directions are sampled at the boost amount, not at the phase played:
  // directions 2 and 3 at phase 0.5 (their numbers + 1.5, not + 2.25).
  EXPECT_NEAR(first_position(pose), 21.5f + 0.2222f * 10.0f, 1e-2f);

  // Toward the missing direction: only direction 4 contributes.
  state.computed_numbers[compute_string_hash("SWING_ANGLE")] = 200.0f;
  slot.meta->evaluate(0.5f, 0.5f, &pose, nullptr);
  EXPECT_NEAR(first_position(pose), 41.5f, 1e-3f);
  delete slot.meta;
  nalPoseRelease(&pose);
}

TEST_F(MetaAnim, InstancesOfAForceLoopingMachineLoop) {
  add_anim("a", 0, 1.0f, false);
  als_meta_linear_blend* blend = load_blend({"a"});
  ASSERT_NE(blend, nullptr);
  for (int force : {0, 1}) {
    state.int_params[compute_string_hash("force_looping")] = force;
    anim_slot slot{};
    blend->create_instance(&slot, nullptr, 0, 0, nullptr, blend, nullptr, nullptr);
    ASSERT_NE(slot.meta, nullptr);
    EXPECT_EQ(slot.meta->is_looping(), force != 0);
    EXPECT_EQ(slot.meta->get_animation(), blend->get_animation());
    delete slot.meta;
  }
}

TEST_F(MetaAnim, TheFirstSkeletonBindsAnAnimationWithoutOne) {
  nalAnim* anim = add_record("a");
  // Two skeletons of one empty layout: the animation has nothing to decode.
  nalPoseLayout layout{};
  nalSkeleton first{}, other{};
  first.layout = &layout;
  other.layout = &layout;
  nalAnimInstance* i1 = als::nal_instance_create(anim, &first, 0, 0);
  nalAnimInstance* i2 = als::nal_instance_create(anim, &other, 0, 0);
  ASSERT_NE(i1, nullptr);
  ASSERT_NE(i2, nullptr);
  EXPECT_EQ(anim->skeleton, &first);
  EXPECT_EQ(als::nal_instance_create(nullptr, &first, 0, 0), nullptr);
  anim_instance_destroy(i1);
  anim_instance_destroy(i2);
}

TEST_F(MetaAnim, InstancePoolsGrowByFourAndTakeBackWhatIsDeleted) {
  als_meta_linear_blend* blend = load_blend({});
  std::array<std::string, 8> names{};
  als_meta_anim_swing* swing = load_swing(names);
  ASSERT_NE(blend, nullptr);
  ASSERT_NE(swing, nullptr);
  uint32_t blend_in_use = als::meta_linear_blend_instances_in_use();
  uint32_t blend_blocks = als::meta_linear_blend_pool_blocks();
  uint32_t swing_in_use = als::meta_swing_instances_in_use();
  std::vector<als::alsAnimInstance*> made;
  for (int i = 0; i < 9; ++i) {
    made.push_back(als::alsMetaLinearBlendInstance::create(blend, nullptr, 0, 0, nullptr, nullptr));
    made.push_back(als::alsMetaAnimSwingInstance::create(swing, nullptr, 0, 0, nullptr, nullptr));
  }
  EXPECT_EQ(als::meta_linear_blend_instances_in_use(), blend_in_use + 9);
  EXPECT_EQ(als::meta_swing_instances_in_use(), swing_in_use + 9);
  // Nine more need at most three new blocks of four.
  EXPECT_LE(als::meta_linear_blend_pool_blocks(), blend_blocks + 3);
  EXPECT_GE(als::meta_linear_blend_pool_blocks() * als::meta_instance_pool_elements_per_block, blend_in_use + 9);
  for (als::alsAnimInstance* i : made) delete i;
  EXPECT_EQ(als::meta_linear_blend_instances_in_use(), blend_in_use);
  EXPECT_EQ(als::meta_swing_instances_in_use(), swing_in_use);
}

// A by-file-name animation whose owner always asks for "Walk".
class walk_by_filename : public als::als_meta_anim_by_filename {
 public:
  void resolve_filename(hashed_name& out, entity_base*) override {
    ++built;
    out = hashed_name("Walk");
  }
  int built = 0;
};

// An owner's name longer than the key's text is found by its whole name.
class long_by_filename : public als::als_meta_anim_by_filename {
 public:
  void resolve_filename(hashed_name& out, entity_base*) override {
    out = hashed_name("Civilian_Female_Walk_Carrying_Bag_Loop");
  }
};

TEST_F(MetaAnim, AByFileNameAnimationIsFoundByItsWholeName) {
  nalAnim* bag = add_anim("civilian_female_walk_carrying_bag_loop", 1);
  add_anim("civilian_female_walk_carryi", 2);  // its first 27 characters
  long_by_filename meta;
  meta.resolve_for_owner(nullptr);
  EXPECT_EQ(meta.get_animation(), bag);
}

TEST_F(MetaAnim, TheWrapperForwardsToItsTarget) {
  nalAnim* walk = add_anim("walk", 3, 1.0f, true);
  walk_by_filename target;
  target.name = hashed_name("walk_meta");
  als_nal_meta_anim wrapper(&target);
  EXPECT_EQ(wrapper.name, target.name);
  EXPECT_TRUE(wrapper.needs_owner_resolution());
  EXPECT_EQ(wrapper.get_animation(), nullptr);
  EXPECT_FALSE(wrapper.is_looping());

  wrapper.name = hashed_name();
  wrapper.resolve_for_owner(nullptr);
  EXPECT_EQ(target.get_animation(), walk);
  EXPECT_EQ(std::memcmp(&wrapper.name, &target.name, sizeof(hashed_name)), 0);
  EXPECT_EQ(wrapper.get_animation(), nullptr) << "the wrapper has no animation of its own";

  // The controller makes the track's instance through the wrapper.
  state.int_params[compute_string_hash("force_looping")] = 1;
  {
    animation_controller_handle handle{nullptr};
    handle.create(nullptr, nullptr, 0);
    ASSERT_NE(handle.start_animation(nullptr, &wrapper, 0.0f, 0.0f, 0, 0, 0, nullptr, nullptr, 0),
              animation_controller_no_track);
    const anim_slot slot = handle.controller->layers[0].tracks[0]->slot;
    ASSERT_NE(slot.nal, nullptr);
    EXPECT_EQ(slot.meta, nullptr);
    EXPECT_EQ(static_cast<const nalAnim*>(slot.nal->anim), walk);  // a copy: the record is packed
    EXPECT_EQ(slot.nal->force_looping, 1);
    EXPECT_EQ(handle.get_layer_anim(0), walk);
    handle.release();
  }

  // A look-up by name resolves the wrapper for its owner again.
  als_nal_meta_anim* list[] = {&wrapper};
  int lookups = state.lookups;
  als::state_animation found = als::resolve_state_animation(list, 1, target.name, nullptr, nullptr);
  EXPECT_EQ(found.meta, &wrapper);
  EXPECT_EQ(found.anim, nullptr);
  EXPECT_EQ(target.built, 2);
  EXPECT_EQ(state.lookups, lookups + 1) << "only the owner's name was looked up";
}

TEST_F(MetaAnim, AStateNameOutsideTheListIsALibraryAnimationOrNothing) {
  nalAnim* idle = add_anim("idle", 0);
  bool ready = false;
  als::state_animation found = als::resolve_state_animation(nullptr, 0, hashed_name("Idle"), nullptr, &ready);
  EXPECT_EQ(found.anim, idle);
  EXPECT_EQ(found.meta, nullptr);
  EXPECT_TRUE(ready);
  found = als::resolve_state_animation(nullptr, 0, hashed_name("nowhere"), nullptr, &ready);
  EXPECT_EQ(found.anim, nullptr);
  EXPECT_EQ(found.meta, nullptr);
}

// Twelve partitions of two loaded pack slots each, in place of the layout's;
// the fake look-up notes which pack slot each search ran in.
class MetaAnimPartitions : public MetaAnim {
 protected:
  void SetUp() override {
    MetaAnim::SetUp();
    saved.swap(resource_partition_list);
    for (uint32_t i = 0; i < 12; ++i) {
      auto* p = new resource_partition(0, i);
      for (uint32_t j = 0; j < 2; ++j) {
        auto* s = new worldly_pack_slot();
        s->partition = p;
        s->state = pack_slot_loaded;
        p->slots.push_back(s);
      }
      resource_partition_list.push_back(p);
    }
    searched_in = &searched;
  }
  void TearDown() override {
    searched_in = nullptr;
    for (resource_partition* p : resource_partition_list) {
      for (worldly_pack_slot* s : p->slots) s->state = pack_slot_empty;
      delete p;
    }
    resource_partition_list.swap(saved);
    MetaAnim::TearDown();
  }
  worldly_pack_slot* slot(uint32_t p, uint32_t s) { return resource_partition_list[p]->slots[s]; }

  static inline std::vector<resource_pack_slot*>* searched_in = nullptr;
  static constexpr als_game_source_services noting = [] {
    als_game_source_services s = fake_meta_services;
    s.find_animation = [](uint32_t key) -> nalAnim* {
      resource_pack_slot* current = resource_context_current();
      searched_in->push_back(current);
      // "hidden" lives only in the second slot of partition 7.
      if (key == compute_string_hash("hidden") && current == resource_partition_list[7]->slots[1])
        return reinterpret_cast<nalAnim*>(0x7710);
      return nullptr;
    };
    return s;
  }();
  std::vector<resource_partition*> saved;
  std::vector<resource_pack_slot*> searched;
  scoped_install<als_game_source_services> noting_install{als_game_source, noting};
};

TEST_F(MetaAnimPartitions, AStateNameIsSearchedInThePartitionsInTheirOrder) {
  bool ready = false;
  als::state_animation found = als::resolve_state_animation(nullptr, 0, hashed_name("Hidden"), nullptr, &ready);
  EXPECT_EQ(found.anim, reinterpret_cast<nalAnim*>(0x7710));
  EXPECT_TRUE(ready);
  // Loaded animations first (no pack), then the first slots of 3, 10 and 6,
  // then every slot of 7.
  std::vector<resource_pack_slot*> expected = {nullptr, slot(3, 0), slot(10, 0), slot(6, 0), slot(7, 0), slot(7, 1)};
  EXPECT_EQ(searched, expected);

  // A pack slot that cannot be searched is skipped and clears the flag.
  searched.clear();
  slot(10, 0)->state = pack_slot_empty;
  found = als::resolve_state_animation(nullptr, 0, hashed_name("nowhere"), nullptr, &ready);
  EXPECT_EQ(found.anim, nullptr);
  EXPECT_FALSE(ready);
  expected = {nullptr, slot(3, 0), slot(6, 0), slot(7, 0), slot(7, 1)};
  EXPECT_EQ(searched, expected);
}

TEST_F(MetaAnimPartitions, OnePackSlotIsSearchedInItsOwnContextByTheLowerCasedName) {
  bool found = true;
  EXPECT_EQ(als::nal_find_animation_in_slot(slot(7, 1), &found, "HIDDEN"), reinterpret_cast<nalAnim*>(0x7710));
  EXPECT_TRUE(found) << "a searchable slot leaves the flag alone";
  EXPECT_EQ(als::nal_find_animation_in_slot(slot(7, 0), &found, "hidden"), nullptr);
  EXPECT_TRUE(found);
  std::vector<resource_pack_slot*> expected = {slot(7, 1), slot(7, 0)};
  EXPECT_EQ(searched, expected);
  slot(7, 1)->state = pack_slot_empty;
  EXPECT_EQ(als::nal_find_animation_in_slot(slot(7, 1), &found, "hidden"), nullptr);
  EXPECT_FALSE(found);
  found = true;
  EXPECT_EQ(als::nal_find_animation_in_slot(nullptr, &found, "hidden"), nullptr);
  EXPECT_FALSE(found);
  EXPECT_EQ(searched.size(), 2u) << "unsearchable slots are not looked in";
}

TEST_F(MetaAnimPartitions, AByFileNameAnimationSearchesPartitionsThreeSixAndSeven) {
  walk_by_filename meta;
  meta.resolve_for_owner(nullptr);
  EXPECT_EQ(meta.get_animation(), nullptr);
  std::vector<resource_pack_slot*> expected = {nullptr, slot(3, 0), slot(6, 0), slot(7, 0), slot(7, 1)};
  EXPECT_EQ(searched, expected);
}

TEST_F(MetaAnim, TheControllerDrivesAMetaInstanceThroughItsLife) {
  add_anim("a", 0, 4.0f, true);
  nalAnim* next = add_anim("next", 0, 1.0f);
  als_meta_linear_blend* blend = load_blend({"a", "a"});
  ASSERT_NE(blend, nullptr);
  uint32_t in_use = als::meta_linear_blend_instances_in_use();
  animation_controller_handle handle{nullptr};
  handle.create(nullptr, nullptr, 0);
  ASSERT_NE(handle.start_animation(nullptr, blend, 0.0f, 0.0f, 0, 0, 0, nullptr, nullptr, 0),
            animation_controller_no_track);
  als::alsAnimInstance* meta = handle.controller->layers[0].tracks[0]->slot.meta;
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(als::meta_linear_blend_instances_in_use(), in_use + 1);
  EXPECT_FLOAT_EQ(handle.get_layer_anim_float(0), 4.0f);
  EXPECT_TRUE(handle.is_layer_looping(0));
  EXPECT_EQ(handle.get_layer_anim(0), blend->get_animation());
  // Another animation on the layer fades the meta instance out.
  ASSERT_NE(handle.start_animation(next, nullptr, 0.0f, 0.5f, 0, 0, 0, nullptr, nullptr, 0),
            animation_controller_no_track);
  EXPECT_EQ(static_cast<als::alsMetaLinearBlendInstance*>(meta)->follow, 0);
  EXPECT_EQ(handle.get_layer_anim(0), next);
  handle.release();
  EXPECT_EQ(als::meta_linear_blend_instances_in_use(), in_use) << "the track's release deletes the instance";
}

// Instances of one shared blend evaluated on several threads at once: the
// shared position is only ever a whole value between the targets.
TEST_F(MetaAnim, SharedBlendPositionUnderConcurrentEvaluation) {
  add_anim("a", 0);
  add_anim("b", 10);
  als_meta_linear_blend* blend = load_blend({"a", "b"});
  ASSERT_NE(blend, nullptr);
  state.variables[als_var::META_LINEAR_BLEND_AMOUNT] = 1.0f;
  state.float_params[compute_string_hash("meta_linear_param_blend_speed")] = 0.25f;
  std::vector<als::alsAnimInstance*> instances;
  for (int t = 0; t < 4; ++t)
    instances.push_back(als::alsMetaLinearBlendInstance::create(blend, nullptr, 0, 0, nullptr, nullptr));
  std::atomic<bool> out_of_range{false};
  std::vector<std::thread> threads;
  for (als::alsAnimInstance* instance : instances)
    threads.emplace_back([&, instance] {
      nalPose pose{};
      nalPoseInit(&pose, skeleton.layout(), nullptr);
      for (int i = 0; i < 2000; ++i) {
        instance->evaluate(0.5f, 0.25f, &pose, nullptr);
        float p = blend->position();
        if (!(p >= 0.5f && p <= 1.0f)) out_of_range = true;
      }
      nalPoseRelease(&pose);
    });
  for (std::thread& t : threads) t.join();
  EXPECT_FALSE(out_of_range);
  EXPECT_NEAR(blend->position(), 1.0f, 1e-5f);
  for (als::alsAnimInstance* instance : instances) delete instance;
}

}  // namespace

namespace {

// The whole path with the library's own services: the entries resolve
// through the library's look-up, the instances are the library's and the
// blend of two evaluated animations lands in the pose.
TEST(MetaAnimLibrary, LinearBlendOfTwoLibraryAnimations) {
  als::bind_meta_anim_mash_classes();
  register_mash_classes();
  nal_skeleton_desc desc = walker_skeleton();
  nal_test::bound_skeleton skeleton = nal_test::write_skeleton(desc);
  nal_test::bound_anims anims =
      nal_test::write_and_bind(desc, skeleton, {root_walk(desc, "walk", 1), root_walk(desc, "run", 11)});
  nal_register_record(nal_record_type::anim, compute_string_hash("meta_e2e_walk"), anims.anim(0));
  nal_register_record(nal_record_type::anim, compute_string_hash("meta_e2e_run"), anims.anim(1));

  mash_writer w;
  meta_write_linear_blend(w, "e2e", {"Meta_E2E_Walk", "meta_e2e_run"});
  fixture_buffer buffer(w.finish(16));
  mash_info info(2, buffer.data(), buffer.size(), true);
  auto* blend = mash_read_object<als_meta_linear_blend>(info, nullptr, 0);
  ASSERT_NE(blend, nullptr);
  blend->post_unmash();
  EXPECT_EQ(blend->entry(0)->anim, anims.anim(0));
  EXPECT_EQ(blend->entry(1)->anim, anims.anim(1));

  anim_slot slot{};
  blend->create_instance(&slot, skeleton.skeleton(), 0, 0, nullptr, blend, nullptr, nullptr);
  ASSERT_NE(slot.meta, nullptr);
  nalPose pose{};
  nalPoseInit(&pose, skeleton.layout(), nullptr);
  // No logic system: the position stays at its 0.5, half of each.
  als::anim_slot_evaluate(slot, 0.5f, 0.25f, &pose, nal_skeleton_bone_table(skeleton.skeleton()));
  EXPECT_NEAR(nal_pose_element(&pose, NAL_POSE_FIELD_FK_POSITION, 0)[0], 0.5f * (2.5f + 12.5f), 1e-3f);
  delete slot.meta;
  nalPoseRelease(&pose);
  nal_unregister_record(nal_record_type::anim, anims.anim(0));
  nal_unregister_record(nal_record_type::anim, anims.anim(1));
  // The blend's entries stop being watched before its memory goes.
  blend->release_members();
}

}  // namespace
