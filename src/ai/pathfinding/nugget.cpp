/*
 * post_unmash sets the flag is_in_place reads; a nugget made by the default constructor keeps 0
 * and answers false.
 */
#include "ai/pathfinding/nugget.h"

void nugget::post_unmash() { in_place = 1; }

void nugget::set_position(const vector3d*) {}

bool nugget::is_in_place() const { return in_place != 0; }

const char* nugget::node_name() const { return nullptr; }

uint32_t nugget::link_count() const { return 0; }

path_graph_node* nugget::link_target(uint32_t) const { return nullptr; }
