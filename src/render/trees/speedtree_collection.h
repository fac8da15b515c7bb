#pragma once
// The world's trees (type 7, ".STC"): every tree of the city as a compact
// record, grouped by region. Loaded in place by its mashable handler.

#include <cstddef>
#include <cstdint>

#include "render/world_data/world_data_members.h"

struct mash_info;

// The trees of one region: a run of tree records.
struct tree_region_record {
  uint32_t region_name;  // not read by the placement
  uint16_t first_tree;
  uint16_t tree_count;
};
static_assert(sizeof(tree_region_record) == 8);

// One tree: 12 bytes, 2-aligned in the file.
struct tree_record {
  int16_t x;  // quarter units
  int16_t y;
  int16_t z;
  uint16_t bits;  // 12-15 species index, 11 variant, 0-10 the render nodes'
  uint8_t plain[4];

  uint32_t species_index() const { return bits >> 12; }
  uint32_t variant() const { return (bits >> 11) & 1u; }
};
static_assert(sizeof(tree_record) == 12);
static_assert(alignof(tree_record) == 2);

struct speedtree_collection {
  uint32_t name;
  mash_record_vector<tree_region_record> regions;  // indexed by region index
  mash_record_vector<tree_record> trees;

  void unmash(mash_info& info, void* owner, uint32_t section);
  // Clears word 0 and has the tree manager refresh its instances.
  void post_unmash();
  // Releases both vectors; a collection that was the world's is no longer.
  void release_members();

  // Puts each region's record in the slot of its region's index (the
  // world's start-up, once its region table exists): the slots are first
  // grown to region_count (new slots null); a record whose region is not
  // found (region_index answers a negative index or one past region_count)
  // stays where the exchanges leave it. A second record for a slot that
  // already holds its region's record is dropped, reported.
  void order_by_region(uint32_t region_count, int32_t (*region_index)(uint32_t region_name));
};
static_assert(sizeof(speedtree_collection) == 44);
static_assert(offsetof(speedtree_collection, trees) == 24);
