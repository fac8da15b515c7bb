/*
 * Prepares the forest from two texts of the game pack and later turns stored tree records into
 * instances. The slot callback runs forest_setup once; after that a region's records go through
 * tree_spawn, which resolves the shader and the species name, to tree_place, which finds the
 * species and creates the instance. The state lives in the shared manager: initialised blocks a
 * second set-up, even after a failure, and failed blocks all placing.
 */
#include "render/trees/tree_forest.h"

#include <strings.h>

#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "render/trees/speedtree_collection.h"
#include "render/trees/tree_manager.h"
#include "render/trees/tree_wind.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/partitions/resource_partition.h"

namespace {

constexpr uint32_t seed_type = 97;  // speedtree_seed
constexpr uint32_t wind_type = 98;  // speedtree_wind
constexpr uint32_t wind_matrices = 7;
constexpr uint32_t wind_leaf_angles = 20;
constexpr uint32_t fx_code = 0x5846;  // "FX"
constexpr const char* fallback_species = "RedMaple_RT";

// A record's species index picks the entry, so the order must match the stored collections:
// inserting or moving a name would change the species of trees already saved.
const char* const species_names[12] = {
    "englishoak_rt",  "englishoak_rt_lg", "englishoak_rt_sm", "redmaple_rt",
    "redmaple_rt_lg", "redmaple_rt_sm",   "redmaple_rt_md",   "elmstocky_rt",
    "elmstock_rt",    "honeylocust",      "englishoak_rt_sp", "",
};

// The entry of a type named by a text in the game pack's own directory
// (its fall-backs are not searched), or null.
resource_entry* game_pack_entry(uint32_t type, const char* name) {
  worldly_pack_slot* game = resource_partition_first_slot(0);
  if (game == nullptr || game->directory == nullptr) return nullptr;
  pack_directory* d = game->directory;
  // The type indexes both first_index and count below, so it is checked before either is read.
  if (type >= resource_type_count) return nullptr;
  uint32_t hash = compute_string_hash(name);
  uint32_t first = d->first_index[type];
  // A type's entries lie in one run starting at first_index. They are matched by name hash alone,
  // and empty places in the run are skipped.
  for (uint32_t i = 0; i < d->count[type]; ++i) {
    resource_entry* e = d->entries[first + i];
    if (e != nullptr && e->name == hash) return e;
  }
  return nullptr;
}

}  // namespace

bool forest_setup_slot_callback(uint32_t event, pack_streamer* streamer, resource_pack_slot* slot,
                                time_budget* timer) {
  SpeedTreeManager& manager = speedtree_manager();
  if (event != pack_event_loaded || manager.initialised) return false;
  manager.create_instance_pool();
  forest_setup(manager);
  // Raised only after forest_setup, which returns at once when it finds the flag set.
  manager.initialised = 1;
  return false;
}

void forest_setup(SpeedTreeManager& manager) {
  if (manager.initialised || manager.failed) return;
  resource_entry* seeds = game_pack_entry(seed_type, "SpeedTreeSeed");
  if (seeds == nullptr || seeds->data == nullptr) {
    manager.failed = 1;
    return;
  }
  manager.parse_seeds(reinterpret_cast<const char*>(seeds->get_data()), seeds->size);

  resource_entry* wind = game_pack_entry(wind_type, "SpeedWind");
  if (wind == nullptr || wind->data == nullptr) {
    manager.failed = 1;
    return;
  }
  // A wind text that fails to parse is only reported and the forest goes on, unlike a missing one,
  // which marks the manager failed above.
  if (!tree_wind().load_from_text(reinterpret_cast<const char*>(wind->get_data()), wind->size))
    debug_printf("SpeedWind: %s; the wind keeps its settings\n", tree_wind().last_error().c_str());
  tree_wind().set_quantities(wind_matrices, wind_leaf_angles);

  // Only the first seven names become species; the rest yield none.
  for (const tree_seed& s : manager.seed_list()) manager.find_or_load_species(s.name.c_str(), 0);
}

const char* tree_species_name(uint32_t species_index) {
  return species_index < 12 ? species_names[species_index] : nullptr;
}

int32_t tree_species_index(const char* name) {
  // 12 doubles as the answer for no match, since tree_species_name gives null for it.
  if (name == nullptr || name[0] == '\0') return 12;
  // The table is lower case: a case-blind comparison is the lower-cased one.
  for (int32_t i = 0; i < 11; ++i)
    if (strcasecmp(name, species_names[i]) == 0) return i;
  return 12;
}

void speedtree_collection_place_region(const speedtree_collection& collection, uint32_t region_index,
                                       void* region) {
  if (region_index >= collection.regions.count) {
    debug_printf("tree collection: region %u has no slot (the collection has %u); no trees\n", region_index,
                 collection.regions.count);
    return;
  }
  const tree_region_record* slot = collection.regions.data[region_index];
  if (slot == nullptr) return;
  uint32_t first = slot->first_tree;
  uint32_t end = first + slot->tree_count;
  // When the run starts past the last record, the shortened end lies below first and the loop
  // places nothing.
  if (end > collection.trees.count) {
    debug_printf("tree collection: region %u names trees %u to %u of %u; the missing ones are skipped\n",
                 region_index, first, end - 1, collection.trees.count);
    end = collection.trees.count;
  }
  for (uint32_t i = first; i < end; ++i)
    if (collection.trees.data[i] != nullptr) tree_spawn(*collection.trees.data[i], region);
}

void tree_spawn(const tree_record& record, void* region) {
  SpeedTreeManager& manager = speedtree_manager();
  if (!manager.shader_looked_up) {
    // The game pack's context, or the current one when partition 0 has no slot.
    resource_context_scope scope(resource_partition_first_slot(0));
    void* effect = resource_find_by_type_code(compute_string_hash("SpeedTree_Shader"), fx_code, nullptr);
    if (effect != nullptr)
      manager.bind_effect(static_cast<nglFXEffect*>(effect));
    else
      manager.set_shader(nullptr);
    // Set whether or not the shader was found, so a pack without it is searched once and not again
    // for each tree.
    manager.shader_looked_up = true;
  }
  const char* name = tree_species_name(record.species_index());
  // Only a null name skips the tree. Index 11 gives an empty name, which goes on to tree_place and
  // ends at the fall-back species when no species answers to it.
  if (name == nullptr) {
    debug_printf("tree collection: a tree at (%d, %d, %d) has species %u, which has no name; it is skipped\n",
                 record.x, record.y, record.z, record.species_index());
    return;
  }
  // Records store quarter units: (40, -8, 1000) becomes (10, -2, 250).
  tree_place(manager, region, record.x * 0.25f, record.y * 0.25f, record.z * 0.25f, name, record.variant(),
             &record);
}

// Each coordinate is cut to whole thousandths, mixed in wrapping unsigned arithmetic and reduced
// to 0 to 49. The parts are simply added, so swapping coordinates gives the same hash. A
// coordinate must stay below about 2.1 million in size for the cast to int32_t to be defined.
uint32_t tree_position_hash(float x, float y, float z) {
  auto part = [](float value) -> uint32_t {
    int32_t n = static_cast<int32_t>(value * -1000.0f);
    uint32_t h = 1013904223u - static_cast<uint32_t>(n) * 1664525u;
    uint32_t t = static_cast<uint32_t>(static_cast<int32_t>(h) >> 10) ^ h;
    return t % 50u;
  };
  return part(x) + part(y) + part(z);
}

// The rotation is hash / 150 of a full turn and the scale (hash + 50) / 100. Over the hashes 0 to
// 147 that is 0 to 352.8 degrees and a scale of 0.5 to 1.97.
void tree_rotation_and_scale(uint32_t hash, float* rotation, float* scale) {
  double s = static_cast<double>(hash);
  *rotation = static_cast<float>(s * 0.006666666828095913 * 360.0);
  *scale = static_cast<float>((s + 50.0) * 0.009999999776482582);
}

void tree_place(SpeedTreeManager& manager, void* region, float x, float y, float z, const char* species_name,
                uint32_t variant, const tree_record* record) {
  if (!manager.initialised || manager.failed) return;
  tree_species* species = manager.find_or_load_species(species_name, variant);
  // The fall-back keeps the variant asked for; if the maple cannot be had either, the tree is
  // dropped without a message.
  if (species == nullptr) species = manager.find_or_load_species(fallback_species, variant);
  if (species == nullptr) return;
  float rotation;
  float scale;
  tree_rotation_and_scale(tree_position_hash(x, y, z), &rotation, &scale);
  // Null when the pool is empty or the species has no room for another region; the tree is then
  // not counted.
  tree_instance* instance = manager.create_instance(species, region, vector3d{x, y, z}, rotation, scale);
  if (instance == nullptr) return;
  // The instance keeps the record's address, not a copy of the record.
  instance->record = record;
  ++manager.instance_count;
}
