#pragma once
// The frame's dynamic point lights as the material shaders read them: a
// table of at most 255 lights rebuilt once per frame, a spatial grid per
// light group, and the nearest lights chosen for each drawn instance.
//
// The game's render step installs both callbacks on the frame's scene: the
// rebuild in slot 0 (before the scene is drawn), the release in slot 4
// (after it). Main thread only.

#include <cstddef>
#include <cstdint>

#include "core/math/vector3d.h"
#include "render/lights/subdivision_tree.h"

// ---- the frame light table ----

struct frame_light_entry {
  float x, y, z;
  float radius;
  uint32_t values[4];  // colour and parameters as the shaders read them
};
static_assert(sizeof(frame_light_entry) == 32);

inline constexpr uint32_t frame_light_capacity = 255;

struct frame_light_table {
  frame_light_entry entries[frame_light_capacity];
  uint32_t count;
};
static_assert(offsetof(frame_light_table, count) == 255 * 32);

// Entry i is the i-th light inserted this frame.
extern frame_light_table g_frame_light_table;

// ---- light groups ----

// The two links a list head shares with its nodes.
struct light_link {
  light_link* next;
  light_link* prev;
};

struct light_node : light_link {
  uint32_t unused;
  uint32_t disabled;    // 0: the light is on
  const float* light;   // its eight values (position, radius, four more)
};

// A circular doubly linked list of lights, headed by the group itself, and
// its grid of light indices, present only between a frame's rebuild and
// release. Groups take part in the frame once registered.
struct light_group : light_link {
  subdivision_tree* grid;
};

// An empty group (its list points at itself), not registered.
void light_group_init(light_group* group);
// Joins and leaves the process's list of groups. A registered group must
// leave before it goes away.
void light_group_register(light_group* group);
void light_group_unregister(light_group* group);
// Links a node at the end of the group's list, and takes one out of the
// list it is in.
void light_group_add(light_group* group, light_node* node);
void light_node_remove(light_node* node);
// The world's default group (registered on first use).
light_group* light_group_world_default();
// The group the last instance set-up made current (null before any).
light_group* light_group_current();

// ---- the frame callbacks ----

// Resets and refills the light table and gives every light group a new grid:
// each group's lights that are on, then the global chain (the light
// manager's point lights), inserted again for every group. Lights beyond the
// 255th are left out.
void frame_light_rebuild(void* data);
// Destroys every light group's grid.
void light_grids_release(void* data);
// A new grid bounded by the world's regions, or by (-1000, -1000, -1000) to
// (1000, 1000, 1000) when the game has no region table.
subdivision_tree* light_grid_create();

// ---- per-instance selection ----

inline constexpr uint32_t instance_max_lights = 8;

// What the light selection reads and writes of a drawn instance.
// TODO(render): the drawn instance that carries these; nglMeshInstance has
// no light-group byte or property table, and nothing calls the set-up.
struct light_instance_description {
  uint32_t flags;  // top byte: the light-group byte
  float bounding_radius;
};
struct lit_instance {
  light_instance_description* description;
  light_group* group_property;   // the light-group property; null when absent
  const float* offset_property;  // the light-offset property (four floats); null when absent
  uint8_t chosen[instance_max_lights];
  uint8_t chosen_count;
};

// The instance's light set-up before its draw (TODO(render): when the
// material shaders' instance light preparation calls it is not known, so
// nothing does; their draws take their lights from the environment): marks its light-group byte 1,
// makes its group current (its property, else the world's default), and,
// while the light manager exists, selects its lights around the centre
// (moved by its light-offset property) with its light-offset radius (else
// its bounding radius) times radius_scale; the given radius is not used.
// Answers *count, which the selection sets.
uint32_t instance_light_setup(uint32_t* count, lit_instance* instance, uint32_t unused, const vector3d& centre,
                              float radius, float radius_scale);
// Chooses the at most 8 lights of the current group nearest the centre,
// nearest first, into the instance's chosen lights and *count. An instance
// whose group is empty (or has no grid) keeps what it had.
void instance_light_select(lit_instance* instance, const vector3d& centre, float radius, uint32_t* count);

// The candidates of one selection.
inline constexpr uint32_t lighting_visitor_capacity = 512;
class lighting_visitor : public subdivision_item_visitor {
 public:
  struct candidate {
    uint32_t index;
    uint32_t key;  // the squared distance truncated to an integer (low 32 bits)
    float distance_squared;
  };
  explicit lighting_visitor(const vector3d& query_centre) : centre(query_centre) {}
  // Adds the light of that table index, when its squared distance is below 2^64.
  void visit(uint32_t light_index) override;

  candidate candidates[lighting_visitor_capacity];
  uint32_t count = 0;
  vector3d centre;
};
