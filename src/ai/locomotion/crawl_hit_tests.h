#pragma once
// What a crawler may hold on to, judged from the result of a line check.

#include "physics/collision/line_info.h"

// The hit cannot be crawled on: the entity's marks against it, a character
// (capsule), a manipulable object (the same test as for a web's hold).
bool line_hit_is_not_crawlable(const line_info& line);

// The hit asks for the tight variant of a corner: the hit entity carries the
// tight-crawl mark (flags2 0x80000) and collision geometry that is not a
// capsule.
bool is_tight_crawl_hit(const line_info& line);
