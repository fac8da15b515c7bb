#pragma once
// The aiming module of mechanical characters (kind 2): it twists the waist
// bone about the vertical toward the actor's current target and points the
// elbow and forearm bones at it, each turning at a limited angular speed
// and within angle limits. The work runs as an animation add-on that the
// motion-compensation pass calls each frame with the frame time, and once
// more from the module's second-pass frame with no time (which re-poses
// the bones without turning them).

#include <cstddef>
#include <cstdint>

#include "ai/framework/actor_core/info_node.h"
#include "anim/mocomp/animation_add_on.h"
#include "core/math/vector3d.h"

class aim_mech_inode;

// The add-on the module embeds: its update is the module's apply.
class mech_ik_anim_add_on : public animation_add_on {
  MASH_CLASS_GLUE(mech_ik_anim_add_on, "mech_ik_anim_add_on", animation_add_on)

 public:
  mech_ik_anim_add_on() : module(nullptr) {}
  explicit mech_ik_anim_add_on(mash_in_place_t t) : animation_add_on(t) {}
  // Out of the motion-compensation pass: a destroyed module must not be
  // called from it.
  ~mech_ik_anim_add_on() override;
  void post_unmash() override {}
  // Out of the motion-compensation pass too.
  void release_members() override;
  // The module's apply (dt), when it has a module.
  void update(float dt) override;

  aim_mech_inode* module;
};
static_assert(sizeof(mech_ik_anim_add_on) == 8);

namespace aim_mech_flag {
inline constexpr uint32_t torso_at_rest = 1u << 0;
inline constexpr uint32_t arm_at_rest = 1u << 2;
inline constexpr uint32_t set_up = 1u << 31;
}  // namespace aim_mech_flag

// A bone index that was not found.
inline constexpr uint16_t aim_mech_no_bone = 0xFFFEu;
// Below this angle (radians) a turn has arrived: the desired direction is
// taken as it is, where a step over the angle would divide by nothing.
inline constexpr float aim_mech_arrived_angle = 1e-6f;

class aim_mech_inode : public info_node {
  MASH_CLASS_GLUE(aim_mech_inode, "aim_mech_inode", info_node)

 public:
  aim_mech_inode();
  explicit aim_mech_inode(mash_in_place_t t) : info_node(t), add_on(t) {}
  ~aim_mech_inode() override;

  // The three directions (0, 0, 1), the set-up bit cleared, the add-on's
  // fix-up.
  void post_unmash() override;
  // The add-on's, then the base's.
  void release_members() override;
  // The base's, then the add-on built in place.
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  bool registers_for_pass(uint32_t pass) const override { return pass != 0; }
  bool wants_frame(uint32_t pass) const override { return pass != 0; }
  bool all_want_frame(uint32_t pass) const override { return pass != 0; }
  // apply (0).
  void post_frame_advance(float dt) override;
  // The owner; the first time the bones looked up and the directions taken
  // from the actor; always both at rest and the add-on in the pass.
  void set_owner(ai_core* core) override;
  // The add-on out of the motion-compensation pass.
  void reset() override;

  // The target read, the torso turned, the arm aimed.
  void apply(float dt);
  void turn_torso(float dt, bool has_target);
  void aim_arm(float dt, bool has_target);

  uint32_t flags;                // 48
  uint16_t waist_bone;           // 52
  uint16_t elbow_bone;           // 54
  uint16_t forearm_bone;         // 56
  uint16_t reserved_58;          // 58
  vector3d torso_aim_reference;  // 60
  vector3d torso_facing;         // 72
  vector3d arm_direction;        // 84
  vector3d target_point;         // 96
  mech_ik_anim_add_on add_on;    // 108
};
static_assert(offsetof(aim_mech_inode, waist_bone) == 52);
static_assert(offsetof(aim_mech_inode, torso_aim_reference) == 60);
static_assert(offsetof(aim_mech_inode, target_point) == 96);
static_assert(offsetof(aim_mech_inode, add_on) == 108);

// ---- the geometry (unit directions in, dot products held to [-1, 1]) ----
float aim_angle_between(const vector3d& a, const vector3d& b);
// The angle from a to b, negative when a lies on the positive side.
float aim_signed_angle(const vector3d& a, const vector3d& b, const vector3d& side);
// d unchanged within the limit of the axis; else blended toward it.
vector3d aim_limit_direction(const vector3d& d, float limit, const vector3d& axis);
// v turned about the vertical by the angle.
vector3d aim_rotate_about_vertical(const vector3d& v, float angle);
// The step of a turn from `from` toward `to` (unit) at `step` radians:
// (1 - t) from + t to, t = step / angle at most 1; `to` itself once the
// angle is below aim_mech_arrived_angle. *t_out gets t.
vector3d aim_turn_step(const vector3d& from, const vector3d& to, float step, float* t_out);
