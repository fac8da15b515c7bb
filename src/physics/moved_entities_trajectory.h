#pragma once
// The sweep of the entities that moved this frame along their trajectories
// against the world, with the hits resolved.
//
// TODO(physics): the trajectory records, the sweep and the hit resolution.
void moved_entities_trajectory_pass(float dt);
