/*
 * Turns a water box's three vectors into two trigger requests, then answers questions about the
 * water by passing the triggers' handles back to the scene. The frame computation depends on its
 * arguments alone; setup feeds it the region's flags, sends the requests and keeps the two
 * handles. Those handles are the state the methods share: 0 means no trigger, so the queries and
 * the deletion test for it first, and setup has to run before a query can find water.
 */
#include "entity/kinds/water_box.h"

#include <cmath>

#include "entity/handles/entity_id.h"
#include "entity/scene_entity_container.h"
#include "entity/model/services/entity_trigger_services.h"
#include "entity/model/services/entity_world_services.h"

namespace {

constexpr uint32_t region_water_type = 0x80;
constexpr uint32_t option_keeps_inside = 0x4;
constexpr uint32_t option_8 = 0x8;
constexpr uint32_t option_extended_events = 0x20;
constexpr uint32_t option_2000 = 0x2000;

}  // namespace


// With b = (3, 0, 4) in a region without the water bit, the length is 5, so the volume gets (0,
// 10, 0) and a y offset of 5 - 10 = -5; its top stays at -5 + 10 = 5. The surface then lies at (3,
// -5, 4).
water_box_frames water_box_compute_frames(const vector3d& b, bool region_exists, uint32_t region_flags) {
  water_box_frames f;
  f.water_b = b;
  f.water_offset = vector3d(0, 0, 0);
  f.water_has_offset = false;
  const float up = b.y;  // B · (0, 1, 0)
  const float length_squared = b.x * b.x + b.y * b.y + b.z * b.z;
  if (up < 0.95f && region_exists && (region_flags & region_water_type) == 0 && length_squared < 100.0f) {
    const float length = std::sqrt(length_squared);
    f.water_b = vector3d(0, 10, 0);
    f.water_offset = vector3d(0, length - 10.0f, 0);
    f.water_has_offset = true;
  }
  f.surface_b = f.water_b;
  f.surface_b.normalize();
  f.surface_offset = vector3d(b.x + f.water_offset.x, b.y + f.water_offset.y, b.z + f.water_offset.z);
  return f;
}

water_box::~water_box() { delete_triggers(); }

// The handles are cleared after loading, so whatever the loaded image held there is never taken
// for a live trigger before setup runs.
void water_box::post_unmash() {
  actor::post_unmash();
  water_trigger = 0;
  surface_trigger = 0;
}

// Zeroing the handles makes a second call harmless: release_members and the destructor both come
// here, and each trigger is deleted once.
void water_box::delete_triggers() {
  if (water_trigger != 0) scene_entity_world().delete_trigger(water_trigger);
  if (surface_trigger != 0) scene_entity_world().delete_trigger(surface_trigger);
  water_trigger = 0;
  surface_trigger = 0;
}

void water_box::release_members() {
  delete_triggers();
  actor::release_members();
}

// A member takes its owner's primary region, even when that is null; its own first region counts
// only when it has no other owner to ask.
region* water_box::water_region() {
  entity_base* owner = is_member() ? get_conglom_owner() : this;
  if (owner != nullptr && owner != this) return owner->get_primary_region();
  if (region_count > 0) return regions[0];
  // TODO(world): the district at the world position.
  return nullptr;
}

// The answer is the masked bit itself, 0x80 or 0, so callers should test it against zero and not
// against 1.
uint32_t water_box::get_water_type() {
  entity_base* owner = is_member() ? get_conglom_owner() : this;
  region* r = owner != nullptr ? owner->get_primary_region() : nullptr;
  if (r == nullptr && !is_member() && region_count > 0) r = regions[0];
  return r != nullptr ? (entity_regions().region_flags(r) & region_water_type) : 0;
}

void water_box::setup(uint32_t arg) {
  actor::setup(arg);
  region* r = water_region();
  const water_box_frames f = water_box_compute_frames(axis_b, r != nullptr, r ? entity_regions().region_flags(r) : 0);
  water_trigger_request water = {};
  make_unique_entity_id(&water.id, "water_box");
  water.owner = handle;
  water.axes[0] = axis_a;
  water.axes[1] = f.water_b;
  water.axes[2] = axis_c;
  water.offset = f.water_offset;
  water.has_offset = f.water_has_offset;
  water.options = option_keeps_inside | option_extended_events | option_2000 | option_8;
  water.surface = false;
  water_trigger = scene_entity_world().make_water_trigger(water);
  if (water_trigger != 0) scene_entity_world().water_trigger_made(water_trigger, handle, false);
  // The copy carries over the owner handle and the first and third axes, so both boxes share one
  // footprint; what differs is replaced below.
  water_trigger_request surface = water;
  make_unique_entity_id(&surface.id, "water_surface_trigger");
  surface.axes[1] = f.surface_b;
  surface.offset = f.surface_offset;
  surface.has_offset = true;
  surface.options = option_keeps_inside | option_extended_events | option_8;
  surface.surface = true;
  surface_trigger = scene_entity_world().make_water_trigger(surface);
  if (surface_trigger != 0) scene_entity_world().water_trigger_made(surface_trigger, handle, true);
}

// Without a trigger the point's own height comes back, which puts the point exactly at the
// surface, at depth 0.
float water_box::get_water_height(const vector3d& point) const {
  if (water_trigger == 0) return point.y;
  return scene_entity_world().surface_height_at(water_trigger, point);
}

bool water_box::water_contains_point(const vector3d& p) const {
  return water_trigger != 0 && scene_entity_world().trigger_contains_point(water_trigger, p);
}
bool water_box::water_contains_entity(entity_base* e) const {
  return water_trigger != 0 && scene_entity_world().trigger_contains_entity(water_trigger, e);
}
bool water_box::surface_contains_point(const vector3d& p) const {
  return surface_trigger != 0 && scene_entity_world().trigger_contains_point(surface_trigger, p);
}
bool water_box::surface_contains_entity(entity_base* e) const {
  return surface_trigger != 0 && scene_entity_world().trigger_contains_entity(surface_trigger, e);
}
