#include <atomic>
#include <mutex>

#include "render/materials/material_animation_context.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_instance_data.h"
#include "render/polytube/polytube_draw.h"
#include "render/shaders/effect_node_parameter_setters.h"

namespace {
std::atomic<bool> fixed_registered{false};
// The registrations below number through ngl_register_instance_param, which
// asks here again: on the registering thread that ask returns at once.
thread_local bool registering = false;
std::mutex registration;
}  // namespace

void ngl_register_fixed_instance_params() {
  if (fixed_registered.load(std::memory_order_acquire) || registering) return;
  // A draw job on a worker may be the first to ask, beside the main thread.
  std::lock_guard<std::mutex> lock(registration);
  if (fixed_registered.load(std::memory_order_relaxed)) return;
  registering = true;
  cowbell_instance_params_register();
  ngl_instance_ids_register();
  polytube_params_register();
  fx_instance_params_register();
  registering = false;
  fixed_registered.store(true, std::memory_order_release);
}
