#pragma once
// The app's part of start-up, last of the libraries': the hooks the app
// installs into the areas below (the world's clock, path graphs and hero for
// them, the links between areas), then the pack system, once every library
// has installed its resource handlers, and the renderer's set-up over it.
// The game object itself is the app's to make (app::app).

#include <cstdint>

class app;

// The app whose render-skip counter the areas below add to (set by app::app).
extern app* app_render_skip_owner;

struct start_list;

// The app's steps, in start order (register_app starts them all,
// unregister_app stops them in reverse).
extern const start_list app_start;

void register_app();
void unregister_app();

// One library's pair.
struct library_registration {
  const char* library;
  void (*register_library)();
  void (*unregister_library)();
  const start_list* steps;  // what the pair runs, as data
};

// Every library's pair, bottom layer first: start-up runs them in this order
// and shut-down backwards.
extern const library_registration library_registrations[];
extern const uint32_t library_registration_count;

// Starts every library's steps in order, as one run: a step that fails
// stops everything started before it, and false is answered. Shut-down
// stops what started in the reverse order.
bool register_libraries();
void unregister_libraries();
