/*
 * Keeps one entry per entity, with its box and cell ranges, and files the entry's index in hashed
 * cell lists over x and z, by wide cells and by fine ones, with oversized boxes in lists of their
 * own. entity_grid_update works out the box from bounding spheres and hands it to place, or calls
 * remove when there is none. Those two and clear change the lists under the write lock; the
 * subdivision_visit functions walk them under the read lock. An entry's recorded ranges must match
 * the lists it is in, so it is unlinked before they change.
 */
#include "physics/collision/entities/entity_grid.h"

#include <algorithm>
#include <cmath>

#include "entity/conglomerate/conglomerate.h"
#include "entity/conglomerate/conglomerate_clone.h"
#include "entity/model/entity.h"
#include "physics/collision/queries/local_collision_query.h"
#include "physics/collision/static_world/region_lists.h"
#include "physics/collision_geometry.h"

namespace {

vector3d transform_point(const vector3d& p, const matrix4x4& m) {
  return vector3d(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                  p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                  p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
}

// The longest of the three rotation rows, so that a sphere scaled unevenly still fits: with axis
// scales 1, 3 and 2, a radius of 0.5 grows to 1.5.
float largest_axis(const matrix4x4& m) {
  float s = 0.0f;
  for (int r = 0; r < 3; ++r)
    s = std::max(s, std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]));
  return s;
}

// Grows the box by the geometry's bounding sphere under the transform.
bool grow_by_geometry(const entity_base* e, const matrix4x4& m, vector3d& min, vector3d& max, bool& any) {
  const collision_geometry* g = e->get_colgeom();
  if (g == nullptr) return false;
  const vector3d c = transform_point(g->get_centre(), m);
  const float r = g->get_radius() * largest_axis(m);
  // A broken transform or radius leaves the box as it was, so one bad member cannot spoil the box
  // of the others.
  if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z) || !std::isfinite(r)) return false;
  const vector3d lo(c.x - r, c.y - r, c.z - r), hi(c.x + r, c.y + r, c.z + r);
  // The first sphere sets the box outright, because the caller's min and max hold nothing
  // meaningful until any is true.
  if (!any) {
    min = lo;
    max = hi;
    any = true;
  } else {
    min = vector3d(std::min(min.x, lo.x), std::min(min.y, lo.y), std::min(min.z, lo.z));
    max = vector3d(std::max(max.x, hi.x), std::max(max.y, hi.y), std::max(max.z, hi.z));
  }
  return true;
}

}  // namespace

// ---- the grid ----

namespace {

// The entry in the list of every cell from lo to hi (x, z), once a list
// however many of its cells hash there; and out of them again.
template <class LIST_OF>
void file_in_cells(uint32_t index, const int32_t lo[2], const int32_t hi[2], LIST_OF list_of) {
  for (int32_t cx = lo[0]; cx <= hi[0]; ++cx)
    for (int32_t cz = lo[1]; cz <= hi[1]; ++cz) {
      std::vector<uint32_t>& b = list_of(cx, cz);
      // Two cells of one box can hash to the same list. A second copy there would be visited
      // twice, and drop, which erases one match, would leave it behind.
      if (std::find(b.begin(), b.end(), index) == b.end()) b.push_back(index);
    }
}

void drop(std::vector<uint32_t>& list, uint32_t index) {
  const auto it = std::find(list.begin(), list.end(), index);
  // Erasing shifts the rest down and keeps their order of filing, which the walks rely on;
  // swapping in the last element would break it.
  if (it != list.end()) list.erase(it);
}

// Needs the same range the entry was filed with. A list shared by several cells is simply searched
// again and nothing more is found.
template <class LIST_OF>
void unfile_from_cells(uint32_t index, const int32_t lo[2], const int32_t hi[2], LIST_OF list_of) {
  for (int32_t cx = lo[0]; cx <= hi[0]; ++cx)
    for (int32_t cz = lo[1]; cz <= hi[1]; ++cz) drop(list_of(cx, cz), index);
}

}  // namespace

int32_t entity_grid::find(const entity_base* e) const {
  const auto it = index_.find(e);
  return it == index_.end() ? -1 : static_cast<int32_t>(it->second);
}

void entity_grid::link(uint32_t index) {
  entry& n = entries_[index];
  // Appended to each of its lists: every list is in the order of filing.
  n.filed = next_filed_++;
  if (n.large) {
    large_.push_back(index);
    return;
  }
  file_in_cells(index, n.cell_min, n.cell_max, [this](int32_t cx, int32_t cz) -> std::vector<uint32_t>& {
    return buckets_[bucket_of(cx, cz)];
  });
}

// Goes by the entry's stored cells and large flag, so it must run while they still describe the
// old filing.
void entity_grid::unlink(uint32_t index) {
  entry& n = entries_[index];
  if (n.large) {
    drop(large_, index);
    return;
  }
  unfile_from_cells(index, n.cell_min, n.cell_max, [this](int32_t cx, int32_t cz) -> std::vector<uint32_t>& {
    return buckets_[bucket_of(cx, cz)];
  });
}

// Reads n.large, so that must be set already. On one axis, a box from 3 to 15 covers fine cells 0
// to 3 and is filed; one from 3 to 17 reaches cell 4, and 4 - 0 >= 4 makes it fine_large.
void entity_grid::fine_cells(entry& n) {
  n.fine_min[0] = fine_cell_of(n.min[0]);
  n.fine_min[1] = fine_cell_of(n.min[2]);
  n.fine_max[0] = fine_cell_of(n.max[0]);
  n.fine_max[1] = fine_cell_of(n.max[2]);
  // The large ones of the wide grid are walked apart; the fine grid has no
  // room for them either. A box of NaN corners overlaps nothing.
  n.fine_large = n.large || !(n.fine_max[0] >= n.fine_min[0] && n.fine_max[1] >= n.fine_min[1]) ||
                 static_cast<int64_t>(n.fine_max[0]) - n.fine_min[0] >= fine_cells_per_axis ||
                 static_cast<int64_t>(n.fine_max[1]) - n.fine_min[1] >= fine_cells_per_axis;
}

void entity_grid::fine_link(uint32_t index) {
  entry& n = entries_[index];
  // each_in_box goes through large_ before it tries the fine grid, so a large entry filed here as
  // well would be visited twice.
  if (n.large) return;
  if (n.fine_large) {
    fine_large_.push_back(index);
    return;
  }
  file_in_cells(index, n.fine_min, n.fine_max, [this](int32_t cx, int32_t cz) -> std::vector<uint32_t>& {
    return fine_buckets_[fine_bucket_of(cx, cz)];
  });
}

void entity_grid::fine_unlink(uint32_t index) {
  entry& n = entries_[index];
  if (n.large) return;
  if (n.fine_large) {
    drop(fine_large_, index);
    return;
  }
  unfile_from_cells(index, n.fine_min, n.fine_max, [this](int32_t cx, int32_t cz) -> std::vector<uint32_t>& {
    return fine_buckets_[fine_bucket_of(cx, cz)];
  });
}

void entity_grid::place(entity_base* e, const vector3d& a, const vector3d& b) {
  if (e == nullptr) return;
  striped_write_guard guard(lock);
  entry n{};
  n.e = e;
  n.min[0] = std::min(a.x, b.x);
  n.min[1] = std::min(a.y, b.y);
  n.min[2] = std::min(a.z, b.z);
  n.max[0] = std::max(a.x, b.x);
  n.max[1] = std::max(a.y, b.y);
  n.max[2] = std::max(a.z, b.z);
  n.cell_min[0] = cell_of(n.min[0]);
  n.cell_min[1] = cell_of(n.min[2]);
  n.cell_max[0] = cell_of(n.max[0]);
  n.cell_max[1] = cell_of(n.max[2]);
  // A box from 0 to 255 covers wide cells 0 to 7 and goes into the cells; one from 0 to 260
  // reaches cell 8 and becomes large.
  n.large = n.cell_max[0] - n.cell_min[0] >= large_cells_per_axis ||
            n.cell_max[1] - n.cell_min[1] >= large_cells_per_axis;
  fine_cells(n);
  const int32_t found = find(e);
  if (found >= 0) {
    const uint32_t at = static_cast<uint32_t>(found);
    // The reference stays good to the end of this branch, since relinking changes the index lists
    // but does not resize entries_.
    entry& old = entries_[at];
    const bool same_fine = old.large == n.large && old.fine_large == n.fine_large &&
                           old.fine_min[0] == n.fine_min[0] && old.fine_min[1] == n.fine_min[1] &&
                           old.fine_max[0] == n.fine_max[0] && old.fine_max[1] == n.fine_max[1];
    // Both unlinks read the old ranges through entries_, so they come before old = n, and both
    // links come after it.
    if (!same_fine) fine_unlink(at);
    const bool same_cells = old.large == n.large && old.cell_min[0] == n.cell_min[0] &&
                            old.cell_min[1] == n.cell_min[1] && old.cell_max[0] == n.cell_max[0] &&
                            old.cell_max[1] == n.cell_max[1];
    if (same_cells) {
      // It keeps its places in the wide lists.
      n.filed = old.filed;
      old = n;
    } else {
      unlink(at);
      old = n;
      link(at);
    }
    if (!same_fine) fine_link(at);
    return;
  }
  uint32_t index;
  // Slots are reused but never moved, because the lists and index_ refer to entries by position.
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
    entries_[index] = n;
  } else {
    index = static_cast<uint32_t>(entries_.size());
    entries_.push_back(n);
  }
  index_.emplace(e, index);
  link(index);
  fine_link(index);
}

// The pointer serves only as a key and is not followed, so an entity can be taken out while it is
// being destroyed.
void entity_grid::remove(const entity_base* e) {
  striped_write_guard guard(lock);
  const int32_t found = find(e);
  if (found < 0) return;
  const uint32_t index = static_cast<uint32_t>(found);
  unlink(index);
  fine_unlink(index);
  // A walk over very many cells scans entries_ itself, and the null is how it skips a free slot.
  entries_[index].e = nullptr;
  index_.erase(e);
  free_.push_back(index);
}

// next_filed_ runs on, which does no harm because only the relative order of the numbers counts.
void entity_grid::clear() {
  striped_write_guard guard(lock);
  entries_.clear();
  free_.clear();
  index_.clear();
  for (std::vector<uint32_t>& b : buckets_) b.clear();
  large_.clear();
  for (std::vector<uint32_t>& b : fine_buckets_) b.clear();
  fine_large_.clear();
}

bool entity_grid::contains(const entity_base* e) const { return find(e) >= 0; }

// min and max are left untouched when the entity is not filed.
bool entity_grid::box_of(const entity_base* e, vector3d& min, vector3d& max) const {
  const int32_t found = find(e);
  if (found < 0) return false;
  const entry& n = entries_[static_cast<uint32_t>(found)];
  min = vector3d(n.min[0], n.min[1], n.min[2]);
  max = vector3d(n.max[0], n.max[1], n.max[2]);
  return true;
}

// Counted from index_, since entries_ also holds the free slots.
uint32_t entity_grid::count() const { return static_cast<uint32_t>(index_.size()); }

void entity_grid::visit_box(const vector3d& a, const vector3d& b, subdivision_visitor& visitor) const {
  each_in_box(a, b, [&visitor](entity_base* e) { visitor.visit(e); });
}

entity_grid& the_entity_grid() {
  // Never destroyed: entities that go at exit still take themselves out.
  static entity_grid* grid = new entity_grid;
  return *grid;
}

void subdivision_visit_segment_box(entity_grid& grid, const vector3d& start, const vector3d& end,
                                   subdivision_visitor& visitor) {
  // Held for the whole walk, so the visitor must not place or remove in this grid: the writer
  // would wait for the very walk it is called from. Entities are offered for overlapping the box,
  // even if they lie far from the segment itself.
  const striped_read_guard scope(grid.lock);
  grid.visit_box(start, end, visitor);
}

void subdivision_visit_sphere_box(entity_grid& grid, const vector3d& centre, float radius,
                                  subdivision_visitor& visitor, uint32_t marker) {
  (void)marker;
  const striped_read_guard scope(grid.lock);
  grid.visit_box(vector3d(centre.x - radius, centre.y - radius, centre.z - radius),
                 vector3d(centre.x + radius, centre.y + radius, centre.z + radius), visitor);
}

// ---- filing entities ----

bool entity_grid_bounds(entity_base* e, vector3d& min, vector3d& max) {
  // Without a world matrix the entity cannot be placed, and entity_grid_update then takes it out.
  if (e == nullptr || e->world_po == nullptr) return false;
  bool any = false;
  // The results of these calls are ignored on purpose: any records whether something was added, so
  // an entity with no geometry of its own is still filed by its members.
  grow_by_geometry(e, *e->world_po, min, max, any);
  if (e->is_dynamic_conglomerate_clone()) {
    auto* clone = static_cast<dynamic_conglomerate_clone*>(e);
    if (clone->source() != nullptr && clone->collidables != nullptr) {
      for (entity_base* m : *clone->collidables) {
        if (m == nullptr) continue;
        // A clone's collidables are placed by the transform worked out for this clone, not by
        // their own world_po as the members of a conglomerate are below.
        local_collision_primitive p{};
        p.object = m;
        p.clone = clone;
        p.kind = local_collision_primitive::kind_entity;
        matrix4x4 t;
        local_collision_primitive_transform(p, t);
        grow_by_geometry(m, t, min, max, any);
      }
    }
  } else if (e->is_conglomerate()) {
    auto* c = static_cast<conglomerate*>(e);
    for (uint32_t i = 0; i < c->members.count; ++i) {
      entity_base* m = c->members.data[i];
      if (m != nullptr && m->world_po != nullptr) grow_by_geometry(m, *m->world_po, min, max, any);
    }
  }
  return any;
}

// The bounds are worked out before place takes the write lock. A null entity yields no bounds, and
// remove then finds nothing to do.
void entity_grid_update(entity_base* e) {
  vector3d min, max;
  if (entity_grid_bounds(e, min, max))
    the_entity_grid().place(e, min, max);
  else
    the_entity_grid().remove(e);
}

void entity_grid_remove(const entity_base* e) { the_entity_grid().remove(e); }

// An entity in several regions still has one entry; filing it again from another region only
// refreshes its box.
void entity_grid_file_hook(region* r, entity* e) {
  (void)r;
  entity_grid_update(e);
}

// Takes the entity out whatever other regions still hold it, so it belongs to leaving the last
// one.
void entity_grid_unfile_hook(region* r, entity* e) {
  (void)r;
  entity_grid_remove(e);
}
