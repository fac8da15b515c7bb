#pragma once
// The near and far distance of an entity's distance-clip class, as the
// combat target records size their rings from it.

#include <cstdint>

class entity_base;

// Class 15, or the far-clip mark, gives 250 and 250; classes 1 to 14 their
// row of the distance-clip table; class 0 gives 40 and 50, or 60 and 75
// for an actor whose animation controller plays an animation. Both outputs
// are always written (a null entity reads as class 0).
void get_distance_clip_range(const entity_base* e, float* near_distance, float* far_distance);

// The distance-clip class whose near (start) distance lies nearest the
// distance; of two equally near rows the lower wins.
uint32_t find_nearest_distance_clip(float distance);
// The same by the rows' far (end) distance, as thrown objects pick theirs.
uint32_t find_nearest_distance_clip_by_end(float distance);
// Gives the entity the class whose near distance lies nearest the distance
// (set_distance_clip with the tag).
void entity_set_distance_clip_for(entity_base* e, float distance, uint32_t tag);
