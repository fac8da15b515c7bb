#include "natives/register_natives.h"
#include "core/base/start_steps.h"

// The pack memory service that the pack natives call belongs to the world's
// population (world/peds/mission_memory_manager.h), which makes it; the
// natives have no step of their own.
const start_list natives_start = {"natives", nullptr, 0};
