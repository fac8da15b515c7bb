/*
 * Keeps the slot ids of the renderer's own instance parameters in one static table, filled by
 * ngl_instance_ids_register and read through ngl_instance_ids.
 */
#include "render/ngl/meshes/ngl_instance_data.h"

#include "render/ngl/frame/ngl_lists.h"

namespace {

ngl_instance_data_ids register_ids() {
  // Keep the order of these calls: it is part of the numbering.
  ngl_instance_data_ids ids{};
  ids.effect_override = ngl_register_instance_param();
  ids.technique_override = ngl_register_instance_param();
  ids.texture_animation = ngl_register_instance_param();
  ids.draw_ranges = ngl_register_instance_param();
  ids.morph = ngl_register_instance_param();
  ids.colour = ngl_register_instance_param();
  ids.opacity = ngl_register_instance_param();
  return ids;
}

}  // namespace

namespace {
ngl_instance_data_ids instance_ids{};
}  // namespace

void ngl_instance_ids_register() { instance_ids = register_ids(); }

const ngl_instance_data_ids& ngl_instance_ids() {
  // Runs before the table is handed out, so an early caller does not read unregistered ids.
  ngl_register_fixed_instance_params();
  return instance_ids;
}
const uint32_t ngl_empty_instance_data[2] = {0, 0};
