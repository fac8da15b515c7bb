/*
 * Answers which environment lights a point. A visitor picks the smallest box leaf of one set,
 * environment_at_point compares the winners of several regions and falls back to the global
 * environment, and the record functions turn the result into this frame's record. The global
 * environment is kept in an atomic pointer shared by all callers. The same lookup serves entity
 * draws directly and shadows through a replaceable query function, which has to be installed first
 * and put back afterwards.
 */
#include "render/materials/environment_boxes.h"

#include <atomic>
#include <cstring>

#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "physics/collision/subdivision/embedded_tree.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "physics/collision/subdivision/subdivision_walk.h"
#include "render/city/passes/shadows.h"
#include "physics/collision/static_world/region_lists.h"
#include "render/materials/outdoors.h"
#include "resources/resource_key.h"
#include "resources/packs/resource_context.h"

// ---- the visitor ----

uint32_t smallest_environment_box_visitor::visit(void* node) {
  // The null test must come first, since the stamp is kept in the leaf. The stamp test then spares
  // a repeated leaf the containment and volume work.
  if (node == nullptr || !leaf_node_first_visit(node, slot)) return visit_go_on;
  if (leaf_node_is_excluded(node)) return visit_go_on;
  if (!leaf_node_contains_point(node, point)) return visit_go_on;
  const float v = environment_box_volume(node);
  if (v < smallest) {
    smallest = v;
    best = node;
  }
  return visit_go_on;
}

environment_box* environment_box_of_leaf(const void* leaf) {
  if (leaf == nullptr) return nullptr;
  uint32_t word;
  // The user word sits 16 bytes into the leaf and holds the box's address in 32 bits. A box must
  // therefore lie in the low 4 GiB for the widened word to give back the same pointer.
  std::memcpy(&word, static_cast<const uint8_t*>(leaf) + 16, 4);
  return reinterpret_cast<environment_box*>(static_cast<uintptr_t>(word));
}

void environment_box_set_visit_point(const environment_box_set& set, const vector3d& point,
                                     smallest_environment_box_visitor& visitor) {
  // The tree is preferred because it can narrow the search to the leaves near the point; the
  // visitor tests containment itself, so both ways can feed it.
  if (embedded_subdivision_tree_header(set.collision) != nullptr) {
    environment_box_tree_query_point(set.collision, point, visitor);
    return;
  }
  // A set without a tree (built in memory, or its tree refused): its bound
  // leaves in loading order, which is what a walk over one cell holding
  // them all would show.
  for (uint32_t i = 0; i < set.boxes.count; ++i)
    if (const environment_box* b = set.boxes.data[i]; b != nullptr && b->leaf != nullptr) visitor.visit(b->leaf);
}

environment_box* environment_box_set_smallest(const environment_box_set& set, const vector3d& point, float* volume) {
  // The slot tells this traversal's leaf stamps from those of others. It has to be given back with
  // the same flag it was taken with, after the last visit.
  const uint32_t slot = subdivision_visit_begin(false);
  smallest_environment_box_visitor v(point, slot);
  environment_box_set_visit_point(set, point, v);
  subdivision_visit_end(slot, false);
  // Without a containing box this is the largest float, the visitor's starting value, so callers
  // must test the returned box before using the volume.
  if (volume != nullptr) *volume = v.smallest;
  return environment_box_of_leaf(v.best);
}

// ---- the global environment ----

namespace {

std::atomic<Environment*> g_global_environment{nullptr};

const environment_box_set* box_set_of(const region* r) {
  // A region that is not loaded is turned away before its box set is asked for.
  if (r == nullptr || !region_records().is_loaded(r)) return nullptr;
  return static_cast<const environment_box_set*>(region_records().environment_boxes(r));
}

}  // namespace

Environment* environment_global() {
  // The acquire load pairs with the release store below: a thread that sees the pointer also sees
  // what was written before it was published.
  Environment* e = g_global_environment.load(std::memory_order_acquire);
  if (e != nullptr) return e;
  e = static_cast<Environment*>(resource_get_by_type(nullptr, world_environment_type, compute_string_hash("global")));
  // Two first requesters find the same resource; either store is right.
  if (e != nullptr) g_global_environment.store(e, std::memory_order_release);
  return e;
}

// The kept pointer is not checked against the loaded resources, so it must be dropped when that
// environment goes away.
void environment_global_forget() { g_global_environment.store(nullptr, std::memory_order_release); }

// ---- lookups ----

Environment* environment_at_point(region* const* regions, uint32_t count, const vector3d& point, bool* used_global) {
  const environment_box* best = nullptr;
  float best_volume = 3.4028235e38f;
  // A null list counts as an empty one, whatever the count says.
  for (uint32_t i = 0; regions != nullptr && i < count; ++i) {
    const environment_box_set* set = box_set_of(regions[i]);
    if (set == nullptr) continue;
    float v;
    const environment_box* b = environment_box_set_smallest(*set, point, &v);
    // Volumes compete across regions too: a booth of half extent 1 (volume 8) beats a hall of half
    // extent 10 (volume 8000) wherever both hold the point. On a tie the earlier region in the
    // list wins.
    if (b != nullptr && v < best_volume) {
      best = b;
      best_volume = v;
    }
  }
  if (used_global != nullptr) *used_global = best == nullptr;
  return best != nullptr ? best->environment : environment_global();
}

environment_state* environment_record_at(region* r, const vector3d& point) {
  region* list[1] = {r};
  return environment_frame_record_get(environment_at_point(list, 1, point, nullptr), true);
}

environment_state* environment_record_at_point(region* const* regions, uint32_t count, const vector3d& point,
                                               bool* used_global) {
  return environment_frame_record_get(environment_at_point(regions, count, point, used_global), true);
}

environment_state* environment_apply_global() { return environment_frame_record_get(environment_global(), true); }

environment_state* region_environment_record_get(region* r) {
  // The region pointer is the cache key and is handed back to the builder, so the lambda needs no
  // capture.
  return environment_region_cache_get(r, [](const void* key) {
    const environment_box_set* set = box_set_of(static_cast<const region*>(key));
    // A missing set, an empty one, a null first entry and a first box without an environment all
    // lead to the global record. Later boxes are not tried.
    if (set != nullptr && set->boxes.count != 0 && set->boxes.data[0] != nullptr &&
        set->boxes.data[0]->environment != nullptr)
      return environment_frame_record_get(set->boxes.data[0]->environment, true);
    return environment_apply_global();
  });
}

// ---- the script's change ----

bool change_environment_box_env_file(environment_box_set* set, uint32_t box_name_hash, const char* file_name) {
  if (set == nullptr) return false;
  environment_box* box = set->find_box(box_name_hash);
  if (box == nullptr) {
    debug_printf("change_environment_box_env_file: no box 0x%08x in the region's environment boxes\n",
                 box_name_hash);
    return false;
  }
  if (file_name == nullptr || file_name[0] == '\0') {
    debug_printf("change_environment_box_env_file: no environment file named\n");
    return false;
  }
  resource_key key;
  resource_key::from_file_name(key, file_name, world_environment_type);
  // Only the name is taken from the parsed key. The type is set again so that the lookup asks for
  // an environment, whatever type the parsing left there.
  key = resource_key(key.name, world_environment_type);
  auto* e = static_cast<Environment*>(resource_find(key, nullptr, nullptr));
  if (e == nullptr) {
    debug_printf("change_environment_box_env_file: environment \"%s\" is not loaded\n", file_name);
    return false;
  }
  // The only write, reached once both the box and the environment are found, so a refused change
  // leaves the box as it was.
  box->environment = e;
  return true;
}

// ---- the answers of the hooks ----

namespace {

vector3d xyz(const vector4& v) { return vector3d(v.x, v.y, v.z); }

// The key light at the point: the sun (act colour and direction) and the
// sky body (day colour and direction) of the environment's Outdoors.
// TODO(render): the lights at the point (the record's count and array): the
// environment's per-frame light lists exist (environment_record.h), but
// which of them the answer holds and in what order is not known; until then
// the answer carries the key light only.
lighting_record lighting_at(const vector3d& position, region* const* regions, uint32_t count) {
  // Starts zeroed, so has_key_light stays false when there is no environment, no Outdoors or no
  // daylight.
  lighting_record r{};
  const Environment* e = environment_at_point(regions, count, position, nullptr);
  const auto* o = e != nullptr ? static_cast<const Outdoors*>(e->outdoors.target) : nullptr;
  if (const environment_daylight* d = outdoors_daylight_get(o)) {
    // Entry 0 of both arrays is the sun and entry 1 the sky body; colour and direction must keep
    // the same index.
    r.has_key_light = true;
    r.key_vector[0] = xyz(d->act_colour);
    r.key_direction[0] = xyz(d->act_direction);
    r.key_vector[1] = xyz(d->day_colour);
    r.key_direction[1] = xyz(d->day_direction);
  }
  return r;
}

lighting_query_fn g_saved_query = nullptr;

}  // namespace

environment_state* environment_record_for_draw(const vector3d& point, bool* indoor) {
  region* r = region_records().district_for_point(point);
  bool used_global = true;
  // With no district at the point the count is 0, which leads straight to the global environment
  // and leaves *indoor false.
  environment_state* rec = environment_record_at_point(&r, r != nullptr ? 1 : 0, point, &used_global);
  if (indoor != nullptr) *indoor = !used_global;
  return rec;
}

void environment_lookup_install() {
  // The previous query is saved before it is replaced, so that uninstalling can restore it.
  g_saved_query = lighting_query;
  lighting_query = lighting_at;
}

void environment_lookup_uninstall() {
  // With nothing saved the current query is left alone; clearing the saved one makes a second
  // uninstall do nothing.
  if (g_saved_query != nullptr) lighting_query = g_saved_query;
  g_saved_query = nullptr;
}
