#pragma once
// What the ten parts of a ragdoll are: the bones each spans, its sphere
// radii, its parent part and the kind and limits of its joint. The table is
// fixed data that every ragdoll construction clears and rebuilds (the
// construction writes its working values into the same records), beside
// the pose flags the animation raises while it still drives the actor.

#include <cstdint>

#include "core/math/vector3d.h"
#include "core/math/vector4.h"
#include "core/strings/string_hash.h"

struct ragdoll;

inline constexpr int32_t ragdoll_part_count = 10;
inline constexpr int32_t ragdoll_part_max_cones = 4;

// Joint kinds.
inline constexpr int32_t ragdoll_joint_none = 0;  // the root part
inline constexpr int32_t ragdoll_joint_hinge = 1;
inline constexpr int32_t ragdoll_joint_cone = 2;

struct ragdoll_part_def {
  string_hash bone_a;
  string_hash bone_b;
  float value_c;     // where the centre lies between the two points (0.5)
  vector3d offset;   // the second point in bone B's frame
  float radius_a;
  float radius_b;
  int32_t sphere_count;  // 1 or 2
  // Filled by the construction (world space unless said otherwise).
  vector3d first_point;   // bone A's position
  vector3d second_point;  // the offset through bone B's frame (pulled back for some parts)
  vector3d centre_point;  // in bone A's frame
  vector4 pivot_offset;   // written by the table, read by no construction
  float value_d;          // the part's mass x 1000 until the construction scales it
  vector3d moments;       // filled by the construction
  float value_e;          // radius of the sphere whose inertia every part gets
  float value_f;          // the body's parameter
  float value_g;          // joint friction when above 0.01
  int32_t part_index;
  int32_t parent_index;   // -1 for the root
  uint16_t bone_a_index;  // filled by the construction: bone A's member index
  uint16_t bone_a_parent_index;
  int32_t joint_kind;
  float range_min;  // radians
  float range_max;
  vector3d joint_pivot;   // filled: bone A's position in its parent bone's frame
  vector3d pivot_b_side;  // filled: always (0, 0, 0)
  vector3d axes[4];
  int32_t cone_count;
  vector3d cone_axes[ragdoll_part_max_cones];
  float cone_limits[ragdoll_part_max_cones];
};

extern ragdoll_part_def ragdoll_part_defs[ragdoll_part_count];

// Both bone names empty.
void ragdoll_part_def_construct(ragdoll_part_def& def);
void ragdoll_part_def_init(ragdoll_part_def& def, string_hash bone_a, string_hash bone_b, float radius_a,
                           float radius_b, float value_c, float offset_x, float offset_y, float offset_z,
                           int32_t sphere_count, float value_d, float value_e, float value_f, int32_t part_index,
                           int32_t parent_index, int32_t joint_kind, float range_min, float range_max,
                           const vector3d& axis_1, const vector3d& axis_2, const vector3d& axis_3,
                           const vector3d& axis_4);
// Zeroes the table and fills it with the ten parts, their cone limits and
// pivot offsets.
void ragdoll_build_part_defs();

// ---- pose flags ----

// Flag 0: snapshot 0 taken; flag 1: snapshot 1 taken; flag 2: the pose value
// (the time between the snapshots) set.
struct ragdoll_pose_flags_t {
  uint8_t flags[3];
  float pose_value;
};
extern ragdoll_pose_flags_t ragdoll_pose_flags;

// Raises the third pose flag and stores the pose value.
void ragdoll_set_pose_target(float value);
// All three pose flags raised.
bool ragdoll_pose_flags_set();
void ragdoll_pose_flags_clear();

// Lets the ragdoll go limp: when its joints-present byte is set, clears it
// and releases the joint of every part that has one (the slots empty).
void ragdoll_release_joints(ragdoll* r);
