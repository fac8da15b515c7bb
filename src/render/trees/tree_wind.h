#pragma once
// The tree kit's one wind object, shared by every tree.

#include "speedtree/speedtree_wind.h"

tree_kit_wind& tree_wind();
