#pragma once
// The renderer's start-up and shut-down, in their order. nglInit runs once
// the host's window exists (nglSetWindowAndInit stores it and calls this);
// nglShutdown is called by the program's shut-down and leaves no device
// object alive.

// False, with a message, when the device cannot be created: start-up stops.
bool nglInit();
void nglShutdown();
// Between a successful nglInit and nglShutdown.
bool nglIsInitialised();
