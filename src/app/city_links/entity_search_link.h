#pragma once
// The world's districts for the entity searches: the district a point lies
// in, the districts within a radius of it, and each district's filed
// entities under its lock, set into the table the scene entity link
// installs.

struct scene_entity_world_services;
void entity_search_region_answers(scene_entity_world_services& s);
