#pragma once
// What the variant interface needs of the areas around it when it applies a
// variant: the owner's mesh set and its part meshes, the render override, the
// owner's AI, the renderer's view of a merged mesh (still drawn, palette
// shader). The app installs the answers; until then the defaults answer
// as a process without that area would: no mesh set (so nothing merges), no
// AI, every mesh drawable and released at once.

#include <cstdint>

#include "interfaces/base/interfaces_game.h"

class entity_base;
class nglMaterial;
struct nglMesh;

// They are members of interfaces_game (interfaces/base/interfaces_game.h).
