#pragma once
// Lends the crawl IK's surface queries the local collision of the physics
// area: sphere gathers over the active regions' static leaves and the entity
// grid (no capsules, the crawler left out, valid collision pairs with it),
// and the closest-point, sphere and point tests of each gathered object, with
// its entity and its non-crawlable mark; with them the combat compensators'
// line check (combat_collision_link.h), the computed variables' floor probe
// and physics record velocity, and the ragdoll's operations
// (biped_physics_link.h): the whole of anim_collision.

void install_crawl_collision_services();
void remove_crawl_collision_services();
