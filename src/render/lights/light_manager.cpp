#include "render/lights/light_manager.h"

light_manager* g_light_manager = nullptr;

void light_manager_create() {
  // Lives for the process, like the rest of the render set-up.
  if (g_light_manager == nullptr) g_light_manager = new light_manager();
}
