#pragma once
// Lends the crawl IK's surface queries the local collision of the physics
// area: sphere gathers over the active regions' static leaves and the entity
// grid (no capsules, the crawler left out, valid collision pairs with it),
// and the closest-point, sphere and point tests of each gathered object, with
// its entity and its non-crawlable mark; with them the combat compensators'
// line check (combat_collision_link.h), which the computed variables' floor
// probes ask too, the physics record velocity, and the ragdoll's operations
// (biped_physics_link.h): the physics world's part of als_game_source, which
// install_als_game_services (app/anim_links/als_game_link.h) installs whole.

struct als_game_source_services;
void crawl_collision_answers(als_game_source_services& s);
