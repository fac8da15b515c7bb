#pragma once
// The hero's part of start-up: its resource handlers, the meter manager, the
// player interface's services and mash classes, and the challenges' shared
// detectors.

struct start_list;

// The library's steps in start order (the process's start list in
// app/start_list.cpp names it; shut-down stops them in reverse).
extern const start_list hero_start;

