#pragma once
// The pathfinding natives: opening and closing a region's switchable
// connectors, and the obstacle calls, which the navmesh obstacle manager
// answers without recording anything. The obstacles a script makes are
// recorded under its owned kind 14 all the same, and those it has not
// destroyed are handed back to the manager when the instance ends.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> pathfinding_natives();

class script_instance;
struct script_owned_list;
// The release hook of kind 14: each recorded obstacle destroyed.
void release_script_obstacles(script_instance* owner, script_owned_list* list);
void install_obstacle_release_hook();
void remove_obstacle_release_hook();
