#pragma once
// What the areas below the UI ask of the entity trackers, answered from the
// UI root's tracker table: the hero's targeting and the webcast's target
// note (hero_hud, filled into the hero HUD link's install) and the carry
// prompt's tracker and glyph device (interfaces_ui, filled into the
// interfaces' UI install); and the zombies' mini-map markers, which the zombie crowd
// link installs. Without a UI root the answers are those of no tracker.

class entity_base;
class entity_tracker_table;

// The UI root's table, or null.
entity_tracker_table* ui_entity_trackers();

// Shows or hides the mini-map marker of an entity's tracker (none: nothing).
void entity_tracker_set_mini_map_active(entity_base* e, bool on);

struct hero_hud_services;
struct interfaces_ui_services;

void entity_tracker_hero_answers(hero_hud_services& h);
void entity_tracker_carry_answers(interfaces_ui_services& s);
