#pragma once
// The world render's light pass: the light sources of every render region
// become point, spot or directional lights of the frame, and every light
// container of those regions submits its light.

class entity_base;
class render_region_list;

// Runs under the render data's lock, after the main lists are drawn. The
// view entity (the hero, or the free camera while it is on) decides which
// region's directional light applies.
void world_light_pass(render_region_list* list, entity_base* view_entity);
