/*
 * Finds the cells of a ground grid (x and z) that a shape touches and hands their contents to a
 * visitor. Polygons and wedges are drawn into a bit mask, outline first and then filled by rows;
 * spheres take a rectangle of cells, points one cell, and segments the cells along them. A cell
 * holds a node whose first byte gives its kind, and that node may be another grid, so the map and
 * node functions call each other. Sphere and segment walks end at the first answer other than
 * visit_go_on, while mask walks ignore the answers.
 */
#include "physics/collision/entities/proximity/proximity_map.h"

#include <cmath>
#include <cstring>

#include "core/debug/debug.h"

namespace {

// What the cell walks need of a grid, whichever form it has.
struct grid_frame {
  // Index 0 is x and index 1 is z, taken from slots 0 and 2 of the map; y plays no part in finding
  // a cell.
  float min[2];
  float cell[2];
  float inverse[2];
  float limit[2];
  uint32_t n;
  uint32_t shift;
};

// The largest s with 2^s <= n, and 0 for n = 0: both 16 and 20 give 4. The limit of 31 matters
// because 2u << 31 wraps to 0, which would keep the loop running.
uint32_t log2_floor(uint32_t n) {
  uint32_t s = 0;
  while (s < 31 && (2u << s) <= n) ++s;
  return s;
}

grid_frame frame_of(const proximity_map* m) {
  grid_frame f;
  for (int a = 0; a < 2; ++a) {
    const int k = a == 0 ? 0 : 2;
    f.min[a] = m->min[k];
    f.cell[a] = m->cell_size[k];
    f.inverse[a] = m->inverse_size[k];
    f.limit[a] = m->limit[k];
  }
  // A negative count becomes 0, which the walks treat as a grid without cells instead of a huge
  // unsigned number.
  f.n = m->n > 0 ? static_cast<uint32_t>(m->n) : 0;
  f.shift = m->shift;
  return f;
}

int32_t cell_of(const grid_frame& f, int axis, float coordinate) {
  return static_cast<int32_t>(grid_cell_index(f.min[axis], f.limit[axis], f.inverse[axis], f.n, coordinate));
}

void mark(grid_cell_mask& m, int32_t ix, int32_t iz) {
  // A mask row has 32 bits, so a larger index would shift out of range or write past the rows.
  if (ix < 0 || iz < 0 || ix >= 32 || iz >= 32) return;
  m.rows[iz] |= 1u << ix;
}

// The cells of the segment (x0, z0)-(x1, z1) in the order the segment walk
// visits them; `cell` answers true to stop the walk. Answers 1 when the
// segment collapsed to its start cell (|d| <= 0.01 on both axes), 2 when the
// walk gave up after 200 steps, 3 when `cell` stopped it, else 0.
template <class Cell>
int walk_segment(const grid_frame& f, float x0, float z0, float x1, float z1, Cell cell) {
  int32_t ix = cell_of(f, 0, x0), iz = cell_of(f, 1, z0);
  const int32_t ex = cell_of(f, 0, x1), ez = cell_of(f, 1, z1);
  // Within one column the cells come in rising order whatever the direction: from z cell 5 to z
  // cell 2 the walk visits 2, 3, 4, 5. A caller can't take the first answer as the one nearest the
  // start. The row case below does the same.
  if (ix == ex) {
    for (int32_t z = iz < ez ? iz : ez, end = iz < ez ? ez : iz; z <= end; ++z)
      if (cell(ix, z)) return 3;
    return 0;
  }
  if (iz == ez) {
    for (int32_t x = ix < ex ? ix : ex, end = ix < ex ? ex : ix; x <= end; ++x)
      if (cell(x, iz)) return 3;
    return 0;
  }
  const float dx = x1 - x0, dz = z1 - z0;
  // Reached when a tiny segment straddles a cell corner, so that both indices differ. The end cell
  // is then not visited.
  if (std::fabs(dx) <= 0.01f && std::fabs(dz) <= 0.01f) return cell(ix, iz) ? 3 : 1;
  const int32_t last = static_cast<int32_t>(f.n) - 1;
  const int32_t sx = dx > 0.0f ? 1 : -1, sz = dz > 0.0f ? 1 : -1;
  // An axis that hardly moves is frozen, which keeps its tiny length out of the divisions below.
  // The negated comparison freezes a NaN as well.
  bool frozen_x = !(std::fabs(dx) > 0.0001f), frozen_z = !(std::fabs(dz) > 0.0001f);
  // Parameter distances to the next border and across one cell.
  auto first_border = [&](int axis, int32_t i, int32_t step, float from, float d) {
    // Going up, the border is the cell's upper edge, going down its lower one. With min 0, cell 10
    // and a start at 12, d = 20 gives (20 - 12) / 20 = 0.4 and d = -20 gives (12 - 10) / 20 = 0.1.
    // Each further border is 10 / 20 = 0.5 later.
    const float border = f.min[axis] + f.cell[axis] * static_cast<float>(step > 0 ? i + 1 : i);
    return (step > 0 ? border - from : from - border) / std::fabs(d);
  };
  float next_x = frozen_x ? 0.0f : first_border(0, ix, sx, x0, dx);
  float next_z = frozen_z ? 0.0f : first_border(1, iz, sz, z0, dz);
  const float delta_x = frozen_x ? 0.0f : f.cell[0] / std::fabs(dx);
  const float delta_z = frozen_z ? 0.0f : f.cell[1] / std::fabs(dz);
  for (int step = 0; step < 200; ++step) {
    // An axis also counts as done once it has passed the end cell, so a step too far from rounding
    // doesn't keep the walk alive.
    const bool done_x = frozen_x || (sx > 0 ? ix >= ex : ix <= ex);
    const bool done_z = frozen_z || (sz > 0 ? iz >= ez : iz <= ez);
    // The end cell is visited by its own index, not by ix and iz, so it is included even if the
    // walk stopped beside it or both axes froze.
    if ((done_x && done_z) || (frozen_x && frozen_z)) return cell(ex, ez) ? 3 : 0;
    if (cell(ix, iz)) return 3;
    // The axis whose border comes first takes the step. On a tie, where the segment runs through a
    // corner, z goes first and then x, so one of the two side cells is visited as well.
    if (!frozen_x && (frozen_z || next_x < next_z)) {
      ix += sx;
      next_x += delta_x;
      if (ix < 0 || ix > last) {
        // A step off the grid is taken back and the axis frozen; the other axis goes on alone
        // along the edge.
        ix = ix < 0 ? 0 : last;
        frozen_x = true;
      }
    } else {
      iz += sz;
      next_z += delta_z;
      if (iz < 0 || iz > last) {
        iz = iz < 0 ? 0 : last;
        frozen_z = true;
      }
    }
  }
  // A walk that needs more than 200 steps gives up (bad data).
  return 2;
}

void mark_segment(const grid_frame& f, grid_cell_mask& m, float x0, float z0, float x1, float z1) {
  // The callback never stops the walk. If the walk gives up, the cells marked until then stay in
  // the mask.
  walk_segment(f, x0, z0, x1, z1, [&](int32_t ix, int32_t iz) {
    mark(m, ix, iz);
    return false;
  });
}

// The cells [x0, x1] x [z0, z1] of the box [lo, hi] in x-z.
struct cell_rect {
  // Both ends are inclusive, so a box within one cell has x0 == x1 and z0 == z1.
  uint32_t x0, z0, x1, z1;
};
cell_rect rect_of(const grid_frame& f, float lo_x, float lo_z, float hi_x, float hi_z) {
  cell_rect r{static_cast<uint32_t>(cell_of(f, 0, lo_x)), static_cast<uint32_t>(cell_of(f, 1, lo_z)),
              static_cast<uint32_t>(cell_of(f, 0, hi_x)), static_cast<uint32_t>(cell_of(f, 1, hi_z))};
  // Callers loop from x0 up to x1, so reversed corners would otherwise yield no cells.
  if (r.x1 < r.x0) std::swap(r.x0, r.x1);
  if (r.z1 < r.z0) std::swap(r.z0, r.z1);
  return r;
}

// Fills each row between its outermost marks: bits 2 and 5 give 63 & ~3 = 60, which is bits 2 to
// 5. That suits convex outlines; a notch in a concave one is filled too.
void fill_rows(grid_cell_mask& m) {
  for (uint32_t& row : m.rows) {
    // An empty row must be skipped, because __builtin_ctz is undefined for 0.
    if (row == 0) continue;
    const uint32_t lo = static_cast<uint32_t>(__builtin_ctz(row)), hi = bit_index_highest(row, 0);
    row = (hi == 31 ? 0xFFFFFFFFu : ((2u << hi) - 1)) & ~((1u << lo) - 1);
  }
}

// The cell table has 1 << shift entries to a row, so the shift must cover n. Setup gives n = 20
// the shift 4, or 16 entries, and such a grid is refused; the mask then stays empty.
bool walkable(const grid_frame& f) { return f.n > 0 && f.n <= proximity_map_walk_max_n && (1u << f.shift) >= f.n; }

void polygon_cells(const grid_frame& f, const ground_polygon& polygon, grid_cell_mask& out) {
  std::memset(&out, 0, sizeof out);
  if (!walkable(f)) return;
  const uint32_t n = polygon.count < ground_polygon_capacity ? polygon.count : ground_polygon_capacity;
  for (uint32_t i = 0; i < n; ++i) {
    const float* a = polygon.points[i];
    // The modulo joins the last point to the first. A single point becomes a segment onto itself
    // and marks its own cell.
    const float* b = polygon.points[(i + 1) % n];
    mark_segment(f, out, a[0], a[1], b[0], b[1]);
  }
  fill_rows(out);
}

void wedge_cells(const grid_frame& f, const ground_wedge& w, float distance, grid_cell_mask& out) {
  std::memset(&out, 0, sizeof out);
  if (!walkable(f)) return;
  const float ax = w.apex[0], az = w.apex[1];
  mark_segment(f, out, ax, az, ax + distance * w.edge1[0], az + distance * w.edge1[1]);
  mark_segment(f, out, ax, az, ax + distance * w.edge2[0], az + distance * w.edge2[1]);
  // The far side as two chords that stay outside the arc.
  const float t = std::tan(w.angle * 0.25f);
  // For an angle of pi / 2, t is 0.414 and far is 1.099 times distance. Each chord spans pi / 4,
  // so its middle lies at 1.099 * cos(pi / 8) = 1.015 times distance, just beyond the arc.
  float far = distance / std::sqrt(1.0f - t * t);
  // From an angle of pi on, t reaches 1 and the root gives zero or NaN; the plain distance is used
  // then.
  if (!std::isfinite(far)) far = distance;
  float bx = w.edge1[0] + w.edge2[0], bz = w.edge1[1] + w.edge2[1];
  const float bl = std::sqrt(bx * bx + bz * bz);
  // Opposite edges add up to zero and have no direction between them. The vector is then left
  // undivided, and the middle point falls on the apex.
  if (bl > 0.0f) {
    bx /= bl;
    bz /= bl;
  }
  const float p1x = ax + far * w.edge1[0], p1z = az + far * w.edge1[1];
  const float mx = ax + far * bx, mz = az + far * bz;
  const float p2x = ax + far * w.edge2[0], p2z = az + far * w.edge2[1];
  mark_segment(f, out, p1x, p1z, mx, mz);
  mark_segment(f, out, mx, mz, p2x, p2z);
  fill_rows(out);
}

const void* cell_node(const void* grid, uint32_t cells_offset, uint32_t shift, uint32_t ix, uint32_t iz) {
  const auto* base = static_cast<const uint8_t*>(grid);
  uint32_t offset;
  // The table holds 32-bit offsets from the start of the grid, row after row, with 0 for an empty
  // cell. With shift 4, cell (3, 2) is entry 2 * 16 + 3 = 35, at byte 140 of the table. The
  // indices are not checked here, so they must lie within the grid.
  std::memcpy(&offset, base + cells_offset + 4 * ((iz << shift) + ix), 4);
  return offset != 0 ? base + offset : nullptr;
}

// Goes through the rows in order and takes the lowest set bit first, clearing it with bits & (bits
// - 1): a row of 1010 in binary gives x = 1, then x = 3.
template <class Visit>
void visit_marked(const grid_frame& f, const grid_cell_mask& m, Visit visit) {
  for (uint32_t iz = 0; iz < f.n; ++iz)
    for (uint32_t bits = m.rows[iz]; bits != 0; bits &= bits - 1) {
      const uint32_t ix = static_cast<uint32_t>(__builtin_ctz(bits));
      if (ix < f.n) visit(ix, iz);
    }
}

// A cell node of a map: the answers of the polygon and wedge walks are not
// read, so every marked cell is visited.
void visit_map_cells(const proximity_map* map, const grid_cell_mask& m, subdivision_visitor& visitor) {
  // The walk keeps no record of what it has handed over, so an entry listed in two marked cells
  // can reach the visitor twice.
  const grid_frame f = frame_of(map);
  visit_marked(f, m, [&](uint32_t ix, uint32_t iz) {
    if (const void* node = proximity_map_cell_node(map, ix, iz)) subdivision_node_visit_all(node, visitor);
  });
}

}  // namespace

// Treats the two words as one 64-bit number: low 0 and high 1 give 32. Zero answers 0, the same as
// bit 0 alone, so a caller that must tell them apart tests for zero first, as fill_rows does.
uint32_t bit_index_highest(uint32_t low, uint32_t high) {
  if (high != 0) return 63 - static_cast<uint32_t>(__builtin_clz(high));
  return low != 0 ? 31 - static_cast<uint32_t>(__builtin_clz(low)) : 0;
}

// Fills in the bounds and everything the cell lookup derives from them, but leaves cells_offset
// untouched; that must be set before a cell is read.
void proximity_map_setup(proximity_map* map, uint32_t word, uint32_t n, const vector3d& min, const vector3d& max) {
  map->kind = proximity_map_kind;
  map->runtime = word;
  const float lo[3] = {min.x, min.y, min.z}, hi[3] = {max.x, max.y, max.z};
  for (int k = 0; k < 3; ++k) {
    map->min[k] = lo[k];
    map->max[k] = hi[k];
    map->size[k] = hi[k] - lo[k];
    // A side of 100 with n = 10 gives cells of 10, an inverse of 0.01 and a limit of 95, half a
    // cell short of the far side. The inverse is that of the whole side, not of one cell.
    map->cell_size[k] = n > 0 ? map->size[k] / static_cast<float>(n) : 0.0f;
    // A side without extent gets 0 instead of a division by zero.
    map->inverse_size[k] = map->size[k] != 0.0f ? 1.0f / map->size[k] : 0.0f;
    map->limit[k] = map->size[k] - map->cell_size[k] * 0.5f;
  }
  map->n = static_cast<int32_t>(n);
  map->shift = log2_floor(n);
  map->ready = 1;
}

// Axis 0 is x and any other value means z.
uint32_t proximity_map_cell(const proximity_map* map, uint32_t axis, float coordinate) {
  return static_cast<uint32_t>(cell_of(frame_of(map), axis == 0 ? 0 : 1, coordinate));
}

const void* proximity_map_cell_node(const proximity_map* map, uint32_t ix, uint32_t iz) {
  return cell_node(map, map->cells_offset, map->shift, ix, iz);
}

// The first node that answers anything but visit_go_on ends the walk of this map, yet the map
// itself answers visit_go_on, so an enclosing walk continues.
uint32_t proximity_map_visit_all(const proximity_map* map, subdivision_visitor& visitor) {
  const uint32_t n = map->n > 0 ? static_cast<uint32_t>(map->n) : 0;
  for (uint32_t iz = 0; iz < n; ++iz)
    for (uint32_t ix = 0; ix < n; ++ix)
      if (const void* node = proximity_map_cell_node(map, ix, iz))
        if (subdivision_node_visit_all(node, visitor) != visit_go_on) return visit_go_on;
  return visit_go_on;
}

void proximity_map_polygon_cells(const proximity_map* map, const ground_polygon& polygon, grid_cell_mask& out) {
  polygon_cells(frame_of(map), polygon, out);
}

void proximity_map_wedge_cells(const proximity_map* map, const ground_wedge& wedge, float distance,
                               grid_cell_mask& out) {
  wedge_cells(frame_of(map), wedge, distance, out);
}

void proximity_map_visit_polygon(const proximity_map* map, const ground_polygon& polygon,
                                 subdivision_visitor& visitor) {
  if (map == nullptr || polygon.count == 0) return;
  grid_cell_mask m;
  polygon_cells(frame_of(map), polygon, m);
  visit_map_cells(map, m, visitor);
}

void proximity_map_visit_wedge(const proximity_map* map, const ground_wedge& wedge, float distance,
                               subdivision_visitor& visitor) {
  if (map == nullptr) return;
  grid_cell_mask m;
  wedge_cells(frame_of(map), wedge, distance, m);
  visit_map_cells(map, m, visitor);
}

void region_grid_visit_polygon(const region_grid* grid, const ground_polygon& polygon, region_list_visitor& visitor) {
  // A visitor without a scratchpad is turned away before any cell is looked up.
  if (grid == nullptr || visitor.scratchpad == nullptr) return;
  proximity_map_visit_polygon(&grid->node, polygon, visitor);
}

void subdivision_visit_polygon(const void* tree, const ground_polygon& polygon, subdivision_visitor& visitor) {
  if (tree == nullptr || polygon.count == 0) return;
  // The top bit of the kind byte is masked off before comparing. A tree whose root is not a
  // proximity map is passed over without a visit.
  if ((static_cast<const uint8_t*>(tree)[0] & 0x7F) != proximity_map_kind) return;
  proximity_map_visit_polygon(static_cast<const proximity_map*>(tree), polygon, visitor);
}

uint32_t subdivision_node_visit_all(const void* node, subdivision_visitor& visitor,
                                    const region_bounds_record* bounds) {
  const auto* b = static_cast<const uint8_t*>(node);
  // The low seven bits of the first byte select the layout of the rest, so each case reads the
  // node in its own way.
  switch (b[0] & 0x7F) {
    case 0:
    case 13:
      return visit_stop;
    case proximity_map_kind:
      return proximity_map_visit_all(static_cast<const proximity_map*>(node), visitor);
    case 2: {
      bool found = false;
      // The count is the second byte, and the 32-bit offsets start at byte 4, measured from the
      // node itself.
      for (uint32_t i = 0; i < b[1]; ++i) {
        uint32_t offset;
        std::memcpy(&offset, b + 4 + 4 * i, 4);
        const uint32_t r = visitor.visit(const_cast<uint8_t*>(b) + offset);
        // visit_stop_list ends just this list and answers visit_go_on, even after an earlier find,
        // so the walk outside carries on; visit_stop is passed up to end that one too.
        if (r == visit_stop_list) return visit_go_on;
        if (r == visit_stop) return visit_stop;
        if (r != visit_go_on) found = true;
      }
      return found ? visit_found : visit_go_on;
    }
    case 3: {
      struct entry {
        void* key;
        entry* next;
      };
      entry* e;
      // The head pointer sits at byte 4, which need not be aligned for a pointer, so it is copied
      // out instead of read in place.
      std::memcpy(&e, b + 4, sizeof e);
      bool found = false;
      // The link is read after the visit, so a visitor must not free the entry it has just been
      // given.
      for (; e != nullptr; e = e->next) {
        const uint32_t r = visitor.visit(e->key);
        if (r == visit_stop) return visit_stop;
        if (r != visit_go_on) found = true;
      }
      return found ? visit_found : visit_go_on;
    }
    case 11:
      return static_lego_list_visit(b, visitor);
    case region_list_kind: {
      auto* rv = visitor.as_region_visitor();
      if (rv == nullptr) return visit_go_on;
      // Mode 2 goes with a zero centre and radius, whereas the sphere and point walks pass modes 0
      // and 1 with their own values. A null bounds argument falls back to the global table.
      return static_region_list_visit(b, 2, vector3d(0, 0, 0), 0.0f, rv,
                                      bounds != nullptr ? bounds : region_bounds_table);
    }
    default:
      // Other kinds are leaves: the node itself goes to the visitor, whose answer is returned
      // unchanged.
      return visitor.visit(const_cast<uint8_t*>(b));
  }
}

// ---- sphere, point and segment walks ----

namespace {

// A region list cell under a region visitor (others get nothing).
uint32_t region_cell_visit(const void* node, uint32_t mode, const vector3d& c, float r, subdivision_visitor& visitor,
                           const region_bounds_record* bounds) {
  auto* rv = visitor.as_region_visitor();
  if (rv == nullptr) return visit_go_on;
  return static_region_list_visit(static_cast<const uint8_t*>(node), mode, c, r, rv,
                                  bounds != nullptr ? bounds : region_bounds_table);
}

// The cells of the rectangle the sphere (grown by 0.01) touches, column by
// column; the first non-zero answer of a cell ends the walk.
template <class Cell>
uint32_t sphere_cells(const grid_frame& f, const vector3d& c, float radius, Cell cell) {
  // The margin takes in the neighbour when a sphere ends right at a border: a centre at 12 with
  // radius 2 reaches from 9.99 to 14.01 and so crosses a border at 10.
  const float reach = radius + 0.01f;
  const cell_rect r = rect_of(f, c.x - reach, c.z - reach, c.x + reach, c.z + reach);
  for (uint32_t ix = r.x0; ix <= r.x1 && ix < f.n; ++ix)
    for (uint32_t iz = r.z0; iz <= r.z1 && iz < f.n; ++iz)
      if (const uint32_t answer = cell(ix, iz)) return answer;
  return visit_go_on;
}

// The cells along the segment; the first non-zero answer of a cell ends the
// walk. A walk that gives up after 200 steps answers 0.
template <class Cell>
uint32_t segment_cells(const grid_frame& f, const vector3d& p0, const vector3d& p1, Cell cell) {
  // The height is dropped, so a cell that uses a and b tests the segment's projection on the
  // ground.
  const vector3d a(p0.x, 0.0f, p0.z), b(p1.x, 0.0f, p1.z);
  uint32_t answer = visit_go_on;
  const int end = walk_segment(f, p0.x, p0.z, p1.x, p1.z, [&](int32_t ix, int32_t iz) {
    // The walk goes on only after visit_go_on, so what is left in answer is either that or the
    // answer that stopped it.
    answer = cell(static_cast<uint32_t>(ix), static_cast<uint32_t>(iz), a, b);
    return answer != visit_go_on;
  });
  return end == 2 ? visit_go_on : answer;
}

}  // namespace

uint32_t proximity_map_visit_sphere(const proximity_map* map, const vector3d& centre, float radius,
                                    subdivision_visitor& visitor) {
  if (map == nullptr || map->n <= 0) return visit_go_on;
  return sphere_cells(frame_of(map), centre, radius, [&](uint32_t ix, uint32_t iz) -> uint32_t {
    const void* node = proximity_map_cell_node(map, ix, iz);
    return node != nullptr ? subdivision_node_visit_sphere(node, centre, radius, visitor) : visit_go_on;
  });
}

uint32_t proximity_map_visit_point(const proximity_map* map, const vector3d& point, subdivision_visitor& visitor) {
  if (map == nullptr || map->n <= 0) return visit_go_on;
  const uint32_t n = static_cast<uint32_t>(map->n);
  // The same lookup as cell_of, so a point falls in the cell that the other walks would find for
  // it.
  const uint32_t ix = grid_cell_index(map->min[0], map->limit[0], map->inverse_size[0], n, point.x);
  const uint32_t iz = grid_cell_index(map->min[2], map->limit[2], map->inverse_size[2], n, point.z);
  const void* node = proximity_map_cell_node(map, ix, iz);
  return node != nullptr ? subdivision_node_visit_point(node, point, visitor) : visit_go_on;
}

uint32_t proximity_map_visit_segment(const proximity_map* map, const vector3d& p0, const vector3d& p1,
                                     subdivision_visitor& visitor) {
  if (map == nullptr || map->n <= 0) return visit_go_on;
  const grid_frame f = frame_of(map);
  const int32_t sx = cell_of(f, 0, p0.x), ex = cell_of(f, 0, p1.x);
  const int32_t sz = cell_of(f, 1, p0.z), ez = cell_of(f, 1, p1.z);
  // These two conditions repeat the ones in walk_segment, including the 0.01 limit, and must
  // change together with them; otherwise a cell would be handed the wrong form of the segment.
  const bool straight = sx == ex || sz == ez;
  const bool collapsed = !straight && std::fabs(p1.x - p0.x) <= 0.01f && std::fabs(p1.z - p0.z) <= 0.01f;
  return segment_cells(
      f, p0, p1,
      [&](uint32_t ix, uint32_t iz, const vector3d& a, const vector3d& b) -> uint32_t {
        const void* node = proximity_map_cell_node(map, ix, iz);
        if (node == nullptr) return visit_go_on;
        // A column or a row hands the cells the segment as it is; the grid walk
        // the segment on the ground; a segment that never leaves its start
        // cell, the start as a point.
        if (straight) return subdivision_node_visit_segment(node, p0, p1, visitor);
        // Uses the start with its height set to 0, so a nested grid looks up the same x and z.
        if (collapsed) return subdivision_node_visit_point(node, a, visitor);
        return subdivision_node_visit_segment(node, a, b, visitor);
      });
}

// ---- one node, by kind ----

namespace {

// Lists whose walk does not depend on the query (leaf, dynamic and lego
// lists) answer as their visit_all; a leaf is handed to the visitor.
uint32_t list_or_leaf(const void* node, subdivision_visitor& visitor) {
  return subdivision_node_visit_all(node, visitor);
}

}  // namespace

uint32_t subdivision_node_visit_sphere(const void* node, const vector3d& centre, float radius,
                                       subdivision_visitor& visitor) {
  const auto* b = static_cast<const uint8_t*>(node);
  // A nested map narrows the search again and a region list gets the sphere itself. Other lists
  // are handed over whole, so the visitor must do its own distance test.
  switch (b[0] & 0x7F) {
    case proximity_map_kind:
      return proximity_map_visit_sphere(static_cast<const proximity_map*>(node), centre, radius, visitor);
    case region_list_kind:
      return region_cell_visit(node, 0, centre, radius, visitor, nullptr);
    default:
      return list_or_leaf(node, visitor);
  }
}

uint32_t subdivision_node_visit_point(const void* node, const vector3d& point, subdivision_visitor& visitor) {
  const auto* b = static_cast<const uint8_t*>(node);
  switch (b[0] & 0x7F) {
    case proximity_map_kind:
      return proximity_map_visit_point(static_cast<const proximity_map*>(node), point, visitor);
    case region_list_kind:
      // Mode 1 with radius 0 asks the region list about the point alone.
      return region_cell_visit(node, 1, point, 0.0f, visitor, nullptr);
    default:
      return list_or_leaf(node, visitor);
  }
}

uint32_t subdivision_node_visit_segment(const void* node, const vector3d& p0, const vector3d& p1,
                                        subdivision_visitor& visitor) {
  const auto* b = static_cast<const uint8_t*>(node);
  // Region lists have no case of their own here and go through subdivision_node_visit_all, so a
  // region visitor gets them in mode 2, without the segment.
  switch (b[0] & 0x7F) {
    case proximity_map_kind:
      return proximity_map_visit_segment(static_cast<const proximity_map*>(node), p0, p1, visitor);
    default:
      return list_or_leaf(node, visitor);
  }
}
