#pragma once
// The entity interfaces' part of start-up: their process-wide state, their
// resource handlers and the services they install into the areas below.

void register_interfaces();
void unregister_interfaces();
