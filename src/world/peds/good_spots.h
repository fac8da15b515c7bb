#pragma once
// Free spots round a centre for the scripts that place an entity there (an
// arriving thug, a dropped object, an ally): random points on a ring round
// the centre, pulled back off walls by a line check, lifted onto what lies
// above them, kept only on loaded ground and outside the inner radius.

#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"

// At most this many failed tries per search.
inline constexpr int32_t good_spot_max_failures = 25;

// Clears `out` and fills it with up to `count` spots in the order found,
// padded with copies of the centre to `count` entries; true when `count`
// spots were found. With the centre outside every loaded district the list
// is left as it was, `count` copies of the centre appended, and the answer
// is false. The clearance is the caller's business: the search ignores it.
bool find_good_spots(std::vector<vector3d>& out, int32_t count, vector3d centre, float outer, float inner,
                     float clearance);
