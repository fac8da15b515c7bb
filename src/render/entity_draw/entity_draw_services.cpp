#include "render/entity_draw/entity_draw_services.h"

constinit service_table<entity_draw_services> entity_draw{answering_nothing<entity_draw_services>()};

// What the stored records carry decides these: a district's record keeps its
// lights as a light list, no light set, and no block of static instances; a
// mesh's record carries its levels of detail and no detail meshes, so the
// world renderer keeps no detail scene for them.
const service_default_declared entity_draw_light_set_declared{entity_draw, "region_light_set",
                                                              "the district record keeps no light set"};
const service_default_declared entity_draw_data_block_declared{
    entity_draw, "region_data_block", "the district record keeps no static-instance block"};
const service_default_declared entity_draw_detail_meshes_declared{entity_draw, "detail_meshes",
                                                                  "a mesh record carries no detail meshes"};
const service_default_declared entity_draw_detail_scene_declared{
    entity_draw, "detail_scene", "no detail meshes, so no detail scene to draw them into"};
