#pragma once
// The app's part of start-up, last of the libraries': the hooks the app
// installs into the areas below (the world's clock, path graphs and hero for
// them, the links between areas), then the pack system, once every library
// has installed its resource handlers, and the renderer's set-up over it.
// The app object and the game are steps of their own in that list.

#include <cstdint>

class app;

// The app whose render-skip counter the areas below add to (set by app::app,
// before the libraries start).
extern app* app_render_skip_owner;

struct start_list;

// The app's steps, in start order (the process's start list in
// app/start_list.cpp names it; shut-down stops them in reverse).
extern const start_list app_start;
