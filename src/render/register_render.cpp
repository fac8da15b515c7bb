#include "render/register_render.h"
#include "core/base/start_steps.h"
#include "resources/handlers/resource_handler_step.h"

#include "render/materials/animation_resources.h"
#include "render/materials/environment_boxes.h"
#include "render/trees/tree_manager.h"
#include "render/materials/material_params.h"
#include "render/shaders/kinds/retrofit_draw.h"
#include "render/world_data/world_data.h"
#include "render/ngl/frame/ngl_lists.h"

namespace {
const start_step render_steps[] = {
    // No undo: the numbers stay the process's, as the device's records do.
    start_only<ngl_register_fixed_instance_params>("instance parameters"),
    handler_step<install_world_data_resource_handlers>("world data handlers"),
    handler_step<install_material_animation_resource_handlers>("material animation handlers"),
    handler_step<install_material_param_resource_handlers>("material parameter handlers"),
    handler_step<install_retrofit_param_resource_handler>("retrofit parameter handler"),
    step<environment_lookup_install, environment_lookup_uninstall>("environment lookup"),
    // The trees hold kit objects and device buffers made while the game ran.
    stop_only<tree_manager_shutdown>("trees"),
};
}  // namespace

const start_list render_start = make_start_list("render", render_steps);
