#pragma once
// The entity grid: where the dynamic entities with collision geometry stand,
// for the local collision queries' entity half (and, later, the renderer's
// entity pass, which reads and fills this same grid). An entity is filed by
// the box round its collision geometry (a conglomerate's or a dynamic
// clone's box also holds its members') in every cell of a square grid over
// x and z that the box covers; an entity whose box covers too many cells
// lives in one list of large entries that every walk scans.
//
// A walk visits every entity whose box overlaps the walk's box, once: an
// entity filed in several cells the walk covers is offered only at the first
// of them in the walk's order (x, then z), so a walk's visitor needs no visit
// stamps of its own. Within a cell, entities come in the order they were
// filed there.
//
// A cell is wide, so that a walk over a street covers few cells, but a crowd
// then shares one cell and every small walk among it (a sweep's sphere
// query, a line check) would test the whole crowd. Entities that cover few
// cells are filed a second time in a fine grid: a small walk finds them
// there and hands them on in the order the wide cells give (first cell in
// the walk's order, then the order of filing), so the fine grid changes
// what a walk costs and never what it visits or in what order. Walks hold the grid's read lock; filing and removal hold
// its write lock and so wait for the walks in flight. Every line check and
// sphere query of every job takes the read lock, on many processors at once:
// its readers count on stripes of their own (striped_rw_lock).
//
// Entities are filed as they are filed in their regions' dynamic collision
// (entity::file_in_dynamic_collision), again each frame for the collidable
// entities that moved (moved_entities_render_update), and leave the grid
// when they leave their last region or are destroyed.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/locks/striped_rw_lock.h"
#include "core/math/vector3d.h"

class entity;
class entity_base;
struct region;
struct subdivision_visitor;

class entity_grid {
 public:
  static constexpr float cell_size = 32.0f;
  static constexpr uint32_t bucket_count = 1024;  // cells hash into these
  // A box covering more cells than this on either axis is a large entry.
  static constexpr int32_t large_cells_per_axis = 8;
  // A walk over more cells than this scans every entry instead.
  static constexpr int64_t scan_all_cells = 256;
  // The fine grid: its cells, where its cells hash, the largest box it files
  // (cells per axis; larger ones are tested by every fine walk), the largest
  // walk it serves (cells) and the most entities a fine walk sorts (past
  // them the walk goes through the wide cells instead).
  static constexpr float fine_cell_size = 4.0f;
  static constexpr uint32_t fine_bucket_count = 4096;
  static constexpr int32_t fine_cells_per_axis = 4;
  static constexpr int64_t fine_walk_cells = 36;
  static constexpr uint32_t fine_walk_room = 128;

  entity_grid() = default;
  entity_grid(const entity_grid&) = delete;
  entity_grid& operator=(const entity_grid&) = delete;

  // Files the entity under the box, or moves it there (write lock).
  void place(entity_base* e, const vector3d& min, const vector3d& max);
  // Takes the entity out; nothing when it is not filed (write lock).
  void remove(const entity_base* e);
  // Empties the grid (write lock).
  void clear();
  // These three read without the lock: the writer's thread, or no writer.
  bool contains(const entity_base* e) const;
  // The box the entity is filed under; false when it is not filed.
  bool box_of(const entity_base* e, vector3d& min, vector3d& max) const;
  uint32_t count() const;

  // visitor.visit(entity_base*) for every entity whose box overlaps [min,
  // max] (corners in any order, faces count); the answers are not read. The
  // caller holds the read lock.
  void visit_box(const vector3d& a, const vector3d& b, subdivision_visitor& visitor) const;
  // The same walk calling f(entity_base*) inline, for searches that visit
  // many entities. The caller holds the read lock.
  template <class F>
  void each_in_box(const vector3d& a, const vector3d& b, F&& f) const;

  striped_rw_lock lock;

 private:
  struct entry {
    entity_base* e;
    float min[3];
    float max[3];
    int32_t cell_min[2];  // x, z
    int32_t cell_max[2];
    bool large;
    bool fine_large;  // not in the fine grid: every fine walk tests it
    int32_t fine_min[2];  // x, z
    int32_t fine_max[2];
    // When it was filed in its wide cells: their lists are in this order.
    uint64_t filed;
  };
  // -1 when not filed.
  int32_t find(const entity_base* e) const;
  void unlink(uint32_t index);
  void link(uint32_t index);
  void fine_unlink(uint32_t index);
  void fine_link(uint32_t index);
  static void fine_cells(entry& n);
  // The walk through the fine grid; false (nothing visited) when more
  // entities overlap than it sorts.
  template <class F>
  bool each_in_box_fine(const float qmin[3], const float qmax[3], int32_t x0, int32_t z0, F& f) const;
  static uint32_t fine_bucket_of(int32_t cx, int32_t cz) { return cell_hash(cx, cz) & (fine_bucket_count - 1); }
  static int32_t fine_cell_of(float v) { return cell_along(v, fine_cell_size, 1.0e8f); }
  static uint32_t cell_hash(int32_t cx, int32_t cz) {
    return static_cast<uint32_t>(cx) * 73856093u ^ static_cast<uint32_t>(cz) * 19349663u;
  }
  static int32_t cell_along(float v, float size, float limit) {
    return static_cast<int32_t>(std::clamp(std::floor(v / size), -limit, limit));
  }
  static uint32_t bucket_of(int32_t cx, int32_t cz) { return cell_hash(cx, cz) & (bucket_count - 1); }
  static int32_t cell_of(float v) { return cell_along(v, cell_size, 1.0e6f); }

  std::vector<entry> entries_;
  std::vector<uint32_t> free_;
  std::unordered_map<const entity_base*, uint32_t> index_;
  std::vector<uint32_t> buckets_[bucket_count];
  std::vector<uint32_t> large_;
  std::vector<uint32_t> fine_buckets_[fine_bucket_count];
  std::vector<uint32_t> fine_large_;
  uint64_t next_filed_ = 0;
};

template <class F>
bool entity_grid::each_in_box_fine(const float qmin[3], const float qmax[3], int32_t x0, int32_t z0, F& f) const {
  struct found {
    int32_t cx, cz;  // the first wide cell of the entity in the walk
    uint64_t filed;
    entity_base* e;
  };
  found list[fine_walk_room];
  uint32_t count = 0;
  const auto take = [&](const entry& n) {
    if (!(n.min[0] <= qmax[0] && qmin[0] <= n.max[0] && n.min[1] <= qmax[1] && qmin[1] <= n.max[1] &&
          n.min[2] <= qmax[2] && qmin[2] <= n.max[2]))
      return true;
    if (count == fine_walk_room) return false;
    list[count++] = {std::max(n.cell_min[0], x0), std::max(n.cell_min[1], z0), n.filed, n.e};
    return true;
  };
  const int32_t fx0 = fine_cell_of(qmin[0]), fx1 = fine_cell_of(qmax[0]);
  const int32_t fz0 = fine_cell_of(qmin[2]), fz1 = fine_cell_of(qmax[2]);
  for (int32_t fx = fx0; fx <= fx1; ++fx)
    for (int32_t fz = fz0; fz <= fz1; ++fz)
      for (uint32_t index : fine_buckets_[fine_bucket_of(fx, fz)]) {
        const entry& n = entries_[index];
        // Taken at its first fine cell in the walk only, as in the wide walk.
        if (n.e != nullptr && std::max(n.fine_min[0], fx0) == fx && std::max(n.fine_min[1], fz0) == fz && !take(n))
          return false;
      }
  for (uint32_t index : fine_large_) {
    const entry& n = entries_[index];
    if (n.e != nullptr && !take(n)) return false;
  }
  // The wide walk's order: by first cell, x then z, then as filed there.
  std::sort(list, list + count, [](const found& a, const found& b) {
    if (a.cx != b.cx) return a.cx < b.cx;
    if (a.cz != b.cz) return a.cz < b.cz;
    return a.filed < b.filed;
  });
  for (uint32_t i = 0; i < count; ++i) f(list[i].e);
  return true;
}

template <class F>
void entity_grid::each_in_box(const vector3d& a, const vector3d& b, F&& f) const {
  const float qmin[3] = {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
  const float qmax[3] = {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
  // NaN corners overlap nothing.
  if (!(qmin[0] <= qmax[0] && qmin[1] <= qmax[1] && qmin[2] <= qmax[2])) return;
  const auto overlaps = [&qmin, &qmax](const entry& n) {
    return n.min[0] <= qmax[0] && qmin[0] <= n.max[0] && n.min[1] <= qmax[1] && qmin[1] <= n.max[1] &&
           n.min[2] <= qmax[2] && qmin[2] <= n.max[2];
  };
  for (uint32_t index : large_) {
    const entry& n = entries_[index];
    if (n.e != nullptr && overlaps(n)) f(n.e);
  }
  const int32_t x0 = cell_of(qmin[0]), x1 = cell_of(qmax[0]);
  const int32_t z0 = cell_of(qmin[2]), z1 = cell_of(qmax[2]);
  const int64_t cells = (static_cast<int64_t>(x1) - x0 + 1) * (static_cast<int64_t>(z1) - z0 + 1);
  if (cells > scan_all_cells) {
    for (const entry& n : entries_)
      if (n.e != nullptr && !n.large && overlaps(n)) f(n.e);
    return;
  }
  const int64_t fine = (static_cast<int64_t>(fine_cell_of(qmax[0])) - fine_cell_of(qmin[0]) + 1) *
                       (static_cast<int64_t>(fine_cell_of(qmax[2])) - fine_cell_of(qmin[2]) + 1);
  if (fine <= fine_walk_cells && each_in_box_fine(qmin, qmax, x0, z0, f)) return;
  for (int32_t cx = x0; cx <= x1; ++cx)
    for (int32_t cz = z0; cz <= z1; ++cz)
      for (uint32_t index : buckets_[bucket_of(cx, cz)]) {
        const entry& n = entries_[index];
        // An entry whose box overlaps the walk's has cells inside the walk's
        // range, and is listed in each of their buckets: it is taken at the
        // first of them only (and not at another cell hashing to one of its
        // buckets).
        if (n.e != nullptr && std::max(n.cell_min[0], x0) == cx && std::max(n.cell_min[1], z0) == cz &&
            overlaps(n))
          f(n.e);
      }
}

// The process-wide grid of dynamic entities.
entity_grid& the_entity_grid();

// The box spanned by the two points, under the grid's read lock.
void subdivision_visit_segment_box(entity_grid& grid, const vector3d& start, const vector3d& end,
                                   subdivision_visitor& visitor);
// The box centre - radius to centre + radius, under the grid's read lock
// (the marker is handed on to visitors that read it; none does yet).
void subdivision_visit_sphere_box(entity_grid& grid, const vector3d& centre, float radius,
                                  subdivision_visitor& visitor, uint32_t marker);
// The same box walked with f(entity_base*) inline, under the read lock.
template <class F>
void entity_grid_each_in_sphere_box(entity_grid& grid, const vector3d& centre, float radius, F&& f) {
  const striped_read_guard hold(grid.lock);
  grid.each_in_box(vector3d(centre.x - radius, centre.y - radius, centre.z - radius),
                   vector3d(centre.x + radius, centre.y + radius, centre.z + radius), f);
}

// The box round an entity's collision geometry in the world (its members'
// too, for a conglomerate or a dynamic clone); false without geometry.
bool entity_grid_bounds(entity_base* e, vector3d& min, vector3d& max);
// Files the entity in the process-wide grid by its bounds, or takes it out
// when it has no geometry any more.
void entity_grid_update(entity_base* e);
void entity_grid_remove(const entity_base* e);
// The entity model's dynamic-collision hooks (entity_world_services): the
// region is not read, the grid covers the whole world.
void entity_grid_file_hook(region* r, entity* e);
void entity_grid_unfile_hook(region* r, entity* e);
