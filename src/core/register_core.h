#pragma once
// The core's part of start-up: the developer settings of this machine.

void register_core();
void unregister_core();
