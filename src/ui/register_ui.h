#pragma once
// The user interface's part of start-up: the in-game interface list and the
// movie manager.

void register_ui();
void unregister_ui();
