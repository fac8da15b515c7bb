/*
 * Answers the resource handlers through plain functions that look up the current symbol table at
 * each call, so services may be filled before a table exists.
 */
#include "ai/slim/text/parse/slim_text_services.h"

#include "ai/slim/text/parse/slim_parser.h"
#include "ai/slim/text/parse/symbol_table.h"
#include "resources/handlers/resource_handlers.h"

bool slim_file_is_registered(const char* name) {
  const symbol_table* table = symbol_table::current();
  // Null must stop here: a string_view cannot be built from it.
  return table && name && table->is_file_registered(name);
}

void slim_text_fill_resource_services(resource_handler_services& services) {
  services.slim_system_has_machine = slim_file_is_registered;
  services.slim_build_machine = slim_load_text;
}
