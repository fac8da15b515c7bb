#pragma once
// What the areas below the UI ask of the entity trackers, answered from the
// UI root's tracker table: the hero's targeting (hero_target_world) and the
// webcast's target note (hero_webcast_world), the
// carry prompt (carry_world) and the zombies' mini-map markers
// (zombie_crowd_world). Without a UI root the answers are those of no
// tracker.

class entity_tracker_table;

// The UI root's table, or null.
entity_tracker_table* ui_entity_trackers();

void entity_tracker_install_hooks();
void entity_tracker_reset_hooks();
