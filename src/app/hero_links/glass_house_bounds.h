#pragma once
// The hero's questions of the glass house, the walls that bound the
// playable city: whether a point lies inside one wall's box, inside the
// box of the level in force (the out-of-bounds recovery's allowed volume),
// or inside any of its walls (the swing anchors' and the wall plant's play
// area, whose selection word is the level).

#include <cstdint>

#include "core/math/vector3d.h"

struct glass_house_wall;

bool glass_house_wall_contains(const glass_house_wall& wall, const vector3d& point);
// No glass house, level -1 or a level with no wall: true (no bounds).
bool glass_house_level_contains(const vector3d& point);
// No glass house, level -1 or no walls: true; else inside one of them.
bool glass_house_any_contains(const vector3d& point);
// The level in force (-1 without a glass house) and whether it has no walls.
int32_t glass_house_selection();
bool glass_house_empty();
