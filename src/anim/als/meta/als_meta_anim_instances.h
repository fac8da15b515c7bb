// Instances of meta animations: what a controller's track plays for a linear
// blend or a swing, each frame choosing and weighting the library instances
// it made for its entries. Both kinds live in small pools that may always
// grow, taken from and returned to on any animation job thread.
#pragma once

#include <cstdint>

struct anim_slot;
struct nalAnim;
struct nalAnimInstance;
struct nalBoneTable;
struct nalPose;
struct nalSkeleton;

namespace als {

class animation_logic_system;
class state_machine;
class als_meta_linear_blend;
class als_meta_anim_swing;

class alsAnimInstance {
 public:
  virtual ~alsAnimInstance() = default;
  virtual float get_duration() = 0;
  // Writes the instance's pose for the normalised times into the pose.
  virtual void evaluate(float phase, float previous_phase, nalPose* pose, const nalBoneTable* extra) = 0;
  virtual bool is_looping() { return false; }
  virtual const nalAnim* get_animation() { return nullptr; }
  virtual void begin_fade_out() {}
};

class alsMetaLinearBlendInstance : public alsAnimInstance {
 public:
  // Null when the pool gives no element.
  static alsMetaLinearBlendInstance* create(const als_meta_linear_blend* meta, nalSkeleton* skeleton,
                                            uint32_t argument_a, uint32_t argument_b,
                                            animation_logic_system* system, state_machine* machine);
  ~alsMetaLinearBlendInstance() override;
  static void operator delete(void* element);

  float get_duration() override;
  void evaluate(float phase, float previous_phase, nalPose* pose, const nalBoneTable* extra) override;
  bool is_looping() override;
  const nalAnim* get_animation() override;
  void begin_fade_out() override { follow = 0; }

  nalAnimInstance** instances;  // one per entry, null for an entry without animation
  animation_logic_system* system;
  state_machine* machine;
  const als_meta_linear_blend* meta;
  uint8_t follow;  // cleared when the track starts fading out

 private:
  alsMetaLinearBlendInstance() = default;
};

class alsMetaAnimSwingInstance : public alsAnimInstance {
 public:
  static constexpr uint32_t direction_count = 8;

  static alsMetaAnimSwingInstance* create(const als_meta_anim_swing* meta, nalSkeleton* skeleton, uint32_t argument_a,
                                          uint32_t argument_b, animation_logic_system* system,
                                          state_machine* machine);
  ~alsMetaAnimSwingInstance() override;
  static void operator delete(void* element);

  float get_duration() override { return 1.0f; }
  void evaluate(float phase, float previous_phase, nalPose* pose, const nalBoneTable* extra) override;

  struct slot_pair {
    nalAnimInstance* nal;
    alsAnimInstance* meta;
  } slots[direction_count];
  animation_logic_system* system;
  state_machine* machine;
  const als_meta_anim_swing* meta;
  float boost_timer;   // 1.0 at creation
  float boost_target;  // 1.0
  float boost_amount;  // 0.0

 private:
  alsMetaAnimSwingInstance() = default;
};

// Elements taken from each instance pool and not yet returned (for checks).
uint32_t meta_linear_blend_instances_in_use();
uint32_t meta_swing_instances_in_use();
// The most instances of both kinds taken at once since start-up, each pool's
// own peak added.
uint32_t meta_instances_most_in_use();
// Blocks each pool has grown by.
uint32_t meta_linear_blend_pool_blocks();
uint32_t meta_swing_pool_blocks();
inline constexpr uint32_t meta_instance_pool_elements_per_block = 4;

// A library instance of the animation for the skeleton, with arguments A and
// B: an animation without a skeleton is bound to this one first (the first
// binding wins). Null without an animation or memory.
nalAnimInstance* nal_instance_create(const nalAnim* anim, nalSkeleton* skeleton, uint32_t argument_a,
                                     uint32_t argument_b);

// A library instance is evaluated by the library, a meta instance by its own
// evaluation; an empty slot writes nothing.
void anim_slot_evaluate(const anim_slot& slot, float phase, float previous_phase, nalPose* pose, const nalBoneTable* extra);

// Evaluates both slots into temporaries of the pose's layout and blends them
// into the pose by weight (0: all of A).
void swing_blend_two_slots(float phase, float previous_phase, nalPose* pose, float weight, const anim_slot& a,
                           const anim_slot& b, const nalBoneTable* extra);

// The stored variable a linear blend follows for its machine's index
// parameter (the first of the five for an index out of range).
uint32_t meta_linear_blend_variable(int32_t index);

// The two entries a blend position picks among n and the weight of the
// second.
struct linear_blend_pick {
  uint32_t lo, hi;
  float f;
};
linear_blend_pick meta_linear_blend_pick(uint32_t n, float position);

// The two directions a swing angle (degrees) lies between and the weight of
// the second. An angle of 360 or more is not wrapped: its weight passes 1.
struct swing_pick {
  uint32_t i, j;
  float f;
};
swing_pick meta_swing_pick(float angle);

// The swing's boost tunables (process-wide).
struct swing_tunables {
  float boost_rise_rate;   // per second
  float boost_fall_rate;   // per second
  float sustain_speed;
  float start_speed;
  float drop_speed;
};
extern swing_tunables meta_swing_tunables;

// One step of the boost for the swinger's up component u, speed and the
// elapsed seconds: target and timer, then the amount toward the target,
// never above 0.99.
void meta_swing_boost_step(float& timer, float& target, float& amount, float up_y, float speed, float seconds);

}  // namespace als
