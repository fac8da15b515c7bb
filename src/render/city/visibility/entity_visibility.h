#pragma once
// The entity pass of the late world pass: the entities of the visible
// regions (and of the far-away list) that are shown are faded with
// distance, culled against the view and the occluders, marked visible or not
// for this frame and asked to draw themselves.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "physics/collision/static_world/region_lists.h"
#include "render/city/view/world_view.h"

class entity;
struct frame_render_data;

// The frame counter entities are marked visible against: an entity drawn
// this frame keeps the current value as its last-visible frame, a hidden or
// culled one the value before. The entity model reads it through its world
// services (render_frame_number).
uint32_t entity_visible_frame();
void entity_visible_frame_advance();

struct visibility_visitor : subdivision_visitor {
  visibility_visitor(const matrix4x4& camera_matrix, const view_frustum& view, uint32_t query_slot);
  uint32_t visit(void* item) override;

  matrix4x4 camera;
  view_frustum frustum;
  uint32_t slot;
};

// The test of one entity against the view (entity e seen from camera m).
void entity_visibility_test(entity* e, const matrix4x4& m);

// How far the entity's sphere has faded with its distance from the camera
// (camera: the camera's matrix, position row last), the fade the entity pass
// draws it with: 0 not faded (fade 1), 1 faded out (fade 0), 2 fading (fade
// between). Spheres of radius 20 or more, entities that never fade (far clip
// or fade class 15) and any entity while distance fading is off or a far cut
// scene plays answer 0.
enum : uint32_t { entity_fade_none = 0, entity_fade_out = 1, entity_fade_partial = 2 };
uint32_t entity_fade_query(const entity* e, const vector3d& centre, float radius, float& fade,
                           const matrix4x4& camera);

void entity_visibility_update(frame_render_data& data);

// Start-up: fade classes 6, 10 and 13 fade from 60 to 80, from 90 to 110 and
// from 230 to 250 (a row whose end is already that value is left alone).
void lod_fade_table_init();

// What the entity passes did since the process started.
struct entity_visibility_counts {
  uint64_t tested;
  uint64_t drawn;
  uint64_t culled;  // culled by the view or the occluders (faded-out ones are not counted)
};
entity_visibility_counts entity_visibility_totals();
// What the last entity pass did.
entity_visibility_counts entity_visibility_last_pass();
