/*
 * Supplies the neutral answers a kind keeps unless it overrides them: both checks pass, positions
 * are ignored, and there is no name and no link.
 */
#include "ai/pathfinding/graphs/nugget.h"

void nugget::post_unmash() { in_place = 1; }

void nugget::set_position(const vector3d*) {}

bool nugget::first_check(void*, void*, void*) { return true; }

bool nugget::is_in_place() const { return in_place != 0; }

void nugget::bind_to_navigation(const vector3d*) {}

bool nugget::second_check(void*, void*, void*) { return true; }

const char* nugget::node_name() const { return nullptr; }

uint32_t nugget::link_count() const { return 0; }

path_graph_node* nugget::link_target(uint32_t) const { return nullptr; }
