#pragma once
// The native library's part of start-up: nothing of its own yet.

struct start_list;

// The library's steps in start order (the process's start list in
// app/start_list.cpp names it; shut-down stops them in reverse).
extern const start_list natives_start;

