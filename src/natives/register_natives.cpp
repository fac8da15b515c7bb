#include "natives/register_natives.h"

#include <new>

#include "natives/missions/mission_memory_manager.h"

void register_natives() { g_mission_memory_manager = new (std::nothrow) mission_memory_manager(); }

void unregister_natives() {
  delete g_mission_memory_manager;
  g_mission_memory_manager = nullptr;
}
