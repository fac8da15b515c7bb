#pragma once
// Where a web zip pulls the hero: a scripted override entity, the focus
// target, a wall on the way to the sweet point, or an anchor in a narrow
// cone along the stick (or straight up); and the ceiling probe that starts
// a yoyo. The operations are the interface's (find_zip_target, can_yoyo,
// find_zip_anchor, zip_to_override_anchor, zip_to_focus_target in
// hero_zip_search.cpp); the answer is left in the zip record
// (get_jump_line_block). This header holds their numbers.

// The probe below the hero that finds ground close enough to aim higher.
inline constexpr float hero_zip_ground_probe = 5.0f;
// Without ground close below the sweet point is level; with it this high
// (20 degrees).
inline constexpr float hero_zip_ground_elevation = 0.3490659f;
// Search reach beyond the half of the horizontal speed.
inline constexpr float hero_zip_base_reach = 25.0f;
// The yoyo's probe straight up: from a ceiling while crawling, else in the open.
inline constexpr float hero_yoyo_crawl_reach = 5.0f;
inline constexpr float hero_yoyo_reach = 85.0f;
