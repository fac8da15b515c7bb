#pragma once
// The entity library's part of start-up: the event registry and the entities'
// own event handlers.

struct start_list;

// The library's steps in start order (the process's start list in
// app/start_list.cpp names it; shut-down stops them in reverse).
extern const start_list entity_start;

