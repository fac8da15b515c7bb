#pragma once
// The script library's part of start-up: its resource handlers.

struct start_list;

// The library's steps in start order (the process's start list in
// app/start_list.cpp names it; shut-down stops them in reverse).
extern const start_list script_start;

