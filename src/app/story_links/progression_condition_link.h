#pragma once
// The progression messages' condition trees are the world's state
// conditions: read where they lie when the list loads, their strings
// counted and released with it, and tested as the tracker walks the list.

// Filled into hero_world's install (app/hero_links/frame/hero_block_link.cpp).

struct hero_world_services;

void progression_condition_answers(hero_world_services& s);
