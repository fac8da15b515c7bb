#pragma once
// Process-wide quest data that the app sets up and releases.
//
// TODO(world): the name tables and the quest giver locations.

// Builds the quest and combo-move name tables.
void quest_name_tables_init();
// Releases the quest givers' locations.
void quest_giver_locations_release();
