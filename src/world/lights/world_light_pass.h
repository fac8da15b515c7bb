#pragma once
// The world render's light pass: the light sources of every render region
// become point, spot or directional lights of the frame, and every light
// container of those regions submits its light.

#include <cstdint>

#include "render/lights/light_manager.h"

class entity_base;
struct visible_region_record;
template <class T>
struct mash_vector;

// Runs under the render data's lock, after the main lists are drawn, over
// the frame's visible regions (list 0 of the frame render data). The
// view entity (the hero, or the free camera while it is on) decides which
// region's directional light applies.
//
// In order: the point and spot lights queued by the previous pass go to the
// light manager; then, over the regions in use in the list, each light
// source with properties that this pass has not met yet (a light two
// regions share is met once) is queued as a point light (kind 0) or a spot
// light (kind 1), or added to the scene as a directional light (kind 2)
// when the entry's region is the view entity's primary region; any other
// kind is skipped. Then every light container of those regions submits its
// light with its region entry as the argument.
void world_light_pass(mash_vector<visible_region_record>& regions, entity_base* view_entity);

// The lights queued by the last pass, waiting for the next one's hand-over
// (empty lists before any pass).
const point_light_list& world_pending_point_lights();
const spot_light_list& world_pending_spot_lights();
// Frees the queued lights (shut-down and tests).
void world_light_pass_reset();
