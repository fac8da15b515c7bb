#pragma once
// What the cross-neighbourhood encounters ask of the interface: the radar's
// fog markers and their trackers, the zoom map's points, the black screen
// and the UI root's 3-D dialog (register_ui installs and resets them).

void cross_spawn_ui_link_install();
void cross_spawn_ui_link_reset();
