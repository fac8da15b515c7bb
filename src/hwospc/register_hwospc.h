#pragma once
// The platform layer's part of start-up: the input device managers.

void register_hwospc();
void unregister_hwospc();
