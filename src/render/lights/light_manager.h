#pragma once
// The light manager: the dynamic lights of the loaded districts, kept as a
// point-light list and a spot-light list. Created once by the render set-up.
//
// TODO(render): the lights it makes and their lists.

class light_manager {
 public:
  light_manager() = default;
  light_manager(const light_manager&) = delete;
  light_manager& operator=(const light_manager&) = delete;
};

// Null until light_manager_create.
extern light_manager* g_light_manager;
// Creates the process's light manager (once; later calls keep it).
void light_manager_create();
