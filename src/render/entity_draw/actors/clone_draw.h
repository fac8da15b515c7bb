#pragma once
// What a conglomerate clone puts into the render lists: each member of a list
// drawn from the source conglomerate, placed at the clone's transform and
// lit by the clone's regions, thinned by the record's density.

#include <cstdint>

class conglomerate_clone;
class entity_base;

// The members drawn with their colours (indexed by member slot, color_count
// entries) or, without colours, the clone's render colour. Nothing while
// count is 0 or the clone's alpha times the fade is not above 0.
void conglomerate_clone_draw(conglomerate_clone* clone, float fade, const uint32_t* colors, uint32_t color_count,
                             entity_base* const* list, uint32_t count);

// Whether the density roll keeps a member of a clone at that position:
// always for a spawn chance of 0xFFFF; else the roll drawn from the member's
// place and the record's density factor must not pass the chance. The same
// place always rolls the same.
bool conglomerate_clone_density_keeps(const entity_base* clone, const entity_base* member, float density);

// The member meshes clones have put into the render lists since start-up.
uint32_t conglomerate_clone_members_drawn();
