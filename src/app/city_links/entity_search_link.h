#pragma once
// The world's districts for the entity searches: the district a point lies
// in, the districts within a radius of it, and each district's filed
// entities under its lock.

void install_entity_search_regions();
void remove_entity_search_regions();
