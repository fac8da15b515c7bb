#pragma once
// The entity interfaces' part of start-up: their process-wide state, their
// resource handlers and the services they install into the areas below.

struct start_list;

// The library's steps in start order (register_interfaces starts them all,
// unregister_interfaces stops them in reverse).
extern const start_list interfaces_start;

void register_interfaces();
void unregister_interfaces();
