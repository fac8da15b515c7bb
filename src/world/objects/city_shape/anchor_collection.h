#pragma once
// Anchor collections (resource type 90, "anchor_coll", ".PCAC"): the points
// of a district that the hero's swing and traversal logic can attach to. A
// district pack can hold thousands of anchors, so the handler adds and
// removes a collection's anchors a few at a time under the streaming step's
// budget: one entry spread over as many steps as it takes. A collection
// whose load completes is stored in the region of its pack (the region whose
// name is the pack's).
//
// The world keeps every linked collection in its list of anchor collections
// (an element of three words per collection, under the anchor lock).

#include <cstdint>
#include <list>

#include "world/world_game.h"
#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"
#include "resources/mash/mash_vector.h"
#include "resources/handlers/resource_handler.h"

struct mash_info;
struct region;
struct resource_entry;

// The world's list of anchor collections and its lock. What an element's
// words hold is the swing-anchor system's.
struct anchor_list_element {
  uint32_t words[3];
};

// The 24-byte collection object, fixed up in place: the anchors are points
// of the district (one vector3d each), filed in the anchor search one at a
// time by the anchor system.
struct anchor_collection {
  uint32_t name;                    // the resource's name hash once loaded
  mash_vector<vector3d> anchors;    // 4: the count at 8
  anchor_list_element* list_element;  // 20: the collection's element of the world's list; null when not linked

  uint32_t anchor_count() const { return anchors.count; }
  // The anchor at an index; null beyond the count.
  const vector3d* anchor(uint32_t index) const { return index < anchors.count ? &anchors.data[index] : nullptr; }

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash() { list_element = nullptr; }
  void release_members() { anchors.release(); }
};
static_assert(sizeof(anchor_collection) == 24 || sizeof(void*) != 4);
static_assert(offsetof(anchor_collection, anchors) == 4);

recursive_lock& anchor_lock();
std::list<anchor_list_element>& anchor_collection_list();

// Appends a zeroed element to the world's list and keeps its address in the
// collection; nothing for a collection without anchors.
void anchor_collection_link(anchor_collection* c);
// Removes the collection's element from the list and forgets it.
void anchor_collection_unlink(anchor_collection* c);
// The unload's end: the loaded flag cleared, the collection's release run.
void anchor_collection_release(resource_entry* entry);

// What it asks of the game is world_game's (world/world_game.h).

class anchor_collection_resource_handler final : public resource_handler_base {
 public:
  using resource_handler_base::resource_handler_base;
  void begin_pass(uint32_t unloading) override {
    next_anchor = -1;
    owning_region = nullptr;
  }
  // 0 when the entry is finished, 1 when time ran out (offer it again).
  uint32_t process_entry(uint32_t unloading, resource_entry* entry, time_budget* timer) override;

  int32_t next_anchor = -1;  // -1: no collection in progress
  region* owning_region = nullptr;
  anchor_collection* collection = nullptr;

 private:
  uint32_t load(resource_entry* entry, time_budget* timer);
  uint32_t unload(resource_entry* entry, time_budget* timer);
};
