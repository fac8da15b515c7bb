#pragma once
// The native library's part of start-up: the missions' memory manager.

void register_natives();
void unregister_natives();
