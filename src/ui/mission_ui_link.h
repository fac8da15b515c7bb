#pragma once
// What the story layer below asks of the interface, answered by the UI
// root's widgets: the mission manager's black screen, its widgets cleared
// at a mission's end, the scrapbook it opens after a success, the zoom
// map's points and selection, the destination marker and the online
// presence, the mission dialogs and the game buttons cleared (the whole
// table, installed here once); the objective
// lines and the collectibles' notices on the announcement box, and the
// zoom map's refresh after a collectible is taken; the district of a region
// and its name for the spawn data. Each answer does nothing
// while there is no UI root (a world without its interface).

class IGO3DPoiSimpleWidget;

void mission_ui_link_install();
void mission_ui_link_reset();

// The destination marker the mission manager made, or null (for tests and
// the draw).
IGO3DPoiSimpleWidget* mission_ui_destination_marker();

// Where the player is, for the online service, as the main menu and the
// scrapbook report it when they close: in a mission with a presence id, entry
// 2 the current act and entry 5 that id, published in mode 2; in a mission
// without one, entry 1 = 3, and with no mission entry 1 = 4, in mode 0.
void mission_ui_report_presence();
