#pragma once
// What a crawler may hold on to, judged from the result of a line check.

#include "physics/collision/queries/line_info.h"

// The hit cannot be crawled on: the hit entity takes part in physics
// (second flag word bit 8, actor::flags2_physics), carries the automatic
// prop-physics mark (bit 11) or the not-crawlable mark (bit 15), is a
// character (capsule geometry) or a manipulable object; or the static leaf
// hit is marked not crawlable. The same test keeps webs off those surfaces.
bool is_uncrawlable_hit(const line_info& line);
// The same test under the name the hero's crawl checks use.
inline bool line_hit_is_not_crawlable(const line_info& line) { return is_uncrawlable_hit(line); }

// The hit asks for the tight variant of a corner: the hit entity carries the
// tight-crawl mark (flags2 0x80000) and collision geometry that is not a
// capsule.
bool is_tight_crawl_hit(const line_info& line);
