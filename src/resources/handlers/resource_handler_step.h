#pragma once
// A start-up step that installs resource handlers: it keeps the handler
// table as it found it and puts that back when it stops. Steps stop in the
// reverse of their start, so each one restores exactly what it changed.

#include <cstdint>

#include "core/base/start_steps.h"
#include "resources/handlers/resource_handler.h"
#include "resources/resource_type_table.h"

struct resource_handler_table_copy {
  resource_handler_factory factories[resource_type_count];
};

void resource_handler_table_save(resource_handler_table_copy& copy);
void resource_handler_table_restore(const resource_handler_table_copy& copy);

template <void (*Install)()>
inline resource_handler_table_copy resource_handler_step_saved{};

template <void (*Install)()>
constexpr start_step handler_step(const char* name) {
  return {name, [] {
            resource_handler_table_save(resource_handler_step_saved<Install>);
            Install();
            return true;
          },
          [] { resource_handler_table_restore(resource_handler_step_saved<Install>); }};
}
