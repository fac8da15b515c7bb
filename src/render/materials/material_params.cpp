#include "render/materials/material_params.h"

#include "resources/handlers/mashable_resource_handler.h"
#include "resources/handlers/resource_handler.h"

void PhatPalette::unmash(mash_info&, void*, uint32_t) {}

void PhatPalette::post_unmash() {
  first = 0;
  index.resolve();
  palette.resolve();
}

void PhatPalette::release_members() {}

void install_material_param_resource_handlers() {
  resource_handler_table_set(35, &make_resource_handler<mashable_resource_handler<PhatPalette>>);
}
