#pragma once
// The entity interfaces' part of start-up: their process-wide state, their
// resource handlers and the services they install into the areas below.

struct start_list;

// The library's steps in start order (the process's start list in
// app/start_list.cpp names it; shut-down stops them in reverse).
extern const start_list interfaces_start;

