#include "render/register_render.h"

#include "render/materials/animation_resources.h"
#include "render/materials/environment_boxes.h"
#include "render/trees/tree_manager.h"
#include "render/materials/material_params.h"
#include "render/shaders/kinds/retrofit_draw.h"
#include "render/world_data/world_data.h"

void register_render() {
  install_world_data_resource_handlers();
  install_material_animation_resource_handlers();
  install_material_param_resource_handlers();
  install_retrofit_param_resource_handler();
  environment_lookup_install();
}

void unregister_render() {
  // The trees hold kit objects and device buffers made while the game ran.
  tree_manager_shutdown();
  environment_lookup_uninstall();
}
