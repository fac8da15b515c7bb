#pragma once
// Scripts put a crawling actor straight onto a surface (an ambush on a
// ceiling, a creature dropped onto a wall) or stand it up again, without a
// corner test: crawl_layer_inode::attach_to_surface and
// release_from_surface. These are the checks the script functions make
// before they call them.
//
// The script functions entity_crawl_attach_to_surface (its own search for
// the surface nearest to a point, whose line it passes on) and
// entity_crawl_release_from_surface call these, and so does
// crawl_attach_to_surface (entity, line_info, vector3d) with a script's line.

#include "core/math/vector3d.h"

class crawl_layer_inode;
class entity_base;
struct line_info;

// The entity's crawl layer while it is the entity's active locomotion
// layer; null otherwise (no AI, no crawl layer, another layer active).
crawl_layer_inode* active_crawl_layer_of(entity_base* e);

// attach_to_surface for an actor whose crawl layer is its active layer;
// false (nothing done) otherwise.
bool crawl_script_attach(entity_base* e, const line_info& line, const vector3d& facing);
// release_from_surface for an actor whose crawl layer is its active layer,
// and for the hero while he crawls; false (nothing done) otherwise.
bool crawl_script_release(entity_base* e, const vector3d& facing);
