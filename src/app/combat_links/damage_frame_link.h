#pragma once
// The damage interfaces' per-frame update and the damage job, joined to the
// areas that answer them: the AI's basic flags, the physics records and
// prop physics, the collision queries that find what rested on a body, the
// sound interfaces, the vehicles' parts and the entities' own scripts.

// Set into the interfaces' game table (entity_links/interfaces_game_link.h).
struct interfaces_game_services;
void damage_frame_answers(interfaces_game_services& frame);

// The damage job's and the blast's answers, filled into the world's game
// table that the district streaming link installs.
struct world_game_services;
void damage_job_answers(world_game_services& job);
