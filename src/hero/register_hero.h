#pragma once
// The hero's part of start-up: its resource handlers, the meter manager, the
// player interface's services and mash classes, and the challenges' shared
// detectors.

void register_hero();
void unregister_hero();
