#include "entity/register_entity.h"
#include "core/base/start_steps.h"

#include "entity/events/event_registry.h"

namespace {
const start_step entity_steps[] = {
    // The registry's shut-down lets go of the handlers with the events.
    step<event_registry_setup, event_registry_shutdown>("event registry"),
    // No undo of its own: the event registry's shut-down above lets them go.
    start_only<register_entity_event_handlers>("entity event handlers"),
};
}  // namespace

const start_list entity_start = make_start_list("entity", entity_steps);
