#pragma once
// The crawl IK's limb solvers: the hands' reference axes, laying each hand
// onto the surface it is placed on, and the two-bone solve that bends an arm
// or a leg so that its end reaches a target. They all work on a given array
// of bone matrices (the crawl IK's working copy of the crawler's bones)
// through the conglomerate's member reads and writes; writing a bone carries
// the change down to its descendants.

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

class conglomerate;
struct crawl_surface_frame;


// The rotation rows of out are those of a x b, the position row is a's with
// w 1: a is turned about its own position. out must not be a.
matrix4x4& matrix4x4_rotate_in_place(matrix4x4& out, const matrix4x4& a, const matrix4x4& b);

// The rotation that carries the frame (facing a, up a) onto the frame
// (facing b, up b): up a goes exactly onto up b, facing a as closely as the
// two orthonormal frames allow.
matrix4x4& rotation_between_frames(matrix4x4& out, const vector3d& facing_a, const vector3d& up_a,
                                   const vector3d& facing_b, const vector3d& up_b);

// The hands' reference axes: unit axes in each hand's own frame, from the
// default positions of the reference bones under the hands, and the same
// axes carried by the hands' current world rotations.
struct crawl_hand_reference {
  vector3d left_up, left_forward;
  vector3d right_up, right_forward;
  vector3d left_up_reference, left_forward_reference;
  vector3d right_up_reference, right_forward_reference;

  // A reference bone missing from the skeleton reads bone 0's default
  // position as its axis.
  void read(const conglomerate* crawler, const matrix4x4* bones);
};

// Lays both hands onto their target surfaces: each hand keeps its present
// orientation relative to the body's surface frame (body), carried onto its
// target's frame (rows side, up, forward), then twists toward its arm as the
// target surface rolls against the body's.
void crawl_orient_hands(const crawl_hand_reference& reference, conglomerate* crawler, const matrix4x4& body,
                        const matrix4x4& left_target, const matrix4x4& right_target, matrix4x4* bones);

// Where the middle joint of a two-bone limb goes for the end to reach the
// target: on the circle of possible middle joints, on the side the limb
// bends to now (its present middle joint against the line to its end). A
// limb straight now bends to the stored pole, else across the target line.
// A target or a present end at the root (within 0.0001) gives no direction:
// the middle joint stays where it is.
vector3d& two_bone_mid_joint(vector3d& out, const vector3d& root, const vector3d& target, const vector3d& end,
                             float upper_length, float lower_length, const vector3d& middle, vector3d* pole_store);

// Bends both arms (or both legs) so that their ends reach the targets' positions;
// both sides use the left limb's lengths. With arms the forearm twist
// segments are laid along the line to the hand.
void crawl_solve_limb_pair(conglomerate* crawler, const crawl_surface_frame& left_target,
                           const crawl_surface_frame& right_target, bool arms, matrix4x4* bones,
                           vector3d* left_pole, vector3d* right_pole);

// Turns the named bone about its position so that the point `current` (fixed
// to it) swings toward `wanted`. False, nothing changed, when the two
// directions are parallel or the bone is missing.
bool crawl_aim_bone(conglomerate* crawler, const char* bone, matrix4x4* bones, const vector3d& current,
                    const vector3d& wanted);
