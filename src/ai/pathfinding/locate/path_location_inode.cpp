#include "ai/pathfinding/locate/path_location_inode.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/pathfinding/locate/locate_cell.h"
#include "ai/pathfinding/navmesh/navmesh_queries.h"
#include "ai/pathfinding/navmesh/pf_region_services.h"
#include "ai/pathfinding/navmesh/region_graph.h"
#include "ai/pathfinding/ai_path.h"

namespace {

// A cell whose data may still be read: it has a navmesh in a loaded region.
bool cell_data_loaded(const navmesh_cell* cell) {
  return cell->owner != nullptr && cell->owner->owner_region != nullptr &&
         ai_world().pf_is_loaded(cell->owner->owner_region);
}

bool is_neighbour(const navmesh_cell* of, const navmesh_cell* c) {
  return of->neighbor[0] == c || of->neighbor[1] == c || of->neighbor[2] == c;
}

}  // namespace

path_location_inode::path_location_inode() : info_node() {
  spare_word = 1;
  pad75 = 0;
  pad92 = 0;
  reset_cache();
}

path_location_inode::~path_location_inode() { ai_path_forget_path_location(this); }

void path_location_inode::post_unmash() {
  info_node::post_unmash();
  reset_cache();
}

void path_location_inode::frame_advance(float dt) { path_location_relocate(this, dt); }

void path_location_inode::set_owner(ai_core* core) {
  info_node::set_owner(core);
  if (core != nullptr) core->path_location = this;
  reset_cache();
}

void path_location_inode::empty_slot(uint32_t slot) {
  cells[slot] = nullptr;
  distances[slot] = -1.0f;
  off_cell[slot] = 0;
}

void path_location_inode::reset_cache() {
  for (uint32_t s = 0; s < slot_count; ++s) empty_slot(s);
  owner_path = nullptr;
  current_slot = 0;
  relocate_countdown = 0.0f;
}

void path_location_inode::record_cell(const vector3d& point, navmesh_cell* cell, float distance, bool off) {
  for (uint32_t s = 0; s < slot_count; ++s)
    if (cells[s] != nullptr && !cell_data_loaded(cells[s])) empty_slot(s);
  if (cell == nullptr) return;

  int32_t chosen = -1;
  // The slot that holds the cell already; a later slot wins.
  for (int32_t s = slot_count - 1; s >= 0 && chosen < 0; --s)
    if (cells[s] == cell) chosen = s;
  // A neighbour of the same surface kind in the same navmesh: the actor
  // stepped across, so the old cell is what the new one replaces.
  for (int32_t s = 0; s < static_cast<int32_t>(slot_count) && chosen < 0; ++s) {
    const navmesh_cell* c = cells[s];
    if (c != nullptr && c->owner == cell->owner && c->masked_orientation() == cell->masked_orientation() &&
        is_neighbour(cell, c))
      chosen = s;
  }
  // An empty slot, the one after the current first.
  for (uint32_t k = 0; k < slot_count && chosen < 0; ++k) {
    const uint32_t s = (current_slot + 1 + k) % slot_count;
    if (cells[s] == nullptr) chosen = static_cast<int32_t>(s);
  }
  if (chosen < 0) {
    // Keep the nearest slot the actor stood over (slot 0 when he stood over
    // none) and the nearer of the other two; the third goes.
    uint32_t keep = 0;
    bool any_over = false;
    for (uint32_t s = 0; s < slot_count; ++s) {
      if (off_cell[s] != 0) continue;
      if (!any_over || distances[s] < distances[keep]) keep = s;
      any_over = true;
    }
    uint32_t others[2];
    uint32_t n = 0;
    for (uint32_t s = 0; s < slot_count; ++s)
      if (s != keep) others[n++] = s;
    chosen = static_cast<int32_t>(distances[others[1]] < distances[others[0]] ? others[0] : others[1]);
  }

  const uint32_t slot = static_cast<uint32_t>(chosen);
  cells[slot] = cell;
  distances[slot] = distance;
  off_cell[slot] = off ? 1 : 0;
  current_slot = slot;
  // The others are measured again; the last one nearer than the new cell
  // becomes current.
  for (uint32_t k = 1; k < slot_count; ++k) {
    const uint32_t s = (slot + k) % slot_count;
    if (cells[s] == nullptr) continue;
    bool over = false;
    const float d = cell_distance_to_point(cells[s], point, &over);
    distances[s] = d;
    off_cell[s] = over ? 0 : 1;
    if (distance > d) current_slot = s;
  }
}

void path_location_inode::forget_region(const region* unloading) {
  for (uint32_t s = 0; s < slot_count; ++s) {
    const navmesh_cell* c = cells[s];
    if (c == nullptr) continue;
    if (!cell_data_loaded(c) || c->owner->owner_region == unloading) empty_slot(s);
  }
}

path_location_inode* as_path_location(info_node* node) {
  if (node == nullptr || node->get_class_hash() != path_location_inode::mash_class_hash) return nullptr;
  return static_cast<path_location_inode*>(node);
}

void path_location_set_owner_path(info_node* module, ai_path* path) {
  if (path_location_inode* m = as_path_location(module)) m->owner_path = path;
}

void path_location_forget_owner_path(info_node* module, const ai_path* path) {
  path_location_inode* m = as_path_location(module);
  if (m != nullptr && m->owner_path == path) m->owner_path = nullptr;
}

void bind_path_location_mash_classes() { mash_bind_class<path_location_inode>(); }
