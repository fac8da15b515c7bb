#pragma once
// What the entity model asks of the triggers (world objects, an area above
// it): an entity's tear-down undoes its trigger chain and destroys the
// triggers made from its own or its members' data. The world installs it
// at start-up; the default only forgets the chain.

#include "core/base/service_table.h"

class entity_base;

struct entity_trigger_services {
  void (*drop_triggers)(entity_base* e);
};

extern service_table<entity_trigger_services> entity_triggers;
