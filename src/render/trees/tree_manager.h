#pragma once
// The tree manager: the species loaded from the game pack's tree models,
// the seeds they are grown with, and the pool of placed tree instances,
// bucketed by the region they stand in. Trees are not entities; district
// streaming places a region's trees when the district loads and removes
// them when it unloads (regions are opaque here).

#include <cstdint>
#include <string>
#include <vector>

#include "core/math/vector3d.h"
#include "render/trees/tree_effect.h"
#include "speedtree/speedtree_tree.h"

struct matrix4x4;
struct nglFXEffect;
struct speedtree_collection;
struct tree_record;
struct tree_species;
struct tree_species_buffers;

// One placed tree. Positions are in the tree kit's frame (y and z of the
// game's frame swapped).
struct alignas(16) tree_instance {
  float position[4];  // (game x, game z, game y, 0)
  float sphere[4];    // the kit box's centre (its own frame) and radius x scale x 1.1
  float rotation;     // degrees
  float scale;
  uint32_t wind_group;  // 0-6
  void* region;
  const tree_record* record;  // stored by the placer
  tree_instance* next;  // the free list's, the bucket's or a retired list's link

  // The kit's instance of the species' tree, made when the record is taken
  // from the pool and destroyed when it goes back.
  tree_kit_tree& kit() { return *reinterpret_cast<tree_kit_tree*>(kit_storage); }
  bool kit_live = false;
  alignas(8) unsigned char kit_storage[sizeof(tree_kit_tree)];
};

// A seed line of "SpeedTreeSeed": a species name and the seed of each variant.
struct tree_seed {
  std::string name;
  uint32_t seeds[2];
};

// A tree material: ambient, diffuse, specular and emissive colours
// (r, g, b, a) and a shininess.
struct tree_material {
  float colours[4][4];
  float shininess;
};
// White, shininess 5.
void tree_material_reset(tree_material& m);
// From the kit's 13 floats: four (r, g, b) triples (alpha 1), then the
// shininess. A null array leaves the material as it is.
void tree_material_set(tree_material& m, const float* kit_material);

// The file name of a texture path without its folders and extension; false
// (out untouched) for a null pointer, a path without a '.' or a name that
// does not fit out_size bytes.
bool tree_texture_name_base(const char* path, char* out, uint32_t out_size);

// One variant of a loaded species, with its instances in up to 16 buckets
// (one per region).
struct tree_species {
  static constexpr uint32_t bucket_count = 16;
  struct bucket {
    uint32_t key;  // the region's address; 0 = free
    tree_instance* first;
    uint32_t count;
  };
  // Fresh materials, an empty kit tree and empty buckets; sets the kit's
  // two drop distances (50, 70).
  tree_species();
  ~tree_species();
  tree_species(const tree_species&) = delete;
  tree_species& operator=(const tree_species&) = delete;

  uint32_t word0 = 0;  // what it holds is not known; nothing reads it
  tree_kit_tree* kit = nullptr;
  uint32_t name_hash = 0;
  uint32_t identifier = 0;  // name hash + variant
  uint32_t variant = 0;
  uint32_t seed = 0;
  int32_t species_index = 12;
  const uint8_t* model_data = nullptr;  // the tree model (type 96) in the game pack
  uint32_t model_size = 0;
  bucket buckets[bucket_count] = {};
  // The last record of each bucket's list (its first instance: later ones
  // go in front), so a region retires without a walk of its list.
  tree_instance* bucket_last[bucket_count] = {};
  tree_material materials[3];  // branch, frond, leaf
  // The kit's geometry as captured at set-up; the kit's own copy is gone.
  tree_kit_geometry geometry;
  bool has_geometry = false;
  // The kit tree's box as a sphere of scale 1 (centre, half diagonal),
  // read from the kit on the first instance: every instance shares it.
  bool sphere_known = false;
  float box_centre[3] = {};
  float box_half_length = 0.0f;
  // The texture names the kit reported: bark, composite leaves, billboard.
  std::string texture_names[3];
  // The device buffers, far-tree tables and texture slots (tree_buffers.h).
  tree_species_buffers* buffers = nullptr;
  tree_effect_handles effect = {};
  tree_lighting lighting = {};
};

// The 15 subdivision nodes (regions) near the visitor's centre this frame.
struct tree_node_list {
  static constexpr uint32_t capacity = 15;
  void* nodes[capacity];
  uint32_t count;
};
tree_node_list& tree_near_nodes();

class SpeedTreeManager {
 public:
  static constexpr uint32_t pool_capacity = 2000;
  static constexpr uint32_t seed_capacity = 30;
  static constexpr uint32_t species_capacity = 7;

  struct species_entry {
    uint32_t name_hash;
    tree_species* variants[2];
  };

  // Collects the near regions of a frame into tree_near_nodes().
  struct visitor_t {
    // Appends a node not yet listed while the list has room; 0 (go on).
    int32_t visit(void* node);
  };

  SpeedTreeManager() = default;
  ~SpeedTreeManager();
  SpeedTreeManager(const SpeedTreeManager&) = delete;
  SpeedTreeManager& operator=(const SpeedTreeManager&) = delete;

  // The 2000 instances, all free, the last record first (an earlier pool
  // is dropped with every instance it held).
  void create_instance_pool();
  // Triples of a species name and the seeds of variants 0 and 1, separated
  // by spaces, tabs and line ends, read within [text, text + size); a seed
  // the text lacks counts as 0. At most 30.
  void parse_seeds(const char* text, uint32_t size);
  // The variant of a loaded species, or the species loaded from its tree
  // model in the game pack (both variants, with the seeds of the seed line
  // of the same name, 0 without one); null for no name, no model or a full
  // table of 7.
  tree_species* find_or_load_species(const char* name, uint32_t variant);
  // Loads a species whose tree data are at hand (both variants set up by
  // the kit); the same null cases.
  tree_species* load_species_from(const char* name, uint32_t variant, const uint8_t* data, uint32_t size);
  // An instance of the species under a bucket key (the region's address),
  // or null when the pool is empty or the species already holds 16 other
  // keys (the pool unchanged).
  tree_instance* create_instance(tree_species* species, void* region, const vector3d& position, float rotation,
                                 float scale);
  void set_shader(void* shader) { tree_shader = shader; }
  // The tree effect's parameters on both variants of every loaded species
  // (and on those loaded later).
  void bind_effect(nglFXEffect* effect);
  // Refreshes the instance records of every species: each placed tree an
  // instance of its species' kit tree again, with the species' sphere at
  // its scale, its position and level of detail kept.
  void refresh_instances();
  // Every instance of the region is retired: onto the pending list, free
  // again two recycles later (a frame's draws may still hold them).
  void remove_region(void* region);
  // The retired list of the last frame goes back to the pool (their kit
  // objects destroyed) and the pending list takes its place.
  void recycle_instances();

  // The far trees of both variants of every loaded species, again from the
  // world's collection (none without one: the buckets empty).
  void rebuild_region_billboards();

  // Back to the state of a fresh run (no pool, no species, not initialised).
  void reset();

  uint32_t free_instances() const;
  uint32_t instances_in_use() const { return in_use; }
  const std::vector<tree_seed>& seed_list() const { return seeds; }
  uint32_t loaded_species() const { return species_count; }
  const species_entry* species_table() const { return species; }
  // The table entry of a name hash, or null.
  const species_entry* find_entry(uint32_t name_hash) const;

  uint32_t initialised = 0;
  uint32_t failed = 0;
  uint32_t instance_count = 0;  // placed instances
  bool shader_looked_up = false;
  void* tree_shader = nullptr;

 private:
  void destroy_pool();

  std::vector<tree_seed> seeds;
  species_entry species[species_capacity] = {};
  uint32_t species_count = 0;
  tree_instance* pool = nullptr;
  tree_instance* free_list = nullptr;
  tree_instance* current_list = nullptr;  // retired a frame ago
  tree_instance* pending_list = nullptr;  // retired this frame
  uint32_t in_use = 0;
  nglFXEffect* bound_effect = nullptr;
};

// Sets a variant's kit tree up from its tree data, captures its geometry
// into the species' copy and its device buffers (the kit then drops its
// own) and finds its textures. False when the data do not load
// or compute: the species keeps no geometry.
bool tree_species_setup(tree_species& species, const uint8_t* data, uint32_t size, uint32_t seed,
                        int32_t species_index, uint32_t variant);

// The frame's kit update: the kit's camera from the matrix (position row
// and z axis, used as given) or, without one, from the current view with y
// and z swapped; then the wind at a quarter of the performance counter's
// time since the first call, strength 0 and direction (1, 0, 0), unless
// the wind is frozen.
void tree_frame_update(const matrix4x4* camera);
void tree_wind_freeze(bool frozen);
// The whole per-frame tree update: the near regions around the centre (the
// hero), the kit update, every instance's level of detail, then the
// retired lists recycled.
void tree_manager_frame(const vector3d& centre);
// The wind clock starts again on the next frame update (a new run).
void tree_frame_clock_reset();

// The tree clock the game frame feeds, last in its step: the previous time
// takes the current one and the current one becomes the game time in
// seconds. The first call also starts the wind's state afresh.
struct speedtree_clock_state {
  float previous;
  float current;
  bool started;
};
void speedtree_update_clock(float game_time);
const speedtree_clock_state& speedtree_clock();

// Shut-down: every species and instance (and so every kit object) goes, the
// wind and the kit start afresh and the clocks stop.
void tree_manager_shutdown();

// The process-wide tree manager.
SpeedTreeManager& speedtree_manager();

// ---- the world's tree collection and district streaming ----

// The collection the game holds for the world (null: none). The world sets
// it once its pack has loaded; releasing the collection clears it.
speedtree_collection* world_tree_collection();
void tree_collection_set(speedtree_collection* collection);
// Finds the world's collection in the current resource context (type 7,
// named as the world), orders it by the world's regions (region_count of
// them; region_index answers a region name's index, negative for none) and
// holds it; null when there is none.
speedtree_collection* tree_collection_bind_world(const char* world_name, uint32_t region_count,
                                                 int32_t (*region_index)(uint32_t region_name));
bool tree_collection_present();

// Places the trees the world's collection holds for a region index, as
// instances of that region (a district pack has loaded). An index the
// collection has no slot for places nothing, with a report.
void tree_region_place(uint32_t region_index, void* region);
// Removes the tree instances of a region (its district unloads), whether
// or not the world still holds a collection.
void tree_region_remove(void* region);
