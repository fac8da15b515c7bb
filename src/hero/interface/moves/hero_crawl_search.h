#pragma once
// The crawl checks' shared conventions and what they need of the crawl
// layer. The operations themselves are the hero interface's
// (find_crawl_surface, try_attach_crawl, find_surface_zip_point,
// probe_surface_zip in hero_crawl_search.cpp).

#include <cstdint>


class entity_base;
struct line_info;

// A hit whose normal rises above this is a floor, never a crawl surface.
inline constexpr float hero_floor_normal_y = 0.7f;

// A line's hit may be crawled on: an entity not marked against it (second
// flag word 0x100, 0x800 or 0x8000), not a capsule and not a manipulable
// object. The static world carries no such mark: its hits are crawlable.
bool hero_hit_is_crawlable(const line_info& line);
// A hit that is crawlable and not a floor.
bool hero_hit_is_crawl_surface(const line_info& line);

// The probe filters of the crawl checks: entities that are not capsules,
// and the static line or sphere test. Each probe line leaves the pending
// list before the check that made it returns.
bool hero_crawl_line_check(line_info& line);

// The corner tests of the hero's crawl layer module (the three option bytes
// are the tests' clip, tight and, inner, forced or, outer, long reach):
// whether a surface lies over the edge ahead (outer, which the edge attach
// also asks) or round the inner corner ahead; on a find, the layer's
// transition line and its three transition flags. False for a hero without
// the module.
bool hero_crawl_corner_probe(entity_base* hero, bool inner, const uint8_t options[3], line_info& transition,
                             uint8_t flags[3]);
