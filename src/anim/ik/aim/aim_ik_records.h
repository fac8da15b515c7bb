#pragma once
// The records the aim IK keeps per character and the small routines that
// build, copy and reset them: the entity frame (forward, up, side rows of a
// conglomerate's facing), a joint's limit range, a twist record, the rig's
// bone table and flags, and the read of a marker bone's bind position from
// the character's skeleton. A bone index is a member index of the
// conglomerate; -2 (65534 as a u16) means not looked up.
//
// The aim IK's operations on these records are in aim_ik_rig.cpp,
// ik_primitives.cpp and aim_ik_look_at.cpp.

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
  conglomerate* owner = nullptr;
  int16_t bone_a = aim_ik_no_bone;  // name the frame; nothing reads them
  int16_t bone_b = aim_ik_no_bone;
  vector3d forward{1, 0, 0};
  vector3d up{0, 1, 0};
  vector3d side{0, 0, 1};
};
static_assert(sizeof(aim_ik_frame) == 44);
static_assert(offsetof(aim_ik_frame, forward) == 8);

// The limits of one component of a unit aim direction.
struct aim_ik_range {
  float min = -1.0f;
  float max = 1.0f;
};
static_assert(sizeof(aim_ik_range) == 8);

// The twist of an arm bone about its axis, kept against a reference
// direction of its pivot marker.
struct aim_ik_twist_record {
  conglomerate* owner = nullptr;
  int16_t joint_bone = aim_ik_no_bone;  // informational
  int16_t child_bone = aim_ik_no_bone;
  vector3d forward{1, 0, 0};  // the bone axis once rebuilt
  vector3d up{0, 1, 0};
  vector3d side{0, 0, 1};
  vector3d reference{0, 1, 0};  // unit, in frame coordinates
  int16_t spare_bone = aim_ik_no_bone;
  int16_t turned_bone = aim_ik_no_bone;

  // The frame's owner, bones and rows, the turned bone, and as reference
  // the marker's world offset seen across the frame's forward row.
  void set(const aim_ik_frame& frame, int16_t turned, const vector3d& marker_offset);
  // Rebuilds the frame about the bone axis and takes the marker's world
  // offset, seen across that axis, as the reference.
  void capture_reference(const vector3d& bone_axis, const vector3d& marker_offset);
  // The angle about the frame's forward row from the reference to the
  // marker's world offset (seen across the row).
  float twist_angle(const vector3d& marker_offset) const;
  // Rebuilds the frame about the bone axis and turns the turned bone about
  // it so that the marker lies on the reference again. Always true.
  bool restore_twist(const vector3d& bone_axis, const vector3d& marker_offset);
};
static_assert(sizeof(aim_ik_twist_record) == 60);

// The limits of one aimed joint: the frame it measures an aim direction in
// (rebuilt from a reference direction on every use), the forward, up and
// side ranges of the direction's components, the bone the joint turns and
// the bone whose position gives its axis.
struct aim_ik_joint_limit {
  aim_ik_frame frame;
  aim_ik_range forward;
  aim_ik_range up;
  aim_ik_range side;
  int16_t joint_bone = aim_ik_no_bone;
  int16_t child_bone = aim_ik_no_bone;

  void set(const aim_ik_frame& from, float forward_min, float forward_max, float up_min, float up_max,
           float side_min, float side_max, int16_t joint, int16_t child);
  // Holds the direction within the limits, measured in the frame whose
  // forward is the reference (and whose up is the owner's): forward and
  // side on the horizontal part, up in the reference's vertical plane. True
  // when a limit clamped; out (when given) is written only then.
  bool clamp_direction(const vector3d& reference, vector3d direction, vector3d* out, uint32_t unused = 0);
};
static_assert(sizeof(aim_ik_joint_limit) == 72);
static_assert(offsetof(aim_ik_joint_limit, forward) == 44);
static_assert(offsetof(aim_ik_joint_limit, joint_bone) == 68);

// The aim IK rig of one character: the bones it aims by slot (aim_ik_rig.h
// names the slots), its joint limits and twist records, its flags, the
// directions its aimed bones pointed last, the marker offsets read from the
// skeleton and the conglomerate it is bound to (not owned).
struct aim_ik_rig {
  int16_t bones[aim_ik_rig_bones];
  aim_ik_frame spare_frames[2];  // read by nothing
  aim_ik_joint_limit left_shoulder;
  aim_ik_joint_limit right_shoulder;
  aim_ik_twist_record left_upperarm_twist;
  aim_ik_twist_record right_upperarm_twist;
  aim_ik_twist_record left_clavicle_twist;
  aim_ik_twist_record right_clavicle_twist;
  aim_ik_joint_limit left_clavicle;
  aim_ik_joint_limit right_clavicle;
  aim_ik_joint_limit spine;
  aim_ik_joint_limit spine1;
  aim_ik_joint_limit spine2;
  aim_ik_joint_limit head;
  aim_ik_joint_limit left_eye;
  aim_ik_joint_limit right_eye;
  uint8_t no_arm_pivots;  // set: a pivot marker is missing, no twist correction
  uint8_t bones_found;    // cleared by a failed lookup while binding
  uint8_t spare_flags[2];
  // Where each aimed bone pointed last (unit): the rate-limited turns start
  // from here and write the new direction back.
  vector3d head_dir{0, 0, 0};
  vector3d spine_dir{0, 0, 0};
  vector3d spine1_dir{0, 0, 0};
  vector3d spine2_dir{0, 0, 0};
  vector3d left_eye_dir{0, 0, 0};
  vector3d right_eye_dir{0, 0, 0};
  vector3d left_clavicle_dir{0, 0, 0};
  vector3d right_clavicle_dir{0, 0, 0};
  vector3d left_arm_dir{0, 0, 0};
  vector3d right_arm_dir{0, 0, 0};
  // Default positions of marker bones relative to their parents; zero when
  // the skeleton has no such bone. The five points are kept, not read.
  vector3d head_target_offset{0, 0, 0};
  vector3d head_point_offset{0, 0, 0};
  vector3d left_clavicle_pivot_offset{0, 0, 0};
  vector3d left_clavicle_point_offset{0, 0, 0};
  vector3d right_clavicle_pivot_offset{0, 0, 0};
  vector3d right_clavicle_point_offset{0, 0, 0};
  vector3d left_upperarm_pivot_offset{0, 0, 0};
  vector3d left_upperarm_point_offset{0, 0, 0};
  vector3d right_upperarm_pivot_offset{0, 0, 0};
  vector3d right_upperarm_point_offset{0, 0, 0};
  uint8_t spare_bytes[4] = {0, 0, 0, 0};
  conglomerate* owner;
  // Each bone's position relative to its parent at binding; kept, not read.
  vector3d left_upperarm_rest{0, 0, 0};
  vector3d right_upperarm_rest{0, 0, 0};
  vector3d left_clavicle_rest{0, 0, 0};
  vector3d right_clavicle_rest{0, 0, 0};
  vector3d head_rest{0, 0, 0};

  // Records at their defaults, then reset.
  aim_ik_rig();

  // Looks the bones, markers and limits up in the conglomerate and takes
  // the bones' current directions as where they point. A missing main bone
  // stops it with bones_found clear and nothing else changed.
  void bind(conglomerate* g);

  // A marker's offset from its bone turned into the world (o x M - p of
  // the bone's world po M and position p); false without the bone or the
  // marker.
  bool get_head_target_offset(vector3d* out) const;
  bool get_left_clavicle_pivot_offset(vector3d* out) const;
  bool get_right_clavicle_pivot_offset(vector3d* out) const;
  bool get_left_upperarm_pivot_offset(vector3d* out) const;
  bool get_right_upperarm_pivot_offset(vector3d* out) const;

  // Turn an arm bone back about its axis so that its pivot marker lies
  // where the bone's twist record saw it before an aiming turn. Nothing
  // without arm pivot markers.
  bool restore_left_upperarm_twist();
  bool restore_right_upperarm_twist();
  bool restore_left_clavicle_twist();
  bool restore_right_clavicle_twist();

  // The aiming operations over the bound conglomerate's bones. t is the
  // world target; with smooth each bone turns from where it pointed last by
  // at most rate x pi radians per call, else it aims at once; straight ahead
  // looks along the body's facing instead.
  bool look_head_at(const vector3d& t, float rate, bool smooth);
  bool look_at(const vector3d& t, float rate, bool smooth, bool straight_ahead);
  bool look_at_with_spine(const vector3d& t, float rate, bool smooth, bool straight_ahead);
  bool aim_spine_and_head_at(const vector3d& t, float rate, bool smooth);
  bool point_right_arm_at(const vector3d& t, float rate, bool smooth);
  bool point_left_arm_at(const vector3d& t, float rate, bool smooth);

  // The steps the operations are made of. The eye steps return whether the
  // eye's limits clamped the gaze; forward defaults to the body's facing.
  bool look_left_eye_at(const vector3d& t, float rate, bool smooth, const vector3d* forward);
  bool look_right_eye_at(const vector3d& t, float rate, bool smooth, const vector3d* forward);
  bool look_eyes_at(const vector3d& t, float rate, bool smooth, const vector3d& forward);
  // True when the gaze from either eye (the left tested first) lies beyond
  // its limits about forward; gaze gets the mean of the limited gazes.
  bool eyes_exceed_limits(const vector3d& t, vector3d* gaze, const vector3d& forward);
  bool aim_spine_at(const vector3d& t, float rate, bool smooth);
  bool straighten_right_elbow();
  bool straighten_left_elbow();
  bool swing_right_clavicle_toward(const vector3d& t);
  bool swing_left_clavicle_toward(const vector3d& t);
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
