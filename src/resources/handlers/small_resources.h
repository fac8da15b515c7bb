#pragma once
// The two smallest mashed resource classes, loaded through the template.

#include <cstdint>

#include "core/strings/mstring.h"

struct mash_info;

// Type 3 (".TXT"): the name word and one text.
struct text_resource {
  uint32_t name;
  mString text;

  void unmash(mash_info& info, void* owner, uint32_t section);
  // Clears word 0 and counts the text as a live string.
  void post_unmash();
  // Destroys the text in place.
  void release_members();
};
static_assert(sizeof(text_resource) == 16);

// Type 8 (".PCSTCR"): the name word and the reference's four words as
// stored. No after-load step; its unload only clears the loaded flag.
struct speedtree_collection_reference {
  uint32_t name;
  uint32_t data[4];

  void unmash(mash_info& info, void* owner, uint32_t section) {}
  void post_unmash() {}
  void release_members() {}
};
static_assert(sizeof(speedtree_collection_reference) == 20);

// Type 6 (".DSG"): the level's district graph and its district info, two
// blocks that the region table reads in the world area (world/streaming/
// regions/district_graph.h, district_info.h). Their tables are offsets from
// the block's start, so the in-place load has nothing to fix beyond the
// name word and nothing is held outside the block: the unload only clears
// the loaded flag. Each reader checks its own magic, counts and offsets.
struct district_graph_container {
  uint32_t name;
  uint32_t stored[11];  // the root as its reader reads it

  void unmash(mash_info& info, void* owner, uint32_t section) {}
  // The name word is the handler's to write; the rest stays as stored.
  void post_unmash() { name = 0; }
  void release_members() {}
};
static_assert(sizeof(district_graph_container) == 48);
