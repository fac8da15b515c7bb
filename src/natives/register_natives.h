#pragma once
// The native library's part of start-up: nothing of its own yet.

void register_natives();
void unregister_natives();
