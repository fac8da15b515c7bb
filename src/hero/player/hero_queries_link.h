#pragma once
// The hero's answers to what the AI asks of it (interfaces/player/hero_queries.h):
// the alignment from the meter manager, the poles from the anchor searches.

void install_hero_query_services();
void remove_hero_query_services();
