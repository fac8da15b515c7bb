#pragma once
// The physics steps of the world frame.
//
// TODO(physics): rigid bodies, physics worlds and the contact scratch area.

// Advances the active rigid bodies of physics-driven entities that their
// physical interface does not hold.
void rigid_body_entities_frame_advance(float dt);

// Steps every physics world object, clears the contact scratch area and
// advances every rigid body.
void physics_world_step(float dt);
