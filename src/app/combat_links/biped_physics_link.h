#pragma once
// Lends the biped physics motion compensator the physics area's lock and the
// ragdoll's operations (impulses, pose drive and its release), set in the
// physics table the crawl collision link installs whole; the compensator's
// biped is the physics area's ragdoll record. Answers the physical
// interface's ragdoll questions in the interfaces' game table: the weapon
// trigger, its knockdown callback (the damage interface's) and the frame time.

struct anim_collision_services;
void biped_physics_anim_answers(anim_collision_services& s);
struct interfaces_game_services;
void ragdoll_trigger_answers(interfaces_game_services& r);
