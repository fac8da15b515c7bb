/*
 * Registers the handler factory for the text table's resource type, so that resources of that type
 * are handled as localized_string_table objects.
 */
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/handlers/resource_handler.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"

void localized_string_table_install_handler() {
  resource_handler_table_set(global_text_resource_type,
                             &make_resource_handler<mashable_resource_handler<localized_string_table>>);
}
