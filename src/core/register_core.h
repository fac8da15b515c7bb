#pragma once
// The core's part of start-up: the developer settings of this machine.

struct start_list;

// The library's steps in start order (the process's start list in
// app/start_list.cpp names it; shut-down stops them in reverse).
extern const start_list core_start;

