#pragma once
// The marker entities of anchor collections and the pool they come from.
// The traversal code finds anchors as entities: while a collection's pack is
// loaded, each of its anchors has an anchor_marker standing at its point,
// taken from a pool of parked markers so that a district's thousands of
// anchors come and go without making or destroying entities mid-play. The
// anchor collection's handler makes and removes them a few per step.

#include <cstdint>

class anchor_marker;
class parked_entity_pool;
struct anchor_collection;
struct region;

// Entity flag every marker placed at an anchor carries.
inline constexpr uint32_t anchor_marker_placed_flag = 0x80;
// The pool's first block and each later growth.
inline constexpr int32_t anchor_pool_initial_count = 512;
inline constexpr int32_t anchor_pool_grow_count = 32;

// Makes the pool (made with the world object and again at a world reset);
// a pool that already exists is destroyed first. Null (reported) when the
// heap has no room.
void anchor_pool_create();
// Gives the pool's markers back to the world and frees the pool (before the
// world object goes, and before a reset makes it again).
void anchor_pool_destroy();
// The pool, or null while there is none.
parked_entity_pool* anchor_pool();
// How the pool makes each of its markers: a new anchor_marker with a unique
// id made from "anchor", filed in the world's entity list so the world's
// end destroys it. Null when the heap has no room.
anchor_marker* anchor_pool_factory();

// Takes a marker from the pool for anchor i of the collection: it stands at
// the anchor's point with identity axes and the placed flag, and is filed
// in the region when one is given. Nothing happens for an anchor past the
// collection's end or one that already has its marker; with no marker to
// take (no pool, or a dry one) the anchor keeps no marker and it is reported.
void anchor_marker_create(anchor_collection* c, uint32_t anchor_index, region* r);
// Takes anchor i's marker out of every region and gives it back to the
// pool; nothing for an anchor without one.
void anchor_marker_destroy(anchor_collection* c, uint32_t anchor_index);
// Anchor i's marker, or null.
anchor_marker* anchor_marker_of(const anchor_collection* c, uint32_t anchor_index);
// How many markers the collection holds now.
uint32_t anchor_marker_count(const anchor_collection* c);
