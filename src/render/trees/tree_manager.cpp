/*
 * Grows tree species from model data, hands out placed instances of them from a fixed pool, and
 * updates them once a frame. A species is loaded once by name hash in two variants, each with a
 * kit tree from which its instances are made. Instances hang in per-region buckets, so a whole
 * region can be retired at once. Retired records pass through a pending and a current list before
 * they are free again. The held world collection supplies far trees and region placement, and it
 * must be set before either is asked for. Instances have to be destroyed before the species whose
 * kit trees they refer to.
 */
#include "render/trees/tree_manager.h"

#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/debug/debug.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "core/time/hires_timer.h"
#include "render/city/entity_sphere_region_job_type.h"
#include "physics/collision/static_world/region_lists.h"
#include "render/city/view/world_view.h"
#include "crt/crt.h"
#include "render/trees/speedtree_collection.h"
#include "render/trees/tree_buffers.h"
#include "render/trees/tree_forest.h"
#include "render/trees/tree_wind.h"
#include "resources/resource_key.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/partitions/resource_partition.h"

namespace {

constexpr uint32_t tree_model_type = 96;  // speedtree_spt
constexpr uint32_t tree_collection_type = 7;

// Borrowed: replacing or clearing it here does not delete the collection. The far-tree tables are
// built from it, so a change shows there only after rebuild_region_billboards().
speedtree_collection* held_collection = nullptr;

bool is_seed_separator(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// A seed: the decimal digits of the token (a leading sign allowed), as a
// 32-bit value; a token that is no number counts as 0, reported.
uint32_t seed_value(const std::string& token) {
  char* end = nullptr;
  long long v = std::strtoll(token.c_str(), &end, 10);
  // The first test catches a token with no leading number, the second one with trailing
  // characters: "12a" stops at 'a' and counts as 0, not 12.
  if (end == token.c_str() || *end != '\0') {
    debug_printf("SpeedTreeSeed: \"%s\" is not a seed; 0 is used\n", token.c_str());
    return 0;
  }
  // Keeps the low 32 bits: "-1" becomes 4294967295 and "4294967301" becomes 5.
  return static_cast<uint32_t>(v);
}

// The far trees of a species from the world's collection, or none.
void far_trees_from_world(tree_species& s) {
  const speedtree_collection* c = held_collection;
  if (c != nullptr)
    tree_build_far_trees(s, c->trees.data, c->trees.count);
  else
    tree_build_far_trees(s, nullptr, 0);
}

}  // namespace

SpeedTreeManager& speedtree_manager() {
  static SpeedTreeManager manager;
  return manager;
}

// ---- materials and texture names ----

void tree_material_reset(tree_material& m) {
  for (auto& c : m.colours)
    for (float& v : c) v = 1.0f;
  m.shininess = 5.0f;
}

void tree_material_set(tree_material& m, const float* kit_material) {
  if (kit_material == nullptr) return;
  // The kit's triples are packed without alpha, so colour 2 reads floats 6, 7 and 8. The four
  // triples end at 11, which puts the shininess at 12.
  for (int c = 0; c < 4; ++c) {
    for (int k = 0; k < 3; ++k) m.colours[c][k] = kit_material[c * 3 + k];
    m.colours[c][3] = 1.0f;
  }
  m.shininess = kit_material[12];
}

bool tree_texture_name_base(const char* path, char* out, uint32_t out_size) {
  if (path == nullptr || out == nullptr || out_size == 0) return false;
  if (std::strchr(path, '.') == nullptr) return false;
  // Only a backslash counts as a folder separator; a forward slash would stay part of the name.
  const char* start = std::strrchr(path, '\\');
  start = start != nullptr ? start + 1 : path;
  // The first dot after the folders ends the name, so "trees\oak.bark.dds" gives "oak".
  const char* dot = std::strchr(start, '.');
  if (dot == nullptr) return false;  // the dot was in a folder's name
  size_t length = static_cast<size_t>(dot - start);
  // The extra byte is the terminator: "oak" needs an out_size of at least 4. The test comes before
  // the copy so that a refusal leaves out untouched.
  if (length + 1 > out_size) return false;
  std::memcpy(out, start, length);
  out[length] = '\0';
  return true;
}

// ---- species ----

tree_species::tree_species() {
  for (tree_material& m : materials) tree_material_reset(m);
  tree_kit_tree::set_drop_distances(50.0f, 70.0f);
  kit = new tree_kit_tree();
  tree_vertex_declarations_create();
}

// The kit tree dies here, so the instances made from it must already be gone; reset() destroys the
// pool first for this reason.
tree_species::~tree_species() {
  tree_species_buffers_release(buffers);
  delete kit;
}

// Runs the kit through load, settings, compute, geometry capture and buffer building, in that
// order. A false return leaves the object usable as a key but without geometry:
// load_species_from() still stores it in the table, so callers can receive a species whose
// has_geometry is false.
bool tree_species_setup(tree_species& s, const uint8_t* data, uint32_t size, uint32_t seed, int32_t species_index,
                        uint32_t variant) {
  tree_kit_tree::set_num_wind_matrices(7);
  s.species_index = species_index;
  s.variant = variant;
  s.seed = seed;
  tree_kit_tree::set_kit_switch(1);
  tree_kit_tree& kit = *s.kit;
  if (!kit.load_from_memory(data, size)) {
    debug_printf("SpeedTree: the tree model of species %d does not load (%s); it draws nothing\n", species_index,
                 kit.last_error().c_str());
    return false;
  }
  kit.set_branch_lighting_method(0);
  kit.set_leaf_lighting_method(0);
  kit.set_frond_lighting_method(0);
  kit.set_branch_wind_method(0);
  kit.set_leaf_wind_method(0);
  kit.set_frond_wind_method(0);
  kit.set_num_leaf_rocking_groups(1);
  kit.set_tree_size(24.0f, 0.0f);
  kit.set_lod_distances(20.0f, 350.0f);
  if (!kit.compute(nullptr, seed, 1)) {
    debug_printf("SpeedTree: the tree of species %d does not compute (%s); it draws nothing\n", species_index,
                 kit.last_error().c_str());
    return false;
  }
  kit.set_per_tree_switch(1);
  kit.set_wind_strength(0.25f, -1.0f, -1.0f);
  s.texture_names[0] = kit.branch_texture_name();
  s.texture_names[1] = kit.leaf_texture_name();
  s.texture_names[2] = kit.billboard_texture_name();
  tree_load_textures(s, kit.texture_names());

  // The geometry at full detail; the species draws from its own copy.
  kit.set_lod_level(1.0f);
  // Has to come before the delete calls below, after which s.geometry is the copy that remains.
  kit.get_geometry(s.geometry, tree_kit_geometry_all);
  s.has_geometry = true;
  // All four are attempted; a builder's failure leaves that kind undrawn.
  tree_build_branch_buffers(s);
  tree_build_frond_buffers(s);
  tree_build_leaf_buffers(s);
  tree_build_billboard_buffers(s);
  kit.delete_branch_geometry();
  kit.delete_frond_geometry();
  kit.delete_leaf_geometry();
  kit.delete_transient_data();
  return true;
}

// ---- the manager ----

SpeedTreeManager::~SpeedTreeManager() { reset(); }

// Walks the whole array rather than the lists, so an instance is found whether it sits in a bucket
// or is retired. The kit objects live in raw storage, which delete[] does not destruct, hence the
// explicit destructor calls. Species buckets still point into the freed pool afterwards: the
// caller must clear them or delete the species.
void SpeedTreeManager::destroy_pool() {
  if (pool != nullptr)
    for (uint32_t i = 0; i < pool_capacity; ++i)
      if (pool[i].kit_live) {
        pool[i].kit().~tree_kit_tree();
        pool[i].kit_live = false;
      }
  delete[] pool;
  pool = nullptr;
  free_list = current_list = pending_list = nullptr;
  in_use = 0;
}

// Leaves the held collection alone; tree_manager_shutdown() clears that separately. The bound
// effect is forgotten too, so species loaded afterwards get no parameters until bind_effect() is
// called again.
void SpeedTreeManager::reset() {
  // Instances first: their kit objects are instances of the species' trees.
  destroy_pool();
  for (uint32_t i = 0; i < species_count; ++i) {
    delete species[i].variants[0];
    delete species[i].variants[1];
  }
  for (auto& entry : species) entry = {};
  species_count = 0;
  tree_vertex_declarations_release();
  seeds.clear();
  initialised = 0;
  failed = 0;
  instance_count = 0;
  shader_looked_up = false;
  tree_shader = nullptr;
  bound_effect = nullptr;
}

void SpeedTreeManager::create_instance_pool() {
  // Instances of an earlier pool no longer exist; the buckets forget them.
  for (uint32_t i = 0; i < species_count; ++i)
    for (tree_species* s : species[i].variants)
      if (s != nullptr) {
        // Must happen before destroy_pool() returns the memory these pointers lead to; a stale
        // bucket would otherwise be walked by the next frame.
        for (auto& b : s->buckets) b = {};
        for (auto& l : s->bucket_last) l = nullptr;
      }
  destroy_pool();
  pool = new tree_instance[pool_capacity]();
  // In address order onto the free list: the last record is taken first.
  for (uint32_t i = 0; i < pool_capacity; ++i) {
    pool[i].next = free_list;
    free_list = &pool[i];
  }
  instance_count = 0;
}

// Counts by walking the list. Retired records appear neither here nor in in_use, so the two sums
// can fall short of pool_capacity until the retired lists are recycled.
uint32_t SpeedTreeManager::free_instances() const {
  uint32_t n = 0;
  for (const tree_instance* i = free_list; i != nullptr; i = i->next) ++n;
  return n;
}

// Appends to the seeds already held. Line ends are plain separators, so only the final entry may
// lack seeds without shifting the ones after it: "oak 12 34 pine 5" gives oak {12, 34} and pine
// {5, 0}.
void SpeedTreeManager::parse_seeds(const char* text, uint32_t size) {
  if (text == nullptr) return;
  uint32_t at = 0;
  // The next token within the text: false at its end or at a terminator.
  auto next_token = [&](std::string* out) {
    while (at < size && is_seed_separator(text[at])) ++at;
    uint32_t start = at;
    while (at < size && text[at] != '\0' && !is_seed_separator(text[at])) ++at;
    // At a terminator the position does not move, so later calls also return false and nothing
    // behind it is read.
    if (at == start) return false;
    out->assign(text + start, at - start);
    return true;
  };
  std::string name;
  while (seeds.size() < seed_capacity && next_token(&name)) {
    std::string value;
    uint32_t values[2] = {0, 0};
    for (uint32_t& v : values)
      if (next_token(&value)) v = seed_value(value);
    seeds.push_back({name, {values[0], values[1]}});
  }
}

// The pointer leads into the manager's fixed table, so it stays valid as more species load, until
// reset() clears the entry.
const SpeedTreeManager::species_entry* SpeedTreeManager::find_entry(uint32_t name_hash) const {
  for (uint32_t i = 0; i < species_count; ++i)
    if (species[i].name_hash == name_hash) return &species[i];
  return nullptr;
}

// A species already in the table is returned without touching the pack. Otherwise the model is
// looked up by name hash and type in the first slot of partition 0, and load_species_from() does
// the rest.
tree_species* SpeedTreeManager::find_or_load_species(const char* name, uint32_t variant) {
  if (name == nullptr || variant > 1) return nullptr;
  uint32_t hash = compute_string_hash(name);
  if (const species_entry* e = find_entry(hash)) return e->variants[variant];
  if (species_count == species_capacity || hash == 0) return nullptr;

  worldly_pack_slot* game = resource_partition_first_slot(0);
  if (game == nullptr || game->directory == nullptr) return nullptr;
  resource_entry* model = game->directory->find_in_type(resource_key(hash, tree_model_type));
  if (model == nullptr || model->data == nullptr) return nullptr;
  return load_species_from(name, variant, model->get_data(), model->size);
}

// Builds both variants even though one is asked for, because later lookups by hash return straight
// from the entry.
tree_species* SpeedTreeManager::load_species_from(const char* name, uint32_t variant, const uint8_t* data,
                                                  uint32_t size) {
  if (name == nullptr || variant > 1 || data == nullptr) return nullptr;
  uint32_t hash = compute_string_hash(name);
  if (const species_entry* e = find_entry(hash)) return e->variants[variant];
  if (species_count == species_capacity || hash == 0) return nullptr;

  uint32_t variant_seeds[2] = {0, 0};
  // Names compare without regard to case and the first match wins, so a repeated name later in the
  // seed list has no effect.
  for (const tree_seed& s : seeds)
    if (strcasecmp(s.name.c_str(), name) == 0) {
      variant_seeds[0] = s.seeds[0];
      variant_seeds[1] = s.seeds[1];
      break;
    }
  // The entry is claimed before set-up and kept if that fails, so a model that does not load is
  // tried once and not again on each lookup.
  species_entry& entry = species[species_count++];
  entry.name_hash = hash;
  const int32_t index = tree_species_index(name);
  for (uint32_t v = 0; v < 2; ++v) {
    auto* s = new tree_species();
    s->name_hash = hash;
    s->identifier = hash + v;
    // The pointer is stored, not the bytes, and the destructor does not free them: the caller's
    // model data must outlive any use of model_data.
    s->model_data = data;
    s->model_size = size;
    if (tree_species_setup(*s, data, size, variant_seeds[v], index, v)) far_trees_from_world(*s);
    if (bound_effect != nullptr) tree_effect_bind_parameters(*s, bound_effect);
    entry.variants[v] = s;
  }
  return entry.variants[variant];
}

// Finds or claims the region's bucket, then takes the head of the free list and makes its kit
// object from the species' tree. The new record goes to the front of the bucket. It raises in_use
// but not instance_count.
tree_instance* SpeedTreeManager::create_instance(tree_species* s, void* region, const vector3d& p, float rotation,
                                                 float scale) {
  if (s == nullptr || free_list == nullptr) return nullptr;
  // remove_region() derives its key in the same way, and the two must stay alike or a region's
  // trees are never found again. Key 0 marks an unclaimed bucket, so a region needs a non-zero
  // key.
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
  // Leaves before the free list is touched, so a species with all 16 buckets taken costs no
  // record.
  if (bucket == nullptr) return nullptr;

  tree_instance* instance = free_list;
  free_list = instance->next;
  ++in_use;
  // The first record of an empty bucket stays its tail, since later ones are put in front.
  // remove_region() relies on this tail to splice the list.
  if (bucket->first == nullptr) s->bucket_last[bucket - s->buckets] = instance;
  if (instance->kit_live) instance->kit().~tree_kit_tree();
  // Constructed in the record's own storage, so its destructor must be called by hand; kit_live
  // records that this is owed.
  new (instance->kit_storage) tree_kit_tree();
  instance->kit_live = true;
  tree_kit_tree& kit = instance->kit();
  kit.make_instance_of(*s->kit);
  instance->next = bucket->first;
  bucket->first = instance;
  ++bucket->count;
  instance->position[0] = p.x;
  // The kit is Z-up: a tree at game (10, 2, 30) is stored as (10, 30, 2, 0).
  instance->position[1] = p.z;
  instance->position[2] = p.y;
  instance->position[3] = 0.0f;
  instance->rotation = rotation;
  instance->scale = scale;
  // One of the 7 groups, matching the 7 wind matrices requested in tree_species_setup().
  instance->wind_group = static_cast<uint32_t>(rand()) % 7u;
  instance->region = region;
  instance->record = nullptr;

  kit.set_position(p.x, p.z, p.y);
  // Measured once per species. The box holds its minimum in 0-2 and its maximum in 3-5: 1 to 5 on
  // an axis gives half 2 and centre 3. Half sizes of 3, 4 and 12 give a half diagonal of 13.
  if (!s->sphere_known) {
    float box[6];
    kit.get_bounding_box(box);
    float half[3];
    for (int a = 0; a < 3; ++a) {
      half[a] = (box[a + 3] - box[a]) * 0.5f;
      s->box_centre[a] = box[a] + half[a];
    }
    s->box_half_length = std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
    s->sphere_known = true;
  }
  instance->sphere[0] = s->box_centre[0];
  instance->sphere[1] = s->box_centre[1];
  instance->sphere[2] = s->box_centre[2];
  // The margin is a tenth: a half diagonal of 13 at scale 2 gives a radius of 28.6.
  // refresh_instances() repeats this formula, so change both together.
  instance->sphere[3] = s->box_half_length * scale * 1.1f;
  return instance;
}

// Kept in bound_effect as well so that load_species_from() can bind species that arrive later;
// set_shader() changes tree_shader alone.
void SpeedTreeManager::bind_effect(nglFXEffect* effect) {
  tree_shader = effect;
  bound_effect = effect;
  for (uint32_t i = 0; i < species_count; ++i)
    for (tree_species* s : species[i].variants)
      if (s != nullptr) tree_effect_bind_parameters(*s, effect);
}

// Needed whenever the held collection changes, since each species keeps tables built from the
// earlier one.
void SpeedTreeManager::rebuild_region_billboards() {
  for (uint32_t i = 0; i < species_count; ++i)
    for (tree_species* s : species[i].variants)
      if (s != nullptr) far_trees_from_world(*s);
}

void SpeedTreeManager::refresh_instances() {
  // Each placed tree is made an instance of its species' kit tree again and
  // takes the species' sphere at its own scale; its place and level stay.
  for (uint32_t i = 0; i < species_count; ++i)
    for (tree_species* s : species[i].variants) {
      if (s == nullptr || s->kit == nullptr) continue;
      for (const tree_species::bucket& b : s->buckets) {
        uint32_t n = 0;
        for (tree_instance* t = b.first; t != nullptr && n < b.count; t = t->next, ++n) {
          if (!t->kit_live) continue;
          tree_kit_tree& kit = t->kit();
          // Read before the tree is made an instance again and put back after, so the placed tree
          // keeps its level of detail.
          const float level = kit.lod_level();
          kit.make_instance_of(*s->kit);
          kit.set_lod_level(level);
          if (!s->sphere_known) continue;
          for (int a = 0; a < 3; ++a) t->sphere[a] = s->box_centre[a];
          t->sphere[3] = s->box_half_length * t->scale * 1.1f;
        }
      }
    }
}

// Unhooks the region's bucket in every species variant and moves its list whole onto the pending
// list. The kit objects stay alive until recycle_instances() destroys them.
void SpeedTreeManager::remove_region(void* region) {
  uint32_t key = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(region));
  if (key == 0) return;
  for (uint32_t i = 0; i < species_count; ++i)
    for (tree_species* s : species[i].variants) {
      if (s == nullptr) continue;
      for (uint32_t k = 0; k < tree_species::bucket_count; ++k) {
        tree_species::bucket& b = s->buckets[k];
        if (b.key != key) continue;
        // First, count and tail are copied out because clearing the bucket wipes them; the cleared
        // key lets another region claim the bucket.
        tree_instance* first = b.first;
        const uint32_t n = b.count;
        tree_instance* last = s->bucket_last[k];
        b = {};
        s->bucket_last[k] = nullptr;
        if (first == nullptr) continue;
        // Joins the lists through the tail without walking the region's records.
        last->next = pending_list;
        pending_list = first;
        // Both counters stop at 0 instead of wrapping round.
        in_use = in_use >= n ? in_use - n : 0;
        instance_count = instance_count >= n ? instance_count - n : 0;
      }
    }
}

// Trees removed before frame N's recycle move from pending to current there, and reach the free
// list in frame N+1's. The current list must be emptied before the pending one replaces it, or
// that frame of delay is lost.
void SpeedTreeManager::recycle_instances() {
  if (current_list != nullptr) {
    tree_instance* last = current_list;
    for (tree_instance* i = current_list; i != nullptr; i = i->next) {
      if (i->kit_live) {
        i->kit().~tree_kit_tree();
        i->kit_live = false;
      }
      last = i;
    }
    // The walk above ended on the tail, so the whole list goes in front of the free records with
    // one link.
    last->next = free_list;
    free_list = current_list;
  }
  current_list = pending_list;
  pending_list = nullptr;
}

// ---- the frame ----

namespace {

tree_node_list near_nodes = {};
bool wind_frozen = false;
bool wind_clock_started = false;
double wind_clock_start_ms = 0.0;
float wind_strength = 0.0f;
const float wind_direction[3] = {1.0f, 0.0f, 0.0f};

double counter_milliseconds() { return static_cast<double>(hires_timer_now()) / ticks_per_millisecond; }

}  // namespace

tree_node_list& tree_near_nodes() { return near_nodes; }

// Nodes beyond the capacity are dropped silently, and the return value is 0 in each case.
int32_t SpeedTreeManager::visitor_t::visit(void* node) {
  for (uint32_t i = 0; i < near_nodes.count; ++i)
    if (near_nodes.nodes[i] == node) return 0;
  if (near_nodes.count < tree_node_list::capacity) near_nodes.nodes[near_nodes.count++] = node;
  return 0;
}

void tree_wind_freeze(bool frozen) { wind_frozen = frozen; }

namespace {
speedtree_clock_state tree_clock = {0.0f, 0.0f, false};
}  // namespace

// On the first call previous takes the initial 0: times 5.0 and then 5.1 give the pairs (0, 5.0)
// and (5.0, 5.1).
void speedtree_update_clock(float game_time) {
  tree_clock.previous = tree_clock.current;
  tree_clock.current = game_time;
  if (!tree_clock.started) {
    tree_clock.started = true;
    tree_frame_clock_reset();
  }
}

const speedtree_clock_state& speedtree_clock() { return tree_clock; }

// The species and their instances go first, while the kit is still up; reset_kit() follows once no
// kit tree of the manager remains.
void tree_manager_shutdown() {
  speedtree_manager().reset();
  tree_collection_set(nullptr);
  tree_wind().reset();
  tree_kit_tree::reset_kit();
  tree_clock = {0.0f, 0.0f, false};
  tree_frame_clock_reset();
  near_nodes.count = 0;
}
// Only drops the flag; the next tree_frame_update() takes its own time as the new zero.
void tree_frame_clock_reset() { wind_clock_started = false; }

void tree_frame_update(const matrix4x4* camera) {
  float position[3];
  float direction[3];
  // A matrix passed in is not converted, so it must already be in the kit's Z-up frame.
  if (camera != nullptr) {
    for (int a = 0; a < 3; ++a) {
      position[a] = camera->m[3][a];
      direction[a] = camera->m[2][a];
    }
  } else {
    const matrix4x4& view = g_world_view.camera;
    // The kit is Z-up: y and z swap.
    position[0] = view.m[3][0];
    position[1] = view.m[3][2];
    position[2] = view.m[3][1];
    direction[0] = view.m[2][0];
    direction[1] = view.m[2][2];
    direction[2] = view.m[2][1];
  }
  // Has to precede compute_lod_level(), which tree_manager_frame() calls on the instances after
  // this update.
  tree_kit_tree::set_camera(position, direction);

  double now = counter_milliseconds();
  if (!wind_clock_started) {
    wind_clock_started = true;
    wind_clock_start_ms = now;
  }
  // The trees sway at a quarter of real time.
  const double t = (now - wind_clock_start_ms) * 0.25;
  // Freezing skips the wind but not the clock: once unfrozen, the wind is advanced to a time that
  // includes the frozen span. Unfrozen, 4000 ms since the start give t = 1000 and a wind time of 1
  // second.
  if (!wind_frozen) {
    tree_kit_wind& wind = tree_wind();
    wind.set_strength(wind_strength);
    wind.set_direction(wind_direction);
    wind.advance(static_cast<float>(t / 1000.0), true, false, 0.0f, 0.0f, 1.0f);
  }
}

// The order matters: the kit's camera is set before the levels of detail are computed, and the
// recycling comes last, so records retired before this frame's update remain intact throughout it.
void tree_manager_frame(const vector3d& centre) {
  near_nodes.count = 0;
  if (region_records().regions_for_sphere != nullptr) {
    region* found[tree_node_list::capacity];
    // The result array has the node list's capacity, so the regions found within the radius of 10
    // all fit there.
    int32_t n = region_records().regions_for_sphere(centre, 10.0f, found, tree_node_list::capacity);
    SpeedTreeManager::visitor_t visitor;
    for (int32_t i = 0; i < n; ++i) visitor.visit(found[i]);
  }
  tree_frame_update(nullptr);
  SpeedTreeManager& manager = speedtree_manager();
  for (uint32_t e = 0; e < manager.loaded_species(); ++e)
    for (tree_species* s : manager.species_table()[e].variants) {
      if (s == nullptr) continue;
      for (auto& b : s->buckets)
        for (tree_instance* i = b.first; i != nullptr; i = i->next)
          if (i->kit_live) {
            // The position is handed over from the record each frame, so a change to
            // instance->position reaches the kit here.
            i->kit().set_position(i->position[0], i->position[1], i->position[2]);
            i->kit().compute_lod_level();
          }
    }
  manager.recycle_instances();
}

speedtree_collection* world_tree_collection() { return held_collection; }
// Neither releases the former collection nor rebuilds the far trees; tree_collection_bind_world()
// does the rebuild itself.
void tree_collection_set(speedtree_collection* collection) { held_collection = collection; }
bool tree_collection_present() { return held_collection != nullptr; }

// Replaces the held collection even when none is found: a null or empty name, or a missing
// resource, leaves null held and the far trees rebuilt from no trees.
speedtree_collection* tree_collection_bind_world(const char* world_name, uint32_t region_count,
                                                 int32_t (*region_index)(uint32_t region_name)) {
  speedtree_collection* found = nullptr;
  if (world_name != nullptr && world_name[0] != '\0') {
    resource_key key(compute_string_hash(world_name), tree_collection_type);
    found = static_cast<speedtree_collection*>(resource_find(key, nullptr, nullptr));
  }
  // Ordered before it is held, so that the far-tree rebuild and later calls to tree_region_place()
  // work on the sorted collection.
  if (found != nullptr) found->order_by_region(region_count, region_index);
  held_collection = found;
  speedtree_manager().rebuild_region_billboards();
  return found;
}

// Without a held collection this does nothing, so the world's collection must be bound before its
// districts place their trees.
void tree_region_place(uint32_t region_index, void* region) {
  if (held_collection != nullptr) speedtree_collection_place_region(*held_collection, region_index, region);
}

void tree_region_remove(void* region) {
  // Also without a collection: instances placed from one that has since
  // been released must not outlive their district.
  speedtree_manager().remove_region(region);
}
