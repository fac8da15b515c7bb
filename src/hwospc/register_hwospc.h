#pragma once
// The platform layer's part of start-up: the input device managers.

struct start_list;

// The library's steps in start order (register_hwospc starts them all,
// unregister_hwospc stops them in reverse).
extern const start_list hwospc_start;

void register_hwospc();
void unregister_hwospc();
