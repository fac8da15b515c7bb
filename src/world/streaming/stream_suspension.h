#pragma once
// The entities that district streaming keeps suspended because they stand
// in no loaded district: a set under its own lock. An entity goes in with
// the streaming-suspend ("IN_LIMBO") event and comes out with the resume
// ("OUT_LIMBO") event; entity_update_region_suspension (region.h) decides.

#include <cstddef>
#include <cstdint>

class entity_base;
struct region;
struct scene_entity_world_services;

// The streaming-suspended set and the decision, filled into the entity
// model's scene_entity_world, which the app installs at start-up.
void stream_suspension_answers(scene_entity_world_services& s);
// The world's end: until they are filled in again the answers are the
// table's defaults.
void stream_suspension_take_back_answers();
// Empties the set at the streaming's stop.
void stream_suspension_reset();

bool stream_suspension_contains(const entity_base* e);
size_t stream_suspension_count();
// Drops entries whose entity is gone and marks as moved every suspended
// entity whose position lies inside the region's box, so that its districts
// are evaluated again; one filed by hand has its limbo decided at once.
void stream_suspension_wake_check(region* r);
// Empties the set without events (the world ends).
void stream_suspension_clear();
