#pragma once
// The script library's part of start-up: its resource handlers.

struct start_list;

// The library's steps in start order (register_script starts them all,
// unregister_script stops them in reverse).
extern const start_list script_start;

void register_script();
void unregister_script();
