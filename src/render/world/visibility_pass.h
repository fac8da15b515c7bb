#pragma once
// The world's entities into the frame: every entity that stands in a region
// of the render region list, is visible and passes the culling test is asked
// to draw itself (`entity::render` with its fade), once per frame even when
// it stands in several regions; each tested entity gets the culling verdict.
//
// TODO(render): the render data's distance fade and its two frustum-test
// variants; until they exist an entity within the far draw distance (plus its
// radius) of the camera and not culled by the view is drawn at full fade.

#include <cstdint>

#include "core/base/service_table.h"

class entity;
struct region;
struct visible_region_record;
template <class T>
struct mash_vector;

// The world answers which entities stand in a region (under the region's
// lock). Without it no entity is visited.
struct render_visibility_services {
  void (*visit_region_entities)(region* r, void (*visit)(entity* e, void* context), void* context);
};
extern service_table<render_visibility_services> render_visibility;

// Runs the pass over the frame's visible regions; returns how many entities
// drew.
uint32_t render_data_visibility_pass(const mash_vector<visible_region_record>& list);
// Draws asked of entities by the pass since the process started (the
// headless run's summary reports it).
uint32_t render_visibility_draws_total();
