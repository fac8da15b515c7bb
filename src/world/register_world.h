#pragma once
// The world library's part of start-up: its resource handlers, the process-wide
// managers (missions, quests, spawning, upgrades, triggers) and the services
// it installs into the areas below.

struct start_list;

// The library's steps in start order.
extern const start_list world_start;
