#pragma once
// Process-wide quest data that the app sets up and releases.
//
// TODO(world): which names the quest and combo-move name tables hold, and
// what the release of the quest givers' locations frees beyond the pack
// data their records lie in, is not known; both steps only record their
// call.

// Builds the quest and combo-move name tables.
void quest_name_tables_init();
// Releases the quest givers' locations.
void quest_giver_locations_release();
