#pragma once
// The entity library's part of start-up: the event registry and the entities'
// own event handlers.

void register_entity();
void unregister_entity();
