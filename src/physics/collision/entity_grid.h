#pragma once
// The entity grid: where the dynamic entities with collision geometry stand,
// for the local collision queries' entity half (and, later, the renderer's
// entity pass, which reads and fills this same grid). An entity is filed by
// the box round its collision geometry (a conglomerate's or a dynamic
// clone's box also holds its members') in every cell of a square grid over
// x and z that the box covers; an entity whose box covers too many cells
// lives in one list of large entries that every walk scans.
//
// A walk visits at least every entity whose box overlaps the walk's box; an
// entity filed in several cells the walk covers may be visited more than
// once (the queries' visit stamps keep each once per query). Walks hold the
// grid's read lock; filing and removal hold its write lock and so wait for
// the walks in flight.
//
// TODO(render): the renderer's entity pass fills the grid with the entities
// it places; until it does, the world frame files the collidable entities
// that moved (moved_entities_render_update) and entities leave the grid when
// they leave their last region or are destroyed.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/locks/recursive_rw_lock.h"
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

  recursive_rw_lock lock{};

 private:
  struct entry {
    entity_base* e;
    float min[3];
    float max[3];
    int32_t cell_min[2];  // x, z
    int32_t cell_max[2];
    bool large;
  };
  // -1 when not filed.
  int32_t find(const entity_base* e) const;
  void unlink(uint32_t index);
  void link(uint32_t index);
  static uint32_t bucket_of(int32_t cx, int32_t cz);
  static int32_t cell_of(float v);

  std::vector<entry> entries_;
  std::vector<uint32_t> free_;
  std::unordered_map<const entity_base*, uint32_t> index_;
  std::vector<uint32_t> buckets_[bucket_count];
  std::vector<uint32_t> large_;
};

// The process-wide grid of dynamic entities.
entity_grid& the_entity_grid();

// The box spanned by the two points, under the grid's read lock.
void subdivision_visit_segment_box(entity_grid& grid, const vector3d& start, const vector3d& end,
                                   subdivision_visitor& visitor);
// The box centre - radius to centre + radius, under the grid's read lock
// (the marker is handed on to visitors that read it; none does yet).
void subdivision_visit_sphere_box(entity_grid& grid, const vector3d& centre, float radius,
                                  subdivision_visitor& visitor, uint32_t marker);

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
