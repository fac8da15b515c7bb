/*
 * Collects the frame's point lights into one table and picks the nearest few for an instance. The
 * rebuild fills the table and gives each registered group a grid holding indices into it; the
 * release destroys those grids. In between, the instance set-up makes a group current, and the
 * selection queries that group's grid through a visitor, then sorts the candidates. The table, the
 * group registry and the current group are shared state without locks, so the order rebuild,
 * set-up, release matters.
 */
#include "render/lights/frame_lights.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "render/lights/light_manager.h"
#include "render/render_game_services.h"

frame_light_table g_frame_light_table = {};

namespace {

// Built on the first call, so a group registered during static initialisation already finds the
// vector constructed.
std::vector<light_group*>& all_groups() {
  static std::vector<light_group*> groups;
  return groups;
}

light_group* current_group = nullptr;

constexpr uint32_t grid_query_tag = 0xdeadbeef;
constexpr float two_to_64 = 18446744073709551616.0f;

// Truncated toward zero, held to the integer range (a stray light far away
// or not a number must not make the conversion undefined).
int32_t truncate_i32(float v) {
  // The negated test also catches NaN, for which every comparison is false; NaN becomes 0 and
  // values at or below the minimum become INT32_MIN.
  if (!(v > -2147483648.0f)) return v != v ? 0 : INT32_MIN;
  if (v >= 2147483648.0f) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// Copies eight floats into the next table slot and files the slot's index in the group's grid,
// which must already exist. The box encloses the light's sphere: x 10.5 with radius 4 spans 6.5 to
// 14.5, stored as 6 to 14.
void insert_light(light_group* group, const float* values) {
  frame_light_table& table = g_frame_light_table;
  if (table.count >= frame_light_capacity) return;
  const uint32_t index = table.count;
  std::memcpy(&table.entries[index], values, sizeof(frame_light_entry));
  ++table.count;
  const float x = values[0], y = values[1], z = values[2], r = values[3];
  const subdivision_box box = {{truncate_i32(x - r), truncate_i32(y - r), truncate_i32(z - r)},
                               {truncate_i32(x + r), truncate_i32(y + r), truncate_i32(z + r)}};
  subdivision_tree_insert_box(group->grid, index, box);
}

// Nulling the pointer makes a repeat call do nothing, so rebuild, release and unregister can each
// call this without knowing which ran last.
void destroy_grid(light_group* group) {
  if (group->grid == nullptr) return;
  subdivision_tree_release(group->grid);
  delete group->grid;
  group->grid = nullptr;
}

}  // namespace

void light_group_init(light_group* group) {
  group->next = group;
  group->prev = group;
  group->grid = nullptr;
}

void light_group_register(light_group* group) {
  auto& groups = all_groups();
  if (std::find(groups.begin(), groups.end(), group) == groups.end()) groups.push_back(group);
}

void light_group_unregister(light_group* group) {
  auto& groups = all_groups();
  groups.erase(std::remove(groups.begin(), groups.end(), group), groups.end());
  destroy_grid(group);
  if (current_group == group) current_group = nullptr;
}

// The head's prev is the tail, so the node goes between the two. The old tail must be read before
// group->prev is overwritten.
void light_group_add(light_group* group, light_node* node) {
  node->next = group;
  node->prev = group->prev;
  group->prev->next = node;
  group->prev = node;
}

void light_node_remove(light_node* node) {
  // A null next marks a node that is in no list, so removing twice is harmless. A node never
  // linked needs its next null for this to hold.
  if (node->next == nullptr) return;
  node->prev->next = node->next;
  node->next->prev = node->prev;
  node->next = node->prev = nullptr;
}

light_group* light_group_world_default() {
  static light_group group = {};
  static bool ready = false;
  if (!ready) {
    light_group_init(&group);
    light_group_register(&group);
    ready = true;
  }
  return &group;
}

light_group* light_group_current() { return current_group; }

subdivision_tree* light_grid_create() {
  subdivision_tree* grid = new subdivision_tree{nullptr, 0};
  vector3d lo(-1000.0f, -1000.0f, -1000.0f);
  vector3d hi(1000.0f, 1000.0f, 1000.0f);
  vector3d world_lo, world_hi;
  if (render_game().world_bounds_get(world_lo, world_hi)) {
    lo = world_lo;
    hi = world_hi;
  }
  subdivision_tree_set_bounds(grid, lo, hi);
  return grid;
}

void frame_light_rebuild(void*) {
  g_frame_light_table.count = 0;
  for (light_group* group : all_groups()) {
    // A frame whose release did not run must not leak the old grid.
    destroy_grid(group);
    group->grid = light_grid_create();
    for (light_link* l = group->next; l != group; l = l->next) {
      const light_node* node = static_cast<const light_node*>(l);
      if (node->disabled == 0 && node->light != nullptr) insert_light(group, node->light);
    }
    // The global lights take fresh slots for each group: with two groups, three global lights use
    // six of the 255 entries.
    if (g_light_manager != nullptr)
      for (const point_light* p = g_light_manager->point_lights().first; p != nullptr; p = p->next)
        insert_light(group, p->values);
  }
}

void light_grids_release(void*) {
  for (light_group* group : all_groups()) destroy_grid(group);
}

void lighting_visitor::visit(uint32_t light_index) {
  if (count >= lighting_visitor_capacity || light_index >= g_frame_light_table.count) return;
  const frame_light_entry& e = g_frame_light_table.entries[light_index];
  const float dx = static_cast<float>(static_cast<double>(centre.x) - static_cast<double>(e.x));
  const float dy = static_cast<float>(static_cast<double>(centre.y) - static_cast<double>(e.y));
  const float dz = static_cast<float>(static_cast<double>(centre.z) - static_cast<double>(e.z));
  const float d2 = static_cast<float>(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy +
                                      static_cast<double>(dz) * dz);
  // Converting a float of 2^64 or more to uint64_t is undefined, so such distances are dropped;
  // the negated test drops NaN too.
  if (!(d2 < two_to_64)) return;
  candidates[count++] = {light_index, static_cast<uint32_t>(static_cast<uint64_t>(d2)), d2};
}

void instance_light_select(lit_instance* instance, const vector3d& centre, float radius, uint32_t* count) {
  light_group* group = current_group;
  if (group == nullptr || instance->description == nullptr) return;
  // The light-group byte names a link of the group's list head (1: its
  // forward link); anything else names no list.
  const int g = static_cast<int>(instance->description->flags >> 24) - 1;
  if (g < 0 || g > 1) return;
  const light_link* first = g == 0 ? group->next : group->prev;
  if (first == group || group->grid == nullptr) return;

  lighting_visitor visitor(centre);
  subdivision_visit_sphere_box(group->grid, centre, radius, visitor, grid_query_tag);

  const uint32_t n = std::min(visitor.count, instance_max_lights);
  // Only the first n places need ordering: of 20 candidates, the 8 with the smallest keys come
  // first and the rest stay unsorted.
  std::partial_sort(visitor.candidates, visitor.candidates + n, visitor.candidates + visitor.count,
                    [](const lighting_visitor::candidate& a, const lighting_visitor::candidate& b) {
                      return a.key < b.key;
                    });
  // Table indices stop at 254, so the narrowing to a byte loses nothing.
  for (uint32_t i = 0; i < n; ++i) instance->chosen[i] = static_cast<uint8_t>(visitor.candidates[i].index);
  instance->chosen_count = static_cast<uint8_t>(n);
  if (count != nullptr) *count = n;
}

uint32_t instance_light_setup(uint32_t* count, lit_instance* instance, uint32_t, const vector3d& centre, float,
                              float radius_scale) {
  light_instance_description* d = instance->description;
  // The low 24 flag bits are kept. This and the current group must be set before the selection,
  // which reads both.
  d->flags = (d->flags & 0x00FFFFFFu) | 0x01000000u;
  current_group = instance->group_property != nullptr ? instance->group_property : light_group_world_default();
  if (g_light_manager != nullptr) {
    vector3d c = centre;
    float radius = d->bounding_radius;
    if (instance->offset_property != nullptr) {
      const float* o = instance->offset_property;
      c = vector3d(c.x + o[0], c.y + o[1], c.z + o[2]);
      radius = o[3];
    }
    instance_light_select(instance, c, radius * radius_scale, count);
  }
  return *count;
}
