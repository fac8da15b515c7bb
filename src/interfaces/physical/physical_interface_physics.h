#pragma once
// What the physics frame asks of the physical interfaces (finding an
// entity's interface, its flags, gravity and gravity delay, its dynamic
// pendulums each frame), as the tables the physics installs.

#include "physics/game/physics_world.h"
#include "physics/game/ragdoll/ragdoll.h"

// The answers of the physical interfaces to the physics frame (a full
// record pool takes back the oldest explosion's record) and to the ragdolls:
// the interface's velocity and whether its pendulums anchor the ragdoll (the
// sub-step limit is declared: the interface's image keeps no word for it).
phys_interface_services physical_interface_physics_services();
// Installs them into the physics, and the interfaces' answers to the actor
// services (the app's start-up).
void physical_interface_install_services();
// Takes back what physical_interface_install_services installed.
void physical_interface_remove_services();
// The motion compensators' physical questions (velocity, the enabled bit,
// the flag word, the biped), set in the table the app's mocomp answers
// install whole.
struct als_owner_services;
void physical_interface_mocomp_answers(als_owner_services& s);
// The animation logic's physics questions (interface present, biped running,
// biped start and stop, velocity cancel), set in the table the app's logic
// answers install whole.
struct als_owner_services;
void physical_interface_als_answers(als_owner_services& s);

// The start and stop of an entity's biped physics through its physical
// interface: the ragdoll the start runs (null without an interface or when
// it is refused, and the animation keeps the actor) and the stop of the
// interface whose ragdoll it is.
struct ragdoll;
ragdoll* physical_interface_start_biped_physics(entity_base* entity);
void physical_interface_stop_biped_physics(ragdoll* r);
