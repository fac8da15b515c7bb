#include "render/materials/material_params.h"

#include "render/materials/nodes/transform_nodes.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/handlers/resource_handler.h"
#include "resources/mash/mash_object.h"

void PhatPalette::unmash(mash_info&, void*, uint32_t) {}

void PhatPalette::post_unmash() {
  first = 0;
  index.resolve();
  palette.resolve();
}

void PhatPalette::release_members() {}

void QNDecalParam::unmash(mash_info& info, void* owner, uint32_t section) {
  // Each layer's optional animation follows the block.
  for (DecalLayer& layer : layers) mash_read_object_pointer<UVAnimation>(layer.uv_animation, info, owner, section);
}

void QNDecalParam::post_unmash() {
  first = 0;
  for (DecalLayer& layer : layers) {
    layer.colour.resolve();
    layer.normal.resolve();
    if (layer.uv_animation != nullptr)
      layer.uv_animation = static_cast<UVAnimation*>(mash_construct_loaded(layer.uv_animation));
  }
  environment.resolve();
}

void QNDecalParam::release_members() {
  for (DecalLayer& layer : layers) {
    layer.colour.clear();
    layer.normal.clear();
    if (layer.uv_animation != nullptr) layer.uv_animation->release_members();
    layer.uv_animation = nullptr;
  }
  environment.clear();
}

void install_material_param_resource_handlers() {
  resource_handler_table_set(35, &make_resource_handler<mashable_resource_handler<PhatPalette>>);
  resource_handler_table_set(44, &make_resource_handler<mashable_resource_handler<QNDecalParam>>);
}
