/*
 * Builds the animation library's start list from two steps, the definition handler before the
 * controller services; the controller step also carries the function that removes what it
 * installed.
 */
#include "anim/register_anim.h"
#include "core/base/start_steps.h"
#include "resources/handlers/resource_handler_step.h"

#include "anim/als/definition/als_definition_handler.h"
#include "anim/als/animation_logic_system.h"
#include "anim/controller/animation_controller.h"

namespace {
const start_step anim_steps[] = {
    handler_step<install_als_definition_resource_handler>("logic system definition handler"),
    step<install_animation_controller_services, remove_animation_controller_services>("animation controller"),
};
}  // namespace

const start_list anim_start = make_start_list("anim", anim_steps);
