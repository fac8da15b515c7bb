#include "ai/slim/slim_system.h"

#include "ai/slim/build/slim_real_builder.h"
#include "ai/slim/runtime/slim_manager.h"
#include "common/call_log.h"

void slim_system_start() {
  slim::slim_manager::create();
  // Every machine of the load is there now, also those of later files.
  slim::parser::resolve_named_machines();
}

void slim_system_frame(float dt) {
  if (slim::slim_manager* m = slim::slim_manager::instance()) m->tick_delayed_commands(dt);
}

void slim_system_term() {
  platform::call_log_record("engine", "slim_system_term");
  slim::slim_manager::destroy();
}
