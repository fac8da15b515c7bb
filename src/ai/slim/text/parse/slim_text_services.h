// What the resource handlers ask of the behaviour-text front end.
#pragma once

struct resource_handler_services;

// Sets the slim list handler's question "is this behaviour file parsed
// already": true when the symbol table of the main package load has
// registered a file of this name (names match without regard to case);
// false while no table exists. Sets its "parse this behaviour file" to the
// parse driver, which parses into that table and builds the new machines.
void slim_text_fill_resource_services(resource_handler_services& services);

// The answer itself, for callers outside the handlers.
bool slim_file_is_registered(const char* name);
