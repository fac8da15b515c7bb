#pragma once
// The user interface's part of start-up: the in-game interface list and the
// movie manager.

struct start_list;
struct mission_ui_services;
struct pack_streaming_services;
struct scene_entity_world_services;

// The library's steps in start order.
extern const start_list ui_start;

// The mission dialogs' answers in mission_ui (failure and success dialogs,
// the conversation menu, the marker's line check, the quest page), filled
// into the table mission_ui_link_install installs.
void mission_dialog_answers(mission_ui_services& missions);

// The front end's answer in pack_streaming (its black screen, which keeps
// the streaming budget raised), filled into the table the game installs.
void front_end_pack_streaming_answers(pack_streaming_services& streaming);
// A destroyed actor leaves the root's per-entity tables: the answer filled
// into the table the app's scene entity link installs.
void ui_entity_answers(scene_entity_world_services& world);
