#pragma once
// The module (kind 41) that remembers where on the navmesh its actor
// stands: the last three cells found under the actor, how far the actor was
// from each, and which of them is current. Locating feeds it whenever it
// finds the actor's cell; a region unloading empties the slots of its cells;
// queries of the actor's surface read the current cell. The AI core's frame
// relocates it (locate_cell.h, path_location_relocate).

#include <cstddef>
#include <cstdint>

#include "ai/framework/actor_core/info_node.h"
#include "core/math/vector3d.h"

struct ai_path;
struct navmesh_cell;
struct region;

class path_location_inode : public info_node {
  MASH_CLASS_GLUE(path_location_inode, "path_location_inode", info_node)

 public:
  static constexpr uint32_t slot_count = 3;

  // Spare word 1, the cache reset.
  path_location_inode();
  explicit path_location_inode(mash_in_place_t t) : info_node(t) {}
  // Every live path that names it as its path location forgets it.
  ~path_location_inode() override;

  // The base's step, then the cache reset.
  void post_unmash() override;
  bool wants_frame(uint32_t) const override { return false; }
  bool all_want_frame(uint32_t) const override { return false; }
  // The core's frame hands its step here: the relocation.
  void frame_advance(float dt) override;
  void post_frame_advance(float) override {}
  // Binds to the core, becomes its path location and resets the cache.
  void set_owner(ai_core* core) override;

  // Every slot empty (distance -1, flag 0); owner path, current slot and
  // relocation countdown cleared.
  void reset_cache();
  // The cache update of a locate: slots of unloaded data are purged first;
  // a null cell only purges. See the .cpp for the choice of slot.
  void record_cell(const vector3d& point, navmesh_cell* cell, float distance, bool off_cell);
  // Empties every slot whose cell has no navmesh, lies in a region that is
  // not loaded, or lies in `unloading`.
  void forget_region(const region* unloading);
  // The cell in the current slot (null when that slot is empty).
  navmesh_cell* current_cell() const { return cells[current_slot < slot_count ? current_slot : 0]; }
  void empty_slot(uint32_t slot);

  navmesh_cell* cells[slot_count];  // 48
  float distances[slot_count];      // 60: -1 for an empty slot
  uint8_t off_cell[slot_count];     // 72: 1 when the actor was not over the cell
  uint8_t pad75;
  uint32_t current_slot;     // 76
  uint32_t spare_word;       // 80: 1 after construction
  ai_path* owner_path;       // 84: the path bound to the actor last
  float relocate_countdown;  // 88
  uint32_t pad92;
};
static_assert(offsetof(path_location_inode, cells) == 48);
static_assert(offsetof(path_location_inode, distances) == 60);
static_assert(offsetof(path_location_inode, off_cell) == 72);
static_assert(offsetof(path_location_inode, current_slot) == 76);
static_assert(offsetof(path_location_inode, spare_word) == 80);
static_assert(offsetof(path_location_inode, owner_path) == 84);
static_assert(offsetof(path_location_inode, relocate_countdown) == 88);
static_assert(sizeof(path_location_inode) == 96);

// The module behind a core's path-location driver, when the driver is one.
path_location_inode* as_path_location(info_node* node);
// What a path tells the module it is bound to (the owner binding), and what
// it takes back when it goes: a module never keeps a path that is gone.
void path_location_set_owner_path(info_node* module, ai_path* path);
void path_location_forget_owner_path(info_node* module, const ai_path* path);

// Binds the module class to the class registry (world start-up).
void bind_path_location_mash_classes();
