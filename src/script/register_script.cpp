/*
 * Builds the script library's start list from a single step, which wraps the installing of its
 * resource handlers for start-up.
 */
#include "script/register_script.h"
#include "core/base/start_steps.h"
#include "resources/handlers/resource_handler_step.h"

#include "script/hooks/script_resource_handlers.h"

namespace {
const start_step script_steps[] = {
    handler_step<install_script_resource_handlers>("script resource handlers"),
};
}  // namespace

const start_list script_start = make_start_list("script", script_steps);
