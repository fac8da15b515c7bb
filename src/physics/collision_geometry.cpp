#include "physics/collision_geometry.h"

#include "common/call_log.h"

void collision_geometry_init() { platform::call_log_record("engine", "collision_geometry_init"); }
void collision_geometry_term() { platform::call_log_record("engine", "collision_geometry_term"); }
