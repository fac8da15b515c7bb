#pragma once
// The resource library's part of start-up: the pack slot container. The app
// starts the pack system itself, once every library has installed its
// resource handlers, since the pack slots take their handlers when made.

struct start_list;

// The library's steps in start order (the process's start list in
// app/start_list.cpp names it; shut-down stops them in reverse).
extern const start_list resources_start;

