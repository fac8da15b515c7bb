#include "world/objects/web_wall.h"

#include "common/call_log.h"

void world_objects_setup_polytube(polytube*) { platform::call_log_record("world_objects", "polytube setup"); }
void world_objects_switch_on_polytube(polytube*) { platform::call_log_record("world_objects", "polytube on"); }
void world_objects_setup_web_wall(web_wall*) { platform::call_log_record("world_objects", "web_wall setup"); }
