#pragma once
// The records the aim IK keeps per character and the small routines that
// build, copy and reset them: the entity frame (forward, up, side rows of a
// conglomerate's facing), a joint's limit range, a twist record, the rig's
// bone table and flags, and the read of a marker bone's bind position from
// the character's skeleton. A bone index is a member index of the
// conglomerate; -2 (65534 as a u16) means not looked up.
//
// TODO(anim): the aim IK itself (the joint limits with their frames, the
// twist corrections, binding and the look-at and arm-aim operations) builds
// on these records.

#include <cstddef>
#include <cstdint>

#include "core/math/vector3d.h"

class conglomerate;
struct crawl_surface_frame;
class entity_base;

inline constexpr int16_t aim_ik_no_bone = -2;
inline constexpr uint32_t aim_ik_rig_bones = 23;

// A frame of a conglomerate: rows forward (its world z row or a given
// direction), up (its world y row made square to forward) and side.
struct aim_ik_frame {
  conglomerate* owner;
  int16_t bone_a;  // name the frame; nothing reads them
  int16_t bone_b;
  vector3d forward;
  vector3d up;
  vector3d side;
};
static_assert(sizeof(aim_ik_frame) == 44);
static_assert(offsetof(aim_ik_frame, forward) == 8);

// The limits of one component of a unit aim direction.
struct aim_ik_range {
  float min;
  float max;
};
static_assert(sizeof(aim_ik_range) == 8);

// The twist of an arm bone about its axis, kept against a reference
// direction of its pivot marker.
struct aim_ik_twist_record {
  conglomerate* owner;
  int16_t joint_bone;
  int16_t child_bone;
  vector3d forward;
  vector3d up;
  vector3d side;
  vector3d reference;  // unit, in frame coordinates
  int16_t spare_bone;
  int16_t turned_bone;
};
static_assert(sizeof(aim_ik_twist_record) == 60);

// The rig: the bones it aims by slot, its flags and its conglomerate.
// TODO(anim): the frame, joint-limit and twist records, the remembered aim
// directions and the marker and rest offsets between the flags and the
// conglomerate.
struct aim_ik_rig {
  int16_t bones[aim_ik_rig_bones];
  uint8_t no_arm_pivots;  // set: a pivot marker is missing, no twist correction
  uint8_t bones_found;
  uint8_t spare_flags[2];
  conglomerate* owner;
};

// forward = the owner's world z row, up = its y row; side = forward x up;
// forward and side normalised; up = side x forward, normalised. A frame
// without an owner (or an owner without a world matrix) is left as it is.
void orthonormal_frame_from_owner(aim_ik_frame& frame);
// The same with the given forward.
void orthonormal_frame_from_forward(aim_ik_frame& frame, const vector3d& forward);

// Field by field.
void ik_joint_record_copy(aim_ik_frame& dst, const aim_ik_frame& src);
// (-1, 1): no limit on a unit component.
void ik_range_reset(aim_ik_range& range);
// Every bone index -2, the no-arm-pivots flag set, the other three flag
// bytes cleared and no conglomerate.
void ik_rig_reset(aim_ik_rig& rig);
void ik_limb_record_copy(aim_ik_twist_record& dst, const aim_ik_twist_record& src);

// A point on a surface for the crawl IK: out = {position, up (direction 2),
// forward (direction 1), height b, headroom a - b, owner}, a being the
// frame's total height.
crawl_surface_frame& ik_target_record(crawl_surface_frame& out, const vector3d& position, float a, float b,
                                      const vector3d& direction_1, const vector3d& direction_2, entity_base* owner);

// The bind position (the default position relative to its parent) of the
// rig's skeleton bone whose name hashes to name_hash, into out when given.
// A bone stored without its name text goes by "0x%08X" of its id. False
// when the rig has no conglomerate, the conglomerate no skeleton or no bone
// matches.
bool find_bone_bind_position(const aim_ik_rig& rig, uint32_t name_hash, vector3d* out);
// The same search in a conglomerate's skeleton.
bool find_bone_bind_position(const conglomerate* owner, uint32_t name_hash, vector3d* out);
