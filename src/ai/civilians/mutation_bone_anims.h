#pragma once
// The bone animations of mutating civilians.
//
// TODO(ai): the mutation animations.

// Cleared by the world frame before its path check; the mutation animations
// set and read it within a frame.
extern bool mutation_frame_flag;

void mutation_bone_anims_frame_advance(float dt);
void mutation_bone_anims_finish();
