#pragma once
// The renderer's part of start-up: the world data's resource handlers. The
// device and the render lists are set up by the app once the pack system is
// up, since the renderer lends the pack system its handles then.

struct start_list;

// The library's steps in start order (the process's start list in
// app/start_list.cpp names it; shut-down stops them in reverse).
extern const start_list render_start;

