/*
 * Builds a square grid over x and z whose cells list the regions that overlap them, and answers
 * which regions hold a point. A build carves the map node, the cell table, the bounds table and
 * then the list nodes from one block supplied by the caller. A lookup takes region_lock, lends the
 * visitor a zeroed bit set, finds the point's cell, tests the bounds of the regions listed there
 * and hands those that pass to the visitor, whose answer decides whether the walk goes on. List
 * nodes hold indices, not pointers, into a process-wide table that the next build replaces.
 */
#include "physics/collision/static_world/region_lists.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/debug/debug.h"
#include "entity/model/entity_pool.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "physics/collision/entities/proximity/proximity_map.h"

namespace {

constexpr region_record_services defaults = [] {
  region_record_services s = answering_nothing<region_record_services>();
  // A 0 here would read as a sphere that touches no region; -1 says that there is no table to ask.
  s.regions_for_sphere = [](const vector3d&, float, region**, uint32_t) -> int32_t { return -1; };
  return s;
}();

// The "region_scratchpad" pool: 196-byte sets, six a block, each handed out
// zeroed. Blocks live until the process ends.
entity_pool& scratchpads() {
  // Made on the first call, so it is ready whichever static initialiser asks first.
  static entity_pool pool("region_scratchpad", region_scratchpad_bytes, 6, true, 4);
  return pool;
}

// Faces count as inside. The radius grows the box on each axis separately, so corners are not
// rounded: with a box of 0 to 10 and radius 5, a centre at (14, 5, 14) passes although the box
// edge is about 5.7 away.
bool inside(const region_bounds_record& r, const vector3d& c, float radius) {
  return r.max.x + radius >= c.x && c.x >= r.min.x - radius && r.max.z + radius >= c.z && c.z >= r.min.z - radius &&
         r.max.y + radius >= c.y && c.y >= r.min.y - radius;
}

}  // namespace

// Constant-initialised, so the defaults are already in place when any dynamic initialiser runs.
constinit service_table<region_record_services> region_records{defaults};

// A district's record keeps its lights as its light resources, its light
// sources and its light containers. Where a district keeps its lighting word
// and what sets it, and the layout of a district's light grid (how a mesh
// index picks the lights from it), are not known: the record's fields and
// its pack's resources hold neither. (The light groups' grids that the frame
// light rebuild makes are the shaders' point-light grids, not a district's.)
// The render passes then set no district lighting value and take the light
// set from the district's lights.
const service_default_declared region_records_lighting_declared{
    region_records, "lighting_word", "where a district keeps its lighting word, and what sets it, is not known"};
const service_default_declared region_records_grid_declared{
    region_records, "light_grid", "a district's light grid (its layout, its lookup by mesh index) is not known"};
recursive_lock region_lock{};
uint32_t region_lookup_count = 0;
region_bounds_record* region_bounds_table = nullptr;
uint32_t region_bounds_count = 0;

void* region_bounds_region(uint32_t index) {
  return region_bounds_table != nullptr && index < region_bounds_count ? region_bounds_table[index].region : nullptr;
}

void region_visitor_stack_acquire(region_list_visitor* visitor) {
  // Without a set (the pool could not grow) the visitor walks no region list.
  visitor->scratchpad = static_cast<uint8_t*>(scratchpads().take());
  // A bit left from an earlier lookup would make a list skip that region as already seen.
  if (visitor->scratchpad != nullptr) std::memset(visitor->scratchpad, 0, region_scratchpad_bytes);
}

void region_visitor_stack_release(region_list_visitor* visitor) {
  if (visitor->scratchpad != nullptr) scratchpads().give_back(visitor->scratchpad);
  // With the pointer cleared, a second release does nothing and a list visited afterwards hands
  // over nothing.
  visitor->scratchpad = nullptr;
}

uint32_t region_scratchpads_in_use() { return scratchpads().in_use(); }

// Rounds the size, not the address, so carvings are aligned only if the cursor starts aligned.
// With alignment 8, a request for 12 bytes takes 16.
void* region_list_block_carve(region_list_block* block, uint32_t size) {
  uint32_t align = block->alignment != 0 ? block->alignment : 1;
  uint32_t rounded = (size + align - 1) / align * align;
  uint32_t used = static_cast<uint32_t>(block->cursor - block->base);
  // Compares with the room that is left rather than adding to the cursor, and a refusal leaves the
  // cursor where it was.
  if (rounded > block->capacity - used) return nullptr;
  void* at = block->cursor;
  block->cursor += rounded;
  std::memset(at, 0, rounded);
  return at;
}

// ---- builder ----

uint32_t static_region_list_builder::prepare(region_bounds_record* records, uint32_t count) {
  // One block, so that the records form the array that region indices address.
  const uint32_t used = static_cast<uint32_t>(area_->cursor - area_->base);
  const uint32_t room = area_->capacity > used ? (area_->capacity - used) / sizeof(region_bounds_record) : 0;
  uint32_t made = count < room ? count : room;
  if (made < count)
    debug_printf("region map: no room for the bounds of regions %u to %u; they are left out\n", made, count - 1);
  table_ = nullptr;
  // The carve rounds up to the alignment: one record fewer always fits then.
  for (uint32_t tries = 0; made > 0 && table_ == nullptr && tries < 2; ++tries) {
    table_ = static_cast<region_bounds_record*>(
        region_list_block_carve(area_, made * static_cast<uint32_t>(sizeof(region_bounds_record))));
    if (table_ == nullptr) --made;
  }
  if (table_ == nullptr) made = 0;
  for (uint32_t i = 0; i < made; ++i) {
    // The copy must come first: the table keeps the real region pointer, while the input record's
    // word is then overwritten with its index.
    table_[i] = records[i];
    records[i].region = reinterpret_cast<void*>(static_cast<uintptr_t>(i));
  }
  // Set even when nothing was made: a null table with count 0 makes region_bounds_region answer
  // null instead of reading the previous map's records.
  region_bounds_table = table_;
  region_bounds_count = made;
  return made;
}

void* static_region_list_builder::build(region_bounds_record* records, uint32_t count) {
  // The count is stored in a single byte of the node.
  if (count > region_list_max_count) {
    debug_printf("region map: %u regions share one cell; the list keeps the first %u\n", count, region_list_max_count);
    count = region_list_max_count;
  }
  // A kind byte, a count byte and two bytes per index: three regions take 8 bytes before rounding.
  auto* node = static_cast<uint8_t*>(region_list_block_carve(area_, 2 + 2 * count));
  if (node == nullptr) return nullptr;
  node[0] = region_list_kind;
  node[1] = static_cast<uint8_t>(count);
  for (uint32_t i = 0; i < count; ++i) {
    // The region word must already hold an index here, not a pointer.
    uint16_t index = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(records[i].region));
    std::memcpy(node + 2 + 2 * i, &index, 2);
  }
  return node;
}

// ---- list nodes ----

uint32_t static_region_list_visit(const uint8_t* node, uint32_t mode, const vector3d& centre, float radius,
                                  region_list_visitor* visitor, const region_bounds_record* bounds) {
  if (visitor->scratchpad == nullptr || bounds == nullptr) return visit_go_on;
  const uint32_t n = node[1];
  for (uint32_t i = 0; i < n; ++i) {
    uint16_t index;
    std::memcpy(&index, node + 2 + 2 * i, 2);
    // The set has 196 * 8 = 1568 bits; a higher index has no bit to mark and is passed over.
    if (index >= region_scratchpad_regions) continue;
    // Index 19 uses byte 2 and bit 3, mask 0x08.
    uint8_t& byte = visitor->scratchpad[index >> 3];
    const uint8_t bit = static_cast<uint8_t>(1u << (index & 7));
    if (byte & bit) continue;
    // Marked before the bounds test, so a region that fails is not tried again from another cell.
    // A set kept for a second point therefore also skips what the first point rejected.
    byte |= bit;
    const region_bounds_record& r = bounds[index];
    bool pass = mode == 2 || inside(r, centre, mode == 0 ? radius : 0.0f);
    // Only visit_stop ends the list; the other answers carry on to the next index.
    if (pass && visitor->visit(r.region) == visit_stop) return visit_found;
  }
  return visit_go_on;
}

// The count is one byte and needs no swap. Index bytes 01 02 become 02 01, and a second run would
// undo the first.
void static_region_list_fix_up(uint8_t* node, int32_t mode) {
  if (mode != 0 && mode != 2) return;
  for (uint32_t i = 0; i < node[1]; ++i) std::swap(node[2 + 2 * i], node[3 + 2 * i]);
}

// ---- the grid ----

uint32_t region_grid_size_for(uint32_t item_count) {
  // For 63 items the root is 7 and n becomes 4; for 64 it is 8 and n is 8; for 10000 it is 100, n
  // reaches 64 and is cut to 16.
  uint32_t root = static_cast<uint32_t>(std::sqrt(static_cast<double>(item_count)));
  uint32_t n = 1;
  while (n * 2 <= root) n *= 2;
  return n < 4 ? 4 : (n > 16 ? 16 : n);
}

uint32_t grid_cell_index(float min, float limit, float inverse_extent, uint32_t n, float coordinate) {
  float offset = coordinate - min;
  // The lower clamp runs first, so a limit below 0.0001 still caps its result.
  if (offset < 0.0f) offset = 0.0001f;
  if (offset >= limit) offset = limit;
  // With min 0, extent 160, n 16 and limit 155, coordinate 160 is clamped to 155 and scales to
  // 15.5, cell 15. An infinite inverse extent turns a zero offset into NaN, which the negated test
  // below sends to cell 0.
  const float scaled = static_cast<float>(n) * offset * inverse_extent;
  // Bounds of bad data (infinite, not a number) land in the edge cells,
  // never in an index taken from an undefined conversion.
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= static_cast<float>(n)) return n > 0 ? n - 1 : 0;
  return static_cast<uint32_t>(scaled);
}

uint32_t region_grid_cell(const region_grid_axis& axis, uint32_t n, float coordinate) {
  return grid_cell_index(axis.min, axis.limit, axis.inverse_extent, n, coordinate);
}

region_grid* region_grid_build(region_list_block* block, region_bounds_record* items, uint32_t count, uint32_t n) {
  if (n == 0) n = region_grid_size_for(count);
  // Cells are addressed with a shift, (z << shift) + x, which needs a power of two.
  if (n > proximity_map_walk_max_n || (n & (n - 1)) != 0) {
    debug_printf("region map: %u cells a side is no power of two up to %u\n", n, proximity_map_walk_max_n);
    return nullptr;
  }
  auto* grid = static_cast<region_grid*>(region_list_block_carve(block, sizeof(region_grid)));
  auto* cells = static_cast<uint32_t*>(region_list_block_carve(block, n * n * 4));
  if (grid == nullptr || cells == nullptr) {
    debug_printf("region map: the %u-byte block cannot hold a %u x %u grid\n", block->capacity, n, n);
    return nullptr;
  }
  // Starts inverted, so the first item's bounds replace both corners.
  vector3d lo(3.4028235e38f, 3.4028235e38f, 3.4028235e38f), hi(-3.4028235e38f, -3.4028235e38f, -3.4028235e38f);
  for (uint32_t i = 0; i < count; ++i) {
    lo = vector3d(std::fmin(lo.x, items[i].min.x), std::fmin(lo.y, items[i].min.y), std::fmin(lo.z, items[i].min.z));
    hi = vector3d(std::fmax(hi.x, items[i].max.x), std::fmax(hi.y, items[i].max.y), std::fmax(hi.z, items[i].max.z));
  }
  if (count == 0) lo = hi = vector3d(0, 0, 0);
  proximity_map* map = &grid->node;
  proximity_map_setup(map, 1, n, lo, hi);
  // Cells and lists are found by byte offsets from the grid's start, which is also the map node's
  // address.
  map->cells_offset = static_cast<uint32_t>(reinterpret_cast<uint8_t*>(cells) - reinterpret_cast<uint8_t*>(grid));

  // Cell ranges first: the prepare step turns the items' region words into indices.
  std::vector<std::vector<region_bounds_record>> per_cell(n * n);
  // Only x and z choose the cells; height is left to the bounds test in the lists. An item over x
  // cells 2 to 4 and z cells 1 to 2 goes into six lists.
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t x0 = proximity_map_cell(map, 0, items[i].min.x), x1 = proximity_map_cell(map, 0, items[i].max.x);
    const uint32_t z0 = proximity_map_cell(map, 2, items[i].min.z), z1 = proximity_map_cell(map, 2, items[i].max.z);
    region_bounds_record r = items[i];
    // The index goes into a copy, because prepare still needs the pointers in items to fill the
    // table.
    r.region = reinterpret_cast<void*>(static_cast<uintptr_t>(i));
    for (uint32_t z = z0; z <= z1; ++z)
      for (uint32_t x = x0; x <= x1; ++x) per_cell[(z << map->shift) + x].push_back(r);
  }
  static_region_list_builder builder(block);
  // Runs before the lists are built, so the bounds table gets its room first and made is known
  // when the lists are trimmed.
  uint32_t made = builder.prepare(items, count);
  grid->bounds = builder.table();
  grid->region_count = made;
  for (uint32_t c = 0; c < n * n; ++c) {
    std::vector<region_bounds_record>& list = per_cell[c];
    // Regions left out of the bounds table stay out of the lists too.
    std::erase_if(list,
                  [made](const region_bounds_record& r) { return reinterpret_cast<uintptr_t>(r.region) >= made; });
    if (list.empty()) continue;
    void* node = builder.build(list.data(), static_cast<uint32_t>(list.size()));
    if (node == nullptr) {
      debug_printf("region map: the %u-byte block is full; cells from %u on stay empty\n", block->capacity, c);
      // A shorter list further on might still fit, which would make the report untrue.
      break;
    }
    // Offset 0 is the grid itself, so it can mark an empty cell; the carve zeroed the table, and
    // cells not written here stay empty.
    cells[c] = static_cast<uint32_t>(static_cast<uint8_t*>(node) - reinterpret_cast<uint8_t*>(grid));
  }
  return grid;
}

uint32_t region_grid_visit_point(const region_grid* grid, const vector3d& point, region_list_visitor* visitor) {
  if (grid == nullptr || visitor == nullptr) return visit_go_on;
  return proximity_map_visit_point(&grid->node, point, *visitor);
}

// ---- visitors ----

uint32_t simple_region_visitor::visit(void* region) {
  // The bit set drops repeated indices; this also drops one region pointer listed under two
  // indices.
  for (int32_t i = 0; i < count; ++i)
    if (regions[i] == region) return visit_go_on;
  if (count < capacity) {
    regions[count++] = region;
  } else if (!overflow_reported) {
    // The list has room for ten; more districts at one point is bad data.
    overflow_reported = true;
    debug_printf("region lookup: more than %d districts hold (%g, %g, %g); the rest are left out\n", capacity,
                 point.x, point.y, point.z);
  }
  return collect_all ? visit_go_on : visit_stop;
}

// A rejected region answers visit_go_on, so without collect_all the walk ends at the first region
// that passes, not at the first one offered.
uint32_t region_visitor::visit(void* region) {
  for (int32_t i = 0; i < count; ++i)
    if (regions[i] == region) return visit_go_on;
  if (count >= capacity) return visit_go_on;
  if ((mode & region_visit_loaded_only) && !region_records().loaded(region)) return visit_go_on;
  if (!(mode & region_visit_no_box_test)) {
    // The list tested only axis-aligned bounds, which an oriented box does not fill. A region
    // without a leaf is rejected.
    const void* leaf = region_records().bounding_leaf(region);
    if (leaf == nullptr || !leaf_node_contains_point(leaf, point)) return visit_go_on;
  }
  regions[count++] = region;
  return (mode & region_visit_collect_all) ? visit_go_on : visit_stop;
}

void region_map_visit_point(const region_grid* map, const vector3d& point, region_list_visitor& visitor) {
  // The lock is recursive, so a visit may start another lookup, but with a different visitor: the
  // acquire below overwrites the scratchpad pointer of the one it is given.
  recursive_lock_guard guard(&region_lock);
  ++region_lookup_count;
  region_visitor_stack_acquire(&visitor);
  region_grid_visit_point(map, point, &visitor);
  region_visitor_stack_release(&visitor);
}

void* find_preferred_region_at_point(const region_grid* map, const vector3d& point) {
  simple_region_visitor v(point, true);
  region_map_visit_point(map, point, v);
  if (v.count == 0) return nullptr;
  // Lists keep the build's item order, so "first" means earliest in the input. A lone region is
  // returned without a look at its flags.
  if (v.count > 1)
    for (int32_t i = 0; i < v.count; ++i)
      if (!(region_records().flags(v.regions[i]) & 0x80)) return v.regions[i];
  return v.regions[0];
}

// Measures to corners, not to the box itself, so a point inside a large region can be given to a
// small neighbour whose corner is closer. Squared distances are enough for comparing.
void* region_list_nearest_by_corner(const region_array& regions, float x, float y, float z) {
  void* best = nullptr;
  float best_d = 3.4028235e38f;
  for (int32_t i = 0; i < regions.count; ++i) {
    const void* leaf = region_records().bounding_leaf(regions.regions[i]);
    if (leaf == nullptr) continue;
    vector3d corners[8];
    leaf_node_get_corners(leaf, corners);
    for (const vector3d& c : corners) {
      float dx = c.x - x, dy = c.y - y, dz = c.z - z;
      float d = dx * dx + dy * dy + dz * dz;
      if (d < best_d) {
        best_d = d;
        best = regions.regions[i];
      }
    }
  }
  return best;
}
