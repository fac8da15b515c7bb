#pragma once
// The hero's searches over the world (hero_world), filled into its install
// (app/hero_links/frame/hero_block_link.cpp): the common damageable-entity
// search over the AI's (the best damageable physical entity in a band and
// cone from a point) that the hero's shared utilities and the scripts ask,
// and the anchor searches' walk over the world that the anchor world link
// fills in.

struct hero_world_services;

void hero_search_answers(hero_world_services& s);
