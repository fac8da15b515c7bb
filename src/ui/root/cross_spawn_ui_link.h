#pragma once
// What the cross-neighbourhood encounters ask of the interface: the radar's
// fog markers and their trackers, the zoom map's points, the black screen
// and the UI root's 3-D dialog, filled into the table the mission UI link
// installs; its reset forgets the dialog's asked mode.

struct mission_ui_services;
void cross_spawn_ui_answers(mission_ui_services& s);
void cross_spawn_ui_forget();
