#pragma once
// The native library's part of start-up: nothing of its own yet.

struct start_list;

// The library's steps in start order (register_natives starts them all,
// unregister_natives stops them in reverse).
extern const start_list natives_start;

void register_natives();
void unregister_natives();
