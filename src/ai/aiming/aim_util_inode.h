#pragma once
// The look-at module of ordinary characters (kind 1). Other code (ped and
// civilian states, conversations) writes up to three world points into it
// and sets request bits; every frame of the second module pass the module
// drives the look-at solver of the aim IK for the eyes, head, upper body and
// both arms, after the animation posed the skeleton. Without requests it
// can bring the chains back to a neutral pose.
//
// Request bits and targets are written by other code without a lock: a
// request takes effect in the next pass that reads it.

#include <cstddef>
#include <cstdint>

#include "ai/framework/actor_core/info_node.h"
#include "anim/ik/aim/aim_ik_rig.h"
#include "core/base/service_table.h"
#include "core/math/vector3d.h"

// Flag bits of aim_util_inode::flags.
namespace aim_util_flag {
inline constexpr uint32_t behind_substitute = 1u << 0;
inline constexpr uint32_t immediate = 1u << 1;
inline constexpr uint32_t back_to_neutral = 1u << 2;
inline constexpr uint32_t turned_not_immediate = 1u << 3;
inline constexpr uint32_t served_eyes = 1u << 4;
inline constexpr uint32_t served_head = 1u << 5;
inline constexpr uint32_t served_body = 1u << 6;
inline constexpr uint32_t served_left_arm = 1u << 7;
inline constexpr uint32_t served_right_arm = 1u << 8;
inline constexpr uint32_t served_mask = 0x1F0u;
inline constexpr uint32_t returning = 1u << 9;
inline constexpr uint32_t at_neutral = 1u << 10;
inline constexpr uint32_t in_return_step = 1u << 11;
inline constexpr uint32_t last_eyes = 1u << 12;
inline constexpr uint32_t last_head = 1u << 13;
inline constexpr uint32_t last_body = 1u << 14;
inline constexpr uint32_t last_left_arm = 1u << 15;
inline constexpr uint32_t last_right_arm = 1u << 16;
inline constexpr uint32_t last_mask = 0x1F000u;
inline constexpr uint32_t eyes_a = 1u << 17;
inline constexpr uint32_t eyes_b = 1u << 18;
inline constexpr uint32_t eyes_head = 1u << 19;
inline constexpr uint32_t eyes_head_body = 1u << 20;
inline constexpr uint32_t eyes_body_a = 1u << 21;
inline constexpr uint32_t eyes_body_b = 1u << 22;
inline constexpr uint32_t left_arm = 1u << 23;
inline constexpr uint32_t right_arm = 1u << 24;
inline constexpr uint32_t set_up = 1u << 31;
}  // namespace aim_util_flag

// The neutral band: the look direction counts as forward when its dot
// product with the actor's forward lies strictly inside it.
inline constexpr float aim_neutral_dot_low = 0.99f;
inline constexpr float aim_neutral_dot_high = 1.01f;
// Below this dot product (horizontal parts of the previous and the current
// forward) the actor has turned too far for an immediate look.
inline constexpr float aim_turned_dot = 0.4f;

class aim_util_inode : public info_node {
  MASH_CLASS_GLUE(aim_util_inode, "aim_util_inode", info_node)

 public:
  aim_util_inode();
  explicit aim_util_inode(mash_in_place_t t) : info_node(t) {}
  ~aim_util_inode() override;

  // The base fix-up, the solver reset, the set-up bit cleared.
  void post_unmash() override;
  // Both module passes' second: the pass number is the answer.
  bool registers_for_pass(uint32_t pass) const override { return pass != 0; }
  bool wants_frame(uint32_t pass) const override { return pass != 0; }
  bool all_want_frame(uint32_t pass) const override { return pass != 0; }
  // The requests served, the return to neutral, the served bits shifted.
  void post_frame_advance(float dt) override;
  // The owner stored; the first time also the solver bound and the chain
  // limits read.
  void set_owner(ai_core* core) override;

  // ---- the look-at operations (P a world point) ----
  void look_with_eyes(const vector3d& p, float dt);
  void look_with_eyes_and_head(const vector3d& p, float dt);
  void look_with_eyes_head_and_body(const vector3d& p, float dt);
  void look_with_eyes_and_body(const vector3d& p, float dt);
  void aim_left_arm(const vector3d& p, float dt);
  void aim_right_arm(const vector3d& p, float dt);
  void return_to_neutral(float dt);

  // ---- geometry ----
  // One unit ahead of the head bone.
  vector3d get_neutral_point() const;
  // The point lies behind the actor's facing.
  bool is_behind(const vector3d& point) const;

  aim_ik_rig& solver() { return *reinterpret_cast<aim_ik_rig*>(solver_storage); }
  const aim_ik_rig& solver() const { return *reinterpret_cast<const aim_ik_rig*>(solver_storage); }

  uint32_t flags;  // 48: aim_util_flag bits
  // The look-at solver's state; not data: it is rebuilt when the module is
  // fixed up, so it is kept as bytes that in-place construction leaves.
  alignas(4) uint8_t solver_storage[sizeof(aim_ik_rig)];
  vector3d previous_forward;
  vector3d target_a;  // eyes, head and upper body
  vector3d target_b;  // left arm
  vector3d target_c;  // right arm
  uint32_t reserved;

 private:
  enum class look_op { eyes, eyes_head, eyes_head_body, eyes_body, left_arm, right_arm };
  void serve(look_op op, vector3d p, float dt);
  vector3d bone_position(const char* bone) const;
  vector3d actor_forward() const;
  bool look_suspended() const;
};
static_assert(offsetof(aim_util_inode, flags) == 48);
static_assert(offsetof(aim_util_inode, solver_storage) == 52);

// The look-at module's kind on an actor's core.
inline constexpr uint32_t aim_util_module_kind = 1;
class ai_core;
// The core's look-at module: the module filed under its kind when it is an
// aim_util_inode (or derives from one); null for none, or for a module of
// another class filed there.
aim_util_inode* aim_util_module(ai_core* core);

void bind_aiming_mash_classes();
