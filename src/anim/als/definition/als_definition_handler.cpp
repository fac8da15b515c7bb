/*
 * Puts the maker of the mashable handler for als::animation_logic_system_shared under the .ALS
 * resource type, so entries of that type load through it.
 */
#include "anim/als/definition/als_definition_handler.h"

#include "anim/als/definition/als_definition.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/resource_type_table.h"

void install_als_definition_resource_handler() {
  resource_handler_table_set(als_definition_resource_type,
                             &make_resource_handler<mashable_resource_handler<als::animation_logic_system_shared>>);
}
