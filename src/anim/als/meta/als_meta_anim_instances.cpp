/*
 * Plays a linear blend or a swing as one pose mixed from the library instances made for its
 * entries. Creating an instance takes an element from its kind's pool and fills it with one
 * library instance per entry. Each evaluation reads the machine's parameters and variables, picks
 * two neighbouring entries with a weight, evaluates both into temporaries and copies the mix into
 * the caller's pose. A linear blend keeps its smoothed position in the shared meta object, while a
 * swing keeps its boost state in the instance. Deleting an instance releases its library instances
 * before the element returns to the pool.
 */
#include "anim/als/meta/als_meta_anim_instances.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

#include "anim/als/computed/als_game_source.h"
#include "anim/als/meta/als_meta_anim.h"
#include "anim/als/als_variable_names.h"
#include "anim/controller/animation_controller.h"
#include "anim/controller/controller_anim_source.h"
#include "anim/nal/nal_anim_instance.h"
#include "anim/nal/nal_data.h"
#include "anim/nal/nal_pose.h"
#include "anim/nal/nal_pose_ops.h"
#include "core/locks/recursive_lock.h"
#include "core/memory/heap.h"
#include "core/memory/pool_allocator.h"
#include "core/strings/string_hash.h"

namespace als {

namespace {

// Rounds up to a multiple of 4: 41 gives 44, and 44 stays 44.
constexpr uint32_t round4(uint32_t n) { return (n + 3u) & ~3u; }

// A fixed-size pool that grows by one block whenever its free list is empty,
// with the most it has lent at once.
struct instance_pool {
  pool_allocator pool;
  uint32_t most_in_use = 0;

  // The lock spans both the take and the count, so the peak is compared with the count this take
  // produced. A failed take leaves the peak alone.
  void* take() {
    recursive_lock_guard guard(pool.lock());
    void* element = pool.take();
    if (element != nullptr && pool.in_use() > most_in_use) most_in_use = pool.in_use();
    return element;
  }
  void give(void* element) { pool.give_back(element); }
  uint32_t in_use() {
    recursive_lock_guard guard(pool.lock());
    return pool.in_use();
  }
  uint32_t most() {
    recursive_lock_guard guard(pool.lock());
    return most_in_use;
  }
  uint32_t blocks() {
    recursive_lock_guard guard(pool.lock());
    return pool.block_count();
  }
};

instance_pool& linear_blend_pool() {
  // Built on first use; the language guarantees that only one thread runs the initialiser when
  // several arrive together.
  static instance_pool pool{{"alsMetaLinearBlendInstance", round4(sizeof(alsMetaLinearBlendInstance)), 4,
                             meta_instance_pool_elements_per_block, 0, true}};
  return pool;
}

instance_pool& swing_pool() {
  static instance_pool pool{{"alsMetaAnimSwingInstance", round4(sizeof(alsMetaAnimSwingInstance)), 4,
                             meta_instance_pool_elements_per_block, 0, true}};
  return pool;
}

uint32_t force_looping_hash() {
  static const uint32_t hash = compute_string_hash("force_looping");
  return hash;
}

nalAnimInstance* entry_instance(const als_meta_anim_entry* entry, nalSkeleton* skeleton, uint32_t a, uint32_t b,
                                state_machine* machine) {
  if (!entry || !entry->anim) return nullptr;
  nalAnimInstance* instance = nal_instance_create(entry->anim, skeleton, a, b);
  // Read once, here: changing the machine's parameter later does not affect an instance already
  // made.
  if (instance) instance->force_looping = als_game_source().int_param(machine, force_looping_hash(), 0) != 0 ? 1 : 0;
  return instance;
}

// Takes the pointer by reference to null the caller's copy, so a second release does nothing.
void instance_release(nalAnimInstance*& instance) {
  if (instance) anim_instance_destroy(instance);
  instance = nullptr;
}

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// A pose of the same layout as `like`, with its own data.
struct temporary_pose {
  nalPose pose{};
  explicit temporary_pose(const nalPose* like) { nalPoseInit(&pose, like->layout, nullptr); }
  ~temporary_pose() { nalPoseRelease(&pose); }
  // A copy would share the pose's data, and both destructors would then release it.
  temporary_pose(const temporary_pose&) = delete;
  temporary_pose& operator=(const temporary_pose&) = delete;
};

// Evaluates at t after settling the instance's previous root transform at
// t0, so the root motion it reports is the stretch from t0 to t.
void evaluate_settled(nalAnimInstance* instance, float t, float t0, nalPose* pose, const nalBoneTable* extra) {
  // This pose is overwritten by the next call; only the settled root transform matters. For t0 =
  // 0.25 and t = 0.5 the second call then reports the motion of that quarter, whatever the
  // instance played before.
  nalAnimInstanceEvaluate(instance, t0, t0 - 0.0001f, pose, extra);
  nalAnimInstanceEvaluate(instance, t, t0, pose, extra);
}

uint32_t hash_of(const char* text) { return compute_string_hash(text); }

}  // namespace

// Drop speed lies below sustain speed, which lies below start speed. A boosted swing therefore
// keeps its boost at 17, a speed that would not start one.
swing_tunables meta_swing_tunables = {1.0f, 1.0f, 20.0f, 30.0f, 15.0f};

uint32_t meta_linear_blend_instances_in_use() { return linear_blend_pool().in_use(); }
uint32_t meta_swing_instances_in_use() { return swing_pool().in_use(); }
// The two peaks may fall at different moments, so the sum can exceed the true joint peak: 6 blends
// early and 4 swings later give 10.
uint32_t meta_instances_most_in_use() { return linear_blend_pool().most() + swing_pool().most(); }
uint32_t meta_linear_blend_pool_blocks() { return linear_blend_pool().blocks(); }
uint32_t meta_swing_pool_blocks() { return swing_pool().blocks(); }

nalAnimInstance* nal_instance_create(const nalAnim* anim, nalSkeleton* skeleton, uint32_t argument_a,
                                     uint32_t argument_b) {
  if (!anim) return nullptr;
  if (skeleton) {
    // Animations are shared: two jobs may bind the same one at once, and
    // the first binding stands.
    std::atomic_ref<const nalSkeleton*> word(const_cast<nalAnim*>(anim)->skeleton);
    // The exchange succeeds only on an unbound animation. A lost race needs no handling, because
    // the instance below is created with the caller's skeleton either way.
    const nalSkeleton* expected = nullptr;
    word.compare_exchange_strong(expected, skeleton, std::memory_order_relaxed);
  }
  return anim_instance_create(anim, skeleton, argument_a, argument_b);
}

// The library instance takes precedence if a slot holds both.
void anim_slot_evaluate(const anim_slot& slot, float phase, float previous_phase, nalPose* pose, const nalBoneTable* extra) {
  if (slot.nal)
    nalAnimInstanceEvaluate(slot.nal, phase, previous_phase, pose, extra);
  else if (slot.meta)
    slot.meta->evaluate(phase, previous_phase, pose, extra);
}

void swing_blend_two_slots(float phase, float previous_phase, nalPose* pose, float weight, const anim_slot& a,
                           const anim_slot& b, const nalBoneTable* extra) {
  temporary_pose pa(pose), pb(pose);
  anim_slot_evaluate(a, phase, previous_phase, &pa.pose, extra);
  anim_slot_evaluate(b, phase, previous_phase, &pb.pose, extra);
  nalPoseBlend(pose, weight, &pa.pose, &pb.pose);
}

uint32_t meta_linear_blend_variable(int32_t index) {
  static constexpr uint32_t variables[] = {als_var::META_LINEAR_BLEND_AMOUNT, als_var::META_LINEAR_BLEND_AMOUNT_2,
                                           als_var::META_LINEAR_BLEND_AMOUNT_3, als_var::META_LINEAR_BLEND_AMOUNT_4,
                                           als_var::META_LINEAR_BLEND_AMOUNT_5};
  // The index is signed, so both ends are checked: -1 and 5 both fall back to the first variable.
  return index >= 0 && index < 5 ? variables[index] : variables[0];
}

// Needs n of at least 1, since n - 1 would wrap, and a position within 0 to 1, or the indices
// leave the entries. For n = 3 at 0.75, x is 1.5: entries 1 and 2 at weight 0.5. At 1.0 both
// indices are 2 and the weight is 0.
linear_blend_pick meta_linear_blend_pick(uint32_t n, float position) {
  float x = float(n - 1) * position;
  float lo = std::floor(x);
  float hi = std::ceil(x);
  return {uint32_t(lo), uint32_t(hi), clamp01(x - lo)};
}

// Directions stand 45 degrees apart. An angle of 100 gives i = 2, j = 3 and weight 1 - (135 - 100)
// / 45 = 0.222; a negative angle counts as 0.
swing_pick meta_swing_pick(float angle) {
  if (angle < 0.0f) angle = 0.0f;
  uint32_t i = 0;
  while (i < 7 && 45.0f * float(i + 1) <= angle) ++i;
  // The last sector closes the circle: from 315 degrees on, direction 7 blends toward direction 0.
  uint32_t j = i == 7 ? 0 : i + 1;
  return {i, j, 1.0f - (45.0f * float(i + 1) - angle) / 45.0f};
}

void meta_swing_boost_step(float& timer, float& target, float& amount, float up_y, float speed, float d) {
  const swing_tunables& k = meta_swing_tunables;
  // Tipped far enough over, the swing gets its boost target at once, whatever the speed or timer.
  if (up_y <= 0.5f) {
    target = 1.0f;
    timer = 1.5f;
  } else if (target > 0.5f) {
    if (speed < k.drop_speed) {
      // Nearly upright and below half the drop speed (7.5 by default), the timer runs at double
      // rate: 1.0 lasts half a second.
      float rate = (up_y > 0.8f && speed < 0.5f * k.drop_speed) ? 2.0f : 1.0f;
      timer = std::max(0.0f, timer - d * rate);
      if (timer <= 0.0f) {
        target = 0.0f;
        // This shorter wait counts only if the next step is already at sustain speed; a slower one
        // refills the timer to 1.5 below.
        timer = 1.0f;
      }
    } else {
      // Speed regained before the timer runs out refills it gradually, up to the 1.5 cap.
      timer = std::min(timer + d, 1.5f);
    }
  } else if (speed >= k.start_speed) {
    target = 1.0f;
    timer = 1.5f;
  } else if (speed >= k.sustain_speed) {
    // Between sustain and start speed the boost must be earned by holding the speed until the
    // timer empties. One step below sustain speed starts the wait again.
    timer = std::max(0.0f, timer - d);
    if (timer <= 0.0f) {
      target = 1.0f;
      timer = 1.5f;
    }
  } else {
    timer = 1.5f;
  }
  target = clamp01(target);
  if (amount > target)
    amount = std::max(target, amount - k.boost_fall_rate * d);
  else if (amount < target)
    amount = std::min(target, amount + k.boost_rise_rate * d);
  // The amount serves as the phase the directions are sampled at, so it stops short of the
  // animation's end even with a target of 1.
  amount = std::clamp(amount, 0.0f, 0.99f);
}

// ---- linear blend instance ----

alsMetaLinearBlendInstance* alsMetaLinearBlendInstance::create(const als_meta_linear_blend* meta,
                                                               nalSkeleton* skeleton, uint32_t a, uint32_t b,
                                                               animation_logic_system* system,
                                                               state_machine* machine) {
  void* element = linear_blend_pool().take();
  if (!element) return nullptr;
  // Placement new builds the object in the pool's memory; the class's own operator delete is its
  // counterpart.
  auto* self = ::new (element) alsMetaLinearBlendInstance();
  self->system = system;
  self->machine = machine;
  self->meta = meta;
  self->follow = 1;
  uint32_t n = meta->entry_count();
  // Stays null without entries or when the allocation fails, so every user of the array checks it
  // first.
  self->instances = n ? static_cast<nalAnimInstance**>(heap_alloc(n * sizeof(nalAnimInstance*))) : nullptr;
  if (self->instances)
    for (uint32_t i = 0; i < n; ++i) self->instances[i] = entry_instance(meta->entry(i), skeleton, a, b, machine);
  return self;
}

alsMetaLinearBlendInstance::~alsMetaLinearBlendInstance() {
  if (!instances) return;
  // The count comes from the meta object, which must outlive the instance and keep the entry count
  // it had at creation.
  for (uint32_t i = 0; i < meta->entry_count(); ++i) instance_release(instances[i]);
  heap_free(instances);
  instances = nullptr;
}

// The virtual destructor makes a delete through the base pointer arrive here too, after the
// members are released.
void alsMetaLinearBlendInstance::operator delete(void* element) { linear_blend_pool().give(element); }

float alsMetaLinearBlendInstance::get_duration() { return meta->get_duration(); }

// The first entry answers for the whole blend, and its forced looping overrides the animation's
// own flag.
bool alsMetaLinearBlendInstance::is_looping() {
  nalAnimInstance* first = instances && meta->entry_count() ? instances[0] : nullptr;
  if (!first) return false;
  if (first->force_looping != 0) return true;
  const nalAnim* anim = first->anim;
  return anim && (anim->flags & nal_anim_looping) != 0;
}

const nalAnim* alsMetaLinearBlendInstance::get_animation() {
  nalAnimInstance* first = instances && meta->entry_count() ? instances[0] : nullptr;
  return first ? first->anim : nullptr;
}

void alsMetaLinearBlendInstance::evaluate(float t, float t0, nalPose* pose, const nalBoneTable* extra) {
  static const uint32_t index_hash = hash_of("meta_linear_param_index");
  static const uint32_t speed_hash = hash_of("meta_linear_param_blend_speed");
  uint32_t n = meta->entry_count();
  // Nothing to blend: the pose keeps what it holds.
  if (n == 0 || !instances || !pose) return;

  uint32_t variable = meta_linear_blend_variable(als_game_source().int_param(machine, index_hash, 0));
  float value = 0.0f;
  bool has_value = als_game_source().number_variable(system, machine, variable, &value);
  float p = meta->position();
  // While fading out, or with the variable unset, the target is the current position, so the step
  // below moves nothing.
  float target = clamp01(follow && has_value ? value : p);
  float s = clamp01(als_game_source().float_param(machine, speed_hash, 1.0f));
  // Moves by a share of the remaining distance per evaluation, not per second: from 1 toward 0 at
  // speed 0.5 gives 0.5. Speed 1 jumps and speed 0 freezes. The position belongs to the meta
  // object, so instances sharing it advance it together.
  p = p - (p - target) * s;
  meta->set_position(p);

  linear_blend_pick pick = meta_linear_blend_pick(n, p);
  nalAnimInstance* a = instances[pick.lo];
  nalAnimInstance* b = instances[pick.hi];
  // Gathers the result apart, so the early return below leaves the caller's pose as it was, though
  // the position has already moved.
  temporary_pose result(pose);
  // Two missing entries also land here, being equal nulls. A lone animation plays at full
  // strength, ignoring the weight.
  if (a == b || !a || !b) {
    // One entry (or only one of the two has an animation).
    nalAnimInstance* only = a ? a : b;
    if (!only) return;
    evaluate_settled(only, t, t0, &result.pose, extra);
  } else {
    temporary_pose pa(pose), pb(pose);
    evaluate_settled(a, t, t0, &pa.pose, extra);
    evaluate_settled(b, t, t0, &pb.pose, extra);
    nalPoseBlend(&result.pose, pick.f, &pa.pose, &pb.pose);
    // The root motion follows the variable itself, the rest of the pose the
    // smoothed position.
    float v = has_value ? clamp01(value) : 0.5f;
    float x = float(n - 1) * v;
    nalPoseBlendTrajectory(&result.pose, clamp01(x - std::floor(x)), &pa.pose, &pb.pose);
  }
  nalPoseCopy(pose, &result.pose);
}

// ---- swing instance ----

alsMetaAnimSwingInstance* alsMetaAnimSwingInstance::create(const als_meta_anim_swing* meta, nalSkeleton* skeleton,
                                                           uint32_t a, uint32_t b, animation_logic_system* system,
                                                           state_machine* machine) {
  void* element = swing_pool().take();
  if (!element) return nullptr;
  auto* self = ::new (element) alsMetaAnimSwingInstance();
  for (auto& s : self->slots) s = {nullptr, nullptr};
  self->system = system;
  self->machine = machine;
  self->meta = meta;
  // A new swing starts with the boost wanted but none applied, so the amount rises from 0.
  self->boost_timer = 1.0f;
  self->boost_target = 1.0f;
  self->boost_amount = 0.0f;
  // Without entries all slots stay empty; an entry without an animation leaves just its own slot
  // empty, keeping slot numbers equal to directions.
  if (meta->entries)
    for (uint32_t d = 0; d < direction_count; ++d)
      self->slots[d].nal = entry_instance(&meta->entries[d], skeleton, a, b, machine);
  return self;
}

alsMetaAnimSwingInstance::~alsMetaAnimSwingInstance() {
  for (auto& s : slots) {
    if (s.nal)
      instance_release(s.nal);
    else if (s.meta)
      delete s.meta;
    s = {nullptr, nullptr};
  }
}

void alsMetaAnimSwingInstance::operator delete(void* element) { swing_pool().give(element); }

void alsMetaAnimSwingInstance::evaluate(float t, float t0, nalPose* pose, const nalBoneTable* extra) {
  static const uint32_t angle_hash = hash_of("SWING_ANGLE");
  static const uint32_t up_hash = hash_of("CURRENT_UP_VECTOR");
  static const uint32_t velocity_hash = hash_of("CURRENT_VELOCITY_VECTOR");
  if (!pose) return;
  // Turns the phase step into seconds using the meta object's duration, not the fixed 1.0 this
  // instance reports: a quarter of a 2-second animation is 0.5.
  float d = std::fabs(t - t0) * meta->get_duration();

  // The reads' results are ignored: this angle and the vectors below are preset to stand in when a
  // read writes nothing.
  float angle = 0.0f;
  als_game_source().computed_number(system, machine, angle_hash, &angle);
  swing_pick pick = meta_swing_pick(angle);

  float up[3] = {0.0f, 1.0f, 0.0f};
  float velocity[3] = {0.0f, 0.0f, 0.0f};
  als_game_source().computed_vector(system, machine, up_hash, up);
  als_game_source().computed_vector(system, machine, velocity_hash, velocity);
  float up_length = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
  // Normalised, so an up vector of (0, 2, 0) counts as fully upright. A zero vector gives 0, which
  // the boost step treats as tipped over.
  float u = up_length > 0.0f ? up[1] / up_length : 0.0f;
  float speed = std::sqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1] + velocity[2] * velocity[2]);
  // Must run before the sampling below, which uses the amount this step leaves.
  meta_swing_boost_step(boost_timer, boost_target, boost_amount, u, speed, d);

  // The directions are sampled at the boost amount, not played in time.
  float bt = boost_amount;
  // Keeps the previous phase just behind the sampled one without going below 0: 0.5 pairs with
  // 0.4999.
  float previous = bt <= 0.0001f ? 0.0f : bt - 0.0001f;
  // Borrows the pointers for the call; the instance's slots keep ownership.
  anim_slot a{slots[pick.i].nal, slots[pick.i].meta};
  anim_slot b{slots[pick.j].nal, slots[pick.j].meta};
  temporary_pose result(pose);
  swing_blend_two_slots(bt, previous, &result.pose, pick.f, a, b, extra);
  nalPoseCopy(pose, &result.pose);
}

}  // namespace als
