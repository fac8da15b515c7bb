#pragma once
// The crawl-transition motion compensation's target: at the end of a turn
// onto a new surface it looks around the crawler for the surface it should
// now cling to, and keeps whether it found one for the crawler's transition
// state to read when the turn reports success.
//
// The flag is kept per actor in a small table beside the compensators (the
// compensator records are loaded data with no room for it); a handful of
// crawlers turning at the same time is the most it needs to hold.

class actor;

// Radius of the search around the actor's position.
inline constexpr float crawl_transition_target_radius = 2.5f;

// Searches the nearest surface around the actor within the radius (floors
// not allowed, the actor itself left out) and sets the actor's found flag:
// found only when that surface may be crawled on.
void crawl_transition_mocomp_find_target(actor* a);

// The found flag of the actor's last search; false for an actor never
// searched for (or forgotten because many others searched since).
bool crawl_transition_mocomp_has_target(const actor* a);
