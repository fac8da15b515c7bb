#pragma once
// The anchor searches' walk over the world: the dynamic entity grid and the
// entities the districts round the search hold (the anchor markers their
// anchor collections place are filed there), and the anchor points the
// loaded districts' static geometry offers (building edges and corners).

// Filled into hero_search_world's install (hero_search_link.cpp).

struct hero_search_services;

void anchor_world_answers(hero_search_services& s);
