#pragma once
// The world library's part of start-up: its resource handlers, the process-wide
// managers (missions, quests, spawning, upgrades, triggers) and the services
// it installs into the areas below.

void register_world();
void unregister_world();
