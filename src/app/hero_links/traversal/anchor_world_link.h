#pragma once
// The anchor searches' walk over the world: the dynamic entity grid and the
// entities the districts round the search hold (the anchor markers their
// anchor collections place are filed there), and the anchor points the
// loaded districts' static geometry offers (building edges and corners).

// Filled into hero_world's install by the hero search link
// (app/hero_links/hero_search_link.cpp).

struct hero_world_services;

void anchor_world_answers(hero_world_services& s);
