#include "render/trees/tree_manager.h"

#include <strings.h>

#include <cstdlib>

#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "crt/crt.h"
#include "render/trees/speedtree_collection.h"
#include "render/trees/tree_forest.h"
#include "resources/keys/resource_key.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/partitions/resource_partition.h"

namespace {

constexpr uint32_t tree_model_type = 96;  // speedtree_spt
constexpr uint32_t tree_collection_type = 7;

speedtree_collection* held_collection = nullptr;

bool is_seed_separator(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// A seed: the decimal digits of the token (a leading sign allowed), as a
// 32-bit value; a token that is no number counts as 0, reported.
uint32_t seed_value(const std::string& token) {
  char* end = nullptr;
  long long v = std::strtoll(token.c_str(), &end, 10);
  if (end == token.c_str() || *end != '\0') {
    debug_printf("SpeedTreeSeed: \"%s\" is not a seed; 0 is used\n", token.c_str());
    return 0;
  }
  return static_cast<uint32_t>(v);
}

}  // namespace

SpeedTreeManager& speedtree_manager() {
  static SpeedTreeManager manager;
  return manager;
}

SpeedTreeManager::~SpeedTreeManager() { reset(); }

void SpeedTreeManager::reset() {
  for (uint32_t i = 0; i < species_count; ++i) {
    delete species[i].variants[0];
    delete species[i].variants[1];
  }
  for (auto& entry : species) entry = {};
  species_count = 0;
  delete[] pool;
  pool = nullptr;
  free_list = nullptr;
  seeds.clear();
  initialised = 0;
  failed = 0;
  instance_count = 0;
  shader_looked_up = false;
  tree_shader = nullptr;
}

void SpeedTreeManager::create_instance_pool() {
  // Instances of an earlier pool no longer exist; the buckets forget them.
  for (uint32_t i = 0; i < species_count; ++i)
    for (tree_species* s : species[i].variants)
      if (s != nullptr)
        for (auto& b : s->buckets) b = {};
  delete[] pool;
  pool = new tree_instance[pool_capacity]();
  free_list = nullptr;
  for (uint32_t i = pool_capacity; i > 0; --i) {
    pool[i - 1].next = free_list;
    free_list = &pool[i - 1];
  }
  instance_count = 0;
}

uint32_t SpeedTreeManager::free_instances() const {
  uint32_t n = 0;
  for (const tree_instance* i = free_list; i != nullptr; i = i->next) ++n;
  return n;
}

void SpeedTreeManager::parse_seeds(const char* text, uint32_t size) {
  if (text == nullptr) return;
  std::vector<std::string> triple;
  uint32_t at = 0;
  while (at < size && seeds.size() < seed_capacity) {
    while (at < size && is_seed_separator(text[at])) ++at;
    uint32_t start = at;
    while (at < size && text[at] != '\0' && !is_seed_separator(text[at])) ++at;
    if (at == start) break;  // the end of the text, or a terminator
    triple.emplace_back(text + start, at - start);
    if (triple.size() == 3) {
      seeds.push_back({triple[0], {seed_value(triple[1]), seed_value(triple[2])}});
      triple.clear();
    }
  }
}

tree_species* SpeedTreeManager::find_or_load_species(const char* name, uint32_t variant) {
  if (name == nullptr || variant > 1) return nullptr;
  uint32_t hash = compute_string_hash(name);
  for (uint32_t i = 0; i < species_count; ++i)
    if (species[i].name_hash == hash) return species[i].variants[variant];
  if (species_count == species_capacity || hash == 0) return nullptr;

  worldly_pack_slot* game = resource_partition_first_slot(0);
  if (game == nullptr || game->directory == nullptr) return nullptr;
  resource_entry* model = game->directory->find_in_type(resource_key(hash, tree_model_type));
  if (model == nullptr || model->data == nullptr) return nullptr;

  uint32_t variant_seeds[2] = {0, 0};
  for (const tree_seed& s : seeds)
    if (strcasecmp(s.name.c_str(), name) == 0) {
      variant_seeds[0] = s.seeds[0];
      variant_seeds[1] = s.seeds[1];
      break;
    }
  species_entry& entry = species[species_count++];
  entry.name_hash = hash;
  for (uint32_t v = 0; v < 2; ++v) {
    auto* s = new tree_species();
    s->name_hash = hash;
    s->variant = v;
    s->seed = variant_seeds[v];
    s->model_data = model->get_data();
    s->model_size = model->size;
    // TODO(render): the kit loads and computes the model with its seed.
    entry.variants[v] = s;
  }
  return entry.variants[variant];
}

tree_instance* SpeedTreeManager::create_instance(tree_species* s, void* region, const vector3d& p, float rotation,
                                                 float scale) {
  if (s == nullptr || free_list == nullptr) return nullptr;
  uint32_t key = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(region));
  tree_species::bucket* bucket = nullptr;
  for (auto& b : s->buckets)
    if (b.key == key) {
      bucket = &b;
      break;
    }
  if (bucket == nullptr)
    for (auto& b : s->buckets)
      if (b.key == 0) {
        b.key = key;
        bucket = &b;
        break;
      }
  if (bucket == nullptr) return nullptr;

  tree_instance* instance = free_list;
  free_list = instance->next;
  instance->next = bucket->first;
  bucket->first = instance;
  ++bucket->count;
  instance->position[0] = p.x;
  instance->position[1] = p.z;
  instance->position[2] = p.y;
  instance->position[3] = 0.0f;
  instance->rotation = rotation;
  instance->scale = scale;
  instance->wind_group = static_cast<uint32_t>(rand()) % 7u;
  instance->region = region;
  instance->record = nullptr;
  return instance;
}

void SpeedTreeManager::refresh_instances() {
  // TODO(render): the instances' render records are rebuilt from the
  // kit's geometry once trees draw.
}

void SpeedTreeManager::remove_region(void* region) {
  uint32_t key = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(region));
  if (key == 0) return;
  for (uint32_t i = 0; i < species_count; ++i)
    for (tree_species* s : species[i].variants) {
      if (s == nullptr) continue;
      for (auto& b : s->buckets) {
        if (b.key != key) continue;
        while (b.first != nullptr) {
          tree_instance* instance = b.first;
          b.first = instance->next;
          instance->region = nullptr;
          instance->record = nullptr;
          instance->next = free_list;
          free_list = instance;
          if (instance_count > 0) --instance_count;
        }
        b = {};
      }
    }
}

speedtree_collection* world_tree_collection() { return held_collection; }
void tree_collection_set(speedtree_collection* collection) { held_collection = collection; }
bool tree_collection_present() { return held_collection != nullptr; }

speedtree_collection* tree_collection_bind_world(const char* world_name, uint32_t region_count,
                                                 int32_t (*region_index)(uint32_t region_name)) {
  speedtree_collection* found = nullptr;
  if (world_name != nullptr && world_name[0] != '\0') {
    resource_key key(compute_string_hash(world_name), tree_collection_type);
    found = static_cast<speedtree_collection*>(resource_find(key, nullptr, nullptr));
  }
  if (found != nullptr) found->order_by_region(region_count, region_index);
  held_collection = found;
  return found;
}

void tree_region_place(uint32_t region_index, void* region) {
  if (held_collection != nullptr) speedtree_collection_place_region(*held_collection, region_index, region);
}

void tree_region_remove(void* region) {
  // Also without a collection: instances placed from one that has since
  // been released must not outlive their district.
  speedtree_manager().remove_region(region);
}
