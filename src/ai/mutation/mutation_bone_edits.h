#pragma once
// The bone edits of the mutation module: scaling a bone with four ways for
// its descendants to follow, and moving a bone by an offset or onto a world
// position. They rewrite the conglomerate's model-space bone matrices (rows
// x, y, z axis and position; p x M maps a point) after the animation pose of
// the frame is written. Every matrix an edit writes gets the w column
// (0, 0, 0, 1).
//
// The subtree walkers start at a bone's first child and follow first-child
// and next-sibling links. They keep their own work list, visit at most as
// many bones as the skeleton has, and stop with a report when the links
// lead round: a bad skeleton costs a partial edit, never a hang.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "entity/conglomerate/conglomerate_skeleton.h"

// Adds delta to the position of every visited bone (w 1).
void skeleton_translate_subtree(const skeleton_view& skeleton, matrix4x4* matrices, uint16_t start,
                                const vector3d& delta);
// Child mode 1: each descendant D becomes D x inv(P_old) x P_new with P its
// parent before and after the edit, so the subtree keeps its pose relative
// to the edited bone and stretches with it.
void skeleton_transform_subtree(const skeleton_view& skeleton, matrix4x4* matrices, uint16_t start,
                                const matrix4x4& parent_old, const matrix4x4& parent_new);
// Child mode 2: each descendant's axis rows are scaled by s in its own frame
// and its position is that of D x inv(P_old) x P_new.
void skeleton_scale_subtree(const skeleton_view& skeleton, matrix4x4* matrices, uint16_t start,
                            const matrix4x4& parent_old, const matrix4x4& parent_new, const vector3d& scale);
// Child mode 3: the direct children get the position of C x inv(B0) x B and
// keep their axes; the subtree below each moves by its child's change.
void skeleton_move_children(const skeleton_view& skeleton, matrix4x4* matrices, uint16_t start,
                            const matrix4x4& bone_old, const matrix4x4& bone_new);
