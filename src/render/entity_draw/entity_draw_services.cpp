#include "render/entity_draw/entity_draw_services.h"

constinit service_table<entity_draw_services> entity_draw{answering_nothing<entity_draw_services>()};

// What the stored records carry decides these: a district's record keeps its
// lights as a light list; what a district's light set holds, and how it is
// made from that list, are not known, nor is a block of static instances. A
// mesh's record carries its levels of detail; where it would keep its list
// of detail meshes is not known, nor when the world renderer's detail scene
// is made and drawn, so there is no detail scene for them.
const service_default_declared entity_draw_light_set_declared{
    entity_draw, "region_light_set", "what a district's light set holds, and how its lights make it, is not known"};
const service_default_declared entity_draw_data_block_declared{
    entity_draw, "region_data_block", "the district record keeps no static-instance block"};
const service_default_declared entity_draw_detail_meshes_declared{
    entity_draw, "detail_meshes", "where a mesh record keeps its detail mesh list is not known"};
const service_default_declared entity_draw_detail_scene_declared{
    entity_draw, "detail_scene", "when the world renderer makes and draws its detail scene is not known"};
