#pragma once
// The animation steps of the world frame.
//
// The animation step submits the frame's animation work lists as jobs
// (anim/jobs/animation_jobs.h) after the logic systems' frame pass
// (anim/als/frame/als_frame_registry.h).

// Cleared when a world frame begins and set right after its animation step:
// a forced update of an animation logic system is refused while it is clear.
extern bool animation_step_done;

// Every animation controller, signal list, pose and animation logic system,
// with their jobs submitted and waited for.
void animation_frame_advance(float dt);

// The frame update of every registered motion compensator.
void mocomp_frame_advance(float dt);
