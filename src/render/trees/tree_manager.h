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

struct speedtree_collection;
struct tree_record;

// One placed tree. Positions are in the tree kit's frame (y and z of the
// game's frame swapped).
struct alignas(16) tree_instance {
  float position[4];  // (game x, game z, game y, 0)
  float rotation;     // degrees
  float scale;
  uint32_t wind_group;  // 0-6
  void* region;
  const tree_record* record;  // stored by the placer
  tree_instance* next;
  // TODO(render): the bounding sphere and the kit's instance object come
  // with the tree kit's geometry.
};

// A seed line of "SpeedTreeSeed": a species name and the seed of each variant.
struct tree_seed {
  std::string name;
  uint32_t seeds[2];
};

// One variant of a loaded species, with its instances in up to 16 buckets
// (one per region).
struct tree_species {
  static constexpr uint32_t bucket_count = 16;
  struct bucket {
    uint32_t key;  // the region's address; 0 = free
    tree_instance* first;
    uint32_t count;
  };
  uint32_t name_hash;
  uint32_t variant;
  uint32_t seed;
  const uint8_t* model_data;  // the tree model (type 96) in the game pack
  uint32_t model_size;
  bucket buckets[bucket_count];
  // TODO(render): the kit's tree object, materials and device buffers.
};

class SpeedTreeManager {
 public:
  static constexpr uint32_t pool_capacity = 400;
  static constexpr uint32_t seed_capacity = 30;
  static constexpr uint32_t species_capacity = 7;

  struct species_entry {
    uint32_t name_hash;
    tree_species* variants[2];
  };

  SpeedTreeManager() = default;
  ~SpeedTreeManager();
  SpeedTreeManager(const SpeedTreeManager&) = delete;
  SpeedTreeManager& operator=(const SpeedTreeManager&) = delete;

  // The 400 instances, all free (an earlier pool is dropped).
  void create_instance_pool();
  // Triples of a species name and the seeds of variants 0 and 1, separated
  // by spaces, tabs and line ends; at most 30, to the end of the text.
  void parse_seeds(const char* text, uint32_t size);
  // The variant of a loaded species, or the species loaded from its tree
  // model in the game pack (both variants, with the seeds of the seed line
  // of the same name, 0 without one); null for no name, no model or a full
  // table of 7.
  tree_species* find_or_load_species(const char* name, uint32_t variant);
  // An instance of the species for the region, or null when the pool is
  // empty or the species already holds 16 other regions.
  tree_instance* create_instance(tree_species* species, void* region, const vector3d& position, float rotation,
                                 float scale);
  void set_shader(void* shader) { tree_shader = shader; }
  // Refreshes the instance records of every species.
  void refresh_instances();
  // Every instance of the region goes back to the pool.
  void remove_region(void* region);

  // Back to the state of a fresh run (no pool, no species, not initialised).
  void reset();

  uint32_t free_instances() const;
  const std::vector<tree_seed>& seed_list() const { return seeds; }
  uint32_t loaded_species() const { return species_count; }

  uint32_t initialised = 0;
  uint32_t failed = 0;
  uint32_t instance_count = 0;  // placed instances
  bool shader_looked_up = false;
  void* tree_shader = nullptr;

 private:
  std::vector<tree_seed> seeds;
  species_entry species[species_capacity] = {};
  uint32_t species_count = 0;
  tree_instance* pool = nullptr;
  tree_instance* free_list = nullptr;
};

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
