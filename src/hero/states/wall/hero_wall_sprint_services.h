#pragma once
// The line record copy the wall sprint's probes share. What the sprint asks
// through a table (the dodge request and its line probe) are members of
// hero_world (hero/interface/hero_world.h).

#include "hero/interface/hero_world.h"

struct line_info;

// The first 16 floats of a line record (start, end, hit position, hit
// normal and the word after them) copied over another's.
void copy_line_head(line_info& to, const line_info& from);
