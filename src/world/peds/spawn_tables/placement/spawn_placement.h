#pragma once
// Placement helpers of the spawn code: a random placement frame about a
// direction, drawn with the spawner's own middle-square generator, and the
// name hash a spawn item goes by.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"

class static_spawn_item;

// The next number of the middle-square generator: the seed becomes bits
// 16-47 of its 64-bit square, the number that seed over 2^32 (0 <= n < 1).
// A zero seed stays zero; the caller seeds it.
float middle_square_next(uint32_t& seed);

// A frame facing `direction` turned aside by a random amount within
// `spread`, placed at `position` moved by up to 1.5 x spread across the
// ground (its height kept), then re-orthonormalised.
matrix4x4& random_placement_matrix(matrix4x4& out, const vector3d& direction, const vector3d& position, float spread,
                                   uint32_t& seed);

// The name a spawn item goes by, as a hash of its name text.
string_hash* spawn_item_get_name_hash(const static_spawn_item& item, string_hash* out);
