#pragma once
// The entity library's part of start-up: the event registry and the entities'
// own event handlers.

struct start_list;

// The library's steps in start order (register_entity starts them all,
// unregister_entity stops them in reverse).
extern const start_list entity_start;

void register_entity();
void unregister_entity();
