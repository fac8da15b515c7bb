#pragma once
// The core's part of start-up: the developer settings of this machine.

struct start_list;

// The library's steps in start order (register_core starts them all,
// unregister_core stops them in reverse).
extern const start_list core_start;

void register_core();
void unregister_core();
