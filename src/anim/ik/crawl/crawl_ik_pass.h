#pragma once
// The crawl IK pass: bends the crawler's spine, neck and head toward the
// surface ahead, finds a target on the surface for each hand and foot, holds
// a limb where it was (relative to its root bone) while its new target
// jumps, lays the hands onto their surfaces and solves the arms and legs.
// It works on the state's bone buffer only; the results go back to the
// crawler later in the frame.

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

struct crawl_ik_state;

// Runs the pass on the process-wide state. Called with crawl_ik_lock held;
// releases it on every path. The animation frame's hook (crawl_ik_run_pending)
// runs it on the request the crawl's move leaves.
void crawl_ik_job();
// The same on a given state (the process-wide one's lock is the one
// released).
void crawl_ik_pass(crawl_ik_state& state);

// Whether a limb's new target jumped against the last pass's, both taken in
// their root bone's frame (local_target: the new one). A move below 0.0001
// never counts; otherwise it does when more than fifteen times the limb
// end's own animated motion m.
bool crawl_limb_target_jumped(const vector3d& target, const matrix4x4& root, const vector3d& previous_target,
                              const matrix4x4& previous_root, float motion, vector3d& local_target);
