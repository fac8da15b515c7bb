#pragma once
// A small city of named lights round the origin for the named-light natives'
// tests, built apart from the natives harness (whose stand-in world has a
// region type of its own). The lights are loaded from images that carry
// their names, in this order:
//   0 LAMP (intensity 2.5), 1 Porch_lamp (stored in mixed case, 3),
//   2 TWIN (1): region 0, loaded, at the origin
//   3 FAR (4): region 1, loaded, 1000 units away
//   4 DARK (5): region 2, at the origin but not loaded
//   5 TWIN (9): region 3, loaded, at the origin, after region 0
// Every light starts with colour (0.25, 0.5, 0.75, 0.5), axes (1, 0, 0),
// (0, 0, 2), (0, -2, 0) and position (10, 20, 5).

#include <cstddef>

struct qn3_light;

// Builds the city and files its regions in the active region table.
void named_light_city_build();
// Takes the regions out of the active region table and frees the city.
void named_light_city_clear();
// Every light back to its first values.
void named_light_city_reset();
qn3_light* named_light_city_light(size_t index);
size_t named_light_city_count();
