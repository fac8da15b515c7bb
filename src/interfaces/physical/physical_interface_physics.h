#pragma once
// What the physics frame asks of the physical interfaces (finding an
// entity's interface, its flags, gravity and gravity delay, its dynamic
// pendulums each frame), as the tables the physics installs.

#include "physics/game/physics_world.h"
#include "physics/game/ragdoll.h"

// The answers of the physical interfaces to the physics frame.
// TODO(interfaces): evicting the oldest held prop answers nothing until the
// damage debris list keeps its held props.
phys_interface_services physical_interface_physics_services();
// The answers to the ragdolls: the interface's velocity.
// TODO(interfaces): the pendulum set-up and the sub-step limit.
ragdoll_services physical_interface_ragdoll_services();
// Installs both into the physics, and the interfaces' answers to the actor
// services and to the motion compensators (the app's start-up).
void physical_interface_install_services();
// The motion compensators' physical questions (velocity, the enabled bit,
// the flag word), installed over what is in force.
void physical_interface_install_mocomp_services();
// The animation logic's physics questions (interface present, biped running,
// biped start and stop, velocity cancel), installed over what is in force.
void physical_interface_install_als_services();

// The start and stop of an entity's biped physics through its physical
// interface: the ragdoll the start runs (null without an interface or when
// it is refused, and the animation keeps the actor) and the stop of the
// interface whose ragdoll it is.
struct ragdoll;
ragdoll* physical_interface_start_biped_physics(entity_base* entity);
void physical_interface_stop_biped_physics(ragdoll* r);

// The push a killing hit gives the actor's running ragdoll (nothing without
// one): along the direction raised by twice the world's up, 20 x scale on
// body 0 while he stands, otherwise 15 x scale on a body drawn with the run
// time's rand(): with a wide choice one of 1-12 evenly, else half the time
// 1-4 and half 9-12; 1-2 push body 7 twice as hard, 3-4 body 9 twice, 5-8
// body 0, 9-10 body 2 four times, 11-12 body 4 four times.
void actor_apply_death_impulse(entity_base* actor, const vector3d& direction, bool wide_choice, float scale);
