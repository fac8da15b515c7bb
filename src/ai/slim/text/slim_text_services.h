// What the resource handlers ask of the behaviour-text front end.
#pragma once

struct resource_handler_services;

// Sets the slim list handler's question "is this behaviour file parsed
// already": true when the symbol table of the main package load has
// registered a file of this name (names match without regard to case);
// false while no table exists. The parse-and-build entry stays the
// default (nothing built) until the parse driver exists. TODO(ai): the
// parse driver's load_slim_file as slim_build_machine.
void slim_text_fill_resource_services(resource_handler_services& services);

// The answer itself, for callers outside the handlers.
bool slim_file_is_registered(const char* name);
