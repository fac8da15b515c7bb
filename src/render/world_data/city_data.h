#pragma once
// The city side of the world data: mesh maps, city level-of-detail lists,
// decal materials, the list of buildings, environment boxes, cosmetic
// environment sets and the generic block map, as the resource handlers load
// them in place.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "physics/collision/subdivision/embedded_tree.h"
#include "render/world_data/world_data_members.h"
#include "resources/mash/mash_ptr_vector.h"
#include "resources/mash/mash_string_array.h"

struct mash_info;
struct Environment;

// One slot of a mesh map: the meshes it names and 12 plain bytes.
struct meshmap_slot {
  mash_record_vector<named_reference> meshes;
  uint8_t plain[12];
};
static_assert(sizeof(meshmap_slot) == 32);

// Type 37: 520 bytes.
struct Meshmap {
  uint32_t name;
  meshmap_slot slots[16];
  uint32_t plain516;

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
};
static_assert(sizeof(Meshmap) == 520);

// One level-of-detail record: 72 bytes. The record of a district's LOD is
// named after the district. Its shadow byte is the district-loaded byte that
// district streaming keeps: while the district's own meshes are drawn its
// LOD only casts shadows; while the district is away the LOD is drawn.
struct city_lod_record {
  mString name;
  float position[3];     // 12: where the LOD's instance is placed
  named_reference mesh;  // 24: null mesh: nothing to draw
  uint8_t casts_shadow;  // 32
  uint8_t name_flag;     // 33: set from the name when the renderer refreshes the list
  uint8_t plain34[38];
};
static_assert(sizeof(city_lod_record) == 72);
static_assert(offsetof(city_lod_record, position) == 12);
static_assert(offsetof(city_lod_record, mesh) == 24);
static_assert(offsetof(city_lod_record, casts_shadow) == 32);
static_assert(offsetof(city_lod_record, name_flag) == 33);

// Type 39: 24 bytes.
struct CityLODs {
  uint32_t name;
  mash_record_vector<city_lod_record> records;

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
};
static_assert(sizeof(CityLODs) == 24);

// Type 34: 24 bytes; its elements are mashable objects of any class.
struct QNDecalMaterial {
  uint32_t name;
  mash_ptr_vector<mash_virtual_base> materials;

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
};
static_assert(sizeof(QNDecalMaterial) == 24);

// Type 41: 40 bytes.
struct AllBuildings {
  uint32_t name;
  mash_string_array names;     // 4
  mash_vector<uint32_t> words;  // 24

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
};
static_assert(sizeof(AllBuildings) == 40);
static_assert(offsetof(AllBuildings, words) == 24);

// A named environment box (16 bytes): the environment it names (by name,
// resolved once the set has loaded, and replaceable by a script) and its
// leaf in the set's subdivision tree, whose user word points back here.
struct environment_box {
  uint32_t environment_name;  // 0
  uint32_t name;              // 4
  Environment* environment;   // 8
  void* leaf;                 // 12: null until the set's tree binds it
};
static_assert(sizeof(environment_box) == 16);
static_assert(offsetof(environment_box, environment) == 8);

// Type 78: 76 bytes. Its tree's leaf i is box i's leaf.
struct environment_box_set {
  uint32_t name;
  void* owner;                                   // 4: the region it is bound to
  embedded_subdivision_tree collision;           // 8
  mash_record_vector<environment_box> boxes;     // 56: in loading order

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
  // Owner = the region; leaf i's user word = box i and box i's leaf = leaf
  // i; box i's environment = the loaded Environment of its name in the
  // current resource context (kept when none is loaded). Boxes past the
  // tree's leaves keep no leaf (reported).
  void bind(void* owner_region);
  // The first box of that name (in loading order), or null.
  environment_box* find_box(uint32_t name_hash) const;
};
static_assert(sizeof(environment_box_set) == 76);
static_assert(offsetof(environment_box_set, collision) == 8);
static_assert(offsetof(environment_box_set, boxes) == 56);

// Type 79: 24 bytes. The names come with the file; the list of resolved
// environments is made when a district pack binds the set to its region.
struct cosmetic_environments_set {
  uint32_t name;
  mash_vector<uint32_t> environment_names;  // 4
  std::vector<Environment*>* resolved;     // 20: null in the file

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
  // Resolves every name in the current resource context, then makes the
  // list exactly environment_count long (dropping from the end or
  // appending nulls). A list from an earlier binding is replaced.
  void resolve(uint32_t environment_count);
};
static_assert(sizeof(cosmetic_environments_set) == 24);
static_assert(offsetof(cosmetic_environments_set, resolved) == 20);

// The road network's records as the block map holds them (the street
// graph that traffic and the sidewalk code read).

// A road segment: 56 bytes. Direction 0 runs from point b to point a,
// direction 1 from a to b; side d's flags govern the lanes of direction d.
struct road_segment {
  static constexpr uint16_t none = 0xffff;
  static constexpr uint8_t side_open = 0x1;    // a node is missing at one end (set at load)
  static constexpr uint8_t side_closed = 0x2;  // from the data
  static constexpr uint8_t flag_one_lane_fewer = 0x2;

  uint16_t point_a;            // 0: indices into the points
  uint16_t point_b;            // 2
  uint16_t intersection[2];    // 4: at point a, at point b (not below the count: none)
  uint16_t node[2][2];         // 8: [end][side], 65535 = none
  uint16_t profile;            // 16
  uint8_t plain18[2];
  uint8_t side_flags[2];       // 20
  uint8_t crossing[2];         // 22: at end a, at end b (0 none, 1 along the corners, else square)
  uint8_t plain24[6];
  uint8_t flags;               // 30
  int8_t signal_slot[2];       // 31: the approach of each end in its intersection's signal row
  uint8_t plain33[3];
  void* sidewalk_cache;        // 36: the sidewalk code's; 0 once loaded
  float value40;               // 0.0 once loaded
  uint8_t plain44[4];
  uint16_t index;              // 48: the segment's own index
  uint8_t plain50;
  uint8_t fake_ped_count;      // 51: 0 once loaded
  mash_vector<uint16_t>* lists;  // 52: the lane lists of direction 0 and 1
};
static_assert(sizeof(road_segment) == 56);
static_assert(offsetof(road_segment, intersection) == 4);
static_assert(offsetof(road_segment, node) == 8);
static_assert(offsetof(road_segment, profile) == 16);
static_assert(offsetof(road_segment, side_flags) == 20);
static_assert(offsetof(road_segment, crossing) == 22);
static_assert(offsetof(road_segment, flags) == 30);
static_assert(offsetof(road_segment, signal_slot) == 31);
static_assert(offsetof(road_segment, sidewalk_cache) == 36);
static_assert(offsetof(road_segment, index) == 48);
static_assert(offsetof(road_segment, fake_ped_count) == 51);
static_assert(offsetof(road_segment, lists) == 52);

struct road_node_state;

// A road node: the corner of a block where the sidewalks of two segments
// meet. 20 bytes.
struct road_node {
  static constexpr uint8_t flag_disabled = 0x2;

  uint16_t segment[2];     // 0: first and second segment
  uint16_t plain4;
  uint8_t plain6[2];
  uint8_t plain8[3];
  uint8_t flags;           // 11
  road_node_state* state;  // 12: null once loaded; built with the lanes
  float value16;           // 0.0 once loaded
};
static_assert(sizeof(road_node) == 20);
static_assert(offsetof(road_node, flags) == 11);
static_assert(offsetof(road_node, state) == 12);

// A road intersection: its point, its signal row (the number of signalled
// approaches) and the segments that meet there. 20 bytes.
struct road_intersection {
  uint16_t point;
  uint8_t signal_row;
  uint8_t plain3;
  mash_vector<uint16_t> segments;  // 4
};
static_assert(sizeof(road_intersection) == 20);
static_assert(offsetof(road_intersection, segments) == 4);

// A road profile: the cross-section of a segment. 36 bytes.
struct road_profile {
  static constexpr uint8_t flag_open = 0x1;        // closures keep their lanes; pass-through junctions
  static constexpr uint8_t flag_lanes = 0x2;       // carries lanes
  static constexpr uint8_t flag_single_lane = 0x4; // one lane a direction, on the axis
  static constexpr uint8_t flag_restricted = 0x8;  // left out of lane searches unless allowed

  float median_offset;     // 0: axis to the innermost lane edge of a two-way road
  float road_width;        // 4: one direction's
  float sidewalk_width;    // 8
  uint8_t plain12[5];
  uint8_t one_way;         // 17: 1 = one-way
  uint8_t one_way_sense;   // 18: 255 = the lanes run in direction 0
  uint8_t plain19[5];
  float crossing_width[2]; // 24: at end a, at end b
  uint8_t flags;           // 32
  uint8_t plain33[3];
};
static_assert(sizeof(road_profile) == 36);
static_assert(offsetof(road_profile, sidewalk_width) == 8);
static_assert(offsetof(road_profile, one_way) == 17);
static_assert(offsetof(road_profile, one_way_sense) == 18);
static_assert(offsetof(road_profile, crossing_width) == 24);
static_assert(offsetof(road_profile, flags) == 32);

// Type 12 ("GenBlockMap"): 148 bytes.
struct gb_map {
  uint32_t name;
  uint8_t plain4[8];
  mash_vector<vector3d> points;                    // 12
  mash_record_vector<road_segment> segments;       // 28
  mash_record_vector<road_node> nodes;             // 48
  // UVPath objects (render/materials/nodes/transform_nodes.h).
  mash_ptr_vector<mash_virtual_base> uv_paths;     // 68
  mash_record_vector<road_intersection> intersections;  // 88
  mash_record_vector<road_profile> profiles;       // 108
  float bounds[3];                                 // 128: FLT_MAX once loaded
  uint8_t plain140[8];

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
};
static_assert(sizeof(gb_map) == 148);
static_assert(offsetof(gb_map, points) == 12);
static_assert(offsetof(gb_map, segments) == 28);
static_assert(offsetof(gb_map, nodes) == 48);
static_assert(offsetof(gb_map, uv_paths) == 68);
static_assert(offsetof(gb_map, intersections) == 88);
static_assert(offsetof(gb_map, profiles) == 108);
static_assert(offsetof(gb_map, bounds) == 128);
