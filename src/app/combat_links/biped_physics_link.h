#pragma once
// Lends the biped physics motion compensator the physics area's lock and the
// ragdoll's operations (impulses, pose drive and its release), set in the
// game's table with the crawl collision link's answers; the compensator's
// biped is the physics area's ragdoll record. Answers the physical
// interface's ragdoll questions in the interfaces' game table: the weapon
// trigger, its knockdown callback (the damage interface's) and the frame time.

struct als_game_source_services;
void biped_physics_anim_answers(als_game_source_services& s);
struct interfaces_game_services;
void ragdoll_trigger_answers(interfaces_game_services& r);
