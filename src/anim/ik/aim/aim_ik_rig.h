#pragma once
// The aim IK rig behind the look-at and arm pointing of AI characters: its
// records are in aim_ik_records.h; this names the bone slots and the small
// reads of the bound conglomerate that binding and the operations share.
//
// The aiming node that embeds a rig constructs it when the node is fixed up,
// binds it once to its actor's conglomerate on its first activation and
// calls the look-at and arm operations each frame, after the animation posed
// the skeleton.

#include <cstdint>

#include "anim/ik/aim/aim_ik_records.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

// The chains whose limits the look-at solver takes as a constraint record.
enum aim_ik_chain : uint32_t {
  aim_ik_chain_left_eye = 0,
  aim_ik_chain_right_eye = 1,
  aim_ik_chain_head = 2,
  aim_ik_chain_upper_body = 3,
};

// A chain's constraint record: the limits of the forward, up and sideways
// components of its unit aim direction.
struct aim_ik_constraint {
  float forward_min;
  float forward_max;
  float up_min;
  float up_max;
  float side_min;
  float side_max;
};
static_assert(sizeof(aim_ik_constraint) == 24);

// How fast a blended (not immediate) look turns each bone, radians per
// second.
inline constexpr float aim_ik_look_turn_speed = 3.1415927f;

// The slots of aim_ik_rig::bones.
enum aim_ik_bone_slot : uint32_t {
  aim_ik_r_upperarm = 0,
  aim_ik_r_hand = 1,
  aim_ik_r_forearm = 2,
  aim_ik_r_clavicle = 3,
  aim_ik_l_upperarm = 4,
  aim_ik_l_hand = 5,
  aim_ik_l_forearm = 6,
  aim_ik_l_clavicle = 7,
  aim_ik_spine2 = 8,
  aim_ik_spine2_pivot = 9,
  aim_ik_spine1 = 10,
  aim_ik_spine1_pivot = 11,
  aim_ik_spine = 12,
  aim_ik_spine_pivot = 13,
  aim_ik_head = 14,
  aim_ik_head_pivot = 15,
  aim_ik_pelvis = 16,
  aim_ik_neck = 17,
  aim_ik_unused_slot = 18,  // never looked up
  aim_ik_l_eye = 19,
  aim_ik_r_eye = 20,
  aim_ik_l_eye_child = 21,  // never looked up
  aim_ik_r_eye_child = 22,  // never looked up
};

// The turning constant the operations hand the bounded turns: rate is in
// units of pi radians per call.
inline constexpr float aim_ik_turn_scale = 3.1415927f;

// A bone's world position; an absent bone (a negative index) reads as the
// conglomerate's own position; the zero vector when nothing can be read.
vector3d aim_ik_position(const conglomerate* g, int16_t bone);
// The conglomerate's world rows: 0 x (its left), 1 y (up), 2 z (facing).
vector3d aim_ik_body_row(const conglomerate* g, int row);
// unit(v); the zero vector stays zero.
vector3d aim_ik_unit(vector3d v);
// A frame record of the conglomerate's facing, named by two bones.
aim_ik_frame aim_ik_frame_of(conglomerate* g, int16_t bone_a, int16_t bone_b);

// The look-at solver as the aiming node drives it: per chain its constraint
// record, six solve operations (a world target, the frame time and whether
// to snap instead of blending) and the look direction it holds now. A rig
// that is not bound does nothing and answers false.
void aim_ik_set_constraint(aim_ik_rig& rig, aim_ik_chain chain, const aim_ik_constraint& record);
bool aim_ik_solve_eyes(aim_ik_rig& rig, const vector3d& t, float dt, bool immediate);
bool aim_ik_solve_eyes_head(aim_ik_rig& rig, const vector3d& t, float dt, bool immediate);
bool aim_ik_solve_eyes_head_body(aim_ik_rig& rig, const vector3d& t, float dt, bool immediate);
bool aim_ik_solve_eyes_body(aim_ik_rig& rig, const vector3d& t, float dt, bool immediate);
bool aim_ik_solve_left_arm(aim_ik_rig& rig, const vector3d& t, float dt, bool immediate);
bool aim_ik_solve_right_arm(aim_ik_rig& rig, const vector3d& t, float dt, bool immediate);
// Where the head looks (the direction it pointed last, unit).
vector3d aim_ik_look_direction(const aim_ik_rig& rig);
