#pragma once
// Lends the crawl IK's surface queries the local collision of the physics
// area: the gathers of nearby static geometry and the closest-point, sphere
// and point tests of each gathered geometry, with its entity and its
// non-crawlable mark.

void install_crawl_collision_services();
void remove_crawl_collision_services();
