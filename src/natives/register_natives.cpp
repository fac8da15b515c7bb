#include "natives/register_natives.h"

// The pack memory service that the pack natives call belongs to the world's
// population (world/peds/mission_memory_manager.h), which makes it.
void register_natives() {}

void unregister_natives() {}
