// The start-up the entity targets share: handles, the event registry with
// the entity layer's handlers, the classes, and the tests' small world.
#pragma once

#include "entity/model/entity_test_support.h"
#include "fuzz_support.h"

inline void entity_fuzz_setup() {
  fuzz_quiet();
  entity_handle_table_init();
  event_registry_setup();
  register_entity_event_handlers();
  bind_entity_mash_classes();
  entity_test::test_interface::register_class();
  register_mash_classes();
  entity_world.install(entity_test::world_services());
}
