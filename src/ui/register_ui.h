#pragma once
// The user interface's part of start-up: the in-game interface list and the
// movie manager.

struct start_list;

// The library's steps in start order.
extern const start_list ui_start;
